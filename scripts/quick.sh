#!/usr/bin/env bash
# Builds one Windows build and runs some of its tests in a fresh Wine session: the short loop
# while working on one part.
#   scripts/quick.sh win64|win32 GTEST_FILTER
# The log of each test lands in build/quick-BUILD; YB_WINEDEBUG sets Wine's debug channels.
set -u
source "$(dirname "$0")/common.sh"

build=${1:?win64 or win32}
filter=${2:?a GoogleTest filter}
install_dependencies || exit 1
enter_wine32 "$@" || exit 1
mkdir -p "$BUILD"
"build_$build" || exit 1
trap stop_services EXIT
start_lanes 1 || exit 1
python3 "$ROOT/scripts/gtest_runner.py" --name "quick $build" --out "$BUILD/quick-$build" --filter "$filter" \
  --windows-paths --timeout "${YB_TEST_TIMEOUT:-300}" --lane "${LANES[0]}" -- "$WINE64" "$BUILD/$build/tests/yb_tests.exe"
