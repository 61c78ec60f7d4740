#!/usr/bin/env bash
# How long the stub's pumping waits (WaitPumping) last under Wine against the time asked for.
# Needs a built win64 tree (cmake --build --preset win64).
#   bench/pump/run.sh
set -eu
root="$(cd "$(dirname "$0")/../.." && pwd)"
win="$root/build/win64"
work="$root/build/bench-pump"
[ -f "$win/src/libvelkor_win.a" ] || { echo "build the win64 preset first" >&2; exit 1; }
mkdir -p "$work"

x86_64-w64-mingw32-g++-posix -std=c++20 -O2 -Wall -Wextra -Werror -DWIN32_LEAN_AND_MEAN \
  -I"$root/src" "$root/bench/pump/pump_bench_win.cpp" \
  "$win/src/libvelkor_win.a" "$win/src/libvelkor_core.a" -lz -lcomctl32 -lgdi32 -luser32 -lkernel32 -ladvapi32 -lshell32 -lole32 \
  -static -o "$work/pump_bench.exe"

"$win/wine-run" --start
"$win/wine-run" "$work/pump_bench.exe" | tr -d '\r'
