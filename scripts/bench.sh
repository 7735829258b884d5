#!/usr/bin/env bash
# Benchmarks: each prints its figures beside a reference measured in the same run.
set -u
source "$(dirname "$0")/common.sh"

install_dependencies && install_dependencies nsis time || exit 1
enter_wine32 "$@" || exit 1
mkdir -p "$BUILD"
build_bench && build_win64 && build_win32 && build_tool ybpack || exit 1

# Packing the 100 MB product natively, beside makensis with zlib on the same files: time
# from start to exit and peak memory (best of three), output size.
pack_work=$BUILD/bench-pack
rm -rf "$pack_work" && mkdir -p "$pack_work"
"$BUILD/bench/bench/bench_pack_files" "$pack_work/product" >/dev/null || exit 1
cat >"$pack_work/product.nsi" <<EOF
Unicode true
SetCompressor zlib
Name "Bench"
OutFile "$pack_work/nsis-setup.exe"
InstallDir "\$TEMP\\yb-bench-nsis"
RequestExecutionLevel user
SilentInstall silent
Section
  SetOutPath "\$INSTDIR"
  File /r "$pack_work/product/*"
SectionEnd
EOF
# measure NAME COMMAND...: "SECONDS PEAK_KB" of the fastest of three runs.
measure() {
  local name=$1 best= peak= seconds kb; shift
  for round in 1 2 3; do
    /usr/bin/time -o "$pack_work/$name.time" -f '%e %M' "$@" >/dev/null 2>"$pack_work/$name.err" ||
      { cat "$pack_work/$name.err" >&2; return 1; }
    read -r seconds kb <"$pack_work/$name.time"
    if [ -z "$best" ] || awk -v a="$seconds" -v b="$best" 'BEGIN { exit !(a < b) }'; then best=$seconds peak=$kb; fi
  done
  echo "$best $peak"
}
megabytes() { awk -v b="$1" -v unit="$2" 'BEGIN { printf "%6.1f", b * unit / 1048576 }'; }
ybpack=("$BUILD/native/ybpack" build --folder "$pack_work/product" --product Bench --setup "$BUILD/win32/setup.exe" --quiet)
read -r yb_time yb_peak < <(measure ybpack "${ybpack[@]}" -o "$pack_work/yb-setup.exe")
read -r one_time one_peak < <(measure ybpack-one "${ybpack[@]}" -o "$pack_work/yb-setup-one.exe" --threads 0)
read -r ns_time ns_peak < <(measure makensis makensis -V1 "$pack_work/product.nsi")
yb_size=$(stat -c %s "$pack_work/yb-setup.exe") ns_size=$(stat -c %s "$pack_work/nsis-setup.exe")
same=no; cmp -s "$pack_work/yb-setup.exe" "$pack_work/yb-setup-one.exe" && same=yes
echo "packing about 100 MB of mixed files ($(find "$pack_work/product" -type f | wc -l) files, $(nproc) cores; best of three)"
echo "  ybpack, every core  ${yb_time} s, peak $(megabytes "$yb_peak" 1024) MB, output $(megabytes "$yb_size" 1) MB"
echo "  ybpack, one thread  ${one_time} s, peak $(megabytes "$one_peak" 1024) MB (the same bytes: $same)"
echo "  makensis, zlib      ${ns_time} s, peak $(megabytes "$ns_peak" 1024) MB, output $(megabytes "$ns_size" 1) MB"
awk -v t="$yb_time" -v nt="$ns_time" -v m="$yb_peak" -v nm="$ns_peak" -v s="$yb_size" -v ns="$ns_size" 'BEGIN {
  printf "  ybpack beside makensis: time %.2f (target at most 0.5), peak memory %.2f (target at most 1), output %.2f\n",
    t / nt, m / nm, s / ns }'
rm -rf "$pack_work"
echo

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

# run_measured NAME PROGRAM [ARGS...]: one run under Wine from process start to exit;
# prints "SECONDS PEAK_MB" (the peak working set of the process, Wine's own part included).
run_measured() {
  local name=$1; shift
  /usr/bin/time -o "$BUILD/$name.time" -f '%e %M' timeout --kill-after=5 600 "$WINE64" "$@" >/dev/null 2>&1 ||
    { log "$name failed: $*"; return 1; }
  awk '{ printf "%s %.1f\n", $1, $2 / 1024 }' "$BUILD/$name.time"
}
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }

