#!/usr/bin/env bash
# Installs what is missing, builds the app and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh

jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build/linux -G Ninja -DCMAKE_BUILD_TYPE=Release -DVEYRA_BUILD_TESTS=OFF
cmake --build build/linux -j "$jobs"

app=build/linux/app/veyra-orvix
if [[ -x "$app" ]]; then
    exec "$app"
fi
echo "The application entry is not built yet; tools/showwindow shows the main window:" >&2
if [[ -x build/linux/tools/showwindow ]]; then
    exec build/linux/tools/showwindow
fi
exit 1
