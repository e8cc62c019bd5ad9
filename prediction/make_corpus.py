#!/usr/bin/env python3
"""Training text for a prediction model: the running text of manual pages (or
HTML pages) in lower case, one sentence a line, with every word that the language's word list
does not know left out together with the run it stands in (so no n-gram joins
words that were never neighbours).

make_corpus.py --words WORDLIST --out OUT [--max-words N] SOURCE_DIR...
"""
import argparse
import gzip
import html
import os
import re
import sys

ESCAPE = re.compile(r"\\(f\[[A-Za-z]*\]|f\(..|f.|\(..|\*\(..|\*\[[^\]]*\]|\*.|s[-+]?\d|[&|^!%~0:/,cdeE\-\\ ])")
TAG = re.compile(r"<[^>]*>")
TOKEN = re.compile(r"[^\W\d_]+|[.!?;:]", re.UNICODE)
END = {".", "!", "?", ";", ":"}
TEXT_MACROS = {"B", "I", "BI", "BR", "IB", "IR", "RB", "RI", "SM", "SB", "SH", "SS", "TP", "IP", "HP", "PP", "LP", "P"}


def roff_lines(data):
    for line in data.splitlines():
        if line.startswith((".", "'")):
            parts = line[1:].split(None, 1)
            if not parts or parts[0] not in TEXT_MACROS or len(parts) < 2:
                continue
            line = parts[1].replace('"', " ")
        yield ESCAPE.sub(" ", line)


def html_lines(data):
    data = re.sub(r"(?is)<(script|style|pre|code|screen)[^>]*>.*?</\1>", " ", data)
    for line in TAG.sub(" ", data).splitlines():
        yield html.unescape(line)


def sources(dirs):
    for top in dirs:
        for root, _, files in sorted(os.walk(top)):
            for name in sorted(files):
                yield os.path.join(root, name)


def read(path):
    opener = gzip.open if path.endswith(".gz") else open
    try:
        with opener(path, "rb") as f:
            raw = f.read()
    except OSError:
        return None
    for enc in ("utf-8", "latin-1"):
        try:
            return raw.decode(enc)
        except UnicodeDecodeError:
            pass
    return None


def known(word, words):
    return word in words or word.lower() in words or word.capitalize() in words


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--words", required=True)
    p.add_argument("--out", required=True)
    p.add_argument("--max-words", type=int, default=0)
    p.add_argument("dirs", nargs="+")
    a = p.parse_args()
    with open(a.words, encoding="utf-8", errors="replace") as f:
        words = {w.strip() for w in f if w.strip() and "'" not in w[:1]}
    total = 0
    with open(a.out + ".part", "w", encoding="utf-8") as out:
        for path in sources(a.dirs):
            data = read(path)
            if data is None:
                continue
            lines = html_lines(data) if path.endswith((".html", ".htm")) else roff_lines(data)
            run = []
            for line in lines:
                for tok in TOKEN.findall(line):
                    if tok in END or not known(tok, words) or len(tok) > 40:
                        if len(run) > 1:
                            out.write(" ".join(run).lower() + "\n")
                            total += len(run)
                        run = []
                    else:
                        run.append(tok)
            if len(run) > 1:
                out.write(" ".join(run).lower() + "\n")
                total += len(run)
            if a.max_words and total >= a.max_words:
                break
    os.replace(a.out + ".part", a.out)
    print(f"{a.out}: {total} words", file=sys.stderr)


if __name__ == "__main__":
    main()
