#!/usr/bin/env python3
"""Training text for a prediction model: the running text of manual pages (or
HTML pages) in lower case, one sentence a line, with every word that the language's word list
does not know left out together with the run it stands in (so no n-gram joins
words that were never neighbours).

make_corpus.py --words WORDLIST --out OUT [--case OUT.tsv] [--max-words N] SOURCE_DIR...
make_corpus.py --add-case OUT.tsv --model MODEL.db

--case also writes how each word is usually written inside a sentence, where
that is not in lower case (the nouns of German: "datei" -> "Datei"); --add-case
puts that table into the model built from the text, as the table _case(word,
shown), which presage does not read and the suite uses to show the words.
"""
import argparse
import gzip
import html
import os
import re
import sqlite3
import sys
from collections import Counter, defaultdict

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


def add_case(tsv, model):
    db = sqlite3.connect(model)
    db.execute("DROP TABLE IF EXISTS _case")
    db.execute("CREATE TABLE _case (word TEXT PRIMARY KEY, shown TEXT)")
    with open(tsv, encoding="utf-8") as f:
        rows = [line.rstrip("\n").split("\t") for line in f if "\t" in line]
    db.executemany("INSERT OR REPLACE INTO _case VALUES (?, ?)", rows)
    db.commit()
    db.close()


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--words")
    p.add_argument("--out")
    p.add_argument("--case")
    p.add_argument("--add-case")
    p.add_argument("--model")
    p.add_argument("--max-words", type=int, default=0)
    p.add_argument("dirs", nargs="*")
    a = p.parse_args()
    if a.add_case:
        add_case(a.add_case, a.model)
        return
    forms = defaultdict(Counter)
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
            start = True
            for line in lines:
                for tok in TOKEN.findall(line):
                    if not start and tok not in END:
                        forms[tok.lower()][tok] += 1
                    start = tok in END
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
    if a.case:
        with open(a.case, "w", encoding="utf-8") as f:
            for word, counts in sorted(forms.items()):
                form, n = counts.most_common(1)[0]
                if form != word and n * 10 >= sum(counts.values()) * 6 and known(form, words):
                    f.write(f"{word}\t{form}\n")
    print(f"{a.out}: {total} words", file=sys.stderr)


if __name__ == "__main__":
    main()
