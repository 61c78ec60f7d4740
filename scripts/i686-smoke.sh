#!/usr/bin/env bash
# Smoke test of the shipped i686 stub: a small plain package, a multi-volume set, the sample's
# Windows Installer package installed by the i686 velkor-msi, and one complete update of an
# installed product by the stub as its agent, run by the 32-bit Wine under qemu's
# user-mode emulation (this kernel cannot execute i386 code). Creating the 32-bit prefix takes
# about 20 s, the two setup runs about 30 s, the update cycle about 40 s.
#   i686-smoke.sh WIN32_BUILD_DIR VELKOR_PACK
# Exit 0: the stub unpacked each package, started the engine with its run token and passed the
# engine's exit code on. Exit 77 (reported as skipped): this machine cannot run 32-bit Wine; the
# reason is printed. Anything else: the smoke test failed.
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:?win32 build dir}" && pwd)"
pack="${2:?velkor-pack}"
. "$here/msi-sample.sh"

"$here/i686-runtime.sh" || exit $?

work="$build/i686-smoke"
export WINEPREFIX="$work/prefix" WINEARCH=win32 WINEDEBUG=-all WINELOADER=/usr/lib/wine/wine
export WINEDLLOVERRIDES="mscoree=;mshtml=;winemenubuilder.exe="
display=$(( 500 + $(printf '%s' "$build" | cksum | cut -d' ' -f1) % 400 ))
export DISPLAY=":$display"
server=/usr/lib/wine/wineserver32
[ -x "$server" ] || server=/usr/lib/wine/wineserver64

# The display is ended by the process id it was started with, never by a name another run of the
# same display number could share.
xvfb_pid=""
cleanup() {
  "$server" -k >/dev/null 2>&1
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" >/dev/null 2>&1
}
trap cleanup EXIT

rm -rf "$work"
mkdir -p "$work/prefix"
setsid Xvfb "$DISPLAY" -screen 0 1024x768x24 -nolisten tcp </dev/null >/dev/null 2>&1 &
xvfb_pid=$!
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

# The sample product's Windows Installer package (examples/msi, built here with wixl), installed
# by the shipped stub and the i686 velkor-msi into the 32-bit Program Files.
msi_install() {
  local src="$work/msi" c="$WINEPREFIX/drive_c" start code
  mkdir -p "$src"
  sample_msi "$src/product.msi" 1 1 "$build/bin/sample_product.exe" ||
    { echo "i686 smoke: msi: FAILED, wixl"; exit 1; }
  cat >"$work/msi.ini" <<INI
[Package]
Output=$work/msi.exe
Stub=$build/bin/velkor-stub.exe
Msi=$src/product.msi
EngineArgs=/target="<ProgramFilesDir>\\Velkor Sample"
INI
  "$pack" pack "$work/msi.ini" >/dev/null || { echo "i686 smoke: msi: packing failed"; exit 1; }
  start=$(date +%s)
  timeout 900 /usr/lib/wine/wine "$work/msi.exe" /hide </dev/null >"$work/msi.log" 2>&1
  code=$?
  echo "i686 smoke: msi: setup run ended with $code after $(( $(date +%s) - start )) s"
  if [ "$code" -ne 0 ] || [ "$(tr -d '\r\n' <"$c/Program Files/Velkor Sample/version.txt" 2>/dev/null)" != 1 ]; then
    echo "i686 smoke: msi: FAILED, the sample product is not installed"; cat "$work/msi.log"; exit 1
  fi
  echo "i686 smoke: msi: passed; velkor-msi installed the sample product"
}
msi_install

