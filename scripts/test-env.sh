# Starts and stops what the tests need: Xvfb with a small window manager, a
# private D-Bus session with the accessibility bus (at-spi2-core) for the tests
# that walk the accessibility tree, and a private PulseAudio server with a
# null sink whose monitor tests record, and a private speech-dispatcher with its
# espeak-ng module for the screen reader test (it speaks into a null sink of its
# own, so no recording hears it). Sourced by test.sh; everything lives in one
# temporary folder.
#
# Where every test must run (CI=true, or NARREL_REQUIRE_ALL=1; under CI=true
# NARREL_REQUIRE_ALL=1 is exported for the tests), narrel_env_start fails and
# says why when any of it does not start, when a tool a test uses is missing,
# or when no small file system can be mounted for the disk-full fault test;
# the tests then fail rather than skip as well. Elsewhere it says what is
# missing and the tests that need it are skipped.

# True where every test must run.
narrel_require_all() {
  [ "${NARREL_REQUIRE_ALL:-}" = 1 ] || [ "${CI:-}" = true ]
}

# A reason with the last lines of the log that tells more, indented.
narrel_env_why() {
  printf '%s' "$1"
  [ -s "$2" ] && printf '; its log ends:\n%s' "$(tail -n 5 "$2" | sed 's/^/      /')"
  return 0
}

