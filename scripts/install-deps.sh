#!/usr/bin/env bash
# Installs the Debian packages Quillfen needs to build, test, package and run (imagemagick
# takes the screenshots of the window tests; desktop-file-utils, dpkg-dev, file, lintian and
# shared-mime-info build and check the Debian package, help2man writes its manual pages;
# clang and its runtime libraries build the fuzz targets; GDAL writes the GIS formats and
# cairo the figures, gdal-bin, librsvg2-bin, poppler-utils and libxml2-utils read them back
# in the tests); skips what is there.
set -euo pipefail

packages=(cmake g++ libsqlite3-dev googletest libgtest-dev libwxgtk3.2-dev sqlite3 xvfb xauth imagemagick
          libcsv-dev libcli11-dev libicu-dev pkg-config desktop-file-utils dpkg-dev file lintian help2man
          shared-mime-info clang libclang-rt-14-dev libgdal-dev gdal-bin libcairo2-dev librsvg2-bin
          poppler-utils libxml2-utils)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}" >&2
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends -o DPkg::Lock::Timeout=600 "${missing[@]}"
