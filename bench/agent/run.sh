#!/usr/bin/env bash
# Footprint of the auto-update agent under Wine: a transient agent idling between probes against
# the minimal Win32 program with the same one-second timer (CPU time and peak memory of both over
# the same time), then the CPU time of one probe that finds nothing to do. The agent is made the
# way users get it: a setup package with an agent, run, its engine installing the agent copy.
# Needs built win64 and host trees (cmake --build --preset win64 / host builds the programs).
#   bench/agent/run.sh [IDLE_SECONDS]
set -eu
root="$(cd "$(dirname "$0")/../.." && pwd)"
win="$root/build/win64"
host="$root/build/host"
seconds="${1:-60}"
work="$root/build/bench-agent"
bench="$win/bin/bench"
for f in "$win/bin/velkor-stub.exe" "$win/bin/test_engine.exe" "$host/bin/velkor-pack" \
         "$bench/agent_bench.exe" "$bench/idle_window.exe"; do
  [ -f "$f" ] || { echo "build the win64 and host presets first ($f)" >&2; exit 1; }
done
winpath() { local p="$1"; echo "Z:${p//\//\\}"; }

[ -d "$work/nginx-fixture" ] && "$root/scripts/nginx-fixture.sh" stop "$work"
rm -rf "$work"
mkdir -p "$work/product"

"$root/scripts/nginx-fixture.sh" start "$work"
# The Wine world this script starts (display, Wine server, its servers) ends with the script.
trap '"$win/wine-run" --stop >/dev/null 2>&1; "$root/scripts/nginx-fixture.sh" stop "$work"' EXIT
port="$(cat "$work/nginx-fixture/port")"
printf '[NewSetup]\r\nVersionNew=1\r\n' > "$work/nginx-fixture/www/tool.info"

cat > "$work/manifest.ini" <<INI
[Package]
Output=$work/agent-setup.exe
Stub=$win/bin/velkor-stub.exe
Engine=engine.exe
EngineArgs=/install=$(winpath "$work/product") /agent=agent.exe
HasAgent=1
AgentExeName=agent.exe
InfoUrl=http://127.0.0.1:$port
InfoFileName=tool.info
PackageToken=BENCH
TraceLog=1

[Files]
engine.exe=$win/bin/test_engine.exe
INI
"$host/bin/velkor-pack" pack "$work/manifest.ini" --unsigned > /dev/null

"$win/wine-run" --start
"$win/wine-run" "$work/agent-setup.exe" /hide
[ -f "$work/product/agent.exe" ] || { echo "the setup run did not install the agent" >&2; exit 1; }
# Installed version 5, never probing on its own account: the agent only ticks.
printf '[OriginalSetup]\r\nVersionOriginal=5\r\nProbeSecondsInterval=-1\r\n' > "$work/product/tool.original"

"$win/wine-run" "$bench/agent_bench.exe" "$(winpath "$work/product/agent.exe")" \
  "$(winpath "$bench/idle_window.exe")" "$(winpath "$work/product/X_agent.log")" "$seconds" | tr -d '\r'
