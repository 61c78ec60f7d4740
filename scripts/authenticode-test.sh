#!/usr/bin/env bash
# Authenticode compatibility of setup files: a plain package, the first volume of a multi-volume
# set and an internet stub, each signed with a self-made certificate by osslsigncode. Each must
# pass `osslsigncode verify`, be reported valid with a passing checksum by `velkor-pack list`, and
# unpack and run its engine under Wine; the agent copy written from a signed setup file must not
# point at the signature it left behind.
#   authenticode-test.sh WIN64_BUILD_DIR VELKOR_PACK
# Exit 0: passed; 77 (skipped): no native velkor-pack built; anything else: failed.
set -uo pipefail
build="$(cd "${1:?win64 build dir}" && pwd)"
pack="${2:?velkor-pack}"
[ -x "$pack" ] || { echo "authenticode: skipped: no native velkor-pack at $pack (build the host preset)"; exit 77; }
command -v osslsigncode >/dev/null || { echo "authenticode: FAILED: osslsigncode is missing (scripts/deps.sh)"; exit 1; }
command -v openssl >/dev/null || { echo "authenticode: FAILED: openssl is missing (scripts/deps.sh)"; exit 1; }

work="$build/authenticode-test"
rm -rf "$work"
mkdir -p "$work/product"
bin="$build/bin"
fail() { echo "authenticode: FAILED: $*"; exit 1; }
winpath() { local p="Z:$1"; echo "${p//\//\\}"; }

openssl req -x509 -newkey rsa:2048 -nodes -keyout "$work/cert.key" -out "$work/cert.pem" \
  -subj "/CN=Velkor Test Publisher" -days 2 >"$work/openssl.log" 2>&1 || { cat "$work/openssl.log"; fail "no certificate"; }
"$pack" keygen -o "$work/publisher" >/dev/null || fail "velkor-pack keygen"

# Signs FILE in place and checks the signed file with both tools.
sign() {
  osslsigncode sign -certs "$work/cert.pem" -key "$work/cert.key" -n "Velkor test" -h sha256 \
    -in "$1" -out "$1.signed" >"$work/sign.log" 2>&1 || { cat "$work/sign.log"; fail "osslsigncode sign $1"; }
  mv "$1.signed" "$1"
  osslsigncode verify -CAfile "$work/cert.pem" -in "$1" >"$work/verify.log" 2>&1 ||
    { cat "$work/verify.log"; fail "osslsigncode verify $1"; }
  local list
  list=$("$pack" list "$1") || { echo "$list"; fail "velkor-pack list: $1 is not valid"; }
  grep -q 'Checksum: .*: pass' <<<"$list" || { echo "$list"; fail "checksum of $1"; }
  echo "authenticode: $(basename "$1"): signed, verified, $(grep -m1 'Checksum:' <<<"$list" | sed 's/^ *//')"
}

# Runs a setup file hidden; the engine must run and its exit code 7 come back.
run_setup() {
  local exe=$1 record=$2
  rm -f "$record"
  "$build/wine-run" "$exe" /hide </dev/null >"$work/run.log" 2>&1
  local code=$?
  [ "$code" -eq 7 ] || { cat "$work/run.log"; fail "$(basename "$exe") ended with $code, not the engine's 7"; }
  grep -q '^cmdline=.*Engine.exe' "$record" || fail "the engine of $(basename "$exe") did not run"
  echo "authenticode: $(basename "$exe"): ran its engine under Wine"
}

# manifest NAME EXTRA_PACKAGE_KEYS EXTRA_FILES
manifest() {
  cat >"$work/$1.ini" <<INI
[Package]
Output=$work/$1.exe
Stub=$bin/velkor-stub.exe
Engine=Engine.exe
EngineArgs=/exit=7 /record=$(winpath "$work/$1-record.txt") /install=$(winpath "$work/product") /agent=agent.exe
HasAgent=1
AgentExeName=agent.exe
InfoUrl=http://127.0.0.1:9/updates
InfoFileName=tool.info
PackageToken=AUTH-1
PublicKey=$work/publisher.pub
$2
[Files]
Engine.exe=$bin/test_engine.exe
$3
[Internet]
SetupToken=AUTH-SETUP
INI
  "$pack" pack "$work/$1.ini" >/dev/null || fail "packing $1"
}

# Plain package; its agent copy.
manifest plain "" ""
sign "$work/plain.exe"
run_setup "$work/plain.exe" "$work/plain-record.txt"
agent="$work/product/agent.exe"
[ -f "$agent" ] || fail "no agent copy was written"
python3 - "$agent" <<'PY' || fail "the agent copy still points at the setup file's signature"
import struct, sys
b = open(sys.argv[1], 'rb').read()
pe = struct.unpack_from('<I', b, 0x3C)[0]
opt = pe + 24
dirs = opt + (96 if struct.unpack_from('<H', b, opt)[0] == 0x10B else 112)
sys.exit(0 if struct.unpack_from('<II', b, dirs + 4 * 8) == (0, 0) else 1)
PY
agent_list=$("$pack" list "$agent")
grep -q 'ThisIs_AutoUpdateProg=1' <<<"$agent_list" || { echo "$agent_list"; fail "the agent copy is no agent"; }
grep -q "SecurityInfo: PublisherKey=$(cat "$work/publisher.pub")" <<<"$agent_list" ||
  { echo "$agent_list"; fail "the agent copy lost the publisher's key"; }
echo "authenticode: agent copy: an agent with the publisher's key, no certificate table"

# First volume of a multi-volume set: 2 MB that do not compress over volumes of 1 MiB.
python3 -c "import random, sys; random.seed(7); open(sys.argv[1], 'wb').write(random.randbytes(2000000))" "$work/noise.bin"
manifest volumes "VolumeSize=$(( $(stat -c %s "$bin/velkor-stub.exe") + 1048576 ))
CompressionLevel=0" "noise.bin=$work/noise.bin"
[ -e "$work/volumes.exe.002" ] || fail "the set has no second volume"
sign "$work/volumes.exe"
run_setup "$work/volumes.exe" "$work/volumes-record.txt"
grep -q '^file=noise.bin|2000000|' "$work/volumes-record.txt" || fail "the engine did not see noise.bin whole"

# Internet stub, with the real setup file beside it (its digest is pinned in the stub).
mkdir -p "$work/web"
"$pack" internet "$work/plain.exe" --url http://127.0.0.1:9/setup --name real-setup.exe \
  -o "$work/web/web.exe" --stub "$bin/velkor-stub.exe" >/dev/null || fail "velkor-pack internet"
sign "$work/web/web.exe"
grep -q 'SetupHash=sha256:' <<<"$("$pack" list "$work/web/web.exe")" || fail "the internet stub pins no digest"
cp "$work/plain.exe" "$work/web/real-setup.exe"
run_setup "$work/web/web.exe" "$work/plain-record.txt"
echo "authenticode: passed"
