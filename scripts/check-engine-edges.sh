#!/usr/bin/env bash
# Checks the speech engine's edges: libttsengine.so exports exactly the TTS_*
# operations of ttsengine.h, and no code outside the engine includes one of
# its own headers. The engine's own tests, fuzz targets and benchmarks
# (tests/engine, fuzz/engine, bench/engine) may; tests elsewhere may use the
# fake engine's FakeEngine.h. Usage: check-engine-edges.sh BUILD_DIR
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:?usage: check-engine-edges.sh BUILD_DIR}
failed=0

declared=$(grep -oE '^[a-z0-9_ ]*int32_t (TTS_[A-Za-z]+)\(' engine/ttsengine.h | grep -oE 'TTS_[A-Za-z]+' | sort)
exported=$(nm -D --defined-only "$build"/lib/libttsengine.so | awk '{print $3}' | sort)
if [ "$declared" != "$exported" ]; then
  echo "check-engine-edges: libttsengine.so exports other symbols than the operations of ttsengine.h:" >&2
  diff <(echo "$declared") <(echo "$exported") >&2 || true
  failed=1
fi

internal=$(git ls-files 'engine/*.h' | grep -v '^engine/ttsengine.h$' | xargs -n1 basename | paste -sd'|')
while IFS= read -r hit; do
  file=${hit%%:*}
  case "$file" in
    engine/* | tests/engine/* | fuzz/engine/* | bench/engine/*) continue ;;
    tests/*) [[ "$hit" == *'"FakeEngine.h"'* ]] && continue ;;
  esac
  echo "check-engine-edges: $hit includes an engine header other than ttsengine.h" >&2
  failed=1
done < <(git grep -nE "#include \"($internal)\"" -- '*.cpp' '*.h' || true)

[ "$failed" = 0 ] && echo "Engine edges: libttsengine.so exports $(echo "$exported" | wc -l) TTS_* operations; no outside include of its own headers."
exit "$failed"
