# The device folder for the shell scripts; sourced by run.sh and install-suite.sh.
# Sets root to $NARREL_DEVICE_ROOT (default ~/.local/share/narrel/device).
root=${NARREL_DEVICE_ROOT:-${XDG_DATA_HOME:-$HOME/.local/share}/narrel/device}

# Host path of a device path, by the platform's own rule (components match
# without regard to case; an ambiguous name is refused): the device tool
# narrel-path of the build in $narrel_tools (default: the release build of the
# run command). Fails when a component is missing or ambiguous.
if [ -z "${narrel_tools:-}" ]; then
  narrel_tools=${NARREL_RUN_BUILD:-build-release}/bin
  case $narrel_tools in /*) ;; *) narrel_tools=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/$narrel_tools ;; esac
fi
host_path() {
  if [ ! -x "$narrel_tools/narrel-path" ]; then
    echo "device.sh: $narrel_tools/narrel-path is missing; build the suite first" >&2
    return 1
  fi
  NARREL_DEVICE_ROOT=$root "$narrel_tools/narrel-path" "$1" 2>/dev/null
}
