#!/usr/bin/env bash
# Builds and runs the mail list benchmark against a private, throw-away MariaDB server: the
# list of a 100,000-message folder, then the quick search for a Japanese word over all its
# bodies, each against the same statement run bare through the client library.
#   bench/store_bench.sh [ROWS [RUNS]]      (build directory: $ZEL_BUILD_DIR or build/)
# The server is this script's own, so it gets a buffer pool that holds the folder
# (ZEL_BENCH_BUFFER_POOL_MB, default 1024; 128 is the server's own default).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${ZEL_BUILD_DIR:-$root/build}

cmake -S "$root" -B "$build" -G Ninja >/dev/null
cmake --build "$build" --target store_list_bench -- -j2 >/dev/null

state=$(mktemp -d "${TMPDIR:-/tmp}/zelbench.XXXXXX")
cleanup() { "$root/scripts/mariadb.sh" stop "$state/mariadb" || true; rm -rf "$state"; }
trap cleanup EXIT
# The server sorts the large folder in temporary files: keep them in its own folder.
mkdir "$state/tmp"
sock=$(TMPDIR=$state/tmp "$root/scripts/mariadb.sh" start "$state/mariadb")
ZEL_BENCH_BUFFER_POOL_MB=${ZEL_BENCH_BUFFER_POOL_MB:-1024} "$build/bench/store_list_bench" "$sock" "$@"
