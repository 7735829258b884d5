#!/usr/bin/env bash
# Builds a setup program from a manifest on Linux: runs the Windows build of ybpack under
# Wine, which adds the package to a copy of setup.exe with the system's resource functions.
#   scripts/pack.sh MANIFEST OUT.exe [win64|win32]
# The setup program is the one of that build: win64 by default, which 64-bit Wine runs;
# win32 for the shipped 32-bit program.
# Reuses the caller's Wine session when WINEPREFIX is set; otherwise starts and stops one.
set -u
source "$(dirname "$0")/common.sh"

[ $# -ge 2 ] || { echo "usage: $0 MANIFEST OUT.exe [win64|win32]" >&2; exit 2; }
manifest=$(realpath "$1") || exit 1
output=$(realpath -m "$2")
target=${3:-win64}

mkdir -p "$BUILD"
build_programs win64 || exit 1
[ "$target" = win64 ] || build_programs win32 || exit 1
setup=$BUILD/$target/setup.exe
[ -f "$setup" ] || { log "no $setup"; exit 1; }

# Z: is the Unix root in every Wine prefix.
winpath() { local p=${1//\//\\}; printf 'Z:%s' "$p"; }

own_session=
if [ -z "${WINEPREFIX:-}" ]; then
  own_session=1
  trap stop_services EXIT
  start_wine || exit 1
fi
export WINEPREFIX WINEDEBUG=${WINEDEBUG:--all}

wine_run 300 "$BUILD/win64/ybpack.exe" build "$(winpath "$manifest")" -o "$(winpath "$output")" \
  --setup "$(winpath "$setup")"
rc=$?
[ -z "$own_session" ] || stop_services
exit "$rc"
