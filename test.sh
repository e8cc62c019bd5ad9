#!/usr/bin/env bash
# Installs what is missing, builds one configuration with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs every test through CTest under a private
# X display and sound server. Extra arguments go to ctest (for example -L unit).
set -euo pipefail
cd "$(dirname "$0")"
. scripts/deps.sh
. scripts/test-env.sh

narrel_install_deps
scripts/check-format.sh
build=build-asan
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DNARREL_SANITIZE=ON >/dev/null
cmake --build "$build" -j "$(nproc)"
scripts/check-engine-edges.sh "$build"

trap narrel_env_stop EXIT
narrel_env_start
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
jobs=$(nproc)
[ "$jobs" -gt 8 ] && jobs=8
ctest --test-dir "$build" --output-on-failure -j "$jobs" "$@"
