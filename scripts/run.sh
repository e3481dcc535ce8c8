#!/usr/bin/env bash
# Installs what is missing, builds, starts the private MariaDB store (reusing it when it runs
# or exists), prepares the store and the settings on first use, puts zelmail into the desktop's
# menu and starts zelmail.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${ZEL_BUILD_DIR:-$root/build}
state=${ZEL_STATE_DIR:-${XDG_STATE_HOME:-$HOME/.local/state}/zelmail}

"$root/scripts/packages.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build"

bin=$build/bin
sock=$("$root/scripts/mariadb.sh" start "$state/mariadb")
me=$(id -un)
mariadb --no-defaults --socket="$sock" -u"$me" \
  -e "CREATE DATABASE IF NOT EXISTS zel DEFAULT CHARACTER SET sjis"
# The connection settings go into zel.ini once; later runs keep what the user changed.
grep -qi '^DBName=' "$bin/zel.ini" 2>/dev/null || "$bin/zelctl" init-store "$sock" zel "$me"
new_store=$(mariadb --no-defaults --socket="$sock" -u"$me" -N \
  -e "SELECT COUNT(*)=0 FROM information_schema.tables WHERE table_schema='zel' AND table_name='mail'")
"$bin/zelctl" init-tables --if-empty
if [ "$new_store" = 1 ]; then
  # A few sample folders and messages for a first look; sample.sql says how to remove them.
  mariadb --no-defaults --socket="$sock" -u"$me" --default-character-set=sjis zel < "$bin/sample.sql"
fi
mkdir -p "$bin/log" "$bin/tenp"
# A desktop menu entry and icon for this user, pointing at this command.
"$root/scripts/desktop-entry.sh"
exec "$bin/zelmail"
