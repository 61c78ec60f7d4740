#!/usr/bin/env bash
# How long the stub's pumping waits (WaitPumping) last under Wine against the time asked for.
# Needs a built win64 tree (cmake --build --preset win64).
#   bench/pump/run.sh
set -eu
root="$(cd "$(dirname "$0")/../.." && pwd)"
win="$root/build/win64"
work="$root/build/bench-pump"
program="$win/bin/bench/pump_bench.exe"
[ -f "$program" ] || { echo "build the win64 preset first ($program)" >&2; exit 1; }

"$win/wine-run" --start
"$win/wine-run" "$program" | tr -d '\r'
