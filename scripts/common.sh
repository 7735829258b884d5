# Shared by the project's scripts: dependencies, builds, the X display and the Wine session.
# Source it; it sets ROOT and BUILD.

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=${YB_BUILD_DIR:-$ROOT/build}
WINE64=/usr/lib/wine/wine64
WINESERVER=/usr/lib/wine/wineserver64

PACKAGES=(
  cmake ninja-build g++ clang libclang-rt-14-dev zlib1g-dev googletest libssl-dev
  g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix libz-mingw-w64-dev
  wine wine64 fonts-wine xvfb xauth imagemagick procps
)

log() { printf '== %s\n' "$*" >&2; }

install_dependencies() {
  local missing=()
  for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  log "installing ${missing[*]}"
  local sudo=
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  $sudo apt-get update -q >/dev/null
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q "${missing[@]}" >/dev/null
}

# configure_build NAME [cmake arguments...]: configures BUILD/NAME once, then builds it.
configure_build() {
  local name=$1; shift
  local dir=$BUILD/$name
  if [ ! -f "$dir/build.ninja" ]; then
    cmake -S "$ROOT" -B "$dir" -G Ninja "$@" >"$BUILD/$name.configure.log" 2>&1 || {
      cat "$BUILD/$name.configure.log" >&2; return 1; }
  fi
  log "building $name"
  ninja -C "$dir" >"$BUILD/$name.build.log" 2>&1 || { tail -n 60 "$BUILD/$name.build.log" >&2; return 1; }
}

build_native()  { configure_build native -DCMAKE_BUILD_TYPE=RelWithDebInfo; }
build_asan()    { configure_build asan -DCMAKE_BUILD_TYPE=Debug -DYB_SANITIZE=ON; }
build_fuzz()    { CC=clang CXX=clang++ configure_build fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DYB_TESTS=OFF -DYB_FUZZ=ON; }
build_bench()   { configure_build bench -DCMAKE_BUILD_TYPE=Release -DYB_TESTS=OFF -DYB_BENCH=ON; }
build_win64()   { configure_build win64 -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-x86_64.cmake" -DCMAKE_BUILD_TYPE=MinSizeRel; }
build_win32()   { configure_build win32 -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-i686.cmake" -DCMAKE_BUILD_TYPE=MinSizeRel -DYB_TESTS=OFF; }

# Only the programs (setup.exe and ybpack) of a configured build, so that a half-done change
# elsewhere in the tree does not stop packing or running; a new build folder builds all.
build_programs() {
  local name=$1
  if [ -f "$BUILD/$name/build.ninja" ]; then
    log "building the programs of $name"
    ninja -C "$BUILD/$name" ybpack setup >"$BUILD/$name.programs.log" 2>&1 ||
      { tail -n 40 "$BUILD/$name.programs.log" >&2; return 1; }
  else
    "build_$name"
  fi
}

XVFB_PID=
WINESERVER_PID=

# Starts Xvfb on the first free display and exports DISPLAY.
start_display() {
  local n=90
  while [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; do n=$((n + 1)); done
  Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
  XVFB_PID=$!
  for _ in $(seq 100); do
    [ -e "/tmp/.X11-unix/X$n" ] && break
    kill -0 "$XVFB_PID" 2>/dev/null || { log "Xvfb did not start"; return 1; }
    sleep 0.1
  done
  export DISPLAY=":$n"
}

# Starts a persistent wineserver for the prefix under BUILD, so that each run costs
# a fraction of a second, and prepares the prefix.
start_wine() {
  # No Mono or Gecko installers, and no menu builder copying the prefix's links and icons
  # into the host's desktop.
  export WINEPREFIX=$BUILD/wineprefix WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
  mkdir -p "$WINEPREFIX"
  "$WINESERVER" -f -p >/dev/null 2>&1 &
  WINESERVER_PID=$!
  sleep 0.2
  "$WINE64" wineboot -i >/dev/null 2>&1 || { log "wineboot failed"; return 1; }
  # Without unmanaged windows every window close waits about two seconds.
  "$WINE64" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
}

stop_services() {
  if [ -n "$WINESERVER_PID" ]; then
    # Ask the server to end its clients (services, explorer) first; they outlive a killed server.
    timeout 20 "$WINESERVER" -k >/dev/null 2>&1
    timeout 10 tail --pid="$WINESERVER_PID" -f /dev/null 2>/dev/null
    kill -9 "$WINESERVER_PID" 2>/dev/null
    wait "$WINESERVER_PID" 2>/dev/null
    WINESERVER_PID=
  fi
  if [ -n "$XVFB_PID" ]; then
    kill "$XVFB_PID" 2>/dev/null
    wait "$XVFB_PID" 2>/dev/null
    XVFB_PID=
  fi
}

# Runs a Windows program of the build under Wine: wine_run TIMEOUT PROGRAM [ARGS...]
wine_run() {
  local limit=$1; shift
  timeout --kill-after=5 "$limit" "$WINE64" "$@"
}
