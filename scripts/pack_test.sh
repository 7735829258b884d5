#!/usr/bin/env bash
# The native ybpack as a vendor's pipeline uses it:
# - the same bytes from the Windows build of ybpack (under Wine) and from the native one;
# - the same bytes from two copies of the product written in another order with other times;
# - the signing round trip: a test certificate made here, osslsigncode signs and verifies,
#   the signed program still lists and installs silently under Wine, a changed byte of the
#   package breaks the signature, and ybpack refuses a signed input unless told to strip
#   the signature;
# - a folder packed with --uninstall, installed and removed again through its registration;
# - a UTF-8 file name packed on Linux in code page 1252 and installed under its own name;
# - the Windows ybpack and stgwriter given paths outside the code page;
# - code page 65001 alike in both ybpack builds, and names Windows takes for one refused by both.
#   scripts/pack_test.sh RESULTS_FOLDER
# Prints one summary line "packing: N passed, M failed, 0 skipped in S s". Reuses the
# caller's Wine session when WINEPREFIX is set; otherwise starts and stops one.
set -u
source "$(dirname "$0")/common.sh"

results=${1:-$BUILD/results}
work=$results/packing
rm -rf "$work" && mkdir -p "$work"
begin=$SECONDS passed=0 failed=0
check() {  # check DESCRIPTION COMMAND...
  local what=$1; shift
  if "$@" >>"$work/log" 2>&1; then passed=$((passed + 1)); else failed=$((failed + 1)); log "packing: FAILED $what (see $work/log)"; fi
}
fails() { ! "$@"; }

if [ -z "${WINEPREFIX:-}" ]; then
  trap stop_services EXIT
  start_display && start_wine || exit 1
fi
export WINEDEBUG=${WINEDEBUG:--all}

ybpack=$BUILD/native/ybpack
demo=$ROOT/examples/demo/manifest.ini
unsigned=$work/demo-setup.exe signed=$work/demo-setup-signed.exe
# Z: is the Unix root in every Wine prefix.
check "the Windows ybpack writing the native one's bytes" bash -c '
  "$1" build "$2" -o "$3" --setup "$4" && timeout 300 "$5" "$6" build "$7" -o "$8" --setup "$9" && cmp "$3" "${10}"' _ \
  "$ybpack" "$demo" "$work/native.exe" "$BUILD/win64/setup.exe" \
  "$WINE64" "$BUILD/win64/ybpack.exe" "$(winpath "$demo")" "$(winpath "$work/windows.exe")" \
  "$(winpath "$BUILD/win64/setup.exe")" "$work/windows.exe"

# Two copies of the demo, written file by file in opposite orders with other times.
copies() {
  local first=$work/copy1 second=$work/copy2 file
  mkdir -p "$first" "$second"
  (cd "$ROOT/examples/demo" && find . -type f | sort) >"$work/files"
  while read -r file; do
    mkdir -p "$first/$(dirname "$file")" && cp "$ROOT/examples/demo/$file" "$first/$file"
    touch -d '2001-02-03 04:05:06' "$first/$file"
  done <"$work/files"
  while read -r file; do
    mkdir -p "$second/$(dirname "$file")" && cp "$ROOT/examples/demo/$file" "$second/$file"
  done < <(sort -r "$work/files")
  "$ybpack" build "$first/manifest.ini" -o "$work/copy1.exe" --setup "$BUILD/win32/setup.exe" &&
    "$ybpack" build "$second/manifest.ini" -o "$work/copy2.exe" --setup "$BUILD/win32/setup.exe" &&
    cmp "$work/copy1.exe" "$work/copy2.exe"
}
check "two copies of the product giving the same bytes" copies

openssl req -x509 -newkey rsa:2048 -nodes -keyout "$work/key.pem" -out "$work/cert.pem" -days 2 \
  -subj "/CN=Zembrin Setup Test Vendor" >>"$work/log" 2>&1
check "packing the demo" "$ybpack" build "$demo" -o "$unsigned" --setup "$BUILD/win64/setup.exe"
check "signing it" osslsigncode sign -certs "$work/cert.pem" -key "$work/key.pem" -n "Demo Product" \
  -h sha256 -in "$unsigned" -out "$signed"
