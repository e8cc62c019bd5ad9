# Starts and stops what the tests need: Xvfb with a small window manager, a
# private D-Bus session with the accessibility bus (at-spi2-core) for the test
# that walks the accessibility tree, and a private PulseAudio server with a
# null sink whose monitor tests record.
# Sourced by test.sh; everything lives in one temporary folder.

narrel_env_start() {
  # Only one program on a display can grab a key: the service's stop key stays
  # off in tests except in the one test that checks it.
  export NARREL_STOP_KEY=off
  NARREL_ENV_DIR=$(mktemp -d "${TMPDIR:-/tmp}/narrel-env-XXXXXX")
  export NARREL_ENV_DIR

  # A display number that is free.
  local n=91
  while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
  Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp >"$NARREL_ENV_DIR/xvfb.log" 2>&1 &
  NARREL_XVFB_PID=$!
  local i
  for i in $(seq 1 50); do
    [ -e "/tmp/.X11-unix/X$n" ] && break
    sleep 0.1
  done
  export DISPLAY=":$n"
  openbox >"$NARREL_ENV_DIR/openbox.log" 2>&1 &
  NARREL_WM_PID=$!

  # A session bus of our own, so no test talks to the desktop's; on it the
  # accessibility bus that screen readers use. Programs publish their tree
  # there only when told to (QT_LINUX_ACCESSIBILITY_ALWAYS_ON, one test).
  NARREL_DBUS_PID=""
  NARREL_ATSPI_PID=""
  if command -v dbus-daemon >/dev/null 2>&1; then
    local address
    address=$(dbus-daemon --session --fork --nosyslog --print-address=1 --print-pid=3 3>"$NARREL_ENV_DIR/dbus.pid")
    if [ -n "$address" ]; then
      export DBUS_SESSION_BUS_ADDRESS="$address"
      NARREL_DBUS_PID=$(cat "$NARREL_ENV_DIR/dbus.pid")
      if [ -x /usr/libexec/at-spi-bus-launcher ]; then
        /usr/libexec/at-spi-bus-launcher --launch-immediately >"$NARREL_ENV_DIR/atspi.log" 2>&1 &
        NARREL_ATSPI_PID=$!
      fi
    fi
  fi

  # PulseAudio refuses to share a runtime folder; give it its own.
  export PULSE_RUNTIME_PATH="$NARREL_ENV_DIR/pulse"
  export PULSE_STATE_PATH="$NARREL_ENV_DIR/pulse-state"
  mkdir -p "$PULSE_RUNTIME_PATH" "$PULSE_STATE_PATH"
  export PULSE_SERVER="unix:$PULSE_RUNTIME_PATH/native"
  pulseaudio --daemonize=no --exit-idle-time=-1 --disallow-exit -n \
    --load="module-native-protocol-unix socket=$PULSE_RUNTIME_PATH/native auth-anonymous=1" \
    --load="module-null-sink sink_name=narrel_null" \
    --load="module-always-sink" \
    >"$NARREL_ENV_DIR/pulse.log" 2>&1 &
  NARREL_PULSE_PID=$!
  for i in $(seq 1 50); do
    pactl info >/dev/null 2>&1 && break
    sleep 0.1
  done
  pactl set-default-sink narrel_null >/dev/null 2>&1 || true
  export NARREL_PULSE_MONITOR=narrel_null.monitor
  if pactl info >/dev/null 2>&1; then
    echo "Test environment: display $DISPLAY, PulseAudio at $PULSE_SERVER (null sink narrel_null)"
  else
    echo "Test environment: display $DISPLAY; PulseAudio did not start (see $NARREL_ENV_DIR/pulse.log)"
    unset PULSE_SERVER NARREL_PULSE_MONITOR
  fi
}

narrel_env_stop() {
  local pid
  for pid in ${NARREL_PULSE_PID:-} ${NARREL_ATSPI_PID:-} ${NARREL_DBUS_PID:-} ${NARREL_WM_PID:-} ${NARREL_XVFB_PID:-}; do
    kill "$pid" 2>/dev/null || true
  done
  for pid in ${NARREL_PULSE_PID:-} ${NARREL_ATSPI_PID:-} ${NARREL_WM_PID:-} ${NARREL_XVFB_PID:-}; do
    wait "$pid" 2>/dev/null || true
  done
  unset DBUS_SESSION_BUS_ADDRESS
  [ -n "${NARREL_ENV_DIR:-}" ] && rm -rf "$NARREL_ENV_DIR"
}
