#!/usr/bin/env bash
# The test command's own checks: the environment start (scripts/test-env.sh)
# fails and says why when PulseAudio cannot start where every test must run,
# says so and goes on elsewhere, and starts everything when nothing is broken;
# the closing summary (ctest_summary.py) counts, gives skip reasons, and fails
# on a skip where every test must run. Starts the environment, never a test run.
# Usage: test_env_test.sh SOURCE_DIR
set -uo pipefail
source_dir=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/narrel-envtest-XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# Expects the text in the file.
expect_in() {
  grep -qF -- "$2" "$1" || fail "$3: no \"$2\" in:$(printf '\n%s' "$(cat "$1")")"
}

# A PulseAudio that cannot start, as on a machine whose runtime folder is not writable.
mkdir -p "$work/broken-bin"
cat >"$work/broken-bin/pulseaudio" <<'EOF'
#!/bin/sh
echo "E: [pulseaudio] core-util.c: Failed to create secure directory: Read-only file system" >&2
exit 1
EOF
chmod +x "$work/broken-bin/pulseaudio"

# Starts the environment with the given variables (-u VAR ... first, then VAR=VALUE ...),
# then reports what it left set and whether its programs ended with the stop.
start_env() {
  env "$@" bash -c '
    . "$0/scripts/test-env.sh"
    narrel_env_start
    rc=$?
    echo "rc=$rc"
    echo "require_all=${NARREL_REQUIRE_ALL:-}"
    echo "pulse_server=${PULSE_SERVER:-}"
    [ -n "${PULSE_SERVER:-}" ] && pactl info >/dev/null 2>&1 && echo "pactl=ok"
    [ -n "${DISPLAY:-}" ] && xdotool getdisplaygeometry >/dev/null 2>&1 && echo "display=ok"
    [ -n "${SPEECHD_ADDRESS:-}" ] && spd-say --list-output-modules 2>/dev/null | grep -qx espeak-ng && echo "speechd=ok"
    pids="${NARREL_XVFB_PID:-} ${NARREL_WM_PID:-} ${NARREL_DBUS_PID:-} ${NARREL_ATSPI_PID:-} ${NARREL_PULSE_PID:-} ${NARREL_SPEECHD_PID:-}"
    narrel_env_stop
    for pid in $pids; do
      kill -0 "$pid" 2>/dev/null && echo "left running: $pid"
    done
    exit 0' "$source_dir"
}

# Under CI a PulseAudio that does not start fails the start, with the reason.
start_env -u NARREL_REQUIRE_ALL CI=true PATH="$work/broken-bin:$PATH" >"$work/ci.out" 2>&1
expect_in "$work/ci.out" "rc=1" "under CI"
expect_in "$work/ci.out" "PulseAudio did not start" "under CI"
expect_in "$work/ci.out" "Failed to create secure directory" "under CI, PulseAudio's own words"
expect_in "$work/ci.out" "every test must run here" "under CI"
grep -q "left running" "$work/ci.out" && fail "under CI: $(grep "left running" "$work/ci.out")"

# Outside CI the start goes on without the sound server and says what is skipped.
start_env -u CI -u NARREL_REQUIRE_ALL PATH="$work/broken-bin:$PATH" >"$work/dev.out" 2>&1
expect_in "$work/dev.out" "rc=0" "outside CI"
expect_in "$work/dev.out" "the tests that need it are skipped" "outside CI"
expect_in "$work/dev.out" "pulse_server=" "outside CI"
grep -q "^pulse_server=." "$work/dev.out" && fail "outside CI: PULSE_SERVER is left set to a server that is not there"
grep -q "^require_all=1" "$work/dev.out" && fail "outside CI: NARREL_REQUIRE_ALL was set"

# With nothing broken, CI starts everything and asks every test to run. (Only
# root can mount the disk-full test's file system, as CI runs; a developer's
# start is checked outside CI.)
if [ "$(id -u)" -eq 0 ]; then
  start_env -u NARREL_REQUIRE_ALL CI=true >"$work/ok.out" 2>&1
  expect_in "$work/ok.out" "require_all=1" "under CI, nothing broken"
else
  start_env -u NARREL_REQUIRE_ALL -u CI >"$work/ok.out" 2>&1
fi
expect_in "$work/ok.out" "rc=0" "under CI, nothing broken"
expect_in "$work/ok.out" "pactl=ok" "under CI, nothing broken"
expect_in "$work/ok.out" "display=ok" "under CI, nothing broken"
expect_in "$work/ok.out" "speechd=ok" "under CI, nothing broken"
grep -q "left running" "$work/ok.out" && fail "under CI, nothing broken: $(grep "left running" "$work/ok.out")"

# The summary: one passed, one skipped with its reason, one failed.
cat >"$work/report.xml" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<testsuite name="(empty)" tests="3" failures="1" disabled="0" skipped="1">
  <testcase name="fine_test" status="run"><system-out>[  PASSED  ] 3 tests.</system-out></testcase>
  <testcase name="audio_test" status="notrun"><skipped message="SKIP_RETURN_CODE=77"/>
    <system-out>[==========] Running 5 tests
Skipped: needs the sound server of the test command
</system-out></testcase>
  <testcase name="broken_test" status="fail"><failure message=""/><system-out>boom</system-out></testcase>
</testsuite>
EOF
summary="$source_dir/tests/support/ctest_summary.py"
env -u CI -u NARREL_REQUIRE_ALL /usr/bin/python3 "$summary" "$work/report.xml" >"$work/sum.out" 2>&1
[ $? -eq 1 ] || fail "summary: a failed test must fail the run"
expect_in "$work/sum.out" "skipped: audio_test: needs the sound server of the test command" "summary"
expect_in "$work/sum.out" "failed: broken_test" "summary"
[ "$(tail -n 1 "$work/sum.out")" = "Tests: 1 passed, 1 failed, 1 skipped" ] \
  || fail "summary: last line is \"$(tail -n 1 "$work/sum.out")\""

# Without the failure: a skip passes outside CI and fails under it.
grep -v broken_test "$work/report.xml" >"$work/skip.xml"
env -u CI -u NARREL_REQUIRE_ALL /usr/bin/python3 "$summary" "$work/skip.xml" >"$work/skip-dev.out" 2>&1
[ $? -eq 0 ] || fail "summary outside CI: a skip fails the run:$(printf '\n%s' "$(cat "$work/skip-dev.out")")"
env CI=true /usr/bin/python3 "$summary" "$work/skip.xml" >"$work/skip-ci.out" 2>&1
[ $? -eq 1 ] || fail "summary under CI: a skip passes the run"
expect_in "$work/skip-ci.out" "every test must run here" "summary under CI"
# No test at all is no green run.
echo '<testsuite tests="0"></testsuite>' >"$work/none.xml"
env -u CI /usr/bin/python3 "$summary" "$work/none.xml" >"$work/none.out" 2>&1
[ $? -eq 1 ] || fail "summary: a run of no test passes"

if [ "$failures" -ne 0 ]; then
  echo "$failures checks failed"
  exit 1
fi
echo "the environment start and the summary behave"
