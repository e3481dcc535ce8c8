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

. "$here/serverlib.sh"

running() { [ -f "$pidfile" ] && kill -0 "$(cat "$pidfile")" 2>/dev/null; }
failed() {
  cat "$dir/stdout.log" >&2 2>/dev/null || true
  exit 1
}
launch_plain() {
  PYTHONPATH=$here setsid /usr/bin/python3 -m aiosmtpd -n -l "127.0.0.1:$1" \
    -c rawsink.RawDir "$out" >"$dir/stdout.log" 2>&1 </dev/null &
  echo "$!" >"$pidfile"
}
launch_tls() {
  PYTHONPATH=$here setsid /usr/bin/python3 "$here/rawsink.py" "$out" "$certs" "$1" "$2" \
    >"$dir/stdout.log" 2>&1 </dev/null &
  echo "$!" >"$pidfile"
}

case $cmd in
start)
  if ! running; then
    mkdir -p "$out"
    start_on_ports "$dir/port" 1 launch_plain || failed
  fi
  echo "$(cat "$dir/port") $out"
  ;;
start-tls)
  certs=$(cd "${3:?$usage}" && pwd)
  if ! running; then
    mkdir -p "$out"
    start_on_ports "$dir/ports" 2 launch_tls || failed
  fi
  echo "$(cat "$dir/ports") $out"
  ;;
stop)
  if running; then
    stop_pid "$(cat "$pidfile")"
  fi
  rm -f "$pidfile"
  ;;
*)
  echo "$usage" >&2; exit 2 ;;
esac
