#!/usr/bin/python3
"""Builds the benchmark corpus: Japanese prose from the manual pages of Debian's manpages-ja
(/usr/share/man/ja), troff markup stripped, interleaved with English manual-page text as
mail mixes Japanese and ASCII, and written in four codes.

Usage: codec_corpus.py OUTDIR [MEGABYTES]   (default 13.5 MB of UTF-8, so that
every code holds at least 10 MB)
Writes OUTDIR/corpus.utf8, corpus.sjis (code page 932), corpus.euc, corpus.jis
(ISO-2022-JP). Only characters that all four codes can hold are kept, so every file is the
same text.
"""

import glob
import gzip
import os
import re
import sys

FONT = re.compile(r"\\f(\[[^]]*\]|\(..|.)")
ESCAPES = [(r"\-", "-"), (r"\&", ""), (r"\(em", "--"), (r"\(en", "-"), (r"\e", "\\"),
           (r"\,", ""), (r"\/", ""), (r"\ ", " "), (r"\|", ""), (r"\^", "")]


def strip_troff(text):
    out = []
    for line in text.splitlines():
        if line.startswith(".\\\"") or line.startswith("'\\\""):
            continue
        if line.startswith("."):
            words = line.split(None, 1)
            if len(words) == 2 and words[0] in (".SH", ".SS", ".B", ".I", ".BR", ".IR", ".IP", ".TH"):
                line = words[1].replace('"', "")
            else:
                continue
        line = FONT.sub("", line)
        for a, b in ESCAPES:
            line = line.replace(a, b)
        out.append(line)
    return "\n".join(out) + "\n"


def representable(text):
    # Keep the characters that EUC-JP, code page 932 and ISO-2022-JP all hold and give back.
    keep = {}
    for ch in set(text):
        try:
            keep[ch] = all(ch.encode(c).decode(c) == ch for c in ("euc_jp", "cp932", "iso2022_jp"))
        except UnicodeError:
            keep[ch] = False
    return "".join(ch for ch in text if keep[ch])


def pages(pattern):
    for path in sorted(glob.glob(pattern)):
        try:
            with gzip.open(path, "rb") as f:
                yield path, strip_troff(f.read().decode("utf-8", "replace"))
        except (OSError, EOFError):
            continue


def main():
    outdir = sys.argv[1]
    target = int(float(sys.argv[2] if len(sys.argv) > 2 else 13.5) * 1024 * 1024)
    english = {os.path.basename(p): t for p, t in pages("/usr/share/man/man[1-8]/*.gz")}
    parts, size = [], 0
    while size < target:
        before = size
        for path, text in pages("/usr/share/man/ja/man*/*.gz"):
            ja = text.replace("\n", "\r\n")
            en = english.get(os.path.basename(path), "")[:len(ja) // 3].replace("\n", "\r\n")
            for chunk in (ja, en):
                parts.append(chunk)
                size += len(chunk.encode("utf-8"))
            if size >= target:
                break
        if size == before:
            sys.exit("no Japanese manual pages under /usr/share/man/ja (package manpages-ja)")
    text = representable("".join(parts))
    os.makedirs(outdir, exist_ok=True)
    for name, codec in (("utf8", "utf-8"), ("sjis", "cp932"), ("euc", "euc_jp"),
                        ("jis", "iso2022_jp")):
        with open(os.path.join(outdir, "corpus." + name), "wb") as f:
            f.write(text.encode(codec))


if __name__ == "__main__":
    main()
