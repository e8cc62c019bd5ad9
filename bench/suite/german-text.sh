#!/usr/bin/env bash
# Writes a German text of real prose for the conversion benchmark: the German
# manual pages of dpkg and apt, which a Debian system carries, as plain
# paragraphs (the lines of at least six words of the formatted pages), cut
# after WORDS words, in Windows-1252. The text is made from the machine's own
# files at each run and is not kept in the repository. Fails when the pages
# give fewer words.
#
#   bench/suite/german-text.sh OUT [WORDS, default 20000]
set -euo pipefail
export LC_ALL=C

out=$1
words=${2:-20000}
pages=(man1/dpkg.1 man1/dpkg-deb.1 man1/dpkg-query.1 man1/dpkg-divert.1 man1/dpkg-split.1
  man1/dpkg-statoverride.1 man1/dpkg-trigger.1 man8/apt.8 man8/apt-get.8 man8/apt-cache.8 man8/apt-mark.8
  man8/apt-config.8 man8/apt-secure.8 man5/apt.conf.5 man5/apt_preferences.5 man5/sources.list.5)
# The pipe's start ends early once enough words have been taken.
set +o pipefail
for page in "${pages[@]}"; do
  file=/usr/share/man/de/$page.gz
  [ -f "$file" ] || continue
  # One paragraph a line (a very long line length), without the page's head and foot.
  zcat "$file" | groff -k -Tutf8 -man -P-cbou -rLL=5000n 2>/dev/null | sed '1d;$d' | sed 's/^[[:space:]]*//' |
    awk 'NF >= 6 { print; print "" }'
done | iconv -f UTF-8 -t WINDOWS-1252//TRANSLIT |
  awk -v max="$words" '
    n >= max { exit }
    NF == 0 { print; next }
    { line = ""; for (i = 1; i <= NF && n < max; i++) { line = line (i > 1 ? " " : "") $i; n++ } print line }' >"$out"
[ "$(awk '{ n += NF } END { print n + 0 }' "$out")" -eq "$words" ]
