#!/usr/bin/env bash
# An agent left running: a transient agent probes a local nginx every 5 seconds for DURATION
# seconds (several hundred probes in the default half hour) while the update information it
# finds turns over between nothing new, an announcement (its dialog closed as a user would), an
# update whose published size is wrong (refused before the download) and an update whose setup
# file belongs to another package (downloaded, refused, its error box closed). Every minute the
# agent's handle count, GDI and USER object counts and memory are sampled; the script prints the
# first, last and largest of each, the CPU time per probe and how fast the trace log grows.
#
# The schedule is the state file's ProbeSecondsInterval=5, the interval test mode gives: test mode
# itself reads every file from a folder and never the web, so it cannot exercise the HTTP client.
#
# Handles: GetProcessHandleCount, and under Wine, which answers 0 for another process, the
# process's entries in the system's handle list (NtQuerySystemInformation), which Wine keeps whole.
# Memory, two ways: the private bytes the agent's process reports (GetProcessMemoryInfo; Wine
# answers 0) and the anonymous resident memory of its Wine process on the host (RssAnon in
# /proc/PID/status), which counts what Wine itself allocates for it as well; the working set is
# shown but not judged, as it grows with every page of a system library first touched.
# Wine's GetGuiResources answers 0 for every process: the GDI and USER columns are kept so the
# script says the same on Windows, where they count.
#
# Exit code 1 when a count grows steadily, by this rule: the samples of the first third of the
# run are the agent settling (its first probes load WinINet, the dialog and box classes); of the
# rest, the mean of the last third is compared with the mean of the third before it, and a count
# grows steadily when that mean rose by more than its allowance AND the last sample is the largest
# since the middle third began (a leak does not plateau). Allowances: 5 handles, 5 GDI objects,
# 5 USER objects, 1024 KiB of memory. In a half-hour run that flags a leak of one handle per
# about 24 probes, or about 8 KiB of memory per probe. Exit code 2 when the run itself failed.
# Needs built win64 and host trees (cmake --build --preset win64 / host).
#   bench/soak/run.sh [DURATION_SECONDS]     (default 1800; a short run proves the script)
set -eu
root="$(cd "$(dirname "$0")/../.." && pwd)"
win="$root/build/win64"
host="$root/build/host"
duration="${1:-1800}"
work="$root/build/bench-soak"
bench="$win/bin/bench"
pack="$host/bin/velkor-pack"
for f in "$win/bin/velkor-stub.exe" "$win/bin/test_engine.exe" "$pack" "$bench/soak_agent.exe"; do
  [ -f "$f" ] || { echo "build the win64 and host presets first ($f)" >&2; exit 2; }
done
winpath() { local p="$1"; echo "Z:${p//\//\\}"; }

[ -d "$work/nginx-fixture" ] && "$root/scripts/nginx-fixture.sh" stop "$work"
rm -rf "$work"
mkdir -p "$work/product"
"$root/scripts/nginx-fixture.sh" start "$work"
# The Wine world this script starts (display, Wine server, its servers) ends with the script.
trap '"$win/wine-run" --stop >/dev/null 2>&1; "$root/scripts/nginx-fixture.sh" stop "$work"' EXIT
port="$(cat "$work/nginx-fixture/port")"
www="$work/nginx-fixture/www"
base="http://127.0.0.1:$port"

# The product's package (token SOAK) with its agent, and a package of another product.
package() {  # OUTPUT TOKEN
  cat > "$work/manifest-$2.ini" <<INI
[Package]
Output=$1
Stub=$win/bin/velkor-stub.exe
Engine=engine.exe
EngineArgs=/install=$(winpath "$work/product") /agent=agent.exe
HasAgent=1
AgentExeName=agent.exe
InfoUrl=$base
InfoFileName=tool.info
PackageToken=$2
TraceLog=1

[Files]
engine.exe=$win/bin/test_engine.exe
INI
  "$pack" -q pack "$work/manifest-$2.ini" --unsigned 2>&1 >/dev/null | grep -v "no publisher key" >&2 || true
}
package "$work/agent-setup.exe" SOAK
package "$www/other.exe" OTHER
cp "$work/agent-setup.exe" "$www/update.exe"
printf 'Version VERSION_NEW is out.' > "$work/news.txt"
"$pack" -q inform "$work/news.txt" --token SOAK -o "$www/news.inform" 2>&1 >/dev/null | grep -v "no publisher key" >&2 || true
size() { stat -c %s "$1"; }

# The kinds of update information soak_agent serves in turn (VERSION_NEW and STAMP filled in).
info="$www/tool.info"
printf '[NewSetup]\r\nVersionNew=VERSION_NEW\r\nStamp=STAMP\r\nDownloadURL_UPDATE=%s\r\nNameOfUpdateFile=update.exe\r\nSizeOfUpdateFile=%s\r\n' \
  "$base" "$(size "$www/update.exe")" > "$info.0"
printf '[General]\r\nAutoInform=1\r\n[NewSetup]\r\nVersionNew=VERSION_NEW\r\nStamp=STAMP\r\nDownloadURL_UPDATE=%s\r\n[AutoInform]\r\nNameOfInformFile=news.inform\r\nSizeOfInformFile=%s\r\nDownloadURL_INFORM=%s/news.html\r\n' \
  "$base" "$(size "$www/news.inform")" "$base" > "$info.1"
printf '[NewSetup]\r\nVersionNew=VERSION_NEW\r\nStamp=STAMP\r\nDownloadURL_UPDATE=%s\r\nNameOfUpdateFile=update.exe\r\nSizeOfUpdateFile=%s\r\n' \
  "$base" "$(( $(size "$www/update.exe") + 5000 ))" > "$info.2"
