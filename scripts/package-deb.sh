#!/usr/bin/env bash
# Builds the Debian package of the app and prints its path (the last line).
#
#   bash scripts/package-deb.sh [build folder]
#
# Without a folder: a Release build in build/package with Debian's hardening
# flags and without tests. A folder that is already configured (the test
# command's) is packaged as it is, after an incremental build.
set -euo pipefail
cd "$(dirname "$0")/.."
VEYRA_PACKAGE=1 source scripts/deps.sh

build=${1:-build/package}
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc 2>/dev/null || echo 2)}

if [[ ! -f "$build/CMakeCache.txt" ]]; then
    export DEB_BUILD_MAINT_OPTIONS=hardening=+all
    CFLAGS="$(dpkg-buildflags --get CFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
    CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
    LDFLAGS="$(dpkg-buildflags --get LDFLAGS)" \
        cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
            -DVEYRA_BUILD_TESTS=OFF -DVEYRA_BUILD_BENCH=OFF
fi
cmake --build "$build" -j "$jobs"

packages="$(cd "$build" && pwd)/packages"
rm -f "$packages"/*.deb
(cd "$build" && cpack -G DEB -B "$packages") >&2

debs=("$packages"/*.deb)
if [[ ${#debs[@]} -ne 1 || ! -f ${debs[0]} ]]; then
    echo "package-deb.sh: expected one package in $packages" >&2
    exit 1
fi
echo "${debs[0]}"
