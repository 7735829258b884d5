#!/usr/bin/env bash
# Builds everything and runs every suite: native, native under sanitizers, fuzzers, Windows
# under Wine, and checks on the shipped programs. One summary line per suite with its wall
# time, then the total.
#
# The Windows tests run one test suite per process, each with its own time-out, on
# YB_WINE_LANES lanes (2 unless set), each lane with a display and a Wine session of its own;
# the native suites and the fuzzers run beside them.
set -u
source "$(dirname "$0")/common.sh"

started=$SECONDS
install_dependencies || exit 1
enter_wine32 "$@" || exit 1
mkdir -p "$BUILD"
build_native && build_asan && build_fuzz && build_win64 && build_win32 || { log "build failed"; exit 1; }
build_seconds=$((SECONDS - started))

trap stop_services EXIT
RESULTS=$BUILD/results
rm -rf "$RESULTS"
mkdir -p "$RESULTS"
RUNNER=$ROOT/scripts/gtest_runner.py

# gtest_suite NAME [runner options] -- PROGRAM...: runs a GoogleTest program through the runner;
# the summary line goes to RESULTS/NAME.summary.
gtest_suite() {
  local name=$1; shift
  log "running $name"
  python3 "$RUNNER" --name "$name" --out "$RESULTS/$name" "$@" >"$RESULTS/$name.out" 2>&1
  grep -v '^\[runner\]' "$RESULTS/$name.out" | grep -v "^$name: [0-9]* passed" >&2
  tail -n 1 "$RESULTS/$name.out" >"$RESULTS/$name.summary"
}

# Each fuzz target runs for a few seconds on top of its saved corpus.
fuzz_suite() {
  local passed=0 failed=0 begin=$SECONDS target name corpus
  for target in "$BUILD"/fuzz/fuzz/fuzz_*; do
    [ -x "$target" ] || continue
    name=$(basename "$target")
    corpus=$BUILD/fuzz-corpus/$name
    mkdir -p "$corpus"
    if "$target" -max_total_time="${YB_FUZZ_SECONDS:-10}" -rss_limit_mb=2048 -artifact_prefix="$BUILD/fuzz-" \
         "$corpus" >"$RESULTS/$name.log" 2>&1; then
      passed=$((passed + 1))
    else
      failed=$((failed + 1))
      { tail -n 30 "$RESULTS/$name.log"; log "$name failed, full log in $RESULTS/$name.log"; } >&2
    fi
  done
  echo "fuzz: $passed passed, $failed failed, 0 skipped in $((SECONDS - begin)) s" >"$RESULTS/fuzz.summary"
}

# The native side, beside the Windows tests.
native_suites() {
  gtest_suite native --jobs 2 --timeout 300 -- "$BUILD/native/tests/yb_tests"
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    gtest_suite sanitizers --jobs 2 --timeout 600 -- "$BUILD/asan/tests/yb_tests"
  log "fuzzing"
  fuzz_suite
}
native_suites &
native_pid=$!

lanes=${YB_WINE_LANES:-2}
lane_options=()
if start_lanes "$lanes"; then
  for lane in "${LANES[@]}"; do lane_options+=(--lane "$lane"); done
  gtest_suite windows --windows-paths --timeout "${YB_TEST_TIMEOUT:-300}" "${lane_options[@]}" \
    -- "$WINE64" "$BUILD/win64/tests/yb_tests.exe"
  # The shipped 32-bit programs: the same tests built for i686, so that setup.exe, the
  # uninstaller, the hook DLLs, the dialog demo and the robot are all 32-bit, as the test
  # program is (its registry and folders are the 32-bit ones a 32-bit setup.exe sees).
  gtest_suite windows32 --windows-paths --timeout "${YB_TEST_TIMEOUT:-300}" "${lane_options[@]}" \
    -- "$WINE64" "$BUILD/win32/tests/yb_tests.exe"
  # The vendor's side (the Windows ybpack, reproducibility, signing) in the last lane's
  # session, now that the suite is done.
  log "running packing"
  "$ROOT/scripts/pack_test.sh" "$RESULTS" >"$RESULTS/packing.out" 2>&1
  grep -v '^packing: [0-9]* passed' "$RESULTS/packing.out" >&2
  tail -n 1 "$RESULTS/packing.out" >"$RESULTS/packing.summary"
else
  echo "windows: 0 passed, 1 failed, 0 skipped in 0 s" >"$RESULTS/windows.summary"
  echo "windows32: 0 passed, 1 failed, 0 skipped in 0 s" >"$RESULTS/windows32.summary"
fi