printf '[NewSetup]\r\nVersionNew=VERSION_NEW\r\nStamp=STAMP\r\nDownloadURL_UPDATE=%s\r\nNameOfUpdateFile=other.exe\r\nSizeOfUpdateFile=%s\r\n' \
  "$base" "$(size "$www/other.exe")" > "$info.3"

"$win/wine-run" --start
"$win/wine-run" "$work/agent-setup.exe" /hide
[ -f "$work/product/agent.exe" ] || { echo "the setup run did not install the agent" >&2; exit 2; }
printf '[OriginalSetup]\r\nVersionOriginal=5\r\nProbeSecondsInterval=5\r\nReAskSecondsInterval=0\r\n' \
  > "$work/product/tool.original"
log="$work/product/X_agent.log"

# The anonymous resident memory of the transient agent's Wine process, in KiB ("-" when absent).
rss_anon() {
  local pid
  pid="$(pgrep -f 'bench-soak.product.X_agent\.exe' | head -1 || true)"
  [ -n "$pid" ] && awk '/^RssAnon:/ { print $2; found = 1 } END { if (!found) print "-" }' \
    "/proc/$pid/status" 2>/dev/null || echo "-"
}

echo "soak: $duration s, one sample a minute" >&2
samples="$work/samples.tsv"
: > "$samples"
: > "$work/out.txt"
"$win/wine-run" "$bench/soak_agent.exe" "$(winpath "$work/product/agent.exe")" "$(winpath "$log")" \
  "$(winpath "$www/tool.info")" "$duration" | while IFS= read -r line; do
  line="${line%$'\r'}"  # read as it comes: the memory of the host process is sampled with it
  case "$line" in
    sample*)
      row="$(printf '%s\t%s' "$line" "$(rss_anon)")"
      echo "$row" >> "$samples"
      echo "$row" | awk -F'\t' '{ printf "  %5d s  %4d probes  %4d handles  %6d KiB private  %6s KiB RssAnon  %7.2f s cpu\n", $2, $3, $4, $7, $10, $9 }' >&2 ;;
    *) echo "$line" >> "$work/out.txt" ;;
  esac
done
[ "$(wc -l < "$samples")" -ge 2 ] || { echo "the run gave too few samples; see $work" >&2; exit 2; }

# Columns of a sample line: 2 seconds, 3 probes, 4 handles, 5 GDI, 6 USER, 7 private KiB,
# 8 working set KiB, 9 CPU seconds, 10 RssAnon KiB.
awk -F'\t' -v out="$work/out.txt" -v log_bytes="$(size "$log")" -v old="$( [ -f "${log%.log}.old" ] && echo yes || echo no)" '
  { n++; for (c = 2; c <= 10; c++) v[n, c] = $c }
  function judge(c, name, allowance,   k, i, a, b, na, nb, top, grows) {
    first = v[1, c]; last = v[n, c]; max = first
    for (i = 1; i <= n; i++) if (v[i, c] + 0 > max + 0) max = v[i, c]
    verdict = "-"
    if (n >= 3 && v[n, c] != "-") {
      k = int(n / 3); if (k < 1) k = 1
      a = 0; b = 0; na = 0; nb = 0; top = v[n - 2 * k + 1, c]
      for (i = n - 2 * k + 1; i <= n - k; i++) { a += v[i, c]; na++ }
      for (i = n - k + 1; i <= n; i++) { b += v[i, c]; nb++ }
      for (i = n - 2 * k + 1; i <= n; i++) if (v[i, c] + 0 > top + 0) top = v[i, c]
      grows = !verdict_off && (b / nb - a / na > allowance) && (v[n, c] + 0 >= top + 0)
      verdict = sprintf("%+.1f (allowed %d)%s", b / nb - a / na, allowance, grows ? "  GROWS" : "")
      if (verdict_off) verdict = sprintf("%+.1f (not judged)", b / nb - a / na)
      if (grows) leaks++
    }
    printf "  %-22s %10s %10s %10s   %s\n", name, first, last, max, verdict
  }
  END {
    while ((getline line < out) > 0) {
      split(line, f, "\t")
      if (f[1] == "closed") closed = f[2]
      if (f[1] == "reason") reasons = reasons sprintf(" %s:%s", f[2], f[3])
    }
    probes = v[n, 3] - v[1, 3]
    printf "soak: %d s, %d probes, %d windows of the agent closed, eligibility codes (code:count)%s\n",
           v[n, 2], probes, closed, reasons
    printf "  %-22s %10s %10s %10s   %s\n", "", "first", "last", "max", "last third over the one before"
    judge(4, "handles", 5)
    judge(5, "GDI objects", 5)
    judge(6, "USER objects", 5)
    judge(7, "private KiB", 1024)
    judge(10, "RssAnon KiB (host)", 1024)
    verdict_off = 1; judge(8, "working set KiB", 1024); verdict_off = 0
    if (probes > 0) {
      printf "cpu per probe: %.1f ms (all of the agent'"'"'s CPU time over the probes, the idle ticks between them included)\n",
             1000 * (v[n, 9] - v[1, 9]) / probes
      printf "trace log: %d bytes, %.0f bytes per probe; at this rate the %d-byte limit is reached after %.0f probes (%.1f hours at one probe in 5 s); moved aside yet: %s\n",
             log_bytes, log_bytes / probes, 1048576, 1048576 / (log_bytes / probes),
             1048576 / (log_bytes / probes) * 5 / 3600, old
    }
    exit (leaks > 0 ? 1 : 0)
  }' "$samples"