# Memory of a silent run that installs one 1 GB stored entry and one 1 GB compressed entry
# (a package module named by its full path), beside the same run on a package of one tiny
# file: the difference is what the entries cost. The inputs are sparse files; the module
# takes 1 GB of disk and the installed files 2 GB, all removed afterwards.
memory_work=$BUILD/bench-memory
installed=$WINEPREFIX/drive_c/users/$(id -un)/Temp/yb-bench-memory
free_kb=$(df -Pk "$BUILD" | awk 'NR == 2 { print $4 }')
echo
if [ "$free_kb" -lt $((5 * 1024 * 1024)) ]; then
  echo "memory of a silent run with two 1 GB entries: skipped, it needs 5 GB of free disk ($((free_kb / 1024)) MB free)"
else
  rm -rf "$memory_work" && mkdir -p "$memory_work"
  truncate -s 1G "$memory_work/stored.bin" "$memory_work/packed.bin"
  echo tiny >"$memory_work/tiny.txt"
  for package in big tiny; do
    { printf '[Setup]\nFlags = DefaultFolder, Silent\nDefaultFolder = <TempDir>\\yb-bench-memory\n[Files]\n'
      if [ $package = big ]; then printf 'stored.bin = stored.bin, compress=no\npacked.bin = packed.bin, level=1\n'
      else printf 'tiny.txt = tiny.txt\n'; fi; } >"$memory_work/$package.ini"
    "$BUILD/native/ybpack" build "$memory_work/$package.ini" --module "$memory_work/$package.dll" --quiet || exit 1
  done
  rm -f "$memory_work/stored.bin" "$memory_work/packed.bin"
  winmemory="Z:${memory_work//\//\\}"
  for package in tiny big; do
    rm -rf "$installed"
    read -r seconds peak < <(run_measured memory-$package "$BUILD/win64/setup.exe" "$winmemory\\$package.dll") || exit 1
    installed_mb=$(du -sm "$installed" 2>/dev/null | cut -f1)
    eval "peak_$package=$peak seconds_$package=$seconds installed_$package=${installed_mb:-0}"
  done
  rm -rf "$installed"
  echo "memory of a silent run (win64 setup.exe, peak working set under Wine)"
  printf '  one 1 GB stored and one 1 GB compressed entry  %7.1f MB  (%s s, %s MB installed, module %s MB)\n' \
    "$peak_big" "$seconds_big" "$installed_big" "$(du -m "$memory_work/big.dll" | cut -f1)"
  printf '  one tiny file (the reference)                  %7.1f MB\n' "$peak_tiny"
  printf '  the entries cost %.1f MB (target at most 32 MB)\n' "$(awk -v a="$peak_big" -v b="$peak_tiny" 'BEGIN { print a - b }')"
  rm -rf "$memory_work"
fi

# The 100 MB product installed silently by setup.exe and by NSIS installers of the same
# files (amd64-unicode, one with zlib, not solid, one with solid LZMA), in the same Wine
# prefix, from process start to exit: five rounds in turn, median time and peak memory.
nsis_work=$BUILD/bench-nsis
rm -rf "$nsis_work" && mkdir -p "$nsis_work"
"$BUILD/bench/bench/bench_pack_files" "$nsis_work/product" >/dev/null || exit 1
temp=$WINEPREFIX/drive_c/users/$(id -un)/Temp
for target in win64 win32; do
  name=setup; [ $target = win32 ] && name=setup32
  "$BUILD/native/ybpack" build --folder "$nsis_work/product" --product Bench --silent --target-folder '<TempDir>\yb-bench-install' \
    --setup "$BUILD/$target/setup.exe" --quiet -o "$nsis_work/$name.exe" || exit 1
done
for kind in zlib lzma; do
  compressor="zlib"; [ $kind = lzma ] && compressor="/SOLID lzma"
  cat >"$nsis_work/$kind.nsi" <<NSI
Unicode true
Target amd64-unicode
SetCompressor $compressor
Name "Bench"
OutFile "$nsis_work/nsis-$kind.exe"
InstallDir "\$TEMP\\yb-bench-install"
RequestExecutionLevel user
SilentInstall silent
Section
  SetOutPath "\$INSTDIR"
  File /r "$nsis_work/product/*"