# The shipped programs: both setup.exe builds are GUI programs of their architecture.
art_passed=0 art_failed=0
check_program() {
  local objdump=$1 file=$2 format=$3
  local header
  header=$("$objdump" -p "$file" 2>/dev/null)
  if grep -q "file format $format" <<<"$header" && grep -q 'Subsystem.*(Windows GUI)' <<<"$header"; then
    art_passed=$((art_passed + 1))
  else
    art_failed=$((art_failed + 1))
    log "$file is not a $format GUI program"
  fi
}
check_program x86_64-w64-mingw32-objdump "$BUILD/win64/setup.exe" pei-x86-64
check_program i686-w64-mingw32-objdump "$BUILD/win32/setup.exe" pei-i386
# Both setup.exe load the window manager, the common controls, the shell and COM at their first
# call into them, which a silent run does not make: their import tables must not name those
# DLLs (a call missing from the build's lists of delayed imports would bring one back).
check_imports() {
  local objdump=$1 file=$2 named
  named=$("$objdump" -p "$file" | awk '/DLL Name:/ { print toupper($3) }' | grep -E '^(USER32|COMCTL32|SHELL32|OLE32)\.DLL$')
  if [ -z "$named" ]; then
    art_passed=$((art_passed + 1))
  else
    art_failed=$((art_failed + 1))
    log "$file loads $(echo $named) when it starts"
  fi
}
check_imports x86_64-w64-mingw32-objdump "$BUILD/win64/setup.exe"
check_imports i686-w64-mingw32-objdump "$BUILD/win32/setup.exe"

# Every user downloads the setup program: each build stays within its size budget.
readonly SETUP_SIZE_BUDGET=262144
check_size() {
  local file=$1 size
  size=$(stat -c %s "$file")
  if [ "$size" -le "$SETUP_SIZE_BUDGET" ]; then
    art_passed=$((art_passed + 1))
    log "$file: $size bytes (budget $SETUP_SIZE_BUDGET, $((SETUP_SIZE_BUDGET - size)) left)"
  else
    art_failed=$((art_failed + 1))
    log "$file: $size bytes, over the budget of $SETUP_SIZE_BUDGET by $((size - SETUP_SIZE_BUDGET))"
  fi
}
check_size "$BUILD/win64/setup.exe"
check_size "$BUILD/win32/setup.exe"

