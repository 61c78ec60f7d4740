#!/usr/bin/env bash
# Names in the package's code page, written by the stub under Wine through the system's ANSI
# functions: a German package (code page 1252) unpacked under Wine's default code page, and a
# Japanese one (932, taken from its language table) unpacked by a Wine process whose ANSI code
# page is 932, among its names one whose second byte is a backslash (U+8868) and one whose second
# byte is a bar (U+30DD). The test engine copies what the stub unpacked into a folder, and the
# names are compared there, on the Linux side, where Wine keeps them in UTF-8.
#   code-page-test.sh WIN64_BUILD_DIR VELKOR_PACK
# Exit 0: passed; 77 (skipped): no native velkor-pack, or no Japanese locale data to make the
# locale from (scripts/deps.sh installs it); anything else: failed.
set -uo pipefail
build="$(cd "${1:?win64 build dir}" && pwd)"
pack="${2:?velkor-pack}"
[ -x "$pack" ] || { echo "code-page: skipped: no native velkor-pack at $pack (build the host preset)"; exit 77; }
[ -f /usr/share/i18n/locales/ja_JP ] ||
  { echo "code-page: skipped: no locale data for ja_JP (Debian package locales)"; exit 77; }
bin="$build/bin"
work="$build/code-page-test"
rm -rf "$work"
mkdir -p "$work/files"
fail() { echo "code-page: FAILED: $*"; exit 1; }
winpath() { local p="Z:$1"; echo "${p//\//\\}"; }

# package NAME LANGUAGE FILE...: a package of the test engine, which installs every file it finds
# beside itself into $work/NAME-installed, and of the named files.
package() {
  local name="$1" language="$2"
  shift 2
  {
    printf '[Package]\nOutput=%s\nStub=%s\nEngine=engine.exe\n' "$work/$name.exe" "$bin/velkor-stub.exe"
    printf 'EngineArgs=/install="%s"\n' "$(winpath "$work/$name-installed")"
    printf '[Files]\nengine.exe=%s\n' "$bin/test_engine.exe"
    for f in "$@"; do
      printf 'content of %s\n' "$f" >"$work/files/$f"
      printf '%s=files/%s\n' "$f" "$f"
    done
    printf '[Language %s]\ns0=Setup\n' "$language"
  } >"$work/$name.ini"
  "$pack" pack "$work/$name.ini" --unsigned >"$work/$name.pack.log" 2>&1 ||
    { cat "$work/$name.pack.log"; fail "packing $name"; }
  "$pack" list "$work/$name.exe" >"$work/$name.list" 2>&1 || { cat "$work/$name.list"; fail "listing $name"; }
  for f in "$@"; do
    grep -qF ": $f  " "$work/$name.list" || { cat "$work/$name.list"; fail "list does not show $f"; }
  done
}

# check NAME FILE...: every file arrived under its own name with its content.
check() {
  local name="$1"
  shift
  for f in "$@"; do
    [ -f "$work/$name-installed/$f" ] ||
      { ls -la "$work/$name-installed" 2>&1; cat "$work/$name.run.log"; fail "$name: no file named $f"; }
    [ "$(cat "$work/$name-installed/$f")" = "content of $f" ] || fail "$name: $f holds other bytes"
  done
  echo "code-page: $name: $* unpacked under their names"
}

german=("Lizenz ärger.txt" "Übersicht €.txt")
package german GERMAN "${german[@]}"
grep -q "CodePage=" "$work/german.list" && fail "a 1252 package records a code page"
"$build/wine-run" "$work/german.exe" /hide </dev/null >"$work/german.run.log" 2>&1
code=$?
[ "$code" -eq 0 ] || { cat "$work/german.run.log"; fail "the German setup ended with $code"; }
check german "${german[@]}"

japanese=("表.txt" "ポリシー.txt" "表 1.txt" "readme.txt")
package japanese JAPANESE "${japanese[@]}"
grep -q "CodePage=932" "$work/japanese.list" || { cat "$work/japanese.list"; fail "no CodePage=932 recorded"; }
# Wine takes the ANSI code page from the process's Unix locale, and names its files in that
# locale's character set: the locale must exist. It is made here, in the test's own folder, and
# only this one Wine process is told of it; nothing of the machine's locales changes.
mkdir -p "$work/locale"
localedef -i ja_JP -f UTF-8 "$work/locale/ja_JP.UTF-8" >"$work/localedef.log" 2>&1 ||
  [ -f "$work/locale/ja_JP.UTF-8/LC_CTYPE" ] || { cat "$work/localedef.log"; fail "making the ja_JP locale"; }
LOCPATH="$work/locale" LC_ALL=ja_JP.UTF-8 "$build/wine-run" "$work/japanese.exe" /hide \
  </dev/null >"$work/japanese.run.log" 2>&1
code=$?
[ "$code" -eq 0 ] || { cat "$work/japanese.run.log"; fail "the Japanese setup ended with $code"; }
check japanese "${japanese[@]}"
echo "code-page: passed"
