#!/bin/sh
# zelctl fetch against the private MariaDB and Dovecot: the new messages and the status on
# standard output, exit 0 when every account ended ":Ok", 1 when one did not, 2 for bad usage.
# usage: fetch_test.sh PATH_TO_ZELCTL PATH_TO_INITTBL_SQL
#   (ZEL_TEST_DB_SOCKET, ZEL_TEST_POP3_PORT and ZEL_TEST_POP3_DIR name the servers)
set -u
sock=${ZEL_TEST_DB_SOCKET:-}
port=${ZEL_TEST_POP3_PORT:-}
mailroot=${ZEL_TEST_POP3_DIR:-}
[ -n "$sock" ] && [ -n "$port" ] && [ -n "$mailroot" ] ||
  { echo "ZEL_TEST_DB_SOCKET or ZEL_TEST_POP3_PORT is not set: no servers to test against"; exit 77; }
me=$(id -un)
db=zelctl_fetch_$$
user=zelctl_fetch_$$
work=$(mktemp -d "${TMPDIR:-/tmp}/zelctl-fetch.XXXXXX")
sql() { mariadb --no-defaults --socket="$sock" -u"$me" -N -e "$1"; }
trap 'sql "DROP DATABASE IF EXISTS $db"; rm -rf "$work" "$mailroot/$user"' EXIT
failed=0
fail() { echo "FAIL: $*"; failed=1; }

cp "$1" "$work/zelctl"
cp "$2" "$work/inittbl.sql"
zelctl=$work/zelctl

"$zelctl" fetch --account >/dev/null 2>&1
[ $? -eq 2 ] || fail "fetch --account without N: exit status is not 2"
"$zelctl" fetch extra >/dev/null 2>&1
[ $? -eq 2 ] || fail "fetch with an unknown argument: exit status is not 2"

sql "CREATE DATABASE $db DEFAULT CHARACTER SET sjis"
"$zelctl" init-store "$sock" "$db" "$me" >/dev/null || fail "init-store"
"$zelctl" init-tables >/dev/null || fail "init-tables"
mkdir -p "$work/log" "$work/tenp"

for sub in "" /new /cur /tmp; do mkdir -p "$mailroot/$user$sub"; chmod 0777 "$mailroot/$user$sub"; done
deliver() {
  printf 'From: a@example.jp\r\nSubject: %s\r\nDate: Mon, 1 Jan 2024 10:00:0%s +0900\r\nMessage-ID: <%s.%s@example.jp>\r\n\r\nbody\r\n' \
    "$1" "$2" "$2" "$$" >"$mailroot/$user/tmp/m$2"
  chmod 0666 "$mailroot/$user/tmp/m$2"
  mv "$mailroot/$user/tmp/m$2" "$mailroot/$user/new/m$2"
}
deliver "=?UTF-8?B?5pel5pys6Kqe?=" 1   # "日本語"
deliver "plain" 2

# The first start's pop0 is not an account until the records are rewritten: replace it by an
# account whose password is "secret123" in the scrambled form older files hold (keyed by "a"),
# and a second account whose server does not answer.
crlf=$(printf '\r')
grep -a -v '^pop0=' "$work/zel.ini" >"$work/zel.ini.new"
printf 'Pop0=acct|127.0.0.1|%s|%s|%s|0|0|\r\nPop1=dead|127.0.0.1|%s||1|0|0|\r\n' \
  "$user" aNmWaPmaOmaKsaMeaJqaCgaJr "$port" "$user" >>"$work/zel.ini.new"
mv "$work/zel.ini.new" "$work/zel.ini"

"$zelctl" fetch --account 0 >"$work/out" 2>"$work/err"
rc=$?
[ $rc -eq 0 ] || { fail "fetch --account 0: exit $rc"; cat "$work/err"; }
printf '1\t日本語\n2\tplain\nacct:Ok\n' | cmp -s - "$work/out" || { fail "fetch --account 0 printed:"; cat "$work/out"; }
[ "$(sql "SELECT COUNT(*) FROM $db.mail")" = 2 ] || fail "not two messages stored"
grep -q '^\*\*1\*\*' "$work/log/header.log" || fail "the header log lacks message 1"

# Every account: the second cannot connect (nothing listens on its port).
deliver "third" 3
"$zelctl" fetch >"$work/out" 2>"$work/err"
rc=$?
[ $rc -eq 1 ] || fail "fetch with a dead account: exit $rc, expected 1"
printf '3\tthird\nacct:Ok/dead:接続ｴﾗｰ(接続拒否)\n' | cmp -s - "$work/out" || { fail "fetch printed:"; cat "$work/out"; }
grep -q '^zelctl fetch: dead: ' "$work/err" || fail "the reason for the dead account is not on stderr"

[ $failed -eq 0 ] && echo "all zelctl fetch checks passed"
exit $failed
