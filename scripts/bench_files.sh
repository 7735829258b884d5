#!/usr/bin/env bash
# The cost per file of an install and an uninstall, at 2,000 and at 32,000 small files in one
# folder: the 64-bit setup.exe (a product registered for uninstall) beside the floor program,
# which writes the same files from one uncompressed blob and does nothing else
# (bench/bench_floor.cpp), and the registered silent uninstall beside the uninstaller of an
# NSIS 3 installer of the same files, which deletes them one by one as its list names them.
# Medians of three rounds in turn, each run from process start to exit under Wine, in one
# Wine session.
#   scripts/bench_files.sh            (scripts/bench.sh runs it too)
#   YB_BENCH_FILES_COUNTS="2000" scripts/bench_files.sh    (the counts measured; default 2000 32000)
#   YB_BENCH_FILES_SHAPE=tree YB_BENCH_FILES_COUNTS=6196 scripts/bench_files.sh
#     (the files spread over folders as a documentation tree holds them: about 4.4 a folder,
#     20 folders to a group; 6,196 files make 1,400 folders and 70 groups)
# Under Wine every name that is not found in its exact case costs a scan of its folder (the
# case-insensitive lookup on a Unix file system), so a file made in a folder of n files costs
# time in n for any program: the floor shows how much of the growth is Wine's.
set -u
source "$(dirname "$0")/common.sh"
counts=${YB_BENCH_FILES_COUNTS:-2000 32000}
shape=${YB_BENCH_FILES_SHAPE:-flat}
case $shape in flat | tree) ;; *) log "YB_BENCH_FILES_SHAPE is flat or tree, not $shape"; exit 1 ;; esac

if [ -z "${YB_BENCH_FILES_INNER:-}" ]; then
  install_dependencies && install_dependencies nsis || exit 1
  mkdir -p "$BUILD"
  build_win64 && build_tool ybpack || exit 1
  cmake -DYB_BENCH=ON "$BUILD/win64" >/dev/null && ninja -C "$BUILD/win64" bench_floor >/dev/null || exit 1
fi
work=$BUILD/bench-files
rm -rf "$work" && mkdir -p "$work"
own_session=
if [ -z "${WINEPREFIX:-}" ]; then
  own_session=yes
  trap stop_services EXIT
  start_wine "$BUILD/wineprefix-bench-files" || exit 1
fi
program_files=$WINEPREFIX/drive_c/Program\ Files
# The uninstaller of this build is measured, not one that an earlier run left in the prefix
# (a setup keeps an uninstaller of the same version).
rm -f "$program_files/Common Files/Orvelt/qxUninst.exe"
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall'

# make_product COUNT: COUNT files of 1 KB in one folder (or a tree of them), the package of
# them registered for uninstall, and the floor's listing and blob of the same files.
make_product() {
  local count=$1 dir=$work/$1
  mkdir -p "$dir/product/files"
  python3 - "$dir" "$count" "$shape" <<'PY' || return 1
import os, random, sys
folder, count, shape = sys.argv[1], int(sys.argv[2]), sys.argv[3]
rng = random.Random(count)
with open(os.path.join(folder, "listing.txt"), "w") as listing, open(os.path.join(folder, "blob.bin"), "wb") as blob:
    for i in range(count):
        data = rng.randbytes(1024)
        j = i * 1400 // 6196
        name = f"files/g{j // 20:03d}/d{j:04d}/file{i:05d}.dat" if shape == "tree" else f"files/file{i:05d}.dat"
        os.makedirs(os.path.join(folder, "product", os.path.dirname(name)), exist_ok=True)
        with open(os.path.join(folder, "product", name), "wb") as f:
            f.write(data)
        blob.write(data)
        listing.write(f"{len(data)}\t" + name.replace("/", "\\") + "\n")
PY
  "$BUILD/native/ybpack" build --folder "$dir/product" --product "YB Files $count" --silent --uninstall \
    --target-folder "<ProgramFilesDir>\\YB Files $count" --setup "$BUILD/win64/setup.exe" --quiet \
    -o "$dir/setup.exe" >/dev/null || return 1
  make_nsis_product "$count" || return 1
}

# make_nsis_product COUNT: an NSIS installer of the same files whose uninstaller deletes each
# file by name, then each folder, the deepest first; the uninstaller is run in place (_?=) so
# that its process is the one that works, not a copy it starts in the temporary folder. The
# folder's name has no blank: NSIS takes _?= only unquoted, and Wine quotes an argument that
# holds a blank.
make_nsis_product() {
  local count=$1 dir=$work/$1
  {
    printf '%s\n' 'Unicode true' 'Target amd64-unicode' 'SetCompressor zlib' "Name \"YB NSIS $count\"" \
      "OutFile \"$dir/nsis-setup.exe\"" "InstallDir \"C:\\YBNSIS$count\"" \
      'RequestExecutionLevel admin' 'SilentInstall silent' 'SilentUnInstall silent' 'Section' \
      '  SetOutPath "$INSTDIR\files"' "  File /r \"$dir/product/files/*\"" '  WriteUninstaller "$INSTDIR\uninst.exe"' \
      'SectionEnd' 'Section "Uninstall"'
    (cd "$dir/product/files" && find . -type f | sort) | sed 's|^\./||; s|/|\\|g; s/.*/  Delete "$INSTDIR\\files\\&"/'
    (cd "$dir/product/files" && find . -mindepth 1 -type d | sort -r) | sed 's|^\./||; s|/|\\|g; s/.*/  RMDir "$INSTDIR\\files\\&"/'
    printf '%s\n' '  RMDir "$INSTDIR\files"' 'SectionEnd'
  } >"$dir/nsis.nsi"
  makensis -V1 "$dir/nsis.nsi" >/dev/null || return 1
}

