#!/usr/bin/env bash
# Installs what is missing, builds one configuration with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs every test through CTest under a private
# X display and sound server. Extra arguments go to ctest (for example -L unit).
# Ends with each failed and skipped test (a skip with its reason) and the line
# "Tests: N passed, N failed, N skipped". Where every test must run (CI=true or
# NARREL_REQUIRE_ALL=1) a skip fails the run, and so does an environment that
# does not start, with the reason, before anything is built.
set -euo pipefail
cd "$(dirname "$0")"
. scripts/deps.sh
. scripts/test-env.sh

narrel_install_deps
trap narrel_env_stop EXIT
if ! narrel_env_start; then
  echo "test.sh: the test environment did not start (see above); no test was run" >&2
  exit 1
fi
scripts/check-format.sh

build=build-asan
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DNARREL_SANITIZE=ON >/dev/null
cmake --build "$build" -j "$(nproc)"
scripts/check-engine-edges.sh "$build"
scripts/check-file-access.sh "$build"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
jobs=$(nproc)
[ "$jobs" -gt 8 ] && jobs=8
report="$PWD/$build/ctest-report.xml"
rm -f "$report"
status=0
# The output of a passed or skipped test is cut from its start, so the reasons
# a program gives for its skips at its end are kept in the report.
ctest --test-dir "$build" --output-on-failure -j "$jobs" --output-junit "$report" \
  --test-output-truncation head --test-output-size-passed 8192 "$@" || status=$?
/usr/bin/python3 tests/support/ctest_summary.py "$report" || status=1
exit "$status"