check "verifying the signature" osslsigncode verify -CAfile "$work/cert.pem" -in "$signed"
check "listing the signed program" "$ybpack" list "$signed"
# The demo carries the vendor's identity: it survives the signature.
identity() {
  local listing
  listing=$("$ybpack" list "$signed") || return 1
  grep -q "^Execution level: requireAdministrator$" <<<"$listing" && grep -q "^Icon: APPICON, 2 images$" <<<"$listing" &&
    grep -q "^Version: 1.2.0.3$" <<<"$listing" && grep -q "^  CompanyName: Demo Vendor$" <<<"$listing"
}
check "the vendor's manifest, icon and version in the signed program" identity

installs() {
  local drive_c=$WINEPREFIX/drive_c
  rm -rf "$drive_c/Demo" "$drive_c/demo-setup-signed.log"
  wine_run 120 "$1" || return 1
  cmp "$drive_c/Demo/readme.txt" "$ROOT/examples/demo/files/readme.txt" &&
    cmp "$drive_c/Demo/Docs/guide.txt" "$ROOT/examples/demo/files/docs/guide.txt"
}
check "installing the signed program silently" installs "$signed"

# One byte of the package (its product name, in the message table) changed.
tampered=$work/demo-setup-tampered.exe
flip() {
  python3 - "$signed" "$tampered" <<'PY'
import sys
data = bytearray(open(sys.argv[1], "rb").read())
at = data.find(b"Demo Product\r\n")
assert at > 0 and data.find(b"Demo Product\r\n", at + 1) < 0, "the product name is not in the package once"
data[at] ^= 0x20
open(sys.argv[2], "wb").write(data)
PY
}
check "changing a byte of the package" flip
check "verification failing after the change" fails osslsigncode verify -CAfile "$work/cert.pem" -in "$tampered"

refused() {
  local out=$work/repacked.exe message
  message=$("$ybpack" build "$demo" -o "$out" --setup "$signed" 2>&1) && return 1
  grep -q -- "--strip-signature" <<<"$message" && grep -q "pack the unsigned program first" <<<"$message" && [ ! -e "$out" ]
}
check "a signed input refused" refused
check "a signed input stripped gives the unsigned program" \
  bash -c '"$1" build "$2" -o "$3" --setup "$4" --strip-signature && cmp "$3" "$5"' _ \
  "$ybpack" "$demo" "$work/stripped.exe" "$signed" "$unsigned"

# A folder packed with --uninstall, installed silently, then removed through the command its
# registration gives, as the list of installed programs runs it: nothing of the product stays.
packed_and_removed() {
  local product="Packed Folder $$" folder=$work/folder target=$WINEPREFIX/drive_c/Packed$$ query=$work/query.txt
  local key="HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$product" command words
  rm -rf "$folder" "$target" && mkdir -p "$folder/docs/guide" "$folder/docs/img" || return 1
  echo "read me" >"$folder/readme.txt" && echo "<p>guide</p>" >"$folder/docs/guide/index.html" &&
    head -c 3000 /dev/urandom >"$folder/docs/img/logo.png" || return 1
  "$ybpack" build --folder "$folder" --product "$product" --silent --target-folder "C:\\Packed$$" --uninstall \
    --setup "$BUILD/win64/setup.exe" -o "$work/packed-setup.exe" || return 1
  wine_run 120 "$work/packed-setup.exe" && cmp "$folder/docs/img/logo.png" "$target/docs/img/logo.png" || return 1
  wine_run 60 reg query "$key" /v SilentUninstall >"$query" 2>&1 || return 1
  command=$(sed -n 's/.*REG_SZ *//p' "$query" | tr -d '\r')
  mapfile -t words < <(python3 -c 'import shlex, sys; [print(w.strip("\"")) for w in shlex.split(sys.argv[1], posix=False)]' "$command")
  [ "${#words[@]}" = 3 ] && [ "${words[1]}" = /silent ] || { echo "registered: $command"; return 1; }
  wine_run 120 "${words[@]}" || { echo "the uninstall exited with $?"; return 1; }
  [ ! -e "$target" ] || { find "$target"; return 1; }
  ! wine_run 60 reg query "$key" >"$query" 2>&1
}
check "a folder packed with --uninstall installed and removed without a trace" packed_and_removed

