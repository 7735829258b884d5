#!/usr/bin/env bash
# The dialog and robot tests, many times in a row while two other processes keep both cores
# busy: a GUI test that only passes on an idle machine fails here. Each round starts a fresh
# Wine session (the first window of a session is the slowest) and runs the tests of both
# builds, the 64-bit test program and the 32-bit one.
#   scripts/stress.sh [ROUNDS (20)] [GTEST FILTER (every test that shows a window)]
# YB_STRESS_BUILDS="win64" (or "win32") runs one build only.
set -u
source "$(dirname "$0")/common.sh"

rounds=${1:-20}
filter=${2:-$GUI_TESTS}
builds=${YB_STRESS_BUILDS:-win64 win32}
install_dependencies || exit 1
enter_wine32 "$@" || exit 1
mkdir -p "$BUILD"
for build in $builds; do "build_$build" || exit 1; done

busy=()
stop_all() {
  kill "${busy[@]}" 2>/dev/null
  wait "${busy[@]}" 2>/dev/null
  stop_services
}
trap stop_all EXIT
for _ in 1 2; do
  yes >/dev/null &
  busy+=("$!")
done
rm -rf "$BUILD/stress" && mkdir -p "$BUILD/stress"
log "running '$filter' of $builds in $rounds rounds, each in a fresh Wine session, with both cores busy"
passed=0 failed=0 begin=$SECONDS
for round in $(seq "$rounds"); do
  start_lanes 1 || exit 1
  for build in $builds; do
    out=$BUILD/stress/$build.$round
    python3 "$ROOT/scripts/gtest_runner.py" --name "stress $build round $round" --out "$out" --filter "$filter" \
      --windows-paths --timeout "${YB_TEST_TIMEOUT:-300}" --lane "${LANES[0]}" -- "$WINE64" "$BUILD/$build/tests/yb_tests.exe" \
      >"$out.out" 2>&1
    grep '^FAILED\|^  log:' "$out.out"
    summary=$(tail -n 1 "$out.out")
    echo "$summary"
    if [[ $summary =~ :\ ([0-9]+)\ passed,\ ([0-9]+)\ failed ]]; then
      passed=$((passed + BASH_REMATCH[1]))
      failed=$((failed + BASH_REMATCH[2]))
    else
      failed=$((failed + 1))
    fi
  done
  stop_services
  LANES=()
done
echo "stress: $passed passed, $failed failed in $((SECONDS - begin)) s"
[ "$failed" -eq 0 ]
