#!/usr/bin/env python3
"""Runs a GoogleTest program as many processes, so that a hang or a crash costs one test.

  gtest_runner.py --name SUITE --out DIR [options] -- PROGRAM [ARGS...]

The tests are listed with --gtest_list_tests and run one test suite per process, each with
its own time-out, on one or more lanes (a lane is a worker with an environment of its own:
the Wine tests give each lane its own display and Wine session). Results are read from the
XML report each process writes. A process that times out or dies before its report is run
again test by test, so the test that hung or crashed is named and the others still report.

The last line printed is the summary, 'SUITE: N passed, N failed' with the skipped tests
and the wall time; the exit code is 0 when nothing failed.
"""

import argparse
import os
import queue
import re
import signal
import subprocess
import sys
import threading
import time
import xml.etree.ElementTree as ElementTree


def parse_arguments():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--name", required=True, help="the suite's name in the summary")
    parser.add_argument("--out", required=True, help="folder for the reports and logs")
    parser.add_argument("--timeout", type=float, default=300, help="seconds one process may take")
    parser.add_argument("--filter", default="", help="a --gtest_filter pattern")
    parser.add_argument("--jobs", type=int, default=1, help="lanes sharing this environment (without --lane)")
    parser.add_argument("--lane", action="append", default=[],
                        help="one lane's environment as NAME=VALUE pairs separated by blanks; repeatable")
    parser.add_argument("--repeat", type=int, default=1, help="run every test suite this many times")
    parser.add_argument("--each-test", action="store_true", help="one process per test instead of per test suite")
    parser.add_argument("--windows-paths", action="store_true",
                        help="the program runs under Wine: give it the report's path as Z:\\...")
    parser.add_argument("command", nargs=argparse.REMAINDER)
    arguments = parser.parse_args()
    if arguments.command[:1] == ["--"]:
        arguments.command = arguments.command[1:]
    if not arguments.command:
        parser.error("no test program given")
    return arguments


def lane_environments(arguments):
    if not arguments.lane:
        return [dict(os.environ) for _ in range(max(1, arguments.jobs))]
    lanes = []
    for text in arguments.lane:
        environment = dict(os.environ)
        for pair in text.split():
            key, _, value = pair.partition("=")
            environment[key] = value
        lanes.append(environment)
    return lanes


def list_tests(command, pattern, environment, timeout):
    """The program's tests as {suite: [test, ...]}, in the program's order."""
    arguments = command + ["--gtest_list_tests"] + (["--gtest_filter=" + pattern] if pattern else [])
    listing = subprocess.run(arguments, env=environment, capture_output=True, text=True, errors="replace",
                             timeout=timeout)
    if listing.returncode != 0:
        raise RuntimeError("listing the tests failed (exit code %d):\n%s%s" %
                           (listing.returncode, listing.stdout, listing.stderr))
    suites = {}
    suite = None
    for line in listing.stdout.replace("\r", "").splitlines():
        name = line.split("#")[0].rstrip()
        if not name:
            continue
        if not name.startswith(" "):
            suite = name.rstrip(".")
            suites.setdefault(suite, [])
        elif suite is not None:
            suites[suite].append(name.strip())
    return {suite: tests for suite, tests in suites.items() if tests}


class Outcome:
    """The results of one process: {test: (status, seconds, message)}, and what went wrong with the process."""

    def __init__(self, results, trouble, seconds):
        self.results = results
        self.trouble = trouble
        self.seconds = seconds


def read_report(path):
    results = {}
    tree = ElementTree.parse(path)
    for case in tree.iter("testcase"):
        name = case.get("classname", "") + "." + case.get("name", "")
        if case.get("status") == "notrun":
            continue
        failures = [element.get("message", "") or (element.text or "") for element in case
                    if element.tag in ("failure", "error")]
        if failures:
            status = "failed"
        elif case.get("result") == "skipped" or case.find("skipped") is not None:
            status = "skipped"
        else:
            status = "passed"
        results[name] = (status, float(case.get("time", "0") or 0), "\n".join(failures))
    return results


def windows_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def run_process(arguments, command, pattern, environment, report, logfile):
    """Runs one process of the program on the tests that pattern names; its Outcome.

    Under Wine on a loaded machine a process now and then fails before the program's main
    runs (no line of GoogleTest's, no report). Such a start is made again, twice at most,
    and the log says so; a process that ran any test is never run again here."""
    for attempt in range(3):
        outcome = run_process_once(arguments, command, pattern, environment, report, logfile, attempt)
        if outcome.results or not outcome.trouble or outcome.trouble.startswith("timed out"):
            return outcome
        with open(logfile, "rb") as log:
            text = log.read()
        if b"Running main()" in text or b"[==========]" in text:
            return outcome
    return outcome


