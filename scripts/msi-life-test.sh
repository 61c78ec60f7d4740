#!/usr/bin/env bash
# A product's life with velkor-msi, under Wine: the sample product's MSI (examples/msi), packed
# with the publisher's key, installs with its agent; the product runs; version 2 is published,
# signed, on the world's web server; the agent finds it, closes the product, installs the new MSI
# as a major upgrade, records version 2 and starts the product again; msiexec /x removes it.
#   msi-life-test.sh WIN64_BUILD_DIR VELKOR_PACK
# Exit 0: passed; 77 (skipped): no native velkor-pack built; anything else: failed.
set -uo pipefail
build="$(cd "${1:?win64 build dir}" && pwd)"
pack="${2:?velkor-pack}"
root="$(cd "$(dirname "$0")/.." && pwd)"
. "$root/scripts/msi-sample.sh"
[ -x "$pack" ] || { echo "msi-life: skipped: no native velkor-pack at $pack (build the host preset)"; exit 77; }
command -v wixl >/dev/null || { echo "msi-life: FAILED: wixl is missing (scripts/deps.sh)"; exit 1; }
bin="$build/bin"
work="$build/msi-life-test"
rm -rf "$work"
mkdir -p "$work"
fail() { echo "msi-life: FAILED: $*"; [ -f "$trace" ] && { echo "-- the agent's trace:"; tr -d '\r' <"$trace"; }; exit 1; }
wine_run() { "$build/wine-run" "$@" </dev/null 2>>"$work/wine.log" | tr -d '\r'; return "${PIPESTATUS[0]}"; }
ini_value() { tr -d '\r' <"$1" | sed -n "s/^$2=//p"; }
# Waits until FILE holds a line matching the pattern; the limit only bounds a hang.
wait_for() {
  local file=$1 pattern=$2 limit=${3:-300}
  for _ in $(seq $((limit * 4))); do
    [ -f "$file" ] && tr -d '\r' <"$file" | grep -qE "$pattern" && return 0
    sleep 0.25
  done
  return 1
}

# This test's Wine world (its slot when ctest runs it) and the world's web server.
world="$build"
[[ "${CTEST_RESOURCE_GROUP_0_WINE:-}" =~ id:([0-9]+) ]] && world="$build/wine-slots/${BASH_REMATCH[1]}"
"$build/wine-run" --start >/dev/null 2>&1 || fail "the Wine world did not start"
port=$(cat "$world/nginx-fixture/port") || fail "the world has no web server"
www="$world/nginx-fixture/www/sample"
url="http://127.0.0.1:$port/sample"
rm -rf "$www"
mkdir -p "$www"

product_windows='C:\Program Files\Velkor Sample Life'
product="$(wine_run winepath -u "$product_windows")"
product="${product%/}"
[ -n "$product" ] || fail "winepath cannot place $product_windows"
trace="$product/X_sample-agent.log"
installed_codes() { sample_msi_codes "$build/wine-run"; }
stop_all() {
  [ -e "$product/X_sample-agent.exe" ] &&
    "$build/wine-run" "$product_windows\\sample-agent.exe" /STOP=0 </dev/null >/dev/null 2>&1
  [ -e "$product/sample-product.exe" ] &&
    "$build/wine-run" "$product_windows\\sample-product.exe" /close </dev/null >/dev/null 2>&1
  return 0
}
# A run that stopped half-way leaves the sample installed in this world: it goes first.
stop_all
for code in $(installed_codes); do
  wine_run msiexec /x "$code" /qn "INSTALLDIR=$product_windows" >/dev/null
done
rm -rf "$product"
trap stop_all EXIT

msi() {
  mkdir -p "$work/msi-v$1"
  sample_msi "$work/msi-v$1/product.msi" "$1" 1 "$bin/sample_product.exe" || fail "wixl version $1"
}
# package VERSION: its setup file, carrying the publisher's key; Msi= makes velkor-msi (from beside
# the stub) its engine.
package() {
  cat >"$work/v$1.ini" <<INI
[Package]
Output=$work/sample-v$1.exe
Stub=$bin/velkor-stub.exe
Msi=$work/msi-v$1/product.msi
EngineArgs=/target="<ProgramFilesDir>\\Velkor Sample Life" /agent=sample-agent.exe /state=sample.original /product=VelkorSample /version=$1
HasAgent=1
TraceLog=1
InfoUrl=$url
InfoFileName=sample.info
AgentExeName=sample-agent.exe
PackageToken=VELKOR-SAMPLE-LIFE-1
PublicKey=$work/publisher.pub
[Files]
sample.original=$root/examples/msi/sample.original
[Update]
DownloadURL_UPDATE=$url
VersionNew=$1
ValidVersions=$(($1 - 1))
ProgramName=Velkor Sample
ShutDownMethod=Using WM_CLOSE
RunningProcess=<InstallDir>\\sample-product.exe
RestartProcess=1
INI
  "$pack" pack "$work/v$1.ini" >/dev/null || fail "packing version $1"
}

