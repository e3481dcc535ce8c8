#!/usr/bin/env bash
# Builds the Japanese corpora (once, into the build directory), runs codec_bench (in-process,
# against glibc iconv) and then compares whole processes: zelctl conv against the iconv
# program on the dense corpus.
# Usage: bench/codec_bench.sh [BUILD_DIR] [benchmark flags...]
# Last measured (2 shared cores, a virtual machine, busy: ratios moved by up to 0.1 between
# runs; best CPU time, ours / iconv, dense corpus, whole process): UTF-8->SJIS 0.38,
# EUC-JP->SJIS 0.52, JIS->SJIS 0.36, SJIS->SJIS 0.29, SJIS->JIS 0.22, SJIS->EUC-JP 0.20,
# EUC-JP->JIS 0.30, JIS->EUC-JP 0.18, jcode to SJIS 0.37-0.47, to-sjis UTF-8 0.47, JIS 0.63,
# EUC-JP 0.44 (detection counts over blocks of 16 bytes, 1.5 GB/s on EUC-JP in process).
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
