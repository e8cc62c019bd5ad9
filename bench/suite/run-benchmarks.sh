#!/usr/bin/env bash
# Builds the suite in release mode (build-bench/ in the source folder, or the
# folder given) and prints one table of figures measured side by side in one
# run, each with its goal:
#   - a 20,000-word German document to WAV, against espeak-ng's own command,
#     as whole processes on 1, 2, 4 and all cores, with a check that the files
#     of every core count are identical (convert-cores.sh); spd-say where it is
#     installed
#   - the same document into MP3, Ogg Vorbis, Opus, FLAC and M4B on 1, 2, 8 and
#     all cores against espeak-ng -w followed by lame, ffmpeg (Vorbis, AAC),
#     opusenc or flac, the files' sizes against the WAV and their identity over the core
#     counts (encode-formats.sh)
#   - time to first audio of a dropped document after the job's fixed waits
#   - cancel to silence (TTS_Abort until the synthesis returned, output flushed)
#   - typed text while a document is read: hand-over to the sound server
#     (median and maximum of 20), and the resume error after a kill at 60 %
#   - the stop command (narrel-stop) to silence, with the installed suite
#   - a phrase of the phrase program during a document: Enter to its first
#     sound at the sound server (median and maximum of 20)
#   - idle resident memory and CPU of each running deliverable over five
#     minutes, with the machine's core count and load
#     (Narrel_Today as part of the Today screen that loads it)
#   - registry read latency through a fresh and the kept connection, write
#     latency, and PrepareText throughput
#   - how documents are read: a hard-wrapped text against the same text flat,
#     the GPL text against espeak-ng's own command, durations over the speeds
#   - extraction of a 300-page PDF against poppler's pdftotext on the same
#     file, and of a 1 MB EPUB, on one core
#   - text recognition of scans (narrel-ocr-bench): word recall per language
#     and resolution, seconds per page on one core, a 10-page scan on 1, 2, 8
#     and all cores against `tesseract` page by page, the first page of a
#     100-page scan, memory of 10 against 500 pages, and the pages of Debian's
#     PDF manuals rendered with pdftoppm against pdftotext's words; the first
#     sound at the sound server of a 10- and a 100-page scan handed to the
#     installed suite by narrel-open on 8 cores (bench/ocr/first-sound.sh alone)
#   - extraction of the system's PDF manuals (under /usr/share/doc) against
#     `pdftotext -layout`: running lines left, body words lost, a word diff
#   - the selection of a terminal read aloud: narrel-read-selection to the
#     first audio; language identification's accuracy on real paragraphs of
#     the five languages and its time per paragraph and per 1 MB
#   - word prediction: keystroke savings on held-out text, time per key, key
#     echo (bench/prediction/run-prediction-bench.sh)
#   - steering a reading at the sound server: next/previous sentence to the
#     target's first sound, pause to silence, resume to sound, a speed change
#     to the new audio, the word highlight's lag; the pause at paragraph ends
#     against espeak-ng's own command on a Debian reference page
# Needs a sound server: the one of $PULSE_SERVER, else a private one started
# the way the test command does (scripts/test-env.sh). The suite is installed
# into a temporary device root and runs at its real periods.
#
#   bench/suite/run-benchmarks.sh [build folder] [idle seconds, default 300]
set -euo pipefail

src=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$src/build-bench}
idle=${2:-300}

cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DNARREL_SANITIZE=OFF -DNARREL_TESTS=OFF \
  -DNARREL_BENCH=ON >/dev/null
cmake --build "$build" --target narrel-engine-bench narrel-reading-bench narrel-steering-bench bench_settings bench_text bench_pronunciation bench_extract bench_extract_manuals narrel-suite-bench \
  narrel-ocr-bench narrel-open bench_langid narrel-read-selection narrel_package narrel-install narrel-provision narrel-reg \
  narrel-tts narrel-stop narrel-phrases-bench >/dev/null

