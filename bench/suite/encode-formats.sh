#!/usr/bin/env bash
# Conversion of the 20,000-word German text (german-text.sh) into each
# compressed format, as whole processes on 1, 2, 8 and all cores (taskset, on
# the idlest cores of the moment): narrel-tts --format against what a user
# would run instead on the same cores and text, espeak-ng -w followed by the
# format's own encoder (lame, ffmpeg's Vorbis encoder, opusenc, flac, ffmpeg's
# AAC encoder into MP4) with the
# suite's quality settings, and against the suite's own WAV. Median of RUNS
# runs each. Checks that the files of every core count are identical and
# prints each file's size against the WAV's, and the peak resident memory of
# one conversion on all cores (/usr/bin/time), which must not grow with the
# book. Prints "figure NAME VALUE" lines.
#
#   bench/suite/encode-formats.sh BIN_DIR WORK_DIR [RUNS, default 1]
set -euo pipefail

bin=$1
work=$2
runs=${3:-1}
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$work/device/Voices/BENCH_DE"
printf 'voice = de\nrate = 175\npitch = 50\n' >"$work/device/Voices/BENCH_DE/voice.vdf"
if ! "$here/german-text.sh" "$work/device/text.txt" 20000; then
  echo "figure encode_text none"
  exit 0
fi
iconv -f WINDOWS-1252 -t UTF-8 "$work/device/text.txt" >"$work/text-utf8.txt"
export NARREL_DEVICE_ROOT=$work/device

cores=$(nproc)
counts=(1)
for n in 2 8 "$cores"; do
  [ "$n" -le "$cores" ] && [ "$n" -gt "${counts[-1]}" ] && counts+=("$n")
done
echo "figure encode_cores $cores"
echo "figure encode_counts ${counts[*]}"

idlest() {
  local n=$1 a b
  a=$(grep '^cpu[0-9]' /proc/stat)
  sleep 1
  b=$(grep '^cpu[0-9]' /proc/stat)
  paste <(echo "$a") <(echo "$b") | awk '{ k = NF / 2; print $(k + 5) - $5, substr($1, 4) }' |
    sort -rn | head -n "$n" | awk '{ print $2 }' | paste -sd, -
}
seconds() { local t0 t1; t0=$(date +%s.%N); "$@" >/dev/null 2>&1; t1=$(date +%s.%N); awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", b - a }'; }
median() { tr ' ' '\n' | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# What a user runs instead: the synthesiser's WAV, then the encoder.
pipeline() {
  local format=$1 wav=$work/espeak.wav
  espeak-ng -v de -f "$work/text-utf8.txt" -w "$wav"
  case $format in
  mp3) lame --quiet --abr 40 -m m "$wav" "$work/pipe.mp3" ;;
  ogg) ffmpeg -v error -y -i "$wav" -c:a libvorbis -q:a 3 "$work/pipe.ogg" ;;
  opus) opusenc --quiet --bitrate 24 "$wav" "$work/pipe.opus" ;;
  flac) flac --silent -f -5 -o "$work/pipe.flac" "$wav" ;;
  m4b) ffmpeg -v error -y -i "$wav" -c:a aac -b:a 48k -f ipod "$work/pipe.m4b" ;;
  esac
}

for n in "${counts[@]}"; do
  set=$(idlest "$n")
  t=()
  for ((r = 0; r < runs; r++)); do
    t+=("$(seconds taskset -c "$set" "$bin/narrel-tts" -v '\Voices\BENCH_DE\' --format wav -w "\\out-$n.wav" -f '\text.txt')")
  done
  echo "figure encode_wav_ms_$n $(echo "${t[*]}" | median | awk '{ printf "%.0f", $1 * 1000 }')"
done
wav_bytes=$(stat -c %s "$work/device/out-1.wav")
echo "figure encode_wav_bytes $wav_bytes"

for format in mp3 ogg opus flac m4b; do
  first="" identical=yes
  for n in "${counts[@]}"; do
    set=$(idlest "$n")
    ours=() theirs=()
    for ((r = 0; r < runs; r++)); do
      ours+=("$(seconds taskset -c "$set" "$bin/narrel-tts" -v '\Voices\BENCH_DE\' --format "$format" -w "\\out-$n.$format" -f '\text.txt')")
      theirs+=("$(seconds taskset -c "$set" bash -c "$(declare -f pipeline); work='$work'; pipeline $format")")
    done
    o=$(echo "${ours[*]}" | median)
    p=$(echo "${theirs[*]}" | median)
    echo "figure encode_${format}_ms_$n $(awk -v a="$o" 'BEGIN { printf "%.0f", a * 1000 }')"
    echo "figure encode_${format}_pipe_ms_$n $(awk -v a="$p" 'BEGIN { printf "%.0f", a * 1000 }')"
    echo "figure encode_${format}_ratio_$n $(awk -v a="$o" -v b="$p" 'BEGIN { printf "%.3f", a / b }')"
    sum=$(md5sum <"$work/device/out-$n.$format" | cut -d' ' -f1)
    [ -z "$first" ] && first=$sum
    [ "$sum" = "$first" ] || identical=no
  done
  bytes=$(stat -c %s "$work/device/out-1.$format")
  echo "figure encode_${format}_bytes $bytes"
  echo "figure encode_${format}_pipe_bytes $(stat -c %s "$work/pipe.$format")"
  echo "figure encode_${format}_fraction 1/$(awk -v a="$wav_bytes" -v b="$bytes" 'BEGIN { printf "%.1f", a / b }')"
  echo "figure encode_${format}_identical $identical"
  if [ -x /usr/bin/time ]; then
    /usr/bin/time -f '%M' -o "$work/peak.txt" "$bin/narrel-tts" -v '\Voices\BENCH_DE\' --format "$format" \
      -w "\\peak.$format" -f '\text.txt' >/dev/null 2>&1
    echo "figure encode_${format}_peak_mb $(awk '{ printf "%.0f", $1 / 1024 }' "$work/peak.txt")"
  fi
  rm -f "$work/device"/out-*."$format" "$work/device/peak.$format"
done
