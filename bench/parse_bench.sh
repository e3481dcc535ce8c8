#!/usr/bin/env bash
# Builds and runs parse_bench: each message built to be hard to parse (many encoded-word
# openings, deep or re-declared containers, tiny parts, huge header blocks), 2 MiB unless a
# size is given, parsed in a child process; seconds and peak memory growth over the size.
# Usage: bench/parse_bench.sh [BUILD_DIR] [SIZE_BYTES [CASE_NAME]]
# Last measured (2 MiB, 2 shared cores, a virtual machine; seconds / peak memory growth over
# the message size): word openings 0.07-0.15 / 2.1-2.9, words alternating between two
# charsets 0.61 / 1.2 (one iconv conversion per word; 8 MiB take 2.9 s), unknown charsets
# 0.31 / 2.1, folded subject 0.29 / 1.7, header fields 0.11 / 1.1, nested containers
# 0.03-0.16 / 1.2-2.0, many small entities 0.07 / 1.2, entities without a type 0.10 / 2.0,
# a digest's entities 0.05 / 1.2, many parameters 0.12 / 3.0, open HTML tags 0.19 / 2.3,
# empty lines 0.11 / 2.0, one long base64 line 0.10 / 2.8. Before the walk read byte ranges:
# many small entities 1.4 / 31.9, empty lines 0.9 / 27.0, folded subject 0.66 / 16.0, many
# parameters 0.48 / 14.1, a digest's entities 0.46 / 11.5.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
shift || true
cmake --build "$build" --target parse_bench -j2 >/dev/null
"$build/bench/parse_bench" "$@"