# timed OUTPUT PROGRAM [ARGS...]: seconds from start to exit of one run under Wine; a run that
# fails ends the benchmark.
timed() {
  local output=$1 start end; shift
  start=$(date +%s.%N)
  wine_run 1800 "$@" >"$output" 2>&1 || { log "failed: $* (see $output)"; return 1; }
  end=$(date +%s.%N)
  awk -v s="$start" -v e="$end" 'BEGIN { printf "%.3f\n", e - s }'
}
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }

for count in $counts; do
  make_product "$count" || { log "cannot make the product of $count files"; exit 1; }
  dir=$work/$count target="$program_files/YB Files $count"
  for round in 1 2 3; do
    rm -rf "$program_files/YB Floor"
    timed "$dir/floor.out" "$BUILD/win64/bench/bench_floor.exe" "$(winpath "$dir/listing.txt")" \
      "$(winpath "$dir/blob.bin")" 'C:\Program Files\YB Floor' >>"$dir/floor.times" || exit 1
    [ "$(find "$program_files/YB Floor" -type f | wc -l)" -eq "$count" ] || { log "the floor wrote too few files"; exit 1; }
    rm -rf "$program_files/YB Floor"
    timed "$dir/setup.out" "$dir/setup.exe" >>"$dir/setup.times" || exit 1
    [ "$(find "$target" -type f | wc -l)" -eq "$count" ] || { log "setup.exe installed too few files"; exit 1; }
    timed "$dir/uninstall.out" 'C:\Program Files\Common Files\Orvelt\qxUninst.exe' /silent \
      "C:\\Program Files\\Common Files\\Orvelt\\Uninstall\\YB Files $count.del" >>"$dir/uninstall.times" || exit 1
    [ ! -e "$target" ] || { log "the uninstall left $target"; exit 1; }
    timed "$dir/nsis-setup.out" "$dir/nsis-setup.exe" >>"$dir/nsis-setup.times" || exit 1
    nsis_target=$WINEPREFIX/drive_c/YBNSIS$count
    [ "$(find "$nsis_target/files" -type f | wc -l)" -eq "$count" ] || { log "the NSIS installer installed too few files"; exit 1; }
    timed "$dir/nsis-uninstall.out" "$(winpath "$nsis_target/uninst.exe")" /S "_?=C:\\YBNSIS$count" \
      >>"$dir/nsis-uninstall.times" || exit 1
    [ ! -e "$nsis_target/files" ] || { log "the NSIS uninstaller left $nsis_target/files"; exit 1; }
    rm -rf "$nsis_target"
  done
  for what in floor setup nsis-setup uninstall nsis-uninstall; do
    eval "${what//-/_}_$count=$(median <"$dir/$what.times")"
  done
  rm -rf "$dir"
done

where="in one folder"; [ "$shape" = tree ] && where="in a tree of folders"
echo "the cost per file, 1 KB files $where (win64 under Wine, medians of three rounds in turn)"
for count in $counts; do
  awk -v n="$count" -v f="$(eval echo "\$floor_$count")" -v s="$(eval echo "\$setup_$count")" \
      -v ns="$(eval echo "\$nsis_setup_$count")" -v u="$(eval echo "\$uninstall_$count")" -v nu="$(eval echo "\$nsis_uninstall_$count")" 'BEGIN {
    printf "  %5d files: floor %7.2f s (%.2f ms a file)  setup.exe %7.2f s (%.2f ms, %.2f of the floor)  NSIS installer %7.2f s (%.2f ms)\n",
      n, f, 1000 * f / n, s, 1000 * s / n, s / f, ns, 1000 * ns / n
    printf "  %5d files: uninstall %7.2f s (%.2f ms a file)  NSIS uninstaller %7.2f s (%.2f ms)  uninstall beside NSIS %.2f (target at most 1.5)\n",
      n, u, 1000 * u / n, nu, 1000 * nu / n, u / nu }'
done
if [ "$counts" = "2000 32000" ]; then
  awk -v f2="$floor_2000" -v f32="$floor_32000" -v s2="$setup_2000" -v s32="$setup_32000" -v u2="$uninstall_2000" \
      -v u32="$uninstall_32000" 'BEGIN {
    printf "  time per file at 32,000 beside 2,000: floor %.2f, setup.exe %.2f, uninstall %.2f\n",
      (f32 / 32000) / (f2 / 2000), (s32 / 32000) / (s2 / 2000), (u32 / 32000) / (u2 / 2000) }'
fi
rm -rf "$work"
[ -n "$own_session" ] && stop_services
exit 0
