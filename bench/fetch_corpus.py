#!/usr/bin/python3
"""Builds the mail corpus of the receiving benchmark (fetch_bench.sh).

COUNT messages as Japanese mail arrives: bodies in ISO-2022-JP (7bit), Shift_JIS (base64),
EUC-JP (8bit), UTF-8 (base64) and UTF-8 (quoted-printable) in turn, subjects, senders and
attachment names as MIME encoded words, about 20 KB of dense Japanese text per message
(mostly kanji and kana, lines of 20-60 characters), and one message in ten multi-part with a
base64 attachment of a few tens of KB. A fixed seed makes every run write the same bytes.

Usage: fetch_corpus.py OUTDIR [COUNT]   (default 1000)
Writes OUTDIR/00001.eml ... with LF line ends, as a maildir keeps mail.
"""

import base64
import os
import quopri
import random
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from codec_corpus import jis_chars  # noqa: E402

rnd = random.Random(20261215)


def pick(seq):  # random() alone is stable across Python versions
    return seq[int(rnd.random() * len(seq))]


LEVEL1 = jis_chars(range(0x30, 0x50))
LEVEL2 = jis_chars(range(0x50, 0x75))
HIRA = jis_chars([0x24])
KATA = jis_chars([0x25])
PUNCT = list("、。、。「」・（）ー！？")
ASCII_WORDS = ["mail", "2024", "OK", "http", "ID", "PC", "No.", "10", "MB", "SQL", "PDF",
               "12:30", "TEL", "USB"]
NAMES = ["山田太郎", "佐藤花子", "鈴木一郎", "高橋美咲", "田中健二", "伊藤さくら", "渡辺誠",
         "中村由美", "小林翔太", "加藤恵子", "営業部", "総務課", "システム管理者"]


def token():
    x = rnd.random()
    if x < 0.40:
        return "".join(pick(LEVEL2) if rnd.random() < 0.12 else pick(LEVEL1)
                       for _ in range(1 + int(rnd.random() * 4)))
    if x < 0.78:
        return "".join(pick(HIRA) for _ in range(1 + int(rnd.random() * 3)))
    if x < 0.83:
        return "".join(pick(KATA) for _ in range(2 + int(rnd.random() * 4)))
    if x < 0.95:
        return pick(PUNCT)
    return " " + pick(ASCII_WORDS) + " "


def line(lo=20, hi=60):
    want = lo + int(rnd.random() * (hi - lo + 1))
    s = ""
    while len(s) < want:
        s += token()
    return s[:want]


def text(sjis_bytes):
    lines, size = [], 0
    while size < sjis_bytes:
        s = line()
        lines.append(s)
        size += len(s.encode("cp932")) + 1
    return "\n".join(lines) + "\n"


# Body codes: (charset name, Python codec, transfer encoding).
CODES = [
    ("ISO-2022-JP", "iso2022_jp", "7bit"),
    ("Shift_JIS", "cp932", "base64"),
    ("EUC-JP", "euc_jp", "8bit"),
    ("UTF-8", "utf-8", "base64"),
    ("UTF-8", "utf-8", "quoted-printable"),
]


def encoded_words(s, charset, codec, q=False):
    """s as encoded words of at most 10 characters each (each ISO-2022-JP word ends in
    ASCII), joined by folding white space."""
    words = []
    for k in range(0, len(s), 10):
        raw = s[k:k + 10].encode(codec)
        if q:
            body = "".join(chr(b) if chr(b).isalnum() and b < 128 else "=%02X" % b for b in raw)
            words.append("=?%s?Q?%s?=" % (charset, body))
        else:
            words.append("=?%s?B?%s?=" % (charset, base64.b64encode(raw).decode("ascii")))
    return "\n ".join(words)


def wrap76(b64):
    return "\n".join(b64[k:k + 76] for k in range(0, len(b64), 76)) + "\n"


def transfer(raw, enc):
    if enc == "base64":
        return wrap76(base64.b64encode(raw).decode("ascii"))
    if enc == "quoted-printable":
        return quopri.encodestring(raw).decode("ascii")
    return raw.decode("latin-1")  # 7bit/8bit: the bytes as they are


def message(i):
    charset, codec, enc = CODES[i % len(CODES)]
    q = enc == "quoted-printable"
    subject = line(8, 24)
    sender = pick(NAMES)
    minutes = i * 7 + int(rnd.random() * 5)
    day, rest = divmod(minutes, 24 * 60)
    date = "%s, %02d Mar 2026 %02d:%02d:%02d +0900" % (
        ("Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat")[day % 7], 1 + day % 28,
        rest // 60, rest % 60, int(rnd.random() * 60))
    head = [
        "Return-Path: <user%d@example.jp>" % (i % 50),
        "Received: from mx%d.example.jp (mx%d.example.jp [192.0.2.%d])\n\tby pop.example.jp"
        " with ESMTP id %08X; %s" % (i % 4, i % 4, i % 250 + 1, i * 2654435761 % 2**32, date),
        "Message-ID: <%d.%08x@bench.example.jp>" % (i, int(rnd.random() * 2**32)),
        "Date: " + date,
        "From: %s <user%d@example.jp>" % (encoded_words(sender, charset, codec, q), i % 50),
        "To: bench@example.jp",
        "Subject: " + encoded_words(subject, charset, codec, q),
        "MIME-Version: 1.0",
    ]
    size = int(4000 + rnd.random() * 32000)  # 20 KB of Shift_JIS on average
    body = transfer(text(size).encode(codec), enc)
    text_type = "Content-Type: text/plain; charset=%s\nContent-Transfer-Encoding: %s" % (
        charset, enc)
    if i % 10 != 9:
        return "\n".join(head) + "\n" + text_type + "\n\n" + body
    boundary = "----=_Part_%d_%08x" % (i, int(rnd.random() * 2**32))
    data = bytes(int(rnd.random() * 256) for _ in range(int(20000 + rnd.random() * 40000)))
    name = encoded_words(line(4, 8) + ".pdf", charset, codec, q)
    return ("\n".join(head) + "\nContent-Type: multipart/mixed;\n boundary=\"%s\"\n\n"
            "This is a multi-part message in MIME format.\n\n--%s\n%s\n\n%s\n--%s\n"
            "Content-Type: application/pdf;\n name=\"%s\"\nContent-Transfer-Encoding: base64\n"
            "Content-Disposition: attachment;\n filename=\"%s\"\n\n%s\n--%s--\n") % (
                boundary, boundary, text_type, body, boundary, name, name,
                wrap76(base64.b64encode(data).decode("ascii")), boundary)


def main():
    outdir = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 1000
    os.makedirs(outdir, exist_ok=True)
    for i in range(count):
        with open(os.path.join(outdir, "%05d.eml" % (i + 1)), "wb") as f:
            f.write(message(i).encode("latin-1"))


if __name__ == "__main__":
    main()