# Both setup programs packed by the native ybpack: a PE reader other than ours (objdump)
# lists every resource of the bare program and the package, and ybpack list reads it back.
check_packed() {
  local objdump=$1 target=$2
  local setup=$BUILD/$target/setup.exe packed=$RESULTS/demo-$target.exe report=$RESULTS/pack-$target.log size
  if ! "$BUILD/native/ybpack" build "$ROOT/examples/demo/manifest.ini" -o "$packed" --setup "$setup" >"$report" 2>&1 ||
     ! "$BUILD/native/ybpack" list "$packed" >>"$report" 2>&1; then
    art_failed=$((art_failed + 1))
    log "packing the demo into $setup failed: $(tail -n 3 "$report")"
    return
  fi
  size=$(printf '0x%06x' "$(sed -n 's/^Package: \([0-9]*\) bytes$/\1/p' "$report")")
  local bare vendor
  bare=$("$objdump" -p "$setup" | awk -f "$ROOT/scripts/resources.awk")
  # The demo carries the vendor's identity: ybpack writes its manifest (24), version (16), the
  # file's icon group (14) and that group's images (3) language-neutral in place of the
  # program's own; every other resource stays as it was.
  vendor=$("$objdump" -p "$packed" | awk -f "$ROOT/scripts/resources.awk" | grep -E '^0x0000(03|0e|10|18)/[^ ]*/00000000 ')
  if [ "$(grep -cE '^0x0000(0e|10|18)/' <<<"$vendor")" != 3 ] || ! grep -q '^Version: 1.2.0.3$' "$report"; then
    echo "the vendor's manifest, version and icon group are not all there" >>"$report"
    art_failed=$((art_failed + 1))
    log "objdump does not list the vendor's resources in $packed (see $report)"
    return
  fi
  if diff <({ grep -vF -f <(sed 's|/[^/]* .*|/|' <<<"$vendor") <<<"$bare"; echo "$vendor"
              echo "0x00000a/YB_STORAGE/00000000 $size"; } | sort) \
          <("$objdump" -p "$packed" | awk -f "$ROOT/scripts/resources.awk" | sort) >>"$report"; then
    art_passed=$((art_passed + 1))
  else
    art_failed=$((art_failed + 1))
    log "objdump does not list the resources of $packed as expected (see $report)"
  fi
}
# The README's pictures of the dialogs (docs/screenshots, made by scripts/screenshots.sh) are
# no older than the templates they show, by the time of their last commit (a template
# changed and not yet committed, or a picture not yet committed, counts as changed now).
last_change() {
  local committed=
  git -C "$ROOT" diff --quiet HEAD -- "$1" 2>/dev/null && committed=$(git -C "$ROOT" log -1 --format=%ct -- "$1")
  echo "${committed:-$(date +%s)}"
}
check_screenshots() {
  local picture template stale=
  if ! git -C "$ROOT" rev-parse --git-dir >/dev/null 2>&1; then
    log "not a git checkout: the screenshots' age is not checked"
    return
  fi
  for picture in "$ROOT"/docs/screenshots/*.png; do
    case $(basename "$picture") in
      choice.png | download*.png) template=res/components.rc ;;
      *) template=res/dialogs.rc ;;
    esac
    if [ "$(last_change "docs/screenshots/$(basename "$picture")")" -lt "$(last_change "$template")" ]; then
      stale+=" $(basename "$picture")"
    fi
  done
  if [ -z "$stale" ] && [ -f "$ROOT/docs/screenshots/choice.png" ]; then
    art_passed=$((art_passed + 1))
  else
    art_failed=$((art_failed + 1))
    log "pictures older than their dialog templates:${stale:- (none found)}; run scripts/screenshots.sh and commit build/screenshots/*.png to docs/screenshots/"
  fi
}
# Each shipped setup.exe shows its windows under Wine: the /? box, and a whole dialog run of a
# product packed into it (welcome, progress, closing message), both played by the robot.
check_windows() {
  local target=$1
  local work=$RESULTS/windows-$target robot=$BUILD/win64/tests/robot.exe setup=$BUILD/$target/setup.exe
  local packed=$work/robot-demo-setup.exe installed="${WINEPREFIX:-}/drive_c/Robot Demo $target"
  if [ -z "${DISPLAY:-}" ] || [ -z "${WINEPREFIX:-}" ]; then
    art_failed=$((art_failed + 1))
    log "no Wine session: the windows of $setup are not checked"
    return
  fi
  rm -rf "$work" "$installed" && mkdir -p "$work"
  if ! wine_run 300 "$robot" start "\"$(winpath "$setup")\" /?" wait Setup text 200 key enter exitcode 0 \
         >"$work/usage.log" 2>&1 || ! grep -q 'setup.exe \[MODULE\]' "$work/usage.log"; then
    art_failed=$((art_failed + 1))
    log "$setup did not show its /? box as expected: $(tr -d '\r' <"$work/usage.log" | tail -n 3)"
    return
  fi
  if ! "$BUILD/native/ybpack" build --folder "$ROOT/examples/demo/files" --product "Robot Demo" --quiet \
         --target-folder "C:\\Robot Demo $target" --setup "$setup" -o "$packed" --execution-level highest \
         --icon "$ROOT/examples/demo/demo.ico" --version-info "ProductName=Robot Demo" --version-info "CompanyName=Robot" \
         --version-info "FileDescription=Robot Demo Setup" --version-info "FileVersion=3.0.0.1" \
         --version-info "ProductVersion=3" --version-info "LegalCopyright=none" >"$work/pack.log" 2>&1 ||
     ! wine_run 300 "$robot" start "\"$(winpath "$packed")\"" wait "Welcome to Robot Demo Setup" click 6 \
         wait Information expect 10 "Setup completed." key enter exitcode 0 >"$work/run.log" 2>&1 ||
     ! cmp -s "$ROOT/examples/demo/files/readme.txt" "$installed/readme.txt"; then
    art_failed=$((art_failed + 1))
    log "the dialog run of $packed did not go as expected: $(cat "$work/pack.log"; tr -d '\r' <"$work/run.log" | tail -n 3)"
    return
  fi
  rm -rf "$installed"
  art_passed=$((art_passed + 1))
}
check_screenshots
check_packed x86_64-w64-mingw32-objdump win64
check_packed i686-w64-mingw32-objdump win32
check_windows win64
check_windows win32
echo "programs: $art_passed passed, $art_failed failed, 0 skipped in 0 s" >"$RESULTS/programs.summary"

# The dialogs again at 150 % (144 DPI), where the program must scale what the dialog manager
# does not, played by the robot in the shipped 32-bit build. In sessions started at that DPI:
# a session keeps parts of the screen's settings from its start.
stop_services
LANES=() lane_options=()
if YB_DPI=144 start_lanes "$lanes"; then
  for lane in "${LANES[@]}"; do lane_options+=(--lane "$lane"); done
  gtest_suite windows32-150 --windows-paths --timeout "${YB_TEST_TIMEOUT:-300}" --filter "$ROBOT_TESTS" \
    "${lane_options[@]}" -- "$WINE64" "$BUILD/win32/tests/yb_tests.exe"
else
  echo "windows32-150: 0 passed, 1 failed, 0 skipped in 0 s" >"$RESULTS/windows32-150.summary"
fi

wait "$native_pid"

echo
total_passed=0 total_failed=0
for suite in native sanitizers fuzz windows windows32 windows32-150 packing programs; do
  line=$(cat "$RESULTS/$suite.summary" 2>/dev/null)
  if [[ $line =~ ^$suite:\ ([0-9]+)\ passed,\ ([0-9]+)\ failed ]]; then
    total_passed=$((total_passed + BASH_REMATCH[1]))
    total_failed=$((total_failed + BASH_REMATCH[2]))
  else
    line="$suite: no result (see $RESULTS)"
    total_failed=$((total_failed + 1))
  fi
  echo "$line"
done
echo "wall time: build $build_seconds s, tests $((SECONDS - started - build_seconds)) s, in all $((SECONDS - started)) s"
echo "total: $total_passed passed, $total_failed failed"
[ "$total_failed" -eq 0 ]
