#!/bin/sh
# zelctl init-store and init-tables against the private MariaDB: zel.ini of the program folder
# gets the connection, the tables are created by the script reading rule, and --if-empty
# leaves a store that has its tables alone.
# usage: init_test.sh PATH_TO_ZELCTL PATH_TO_INITTBL_SQL   (ZEL_TEST_DB_SOCKET names the server)
set -u
sock=${ZEL_TEST_DB_SOCKET:-}
[ -n "$sock" ] || { echo "ZEL_TEST_DB_SOCKET is not set: no server to test against"; exit 77; }
me=$(id -un)
db=zelctl_init_$$
work=$(mktemp -d "${TMPDIR:-/tmp}/zelctl-init.XXXXXX")
sql() { mariadb --no-defaults --socket="$sock" -u"$me" -N -e "$1"; }
trap 'sql "DROP DATABASE IF EXISTS $db"; rm -rf "$work"' EXIT
failed=0
fail() { echo "FAIL: $*"; failed=1; }

# The program folder is the folder of the executable: give the copy one of its own.
cp "$1" "$work/zelctl"
cp "$2" "$work/inittbl.sql"
zelctl=$work/zelctl

"$zelctl" init-store "$sock" "$db" >/dev/null 2>&1
[ $? -eq 2 ] || fail "init-store with two arguments: exit status is not 2"
"$zelctl" init-tables >/dev/null 2>"$work/err"
[ $? -eq 1 ] && grep -q DBName "$work/err" || fail "init-tables without DBName does not say so"

sql "CREATE DATABASE $db DEFAULT CHARACTER SET sjis"
"$zelctl" init-store "$sock" "$db" "$me" || fail "init-store: exit $?"
cr=$(printf '\r')
grep -q "^DBName=$db$cr\$" "$work/zel.ini" || fail "zel.ini lacks DBName=$db"
grep -q "^pop0=default|" "$work/zel.ini" || fail "zel.ini lacks the first-start defaults"

# A line break inside an argument would become a line of its own: refused, zel.ini unchanged.
cp "$work/zel.ini" "$work/zel.ini.before"
nl='
'
"$zelctl" init-store "$sock${nl}DBPasswd=x" "$db" "$me" >/dev/null 2>"$work/err"
[ $? -eq 1 ] || fail "init-store with a line break in HOST: exit status is not 1"
grep -q "line break" "$work/err" || fail "init-store with a line break does not say why"
"$zelctl" init-store "$sock" "$db$cr" "$me" >/dev/null 2>&1
[ $? -eq 1 ] || fail "init-store with a CR in DATABASE: exit status is not 1"
cmp -s "$work/zel.ini" "$work/zel.ini.before" || fail "a refused init-store changed zel.ini"

"$zelctl" init-tables --if-empty || fail "init-tables on a new store: exit $?"
[ "$(sql "SELECT COUNT(*) FROM information_schema.tables WHERE table_schema='$db'")" = 11 ] ||
  fail "not eleven tables"
[ "$(sql "SELECT COUNT(*) FROM information_schema.triggers WHERE trigger_schema='$db' AND trigger_name LIKE 'mail!_list!_a_' ESCAPE '!'")" = 3 ] ||
  fail "mail_list lacks its three triggers"
[ -z "$(sql "SELECT table_comment FROM information_schema.tables WHERE table_schema='$db' AND table_name='mail_list'")" ] ||
  fail "mail_list is not marked complete"
[ "$(sql "SELECT GROUP_CONCAT(d_id ORDER BY d_id) FROM $db.dir")" = "1,2,3,4" ] ||
  fail "folders 1-4 not created"

# A store that has its tables is left alone with --if-empty; without it the script runs again.
sql "DELETE FROM $db.dir WHERE d_id=4"
"$zelctl" init-tables --if-empty || fail "second init-tables --if-empty: exit $?"
[ "$(sql "SELECT COUNT(*) FROM $db.dir")" = 3 ] || fail "--if-empty ran the script again"
"$zelctl" init-tables || fail "init-tables again: exit $?"
[ "$(sql "SELECT COUNT(*) FROM $db.dir")" = 4 ] || fail "running the script again did not restore folder 4"

# A store made before table mail_list: init-tables makes it and fills it from mail.
sql "DROP TRIGGER $db.mail_list_ai; DROP TRIGGER $db.mail_list_au; DROP TRIGGER $db.mail_list_ad; DROP TABLE $db.mail_list"
sql "INSERT INTO $db.mail (m_id,d_id,s_id,subject,body) SELECT seq,1,1,'old','b' FROM $db.seq_1_to_30"
"$zelctl" init-tables || fail "init-tables on an older store: exit $?"
[ "$(sql "SELECT COUNT(*) FROM $db.mail_list")" = 30 ] || fail "mail_list not filled from mail"
sql "DELETE FROM $db.mail WHERE m_id<=10"
[ "$(sql "SELECT COUNT(*) FROM $db.mail_list")" = 20 ] || fail "mail_list not kept in step"

[ $failed -eq 0 ] && echo "all zelctl init checks passed"
exit $failed
