# Shared by the project's scripts: dependencies, builds, the X display and the Wine session.
# Source it; it sets ROOT and BUILD.

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=${YB_BUILD_DIR:-$ROOT/build}
WINE64=/usr/lib/wine/wine64
WINESERVER=/usr/lib/wine/wineserver64

PACKAGES=(
  cmake ninja-build g++ clang libclang-rt-14-dev zlib1g-dev googletest libssl-dev
  g++-mingw-w64-x86-64-win32 g++-mingw-w64-i686-win32 libz-mingw-w64-dev
  wine wine64 fonts-wine xvfb xauth imagemagick procps python3 openssl osslsigncode dpkg-dev
)

# The Windows tests that show windows or drive them: the ones to try under load.
GUI_TESTS='*Dialog*:*Robot*:FolderBrowser.*:MessageBoxes.*:CenterWindow.*:WaitWithPump.*:PumpMessages.*:ExtractLoopTest.*'
# The tests in which the robot plays the dialogs as a person would: run again at 150 %.
ROBOT_TESTS='FolderBrowser.*:DialogFramework.*:ConfirmDialog.*:LicenseDialog.*:MessageDialog.*:PasswordDialog.*:ProgressDialog.*:RobotCommand.*:SetupSwitchesRobot.*:CompDialogsRunTest.*:CompDownloadDialogTest.*:SetupDialogsRunTest.*'

log() { printf '== %s\n' "$*" >&2; }

# What a vendor needs to build setup programs and sign them: no Wine.
VENDOR_PACKAGES=(
  cmake ninja-build g++ zlib1g-dev googletest g++-mingw-w64-x86-64-win32 g++-mingw-w64-i686-win32
  libz-mingw-w64-dev openssl osslsigncode dpkg-dev
)

