# Sourced by the scripts that install the WiX sample (examples/msi) under Wine.

# sample_msi OUT VERSION INSTALLABLE PRODUCT_EXE: builds the sample product's MSI of VERSION (1 or
# 2; the version file comes from examples/sample/vVERSION) into OUT. INSTALLABLE=0 gives it a launch
# condition that fails. wixl takes relative source paths only, so the sources are gathered in a
# folder beside OUT first. False when wixl fails.
sample_msi() {
  local out=$1 version=$2 installable=$3 product_exe=$4
  local examples src="$1.src"
  examples="$(cd "$(dirname "${BASH_SOURCE[0]}")/../examples" && pwd)"
  rm -rf "$src"
  mkdir -p "$src/files"
  cp "$examples/msi/product.wxs" "$src/"
  cp "$examples/msi/files/readme.txt" "$src/files/"
  cp "$product_exe" "$src/sample-product.exe"
  cp "$examples/sample/v$version/version.txt" "$src/version.txt"
  (cd "$src" && wixl -D Version="$version.0.0" -D ProductExe=sample-product.exe \
    -D VersionFile=version.txt -D Installable="$installable" -o "$out" product.wxs)
}

# sample_msi_codes WINE_RUN: the product codes of every installed copy of the sample, one a line,
# from the uninstall entries Windows Installer wrote (the sample is a 32-bit package).
sample_msi_codes() {
  "$1" reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s /reg:32 \
    </dev/null 2>/dev/null | tr -d '\r' |
    awk '/^HKEY_/ { key = $0 } /DisplayName *REG_SZ *Velkor Sample$/ { sub(/.*\\/, "", key); print key }'
}