# One complete update cycle of the shipped stub as the installed agent, from a folder source:
# version 1 of a package with an agent is installed into C:\product (the test engine copies the
# agent there), a product with a visible titled window runs from that folder, and version 2 of
# the same package (same token), published with velkor-pack publish into C:\updates, is found by
# the agent's probe; the agent closes the product with WM_CLOSE, runs the new setup (whose engine
# records "/OriginalInfoFile=" and "/AutoUpdateProg") and records version 2.
# VELKOR_I686_UPDATE_CYCLE=0 leaves it out.
update_cycle() {
  local c="$WINEPREFIX/drive_c" start code
  rm -rf "$c/product" "$c/updates" "$c/install-record.txt" "$c/update-record.txt"
  mkdir -p "$c/updates"
  cat >"$work/agent1.ini" <<INI
[Package]
Output=$work/agent1.exe
Stub=$build/bin/velkor-stub.exe
Engine=Engine.exe
EngineArgs=/exit=0 /record=C:\\install-record.txt /install=C:\\product /agent=agent.exe
HasAgent=1
TraceLog=1
AgentExeName=agent.exe
InfoUrl=C:\\updates
InfoFileName=tool.info
PackageToken=I686-SMOKE
[Files]
Engine.exe=$build/bin/test_engine.exe
[Update]
DownloadURL_UPDATE=C:\\updates
VersionNew=2
ShutDownMethod=Using WM_CLOSE
RunningProcess=<InstallDir>\\fake_product.exe
INI
  "$pack" pack "$work/agent1.ini" --unsigned >/dev/null || { echo "i686 smoke: update: packing version 1 failed"; exit 1; }
  "$pack" pack "$work/agent1.ini" --unsigned --set "Package/Output=$work/agent2.exe" \
    --set 'Package/EngineArgs=/exit=0 /record=C:\update-record.txt /install=C:\product /agent=agent.exe' \
    >/dev/null || { echo "i686 smoke: update: packing version 2 failed"; exit 1; }
  cp "$work/agent2.exe" "$c/updates/"
  "$pack" publish "$work/agent2.exe" --manifest "$work/agent1.ini" -o "$c/updates/tool.info" \
    || { echo "i686 smoke: update: publishing failed"; exit 1; }

  timeout 900 /usr/lib/wine/wine "$work/agent1.exe" /hide </dev/null >"$work/agent1.log" 2>&1
  code=$?
  if [ "$code" -ne 0 ] || [ ! -f "$c/product/agent.exe" ]; then
    echo "i686 smoke: update: FAILED, version 1 was not installed (exit code $code)"; exit 1
  fi
  printf '[OriginalSetup]\r\nVersionOriginal=1\r\nProbeSecondsInterval=0\r\n[Directories]\r\nTargetDir=C:\\product\r\n' \
    >"$c/product/tool.original"
  cp "$build/bin/fake_product.exe" "$c/product/"

  start=$(date +%s)
  (setsid /usr/lib/wine/wine 'C:\product\fake_product.exe' '/Window=SmokeProduct|Smoke Product|V' \
     '/Ready=C:\product\ready.txt' '/Log=C:\product\product.log' /Limit=1800000 \
     </dev/null >/dev/null 2>&1 &)
  wait_file "$c/product/ready.txt" 900 || { echo "i686 smoke: update: FAILED, the product did not start"; exit 1; }
  timeout 900 /usr/lib/wine/wine 'C:\product\agent.exe' </dev/null >"$work/agent.log" 2>&1
  if ! wait_line "$c/product/X_agent.log" 'PerformAutoUpdate\(\) - (END|not available)|GetOkToPerformAU = [0-5] ' 1200; then
    echo "i686 smoke: update: FAILED, the agent ended no update cycle; its trace:"
    cat "$c/product/X_agent.log" 2>/dev/null; exit 1
  fi
  local trace
  trace=$(tr -d '\r' <"$c/product/X_agent.log")
  echo "i686 smoke: update: the agent's cycle ended after $(( $(date +%s) - start )) s"
  check() {
    if ! eval "$2"; then
      echo "i686 smoke: update: FAILED, $1; the agent's trace:"; printf '%s\n' "$trace"; exit 1
    fi
  }
  check "the probe did not find version 2 eligible" "grep -q 'GetOkToPerformAU = 6 - OK' <<<\"\$trace\""
  check "the cycle did not succeed" "grep -q 'PerformAutoUpdate() - END.*Result=TRUE' <<<\"\$trace\""
  check "the product was not closed with WM_CLOSE" "grep -q WM_CLOSE '$c/product/product.log'"
  check "the engine did not see the update switches" \
    "grep -q '^cmdline=.*/OriginalInfoFile=.*' '$c/update-record.txt' && grep -q '^cmdline=.*/AutoUpdateProg' '$c/update-record.txt'"
  check "VersionOriginal is not 2" "tr -d '\r' <'$c/product/tool.original' | grep -q '^VersionOriginal=2$'"
  check "the downloaded setup file was not deleted" "[ ! -e '$c/product/agent2.exe' ]"
  echo "i686 smoke: update: passed; the engine saw: $(grep '^cmdline=' "$c/update-record.txt")"
}

wait_file() {
  local file=$1 limit=$2
  for _ in $(seq $(( limit * 2 ))); do [ -e "$file" ] && return 0; sleep 0.5; done
  return 1
}
wait_line() {
  local file=$1 pattern=$2 limit=$3
  for _ in $(seq $(( limit * 2 ))); do
    [ -f "$file" ] && tr -d '\r' <"$file" | grep -qE "$pattern" && return 0
    sleep 0.5
  done
  return 1
}

if [ "${VELKOR_I686_UPDATE_CYCLE:-1}" = 0 ]; then
  echo "i686 smoke: update: left out (VELKOR_I686_UPDATE_CYCLE=0)"
else
  update_cycle
fi
