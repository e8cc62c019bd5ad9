#!/usr/bin/env bash
# Installs the built suite into the device folder and starts it the way the
# device does: the installer copies the package and runs the setup hooks, then
# the monitor is started as the Today item starts it, and the monitor starts the
# service after the start-up delay.
#
#   scripts/install-suite.sh <build folder> [<install folder>]
#
# The device folder is $NARREL_DEVICE_ROOT (default ~/.local/share/narrel/device);
# the install folder is a device path, by default \Korvex-GMBH\Quillon.
set -euo pipefail

if [ $# -lt 1 ] || [ $# -gt 2 ]; then
  echo "usage: $0 <build folder> [<install folder>]" >&2
  exit 2
fi
build=$1
folder=${2:-'\Korvex-GMBH\Quillon'}
if [ ! -f "$build/CMakeCache.txt" ]; then
  echo "install-suite: $build is not a configured build folder" >&2
  exit 1
fi

cmake --build "$build" --target narrel_package narrel-install narrel-provision narrel-reg
"$build/bin/narrel-provision"
"$build/bin/narrel-install" install "$build/package" "$folder"

root=${NARREL_DEVICE_ROOT:-${XDG_DATA_HOME:-$HOME/.local/share}/narrel/device}
# Device paths are matched without regard to case; find the host files the same way.
host_path() {
  local path=$root part next
  local IFS='\'
  for part in $1; do
    [ -z "$part" ] && continue
    next=$(find "$path" -mindepth 1 -maxdepth 1 -iname "$part" -print -quit 2>/dev/null)
    [ -n "$next" ] || return 1
    path=$next
  done
  printf '%s\n' "$path"
}

monitor=$(host_path '\Korvex-GMBH\Quillon\Narrel_Monitor') || {
  echo "install-suite: the package holds no Narrel_Monitor; nothing to start" >&2
  exit 1
}
# Detached, with no command line, as the Today item starts it; its messages go to a log.
log="$root/monitor.log"
setsid "$monitor" </dev/null >>"$log" 2>&1 &
echo "Started the monitor (process $!); its messages go to $log."

delay=$("$build/bin/narrel-reg" query 'SOFTWARE\Korvex-GMBH\Narrel' ValWaitStart 2>/dev/null |
  sed -n 's/^REG_DWORD 0x[0-9a-f]* (\([0-9]*\))$/\1/p')
[ -n "$delay" ] && [ "$delay" != 0 ] || delay=40
scale=${NARREL_PERIOD_SCALE:-1}
seconds=$(awk -v d="$delay" -v s="$scale" 'BEGIN { printf "%g", d * s }')
inbox=$(host_path "$folder\\KVPollingIn") || inbox="$root/${folder//\\//}/KVPollingIn"
if [ "$scale" = 1 ]; then
  echo "The service starts ${delay} s after the monitor (ValWaitStart; change it on the configuration program's general page)."
else
  echo "The service starts ${seconds} s after the monitor (ValWaitStart ${delay} s at period scale ${scale})."
fi
echo "Drop .txt, .htm or .html documents into $inbox to have them read aloud;"
echo "read documents move to $(dirname "$inbox")/KVPollingOut."
