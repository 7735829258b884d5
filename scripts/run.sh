#!/usr/bin/env bash
# The main job: builds what the demo needs (the native ybpack and the 64-bit setup.exe, which
# 64-bit Wine runs; no test programs), packs the demo product (examples/demo) into it and
# installs it silently under Wine, then shows what landed and the setup log.
set -u
source "$(dirname "$0")/common.sh"

install_dependencies "${DEMO_PACKAGES[@]}" || exit 1
mkdir -p "$BUILD"
build_tool ybpack && build_programs win64 || exit 1

trap stop_services EXIT
start_display || exit 1
start_wine || exit 1
"$ROOT/scripts/pack.sh" "$ROOT/examples/demo/manifest.ini" "$BUILD/demo-setup.exe" || exit 1

drive_c=$WINEPREFIX/drive_c
rm -rf "$drive_c/Demo" "$drive_c/demo-setup.log"
wine_run 120 "$BUILD/demo-setup.exe" "$@"
rc=$?
echo "demo-setup.exe exited with code $rc"
echo "installed into C:\\Demo:"
(cd "$drive_c/Demo" 2>/dev/null && find . -type f | sort | sed 's/^/  /')
echo "C:\\demo-setup.log:"
tr -d '\r' <"$drive_c/demo-setup.log" 2>/dev/null | sed 's/^/  /'
echo
ls -l "$BUILD/win64/setup.exe"
exit "$rc"