work=$(mktemp -d "${TMPDIR:-/tmp}/narrel-bench-XXXXXX")
started_env=0
cleanup() {
  # Only the programs of this device root: their executables lie under it.
  local p exe
  for p in /proc/[0-9]*; do
    exe=$(readlink "$p/exe" 2>/dev/null) || continue
    case $exe in "$work/device/"*) kill "${p#/proc/}" 2>/dev/null || true ;; esac
  done
  [ "$started_env" = 1 ] && narrel_env_stop
  rm -rf "$work"
}
trap cleanup EXIT

if [ -z "${PULSE_SERVER:-}" ] || ! pactl info >/dev/null 2>&1; then
  # shellcheck source=../../scripts/test-env.sh
  source "$src/scripts/test-env.sh"
  narrel_env_start >/dev/null
  started_env=1
fi
export NARREL_PULSE_MONITOR=${NARREL_PULSE_MONITOR:-narrel_null.monitor}
export QT_QPA_PLATFORM=offscreen
export NARREL_DEVICE_ROOT=$work/device
export NARREL_PERIOD_SCALE=1
mkdir -p "$NARREL_DEVICE_ROOT"
bin=$build/bin
log=$work/bench.log

echo "Measuring; this takes about $((idle + 600)) seconds." >&2

# 1. Document to WAV against espeak-ng on 1, 2, 4 and all cores; the engine's cancel.
bash "$src/bench/suite/convert-cores.sh" "$bin" "$work/convert" 3 >"$work/convert.txt" 2>>"$log"
bash "$src/bench/suite/encode-formats.sh" "$bin" "$work/encode" 1 >"$work/encode.txt" 2>>"$log"
"$bin/narrel-engine-bench" 5 0 >"$work/engine.txt" 2>>"$log"
abort_line=$(grep -A1 '^TTS_Abort' "$work/engine.txt" | tail -n1)
abort_ms=$(sed -n 's/^  median *\([0-9.]*\) ms, max *\([0-9.]*\) ms.*/\1/p' <<<"$abort_line")
abort_max=$(sed -n 's/^  median *\([0-9.]*\) ms, max *\([0-9.]*\) ms.*/\2/p' <<<"$abort_line")

