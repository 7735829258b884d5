#!/usr/bin/env bash
# Builds everything and runs every suite: native, native under sanitizers, fuzzers,
# Windows under Wine, and checks on the shipped programs. One summary line per suite.
set -u
source "$(dirname "$0")/common.sh"

install_dependencies || exit 1
mkdir -p "$BUILD"
build_native && build_asan && build_fuzz && build_win64 && build_win32 || { log "build failed"; exit 1; }

trap stop_services EXIT
RESULTS=()
TOTAL_PASSED=0
TOTAL_FAILED=0

# record SUITE PASSED FAILED
record() {
  RESULTS+=("$1: $2 passed, $3 failed")
  TOTAL_PASSED=$((TOTAL_PASSED + $2))
  TOTAL_FAILED=$((TOTAL_FAILED + $3))
}

# gtest_suite NAME LOGFILE COMMAND...: runs a GoogleTest program and records its counts.
gtest_suite() {
  local name=$1 logfile=$2; shift 2
  log "running $name"
  "$@" >"$logfile" 2>&1
  local rc=$?
  tr -d '\r' <"$logfile" >"$logfile.txt"
  local passed failed
  passed=$(sed -n 's/^\[  PASSED  \] \([0-9]*\) tests\{0,1\}\..*/\1/p' "$logfile.txt" | tail -n 1)
  failed=$(sed -n 's/^\[  FAILED  \] \([0-9]*\) tests\{0,1\}, listed below.*/\1/p' "$logfile.txt" | tail -n 1)
  passed=${passed:-0}
  failed=${failed:-0}
  if [ "$rc" -ne 0 ] && [ "$failed" -eq 0 ]; then
    failed=1  # crashed or timed out before its summary
  fi
  if [ "$failed" -ne 0 ]; then
    grep -E '^\[  FAILED  \]|Failure|error' "$logfile.txt" | head -n 40 >&2
    log "$name: exit code $rc, full log in $logfile.txt"
  fi
  record "$name" "$passed" "$failed"
}

gtest_suite native "$BUILD/native-tests.log" "$BUILD/native/tests/yb_tests"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  gtest_suite sanitizers "$BUILD/asan-tests.log" "$BUILD/asan/tests/yb_tests"

# Each fuzz target runs for a few seconds on top of its saved corpus.
fuzz_passed=0 fuzz_failed=0
for target in "$BUILD"/fuzz/fuzz/fuzz_*; do
  [ -x "$target" ] || continue
  name=$(basename "$target")
  corpus=$BUILD/fuzz-corpus/$name
  mkdir -p "$corpus"
  log "fuzzing $name"
  if "$target" -max_total_time="${YB_FUZZ_SECONDS:-10}" -rss_limit_mb=2048 -artifact_prefix="$BUILD/fuzz-" \
       "$corpus" >"$BUILD/$name.log" 2>&1; then
    fuzz_passed=$((fuzz_passed + 1))
  else
    fuzz_failed=$((fuzz_failed + 1))
    tail -n 30 "$BUILD/$name.log" >&2
  fi
done
record fuzz "$fuzz_passed" "$fuzz_failed"

start_display || exit 1
start_wine || exit 1
gtest_suite windows "$BUILD/windows-tests.log" wine_run 600 "$BUILD/win64/tests/yb_tests.exe"

# The shipped programs: both setup.exe builds are GUI programs of their architecture.
art_passed=0 art_failed=0
check_program() {
  local objdump=$1 file=$2 format=$3
  local header
  header=$("$objdump" -p "$file" 2>/dev/null)
  if grep -q "file format $format" <<<"$header" && grep -q 'Subsystem.*(Windows GUI)' <<<"$header"; then
    art_passed=$((art_passed + 1))
  else
    art_failed=$((art_failed + 1))
    log "$file is not a $format GUI program"
  fi
}
check_program x86_64-w64-mingw32-objdump "$BUILD/win64/setup.exe" pei-x86-64
check_program i686-w64-mingw32-objdump "$BUILD/win32/setup.exe" pei-i386
record programs "$art_passed" "$art_failed"

echo
for line in "${RESULTS[@]}"; do echo "$line"; done
echo "total: $TOTAL_PASSED passed, $TOTAL_FAILED failed"
[ "$TOTAL_FAILED" -eq 0 ]
