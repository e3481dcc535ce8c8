#!/usr/bin/env bash
# Builds and runs parse_bench: each message built to be hard to parse (many encoded-word
# openings, deep or re-declared containers, tiny parts, huge header blocks), 2 MiB unless a
# size is given, parsed in a child process; seconds and peak memory growth over the size.
# Usage: bench/parse_bench.sh [BUILD_DIR] [SIZE_BYTES [CASE_NAME]]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
shift || true
cmake --build "$build" --target parse_bench -j2 >/dev/null
"$build/bench/parse_bench" "$@"
