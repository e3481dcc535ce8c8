#!/usr/bin/env bash
# Builds and runs the full-text benchmark on a store of its own: a private, throw-away MariaDB
# (with the Mroonga engine, scripts/mariadb.sh), ROWS messages of varied Japanese text of
# 2-4 KB (bench/fulltext_fill.h), then bench/fulltext_bench.cpp: the quick search without and
# with the index, the index's build time and size, and what it adds to storing mail.
#   bench/fulltext_bench.sh [ROWS [RUNS]]   (default 100000 3; build directory: $ZEL_BUILD_DIR
#                                            or build/)
# On a store filled by another benchmark, run the program itself:
#   build/bench/fulltext_bench SOCKET DATABASE [RUNS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${ZEL_BUILD_DIR:-$root/build}
rows=${1:-100000}
runs=${2:-3}

cmake -S "$root" -B "$build" -G Ninja >/dev/null
cmake --build "$build" --target fulltext_bench -- -j2 >/dev/null

state=$(mktemp -d "${TMPDIR:-/tmp}/zelftsbench.XXXXXX")
cleanup() { "$root/scripts/mariadb.sh" stop "$state/mariadb" || true; rm -rf "$state"; }
trap cleanup EXIT
mkdir "$state/tmp"
sock=$(TMPDIR=$state/tmp "$root/scripts/mariadb.sh" start "$state/mariadb")
"$build/bench/fulltext_bench" --fill "$sock" zelfts "$rows"
"$build/bench/fulltext_bench" "$sock" zelfts "$runs"
