#!/usr/bin/env bash
# The suite on this machine as on a device, in the device folder
# $NARREL_DEVICE_ROOT (default ~/.local/share/narrel/device).
#
#   ./run.sh              install what is missing, build, set up the device and start the suite
#   ./run.sh stop         end the suite's programs of the device folder
#   ./run.sh autostart    start the Today screen at every desktop login (./run.sh autostart off: no more)
#   ./run.sh remove       end the suite, remove it from the device folder and remove its desktop entry
#
# With a display and a sound server the Today screen comes up, a sample document
# is dropped into KVPollingIn and the service asks whether to read it. Without
# either it runs headless: a sample document is converted into a WAV file
# through a job file, which asks nothing, and the file's path is printed.
# NARREL_RUN_BUILD=<folder> uses an existing configured build folder instead of build-release.
set -euo pipefail
cd "$(dirname "$0")"
here=$(pwd)

. scripts/device.sh
home='\Korvex-GMBH\Quillon'

# Process ids of the programs whose executable lies in the device folder, the
# Today screen first, then the monitor (so neither starts the others again).
suite_processes() {
  local real exe target pid rank
  real=$(readlink -f "$root" 2>/dev/null) || return 0
  for exe in /proc/[0-9]*/exe; do
    target=$(readlink "$exe" 2>/dev/null) || continue
    target=${target% (deleted)}
    case "$target" in
      "$real"/*) ;;
      *) continue ;;
    esac
    pid=${exe#/proc/}
    pid=${pid%/exe}
    case "${target##*/}" in
      narrel-today) rank=0 ;;
      Narrel_Monitor*) rank=1 ;;
      *) rank=2 ;;
    esac
    echo "$rank $pid ${target##*/}"
  done | sort -n
}

stop_suite() {
  local rank pid name stopped=0
  while read -r rank pid name; do
    kill -TERM "$pid" 2>/dev/null && { echo "Stopped $name (process $pid)."; stopped=1; }
  done < <(suite_processes)
  local i
  for i in $(seq 1 50); do
    [ -z "$(suite_processes)" ] && break
    sleep 0.1
  done
  while read -r rank pid name; do
    kill -KILL "$pid" 2>/dev/null && echo "Ended $name (process $pid), which did not stop."
  done < <(suite_processes)
  [ "$stopped" = 1 ] || echo "No program of the suite runs in $root."
}

autostart() {
  local dir=${XDG_CONFIG_HOME:-$HOME/.config}/autostart
  local entry=$dir/narrel-today.desktop
  if [ "${1:-}" = off ]; then
    rm -f "$entry"
    echo "Removed $entry; the Today screen no longer starts at login."
    return
  fi
  local today
  today=$(host_path '\WINDOWS\narrel-today') || {
    echo "run.sh: the device $root has no Today screen yet; run ./run.sh first" >&2
    exit 1
  }
  mkdir -p "$dir"
  cat >"$entry" <<DESKTOP
[Desktop Entry]
Type=Application
Name=Narrel Today
Comment=Shows whether reading aloud is on and keeps the Narrel service running
Exec=env NARREL_DEVICE_ROOT=$root $today
Terminal=false
X-GNOME-Autostart-enabled=true
DESKTOP
  echo "Wrote $entry: the Today screen of $root starts at every login."
}

# The desktop entry of this device folder's narrel-open, which puts "Read aloud
# with Narrel" and "Save as WAV" into the file manager's "Open with" menu. One
# per device folder (named after a hash of its path), so the suites of several
# device folders can sit side by side; each names the device folder it belongs to.
desktop_entry() {
  local id
  id=$(printf '%s' "$(readlink -m "$root")" | sha256sum | cut -c1-12)
  printf '%s\n' "${XDG_DATA_HOME:-$HOME/.local/share}/applications/narrel-open-$id.desktop"
}

