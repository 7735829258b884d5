# Shared by the project's scripts: dependencies, builds, the X display and the Wine session.
# Source it; it sets ROOT and BUILD.

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=${YB_BUILD_DIR:-$ROOT/build}
WINE64=/usr/lib/wine/wine64
WINESERVER=/usr/lib/wine/wineserver64

PACKAGES=(
  cmake ninja-build g++ clang libclang-rt-14-dev zlib1g-dev googletest libssl-dev
  g++-mingw-w64-x86-64-win32 g++-mingw-w64-i686-win32 libz-mingw-w64-dev
  wine wine64 fonts-wine xvfb xauth imagemagick procps python3 openssl osslsigncode
)

# The Windows tests that show windows or drive them: the ones to try under load.
GUI_TESTS='*Dialog*:*Robot*:FolderBrowser.*:MessageBoxes.*:CenterWindow.*:WaitWithPump.*:PumpMessages.*:ExtractLoopTest.*'

log() { printf '== %s\n' "$*" >&2; }

# What a vendor needs to build setup programs and sign them: no Wine.
VENDOR_PACKAGES=(
  cmake ninja-build g++ zlib1g-dev googletest g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix
  libz-mingw-w64-dev openssl osslsigncode
)

# install_dependencies [PACKAGE...]: the given packages (all of PACKAGES by default) that are
# not installed yet.
install_dependencies() {
  local missing=() wanted=("$@")
  [ $# -gt 0 ] || wanted=("${PACKAGES[@]}")
  for p in "${wanted[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  log "installing ${missing[*]}"
  local sudo= output
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  mkdir -p "$BUILD"
  output=$BUILD/install.log
  # The package tool's own words are the only useful report of a failed installation.
  { $sudo apt-get update -q && DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q "${missing[@]}"; } \
    >"$output" 2>&1 || { tail -n 40 "$output" >&2; log "installing the packages failed (full output: $output)"; return 1; }
}

# configure_tree NAME [cmake arguments...]: configures BUILD/NAME (every time, so that changed
# options apply).
configure_tree() {
  local name=$1; shift
  local dir=$BUILD/$name launcher=()
  mkdir -p "$BUILD"
  # A compiler cache, when the machine has one, lets other checkouts of the tree (worktrees)
  # reuse what one of them compiled: paths below the tree's root are hashed relative to it.
  if command -v ccache >/dev/null; then
    export CCACHE_BASEDIR=$ROOT CCACHE_NOHASHDIR=1
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  fi
  cmake -S "$ROOT" -B "$dir" -G Ninja "${launcher[@]}" "$@" >"$BUILD/$name.configure.log" 2>&1 || {
    cat "$BUILD/$name.configure.log" >&2; return 1; }
}

# configure_build NAME [cmake arguments...]: configures BUILD/NAME (an unchanged
# configuration rebuilds nothing), then builds it.
configure_build() {
  local name=$1
  configure_tree "$@" || return 1
  log "building $name"
  ninja -C "$BUILD/$name" >"$BUILD/$name.build.log" 2>&1 || { tail -n 60 "$BUILD/$name.build.log" >&2; return 1; }
}

NATIVE_OPTIONS=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
build_native()  { configure_build native "${NATIVE_OPTIONS[@]}"; }
build_asan()    { configure_build asan -DCMAKE_BUILD_TYPE=Debug -DYB_SANITIZE=ON; }
build_fuzz()    { CC=clang CXX=clang++ configure_build fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DYB_TESTS=OFF -DYB_FUZZ=ON; }
build_bench()   { configure_build bench -DCMAKE_BUILD_TYPE=Release -DYB_TESTS=OFF -DYB_BENCH=ON; }
# The Windows builds pack the uninstaller into its storage file with the native stgwriter.
HOST_STGWRITER=(-DYB_HOST_STGWRITER="$BUILD/native/tools/stgwriter/stgwriter")
build_win64()   { build_tool stgwriter && configure_build win64 -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-x86_64.cmake" -DCMAKE_BUILD_TYPE=MinSizeRel "${HOST_STGWRITER[@]}"; }
build_win32()   { build_tool stgwriter && configure_build win32 -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-i686.cmake" -DCMAKE_BUILD_TYPE=MinSizeRel -DYB_TESTS=OFF "${HOST_STGWRITER[@]}"; }

# Only the programs (setup.exe, ybpack, the uninstaller's storage file) of a configured build,
# so that a half-done change elsewhere in the tree does not stop packing or running; a new
# build folder builds all.
build_programs() {
  local name=$1 targets=(ybpack setup)
  if [ -f "$BUILD/$name/build.ninja" ]; then
    log "building the programs of $name"
    if ninja -C "$BUILD/$name" -t query uninst_storage >/dev/null 2>&1; then
      build_tool stgwriter || return 1
      targets+=(uninst_storage)
    fi
    ninja -C "$BUILD/$name" "${targets[@]}" >"$BUILD/$name.programs.log" 2>&1 ||
      { tail -n 40 "$BUILD/$name.programs.log" >&2; return 1; }
  else
    "build_$name"
  fi
}

# build_tool TARGET: one native tool (ybpack, stgwriter), configuring the native build when
# there is none yet, without building its tests.
build_tool() {
  local target=$1
  [ -f "$BUILD/native/build.ninja" ] || configure_tree native "${NATIVE_OPTIONS[@]}" || return 1
  ninja -C "$BUILD/native" "$target" >"$BUILD/native.$target.log" 2>&1 ||
    { tail -n 40 "$BUILD/native.$target.log" >&2; return 1; }
}

XVFB_PIDS=()
WINESERVER_PIDS=()
WINE_PREFIXES=()

# Starts Xvfb on the first free display and exports DISPLAY.
start_display() {
  local n=90 pid
  while [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; do n=$((n + 1)); done
  Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
  pid=$!
  XVFB_PIDS+=("$pid")
  for _ in $(seq 100); do
    [ -e "/tmp/.X11-unix/X$n" ] && break
    kill -0 "$pid" 2>/dev/null || { log "Xvfb did not start"; return 1; }
    sleep 0.1
  done
  [ -e "/tmp/.X11-unix/X$n" ] || { log "Xvfb did not open display :$n"; return 1; }
  export DISPLAY=":$n"
}

# start_wine [PREFIX]: starts a persistent wineserver for the prefix (BUILD/wineprefix unless
# given), so that each run costs a fraction of a second, and prepares the prefix.
start_wine() {
  # No Mono or Gecko installers, and no menu builder copying the prefix's links and icons
  # into the host's desktop.
  export WINEPREFIX=${1:-$BUILD/wineprefix} WINEARCH=win64 WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
  mkdir -p "$WINEPREFIX"
  "$WINESERVER" -f -p >/dev/null 2>&1 &
  WINESERVER_PIDS+=("$!")
  WINE_PREFIXES+=("$WINEPREFIX")
  "$WINE64" wineboot -i >/dev/null 2>&1 || { log "wineboot failed for $WINEPREFIX"; return 1; }
  # Without unmanaged windows every window close waits about two seconds.
  "$WINE64" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
  # A crashing program ends with its exception code instead of waiting in the crash dialog.
  "$WINE64" reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
}

# A 256 KB volume for the tests of a full disk, drive Y: of every lane's Wine session. Only
# root may mount it; elsewhere the tests that need it say that they skip.
SMALL_VOLUME=
mount_small_volume() {
  [ "$(id -u)" -eq 0 ] || { log "not root: no small volume for the full-disk tests"; return 0; }
  local mountpoint=$BUILD/small-volume
  mkdir -p "$mountpoint"
  mountpoint -q "$mountpoint" && umount "$mountpoint" 2>/dev/null
  if mount -t tmpfs -o size=256k tmpfs "$mountpoint" 2>"$BUILD/small-volume.log"; then
    SMALL_VOLUME=$mountpoint
  else
    log "no small volume for the full-disk tests: $(cat "$BUILD/small-volume.log")"
  fi
}

# start_http_server ROOT: the download tests' HTTP server on 127.0.0.1, serving ROOT (emptied
# first); exports YB_HTTP_URL and YB_HTTP_ROOT for the tests.
HTTP_PIDS=()
start_http_server() {
  local root=$1 pid
  rm -rf "$root"
  mkdir -p "$root"
  python3 "$ROOT/scripts/httpserver.py" --root "$root" --port-file "$root.port" >"$root.log" 2>&1 &
  pid=$!
  HTTP_PIDS+=("$pid")
  for _ in $(seq 100); do
    [ -s "$root.port" ] && break
    kill -0 "$pid" 2>/dev/null || { log "the HTTP server did not start: $(cat "$root.log")"; return 1; }
    sleep 0.1
  done
  [ -s "$root.port" ] || { log "the HTTP server did not open a port"; return 1; }
  export YB_HTTP_URL="http://127.0.0.1:$(cat "$root.port")" YB_HTTP_ROOT=$root
  rm -f "$root.port"
}

# start_lanes N: N lanes, each with a display and a Wine session of its own; LANES holds each
# lane's environment as NAME=VALUE pairs, for the test runner. The last lane stays exported.
LANES=()
start_lanes() {
  local count=$1 n
  mount_small_volume
  for n in $(seq "$count"); do
    start_display || return 1
    start_wine "$BUILD/wineprefix-lane$n" || return 1
    start_http_server "$BUILD/http-lane$n" || return 1
    rm -f "$WINEPREFIX/dosdevices/y:"
    [ -n "$SMALL_VOLUME" ] && ln -s "$SMALL_VOLUME" "$WINEPREFIX/dosdevices/y:"
    # Wine's own error lines go into the test logs: they tell why a program failed to start.
    LANES+=("DISPLAY=$DISPLAY WINEPREFIX=$WINEPREFIX WINEDEBUG=fixme-all YB_HTTP_URL=$YB_HTTP_URL YB_HTTP_ROOT=$YB_HTTP_ROOT")
  done
}

stop_services() {
  local pid prefix
  # Ask each server to end its clients (services, explorer) first; they outlive a killed server.
  for prefix in "${WINE_PREFIXES[@]}"; do
    WINEPREFIX=$prefix timeout 20 "$WINESERVER" -k >/dev/null 2>&1
  done
  WINE_PREFIXES=()
  for pid in "${WINESERVER_PIDS[@]}"; do
    timeout 10 tail --pid="$pid" -f /dev/null 2>/dev/null
    kill -9 "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  WINESERVER_PIDS=()
  for pid in "${XVFB_PIDS[@]}"; do
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  XVFB_PIDS=()
  for pid in "${HTTP_PIDS[@]}"; do
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  HTTP_PIDS=()
  if [ -n "$SMALL_VOLUME" ]; then
    umount "$SMALL_VOLUME" 2>/dev/null
    SMALL_VOLUME=
  fi
}

# Runs a Windows program of the build under Wine: wine_run TIMEOUT PROGRAM [ARGS...]
wine_run() {
  local limit=$1; shift
  timeout --kill-after=5 "$limit" "$WINE64" "$@"
}