# How documents are read: durations of the audio written.
"$bin/narrel-reading-bench" >"$work/reading.txt" 2>>"$log"
flow=$(sed -n 's/^  ratio wrapped\/flat: \([0-9.]*\).*/\1/p' "$work/reading.txt")
license_engine=$(sed -n 's/^  engine *\([0-9.]*\) s$/\1/p' "$work/reading.txt")
license_espeak=$(sed -n 's/^  espeak-ng *\([0-9.]*\) s .*/\1/p' "$work/reading.txt")
license_ratio=$(sed -n 's/^  ratio engine\/espeak-ng: \([0-9.]*\).*/\1/p' "$work/reading.txt")
speeds=$(sed -n 's/^  speed *\([0-9]*\) *\([0-9.]*\) s .*/\1:\2/p' "$work/reading.txt" | tr '\n' ' ')
speeds_ok=$(sed -n 's/^  strictly decreasing: \([a-z]*\); largest deviation \([0-9.]*\) %.*/\1 \2/p' "$work/reading.txt")
speeds_decreasing=${speeds_ok%% *}
speeds_deviation=${speeds_ok##* }

# spd-say only where it is installed; it can only play, so it is timed playing
# the first 200 words to the null sink.
if command -v spd-say >/dev/null 2>&1; then
  text=$(printf 'Heute scheint die Sonne über dem kleinen Garten. %.0s' $(seq 1 25))
  t0=$(date +%s.%N)
  spd-say -w -l de -e <<<"$text" >/dev/null 2>&1 || true
  t1=$(date +%s.%N)
  spd=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.0f ms playing 200 words", (b - a) * 1000 }')
else
  spd="not installed (speech-dispatcher is not in Debian's default set); not measured"
fi

# Steering a reading, at the sound server; paragraph pauses on a reference page as plain text.
page=/usr/share/debian-reference/ch01.en.html
if [ -r "$page" ] && command -v pandoc >/dev/null 2>&1; then
  pandoc -f html -t plain "$page" -o "$work/page.txt" 2>>"$log" || true
fi
"$bin/narrel-steering-bench" 10 "$work/page.txt" >"$work/steering.txt" 2>>"$log" || true

# 2. The installed suite at its real periods, reading without asking.
key='SOFTWARE\Korvex-GMBH\Narrel'
"$bin/narrel-reg" set "$key" ValSpeak dword $((0x0E323232)) >/dev/null
"$bin/narrel-reg" set "$key" ValUsedLang dword 1 >/dev/null
"$bin/narrel-reg" set "$key" ValWaitStart dword 5 >/dev/null
bash "$src/scripts/install-suite.sh" "$build" >>"$log" 2>&1
sleep 20 # the start-up delay (5 s) and the service's start-up notice (8 s), and a little more
"$bin/narrel-suite-bench" idle "$idle" >"$work/idle.txt" 2>>"$log"
idle_load=$(cut -d' ' -f1 /proc/loadavg)
"$bin/narrel-suite-bench" first-audio 5 >"$work/first.txt" 2>>"$log" || true
"$bin/narrel-suite-bench" typed 20 >"$work/typed.txt" 2>>"$log" || true
"$bin/narrel-suite-bench" resume >"$work/resume.txt" 2>>"$log" || true
figure() { sed -n "s/^figure $1 //p" "$2"; }
cores=$(figure convert_cores "$work/convert.txt")
svc_rss=$(figure idle_rss_mb_Narrel_Service "$work/idle.txt")
svc_cpu=$(figure idle_cpu_pct_Narrel_Service "$work/idle.txt")
mon_rss=$(figure idle_rss_mb_Narrel_Monitor "$work/idle.txt")
mon_cpu=$(figure idle_cpu_pct_Narrel_Monitor "$work/idle.txt")
today_rss=$(figure idle_rss_mb_Narrel_Today "$work/idle.txt")
today_cpu=$(figure idle_cpu_pct_Narrel_Today "$work/idle.txt")
first=$(figure first_audio_ms "$work/first.txt")
typed_median=$(figure typed_median_ms "$work/typed.txt")
typed_max=$(figure typed_max_ms "$work/typed.txt")
typed_runs=$(figure typed_runs "$work/typed.txt")
resume_lost=$(figure resume_lost "$work/resume.txt")
resume_repeated=$(figure resume_repeated "$work/resume.txt")
"$bin/narrel-suite-bench" stop 5 "$bin/narrel-stop" >"$work/stop.txt" 2>>"$log" || true
stop_ms=$(figure stop_ms "$work/stop.txt")
stop_max=$(figure stop_max_ms "$work/stop.txt")
"$bin/narrel-suite-bench" selection 5 "$NARREL_DEVICE_ROOT/Korvex-GMBH/Quillon/narrel-read-selection" \
  >"$work/selection.txt" 2>>"$log" || true
selection_ms=$(figure selection_ms "$work/selection.txt")
selection_max=$(figure selection_max_ms "$work/selection.txt")
"$bin/narrel-phrases-bench" 20 >"$work/phrases.txt" 2>>"$log" || true
phrase_median=$(figure phrase_median_ms "$work/phrases.txt")
phrase_max=$(figure phrase_max_ms "$work/phrases.txt")
phrase_runs=$(figure phrase_runs "$work/phrases.txt")

# 3. Registry latency and text preparation throughput (Google Benchmark).
"$bin/bench_settings" --benchmark_format=csv 2>>"$log" >"$work/settings.csv"
"$bin/bench_text" --benchmark_format=csv 2>>"$log" >"$work/text.csv"
"$bin/bench_pronunciation" >"$work/pronunciation.txt" 2>>"$log"

# 4. Document extraction (one core).
"$bin/bench_extract" "$work/extract" >"$work/extract.txt" 2>>"$log"
pdf_ms=$(figure pdf_extract_ms "$work/extract.txt")
pdftotext_ms=$(figure pdftotext_ms "$work/extract.txt")
pdf_ratio=$(figure pdf_ratio "$work/extract.txt")
epub_ms=$(figure epub_extract_ms "$work/extract.txt")
epub_kb=$(awk '$2 == "epub_bytes" { printf "%.0f", $3 / 1024 }' "$work/extract.txt")
epub_text_kb=$(awk '$2 == "epub_text_bytes" { printf "%.0f", $3 / 1024 }' "$work/extract.txt")
rm -rf "$work/extract"
"$bin/bench_extract_manuals" >"$work/manuals.txt" 2>>"$log" || true
manuals=$(figure manuals "$work/manuals.txt")
manuals_left=$(figure manuals_running_left "$work/manuals.txt")
manuals_lost=$(figure manuals_lost_pct "$work/manuals.txt")
manuals_words=$(figure manuals_body_words "$work/manuals.txt")

# 5b. Text recognition of scans; the real pages are Debian's PDF manuals, unpacked.
mkdir -p "$work/manuals"
manuals=""
for gz in /usr/share/doc/bzip2/manual.pdf.gz /usr/share/doc/fontconfig/fontconfig-user.pdf.gz; do
  [ -f "$gz" ] || continue
  out="$work/manuals/$(basename "$gz" .gz)"
  gunzip -c "$gz" >"$out" && manuals="$manuals${manuals:+:}$out"
done
NARREL_MANUALS=$manuals OMP_THREAD_LIMIT=1 "$bin/narrel-ocr-bench" "$bin/narrel-open" "$work/ocr" recall bands cores memory manuals sound \
  2>>"$log" | grep -v '^Detected .* diacritics' >"$work/ocr.txt" || true
rm -rf "$work/ocr"
# 5. Language identification on the reference paragraphs (accuracy, speed).
"$bin/bench_langid" >"$work/langid.txt" 2>>"$log" || true
langid_right=$(figure langid_worst_right_pct "$work/langid.txt")
langid_wrong=$(figure langid_worst_wrong_pct "$work/langid.txt")
langid_us=$(figure langid_us_per_paragraph "$work/langid.txt")
langid_mb=$(figure langid_ms_per_mb "$work/langid.txt")
langid_paragraphs_mb=$(figure langid_paragraphs_ms_per_mb "$work/langid.txt")
cpu_us() { awk -F, -v n="\"$1\"" '$1 == n { printf "%.1f", $4 }' "$work/settings.csv"; }
mbps() { awk -F, -v n="\"$1\"" '$1 == n { printf "%.0f", $6 / 1048576 }' "$work/text.csv"; }
real_us() { awk -F, -v n="\"$1\"" '$1 == n { printf "%.1f", $3 }' "$work/settings.csv"; }

meets() { awk -v v="$1" -v g="$2" -v op="$3" 'BEGIN { if (v == "") { print "n/a"; exit }
  ok = (op == "<=") ? (v <= g) : (v < g); print ok ? "yes" : "NO" }'; }

row() { printf '| %-44s | %-30s | %-12s | %-4s |\n' "$1" "$2" "$3" "$4"; }
echo
echo "Narrel benchmarks, $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores, release build in $build"
echo "load average (1, 5, 15 min) before the conversions: $(figure convert_load_before "$work/convert.txt"), after: $(figure convert_load_after "$work/convert.txt")"
echo
row "figure" "measured" "goal" "met"
row "--------------------------------------------" "------------------------------" "------------" "----"
if [ "$(figure convert_text "$work/convert.txt")" = none ]; then
  row "document to WAV, 20,000 German words" "not measured: no German text" "" ""
else
  for n in $(figure convert_counts "$work/convert.txt"); do
    r=$(figure "ratio_$n" "$work/convert.txt")
    goal="" met=""
    if [ "$n" = "$cores" ] && [ "$n" -ge 8 ]; then
      goal="<= 0.25"
      met=$(meets "$r" 0.25 '<=')
    elif [ "$n" = 2 ]; then
      goal="<= 0.6"
      met=$(meets "$r" 0.6 '<=')
    elif [ "$n" = 1 ]; then
      goal="<= 1.0"
      met=$(meets "$r" 1.0 '<=')
    fi
    row "document to WAV, 20,000 German words, $n core$([ "$n" = 1 ] || echo s)" \
      "$(figure "convert_ms_$n" "$work/convert.txt") / $(figure "espeak_ms_$n" "$work/convert.txt") ms" "" ""
    row "  ratio narrel-tts / espeak-ng -v de -f -w" "$r (median of 3)" "$goal" "$met"
  done
  same=$(figure convert_identical "$work/convert.txt")
  row "  files of every core count identical" "$same" "yes" "$([ "$same" = yes ] && echo yes || echo NO)"
fi
if [ "$(figure encode_text "$work/encode.txt")" != none ]; then
  for format in mp3 ogg opus flac m4b; do
    for n in $(figure encode_counts "$work/encode.txt"); do
      r=$(figure "encode_${format}_ratio_$n" "$work/encode.txt")
      goal="" met=""
      if [ "$format" != ogg ] && [ "$format" != m4b ] && [ "$n" = 8 ]; then
        goal="<= 0.25"
        met=$(meets "$r" 0.25 '<=')
      elif [ "$format" != ogg ] && [ "$format" != m4b ] && [ "$n" = 2 ]; then
        goal="<= 0.6"
        met=$(meets "$r" 0.6 '<=')
      fi
      row "document to ${format^^}, $n core$([ "$n" = 1 ] || echo s), ours / pipeline" \
        "$(figure "encode_${format}_ms_$n" "$work/encode.txt") / $(figure "encode_${format}_pipe_ms_$n" "$work/encode.txt") ms = $r" "$goal" "$met"
    done
    fraction=$(figure "encode_${format}_fraction" "$work/encode.txt")
    goal="" met=""
    case $format in
    mp3) goal="<= 1/7" met=$(meets 7 "${fraction#1/}" '<=') ;;
    opus) goal="<= 1/12" met=$(meets 12 "${fraction#1/}" '<=') ;;
    esac
    row "  ${format^^} size against the WAV" "$fraction ($(figure "encode_${format}_bytes" "$work/encode.txt") bytes)" "$goal" "$met"
    same=$(figure "encode_${format}_identical" "$work/encode.txt")
    row "  ${format^^} files of every core count identical" "$same" "yes" "$([ "$same" = yes ] && echo yes || echo NO)"
    row "  ${format^^} peak memory, all cores" "$(figure "encode_${format}_peak_mb" "$work/encode.txt") MB" "" ""
  done
  for n in $(figure encode_counts "$work/encode.txt"); do
    row "document to WAV (same run), $n core$([ "$n" = 1 ] || echo s)" "$(figure "encode_wav_ms_$n" "$work/encode.txt") ms" "" ""
  done
