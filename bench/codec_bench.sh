#!/usr/bin/env bash
# Builds the Japanese corpora (once, into the build directory), runs codec_bench (in-process,
# against glibc iconv) and then compares whole processes: zelctl conv against the iconv
# program on the dense corpus.
# Usage: bench/codec_bench.sh [BUILD_DIR] [benchmark flags...]
# Last measured (2 shared cores, a virtual machine, busy: ratios moved by up to 0.1 between
# runs; best CPU time, ours / iconv, dense corpus, whole process): UTF-8->SJIS 0.26,
# EUC-JP->SJIS 0.30, JIS->SJIS 0.24, SJIS->SJIS 0.19, SJIS->JIS 0.19, SJIS->EUC-JP 0.17,
# EUC-JP->JIS 0.18, JIS->EUC-JP 0.19, jcode to SJIS 0.21-0.25, to-sjis UTF-8 0.28, JIS 0.23,
# EUC-JP 0.30; start-up on empty input 3.6-6 ms against iconv's 3-4.5 ms, as zelctl conv loads
# only the C++ runtime (detection counts over blocks of 16 bytes, 1.5 GB/s on EUC-JP in
# process, and after the first ISO-2022-JP escape passes over plain blocks whole).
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
