#!/usr/bin/env bash
# Builds a setup program from a manifest on Linux with the native ybpack, which writes the
# package into a copy of setup.exe itself (no Wine needed).
#   scripts/pack.sh MANIFEST OUT.exe [win64|win32] [ybpack build options...]
# The setup program is the one of that build: win64 by default, which 64-bit Wine runs;
# win32 for the shipped 32-bit program.
set -u
source "$(dirname "$0")/common.sh"

[ $# -ge 2 ] || { echo "usage: $0 MANIFEST OUT.exe [win64|win32] [options...]" >&2; exit 2; }
manifest=$1
output=$2
target=${3:-win64}
shift $(( $# >= 3 ? 3 : 2 ))

install_dependencies "${VENDOR_PACKAGES[@]}" || exit 1
mkdir -p "$BUILD"
build_programs "$target" || exit 1
build_tool ybpack || exit 1
setup=$BUILD/$target/setup.exe
[ -f "$setup" ] || { log "no $setup"; exit 1; }

"$BUILD/native/ybpack" build "$manifest" -o "$output" --setup "$setup" "$@"
