#!/bin/sh
# Real mail shapes received through Dovecot by zelctl fetch and compared with Python's email
# package (reference_compare.py says how): subjects, senders and bodies.
# usage: reference_test.sh PATH_TO_ZELCTL PATH_TO_INITTBL_SQL FIXTURE_DIR
#   (ZEL_TEST_DB_SOCKET, ZEL_TEST_POP3_PORT and ZEL_TEST_POP3_DIR name the servers)
set -u
sock=${ZEL_TEST_DB_SOCKET:-}
port=${ZEL_TEST_POP3_PORT:-}
mailroot=${ZEL_TEST_POP3_DIR:-}
[ -n "$sock" ] && [ -n "$port" ] && [ -n "$mailroot" ] ||
  { echo "ZEL_TEST_DB_SOCKET or ZEL_TEST_POP3_PORT is not set: no servers to test against"; exit 77; }
here=$(cd "$(dirname "$0")" && pwd)
me=$(id -un)
db=zelctl_ref_$$
user=zelctl_ref_$$
work=$(mktemp -d "${TMPDIR:-/tmp}/zelctl-ref.XXXXXX")
sql() { mariadb --no-defaults --socket="$sock" -u"$me" -N -B -e "$1"; }
trap 'sql "DROP DATABASE IF EXISTS $db"; rm -rf "$work" "$mailroot/$user"' EXIT

cp "$1" "$work/zelctl"
cp "$2" "$work/inittbl.sql"
zelctl=$work/zelctl
sql "CREATE DATABASE $db DEFAULT CHARACTER SET sjis"
"$zelctl" init-store "$sock" "$db" "$me" >/dev/null || { echo "FAIL: init-store"; exit 1; }
"$zelctl" init-tables >/dev/null || { echo "FAIL: init-tables"; exit 1; }
mkdir -p "$work/log" "$work/tenp"

for sub in "" /new /cur /tmp; do mkdir -p "$mailroot/$user$sub"; chmod 0777 "$mailroot/$user$sub"; done
n=0
for f in "$3"/*.eml; do
  n=$((n + 1))
  cp "$f" "$mailroot/$user/tmp/m$n"
  chmod 0666 "$mailroot/$user/tmp/m$n"
  mv "$mailroot/$user/tmp/m$n" "$mailroot/$user/new/m$n"
done

# The password "secret123" in the scrambled form older files hold (keyed by "a").
grep -a -v '^pop0=' "$work/zel.ini" >"$work/zel.ini.new"
printf 'Pop0=acct|127.0.0.1|%s|%s|%s|0|0|\r\n' "$user" aNmWaPmaOmaKsaMeaJqaCgaJr "$port" >>"$work/zel.ini.new"
mv "$work/zel.ini.new" "$work/zel.ini"

failed=0
"$zelctl" fetch >"$work/out" 2>"$work/err" || { echo "FAIL: fetch"; cat "$work/out" "$work/err"; failed=1; }
sql "SELECT HEX(header),HEX(subject),HEX(mailfrom),HEX(body) FROM $db.mail" >"$work/dump"
/usr/bin/python3 "$here/reference_compare.py" "$work/dump" "$3"/*.eml || failed=1
exit $failed
