#!/usr/bin/env bash
# Checks that the suite's programs and libraries reach files only through the
# platform layer (platform/Files.h, Device.h): no raw open, openat, fopen,
# creat, sf_open on a path (sf_open_fd on a descriptor the platform opened is
# fine), QFile, std::ifstream/ofstream/fstream, opendir, rename, or
# std::filesystem's directory_iterator, remove, rename and copy outside
# platform/. Only the platform opens without blocking, refuses what is not a
# regular file of the device, and writes under a temporary name.
#
# Checked: engine, service, shared, config, monitor, today, setup, shell,
# extract with their tools, ocr, prediction and phrases. Not checked:
# platform/ itself, tests/, bench/ and fuzz/, which build their fixtures on
# the host directly.
# Usage: check-file-access.sh (from anywhere in the tree)
set -euo pipefail
cd "$(dirname "$0")/.."

folders=(engine service shared config monitor today setup shell extract ocr prediction phrases)

# A call that opens, lists, renames, copies or removes a file by itself.
w='[:alnum:]_' # inside brackets: a character of a name
calls="(^|[^$w])(open|openat|fopen|creat|sf_open|opendir|rename)[[:space:]]*\("
classes="(^|[^$w])(QFile|QSaveFile|QDirIterator|ifstream|ofstream|fstream)([^$w]|$)"
filesystem="directory_iterator|(fs|filesystem)::(remove|remove_all|rename|copy|copy_file)[[:space:]]*\("
pattern="$calls|$classes|$filesystem"

# What may stay: "file glob|regular expression of the line|why". Each entry
# names its reason; a path that is no device file is the only good one.
allowed=(
  'shell/installer/Installer.cpp|directory_iterator\(package|the package folder is a host folder of the build, outside the device and trusted; its files enter the device through CopyHostFileInto'
  '*|"/proc/|the kernel'\''s process information, not a file of the device'
  '*|"/dev/null"|the null device, not a file of the device'
  'ocr/PageSource.cpp|fopen\(path\.c_str\(\), "rb"\)|a recognition worker reads the document it was handed as an in-memory file (/proc/self/fd), which the platform layer read from the device'
  'prediction/WordPredictor.cpp|config\.open\(\)|the word predictor reads its configuration from a file: a private temporary file of the host, not a file of the device'
)

is_allowed() {
  local file=$1 line=$2 entry glob regex
  for entry in "${allowed[@]}"; do
    glob=${entry%%|*}
    regex=${entry#*|}
    regex=${regex%%|*}
    # shellcheck disable=SC2053 # the glob is meant to match
    if [[ "$file" == $glob ]] && [[ "$line" =~ $regex ]]; then
      return 0
    fi
  done
  return 1
}

failed=0
hits=0
while IFS= read -r hit; do
  file=${hit%%:*}
  rest=${hit#*:}
  number=${rest%%:*}
  line=${rest#*:}
  # Comments and includes are no calls: drop a line comment, skip block-comment lines.
  code=$(sed -E 's,(^|[[:space:]])//.*$,,' <<<"$line")
  [[ "$code" =~ ^[[:space:]]*(\*|/\*|#include) ]] && continue
  [[ "$code" =~ $pattern ]] || continue
  hits=$((hits + 1))
  is_allowed "$file" "$code" && continue
  echo "check-file-access: $file:$number: reaches a file around the platform layer (use platform/Files.h):" >&2
  echo "    $(sed -E 's/^[[:space:]]+//' <<<"$line")" >&2
  failed=1
done < <(git ls-files -- "${folders[@]/%//}" | grep -E '\.(c|cc|cpp|h|hpp)$' | xargs -r git grep -nE "$pattern" -- || true)

[ "$failed" = 0 ] && echo "File access: every file outside platform/ is reached through the platform ($hits allowed host paths)."
exit "$failed"
