#!/usr/bin/python3
"""Whole-process comparison: `zelctl conv` against the iconv program on the dense corpus,
start-up, reading standard input and writing standard output included.

Usage: codec_process.py ZELCTL CORPUS_DIR [RUNS]
Each command runs RUNS times (default 7) with standard input from the corpus file and
standard output to a file; the best CPU time (user + system) of each is kept, as the machine
may be shared. Prints a table, then one line of the ratios ours / iconv.
"""

import os
import subprocess
import sys

# (label, zelctl conv arguments, corpus file, iconv from, iconv to)
DIRECTIONS = [
    ("UTF-8 -> SJIS", ["from", "utf8"], "dense.utf8", "UTF-8", "CP932"),
    ("EUC-JP -> SJIS", ["from", "euc"], "dense.euc", "EUC-JP", "CP932"),
    ("JIS -> SJIS", ["from", "jis"], "dense.jis", "ISO-2022-JP", "CP932"),
    ("SJIS -> SJIS", ["from", "sjis"], "dense.sjis", "CP932", "CP932"),
    ("UTF-8 -> SJIS (to-sjis)", ["to-sjis"], "dense.utf8", "UTF-8", "CP932"),
    ("EUC-JP -> SJIS (to-sjis)", ["to-sjis"], "dense.euc", "EUC-JP", "CP932"),
    ("JIS -> SJIS (to-sjis)", ["to-sjis"], "dense.jis", "ISO-2022-JP", "CP932"),
    ("SJIS -> JIS (jcode)", ["jcode", "--to", "jis"], "dense.sjis", "CP932", "ISO-2022-JP"),
    ("SJIS -> EUC-JP (jcode)", ["jcode", "--to", "euc"], "dense.sjis", "CP932", "EUC-JP"),
    ("EUC-JP -> SJIS (jcode)", ["jcode", "--to", "sjis"], "dense.euc", "EUC-JP", "CP932"),
    ("JIS -> SJIS (jcode)", ["jcode", "--to", "sjis"], "dense.jis", "ISO-2022-JP", "CP932"),
    ("EUC-JP -> JIS (jcode)", ["jcode", "--to", "jis"], "dense.euc", "EUC-JP", "ISO-2022-JP"),
    ("JIS -> EUC-JP (jcode)", ["jcode", "--to", "euc"], "dense.jis", "ISO-2022-JP", "EUC-JP"),
]


def best_cpu(cmd, source, out, runs):
    """Best user + system time of cmd in milliseconds; exits when cmd fails."""
    best = None
    for _ in range(runs):
        with open(source, "rb") as fin, open(out, "wb") as fout:
            proc = subprocess.Popen(cmd, stdin=fin, stdout=fout)
            _, status, usage = os.wait4(proc.pid, 0)
        if status != 0:
            sys.exit("%s failed (status %d)" % (" ".join(cmd), status))
        cpu = (usage.ru_utime + usage.ru_stime) * 1000
        best = cpu if best is None else min(best, cpu)
    return best


def main():
    zelctl, corpus = sys.argv[1], sys.argv[2]
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 7
    out = os.path.join(corpus, "process.out")
    size = os.path.getsize(os.path.join(corpus, "dense.sjis"))
    print("\nWhole process on the dense corpus (%.1f MB in Shift_JIS), best CPU time of %d runs"
          % (size / 1e6, runs))
    print("  %-26s %9s %9s %7s" % ("", "ours ms", "iconv ms", "ratio"))
    start = {}
    for name, cmd in (("zelctl conv", [zelctl, "conv", "from", "sjis"]),
                      ("iconv", ["iconv", "-f", "CP932", "-t", "CP932"])):
        start[name] = best_cpu(cmd, "/dev/null", out, runs)
    ratios = []
    for label, args, source, src, dst in DIRECTIONS:
        path = os.path.join(corpus, source)
        ours = best_cpu([zelctl, "conv"] + args, path, out, runs)
        theirs = best_cpu(["iconv", "-f", src, "-t", dst], path, out, runs)
        ratios.append((label, ours / theirs))
        print("  %-26s %9.1f %9.1f %7.2f" % (label, ours, theirs, ours / theirs))
    os.remove(out)
    print("  start-up on empty input: zelctl conv %.1f ms, iconv %.1f ms"
          % (start["zelctl conv"], start["iconv"]))
    print("ours/iconv, whole process, dense text: " +
          ", ".join("%s %.2f" % (label, r) for label, r in ratios))


if __name__ == "__main__":
    main()
