#!/usr/bin/env bash
# The dialog and robot tests, many times in a row while two other processes keep both cores
# busy: a GUI test that only passes on an idle machine fails here.
#   scripts/stress.sh [REPEAT (20)] [GTEST FILTER (every test that shows a window)]
set -u
source "$(dirname "$0")/common.sh"

repeat=${1:-20}
filter=${2:-$GUI_TESTS}
install_dependencies || exit 1
mkdir -p "$BUILD"
build_win64 || exit 1

busy=()
stop_all() {
  kill "${busy[@]}" 2>/dev/null
  wait "${busy[@]}" 2>/dev/null
  stop_services
}
trap stop_all EXIT
start_lanes 1 || exit 1
for _ in 1 2; do
  yes >/dev/null &
  busy+=("$!")
done
rm -rf "$BUILD/stress"
log "running '$filter' $repeat times with both cores busy"
python3 "$ROOT/scripts/gtest_runner.py" --name stress --out "$BUILD/stress" --repeat "$repeat" --filter "$filter" \
  --windows-paths --timeout "${YB_TEST_TIMEOUT:-300}" --lane "${LANES[0]}" -- "$WINE64" "$BUILD/win64/tests/yb_tests.exe"
