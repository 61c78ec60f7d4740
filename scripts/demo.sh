#!/usr/bin/env bash
# The demo: builds everything, writes the sample setup file, installs the sample product under
# Wine and then keeps it up to date: version 2 is published signed with velkor-pack publish
# --sign-key on a local web server, and the installed agent checks the signature, finds the
# update, checks the downloaded setup file against the signed digest, closes the running product,
# runs the new setup, records the new version, starts the product again and relaunches itself
# from its new file. Then the same life for the sample as a Windows Installer package.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/build.sh host win64 win32
PACK=build/host/bin/velkor-pack
echo "== stubs"
ls -l build/win32/bin/velkor-stub.exe build/win64/bin/velkor-stub.exe
mkdir -p build/demo
# The publisher's key pair, made afresh for this run: every package carries the public key, so
# its agent takes only update information signed with the private key.
echo "== publisher key (velkor-pack keygen)"
KEY=build/demo/demo-publisher
rm -f "$KEY.key" "$KEY.pub"
"$PACK" keygen -o "$KEY"
echo "== sample package (examples/sample/manifest.ini)"
"$PACK" pack examples/sample/manifest.ini --public-key "$KEY.pub"
echo "== velkor-pack list"
"$PACK" list build/demo/sample-setup.exe

# The agent fetches its update information from the package's InfoUrl: the demo's own nginx.
./scripts/nginx-fixture.sh start build/demo
PORT=$(cat build/demo/nginx-fixture/port)
WWW=build/demo/nginx-fixture/www/sample
URL="http://127.0.0.1:$PORT/sample"
rm -rf "$WWW"
mkdir -p "$WWW"

PREFIX=build/win64/wineprefix
PRODUCT="$PREFIX/drive_c/Program Files/Velkor Sample"
PRODUCT_WIN='C:\Program Files\Velkor Sample'
TRACE="$PRODUCT/X_sample-agent.log"
wine() { build/win64/wine-run "$@"; }

cleanup() {
  # Whatever the demo started and what the agent started again: the product and the agent.
  if [ -e "$PRODUCT/sample-product.exe" ]; then wine "$PRODUCT_WIN\\sample-product.exe" /close >/dev/null 2>&1 || true; fi
  if [ -e "$PRODUCT/X_sample-agent.exe" ]; then wine "$PRODUCT_WIN\\sample-agent.exe" /STOP=0 >/dev/null 2>&1 || true; fi
  ./scripts/nginx-fixture.sh stop build/demo >/dev/null 2>&1 || true
  build/win64/wine-run --stop >/dev/null 2>&1 || true
}
trap cleanup EXIT

# Waits until FILE holds a line matching the extended regular expression; the limit only
# bounds a hang. Prints nothing; false when the limit passed.
wait_for() {
  local file=$1 pattern=$2 limit=${3:-120}
  for _ in $(seq $(( limit * 4 ))); do
    if [ -f "$file" ] && tr -d '\r' < "$file" | grep -qE "$pattern"; then return 0; fi
    sleep 0.25
  done
  return 1
}
# Waits until FILE holds at least N lines matching the pattern.
wait_count() {
  local file=$1 pattern=$2 n=$3 limit=${4:-120}
  for _ in $(seq $(( limit * 4 ))); do
    if [ -f "$file" ] && [ "$(tr -d '\r' < "$file" | grep -cE "$pattern")" -ge "$n" ]; then return 0; fi
    sleep 0.25
  done
  return 1
}
wait_gone() {
  local file=$1 limit=${2:-120}
  for _ in $(seq $(( limit * 4 ))); do [ -e "$file" ] || return 0; sleep 0.25; done
  return 1
}
show() { tr -d '\r' < "$1" | grep -E "$2" | sed 's/^/     /' || true; }

echo "== run the setup file under Wine (the x86_64 build of the stub; the test command also runs the shipped i686 stub)"
"$PACK" pack examples/sample/manifest.ini --x64 -o build/demo/sample-setup-x64.exe --set "Package/InfoUrl=$URL" \
  --public-key "$KEY.pub"
"$PACK" list build/demo/sample-setup-x64.exe | grep -E '^ *SecurityInfo:' | sed 's/^ */-- carried key: /' || true
rm -rf "$PRODUCT"
build/win64/wine-run --start >/dev/null 2>&1 || true
set +e
wine build/demo/sample-setup-x64.exe
CODE=$?
set -e
echo "-- setup exit code: $CODE"
if [ -f "$PRODUCT/install.log" ]; then
  LOG=$(tr -d '\r' < "$PRODUCT/install.log")
  echo "-- unpacked to:        $(printf '%s\n' "$LOG" | sed -n 's/^unpacked=//p')"
  echo "-- engine command line: $(printf '%s\n' "$LOG" | sed -n 's/^cmdline=//p')"
  echo "-- files installed:"
  printf '%s\n' "$LOG" | sed -n 's/^installed=/     /p'
  printf '%s\n' "$LOG" | sed -n 's/^state=/-- setup-state file:   /p'
  ls -l "$PRODUCT"
else
  echo "-- the engine left no install.log"
  exit 1
fi

echo "== the sample product runs (version $(tr -d '\r\n' < "$PRODUCT/version.txt"))"
# Started by its Windows path, as the agent sees it among the running processes.
(wine "$PRODUCT_WIN\\sample-product.exe" >/dev/null 2>&1 &)
wait_for "$PRODUCT/product.log" 'version 1 started' 60 || { echo "-- the product did not start"; exit 1; }
show "$PRODUCT/product.log" 'started'

