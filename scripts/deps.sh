#!/usr/bin/env bash
# Installs whatever the build and the tests need and is not there yet.
# Sourced by run.sh and test.sh; set VEYRA_CROSS=1 to include the Windows cross build.
set -euo pipefail

packages=(cmake ninja-build g++ pkg-config qt6-base-dev qt6-base-dev-tools libgl-dev googletest)
# Renders the app's PNG icons from its SVG at build time.
packages+=(librsvg2-bin)
# The display's refresh rate from X's RandR.
packages+=(libxcb1-dev libxcb-randr0-dev)
if [[ "${VEYRA_CROSS:-0}" == 1 ]]; then
    packages+=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine64)
fi
# Building and checking the Debian package and the desktop files (the test
# command, scripts/package-deb.sh): set VEYRA_PACKAGE=1.
if [[ "${VEYRA_PACKAGE:-0}" == 1 ]]; then
    packages+=(dpkg-dev file desktop-file-utils appstream lintian strace)
fi

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    sudo=()
    [[ $(id -u) -ne 0 ]] && sudo=(sudo)
    "${sudo[@]}" apt-get update -q
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
