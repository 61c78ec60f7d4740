#!/usr/bin/env bash
# The Debian package of the host tree: made with cpack, unpacked into a scratch root with dpkg -x
# (as `apt-get install ./velkor_*.deb` would install it), and its velkor-pack packs, lists and
# extracts a small package with the stub it carries, found without --stub.
#   deb-test.sh HOST_BUILD_DIR
# Exit 0: passed; 77 (skipped): no Windows tree's stub is built; anything else: failed.
set -uo pipefail
build="${1:?host build dir}"
root=$(cd "$(dirname "$0")/.." && pwd)
fail() { echo "deb: FAILED: $*"; exit 1; }
arch=""
for a in win32 win64; do [ -f "$root/build/$a/bin/velkor-stub.exe" ] && { arch=$a; break; }; done
[ -n "$arch" ] || { echo "deb: skipped: no stub built (build the win32 or win64 preset)"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

(cd "$build" && cpack -G DEB -B "$work/out") >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; fail "cpack"; }
deb=$(ls "$work"/out/velkor_*.deb 2>/dev/null | head -1)
[ -f "$deb" ] || { cat "$work/cpack.log"; fail "cpack wrote no velkor_*.deb"; }
dpkg -x "$deb" "$work/root" || fail "dpkg -x $deb"
pack="$work/root/usr/bin/velkor-pack"
[ -x "$pack" ] || fail "no usr/bin/velkor-pack in $(basename "$deb")"
stub="$work/root/usr/share/velkor/$arch/velkor-stub.exe"
cmp -s "$stub" "$root/build/$arch/bin/velkor-stub.exe" || fail "the package carries no $arch stub"
for doc in manifest.md signing.md examples/sample/manifest.ini; do
  [ -f "$work/root/usr/share/doc/velkor/$doc" ] || fail "the package carries no $doc"
done
"$pack" --version | grep -q '^velkor-pack ' || fail "velkor-pack --version"

# A package of the sample's texts with the installed stub, found by the installed tool alone; the
# stub itself stands in as the engine (a Windows program; it is never started here).
mkdir -p "$work/sample"
cat >"$work/sample/m.ini" <<INI
[Package]
Output=$work/setup.exe
Arch=$([ "$arch" = win64 ] && echo x64 || echo x86)
Engine=engine.exe
PackageToken=DEB-TEST
[Files]
engine.exe=$stub
readme.txt=$root/examples/sample/readme.txt
license.txt=$root/examples/sample/license.txt
INI
"$pack" pack "$work/sample/m.ini" >"$work/pack.log" 2>&1 || { cat "$work/pack.log"; fail "velkor-pack pack"; }
"$pack" list "$work/setup.exe" >"$work/list.log" 2>&1 || { cat "$work/list.log"; fail "velkor-pack list"; }
grep -q 'Package is valid' "$work/list.log" || fail "the package is not valid"
"$pack" extract "$work/setup.exe" "$work/x" >/dev/null || fail "velkor-pack extract"
for f in readme.txt license.txt; do
  cmp -s "$work/x/$f" "$root/examples/sample/$f" || fail "extracted $f differs"
done
echo "deb: $(basename "$deb"): installs velkor-pack, the $arch stub, the docs and the sample; packs, lists and extracts"
