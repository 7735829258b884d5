#!/usr/bin/env bash
# Benchmarks: each prints its figures beside a reference measured in the same run.
set -u
source "$(dirname "$0")/common.sh"

install_dependencies || exit 1
mkdir -p "$BUILD"
build_bench && build_win64 && build_win32 || exit 1

"$BUILD/bench/bench/bench_blowfish"
echo
echo "setup.exe size"
for target in win32 win64; do
  printf '  %-6s %8d bytes\n' "$target" "$(stat -c %s "$BUILD/$target/setup.exe")"
done
