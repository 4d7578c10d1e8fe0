#!/usr/bin/env bash
# Installs what is missing, builds everything natively and for Windows (mingw),
# and runs every test: the Linux build directly, the Windows build under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
VEYRA_CROSS=1 source scripts/deps.sh
VEYRA_PACKAGE=1 source scripts/deps.sh # validators and package tools for the packaging checks

jobs=$(nproc 2>/dev/null || echo 2)
export QT_QPA_PLATFORM=offscreen

cmake -S . -B build/test-linux -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVEYRA_WERROR=ON
cmake --build build/test-linux -j "$jobs"
ctest --test-dir build/test-linux --output-on-failure -j "$jobs"

# --- Debian package, from the Linux build: its contents against the install
# rules, its dependencies, its unpacked binary, lintian.
deb=$(bash scripts/package-deb.sh build/test-linux | tail -n 1)
bash tests/packaging/check_deb.sh "$deb" build/test-linux
# ---

cmake -S . -B build/test-windows -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
cmake --build build/test-windows -j "$jobs"
ctest --test-dir build/test-windows --output-on-failure -j "$jobs"
