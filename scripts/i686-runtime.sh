#!/usr/bin/env bash
# Makes 32-bit Windows programs runnable here: this kernel cannot execute i386 code, so the 32-bit
# Wine runs under qemu's user-mode emulation. Installs qemu-user (9.1 or later) and wine32:i386
# (adding the i386 architecture), mounts binfmt_misc and registers qemu-i386 for i386 ELF files
# with the F flag (the interpreter is opened once, so it also works inside other mount namespaces).
#
# Why 9.1 or later: Wine reserves its address ranges with MAP_FIXED_NOREPLACE. qemu 7.2, which
# Debian 12 ships, takes that flag for a mere hint and puts the reservations elsewhere; they then
# cover the page where Wine must put the shared user data, and no 32-bit program starts at all.
# On Debian 12 qemu-user therefore comes from bookworm-backports (the emulator is linked
# statically and pulls in nothing else from there).
set -uo pipefail

skip() { echo "i686 runtime unavailable: $*" >&2; exit 77; }

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null && sudo -n true 2>/dev/null || skip "needs root or password-less sudo"
  SUDO="sudo -n"
fi

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }

QEMU=/usr/bin/qemu-i386
qemu_ok() {
  installed qemu-user &&
    dpkg --compare-versions "$(dpkg-query -W -f='${Version}' qemu-user)" ge 1:9.1
}

# The same lock as scripts/deps.sh, which the test command may run meanwhile: installing wine32
# upgrades packages of the machine's own architecture that deps.sh looks at.
if ! qemu_ok || ! installed wine32:i386; then
  exec 9>/tmp/velkor-apt.lock
  flock 9 || skip "cannot take the package lock"
fi
if ! qemu_ok || ! installed wine32:i386; then
  export DEBIAN_FRONTEND=noninteractive
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    $SUDO dpkg --add-architecture i386 || skip "cannot add the i386 architecture"
  fi
  qemu_pkg=qemu-user
  if ! qemu_ok; then
    # shellcheck disable=SC1091
    codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
    if [ "$codename" = bookworm ]; then
      list=/etc/apt/sources.list.d/velkor-bookworm-backports.sources
      [ -e "$list" ] || printf '%s\n' 'Types: deb' 'URIs: http://deb.debian.org/debian' \
        'Suites: bookworm-backports' 'Components: main' \
        'Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg' | $SUDO tee "$list" >/dev/null ||
        skip "cannot add bookworm-backports"
      qemu_pkg=qemu-user/bookworm-backports
    fi
  fi
  echo "i686 runtime: installing $qemu_pkg and wine32:i386 (takes a while)" >&2
  $SUDO apt-get -o DPkg::Lock::Timeout=600 update -qq >/dev/null 2>&1 ||
    skip "apt-get update failed"
  $SUDO apt-get -o DPkg::Lock::Timeout=600 install -y -qq "$qemu_pkg" wine32:i386 >/dev/null 2>&1 ||
    skip "cannot install $qemu_pkg and wine32:i386"
fi
exec 9>&-
qemu_ok || skip "qemu-user 9.1 or later is not installed"
[ -x /usr/lib/wine/wine ] || skip "/usr/lib/wine/wine (the 32-bit loader) is missing"
[ -x "$QEMU" ] || skip "$QEMU is missing"

BINFMT=/proc/sys/fs/binfmt_misc
if [ ! -e "$BINFMT/register" ]; then
  $SUDO mount -t binfmt_misc binfmt_misc "$BINFMT" 2>/dev/null || skip "cannot mount binfmt_misc"
fi
# An entry left by an older emulator points elsewhere: replace it.
if [ -e "$BINFMT/qemu-i386" ] && ! grep -qx "interpreter $QEMU" "$BINFMT/qemu-i386"; then
  echo -1 | $SUDO tee "$BINFMT/qemu-i386" >/dev/null 2>&1 || skip "cannot replace the qemu-i386 entry"
fi
if [ ! -e "$BINFMT/qemu-i386" ]; then
  # i386 ELF executables and shared objects (e_machine 3), the pattern qemu itself registers.
  magic='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'
  mask='\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
  printf ':qemu-i386:M::%s:%s:%s:F\n' "$magic" "$mask" "$QEMU" |
    $SUDO tee "$BINFMT/register" >/dev/null 2>&1 || skip "cannot register $QEMU"
fi
grep -q '^enabled' "$BINFMT/qemu-i386" 2>/dev/null || skip "the qemu-i386 entry is not enabled"
grep -q '^flags: .*F' "$BINFMT/qemu-i386" || skip "the qemu-i386 entry lacks the F flag"
exit 0
