#!/usr/bin/env bash
# The complete engine of docs/engine.md, packed with a product file and an agent, run by the stub
# under Wine: a first installation puts the files, the agent and its setup-state file in place,
# registers the agent to start at logon and ends with 0; an installation that cannot copy its
# files ends with the engine's failure code; an update run leaves the setup-state file to the
# agent.
#   engine-test.sh WIN64_BUILD_DIR VELKOR_PACK
# Exit 0: passed; 77 (skipped): no native velkor-pack built; anything else: failed.
set -uo pipefail
build="$(cd "${1:?win64 build dir}" && pwd)"
pack="${2:?velkor-pack}"
[ -x "$pack" ] || { echo "engine: skipped: no native velkor-pack at $pack (build the host preset)"; exit 77; }
bin="$build/bin"
work="$build/engine-test"
rm -rf "$work"
mkdir -p "$work"
fail() { echo "engine: FAILED: $*"; exit 1; }
winpath() { local p="Z:$1"; echo "${p//\//\\}"; }
run() { "$build/wine-run" "$@" </dev/null >"$work/run.log" 2>&1; }
ini_value() { tr -d '\r' <"$1" | sed -n "s/^$2=//p"; }

echo "the product" >"$work/product.txt"
# manifest NAME TARGET: a package of the engine, the product file and an agent.
manifest() {
  cat >"$work/$1.ini" <<INI
[Package]
Output=$work/$1.exe
Stub=$bin/velkor-stub.exe
Engine=setup.exe
EngineArgs=/product=MinimalTool /version=3 /state=tool.original /agent=tool-agent.exe /target="$2"
HasAgent=1
AgentExeName=tool-agent.exe
InfoUrl=http://127.0.0.1:9/updates
InfoFileName=tool.info
PackageToken=ENGINE-1
[Files]
setup.exe=$bin/minimal_engine.exe
product.txt=$work/product.txt
INI
  "$pack" pack "$work/$1.ini" --unsigned >/dev/null || fail "packing $1"
}

# A first installation, hidden.
target="$work/installed"
manifest first "$(winpath "$target")"
run "$work/first.exe" /hide
code=$?
[ "$code" -eq 0 ] || { cat "$work/run.log"; fail "the first installation ended with $code"; }
for f in product.txt tool-agent.exe tool.original; do
  [ -f "$target/$f" ] || fail "no $f in the product folder"
done
[ ! -e "$target/setup.exe" ] || fail "the engine installed itself"
[ "$(ini_value "$target/tool.original" VersionOriginal)" = 3 ] || fail "VersionOriginal is not 3"
[ "$(ini_value "$target/tool.original" TargetDir)" = "$(winpath "$target")" ] || fail "TargetDir is wrong"
"$build/wine-run" reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Run' /v MinimalTool \
  </dev/null >"$work/reg.log" 2>&1 || { cat "$work/reg.log"; fail "the agent is not started at logon"; }
grep -qF "\"$(winpath "$target")\\tool-agent.exe\"" <(tr -d '\r' <"$work/reg.log") ||
  { cat "$work/reg.log"; fail "the logon start names another program"; }
echo "engine: first installation: files, agent, setup-state file and logon start in place, exit 0"

# An installation that cannot copy its files: the target is a file, not a folder.
echo "in the way" >"$work/blocked"
manifest blocked "$(winpath "$work/blocked")"
run "$work/blocked.exe" /hide
code=$?
[ "$code" -eq 1 ] || { cat "$work/run.log"; fail "a failed installation ended with $code, not 1"; }
echo "engine: failed installation: exit 1"

# An update run: the engine is started as the stub of an agent starts it; the setup-state file,
# which the agent keeps, stays as it was.
printf '[OriginalSetup]\r\nVersionOriginal=2\r\n' >"$target/tool.original"
mkdir -p "$work/update"
cp "$bin/minimal_engine.exe" "$work/update/setup.exe"
echo "the product, version 3" >"$work/update/product.txt"
run "$work/update/setup.exe" /product=MinimalTool /state=tool.original /version=3 \
  "/target=$(winpath "$target")" /TH_ID=_1 /AutoUpdateProg
code=$?
[ "$code" -eq 0 ] || { cat "$work/run.log"; fail "the update run ended with $code"; }
grep -q "version 3" "$target/product.txt" || fail "the update did not replace the product file"
[ "$(ini_value "$target/tool.original" VersionOriginal)" = 2 ] || fail "the update run rewrote the setup-state file"
echo "engine: update run: files replaced, setup-state file left to the agent"
echo "engine: passed"
