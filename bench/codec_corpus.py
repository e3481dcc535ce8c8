#!/usr/bin/python3
"""Builds the benchmark corpora, each written in four codes.

corpus.*: Japanese prose from the manual pages of Debian's manpages-ja (/usr/share/man/ja),
troff markup stripped, interleaved with English manual-page text as mail mixes Japanese and
ASCII.
dense.*: dense Japanese text, about 80% kanji and kana in lines of 20-60 characters, about
13 MB in Shift_JIS, drawn from a fixed seed so that every run makes the same bytes.

Usage: codec_corpus.py OUTDIR [MEGABYTES]   (default 13.5 MB of UTF-8 for corpus.*, so that
every code holds at least 10 MB)
Writes OUTDIR/corpus.{utf8,sjis,euc,jis} and OUTDIR/dense.{utf8,sjis,euc,jis}: UTF-8, code
page 932, EUC-JP and ISO-2022-JP. Only characters that all four codes can hold are used, so
the four files of a corpus are the same text.
"""

import glob
import gzip
import os
import random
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


def jis_chars(rows, cells=range(0x21, 0x7F)):
    """The characters of the JIS X 0208 rows given that every code holds."""
    out = []
    for row in rows:
        for cell in cells:
            try:
                ch = bytes([row | 0x80, cell | 0x80]).decode("euc_jp")
            except UnicodeError:
                continue
            if representable(ch) == ch:
                out.append(ch)
    return out


def dense_text(target_sjis_bytes, seed=20240601):
    """Lines of 20-60 characters: kanji (JIS level 1, some level 2), hiragana and katakana
    words, full-width punctuation and a few ASCII words, joined by CR LF."""
    rnd = random.Random(seed)

    def pick(seq):  # random() alone is stable across Python versions
        return seq[int(rnd.random() * len(seq))]

    level1 = jis_chars(range(0x30, 0x50))
    level2 = jis_chars(range(0x50, 0x75))
    hira = jis_chars([0x24])
    kata = jis_chars([0x25])
    punct = list("、。、。「」・（）ー！？")
    ascii_words = ["mail", "From", "Subject", "2024", "OK", "http", "www", "ID", "PC", "CD",
                   "No.", "10", "MB", "zel", "SQL", "GB", "PDF", "12:30", "TEL", "USB"]

    def kanji():
        return pick(level2) if rnd.random() < 0.12 else pick(level1)

    # (weight, token maker): about 42% kanji, 32% hiragana, 9% katakana, 4% punctuation and
    # 13% ASCII characters, line ends not counted.
    makers = [
        (0.40, lambda: "".join(kanji() for _ in range(1 + int(rnd.random() * 4)))),
        (0.38, lambda: "".join(pick(hira) for _ in range(1 + int(rnd.random() * 3)))),
        (0.05, lambda: "".join(pick(kata) for _ in range(2 + int(rnd.random() * 4))) +
         ("ー" if rnd.random() < 0.3 else "")),
        (0.12, lambda: pick(punct)),
        (0.06, lambda: " " + pick(ascii_words) + " "),
    ]
    total = sum(w for w, _ in makers)

    def token():
        x = rnd.random() * total
        for w, make in makers:
            x -= w
            if x < 0:
                return make()
        return makers[-1][1]()

    lines, size = [], 0
    while size < target_sjis_bytes:
        want = 20 + int(rnd.random() * 41)
        line = ""
        while len(line) < want:
            line += token()
        line = line[:want]
        lines.append(line)
        size += len(line.encode("cp932")) + 2
    return "\r\n".join(lines) + "\r\n"


def write_codes(outdir, stem, text):
    for name, codec in (("utf8", "utf-8"), ("sjis", "cp932"), ("euc", "euc_jp"),
                        ("jis", "iso2022_jp")):
        with open(os.path.join(outdir, stem + "." + name), "wb") as f:
            f.write(text.encode(codec))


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
    write_codes(outdir, "corpus", text)
    write_codes(outdir, "dense", dense_text(13 * 1024 * 1024))


if __name__ == "__main__":
    main()
