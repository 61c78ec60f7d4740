#!/usr/bin/env bash
# Everything CI runs: installs packages, builds all presets, runs the host tests natively and the
# Windows tests under Wine, and runs the shipped i686 stub once under 32-bit Wine (skipped, with
# the reason, where this machine cannot run it).
#
# The Windows suite spends its time waiting (Wine starting programs, agents' timers, servers
# answering), so it starts as soon as the trees it needs are built and runs side by side in its
# Wine slots (see docs/testing.md) while the other presets are built and tested. Its output
# is kept in build/test-win64.log and shown when it ends.
set -euo pipefail
cd "$(dirname "$0")/.."
start=$(date +%s)
step_start=$start
step() {
  local now; now=$(date +%s)
  echo "== ($(( now - step_start )) s) $*"
  step_start=$now
}
./scripts/deps.sh
step "packages ready"
# The 32-bit runtime of the i686 run (qemu and 32-bit Wine) is installed before anything is built:
# 32-bit Wine's libraries must match the machine's own versions, so installing it may upgrade the
# C library's headers and zlib's, which must not change under a running build or test. (On a
# machine that has it, this returns at once.)
mkdir -p build
runtime_rc=0
./scripts/i686-runtime.sh >build/i686-runtime.log 2>&1 || runtime_rc=$?
step "32-bit runtime ready (exit code $runtime_rc; see build/i686-runtime.log)"
# win32 first too: a Windows test checks the shipped i686 stub image.
./scripts/build.sh host win64 win32
step "built host, win64 and win32"

win_log=build/test-win64.log
win_start=$(date +%s)
(
  rc=0
  ctest --preset win64 >"$win_log" 2>&1 || rc=$?
  echo "== test win64 took $(( $(date +%s) - win_start )) s" >>"$win_log"
  exit "$rc"
) &
win_pid=$!
# A Ctrl-C or a failure here ends the Windows suite too; its runner ends the slots' servers and
# displays on the next start.
trap 'kill "$win_pid" 2>/dev/null || true' EXIT
echo "== test win64 (under Wine) runs in the background: $win_log"

echo "== test host"
ctest --preset host
step "host tests"
./scripts/build.sh asan
step "built asan"
echo "== test host under AddressSanitizer and UndefinedBehaviorSanitizer"
ctest --preset asan
step "sanitizer tests"
./scripts/build.sh fuzz
step "built fuzz"
echo "== fuzz targets: a short run of each over its seed corpus"
ctest --preset fuzz
step "fuzz runs"
echo "== the shipped i686 stub, once, under 32-bit Wine and user-mode emulation"
ctest --preset win32
step "i686 run"

echo "== test win64 (under Wine): waiting for the suite"
win_rc=0
wait "$win_pid" || win_rc=$?
trap - EXIT
step "waited for the Windows suite"
cat "$win_log"
[ "$win_rc" -eq 0 ] || { echo "== Windows tests failed (exit code $win_rc)"; exit "$win_rc"; }
echo "== all tests passed in $(( $(date +%s) - start )) s"