# A name beyond ASCII, UTF-8 on this file system: packed in code page 1252, the ANSI code
# page the setup program reads it in under Wine, it arrives under the same name.
code_page_name() {
  local folder=$work/names target=$WINEPREFIX/drive_c/Names$$
  rm -rf "$folder" "$target" && mkdir -p "$folder" && echo "read me" >"$folder/über.txt" || return 1
  "$ybpack" build --folder "$folder" --product "Names $$" --silent --target-folder "C:\\Names$$" \
    --setup "$BUILD/win64/setup.exe" -o "$work/names-setup.exe" || return 1
  LANG=C.UTF-8 wine_run 120 "$work/names-setup.exe" || return 1
  ls "$target" && cmp "$folder/über.txt" "$target/über.txt"
}
check "a UTF-8 file name packed in code page 1252 installed under its name" code_page_name

# The Windows tools take their arguments whole, in a folder whose name the ANSI code page
# cannot hold: ybpack packs from it and writes into it, stgwriter stores a member from it
# under its name in the code page.
windows_tools_take_unicode_paths() {
  local folder=$work/Жук listing
  rm -rf "$folder" && mkdir -p "$folder/product" && echo "read me" >"$folder/product/über.txt" || return 1
  LANG=C.UTF-8 wine_run 300 "$BUILD/win64/ybpack.exe" build --folder "$(winpath "$folder/product")" --product "Names" \
    --setup "$(winpath "$BUILD/win64/setup.exe")" -o "$(winpath "$folder/setup.exe")" >"$work/wine-tools.out" 2>&1 ||
    { cat "$work/wine-tools.out"; return 1; }
  listing=$("$ybpack" list "$folder/setup.exe") && grep -q " über.txt$" <<<"$listing" || { echo "$listing"; return 1; }
  LANG=C.UTF-8 wine_run 120 "$BUILD/win64/tools/stgwriter/stgwriter.exe" create "$(winpath "$folder/c.stg")" \
    "$(winpath "$folder/product/über.txt")" >"$work/wine-tools.out" 2>&1 || { cat "$work/wine-tools.out"; return 1; }
  listing=$("$BUILD/native/tools/stgwriter/stgwriter" list "$folder/c.stg") && grep -q "^über.txt " <<<"$listing" ||
    { echo "$listing"; return 1; }
}
check "the Windows tools taking paths outside the code page" windows_tools_take_unicode_paths

# UTF-8 as the package's code page is one rule in both tools: the Windows ybpack writes the
# native one's bytes.
utf8_code_page() {
  local folder=$work/utf8
  rm -rf "$folder" && mkdir -p "$folder/product" && echo "read me" >"$folder/product/Жук.txt" &&
    echo "dz" >"$folder/product/ǅ.txt" || return 1
  "$ybpack" build --folder "$folder/product" --product "Жук" --codepage 65001 --package "$folder/native.pkg" || return 1
  LANG=C.UTF-8 wine_run 300 "$BUILD/win64/ybpack.exe" build --folder "$(winpath "$folder/product")" --product "Жук" \
    --codepage 65001 --package "$(winpath "$folder/windows.pkg")" >"$work/wine-utf8.out" 2>&1 ||
    { cat "$work/wine-utf8.out"; return 1; }
  cmp "$folder/native.pkg" "$folder/windows.pkg"
}
check "the Windows ybpack writing the native one's bytes in code page 65001" utf8_code_page

# Two names that Windows takes for one, beyond ASCII: the Windows ybpack refuses them too.
one_name_refused() {
  local folder=$work/one-name
  rm -rf "$folder" && mkdir -p "$folder/product" && echo first >"$folder/product/Ä.txt" &&
    echo second >"$folder/product/ä.txt" || return 1
  LANG=C.UTF-8 wine_run 300 "$BUILD/win64/ybpack.exe" build --folder "$(winpath "$folder/product")" --product "P" \
    --package "$(winpath "$folder/windows.pkg")" >"$work/wine-one-name.out" 2>&1 && return 1
  grep -q "Ä.txt and ä.txt are one file" "$work/wine-one-name.out" && [ ! -e "$folder/windows.pkg" ] ||
    { cat "$work/wine-one-name.out"; return 1; }
}
check "the Windows ybpack refusing Ä.txt beside ä.txt" one_name_refused

echo "packing: $passed passed, $failed failed, 0 skipped in $((SECONDS - begin)) s"
