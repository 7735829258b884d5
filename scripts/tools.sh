#!/usr/bin/env bash
# The vendor's tools, without Wine: installs what building needs (Debian packages), then
# builds the native ybpack (build/native/ybpack) and both setup programs
# (build/win32/setup.exe, the shipped 32-bit one, and build/win64/setup.exe) with the storage
# files of their uninstallers (qxUninst.stg beside each).
set -u
source "$(dirname "$0")/common.sh"

install_dependencies "${VENDOR_PACKAGES[@]}" || exit 1
build_tool ybpack && build_programs win32 && build_programs win64 || exit 1
ls -l "$BUILD/native/ybpack" "$BUILD"/win32/{setup.exe,qxUninst.stg} "$BUILD"/win64/{setup.exe,qxUninst.stg}
