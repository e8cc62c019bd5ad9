#!/usr/bin/env bash
# Conversion of a 20,000-word German text (german-text.sh) into a WAV file, as
# whole processes on 1, 2, 4 and all cores (taskset, on the idlest cores of
# the moment): narrel-tts against
# espeak-ng's own command on the same cores and the same text, median of RUNS
# paired runs each. Checks that the files of every core count (and so every
# number of workers, all cores by default) are identical. Prints "figure NAME
# VALUE" lines. CORES (a taskset list such as 4-7) keeps both commands on those
# cores, "all cores" then meaning all of them.
#
#   bench/suite/convert-cores.sh BIN_DIR WORK_DIR [RUNS, default 3] [CORES]
set -euo pipefail

bin=$1
work=$2
runs=${3:-3}
pool=${4:-}
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$work/device/Voices/BENCH_DE"
# The same voice and rate as "espeak-ng -v de".
printf 'voice = de\nrate = 175\npitch = 50\n' >"$work/device/Voices/BENCH_DE/voice.vdf"
if ! "$here/german-text.sh" "$work/device/text.txt" 20000; then
  echo "figure convert_text none"
  exit 0
fi
iconv -f WINDOWS-1252 -t UTF-8 "$work/device/text.txt" >"$work/text-utf8.txt"
export NARREL_DEVICE_ROOT=$work/device

if [ -n "$pool" ]; then
  cores=$(taskset -c "$pool" nproc)
else
  cores=$(nproc)
fi
counts=(1)
for n in 2 4 "$cores"; do
  [ "$n" -le "$cores" ] && [ "$n" -gt "${counts[-1]}" ] && counts+=("$n")
done
echo "figure convert_cores $cores"
echo "figure convert_counts ${counts[*]}"
echo "figure convert_load_before $(cut -d' ' -f1-3 /proc/loadavg)"

# The n cores (of CORES when given) that were idlest over the last second, as a
# taskset list: on a shared machine both commands then run where the others'
# work leaves room.
if [ -n "$pool" ]; then
  allowed=,$(taskset -c "$pool" grep Cpus_allowed_list /proc/self/status | awk '{ print $2 }' |
    awk -F, '{ for (i = 1; i <= NF; i++) { n = split($i, r, "-"); for (c = r[1]; c <= r[n]; c++) printf "%d,", c } }')
else
  allowed=,$(grep '^cpu[0-9]' /proc/stat | awk '{ printf "%s,", substr($1, 4) }')
fi
idlest() {
  local n=$1 a b
  a=$(grep '^cpu[0-9]' /proc/stat)
  sleep 1
  b=$(grep '^cpu[0-9]' /proc/stat)
  paste <(echo "$a") <(echo "$b") | awk -v n="$n" -v allowed="$allowed" '{ k = NF / 2; c = substr($1, 4) }
    index(allowed, "," c ",") { print $(k + 5) - $5, c }' |
    sort -rn | head -n "$n" | awk '{ print $2 }' | paste -sd, -
}
seconds() { local t0 t1; t0=$(date +%s.%N); "$@" >/dev/null 2>&1; t1=$(date +%s.%N); awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", b - a }'; }
median() { tr ' ' '\n' | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

first=""
identical=yes
for n in "${counts[@]}"; do
  set=$(idlest "$n")
  ours=() theirs=() ratios=()
  for ((r = 0; r < runs; r++)); do
    e=$(seconds taskset -c "$set" espeak-ng -v de -f "$work/text-utf8.txt" -w "$work/espeak.wav")
    o=$(seconds taskset -c "$set" "$bin/narrel-tts" -v '\Voices\BENCH_DE\' -w "\\out-$n.wav" -f '\text.txt')
    theirs+=("$e") ours+=("$o")
    ratios+=("$(awk -v a="$o" -v b="$e" 'BEGIN { printf "%.3f", a / b }')")
  done
  echo "figure convert_ms_$n $(echo "${ours[*]}" | median | awk '{ printf "%.0f", $1 * 1000 }')"
  echo "figure espeak_ms_$n $(echo "${theirs[*]}" | median | awk '{ printf "%.0f", $1 * 1000 }')"
  echo "figure ratio_$n $(echo "${ratios[*]}" | median)"
  sum=$(md5sum <"$work/device/out-$n.wav" | cut -d' ' -f1)
  [ -z "$first" ] && first=$sum
  [ "$sum" = "$first" ] || identical=no
  rm -f "$work/device/out-$n.wav" "$work/espeak.wav"
done
echo "figure convert_identical $identical"
echo "figure convert_load_after $(cut -d' ' -f1-3 /proc/loadavg)"
