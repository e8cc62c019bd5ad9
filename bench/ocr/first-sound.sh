#!/usr/bin/env bash
# The first sound of a 10-page and a 100-page scan handed over by narrel-open,
# at the sound server, on its own: builds the suite in release mode (the
# folder given, or build-bench/), installs it into a fresh device folder,
# reading without asking, starts it as the device does, and runs
# `narrel-ocr-bench ... sound` (see OcrBench.cpp). The full benchmark script
# measures the same inside its own run.
#
#   bench/ocr/first-sound.sh [build folder]
set -euo pipefail

src=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$src/build-bench}
cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DNARREL_SANITIZE=OFF -DNARREL_TESTS=OFF \
  -DNARREL_BENCH=ON >/dev/null
cmake --build "$build" --target narrel-ocr-bench narrel-open narrel-stop narrel-reg >/dev/null

work=$(mktemp -d "${TMPDIR:-/tmp}/narrel-ocr-sound-XXXXXX")
started_env=0
cleanup() {
  # Only the programs of this device root: their executables lie under it.
  local p exe
  for p in /proc/[0-9]*; do
    exe=$(readlink "$p/exe" 2>/dev/null) || continue
    case $exe in "$work/device/"*) kill "${p#/proc/}" 2>/dev/null || true ;; esac
  done
  [ "$started_env" = 1 ] && narrel_env_stop
  rm -rf "$work"
}
trap cleanup EXIT

if [ -z "${PULSE_SERVER:-}" ] || ! pactl info >/dev/null 2>&1; then
  # shellcheck source=../../scripts/test-env.sh
  source "$src/scripts/test-env.sh"
  narrel_env_start >/dev/null
  started_env=1
fi
export NARREL_PULSE_MONITOR=${NARREL_PULSE_MONITOR:-narrel_null.monitor}
export QT_QPA_PLATFORM=offscreen
export NARREL_DEVICE_ROOT=$work/device
export NARREL_PERIOD_SCALE=1
mkdir -p "$NARREL_DEVICE_ROOT"
bin=$build/bin
key='SOFTWARE\Korvex-GMBH\Narrel'
"$bin/narrel-reg" set "$key" ValSpeak dword $((0x0E323232)) >/dev/null # reading without asking
"$bin/narrel-reg" set "$key" ValUsedLang dword 1 >/dev/null
"$bin/narrel-reg" set "$key" ValWaitStart dword 5 >/dev/null
bash "$src/scripts/install-suite.sh" "$build" >"$work/install.log" 2>&1
# The service runs once the monitor has started it after the start-up delay.
for _ in $(seq 1 60); do
  for p in /proc/[0-9]*; do
    exe=$(readlink "$p/exe" 2>/dev/null) || continue
    case $exe in "$NARREL_DEVICE_ROOT/"*Narrel_Service*) break 2 ;; esac
  done
  sleep 1
done
sleep 10 # the service's start-up notice is over
echo "load before: $(uptime)"
OMP_THREAD_LIMIT=1 "$bin/narrel-ocr-bench" "$bin/narrel-open" "$work/ocr" sound 2>>"$work/bench.log" \
  | grep -v '^Detected .* diacritics'
echo "load after: $(uptime)"
