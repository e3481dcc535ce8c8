#!/usr/bin/env bash
# Installs what is missing, builds, starts the servers the tests need, runs the whole test
# suite and stops the servers again.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${ZEL_BUILD_DIR:-$root/build}

"$root/scripts/packages.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build"
fuzzbuild=${build}-fuzz
CC=clang CXX=clang++ cmake -S "$root" -B "$fuzzbuild" -G Ninja -DZEL_BUILD_FUZZ=ON \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$fuzzbuild"

state=$(mktemp -d "${TMPDIR:-/tmp}/zeltest.XXXXXX")
# The POP3 server reads the mail under $state as another user: let it pass.
chmod 0711 "$state"
cleanup() {
  "$root/scripts/dovecot.sh" stop "$state/dovecot" || true &
  "$root/scripts/dovecot.sh" stop "$state/dovecot-tls" || true &
  "$root/scripts/smtpd.sh" stop "$state/smtpd" || true &
  "$root/scripts/smtpd.sh" stop "$state/smtpd-tls" || true &
  "$root/scripts/galera.sh" stop "$state/galera" || true &
  "$root/scripts/mariadb.sh" stop "$state/mariadb" || true
  wait
  rm -rf "$state"
}
trap cleanup EXIT
certs=$("$root/scripts/testca.sh" "$state/certs")
# The cluster starts in the background (some 30 s, most of it node 2's copy of node 1's
# data) while the other servers start.
"$root/scripts/galera.sh" start "$state/galera" >"$state/galera.out" 2>"$state/galera.err" &
galera=$!
sock=$("$root/scripts/mariadb.sh" start "$state/mariadb")
pop3=$("$root/scripts/dovecot.sh" start "$state/dovecot")
read -r pop3port pop3dir <<<"$pop3"
pop3tls=$("$root/scripts/dovecot.sh" start "$state/dovecot-tls" --tls "$certs")
read -r pop3stlsport pop3sport pop3tlsdir <<<"$pop3tls"
smtp=$("$root/scripts/smtpd.sh" start "$state/smtpd")
read -r smtpport smtpout <<<"$smtp"
smtptls=$("$root/scripts/smtpd.sh" start-tls "$state/smtpd-tls" "$certs")
read -r starttlsport smtpsport smtptlsout <<<"$smtptls"

wait $galera || { cat "$state/galera.err"; exit 1; }
read -r galera1 galera2 <"$state/galera.out"

mkdir -m 700 "$state/run"
export ZEL_TEST_DB_SOCKET=$sock
# A two-node Galera cluster: the sockets of node 1 and node 2, one store replicated on both
# (see scripts/galera.sh).
export ZEL_TEST_GALERA_SOCKETS="$galera1 $galera2"
# Dovecot on 127.0.0.1:ZEL_TEST_POP3_PORT; user U's maildir is ZEL_TEST_POP3_DIR/U
# (see scripts/dovecot.sh for the users and passwords).
export ZEL_TEST_POP3_PORT=$pop3port ZEL_TEST_POP3_DIR=$pop3dir
# A second Dovecot with TLS by the test authority's certificate: STLS offered on
# ZEL_TEST_POP3_STLS_PORT, TLS from the start on ZEL_TEST_POP3S_PORT; the same users, maildirs
# under ZEL_TEST_POP3_TLS_DIR and its log at ZEL_TEST_POP3_TLS_DIR/../dovecot.log.
export ZEL_TEST_POP3_STLS_PORT=$pop3stlsport ZEL_TEST_POP3S_PORT=$pop3sport
export ZEL_TEST_POP3_TLS_DIR=$pop3tlsdir
# The SMTP receiver on 127.0.0.1:ZEL_TEST_SMTP_PORT keeps every message it receives in
# ZEL_TEST_SMTP_OUT (see scripts/smtpd.sh); tests that stop it start one of their own.
export ZEL_TEST_SMTP_PORT=$smtpport ZEL_TEST_SMTP_OUT=$smtpout
# The TLS receiver with the certificate of ZEL_TEST_CA_DIR: STARTTLS on
# ZEL_TEST_SMTP_STARTTLS_PORT, TLS from the start on ZEL_TEST_SMTPS_PORT, AUTH for the test
# account on both; messages in ZEL_TEST_SMTP_TLS_OUT (see scripts/smtpd.sh).
export ZEL_TEST_SMTP_STARTTLS_PORT=$starttlsport ZEL_TEST_SMTPS_PORT=$smtpsport
export ZEL_TEST_SMTP_TLS_OUT=$smtptlsout
# A certificate authority of the tests: ca.pem, and server.pem with server.key for 127.0.0.1
# (see scripts/testca.sh).
export ZEL_TEST_CA_DIR=$certs
export QT_QPA_PLATFORM=offscreen
export XDG_RUNTIME_DIR=$state/run XDG_DATA_HOME=$state/data
unset DISPLAY
# A private session bus with an unlocked keyring, so the credential tests meet a real
# Secret Service.
dbus-run-session -- sh -c '
  printf %s zeltest | gnome-keyring-daemon --unlock --components=secrets >/dev/null &&
  ctest --test-dir "$1" --output-on-failure -j2 --timeout 600' sh "$build"

# A short run of every decoder fuzzer: no crash, no out-of-bounds access, no input that
# takes unbounded time or memory.
fuzz_seconds=${ZEL_FUZZ_SECONDS:-20}
while read -r f; do
  [ -n "$f" ] || continue
  mkdir -p "$state/corpus/$f"
  seeds=()
  [ -d "$root/fuzz/corpus/$f" ] && seeds=("$root/fuzz/corpus/$f")
  echo "fuzzing $f for ${fuzz_seconds}s"
  # An input that takes seconds or hundreds of MB is a finding too: the decoders take time and
  # memory in proportion to their input, a few ms and MB at this length.
  "$fuzzbuild/bin/$f" -max_total_time="$fuzz_seconds" -max_len=4096 -rss_limit_mb=512 -timeout=10 \
    "$state/corpus/$f" "${seeds[@]}" > "$state/$f.log" 2>&1 ||
    { tail -n 60 "$state/$f.log"; echo "fuzzer $f failed"; exit 1; }
done < "$fuzzbuild/fuzzers.txt"
echo "all tests passed"
