#!/usr/bin/env bash
# Installs what is missing, builds a release build and provisions a device
# root ($NARREL_DEVICE_ROOT, default ~/.local/share/narrel/device).
set -euo pipefail
cd "$(dirname "$0")"
. scripts/deps.sh

narrel_install_deps
build=build-release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DNARREL_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)"
echo "Built the suite in $build/."

"$build/bin/narrel-provision"
