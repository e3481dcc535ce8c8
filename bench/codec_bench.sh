#!/usr/bin/env bash
# Builds the Japanese corpora (once, into the build directory), runs codec_bench (in-process,
# against glibc iconv) and then compares whole processes: zelctl conv against the iconv
# program on the dense corpus.
# Usage: bench/codec_bench.sh [BUILD_DIR] [benchmark flags...]
# Last measured (2 shared cores, a virtual machine; best CPU time, ours / iconv, dense corpus,
# whole process): UTF-8->SJIS 0.42, EUC-JP->SJIS 0.46, JIS->SJIS 0.41, SJIS->JIS 0.22,
# SJIS->EUC-JP 0.22, EUC-JP->JIS 0.21, JIS->EUC-JP 0.21, jcode to SJIS 0.39-0.40, to-sjis
# UTF-8 0.51, JIS 0.73, EUC-JP 1.04 (detection scans the whole text).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
shift || true
corpus=$build/bench/codec-corpus
if [ ! -s "$corpus/corpus.jis" ] || [ ! -s "$corpus/dense.jis" ]; then
  echo "building the corpora in $corpus" >&2
  /usr/bin/python3 "$root/bench/codec_corpus.py" "$corpus.tmp"
  rm -rf "$corpus" && mv "$corpus.tmp" "$corpus"
fi
cmake --build "$build" --target codec_bench zelctl -j2 >/dev/null
ZEL_CODEC_CORPUS=$corpus "$build/bench/codec_bench" "$@"
/usr/bin/python3 "$root/bench/codec_process.py" "$build/bin/zelctl" "$corpus"
