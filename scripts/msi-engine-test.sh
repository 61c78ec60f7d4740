#!/usr/bin/env bash
# velkor-msi under the stub, under Wine, with the sample product's Windows Installer packages
# (examples/msi/product.wxs, built here with wixl): a first installation puts the product's files,
# registry value and uninstall entry, the agent, its setup-state file and its logon start in
# place; version 2 replaces version 1 as a major upgrade in an update run that leaves the
# setup-state file to the agent; an MSI that is not the one the package names is refused; an MSI
# whose launch condition fails ends with its failure code and records nothing; msiexec /x removes
# the product. Exit codes pass through wine as their low byte (1603 arrives as 67).
#   msi-engine-test.sh WIN64_BUILD_DIR VELKOR_PACK
# Exit 0: passed; 77 (skipped): no native velkor-pack built; anything else: failed.
set -uo pipefail
build="$(cd "${1:?win64 build dir}" && pwd)"
pack="${2:?velkor-pack}"
. "$(dirname "$0")/msi-sample.sh"
[ -x "$pack" ] || { echo "msi: skipped: no native velkor-pack at $pack (build the host preset)"; exit 77; }
command -v wixl >/dev/null || { echo "msi: FAILED: wixl is missing (scripts/deps.sh)"; exit 1; }
bin="$build/bin"
work="$build/msi-engine-test"
rm -rf "$work"
mkdir -p "$work"
fail() { echo "msi: FAILED: $*"; exit 1; }
winpath() { local p="Z:$1"; echo "${p//\//\\}"; }
wine_run() { "$build/wine-run" "$@" </dev/null 2>>"$work/wine.log" | tr -d '\r'; return "${PIPESTATUS[0]}"; }
ini_value() { tr -d '\r' <"$1" | sed -n "s/^$2=//p"; }
uninstall_entries() { installed_codes | wc -l; }
installed_version() {
  wine_run reg query 'HKLM\Software\Velkor Sample' /v Version /reg:32 | sed -n 's/.*REG_SZ *//p'
}

# A run that stopped half-way leaves the sample installed in this Wine world: it goes first.
installed_codes() { sample_msi_codes "$build/wine-run"; }
for code in $(installed_codes); do
  wine_run msiexec /x "$code" /qn >/dev/null
done

# msi NAME VERSION INSTALLABLE
msi() { sample_msi "$work/$1.msi" "$2" "$3" "$bin/sample_product.exe" || fail "wixl $1"; }
msi v1 1 1
msi v2 2 1
msi failing 1 0
sha() { sha256sum "$1" | cut -d' ' -f1; }
printf '[OriginalSetup]\r\nProbeSecondsInterval=86400\r\nProgramName=Velkor Sample\r\n' >"$work/tool.original"

# The product folder as the package names it, with the macro for the machine's program files
# folder, as the engine expands it (the x86_64 engine sees the 64-bit folder), and where that
# folder lies in this Wine world.
target_spec='<ProgramFilesDir>\Velkor Sample Test'
target_windows='C:\Program Files\Velkor Sample Test'
target="$(wine_run winepath -u "$target_windows")"
target="${target%/}"
[ -n "$target" ] || fail "winepath cannot place $target_windows"
rm -rf "$target"
# package NAME MSI DIGEST: the setup file of one MSI.
package() {
  cat >"$work/$1.ini" <<INI
[Package]
Output=$work/$1.exe
Stub=$bin/velkor-stub.exe
Engine=velkor-msi.exe
EngineArgs=/msi=product.msi /msisha256=$3 /target="$target_spec" /agent=sample-agent.exe /state=tool.original /product=VelkorSample /version=$4
HasAgent=1
AgentExeName=sample-agent.exe
InfoUrl=http://127.0.0.1:9/updates
InfoFileName=tool.info
PackageToken=MSI-SAMPLE-1
[Files]
velkor-msi.exe=$bin/velkor-msi.exe
product.msi=$work/$2.msi
tool.original=$work/tool.original
INI
  "$pack" pack "$work/$1.ini" --unsigned >/dev/null || fail "packing $1"
}
# setup NAME EXPECTED_CODE SWITCHES...
setup() {
  local name=$1 expected=$2
  shift 2
  wine_run "$work/$name.exe" /hide "$@" >"$work/$name.log"
  local code=$?
  [ "$code" -eq "$expected" ] || { cat "$work/$name.log"; fail "$name ended with $code, not $expected"; }
}

