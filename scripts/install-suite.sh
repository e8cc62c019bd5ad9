#!/usr/bin/env bash
# Installs the built suite into the device folder and starts it the way the
# device does: provisioning puts the device's own programs in place (the Today
# screen, the media player), the installer copies the package and runs the
# setup hooks, then the Today screen is started; it loads the suite's item,
# which starts the monitor, and the monitor starts the service after the
# start-up delay.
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

cmake --build "$build" --target narrel_package narrel-install narrel-provision narrel-reg narrel-path narrel-today narrel_player
"$build/bin/narrel-provision"
"$build/bin/narrel-install" install "$build/package" "$folder"

narrel_tools=$build/bin
. "$(dirname "$0")/device.sh"

today=$(host_path '\WINDOWS\narrel-today') || {
  echo "install-suite: the device has no Today screen (\\WINDOWS\\narrel-today); nothing to start" >&2
  exit 1
}
# A Today screen of this device that runs already has loaded the new item on
# the installer's request; a second one is not started.
running=
for exe in /proc/[0-9]*/exe; do
  target=$(readlink "$exe" 2>/dev/null) || continue
  if [ "${target% (deleted)}" = "$(readlink -f "$today")" ]; then
    running=${exe#/proc/}
    running=${running%/exe}
    break
  fi
done
log="$root/today.log"
# The log names documents: readable by the device's user only, and never a link.
[ -L "$log" ] && rm -f "$log"
(umask 077 && : >>"$log")
chmod 600 "$log"
if [ -n "$running" ]; then
  echo "The Today screen runs already (process $running) and has loaded the new item."
else
  # Detached, as the device starts its start page; its messages (and those of
  # the monitor and the service it starts) go to a log.
  # It keeps none of the caller's other descriptors either (a pipe of the caller
  # would otherwise stay open as long as the suite runs).
  (
    for fd in /proc/$BASHPID/fd/*; do
      fd=${fd##*/}
      [ "$fd" -gt 2 ] 2>/dev/null && eval "exec $fd>&-"
    done
    exec setsid "$today" </dev/null >>"$log" 2>&1
  ) &
  echo "Started the Today screen (process $!); it starts the monitor. Messages go to $log."
fi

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
echo "PDF, EPUB, ODT and DOCX files (and text files from anywhere) go in with"
echo "  $build/bin/narrel-open FILE...     (read aloud; --convert makes a WAV file)"
