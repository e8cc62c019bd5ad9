#!/usr/bin/env bash
# Word prediction figures, each with its goal:
#   - keystroke savings with five suggestions on held-out text: chapters 1 and 2
#     of the Debian reference (debian-reference-en, -de), a package the models
#     never saw (German and French models: manual pages of manpages-de/-fr;
#     English, Spanish, Italian: presage's own), in several setups, and the
#     second half after the first half was learnt
#   - prediction time per key (median), on two cores
#   - key echo of the text input page with prediction on and off
# Called by bench/suite/run-benchmarks.sh; alone:
#
#   bench/prediction/run-prediction-bench.sh [build folder] [words per text, default 3000]
set -euo pipefail

src=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$src/build-bench}
words=${2:-3000}

cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DNARREL_SANITIZE=OFF -DNARREL_TESTS=OFF \
  -DNARREL_BENCH=ON >/dev/null
cmake --build "$build" --target narrel-prediction-bench narrel-prediction-echo-bench >/dev/null

work=$(mktemp -d "${TMPDIR:-/tmp}/narrel-prediction-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
export NARREL_DEVICE_ROOT=$work/device QT_QPA_PLATFORM=offscreen
mkdir -p "$NARREL_DEVICE_ROOT"

# The running text of the chapters' pages, without program listings and tables.
for lang in en de; do
  python3 - "$lang" "$work/held-out.$lang.txt" <<'PY'
import html, re, sys
lang, out = sys.argv[1], sys.argv[2]
parts = []
for chapter in ("ch01", "ch02"):
    with open(f"/usr/share/debian-reference/{chapter}.{lang}.html", encoding="utf-8") as f:
        s = f.read()
    s = re.sub(r"(?is)<(script|style|pre|table)[^>]*>.*?</\1>", " ", s)
    parts.append(re.sub(r"\s+", " ", html.unescape(re.sub(r"<[^>]*>", " ", s))))
with open(out, "w", encoding="utf-8") as f:
    f.write(" ".join(parts))
PY
done

echo "Word prediction, five suggestions, held-out text: Debian reference chapters 1-2 (first $words tokens), 2 cores"
for lang in en de; do
  taskset -c 0,1 "$build/bin/narrel-prediction-bench" --lang "$lang" --text "$work/held-out.$lang.txt" \
    --max-words "$words" | tee "$work/savings.$lang.txt"
done

meets() { awk -v v="$1" -v g="$2" -v op="$3" 'BEGIN { if (v == "") { print "?"; exit }
  ok = (op == ">=") ? (v >= g) : (op == ">") ? (v > g) : (v < g); print ok ? "yes" : "NO" }'; }
page() { grep "learning each spoken sentence" "$work/savings.$1.txt" | sed -E 's/.*words: +([0-9.]+) %.*/\1/'; }
second_recency() { grep "recency (the words" "$work/savings.$1.txt" | sed -E 's/.*second half +([0-9.]+) %.*/\1/'; }
second_learnt() { grep "after learning the first half" "$work/savings.$1.txt" | sed -E 's/.*second half +([0-9.]+) %.*/\1/'; }
median() { grep "learning each spoken sentence" "$work/savings.$1.txt" | sed -E 's/.*median +([0-9.]+) ms.*/\1/'; }

echo
printf '%-58s %-12s %-10s %s\n' "figure" "measured" "goal" "met"
for lang in en de; do
  goal=40
  [ "$lang" = de ] && goal=35
  printf '%-58s %-12s %-10s %s\n' "$lang: keystroke savings (the page: learning what is spoken)" "$(page $lang) %" ">= $goal %" \
    "$(meets "$(page $lang)" $goal '>=')"
  printf '%-58s %-12s %-10s %s\n' "$lang: second half after learning the first / without" \
    "$(second_learnt $lang) / $(second_recency $lang) %" "higher" "$(meets "$(second_learnt $lang)" "$(second_recency $lang)" '>')"
  printf '%-58s %-12s %-10s %s\n' "$lang: prediction per key, median" "$(median $lang) ms" "< 20 ms" \
    "$(meets "$(median $lang)" 20 '<')"
done
echo
taskset -c 0,1 "$build/bin/narrel-prediction-echo-bench" 400 2>/dev/null | tee "$work/echo.txt"
echo_max=$(grep "typed without waiting" "$work/echo.txt" | sed -E 's/.*max +([0-9.]+) ms.*/\1/')
printf '%-58s %-12s %-10s %s\n' "key echo with prediction on, maximum" "$echo_max ms" "< 16 ms" "$(meets "$echo_max" 16 '<')"
