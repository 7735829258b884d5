#!/usr/bin/env bash
# Shows each setup dialog under Xvfb, played by the robot, and saves a picture of it at 100 %,
# 150 % (144 DPI) and 200 % (192 DPI): build/screenshots/<dialog>.png, <dialog>-150.png and
# <dialog>-200.png (under YB_BUILD_DIR when set).
set -u
source "$(dirname "$0")/common.sh"

install_dependencies || exit 1
mkdir -p "$BUILD"
WIN64=$BUILD/win64
if [ ! -f "$WIN64/build.ninja" ]; then
  configure_tree win64 -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-x86_64.cmake" -DCMAKE_BUILD_TYPE=MinSizeRel || exit 1
fi
log "building the robot and the demo"
ninja -C "$WIN64" robot dialogdemo >"$BUILD/screenshots.build.log" 2>&1 || { tail -n 40 "$BUILD/screenshots.build.log" >&2; exit 1; }

trap stop_services EXIT
start_display || exit 1
start_wine || exit 1

OUT=$BUILD/screenshots
mkdir -p "$OUT"
robot() { wine_run 60 "$WIN64/tests/robot.exe" "$@" | tr -d '\r'; }

# shot NAME DIALOG CAPTION 'VERBS BEFORE' 'VERBS TO CLOSE': shows the demo dialog, plays the
# verbs before, saves the picture, then closes it with the other verbs.
shot() {
  local name=$1$SUFFIX dialog=$2 caption=$3 before=$4 close=$5 geometry demo
  wine_run 120 "$WIN64/tests/dialogdemo.exe" "$dialog" &
  demo=$!
  eval "set -- $before"
  geometry=$(robot wait "$caption" "$@" rect | tail -n 1)
  if [[ $geometry =~ ^[0-9]+x[0-9]+\+[0-9]+\+[0-9]+$ ]]; then
    sleep 0.5  # the last paint after the robot's steps
    import -window root png:- | convert png:- -crop "$geometry" +repage "$OUT/$name.png"
    echo "$OUT/$name.png"
  else
    log "$name: the dialog did not show"
  fi
  eval "set -- $close"
  robot wait "$caption" "$@" >/dev/null
  wait "$demo"
}

shots() {
  shot password password "Demo Product Setup" '' 'key escape'
  shot password-rejected password "Demo Product Setup" \
    'type 11 guess click 1 expect 12 "Wrong password. Please try again."' 'key escape'
  shot progress progress "Demo Product Setup" 'expectpos 104 40' 'click 2 signal YBDialogDemoStep'
  shot notify notify "Information" '' 'key enter'
  shot license license "License Agreement" '' 'click 7'
  shot confirm confirm "Welcome" '' 'click 7'
  shot folder folder "Select Folder" '' 'click 2'
  shot choice choice "Internet Setup" '' 'key escape'
  shot download download "Internet Setup" '' 'click 2'
  shot downloading download "Internet Setup" 'click 1 expect 105 "Downloading Grid Control ..."' 'click 2'
}

SUFFIX='' shots
set_wine_dpi 144 || exit 1
SUFFIX=-150 shots
set_wine_dpi 192 || exit 1
SUFFIX=-200 shots
set_wine_dpi 96
