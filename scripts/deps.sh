#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the demo need. Safe to run again:
# when everything is present it returns at once. (locales: the Japanese locale data from which
# scripts/code-page-test.sh makes a locale in its own folder; no locale of the machine is made.)
set -euo pipefail
PKGS=(cmake make ninja-build python3 g++ zlib1g-dev libdeflate-dev googletest
      g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix libz-mingw-w64-dev
      g++-mingw-w64-x86-64-win32 g++-mingw-w64-i686-win32
      wine wine64 xvfb xauth x11-utils nginx-light curl zip unzip
      clang libclang-rt-14-dev libssl-dev openssl osslsigncode wixl libcli11-dev dpkg-dev
      locales)
missing_packages() {
  missing=()
  for p in "${PKGS[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
}
missing_packages
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO=sudo
  # The test command installs the 32-bit runtime (scripts/i686-runtime.sh) while it builds: both
  # take this lock, so neither finds the other's upgrade half done or the package database busy.
  # A package seen half-upgraded is looked at again once the lock is ours.
  exec 9>/tmp/velkor-apt.lock
  flock 9
  missing_packages
fi
if [ ${#missing[@]} -gt 0 ]; then
  echo "deps: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  # Another program's apt (an automatic upgrade) is waited for, not failed on.
  $SUDO apt-get -o DPkg::Lock::Timeout=600 update -qq
  $SUDO apt-get -o DPkg::Lock::Timeout=600 install -y -qq "${missing[@]}" >/dev/null
fi
exec 9>&-

# libdeflate for the Windows builds. Debian ships no mingw build of it, so it is built here from
# Debian's own source package, pinned to the version Debian ships (cmake/libdeflate.cmake, which
# also tells the builds where to find it), for each Windows target: the decompressor and its
# zlib wrapper alone, as a static library with its header and its licence beside it. Nothing of
# its sources stays in our tree; the unpacked sources are removed once built.
libdeflate_version=$(sed -n 's/^set(VELKOR_LIBDEFLATE_VERSION \(.*\))$/\1/p' \
                     "$(dirname "$0")/../cmake/libdeflate.cmake")
libdeflate_root=$(sed -n 's/^set(VELKOR_LIBDEFLATE_ROOT \(.*\))$/\1/p' \
                  "$(dirname "$0")/../cmake/libdeflate.cmake")
libdeflate_dir="$libdeflate_root/libdeflate-$libdeflate_version"
# The way it is built, recorded beside each library: a library built another way is built again.
# Built as our own code is: each function in a section of its own, so the stub links only what
# it calls, and no unwind tables, which nothing that never throws needs. The 32-bit library leaves
# out the second decompressor made for processors with BMI2 (3 KB): hardly a 32-bit system has
# such a processor, and the 32-bit stub is kept small.
libdeflate_build="2: -ffunction-sections -fdata-sections -fno-asynchronous-unwind-tables -fno-unwind-tables; i686 without BMI2"
libdeflate_missing=()
for triplet in x86_64-w64-mingw32 i686-w64-mingw32; do
  stamp="$libdeflate_dir/$triplet/lib/libdeflate.build"
  if [ ! -f "$libdeflate_dir/$triplet/lib/libdeflate.a" ] ||
     [ "$(cat "$stamp" 2>/dev/null)" != "$libdeflate_build" ]; then
    libdeflate_missing+=("$triplet")
  fi
done
if [ ${#libdeflate_missing[@]} -gt 0 ]; then
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO=sudo
  # apt-get source needs an entry for Debian's source packages.
  src_list=/etc/apt/sources.list.d/velkor-deb-src.sources
  if ! grep -rqs '^Types:.*deb-src\|^deb-src ' /etc/apt/sources.list /etc/apt/sources.list.d/; then
    suite=$(. /etc/os-release && echo "$VERSION_CODENAME")
    printf 'Types: deb-src\nURIs: http://deb.debian.org/debian\nSuites: %s\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
      "$suite" | $SUDO tee "$src_list" >/dev/null
    $SUDO apt-get update -qq
  fi
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  (cd "$work" && apt-get source -qq --download-only "libdeflate=$libdeflate_version" >/dev/null 2>&1 &&
   # apt-get checked the files against the signed index; dpkg-source has no key for the upload.
   dpkg-source -x --skip-debianization libdeflate_*.dsc src >/dev/null 2>&1)
  for triplet in "${libdeflate_missing[@]}"; do
    echo "deps: building libdeflate $libdeflate_version for $triplet"
    src="$work/src-$triplet"
    rm -rf "$src" && cp -r "$work/src" "$src"
    if [ "$triplet" = i686-w64-mingw32 ]; then
      sed -i 's/^#if HAVE_BMI2_INTRIN$/#if 0/' "$src/lib/x86/decompress_impl.h"
      grep -q '^#if 0$' "$src/lib/x86/decompress_impl.h" ||
        { echo "deps: libdeflate's decompressor variants are not where they were" >&2; exit 1; }
    fi
    make -s -C "$src" CC="$triplet-gcc-win32" AR="$triplet-ar" DECOMPRESSION_ONLY=1 \
      DISABLE_GZIP=1 CFLAGS="-ffunction-sections -fdata-sections -fno-asynchronous-unwind-tables -fno-unwind-tables" \
      libdeflatestatic.lib >/dev/null
    $SUDO install -D -m644 "$src/libdeflatestatic.lib" "$libdeflate_dir/$triplet/lib/libdeflate.a"
    $SUDO install -D -m644 "$src/libdeflate.h" "$libdeflate_dir/$triplet/include/libdeflate.h"
    $SUDO install -D -m644 "$src/COPYING" "$libdeflate_dir/$triplet/lib/libdeflate.COPYING"
    echo "$libdeflate_build" | $SUDO tee "$libdeflate_dir/$triplet/lib/libdeflate.build" >/dev/null
  done
fi
