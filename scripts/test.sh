#!/usr/bin/env bash
# Installs what is missing, builds, starts the servers the tests need, runs the whole test
# suite and stops the servers again.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${ZEL_BUILD_DIR:-$root/build}

"$root/scripts/packages.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build"

state=$(mktemp -d "${TMPDIR:-/tmp}/zeltest.XXXXXX")
cleanup() { "$root/scripts/mariadb.sh" stop "$state/mariadb" || true; rm -rf "$state"; }
trap cleanup EXIT
sock=$("$root/scripts/mariadb.sh" start "$state/mariadb")

mkdir -m 700 "$state/run"
export ZEL_TEST_DB_SOCKET=$sock
export QT_QPA_PLATFORM=offscreen
export XDG_RUNTIME_DIR=$state/run XDG_DATA_HOME=$state/data
unset DISPLAY
# A private session bus with an unlocked keyring, so the credential tests meet a real
# Secret Service.
dbus-run-session -- sh -c '
  printf %s zeltest | gnome-keyring-daemon --unlock --components=secrets >/dev/null &&
  ctest --test-dir "$1" --output-on-failure -j2 --timeout 600' sh "$build"
