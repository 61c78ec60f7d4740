#!/usr/bin/env bash
# Smoke test of the shipped i686 stub: a small plain package and a multi-volume set, run by the
# 32-bit Wine under qemu's user-mode emulation (this kernel cannot execute i386 code). Creating the
# 32-bit prefix takes about 20 s, the two setup runs about 30 s.
#   i686-smoke.sh WIN32_BUILD_DIR VELKOR_PACK
# Exit 0: the stub unpacked each package, started the engine with its run token and passed the
# engine's exit code on. Exit 77 (reported as skipped): this machine cannot run 32-bit Wine; the
# reason is printed. Anything else: the smoke test failed.
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:?win32 build dir}" && pwd)"
pack="${2:?velkor-pack}"

"$here/i686-runtime.sh" || exit $?

work="$build/i686-smoke"
export WINEPREFIX="$work/prefix" WINEARCH=win32 WINEDEBUG=-all WINELOADER=/usr/lib/wine/wine
export WINEDLLOVERRIDES="mscoree=;mshtml=;winemenubuilder.exe="
display=$(( 500 + $(printf '%s' "$build" | cksum | cut -d' ' -f1) % 400 ))
export DISPLAY=":$display"
server=/usr/lib/wine/wineserver32
[ -x "$server" ] || server=/usr/lib/wine/wineserver64

cleanup() {
  "$server" -k >/dev/null 2>&1
  pkill -f "Xvfb $DISPLAY " >/dev/null 2>&1
}
trap cleanup EXIT

rm -rf "$work"
mkdir -p "$work/prefix"
(setsid Xvfb "$DISPLAY" -screen 0 1024x768x24 -nolisten tcp </dev/null >/dev/null 2>&1 &)
(setsid "$server" -p </dev/null >/dev/null 2>&1 &)
sleep 1
start=$(date +%s)
echo "i686 smoke: creating the 32-bit prefix"
WINEDEBUG=err+all timeout 900 /usr/lib/wine/wine wineboot -i </dev/null >"$work/wineboot.log" 2>&1
if [ ! -d "$WINEPREFIX/drive_c" ]; then
  # Seen with Debian 12's wine32 (built without its preloader) under qemu-i386 7.2, before the
  # runtime took qemu from backports: the loader cannot reserve the shared user data page, so no
  # 32-bit program starts at all.
  why=$(grep -m1 -E 'err:|wine:' "$work/wineboot.log")
  echo "i686 smoke: skipped: 32-bit Wine does not start under user-mode emulation on this machine" \
       "(${why:-no prefix after $(( $(date +%s) - start )) s})"
  exit 77
fi
echo "i686 smoke: prefix ready after $(( $(date +%s) - start )) s"

# Packs a setup file NAME with the i686 stub and the i686 test engine (which records what it saw
# and exits with 7) plus the given [Package] keys and [Files] lines, runs it hidden and checks the
# exit code, the engine's command line and one more line of its record.
smoke() {
  local name=$1 package_keys=$2 files=$3 expect=$4
  local record="$WINEPREFIX/drive_c/$name-record.txt"
  cat >"$work/$name.ini" <<INI
[Package]
Output=$work/$name.exe
Stub=$build/bin/velkor-stub.exe
Engine=Engine.exe
EngineArgs=/exit=7 /record=C:\\$name-record.txt
$package_keys
[Files]
Engine.exe=$build/bin/test_engine.exe
$files
INI
  "$pack" pack "$work/$name.ini" >/dev/null || { echo "i686 smoke: $name: packing failed"; exit 1; }
  local start code
  start=$(date +%s)
  timeout 900 /usr/lib/wine/wine "$work/$name.exe" /hide </dev/null >"$work/$name.log" 2>&1
  code=$?
  echo "i686 smoke: $name: setup run ended with $code after $(( $(date +%s) - start )) s"
  if [ "$code" -ne 7 ]; then
    echo "i686 smoke: $name: FAILED, expected the engine's exit code 7"; cat "$work/$name.log"; exit 1
  fi
  if ! grep -q '^cmdline=.*Engine.exe.*/TH_ID=_' "$record" || ! grep -q "$expect" "$record"; then
    echo "i686 smoke: $name: FAILED, the engine's record lacks '$expect' or its command line:"
    cat "$record" 2>/dev/null
    exit 1
  fi
  echo "i686 smoke: $name: passed; the engine saw: $(grep '^cmdline=' "$record")"
}

smoke plain "" "" '^exe=.*Engine.exe'

# 3 MB that do not compress, over volumes of the stub image and 1 MiB each: the 32-bit unpacker
# follows a file across volumes.
python3 -c "import random, sys; random.seed(7); open(sys.argv[1], 'wb').write(random.randbytes(3000000))" \
  "$work/noise.bin"
smoke volumes "VolumeSize=$(( $(stat -c %s "$build/bin/velkor-stub.exe") + 1048576 ))" \
  "noise.bin=$work/noise.bin" '^file=noise.bin|3000000|'
[ -e "$work/volumes.exe.003" ] || { echo "i686 smoke: FAILED, the set has fewer than three volumes"; exit 1; }