# The main job's: the vendor's tools, Wine and a display for the demo install.
DEMO_PACKAGES=("${VENDOR_PACKAGES[@]}" wine wine64 fonts-wine xvfb xauth procps)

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
  fetch_zstd_source || return 1
  # A compiler cache, when the machine has one, lets other checkouts of the tree (worktrees)
  # reuse what one of them compiled: paths below the tree's root are hashed relative to it.
  if command -v ccache >/dev/null; then
    export CCACHE_BASEDIR=$ROOT CCACHE_NOHASHDIR=1
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  fi
  cmake -S "$ROOT" -B "$dir" -G Ninja "${launcher[@]}" -DYB_ZSTD_SOURCE_DIR="$ZSTD_SOURCE" "$@" >"$BUILD/$name.configure.log" 2>&1 || {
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

# zstd, the codec of the solid packages, is built from Debian's source package of this
# version in every tree (the same code compresses in the native ybpack and in ybpack.exe, so
# both write the same bytes, and the sanitizers and the fuzzers see into the decoder).
ZSTD_SOURCE_PACKAGE=libzstd
ZSTD_SOURCE_VERSION=1.5.4+dfsg2-5
ZSTD_SUITE=bookworm
ZSTD_SOURCE=$BUILD/zstd/libzstd-${ZSTD_SOURCE_VERSION%-*}

# The first Debian archive among the machine's apt sources that serves suite $1.
debian_archive_uri() {
  apt-get indextargets --format '$(REPO_URI) $(RELEASE)' 'Identifier: Packages' |
    awk -v release="$1" '$2 == release { print $1; exit }'
}

# Fetches and unpacks zstd's source package once into BUILD/zstd, through a private apt state
# (the system's package lists stay as they are); a second call fetches nothing.
fetch_zstd_source() {
  [ -f "$ZSTD_SOURCE/.yb-fetched" ] && return 0
  local dir=$BUILD/zstd uri apt_options
  uri=$(debian_archive_uri "$ZSTD_SUITE")
  [ -n "$uri" ] || { log "no Debian archive for $ZSTD_SUITE among the apt sources: cannot fetch zstd's source"; return 1; }
  log "fetching the source of $ZSTD_SOURCE_PACKAGE $ZSTD_SOURCE_VERSION from $uri"
  rm -rf "$dir"
  mkdir -p "$dir/apt/lists/partial" "$dir/apt/cache/archives/partial"
  echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $uri $ZSTD_SUITE main" >"$dir/apt/sources.list"
  apt_options=(-o "Dir::Etc::SourceList=$dir/apt/sources.list" -o Dir::Etc::SourceParts=/dev/null
               -o "Dir::State::Lists=$dir/apt/lists" -o "Dir::Cache=$dir/apt/cache" -o APT::Sandbox::User=root)
  { apt-get "${apt_options[@]}" update -q &&
    (cd "$dir" && apt-get "${apt_options[@]}" source -q "$ZSTD_SOURCE_PACKAGE=$ZSTD_SOURCE_VERSION") &&
    [ -f "$ZSTD_SOURCE/lib/zstd.h" ]; } \
    >"$dir/fetch.log" 2>&1 || { tail -n 20 "$dir/fetch.log" >&2; log "fetching zstd's source failed (see $dir/fetch.log)"; return 1; }
  rm -rf "$dir/apt"
  touch "$ZSTD_SOURCE/.yb-fetched"
}

NATIVE_OPTIONS=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
build_native()  { configure_build native "${NATIVE_OPTIONS[@]}"; }
build_asan()    { configure_build asan -DCMAKE_BUILD_TYPE=Debug -DYB_SANITIZE=ON; }
build_fuzz()    { CC=clang CXX=clang++ configure_build fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DYB_TESTS=OFF -DYB_FUZZ=ON; }
build_bench()   { configure_build bench -DCMAKE_BUILD_TYPE=Release -DYB_TESTS=OFF -DYB_BENCH=ON; }
# The Windows builds pack the uninstaller into its storage file with the native stgwriter.
HOST_STGWRITER=(-DYB_HOST_STGWRITER="$BUILD/native/tools/stgwriter/stgwriter")
WIN64_OPTIONS=(-DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-x86_64.cmake" -DCMAKE_BUILD_TYPE=MinSizeRel "${HOST_STGWRITER[@]}")
WIN32_OPTIONS=(-DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-i686.cmake" -DCMAKE_BUILD_TYPE=MinSizeRel -DYB_TESTS=ON "${HOST_STGWRITER[@]}")
build_win64()   { build_tool stgwriter && configure_build win64 "${WIN64_OPTIONS[@]}"; }
build_win32()   { build_tool stgwriter && configure_build win32 "${WIN32_OPTIONS[@]}"; }

# Only the programs (setup.exe and the uninstaller's storage file) of a Windows build,
# so that a half-done change elsewhere in the tree does not stop packing or running, and a
# vendor's first build does not compile the test programs.
build_programs() {
  local name=$1 options
  options="${name^^}_OPTIONS[@]"
  if [ ! -f "$BUILD/$name/build.ninja" ]; then
    build_tool stgwriter && configure_tree "$name" "${!options}" || return 1
  fi
  build_tool stgwriter || return 1
  log "building the programs of $name"
  ninja_with_progress "$BUILD/$name.programs.log" -C "$BUILD/$name" setup uninst_storage
}

# build_tool TARGET: one native tool (ybpack, stgwriter), configuring the native build when
# there is none yet, without building its tests.
build_tool() {
  local target=$1
  [ -f "$BUILD/native/build.ninja" ] || configure_tree native "${NATIVE_OPTIONS[@]}" || return 1
  log "building the native $target"
  ninja_with_progress "$BUILD/native.$target.log" -C "$BUILD/native" "$target"
}

# ninja_with_progress LOG [ninja arguments...]: ninja with its output in LOG; a build that
# takes a while shows the step it has reached every 15 seconds, and a failed one its last
# lines.
ninja_with_progress() {
  local output=$1 pid seconds=0 step; shift
  ninja "$@" >"$output" 2>&1 &
  pid=$!
  while kill -0 "$pid" 2>/dev/null; do
    sleep 1
    if (( ++seconds % 15 == 0 )); then
      step=$(grep -o '^\[[0-9]*/[0-9]*\]' "$output" | tail -n 1)
      [ -n "$step" ] && log "  step ${step//[\[\]]/} after $seconds s"
    fi
  done
  wait "$pid" || { tail -n 40 "$output" >&2; return 1; }
}

# 32-bit Windows programs run on Debian's 32-bit Wine loader (package wine32:i386) beside
# wine64, in the same win64 prefix. Where the machine refuses 32-bit code (a hypervisor that
# allows no 32-bit code segments: the loader fails with "Exec format error"), the loader runs
# under CPU emulation: qemu-i386, registered for 32-bit x86 ELF files in a private
# binfmt_misc of a user and mount namespace, so that the machine's own settings stay as they
# are. Every Wine process of a run must then start inside that namespace: a 64-bit process
# outside it cannot start a 32-bit child.
WINE32_LOADER=/usr/lib/wine/wine
QEMU_I386=$BUILD/qemu/qemu-i386
# Debian 12's qemu-user (7.2) fails under Wine ("failed to map the shared user data"); the
# one of Debian 13 (10.0) works. Only its static qemu-i386 is taken from that package.
QEMU_SUITE=trixie

install_wine32() {
  local sudo=
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    log "adding the i386 architecture for the 32-bit Wine loader"
    $sudo dpkg --add-architecture i386 || return 1
  fi
  install_dependencies wine32:i386
}

# The static qemu-i386 of the newer suite, from the machine's own Debian archive, through a
# private apt state under BUILD/qemu (the system's package lists and packages stay as they
# are).
fetch_qemu_i386() {
  [ -x "$QEMU_I386" ] && return 0
  local dir=$BUILD/qemu uri codename apt_options
  codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
  uri=$(debian_archive_uri "$codename")
  [ -n "$uri" ] || { log "no Debian archive for $codename among the apt sources: cannot fetch qemu-i386"; return 1; }
  log "fetching qemu-i386 from the $QEMU_SUITE suite of $uri"
  rm -rf "$dir/apt" "$dir/unpacked"
  mkdir -p "$dir/apt/lists/partial" "$dir/apt/cache/archives/partial" "$dir/unpacked"
  echo "deb [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $uri $QEMU_SUITE main" >"$dir/apt/sources.list"
  apt_options=(-o "Dir::Etc::SourceList=$dir/apt/sources.list" -o Dir::Etc::SourceParts=/dev/null
               -o "Dir::State::Lists=$dir/apt/lists" -o "Dir::Cache=$dir/apt/cache"
               -o "APT::Architectures::=$(dpkg --print-architecture)" -o APT::Sandbox::User=root)
  { apt-get "${apt_options[@]}" update -q &&
    (cd "$dir/apt" && apt-get "${apt_options[@]}" download qemu-user) &&
    dpkg-deb --fsys-tarfile "$dir"/apt/qemu-user_*.deb | tar -x -C "$dir/unpacked" ./usr/bin/qemu-i386; } \
    >"$dir/fetch.log" 2>&1 || { tail -n 20 "$dir/fetch.log" >&2; log "fetching qemu-i386 failed (see $dir/fetch.log)"; return 1; }
  mv "$dir/unpacked/usr/bin/qemu-i386" "$QEMU_I386"
  rm -rf "$dir/apt" "$dir/unpacked"
}

# enter_wine32 "$@": makes 32-bit Windows programs run for the rest of the calling script.
# Where the 32-bit loader does not run natively, the script starts again, with the same
# arguments, inside a namespace where qemu-i386 runs it; call it before anything is started.
enter_wine32() {
  [ -n "${YB_WINE32:-}" ] && return 0
  install_wine32 || return 1
  if "$WINE32_LOADER" --version >/dev/null 2>&1; then
    export YB_WINE32=native
    return 0
  fi
  fetch_qemu_i386 || return 1
  # The magic and mask of a 32-bit x86 ELF executable or shared object.
  local magic='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'
  local mask='\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
  exec unshare --user --map-root-user --mount env YB_WINE32=emulated bash -c '
    mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc &&
      echo ":yb-qemu-i386:M::$1:$2:$3:F" >/proc/sys/fs/binfmt_misc/register ||
      { echo "== cannot register qemu-i386 in a private binfmt_misc (a kernel before 6.7?)" >&2; exit 1; }
    shift 3
    exec bash "$@"' wine32 "$magic" "$mask" "$QEMU_I386" "$0" "$@"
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
  # File names on this side are UTF-8, whatever the machine's own locale says: without it Wine
  # mangles every name outside ASCII (and en_US.UTF-8 is not generated everywhere).
  export LANG=C.UTF-8 LC_ALL=C.UTF-8
  export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
  mkdir -p "$WINEPREFIX"
  "$WINESERVER" -f -p >/dev/null 2>&1 &
  WINESERVER_PIDS+=("$!")
  WINE_PREFIXES+=("$WINEPREFIX")
  "$WINE64" wineboot -i >/dev/null 2>&1 || { log "wineboot failed for $WINEPREFIX"; return 1; }
  # A prefix made where no 32-bit loader ran lacks its 32-bit half: update it once.
  if [ -n "${YB_WINE32:-}" ] && [ ! -e "$WINEPREFIX/.yb-wow64" ]; then
    "$WINE64" wineboot -u >/dev/null 2>&1 || { log "wineboot -u failed for $WINEPREFIX"; return 1; }
    touch "$WINEPREFIX/.yb-wow64"
  fi
  # The title bars' close, minimise and maximise glyphs are letters of the Marlett font, which
  # this Wine does not look for where Debian's fonts-wine puts it: without it they show as
  # "r", "0" and "1".
  local fonts=$WINEPREFIX/drive_c/windows/Fonts
  if [ ! -e "$fonts/marlett.ttf" ]; then
    mkdir -p "$fonts" && cp /usr/share/wine/fonts/marlett.ttf "$fonts/" ||
      { log "cannot give $WINEPREFIX the Marlett font (is fonts-wine installed?)"; return 1; }
  fi
  set_wine_dpi "${YB_DPI:-96}" || return 1
  # Without unmanaged windows every window close waits about two seconds.
  "$WINE64" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
  # A crashing program ends with its exception code instead of waiting in the crash dialog.
  "$WINE64" reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
  wait_for_desktop
}

# set_wine_dpi DPI: the screen's DPI for the programs started from now on (96 is 100 %, 144
# 150 %, 192 200 %); Wine reads it from the user's desktop settings.
set_wine_dpi() {
  "$WINE64" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$1" /f >/dev/null 2>&1 ||
    { log "cannot set the DPI of $WINEPREFIX to $1"; return 1; }
}

# The first window of a session also starts the session's desktop process, which takes
# seconds on a busy machine, and the first window of a 32-bit program under emulation more:
# that is paid here, before any test waits for a window. rundll32 opens a window of its own
# and asks for the desktop's, which returns once the desktop is up.
wait_for_desktop() {
  [ -n "${DISPLAY:-}" ] || return 0
  local rundll
  for rundll in rundll32.exe ${YB_WINE32:+'C:\windows\syswow64\rundll32.exe'}; do
    timeout --kill-after=5 120 "$WINE64" "$rundll" user32.dll,GetDesktopWindow >/dev/null 2>&1 ||
      { log "the desktop of $WINEPREFIX did not come up ($rundll)"; return 1; }
  done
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
    LANES+=("DISPLAY=$DISPLAY WINEPREFIX=$WINEPREFIX WINEDEBUG=${YB_WINEDEBUG:-fixme-all} YB_HTTP_URL=$YB_HTTP_URL YB_HTTP_ROOT=$YB_HTTP_ROOT")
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

# A Unix path as Wine's programs see it (Z: is the Unix root).
winpath() { local p=${1//\//\\}; printf 'Z:%s' "$p"; }

# Runs a Windows program of the build under Wine: wine_run TIMEOUT PROGRAM [ARGS...]
wine_run() {
  local limit=$1; shift
  timeout --kill-after=5 "$limit" "$WINE64" "$@"
}
