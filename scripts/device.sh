# The device folder for the shell scripts; sourced by run.sh and install-suite.sh.
# Sets root to $NARREL_DEVICE_ROOT (default ~/.local/share/narrel/device).
root=${NARREL_DEVICE_ROOT:-${XDG_DATA_HOME:-$HOME/.local/share}/narrel/device}

# Host path of a device path: components are matched without regard to case, as
# the suite's own programs match them. Fails when a component is missing.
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