narrel_env_start() {
  [ "${CI:-}" = true ] && export NARREL_REQUIRE_ALL=1
  # Only one program on a display can grab a key: the service's stop key stays
  # off in tests except in the one test that checks it.
  export NARREL_STOP_KEY=off
  # Likewise the read-selection key and the keys that steer a reading; and
  # documents are read in their job's language unless a test switches language
  # detection on.
  export NARREL_READ_SELECTION_KEY=off NARREL_READING_KEYS=off NARREL_DETECT_LANGUAGE=0
  NARREL_ENV_DIR=$(mktemp -d "${TMPDIR:-/tmp}/narrel-env-XXXXXX") || {
    echo "Test environment: cannot make a temporary folder" >&2
    return 1
  }
  export NARREL_ENV_DIR
  local problems=()
  local i

  # A display number that is free.
  local n=91
  while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
  NARREL_XVFB_PID=""
  NARREL_WM_PID=""
  if command -v Xvfb >/dev/null 2>&1; then
    Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp >"$NARREL_ENV_DIR/xvfb.log" 2>&1 &
    NARREL_XVFB_PID=$!
    export DISPLAY=":$n"
    for i in $(seq 1 100); do
      xdotool getdisplaygeometry >/dev/null 2>&1 && break
      kill -0 "$NARREL_XVFB_PID" 2>/dev/null || break
      sleep 0.1
    done
  fi
  if xdotool getdisplaygeometry >/dev/null 2>&1; then
    openbox >"$NARREL_ENV_DIR/openbox.log" 2>&1 &
    NARREL_WM_PID=$!
    # Windows can be activated once the window manager has taken the screen.
    for i in $(seq 1 100); do
      xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
      kill -0 "$NARREL_WM_PID" 2>/dev/null || break
      sleep 0.1
    done
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' \
      || problems+=("$(narrel_env_why "the window manager (openbox) did not start" "$NARREL_ENV_DIR/openbox.log")")
  else
    problems+=("$(narrel_env_why "the X display (Xvfb, with xdotool to reach it) did not start" "$NARREL_ENV_DIR/xvfb.log")")
    unset DISPLAY
  fi

  # A session bus of our own, so no test talks to the desktop's; on it the
  # accessibility bus that screen readers use. Programs publish their tree
  # there only when told to (QT_LINUX_ACCESSIBILITY_ALWAYS_ON, two tests).
  NARREL_DBUS_PID=""
  NARREL_ATSPI_PID=""
  local address=""
  if command -v dbus-daemon >/dev/null 2>&1; then
    address=$(dbus-daemon --session --fork --nosyslog --print-address=1 --print-pid=3 \
      3>"$NARREL_ENV_DIR/dbus.pid" 2>"$NARREL_ENV_DIR/dbus.log")
  fi
  if [ -n "$address" ]; then
    export DBUS_SESSION_BUS_ADDRESS="$address"
    NARREL_DBUS_PID=$(cat "$NARREL_ENV_DIR/dbus.pid")
    if [ -x /usr/libexec/at-spi-bus-launcher ]; then
      /usr/libexec/at-spi-bus-launcher --launch-immediately >"$NARREL_ENV_DIR/atspi.log" 2>&1 &
      NARREL_ATSPI_PID=$!
      for i in $(seq 1 100); do
        dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress \
          >/dev/null 2>&1 && break
        kill -0 "$NARREL_ATSPI_PID" 2>/dev/null || break
        sleep 0.1
      done
    fi
    dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress >/dev/null 2>&1 \
      || problems+=("$(narrel_env_why "the accessibility bus (at-spi2-core's at-spi-bus-launcher) did not start" "$NARREL_ENV_DIR/atspi.log")")
  else
    problems+=("$(narrel_env_why "the private D-Bus session (dbus-daemon) did not start" "$NARREL_ENV_DIR/dbus.log")")
  fi

  # PulseAudio refuses to share a runtime folder; give it its own.
  export PULSE_RUNTIME_PATH="$NARREL_ENV_DIR/pulse"
  export PULSE_STATE_PATH="$NARREL_ENV_DIR/pulse-state"
  mkdir -p "$PULSE_RUNTIME_PATH" "$PULSE_STATE_PATH"
  export PULSE_SERVER="unix:$PULSE_RUNTIME_PATH/native"
  NARREL_PULSE_PID=""
  if command -v pulseaudio >/dev/null 2>&1; then
    pulseaudio --daemonize=no --exit-idle-time=-1 --disallow-exit -n \
      --load="module-native-protocol-unix socket=$PULSE_RUNTIME_PATH/native auth-anonymous=1" \
      --load="module-null-sink sink_name=narrel_null" \
      --load="module-null-sink sink_name=narrel_speech" \
      --load="module-always-sink" \
      >"$NARREL_ENV_DIR/pulse.log" 2>&1 &
    NARREL_PULSE_PID=$!
    for i in $(seq 1 100); do
      pactl info >/dev/null 2>&1 && break
      kill -0 "$NARREL_PULSE_PID" 2>/dev/null || break
      sleep 0.1
    done
  fi
  pactl set-default-sink narrel_null >/dev/null 2>&1 || true
  export NARREL_PULSE_MONITOR=narrel_null.monitor
  if ! pactl info >/dev/null 2>&1; then
    problems+=("$(narrel_env_why "PulseAudio did not start" "$NARREL_ENV_DIR/pulse.log")")
    unset PULSE_SERVER NARREL_PULSE_MONITOR
  fi

  # The speech server a screen reader talks to, on a socket of its own (the
  # clients find it by SPEECHD_ADDRESS), speaking into a null sink of its own.
  NARREL_SPEECHD_PID=""
  local speechd="$NARREL_ENV_DIR/speechd"
  if command -v speech-dispatcher >/dev/null 2>&1; then
    mkdir -p "$speechd/modules" "$speechd/log"
    printf '%s\n' 'LogLevel 3' "LogDir \"$speechd/log\"" 'AudioOutputMethod "pulse"' \
      'AudioPulseDevice "narrel_speech"' 'AddModule "espeak-ng" "sd_espeak-ng" "espeak-ng.conf"' \
      'DefaultModule espeak-ng' 'DefaultLanguage "en"' >"$speechd/speechd.conf"
    : >"$speechd/modules/espeak-ng.conf"
    export SPEECHD_ADDRESS="unix_socket:$speechd/speechd.sock"
    speech-dispatcher --run-single --timeout 0 --communication-method unix_socket \
      --socket-path "$speechd/speechd.sock" --config-dir "$speechd" --log-dir "$speechd/log" \
      --pid-file "$speechd/speechd.pid" >"$speechd/out.log" 2>&1 &
    NARREL_SPEECHD_PID=$!
    for i in $(seq 1 100); do
      [ -S "$speechd/speechd.sock" ] && break
      kill -0 "$NARREL_SPEECHD_PID" 2>/dev/null || break
      sleep 0.1
    done
  fi
  # Ready when it lists the espeak-ng module (it drops a module that cannot start).
  if [ -z "$NARREL_SPEECHD_PID" ]; then
    problems+=("speech-dispatcher is not installed (scripts/deps.sh lists its package)")
  elif ! timeout 10 spd-say --list-output-modules 2>/dev/null | grep -qx 'espeak-ng'; then
    local log="$speechd/out.log"
    [ -s "$speechd/log/speech-dispatcher.log" ] && log="$speechd/log/speech-dispatcher.log"
    problems+=("$(narrel_env_why "speech-dispatcher with its espeak-ng module (speech-dispatcher-espeak-ng) did not start" "$log")")
    kill "$NARREL_SPEECHD_PID" 2>/dev/null
    wait "$NARREL_SPEECHD_PID" 2>/dev/null
    NARREL_SPEECHD_PID=""
    unset SPEECHD_ADDRESS
  fi

  # The tools the tests run.
  local tool
  for tool in /usr/bin/xdotool /usr/bin/pactl /usr/bin/parec /usr/bin/pacat /usr/bin/import /usr/bin/qpdf \
    /usr/bin/python3 /usr/bin/orca /usr/bin/spd-say; do
    [ -x "$tool" ] || problems+=("$tool is not installed (scripts/deps.sh lists its package)")
  done
  /usr/bin/python3 -c 'import pyatspi' >/dev/null 2>&1 \
    || problems+=("the system's python3 has no pyatspi (Debian package python3-pyatspi)")
  # The disk-full fault test puts a small file system of its own in the device.
  mkdir -p "$NARREL_ENV_DIR/mount-probe"
  local mounted
  if mounted=$(mount -t tmpfs -o size=64k narrel-probe "$NARREL_ENV_DIR/mount-probe" 2>&1); then
    umount "$NARREL_ENV_DIR/mount-probe"
  else
    problems+=("no small file system can be mounted for the disk-full fault test (it needs root or CAP_SYS_ADMIN): ${mounted:-mount failed}")
  fi

  echo "Test environment: display ${DISPLAY:-none}, PulseAudio at ${PULSE_SERVER:-none}${NARREL_PULSE_MONITOR:+ (null sink narrel_null)}"
  [ ${#problems[@]} -eq 0 ] && return 0
  local problem
  if narrel_require_all; then
    echo "Test environment could not be started, and every test must run here (CI=true or NARREL_REQUIRE_ALL=1):" >&2
    for problem in "${problems[@]}"; do echo "  - $problem" >&2; done
    return 1
  fi
  echo "Test environment is missing something; the tests that need it are skipped:"
  for problem in "${problems[@]}"; do echo "  - $problem"; done
  return 0
}

narrel_env_stop() {
  local pid
  for pid in ${NARREL_SPEECHD_PID:-} ${NARREL_PULSE_PID:-} ${NARREL_ATSPI_PID:-} ${NARREL_DBUS_PID:-} \
    ${NARREL_WM_PID:-} ${NARREL_XVFB_PID:-}; do
    kill "$pid" 2>/dev/null || true
  done
  for pid in ${NARREL_SPEECHD_PID:-} ${NARREL_PULSE_PID:-} ${NARREL_ATSPI_PID:-} ${NARREL_WM_PID:-} \
    ${NARREL_XVFB_PID:-}; do
    wait "$pid" 2>/dev/null || true
  done
  # The session bus forked itself away: no wait, so look until it is gone.
  if [ -n "${NARREL_DBUS_PID:-}" ]; then
    local _
    for _ in $(seq 1 50); do
      kill -0 "$NARREL_DBUS_PID" 2>/dev/null || break
      sleep 0.1
    done
  fi
  unset DBUS_SESSION_BUS_ADDRESS SPEECHD_ADDRESS
  [ -n "${NARREL_ENV_DIR:-}" ] && rm -rf "$NARREL_ENV_DIR"
  NARREL_SPEECHD_PID="" NARREL_PULSE_PID="" NARREL_ATSPI_PID="" NARREL_DBUS_PID="" NARREL_WM_PID="" NARREL_XVFB_PID="" NARREL_ENV_DIR=""
}
