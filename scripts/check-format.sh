#!/usr/bin/env bash
# Fails when a C or C++ file of the repository is not formatted with the
# checked-in .clang-format. The version is pinned: another clang-format
# release formats some constructs differently.
set -euo pipefail
cd "$(dirname "$0")/.."
NARREL_CLANG_FORMAT=${NARREL_CLANG_FORMAT:-clang-format-14}
if ! command -v "$NARREL_CLANG_FORMAT" >/dev/null; then
  echo "check-format: $NARREL_CLANG_FORMAT is not installed (Debian package clang-format-14)" >&2
  exit 1
fi
files=()
while IFS= read -r -d '' f; do files+=("$f"); done < <(git ls-files -z -- '*.c' '*.cc' '*.cpp' '*.h' '*.hpp')
if ! "$NARREL_CLANG_FORMAT" --dry-run -Werror "${files[@]}"; then
  echo "check-format: files above are not formatted; run: $NARREL_CLANG_FORMAT -i <file>" >&2
  exit 1
fi
echo "Format: ${#files[@]} C and C++ files formatted."
