#!/bin/sh
# zelctl fetch from an account on port 995: TLS from the first byte, the server's certificate
# checked against the system's authorities and those of the CAFile setting (a path relative to
# the program folder), then without the CAFile the account ends as not trusted.
# usage: fetch_tls_test.sh PATH_TO_ZELCTL PATH_TO_INITTBL_SQL PATH_TO_PORT_RELAY_PY
#   (ZEL_TEST_DB_SOCKET, ZEL_TEST_POP3S_PORT, ZEL_TEST_POP3_TLS_DIR and ZEL_TEST_CA_DIR name
#   the servers and the test authority)
# The port is the real 995: zelctl runs in a network namespace of its own (unshare -rn), where
# a relay on 127.0.0.1:995 leads through a Unix socket to the test Dovecot's POP3S port; the
# store is reached by its Unix socket. Skipped (77) without the servers or without namespaces.
set -u
sock=${ZEL_TEST_DB_SOCKET:-}
pop3s=${ZEL_TEST_POP3S_PORT:-}
mailroot=${ZEL_TEST_POP3_TLS_DIR:-}
cadir=${ZEL_TEST_CA_DIR:-}
[ -n "$sock" ] && [ -n "$pop3s" ] && [ -n "$mailroot" ] && [ -n "$cadir" ] ||
  { echo "ZEL_TEST_DB_SOCKET, ZEL_TEST_POP3S_PORT or ZEL_TEST_CA_DIR is not set"; exit 77; }
timeout 10 unshare -rn true 2>/dev/null ||
  { echo "cannot make a network namespace (unshare -rn): nowhere to listen on port 995"; exit 77; }
me=$(id -un)
db=zelctl_fetch_tls_$$
user=zelctl_fetch_tls_$$
relay=$3
work=$(mktemp -d "${TMPDIR:-/tmp}/zelctl-fetch-tls.XXXXXX")
outer=
sql() { mariadb --no-defaults --connect-timeout=10 --socket="$sock" -u"$me" -N -e "$1"; }
trap '[ -z "$outer" ] || kill "$outer"; sql "DROP DATABASE IF EXISTS $db"
  rm -rf "$work" "$mailroot/$user"' EXIT
failed=0
fail() { echo "FAIL: $*"; failed=1; }
# Waits up to 10 s for a file to be written.
await() { i=0; while [ ! -s "$1" ]; do i=$((i + 1)); [ $i -lt 200 ] || return 1; sleep 0.05; done; }

cp "$1" "$work/zelctl"
cp "$2" "$work/inittbl.sql"
cp "$cadir/ca.pem" "$work/test-ca.pem"
sql "CREATE DATABASE $db DEFAULT CHARACTER SET sjis"
"$work/zelctl" init-store "$sock" "$db" "$me" >/dev/null || fail "init-store"
"$work/zelctl" init-tables >/dev/null || fail "init-tables"
mkdir -p "$work/log" "$work/tenp"

for sub in "" /new /cur /tmp; do mkdir -p "$mailroot/$user$sub"; chmod 0777 "$mailroot/$user$sub"; done
deliver() {
  printf 'From: a@example.jp\r\nSubject: %s\r\nDate: Mon, 1 Jan 2024 10:00:0%s +0900\r\nMessage-ID: <%s.%s@tls.example.jp>\r\n\r\nbody\r\n' \
    "$1" "$2" "$2" "$$" >"$mailroot/$user/tmp/m$2"
  chmod 0666 "$mailroot/$user/tmp/m$2"
  mv "$mailroot/$user/tmp/m$2" "$mailroot/$user/new/m$2"
}
deliver "over TLS" 1

# The account "acct" on 127.0.0.1:995, its password "secret123" in the old scrambled form
# (keyed by the name), and the test authority by a path relative to the program folder.
grep -a -v '^pop0=' "$work/zel.ini" >"$work/zel.ini.new"
printf 'Pop0=acct|127.0.0.1|%s|%s|995|0|0|\r\nCAFile=test-ca.pem\r\n' \
  "$user" aNmWaPmaOmaKsaMeaJqaCgaJr >>"$work/zel.ini.new"
mv "$work/zel.ini.new" "$work/zel.ini"

/usr/bin/python3 "$relay" "unix:$work/relay.sock" "tcp:127.0.0.1:$pop3s" "$work/outer.ready" &
outer=$!
await "$work/outer.ready" || fail "the relay to the POP3S port did not start"

# zelctl fetch --account 0 in a namespace where 127.0.0.1:995 leads to the POP3S port;
# its output in $work/out and $work/err, its exit status as ours.
fetch() {
  rm -f "$work/inner.ready"
  timeout 60 unshare -rn sh -c '
    /usr/bin/python3 "$1" --lo-up tcp:127.0.0.1:995 "unix:$2/relay.sock" "$2/inner.ready" &
    r=$!
    trap "kill $r 2>/dev/null" EXIT
    trap "exit 124" TERM
    i=0
    while [ ! -s "$2/inner.ready" ]; do
      i=$((i + 1)); [ $i -lt 200 ] || exit 125; sleep 0.05
    done
    "$2/zelctl" fetch --account 0 >"$2/out" 2>"$2/err"' sh "$relay" "$work"
}

fetch
rc=$?
[ $rc -eq 0 ] || { fail "fetch over POP3S: exit $rc"; cat "$work/err"; }
printf '1\tover TLS\nacct:Ok\n' | cmp -s - "$work/out" || { fail "fetch over POP3S printed:"; cat "$work/out"; }
[ "$(sql "SELECT COUNT(*) FROM $db.mail")" = 1 ] || fail "the message is not stored"
i=0
until grep -a "Login: user=<$user>" "$mailroot/../dovecot.log" | grep -q ', TLS,'; do
  i=$((i + 1)); [ $i -lt 100 ] || { fail "the server's log shows no login over TLS"; break; }
  sleep 0.05
done

# Without the CAFile the test authority is not trusted: nothing is received.
deliver "waits" 2
grep -a -v '^CAFile=' "$work/zel.ini" >"$work/zel.ini.new" && mv "$work/zel.ini.new" "$work/zel.ini"
fetch
rc=$?
[ $rc -eq 1 ] || fail "fetch without the CAFile: exit $rc, expected 1"
printf 'acct:証明書が信頼できません\n' | cmp -s - "$work/out" || { fail "fetch without the CAFile printed:"; cat "$work/out"; }
grep -q '^zelctl fetch: acct: .*TLS' "$work/err" || { fail "no reason on stderr:"; cat "$work/err"; }
[ "$(ls "$mailroot/$user/new" "$mailroot/$user/cur" | grep -c '^m2')" = 1 ] ||
  fail "the second message left the server"
grep -q 'secret123' "$work/out" "$work/err" && fail "the password was printed"

[ $failed -eq 0 ] && echo "all zelctl fetch over TLS checks passed"
exit $failed