package first v1 "$(sha "$work/v1.msi")" 1
setup first 0
[ "$(tr -d '\r\n' <"$target/version.txt" 2>/dev/null)" = 1 ] && [ -f "$target/sample-product.exe" ] ||
  fail "version 1 is not installed"
[ -f "$target/docs/readme.txt" ] || fail "the folder tree is not installed"
[ "$(installed_version)" = 1.0.0 ] || fail "the registry value is not 1.0.0"
[ "$(uninstall_entries)" = 1 ] || fail "no uninstall entry"
[ -f "$target/sample-agent.exe" ] || fail "no agent beside the product"
[ "$(ini_value "$target/tool.original" VersionOriginal)" = 1 ] || fail "VersionOriginal is not 1"
[ "$(ini_value "$target/tool.original" ProbeSecondsInterval)" = 86400 ] || fail "the package's setup-state file was not used"
[ "$(ini_value "$target/tool.original" TargetDir)" = "$target_windows" ] || fail "TargetDir is wrong"
wine_run reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Run' /v VelkorSample |
  grep -qF "\"$target_windows\\sample-agent.exe\"" || fail "the agent is not started at logon"
echo "msi: version 1 installed: files, registry value, uninstall entry, agent, setup-state file, logon start"

# An update run, as the agent starts it (the stub passes /AutoUpdateProg on to its engine).
package second v2 "$(sha "$work/v2.msi")" 2
setup second 0 /AutoUpdateProg
[ "$(tr -d '\r\n' <"$target/version.txt")" = 2 ] || fail "version 2 did not replace version 1"
[ "$(installed_version)" = 2.0.0 ] || fail "the registry value is not 2.0.0"
[ "$(uninstall_entries)" = 1 ] || fail "version 1 was not upgraded away"
[ "$(ini_value "$target/tool.original" VersionOriginal)" = 1 ] || fail "the update run rewrote the setup-state file"
echo "msi: version 2 installed over it as a major upgrade; the setup-state file left to the agent"

# Refused: the package names another MSI's digest (1620 arrives as 84).
package swapped v1 "$(sha "$work/v2.msi")" 1
setup swapped 84
[ "$(installed_version)" = 2.0.0 ] || fail "a refused MSI changed the installation"
echo "msi: an MSI that is not the package's is refused"

# A failing MSI: its failure code comes back (1603 arrives as 67), nothing is recorded.
package failing failing "$(sha "$work/failing.msi")" 1
setup failing 67
[ "$(installed_version)" = 2.0.0 ] && [ "$(uninstall_entries)" = 1 ] || fail "a failed installation changed the installation"
echo "msi: a failing MSI ends with 1603 and records nothing"

# Wine's installer, unlike Windows', resolves the folders of a removal afresh instead of from what
# the installation recorded: it is told the folder again.
wine_run msiexec /x "$(winpath "$work/v2.msi")" /qn "INSTALLDIR=$target_windows" >/dev/null ||
  fail "msiexec /x"
[ ! -e "$target/version.txt" ] && [ "$(uninstall_entries)" = 0 ] || fail "msiexec /x left the product"
! wine_run reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Run' /v VelkorSample >/dev/null ||
  fail "msiexec /x left the agent's logon start"
echo "msi: msiexec /x removed the product and the agent's logon start"
echo "msi: passed"
