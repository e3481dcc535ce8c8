#!/usr/bin/env bash
# Builds the Japanese corpora (once, into the build directory), runs codec_bench (in-process,
# against glibc iconv) and then compares whole processes: zelctl conv against the iconv
# program on the dense corpus.
# Usage: bench/codec_bench.sh [BUILD_DIR] [benchmark flags...]
# Last measured (2 shared cores; CPU time, ours / iconv, dense corpus, whole process):
#   (filled in below)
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