echo "== publish version 2 (examples/sample/manifest-v2.ini) on $URL, signed"
"$PACK" pack examples/sample/manifest-v2.ini --x64 -o build/demo/sample-setup-v2-x64.exe --set "Package/InfoUrl=$URL" \
  --public-key "$KEY.pub"
cp build/demo/sample-setup-v2-x64.exe "$WWW/"
"$PACK" publish build/demo/sample-setup-v2-x64.exe --manifest examples/sample/manifest-v2.ini \
  --url "$URL" -o "$WWW/sample.info" --sign-key "$KEY.key"
echo "-- $URL/sample.info:"
tr -d '\r' < "$WWW/sample.info" | sed 's/^/     /'
echo "-- $URL/sample.info.sig:"
sed 's/^/     /' "$WWW/sample.info.sig"
echo "== velkor-pack verify-update: what the installed agent (version 1) will make of it"
"$PACK" verify-update "$WWW/sample.info" --package build/demo/sample-setup-x64.exe --version 1 | sed 's/^/     /'

echo "== start the installed agent ($PRODUCT_WIN\\sample-agent.exe)"
wine "$PRODUCT_WIN\\sample-agent.exe"
# Its transient copy probes on its fourth tick (the installation set ProbeSecondsInterval=0: one
# probe per run). The update cycle ends with a trace line, or the probe stops at its reason.
if ! wait_for "$TRACE" 'PerformAutoUpdate\(\) - (END|not available)|GetOkToPerformAU = [0-5] ' 180; then
  echo "-- the agent did not probe; its trace:"; cat "$TRACE" 2>/dev/null; exit 1
fi
echo "-- the signature check of the update information:"
show "$TRACE" 'Update information signature verified|Refused update information'
echo "-- the probe and its reason code (6 = OK):"
show "$TRACE" 'GetOkToPerformAU = '
if tr -d '\r' < "$TRACE" | grep -q 'Refused update information'; then
  echo "-- THE SIGNED UPDATE WAS REFUSED"; exit 1
fi

if tr -d '\r' < "$TRACE" | grep -q 'PerformAutoUpdate() - not available'; then
  echo "-- THE UPDATE PART DID NOT RUN: this build of the agent has no update cycle yet."
  echo "   The probe found version 2 eligible; nothing was shut down or installed."
  wine "$PRODUCT_WIN\\sample-agent.exe" /STOP=0 >/dev/null 2>&1 || true
  wait_gone "$PRODUCT/X_sample-agent.exe" 60 || true
  exit 0
fi
if ! tr -d '\r' < "$TRACE" | grep -q 'PerformAutoUpdate() - END'; then
  echo "-- the probe found no update to install"; exit 1
fi

echo "-- the digest check of the downloaded setup file:"
show "$TRACE" 'Update file digest verified|update file refused'
if tr -d '\r' < "$TRACE" | grep -q 'update file refused'; then
  echo "-- THE DOWNLOADED SETUP FILE WAS REFUSED"; exit 1
fi
echo "-- the shut-down of the running product:"
show "$TRACE" 'Shut Down Process'
show "$PRODUCT/product.log" 'version 1 (closed|ended)'
echo "-- the update cycle's result:"
show "$TRACE" 'PerformAutoUpdate\(\) - END'
echo "-- the engine's record (install.log):"
tr -d '\r' < "$PRODUCT/install.log" | sed 's/^/     /'
echo "-- the new version and the highest accepted Serial in the setup-state file ($PRODUCT_WIN\\sample.original):"
show "$PRODUCT/sample.original" '^(VersionOriginal|HighestSerial)='
echo "-- the product started again:"
if wait_for "$PRODUCT/product.log" 'version 2 started' 60; then
  show "$PRODUCT/product.log" 'version 2 started'
else
  echo "     (not restarted)"
fi
# The relaunched plain agent waits 10 s for the old copy to end, then starts a new copy from its
# updated file, which probes once. It meets the offer it has just installed: code 2 (the same
# stamp, not to be offered again yet), or code 3 once a new stamp comes with no newer version.
if wait_count "$TRACE" 'GetOkToPerformAU = ' 2 120; then
  echo "-- the relaunched agent:"
  show "$TRACE" 'ReStartAutoUpdateExe|WinExec|CreateAndRun_X_Exe|Wait [0-9]+ SEC'
  echo "-- the new transient agent's probe:"
  tr -d '\r' < "$TRACE" | grep 'GetOkToPerformAU = ' | tail -n 1 | sed 's/^/     /'
else
  echo "-- the relaunched agent did not probe again"; exit 1
fi
wine "$PRODUCT_WIN\\sample-agent.exe" /STOP=0 >/dev/null 2>&1 || true
wait_gone "$PRODUCT/X_sample-agent.exe" 60 || true
echo "== the product folder after the update"
ls -l "$PRODUCT"

# The same life for a product installed by Windows Installer: the sample product's MSI, built with
# wixl from examples/msi/product.wxs, packed with velkor-msi as its engine (Msi=) and the
# publisher's key; the agent updates it to version 2 as a major upgrade; msiexec /x removes it.
echo "== the same life with a Windows Installer package (examples/msi, velkor-msi)"
if ! ./scripts/msi-life-test.sh build/win64 "$PACK"; then
  echo "-- THE MSI PRODUCT'S LIFE FAILED"; exit 1
fi