# One argument of an Exec line: quoted, with "%" doubled. Fails for characters
# that would need escapes on two levels (quotes, backslashes, "$", "`").
exec_arg() {
  case "$1" in
    *[\"\`\$\\]* | *$'\n'*) return 1 ;;
  esac
  printf '"%s"' "${1//%/%%}"
}

install_desktop_entry() {
  local open entry dir args=()
  open=$(host_path "$home\\narrel-open") || {
    echo "run.sh: the suite in $root has no narrel-open; no desktop entry written" >&2
    return 0
  }
  entry=$(desktop_entry)
  dir=$(dirname "$entry")
  args+=("$(exec_arg "NARREL_DEVICE_ROOT=$root")") || {
    echo "run.sh: the device folder $root has characters a desktop entry cannot hold; no desktop entry written" >&2
    return 0
  }
  if [ -n "${NARREL_CODEPAGE:-}" ]; then
    args+=("$(exec_arg "NARREL_CODEPAGE=$NARREL_CODEPAGE")") || return 0
  fi
  args+=("$(exec_arg "$open")") || return 0
  mkdir -p "$dir"
  cat >"$entry.tmp" <<DESKTOP
[Desktop Entry]
Type=Application
Version=1.0
Name=Read aloud with Narrel
Name[de]=Mit Narrel vorlesen
Comment=Reads the document aloud with the Narrel suite of the device folder $root
Comment[de]=Liest das Dokument mit der Narrel-Suite des Geräteordners $root vor
Exec=env ${args[*]} --notify %F
Terminal=false
NoDisplay=false
Categories=Utility;Accessibility;
MimeType=text/plain;text/html;application/pdf;application/epub+zip;application/vnd.oasis.opendocument.text;application/vnd.openxmlformats-officedocument.wordprocessingml.document;image/png;image/jpeg;image/tiff;image/webp;
Actions=convert;
X-Narrel-Device-Root=$root

[Desktop Action convert]
Name=Save as WAV
Name[de]=Als WAV speichern
Exec=env ${args[*]} --notify --convert %F
DESKTOP
  mv "$entry.tmp" "$entry"
  if command -v update-desktop-database >/dev/null 2>&1; then
    update-desktop-database "$dir" >/dev/null 2>&1 || true
  fi
  echo "Wrote $entry: the file manager offers \"Read aloud with Narrel\" and \"Save as WAV\" for PDF, EPUB, ODT, DOCX, text and HTML files, and for PNG, JPEG, TIFF and WebP pictures."
}

# The desktop entry of this device folder's narrel-read-selection: "Read the
# selection with Narrel" in the desktop's menu (and for its shortcut settings),
# with the action "Read the clipboard". Named like the narrel-open entry.
selection_entry() {
  local open
  open=$(desktop_entry)
  printf '%s\n' "${open%/narrel-open-*}/narrel-read-selection-${open##*/narrel-open-}"
}

install_selection_entry() {
  local tool entry args=()
  tool=$(host_path "$home\\narrel-read-selection") || {
    echo "run.sh: the suite in $root has no narrel-read-selection; no desktop entry written for it" >&2
    return 0
  }
  entry=$(selection_entry)
  args+=("$(exec_arg "NARREL_DEVICE_ROOT=$root")") || return 0
  if [ -n "${NARREL_CODEPAGE:-}" ]; then
    args+=("$(exec_arg "NARREL_CODEPAGE=$NARREL_CODEPAGE")") || return 0
  fi
  args+=("$(exec_arg "$tool")") || return 0
  mkdir -p "$(dirname "$entry")"
  cat >"$entry.tmp" <<DESKTOP
[Desktop Entry]
Type=Application
Version=1.0
Name=Read the selection with Narrel
Name[de]=Auswahl mit Narrel vorlesen
Comment=Reads the text selected in any program aloud with the Narrel suite of the device folder $root
Comment[de]=Liest den in einem beliebigen Programm markierten Text mit der Narrel-Suite des Geräteordners $root vor
Exec=env ${args[*]}
Terminal=false
NoDisplay=false
Categories=Utility;Accessibility;
Actions=clipboard;
X-Narrel-Device-Root=$root

[Desktop Action clipboard]
Name=Read the clipboard
Name[de]=Zwischenablage vorlesen
Exec=env ${args[*]} --clipboard
DESKTOP
  mv "$entry.tmp" "$entry"
  echo "Wrote $entry: the desktop's menu offers \"Read the selection with Narrel\" (also for a shortcut of its own)."
}

remove_suite() {
  stop_suite
  local build=${NARREL_RUN_BUILD:-build-release}
  if [ -x "$build/bin/narrel-install" ]; then
    "$build/bin/narrel-install" remove || echo "run.sh: the installer could not remove every file of the suite" >&2
  else
    echo "run.sh: no installer in $build/bin; the suite's files stay in $root" >&2
  fi
  local entry
  rm -f "$(selection_entry)"
  entry=$(desktop_entry)
  if [ -f "$entry" ]; then
    rm -f "$entry"
    echo "Removed the desktop entry $entry."
    if command -v update-desktop-database >/dev/null 2>&1; then
      update-desktop-database "$(dirname "$entry")" >/dev/null 2>&1 || true
    fi
  fi
}

case "${1:-start}" in
  stop) stop_suite; exit 0 ;;
  autostart) autostart "${2:-}"; exit 0 ;;
  remove) remove_suite; exit 0 ;;
  start) ;;
  *) echo "usage: $0 [start|stop|autostart [off]|remove]" >&2; exit 2 ;;
esac

headless=
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  headless="no display"
elif ! command -v pactl >/dev/null 2>&1 || ! pactl info >/dev/null 2>&1; then
  headless="no sound server"
fi

. scripts/deps.sh
narrel_install_deps
if [ -n "${NARREL_RUN_BUILD:-}" ]; then
  build=$NARREL_RUN_BUILD