SectionEnd
NSI
  makensis -V1 "$nsis_work/$kind.nsi" >/dev/null || exit 1
done
files=$(find "$nsis_work/product" -type f | wc -l)
for round in 1 2 3 4 5; do
  for installer in setup setup32 nsis-zlib nsis-lzma; do
    rm -rf "$temp/yb-bench-install"
    run_measured "nsis-$installer" "$nsis_work/$installer.exe" >>"$nsis_work/$installer.runs" || exit 1
    got=$(find "$temp/yb-bench-install" -type f 2>/dev/null | wc -l)
    [ "$got" -eq "$files" ] || { log "$installer installed $got of $files files"; exit 1; }
  done
done
rm -rf "$temp/yb-bench-install"
echo
echo "silent install of the 100 MB product ($files files) beside NSIS 3 installers, median of five runs in turn"
for installer in setup setup32 nsis-zlib nsis-lzma; do
  eval "time_${installer//-/_}=$(cut -d' ' -f1 "$nsis_work/$installer.runs" | median)"
  eval "peak_${installer//-/_}=$(cut -d' ' -f2 "$nsis_work/$installer.runs" | median)"
  printf '  %-10s %6.2f s  peak %6.1f MB  (%s MB)\n' "$installer" "$(eval echo "\$time_${installer//-/_}")" \
    "$(eval echo "\$peak_${installer//-/_}")" "$(du -m "$nsis_work/$installer.exe" | cut -f1)"
done
awk -v s="$time_setup" -v z="$time_nsis_zlib" -v l="$time_nsis_lzma" -v m="$peak_setup" -v nm="$peak_nsis_zlib" 'BEGIN {
  printf "  setup.exe beside NSIS zlib: time %.2f (target at most 0.8), peak %.2f (target at most 1); beside NSIS LZMA: time %.2f\n",
    s / z, m / nm, s / l }'
if [ "${YB_WINE32:-}" = emulated ]; then
  echo "  setup32 is the shipped 32-bit setup.exe, here run by Wine's 32-bit loader under CPU emulation (qemu-i386):"
  echo "  its time and memory (the emulator's included) are no measure of a 32-bit program on Windows"
fi
rm -rf "$nsis_work"
echo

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
best_ref=0 best_setup=0 best_download=0
for round in 1 2 3; do
  line=$(wine_run 600 "$download" reference "$YB_HTTP_URL/files/big.stg" "$winwork\\reference.bin" | tr -d '\r')
  speed=$(awk '{ print $(NF-1) }' <<<"$line")
  best_ref=$(awk -v a="$best_ref" -v b="$speed" 'BEGIN { print (b > a ? b : a) }')
  rm -rf "$YB_HTTP_ROOT/shared" "$YB_HTTP_ROOT/app"
  lines=$(wine_run 600 "$download" setup "$winwork\\download-setup.exe" "$served\\shared\\big.bin" | tr -d '\r')
  speed=$(awk '/^setup/ { print $(NF-1) }' <<<"$lines")
  fetch=$(awk '/^download/ { print $(NF-1) }' <<<"$lines")
  best_download=$(awk -v a="$best_download" -v b="${fetch:-0}" 'BEGIN { print (b > a ? b : a) }')
  line=$lines
  [ -s "$YB_HTTP_ROOT/shared/big.bin" ] || { log "the setup did not install the component: $line"; speed=0; }
  best_setup=$(awk -v a="$best_setup" -v b="$speed" 'BEGIN { print (b > a ? b : a) }')
done
echo
echo "download of a 64 MB component from the local server (MB/s)"
printf '  setup.exe download alone        %7.1f MB/s   bare WinInet loop %7.1f MB/s   ratio %.2f (target 0.8)\n' \
  "$best_download" "$best_ref" "$(awk -v a="$best_download" -v b="$best_ref" 'BEGIN { print (b > 0 ? a / b : 0) }')"
printf '  setup.exe download and install  %7.1f MB/s   ratio %.2f (the install copies the 64 MB once more)\n' \
  "$best_setup" "$(awk -v a="$best_setup" -v b="$best_ref" 'BEGIN { print (b > 0 ? a / b : 0) }')"
rm -rf "$work" "$YB_HTTP_ROOT"
