#!/usr/bin/env bash
# The main job: builds the Windows setup program and runs it under Wine.
set -u
source "$(dirname "$0")/common.sh"

install_dependencies || exit 1
mkdir -p "$BUILD"
build_win64 && build_win32 || exit 1

trap stop_services EXIT
start_display || exit 1
start_wine || exit 1
wine_run 120 "$BUILD/win64/setup.exe" "$@"
rc=$?
echo "setup.exe exited with code $rc"
ls -l "$BUILD/win64/setup.exe" "$BUILD/win32/setup.exe"
exit "$rc"