"$pack" keygen -o "$work/publisher" >/dev/null || fail "velkor-pack keygen"
msi 1
msi 2
package 1
package 2

wine_run "$work/sample-v1.exe" /hide >"$work/setup.log"
code=$?
[ "$code" -eq 0 ] || { cat "$work/setup.log"; fail "the setup file ended with $code"; }
[ "$(tr -d '\r\n' <"$product/version.txt")" = 1 ] || fail "version 1 is not installed"
[ -f "$product/sample-agent.exe" ] && [ "$(ini_value "$product/sample.original" VersionOriginal)" = 1 ] ||
  fail "the agent and its setup-state file are not in place"
echo "msi-life: version 1 installed with its agent:"
(cd "$product" && find . -type f -printf '     %P\n' | sort)
echo "     uninstall entry: $(installed_codes)"
echo "     setup-state file: $(tr -d '\r' <"$product/sample.original" | grep -E '^(VersionOriginal|TargetDir)=' | tr '\n' ' ')"

("$build/wine-run" "$product_windows\\sample-product.exe" </dev/null >/dev/null 2>&1 &)
wait_for "$product/product.log" 'version 1 started' 120 || fail "the product did not start"
echo "msi-life: the product runs"

cp "$work/sample-v2.exe" "$www/"
"$pack" publish "$work/sample-v2.exe" --manifest "$work/v2.ini" --url "$url" -o "$www/sample.info" \
  --sign-key "$work/publisher.key" >/dev/null || fail "velkor-pack publish"
# The agent leaves its transient copy running: nothing may wait for its output.
"$build/wine-run" "$product_windows\\sample-agent.exe" </dev/null >/dev/null 2>&1
wait_for "$trace" 'PerformAutoUpdate\(\) - END|GetOkToPerformAU = [0-5] ' 300 || fail "the agent did not act"
tr -d '\r' <"$trace" | grep -q 'PerformAutoUpdate() - END' || fail "the agent found no update"
echo "msi-life: the agent installed version 2:"
tr -d '\r' <"$trace" | grep -E 'signature verified|GetOkToPerformAU = |digest verified|Shut Down Process|PerformAutoUpdate\(\) - END' |
  sed 's/^/     /'
echo "     the engine's record: $(tr -d '\r' <"$product/sample.original" | grep -E '^VersionOriginal=')"

wait_for "$product/product.log" 'version 2 started' 120 || fail "the product was not started again"
grep -q 'version 1 closed\|version 1 ended' <(tr -d '\r' <"$product/product.log") || fail "version 1 was not closed"
[ "$(tr -d '\r\n' <"$product/version.txt")" = 2 ] || fail "version 2 is not installed"
[ "$(installed_codes | wc -l)" = 1 ] || fail "version 1 was not upgraded away"
[ "$(ini_value "$product/sample.original" VersionOriginal)" = 2 ] || fail "the agent did not record version 2"
wine_run reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Run' /v VelkorSample |
  grep -qF "\"$product_windows\\sample-agent.exe\"" || fail "the upgrade lost the agent's logon start"
echo "msi-life: version 1 closed, version 2 installed, recorded and started; the agent still starts at logon"

stop_all
# Wine's installer, unlike Windows', resolves the folders of a removal afresh instead of from what
# the installation recorded: it is told the folder again.
wine_run msiexec /x "$(installed_codes)" /qn "INSTALLDIR=$product_windows" >/dev/null ||
  fail "msiexec /x"
[ ! -e "$product/version.txt" ] && [ -z "$(installed_codes)" ] || fail "msiexec /x left the product"
! wine_run reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Run' /v VelkorSample >/dev/null ||
  fail "msiexec /x left the agent's logon start"
echo "msi-life: msiexec /x removed the product and the agent's logon start"
echo "msi-life: left in the product folder (the agent's own files, see docs/engine.md):"
(cd "$product" 2>/dev/null && find . -type f -printf '     %P\n' | sort)
echo "msi-life: passed"