else
  build=build-release
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DNARREL_TESTS=OFF >/dev/null
  cmake --build "$build" -j "$(nproc)"
  echo "Built the suite in $build/."
fi

if [ -n "$headless" ]; then
  # Nobody can answer a window: every program of the suite runs offscreen.
  export QT_QPA_PLATFORM=offscreen
fi
if [ -n "$(suite_processes)" ]; then
  echo "The suite runs already in $root; stopping it first."
  stop_suite
fi
scripts/install-suite.sh "$build" "$home"
install_desktop_entry
install_selection_entry

reg_dword() {
  "$build/bin/narrel-reg" query 'SOFTWARE\Korvex-GMBH\Narrel' "$1" 2>/dev/null |
    sed -n 's/^REG_DWORD 0x[0-9a-f]* (\([0-9]*\))$/\1/p'
}
delay=$(reg_dword ValWaitStart)
[ -n "$delay" ] && [ "$delay" != 0 ] || delay=40
scale=${NARREL_PERIOD_SCALE:-1}
service_after=$(awk -v d="$delay" -v s="$scale" 'BEGIN { printf "%.0f", d * s }')
notice=$(awk -v s="$scale" 'BEGIN { printf "%.0f", 8 * s }')
homedir=$(host_path "$home") || { echo "run.sh: the suite's home folder is missing in $root" >&2; exit 1; }

if [ -z "$headless" ]; then
  inbox=$(host_path "$home\\KVPollingIn")
  sample="$inbox/willkommen.txt"
  # Written aside and moved in, as a file manager would, so the service never reads half of it.
  printf '%s\r\n' "Willkommen bei Narrel." "Dieses Dokument wurde vom Startbefehl abgelegt und wird jetzt vorgelesen." \
    >"$homedir/.~narrel-sample.tmp"
  mv "$homedir/.~narrel-sample.tmp" "$sample"
  cat <<TEXT

The suite runs. The Today strip ("Heute", top left of the screen) shows a yellow
dot and a book: blue while reading aloud is on, red while it is off; tap it to
open the configuration program.
In about ${service_after} s the monitor starts the service (ValWaitStart ${delay} s$([ "$scale" = 1 ] || echo " at period scale $scale")).
About ${notice} s later, after its start-up notice, the service finds the sample document
  $sample
and asks "Soll der Text vorgelesen werden ?" in the dialog "Vorlesen": tap JA (or a
language button) and it is read aloud; NEIN archives it unread. Read documents move
to $(dirname "$inbox")/KVPollingOut.
Stop the suite with: ./run.sh stop
TEXT
  exit 0
fi

# Headless: a conversion job (type 4) for a sample document in the document folder.
data=$(host_path "$home\\NarrelData")
printf '%s\r\n' "Willkommen bei Narrel." "Dieses Dokument wurde ohne Bildschirm in eine WAV-Datei umgewandelt." \
  >"$data/NARREL_BEISPIEL.TXT"
rm -f "$data/NARREL_BEISPIEL.WAV"
language=$(reg_dword ValUsedLang)
[ -n "$language" ] || language=1

# A text field of a job record: UTF-16LE, zero-filled to its size in bytes.
job_field() {
  local bytes
  bytes=$(printf '%s' "$1" | iconv -f UTF-8 -t UTF-16LE | wc -c)
  printf '%s' "$1" | iconv -f UTF-8 -t UTF-16LE
  head -c $(($2 - bytes)) /dev/zero
}
le32() {
  printf "\\x$(printf %02x $(($1 & 255)))\\x$(printf %02x $((($1 >> 8) & 255)))"
  printf "\\x$(printf %02x $((($1 >> 16) & 255)))\\x$(printf %02x $((($1 >> 24) & 255)))"
}
job="$homedir/$(date +%Y%m%d%H%M%S).tdf"
{
  le32 4
  le32 "$language"
  job_field "$home\\NarrelData\\" 520
  job_field NARREL_BEISPIEL 256
  job_field TXT 16
} >"$homedir/.~narrel-job.tmp"
mv "$homedir/.~narrel-job.tmp" "$job"

echo
echo "Ran headless ($headless): no dialog is shown and nothing is played."
echo "Waiting for the service (it starts in about ${service_after} s) to convert $data/NARREL_BEISPIEL.TXT ..."
wav="$data/NARREL_BEISPIEL.WAV"
limit=$((service_after + notice + 180))
waited=0
while [ ! -s "$wav" ]; do
  if [ "$waited" -ge "$limit" ]; then
    echo "run.sh: no WAV file after ${limit} s; see $root/today.log" >&2
    exit 1
  fi
  sleep 1
  waited=$((waited + 1))
  [ $((waited % 10)) = 0 ] && echo "  ... ${waited} s"
done
echo "Converted the sample document into $wav"
echo "The suite keeps running headless; drop documents into $(host_path "$home\\KVPollingIn") to have them processed."
echo "Stop the suite with: ./run.sh stop"
