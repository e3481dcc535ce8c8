#!/usr/bin/env bash
# A private SMTP receiver for the tests (aiosmtpd with scripts/rawsink.py).
#
#   scripts/smtpd.sh start DIR   start the receiver kept in DIR unless it runs already;
#                                prints "PORT OUTDIR"
#   scripts/smtpd.sh start-tls DIR CERTDIR
#                                start the TLS receiver kept in DIR unless it runs already;
#                                prints "STARTTLS_PORT SMTPS_PORT OUTDIR"
#   scripts/smtpd.sh stop DIR    stop either
#
# It listens on 127.0.0.1 only, on a free port chosen at the first start and kept in DIR/port,
# so a test can stop and start it again at the same address. No TLS, no AUTH. Every message
# lands byte for byte in OUTDIR as NAME.eml with its envelope in NAME.json (see rawsink.py).
#
# The TLS receiver (start-tls) has two ports, kept in DIR/ports, with the certificate
# CERTDIR/server.pem and key CERTDIR/server.key (scripts/testca.sh): one that offers STARTTLS
# and one with TLS from the start. Both offer AUTH PLAIN and LOGIN (after STARTTLS on the
# first) for the one test account, user "zeltest" with password "zel-pass:1"; a client may also
# send without logging in. Its NAME.json adds "tls" (true when the session was encrypted) and
# "auth" (the user logged in, or null).
set -euo pipefail

usage="usage: smtpd.sh start|stop DIR | start-tls DIR CERTDIR"
cmd=${1:?$usage}
dir=$(mkdir -p "${2:?$usage}" && cd "$2" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
pidfile=$dir/smtpd.pid
out=$dir/out

running() { [ -f "$pidfile" ] && kill -0 "$(cat "$pidfile")" 2>/dev/null; }
free_port() {
  /usr/bin/python3 -c 'import socket
s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}
listening() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

case $cmd in
start)
  if ! running; then
    mkdir -p "$out"
    started=
    for _ in 1 2 3 4 5; do
      [ -f "$dir/port" ] || free_port >"$dir/port"
      port=$(cat "$dir/port")
      PYTHONPATH=$here setsid /usr/bin/python3 -m aiosmtpd -n -l "127.0.0.1:$port" \
        -c rawsink.RawDir "$out" >"$dir/stdout.log" 2>&1 </dev/null &
      pid=$!
      echo "$pid" >"$pidfile"
      for _ in $(seq 200); do
        listening "$port" && { started=1; break; }
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.05
      done
      [ -n "$started" ] && break
      # Another program took the port: take another one.
      kill -TERM "$pid" 2>/dev/null || true
      while kill -0 "$pid" 2>/dev/null; do sleep 0.05; done
      rm -f "$dir/port"
    done
    if [ -z "$started" ]; then
      cat "$dir/stdout.log" >&2 2>/dev/null || true
      rm -f "$pidfile"
      exit 1
    fi
  fi
  echo "$(cat "$dir/port") $out"
  ;;
start-tls)
  certs=$(cd "${3:?$usage}" && pwd)
  if ! running; then
    mkdir -p "$out"
    started=
    for _ in 1 2 3 4 5; do
      [ -f "$dir/ports" ] || echo "$(free_port) $(free_port)" >"$dir/ports"
      read -r p1 p2 <"$dir/ports"
      PYTHONPATH=$here setsid /usr/bin/python3 "$here/rawsink.py" "$out" "$certs" "$p1" "$p2" \
        >"$dir/stdout.log" 2>&1 </dev/null &
      pid=$!
      echo "$pid" >"$pidfile"
      for _ in $(seq 200); do
        listening "$p1" && listening "$p2" && { started=1; break; }
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.05
      done
      [ -n "$started" ] && break
      kill -TERM "$pid" 2>/dev/null || true
      while kill -0 "$pid" 2>/dev/null; do sleep 0.05; done
      rm -f "$dir/ports"
    done
    if [ -z "$started" ]; then
      cat "$dir/stdout.log" >&2 2>/dev/null || true
      rm -f "$pidfile"
      exit 1
    fi
  fi
  echo "$(cat "$dir/ports") $out"
  ;;
stop)
  if running; then
    pid=$(cat "$pidfile")
    kill -TERM "$pid"
    while kill -0 "$pid" 2>/dev/null; do sleep 0.05; done
  fi
  rm -f "$pidfile"
  ;;
*)
  echo "$usage" >&2; exit 2 ;;
esac