fi
row "  spd-say" "${spd:0:30}" "" ""
row "first audio after the job's fixed waits" "${first:-?} ms (median of 5)" "< 150 ms" "$(meets "$first" 150 '<')"
row "typed text during a document: median" "${typed_median:-?} ms (${typed_runs:-?} hand-overs)" "< 100 ms" "$(meets "$typed_median" 100 '<')"
row "typed text during a document: maximum" "${typed_max:-?} ms" "< 150 ms" "$(meets "$typed_max" 150 '<')"
row "resume after a kill at 60 %: sentences lost" "${resume_lost:-?}" "0" "$(meets "$resume_lost" 0 '<=')"
row "resume after a kill at 60 %: repeated" "${resume_repeated:-?}" "<= 1" "$(meets "$resume_repeated" 1 '<=')"
row "phrase during a document: median" "${phrase_median:-?} ms (${phrase_runs:-?} phrases)" "< 150 ms" "$(meets "$phrase_median" 150 '<')"
row "phrase during a document: maximum" "${phrase_max:-?} ms" "< 150 ms" "$(meets "$phrase_max" 150 '<')"
row "cancel to silence (TTS_Abort)" "${abort_ms:-?} ms (max ${abort_max:-?})" "< 50 ms" "$(meets "$abort_ms" 50 '<')"
row "stop command to silence (narrel-stop)" "${stop_ms:-?} ms (max ${stop_max:-?})" "< 100 ms" "$(meets "$stop_ms" 100 '<')"
steer() { figure "$1" "$work/steering.txt"; }
row "next sentence to its first sound: median" "$(steer next_median_ms) ms (10 runs)" "< 150 ms" "$(meets "$(steer next_median_ms)" 150 '<')"
row "next sentence to its first sound: maximum" "$(steer next_max_ms) ms" "< 250 ms" "$(meets "$(steer next_max_ms)" 250 '<')"
row "previous sentence to its first sound: median" "$(steer previous_median_ms) ms (max $(steer previous_max_ms))" "< 150 ms" "$(meets "$(steer previous_median_ms)" 150 '<')"
row "pause to silence" "$(steer pause_median_ms) ms (max $(steer pause_max_ms))" "< 50 ms" "$(meets "$(steer pause_max_ms)" 50 '<')"
row "resume to sound" "$(steer resume_median_ms) ms (max $(steer resume_max_ms))" "< 150 ms" "$(meets "$(steer resume_max_ms)" 150 '<')"
row "speed change to audio at the new rate" "$(steer speed_median_ms) ms (max $(steer speed_max_ms))" "< 300 ms" "$(meets "$(steer speed_max_ms)" 300 '<')"
row "word highlight lag: median" "$(steer highlight_lag_median_ms) ms" "< 60 ms" "$(meets "$(steer highlight_lag_median_ms)" 60 '<')"
row "word highlight lag: maximum" "$(steer highlight_lag_max_ms) ms" "< 120 ms" "$(meets "$(steer highlight_lag_max_ms)" 120 '<')"
para=$(steer paragraph_pause_ms)
para_espeak=$(steer paragraph_pause_espeak_ms)
row "paragraph pause, median (reference page)" "${para:-?} ms, espeak-ng ${para_espeak:-?} ms" ">= espeak-ng" "$(awk -v a="$para" -v b="$para_espeak" 'BEGIN { if (a == "" || b == "") print "n/a"; else print (a >= b) ? "yes" : "NO" }')"
row "idle Narrel_Service, ${idle} s: resident memory" "${svc_rss:-?} MB" "< 40 MB" "$(meets "$svc_rss" 40 '<')"
row "idle Narrel_Service: CPU" "${svc_cpu:-?} % of a core" "< 0.2 %" "$(meets "$svc_cpu" 0.2 '<')"
row "  machine while idle: cores, load (1 min)" "$(nproc) cores, load ${idle_load:-?}" "" ""
row "idle Narrel_Monitor: resident memory" "${mon_rss:-?} MB" "" ""
row "idle Narrel_Monitor: CPU" "${mon_cpu:-?} % of a core" "" ""
row "idle Today screen with Narrel_Today: memory" "${today_rss:-?} MB" "" ""
row "idle Today screen with Narrel_Today: CPU" "${today_cpu:-?} % of a core" "" ""
ls_fresh=$(real_us BM_LoadSettings/kept:0)
ls_kept=$(real_us BM_LoadSettings/kept:1)
vs_fresh=$(real_us BM_LoadSpeechWord/kept:0)
vs_kept=$(real_us BM_LoadSpeechWord/kept:1)
fifth() { awk -v f="$1" 'BEGIN { if (f == "") print ""; else printf "%.1f", f / 5 }'; }
row "registry: LoadSettings, fresh connection" "${ls_fresh} us" "" ""
row "registry: LoadSettings, kept connection" "${ls_kept} us" "<= $(fifth "$ls_fresh") us" "$(meets "$ls_kept" "$(fifth "$ls_fresh")" '<=')"
row "registry: load ValSpeak, fresh connection" "${vs_fresh} us" "" ""
row "registry: load ValSpeak, kept connection" "${vs_kept} us" "<= $(fifth "$vs_fresh") us" "$(meets "$vs_kept" "$(fifth "$vs_fresh")" '<=')"
row "registry: save ValAlive" "$(real_us BM_SaveAlive) us" "" ""
row "PrepareText, TXT 1 MB" "$(mbps BM_PrepareTxt/1) MB/s" "" ""
row "PrepareText, HTML 1 MB" "$(mbps BM_PrepareHtml/1) MB/s" "" ""
pron_ms=$(figure pronunciation_total_ms "$work/pronunciation.txt")
row "1 MB TXT with 1,000 dictionary entries" "${pron_ms:-?} ms (median of 7)" "< 100 ms" "$(meets "$pron_ms" 100 '<')"
row "3 paragraphs wrapped at 60 / flat (audio)" "${flow:-?}" "<= 1.02" "$(meets "$flow" 1.02 '<=')"
row "GPL-3 prepared: engine / espeak-ng -v en" "${license_engine:-?} / ${license_espeak:-?} s" "" ""
row "  ratio engine / espeak-ng (audio)" "${license_ratio:-?}" "<= 1.03" "$(meets "$license_ratio" 1.03 '<=')"
row "speeds 20..500: largest deviation from 100/s" "${speeds_deviation:-?} %" "< 20 %" "$(meets "$speeds_deviation" 20 '<')"
row "  strictly decreasing" "${speeds_decreasing:-?}" "yes" "$([ "$speeds_decreasing" = yes ] && echo yes || echo NO)"
row "PDF of 300 pages to text (one core)" "${pdf_ms:-?} ms" "" ""
row "  pdftotext on the same file" "${pdftotext_ms:-?} ms" "" ""
row "  ratio extraction / pdftotext (median of 3)" "${pdf_ratio:-?}" "<= 1.5" "$(meets "$pdf_ratio" 1.5 '<=')"
row "EPUB of ${epub_kb:-?} KB (${epub_text_kb:-?} KB XHTML) to text" "${epub_ms:-?} ms (median of 5)" "< 500 ms" "$(meets "$epub_ms" 500 '<')"
row "PDF manuals (${manuals:-?}): running lines left" "${manuals_left:-?}" "0" "$(meets "$manuals_left" 0 '<=')"
row "  body words lost against pdftotext -layout" "${manuals_lost:-?} % of ${manuals_words:-?}" "< 0.5 %" "$(meets "$manuals_lost" 0.5 '<')"
row "selection command to first audio" "${selection_ms:-?} ms (max ${selection_max:-?})" "< 300 ms" "$(meets "$selection_ms" 300 '<')"
row "language found: worst language right" "${langid_right:-?} %" ">= 97 %" "$(awk -v v="$langid_right" 'BEGIN { print (v != "" && v >= 97) ? "yes" : "NO" }')"
row "language found: worst language wrong" "${langid_wrong:-?} %" "<= 0.5 %" "$(meets "$langid_wrong" 0.5 '<=')"
row "language identification per paragraph" "${langid_us:-?} us" "< 1000 us" "$(meets "$langid_us" 1000 '<')"
row "language identification of a 1 MB document" "${langid_mb:-?} ms" "< 50 ms" "$(meets "$langid_mb" 50 '<')"
row "  and of its paragraphs, as the service reads" "${langid_paragraphs_mb:-?} ms" "< 50 ms" "$(meets "$langid_paragraphs_mb" 50 '<')"
echo
echo "Audio durations at the speeds (speed:seconds): $speeds"
echo
echo "PDF manuals against pdftotext -layout, with the word diff of the stretches that lose words:"
grep -v '^figure ' "$work/manuals.txt" || true
[ "${#spd}" -gt 30 ] && echo && echo "spd-say: $spd"
echo
grep -h -e '^each hand-over' -e '^typed text' -e '^resume after' -e '^each phrase' -e '^phrase during' \
  "$work/typed.txt" "$work/resume.txt" "$work/phrases.txt" 2>/dev/null || true
echo
echo "Steering a reading, each run in ms from the command (the target's sound found in the recording, with how well"
echo "its opening matched, 1 = the same loudness over time):"
grep -v '^figure ' "$work/steering.txt" || true
echo
echo "Language identification per language (measured share):"
sed -n '/^measured share/,/^$/p' "$work/langid.txt"
"$src/bench/prediction/run-prediction-bench.sh" "$build" || echo "word prediction figures: not measured"
echo
echo "Text recognition of scans (narrel-ocr-bench; goals: recall >= 98 % at 300 dpi and on the manuals, >= 97 % at"
echo "150 dpi; 10 pages on 8 cores <= 0.3 x tesseract page by page, on 2 <= 0.65; 500 pages within 10 % of 10 pages'"
echo "peak memory, <= 150 MB a worker; first sound of a 10-page scan <= 3 s after narrel-open on 8 cores, of a"
echo "100-page scan no later; the tesseract command runs with OMP_THREAD_LIMIT=1, on one core):"
cat "$work/ocr.txt"
echo
echo "Repeat with: bench/suite/run-benchmarks.sh [build folder] [idle seconds]"
