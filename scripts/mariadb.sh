#!/usr/bin/env bash
# A private MariaDB server for zelmail and its tests.
#
#   scripts/mariadb.sh start DIR   start the server whose data lives in DIR (installing it on
#                                  first use) unless it runs already; prints the socket path
#   scripts/mariadb.sh stop DIR    stop it
#
# The server listens on DIR/mysqld.sock only (no TCP). The user running this script gets an
# account of the same name, logging in without a password through unix_socket. The full-text
# engine Mroonga is loaded when its package is installed.
set -euo pipefail

cmd=${1:?usage: mariadb.sh start|stop DIR}
dir=$(mkdir -p "${2:?usage: mariadb.sh start|stop DIR}" && cd "$2" && pwd)
sock=$dir/mysqld.sock
pidfile=$dir/mysqld.pid
me=$(id -un)

running() { [ -f "$pidfile" ] && kill -0 "$(cat "$pidfile")" 2>/dev/null; }

case $cmd in
start)
  if ! running; then
    if [ ! -d "$dir/data/mysql" ]; then
      # Its own temporary folder: two installs at once in /tmp clash on their temporary tables.
      mkdir -p "$dir/tmp"
      args=(--no-defaults --datadir="$dir/data" --tmpdir="$dir/tmp" --auth-root-authentication-method=socket
            --auth-root-socket-user="$me" --skip-test-db)
      [ "$(id -u)" -eq 0 ] && args+=(--user=root)
      mariadb-install-db "${args[@]}" >"$dir/install.log" 2>&1 ||
        { cat "$dir/install.log" >&2; exit 1; }
    fi
    args=(--no-defaults --datadir="$dir/data" --socket="$sock" --skip-networking
          --skip-name-resolve --max-allowed-packet=64M --character-set-server=sjis
          --collation-server=sjis_japanese_ci --innodb-buffer-pool-size=512M
          --tmpdir="$dir/tmp" --pid-file="$pidfile" --log-error="$dir/error.log")
    [ "$(id -u)" -eq 0 ] && args+=(--user=root)
    rm -f "$sock"
    mkdir -p "$dir/tmp"
    setsid /usr/sbin/mariadbd "${args[@]}" >"$dir/stdout.log" 2>&1 < /dev/null &
    pid=$!
    ready=0
    for _ in $(seq 600); do
      mariadb-admin --no-defaults --socket="$sock" -u"$me" ping >/dev/null 2>&1 && { ready=1; break; }
      kill -0 $pid 2>/dev/null || { cat "$dir/error.log" >&2; exit 1; }
      sleep 0.1
    done
    [ "$ready" = 1 ] || { echo "mariadb.sh: the server in $dir did not answer within 60 s" >&2; exit 1; }
    # The full-text engine (Mroonga, package mariadb-plugin-mroonga), loaded once: INSTALL
    # SONAME records it in mysql.plugin, so later starts load it themselves. Without the
    # package the server runs as before and the store keeps its LIKE searches.
    if [ -f "$(mariadb --no-defaults --socket="$sock" -u"$me" -N -B \
               -e "SELECT @@plugin_dir")/ha_mroonga.so" ] &&
       [ "$(mariadb --no-defaults --socket="$sock" -u"$me" -N -B \
               -e "SELECT COUNT(*) FROM information_schema.ENGINES WHERE ENGINE='Mroonga'")" = 0 ]; then
      mariadb --no-defaults --socket="$sock" -u"$me" -e "INSTALL SONAME 'ha_mroonga'" ||
        echo "mariadb.sh: the full-text engine Mroonga could not be loaded (see $dir/error.log)" >&2
    fi
  fi
  echo "$sock"
  ;;
stop)
  if running; then
    pid=$(cat "$pidfile")
    kill -TERM "$pid"
    while kill -0 "$pid" 2>/dev/null; do sleep 0.05; done
  fi
  ;;
*)
  echo "usage: mariadb.sh start|stop DIR" >&2; exit 2 ;;
esac
