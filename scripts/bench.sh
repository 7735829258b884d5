#!/usr/bin/env bash
# Benchmarks: each prints its figures beside a reference measured in the same run.
set -u
source "$(dirname "$0")/common.sh"

install_dependencies || exit 1
mkdir -p "$BUILD"
build_bench && build_win64 && build_win32 || exit 1

"$BUILD/bench/bench/bench_blowfish"
echo
# A 64 MB storage member through zlib, the XOR scrambler and Blowfish, best of three.
"$BUILD/bench/bench/bench_storage" "$BUILD/bench"
echo
# Where the bytes of setup.exe go, per build, from the linker's map.
for target in win32 win64; do
  echo "setup.exe $target: $(stat -c %s "$BUILD/$target/setup.exe") bytes (budget 262144)"
  python3 "$ROOT/scripts/mapsizes.py" "$BUILD/$target/setup.map" "$BUILD/$target/setup.exe" || exit 1
done

# Extraction of a 100 MB package under Wine: DecodeEntry (the setup program's decoding)
# beside the bare libraries doing the same work, best of three runs each.
cmake -DYB_BENCH=ON "$BUILD/win64" >/dev/null && ninja -C "$BUILD/win64" bench_extract >/dev/null || exit 1
trap stop_services EXIT
start_wine || exit 1
work=$BUILD/bench-extract
winwork="Z:${work//\//\\}"
mkdir -p "$work"
bench=$BUILD/win64/bench/bench_extract.exe
echo
echo "extraction of about 100 MB of mixed files (MB/s, peak working set)"
for password in "" "bench password"; do
  label=zlib; [ -n "$password" ] && label="zlib + Blowfish"
  pw=(); [ -n "$password" ] && pw=("$password")
  wine_run 600 "$bench" make "$winwork\\package.pkg" "${pw[@]}" | tr -d '\r' | sed 's/^/  /'
  best_ref=0 best_dec=0 mem_ref=0 mem_dec=0 best_ref_wall=0
  for round in 1 2 3; do
    for mode in reference decode; do
      rm -rf "$work/out" && mkdir -p "$work/out"
      start=$(date +%s.%N)
      line=$(wine_run 600 "$bench" "$mode" "$winwork\\package.pkg" "$winwork\\out" "${pw[@]}" | tr -d '\r')
      end=$(date +%s.%N)
      read -r _ _ _ speed peak <<<"$line"
      if [ "$mode" = reference ]; then
        best_ref=$(awk -v a="$best_ref" -v b="$speed" 'BEGIN { print (b > a ? b : a) }'); mem_ref=$peak
        # The same program timed as setup.exe is below: from process start to exit.
        wall=$(awk -v s="$start" -v e="$end" 'BEGIN { print 100.0 / (e - s) }')
        best_ref_wall=$(awk -v a="${best_ref_wall:-0}" -v b="$wall" 'BEGIN { print (b > a ? b : a) }')
      else
        best_dec=$(awk -v a="$best_dec" -v b="$speed" 'BEGIN { print (b > a ? b : a) }'); mem_dec=$peak
      fi
    done
  done
  printf '  %-16s DecodeEntry %7.1f MB/s (peak %6.1f MB)   bare libraries %7.1f MB/s (peak %6.1f MB)   ratio %.2f (target 0.85)\n' \
    "$label" "$best_dec" "$mem_dec" "$best_ref" "$mem_ref" "$(awk -v a="$best_dec" -v b="$best_ref" 'BEGIN { print a / b }')"
  if [ -z "$password" ]; then
    # The whole program: a silent setup.exe run on the package module, start to exit.
    setup_dir=$WINEPREFIX/drive_c/users/$(id -un)/Temp/yb-bench-setup
    best_setup=0
    for round in 1 2 3; do
      rm -rf "$setup_dir"
      start=$(date +%s.%N)
      wine_run 600 "$BUILD/win64/setup.exe" "$winwork\\package.pkg.dll" >/dev/null 2>&1
      end=$(date +%s.%N)
      speed=$(awk -v s="$start" -v e="$end" 'BEGIN { print 100.0 / (e - s) }')
      best_setup=$(awk -v a="$best_setup" -v b="$speed" 'BEGIN { print (b > a ? b : a) }')
    done
    files=$(find "$setup_dir" -type f 2>/dev/null | wc -l)
    printf '  %-16s setup.exe   %7.1f MB/s (%d files)   bare libraries %7.1f MB/s   ratio %.2f (target 0.85; both from process start to exit)\n' \
      "$label" "$best_setup" "$files" "$best_ref_wall" "$(awk -v a="$best_setup" -v b="$best_ref_wall" 'BEGIN { print a / b }')"
    rm -rf "$setup_dir"
  fi
done

# A 64 MB component downloaded from the local test server: setup.exe downloading and
# installing it (from the click on "Download" to the dialog's end) beside a bare WinInet loop
# writing the same file, best of three each.
ninja -C "$BUILD/win64" bench_download >/dev/null || exit 1
start_display || exit 1
start_http_server "$BUILD/bench-http" || exit 1
download=$BUILD/win64/bench/bench_download.exe
served="Z:${YB_HTTP_ROOT//\//\\}"
wine_run 600 "$download" make "Z:${BUILD//\//\\}\\win64\\setup.exe" "$winwork\\download-setup.exe" "$served" \
  "$YB_HTTP_URL/files/big.stg" || exit 1
best_ref=0 best_setup=0
for round in 1 2 3; do
  line=$(wine_run 600 "$download" reference "$YB_HTTP_URL/files/big.stg" "$winwork\\reference.bin" | tr -d '\r')
  speed=$(awk '{ print $(NF-1) }' <<<"$line")
  best_ref=$(awk -v a="$best_ref" -v b="$speed" 'BEGIN { print (b > a ? b : a) }')
  rm -rf "$YB_HTTP_ROOT/shared" "$YB_HTTP_ROOT/app"
  line=$(wine_run 600 "$download" setup "$winwork\\download-setup.exe" | tr -d '\r')
  speed=$(awk '{ print $(NF-1) }' <<<"$line")
  [ -s "$YB_HTTP_ROOT/shared/big.bin" ] || { log "the setup did not install the component: $line"; speed=0; }
  best_setup=$(awk -v a="$best_setup" -v b="$speed" 'BEGIN { print (b > a ? b : a) }')
done
echo
echo "download of a 64 MB component from the local server (MB/s)"
printf '  setup.exe (download and install) %7.1f MB/s   bare WinInet loop %7.1f MB/s   ratio %.2f (target 0.8)\n' \
  "$best_setup" "$best_ref" "$(awk -v a="$best_setup" -v b="$best_ref" 'BEGIN { print (b > 0 ? a / b : 0) }')"
rm -rf "$work" "$YB_HTTP_ROOT"
