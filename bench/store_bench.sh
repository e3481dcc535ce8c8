#!/usr/bin/env bash
# Builds and runs the mail list benchmark against a private MariaDB server: the list of a
# large folder (first screen, whole list, resident memory) and the quick search for a
# Japanese word over all its bodies, each against the same statement run bare through the
# client library (bench/store_list_bench.cpp says what each figure is).
#
#   bench/store_bench.sh [ROWS [RUNS]]      ROWS messages (default 100000; 1000000 is the
#                                           target size), RUNS runs of each (default 5)
#
# Build directory: $ZEL_BUILD_DIR or build/. The server is this script's own (in a new
# folder under $TMPDIR), so it gets a buffer pool of ZEL_BENCH_BUFFER_POOL_MB (default 1024;
# 128 is the server's own default).
#
# Reusing the filled store (a million messages take many minutes to generate):
#   ZEL_BENCH_AFTER='CMD'   after the list benchmark, runs CMD (through sh) while the server
#                           and the filled database still exist, with ZEL_BENCH_DB_SOCKET
#                           (the server's socket) and ZEL_BENCH_DB_NAME (the database, tables
#                           of inittbl.sql, ROWS messages in folder 1) in its environment;
#                           then the server is stopped as usual. CMD's exit status is the
#                           script's when the benchmark itself passed.
#   ZEL_BENCH_KEEP=1        leaves the server running and the database in place at the end,
#                           and prints their names; stop it with scripts/mariadb.sh stop DIR.
#   ZEL_BENCH_STATE=DIR     the server's folder (default: a new one, removed at the end unless
#                           kept). A kept folder is started again and its database reused: the
#                           fill is skipped when it holds ROWS messages already.
#   ZEL_BENCH_DB_NAME=NAME  the database (default zelbench).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${ZEL_BUILD_DIR:-$root/build}

cmake -S "$root" -B "$build" -G Ninja >/dev/null
cmake --build "$build" --target store_list_bench -- -j2 >/dev/null

keep=${ZEL_BENCH_KEEP:-0}
if [ -n "${ZEL_BENCH_STATE:-}" ]; then
  state=$ZEL_BENCH_STATE
  mkdir -p "$state"
  own_state=0
else
  state=$(mktemp -d "${TMPDIR:-/tmp}/zelbench.XXXXXX")
  own_state=1
fi
export ZEL_BENCH_DB_NAME=${ZEL_BENCH_DB_NAME:-zelbench}
cleanup() {
  if [ "$keep" = 1 ]; then
    echo "kept: server $state/mariadb (socket $state/mariadb/mysqld.sock), database $ZEL_BENCH_DB_NAME"
    return
  fi
  "$root/scripts/mariadb.sh" stop "$state/mariadb" || true
  [ "$own_state" = 1 ] && rm -rf "$state"
  return 0
}
trap cleanup EXIT
# The server sorts large folders in temporary files: keep them in its own folder.
mkdir -p "$state/tmp"
sock=$(TMPDIR=$state/tmp "$root/scripts/mariadb.sh" start "$state/mariadb")
status=0
# The program keeps the database whenever something comes after it.
ZEL_BENCH_KEEP=$([ "$keep" = 1 ] || [ -n "${ZEL_BENCH_AFTER:-}" ] && echo 1 || echo 0) \
ZEL_BENCH_BUFFER_POOL_MB=${ZEL_BENCH_BUFFER_POOL_MB:-1024} \
  "$build/bench/store_list_bench" "$sock" "$@" || status=$?
if [ -n "${ZEL_BENCH_AFTER:-}" ]; then
  after=0
  ZEL_BENCH_DB_SOCKET=$sock sh -c "$ZEL_BENCH_AFTER" || after=$?
  [ "$status" = 0 ] && status=$after
fi
if [ "$keep" != 1 ] && [ -n "${ZEL_BENCH_AFTER:-}" ]; then
  mariadb --no-defaults --socket="$sock" -u"$(id -un)" \
    -e "DROP DATABASE IF EXISTS $ZEL_BENCH_DB_NAME" || true
fi
exit $status
