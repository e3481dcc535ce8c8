#!/usr/bin/env bash
# Builds the Japanese corpus (once, into the build directory) and runs codec_bench.
# Usage: bench/codec_bench.sh [BUILD_DIR] [benchmark flags...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
shift || true
corpus=$build/bench/codec-corpus
if [ ! -s "$corpus/corpus.jis" ]; then
  echo "building the corpus in $corpus" >&2
  /usr/bin/python3 "$root/bench/codec_corpus.py" "$corpus.tmp"
  rm -rf "$corpus" && mv "$corpus.tmp" "$corpus"
fi
cmake --build "$build" --target codec_bench -j2 >/dev/null
ZEL_CODEC_CORPUS=$corpus exec "$build/bench/codec_bench" "$@"