def run_process_once(arguments, command, pattern, environment, report, logfile, attempt):
    if os.path.exists(report):
        os.remove(report)
    report_argument = windows_path(report) if arguments.windows_paths else report
    full = command + ["--gtest_filter=" + pattern, "--gtest_output=xml:" + report_argument]
    started = time.monotonic()
    with open(logfile, "ab" if attempt else "wb") as log:
        if attempt:
            log.write(b"[runner] the program did not start; starting it again\n")
        log.write(("$ " + " ".join(full) + "\n").encode())
        log.flush()
        # A session of its own, so that a time-out also ends the programs the tests started.
        process = subprocess.Popen(full, env=environment, stdout=log, stderr=subprocess.STDOUT,
                                   stdin=subprocess.DEVNULL, start_new_session=True)
        try:
            code = process.wait(timeout=arguments.timeout)
            trouble = "" if code == 0 else "exit code %d" % code
        except subprocess.TimeoutExpired:
            code = None
            trouble = "timed out after %g s" % arguments.timeout
            end_session(process)
    results = {}
    if os.path.exists(report):
        try:
            results = read_report(report)
        except ElementTree.ParseError as error:
            trouble = (trouble + "; " if trouble else "") + "unreadable report: %s" % error
    elif not trouble:
        trouble = "no report written"
    seconds = time.monotonic() - started
    with open(logfile, "ab") as log:
        log.write(("\n[runner] %.1f s, %s\n" % (seconds, trouble or "exit code 0")).encode())
    return Outcome(results, trouble, seconds)


def end_session(process):
    for signal_number in (signal.SIGTERM, signal.SIGKILL):
        try:
            os.killpg(process.pid, signal_number)
        except ProcessLookupError:
            return
        try:
            process.wait(timeout=5)
            return
        except subprocess.TimeoutExpired:
            continue


def safe_name(text):
    return re.sub(r"[^A-Za-z0-9_.-]", "_", text)


class Runner:
    def __init__(self, arguments, lanes, suites):
        self.arguments = arguments
        self.lanes = lanes
        self.work = queue.Queue()
        self.lock = threading.Lock()
        self.results = []  # (test, status, seconds, message, logfile)
        # Larger groups first, so that the lanes end close together.
        groups = []
        for round_number in range(1, arguments.repeat + 1):
            for suite, tests in suites.items():
                if arguments.each_test:
                    groups += [(suite + "." + test, [suite + "." + test], round_number) for test in tests]
                else:
                    groups.append((suite + ".*", [suite + "." + test for test in tests], round_number))
        groups.sort(key=lambda group: (group[2], -len(group[1])))
        for group in groups:
            self.work.put(group)

    def run(self):
        threads = [threading.Thread(target=self.lane, args=(number,)) for number in range(len(self.lanes))]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()

    def lane(self, number):
        while True:
            try:
                pattern, tests, round_number = self.work.get_nowait()
            except queue.Empty:
                return
            self.run_group(number, pattern, tests, round_number)

    def run_group(self, lane, pattern, tests, round_number):
        outcome, logfile = self.run_one(lane, pattern, round_number)
        missing = [test for test in tests if test not in outcome.results]
        if outcome.trouble and len(tests) > 1 and (missing or not outcome.results):
            # Name the culprit: every test that did not report runs again alone.
            self.record(outcome, [t for t in tests if t in outcome.results], logfile)
            for test in missing:
                alone, alone_log = self.run_one(lane, test, round_number)
                self.record(alone, [test], alone_log)
        else:
            self.record(outcome, tests, logfile)
            if outcome.trouble and len(tests) > 1 and all(outcome.results[t][0] != "failed" for t in tests):
                # Every test reported and passed, yet the process failed (a crash on the way out).
                self.record(outcome, [pattern], logfile)

    def run_one(self, lane, pattern, round_number):
        stem = safe_name(pattern.replace(".*", "")) + ("" if self.arguments.repeat == 1 else ".%d" % round_number)
        report = os.path.join(self.arguments.out, stem + ".xml")
        logfile = os.path.join(self.arguments.out, stem + ".log")
        outcome = run_process(self.arguments, self.arguments.command, pattern, self.lanes[lane], report, logfile)
        return outcome, logfile

    def record(self, outcome, tests, logfile):
        with self.lock:
            for test in tests:
                if test in outcome.results:
                    status, seconds, message = outcome.results[test]
                    if status != "failed" and outcome.trouble and len(tests) == 1:
                        status, message = "failed", outcome.trouble
                else:
                    status, seconds, message = "failed", outcome.seconds, outcome.trouble or "no result"
                self.results.append((test, status, seconds, message, logfile))
                if status == "failed":
                    print("FAILED %s: %s\n  log: %s" % (test, first_lines(message), logfile), flush=True)


def first_lines(text, count=12):
    lines = text.replace("\r", "").strip().splitlines()
    shown = "\n    ".join(lines[:count])
    return shown + ("\n    ..." if len(lines) > count else "")


def main():
    arguments = parse_arguments()
    os.makedirs(arguments.out, exist_ok=True)
    lanes = lane_environments(arguments)
    started = time.monotonic()
    try:
        suites = list_tests(arguments.command, arguments.filter, lanes[0], arguments.timeout)
    except (RuntimeError, subprocess.TimeoutExpired, OSError) as error:
        print("%s: %s" % (arguments.name, error), file=sys.stderr)
        print("%s: 0 passed, 1 failed" % arguments.name)
        return 1
    runner = Runner(arguments, lanes, suites)
    runner.run()
    counts = {"passed": 0, "failed": 0, "skipped": 0}
    for _, status, _, _, _ in runner.results:
        counts[status] += 1
    if not runner.results:
        print("%s: no test ran" % arguments.name, file=sys.stderr)
        counts["failed"] += 1
    slowest = sorted(runner.results, key=lambda result: -result[2])[:3]
    if slowest:
        print("%s: slowest: %s" % (arguments.name, ", ".join("%s %.1f s" % (r[0], r[2]) for r in slowest)))
    print("%s: %d passed, %d failed, %d skipped in %.0f s" %
          (arguments.name, counts["passed"], counts["failed"], counts["skipped"], time.monotonic() - started))
    return 0 if counts["failed"] == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
