#!/bin/sh
# zelctl fulltext against the private MariaDB: the state without an index, "on" indexing the
# messages already stored and those stored after, the state with the index, "off", and wrong
# usage. Skipped (77) without a server, or when the server lacks the Mroonga engine (then
# "on" must refuse with a message and leave the store alone).
# usage: fulltext_test.sh PATH_TO_ZELCTL PATH_TO_INITTBL_SQL   (ZEL_TEST_DB_SOCKET names the server)
set -u
sock=${ZEL_TEST_DB_SOCKET:-}
[ -n "$sock" ] || { echo "ZEL_TEST_DB_SOCKET is not set: no server to test against"; exit 77; }
me=$(id -un)
db=zelctl_fulltext_$$
work=$(mktemp -d "${TMPDIR:-/tmp}/zelctl-fulltext.XXXXXX")
sql() { mariadb --no-defaults --socket="$sock" -u"$me" -N -e "$1"; }
trap 'sql "DROP DATABASE IF EXISTS $db"; rm -rf "$work"' EXIT
failed=0
fail() { echo "FAIL: $*"; failed=1; }

cp "$1" "$work/zelctl"
cp "$2" "$work/inittbl.sql"
zelctl=$work/zelctl

"$zelctl" fulltext sideways >/dev/null 2>&1
[ $? -eq 2 ] || fail "fulltext with an unknown word: exit status is not 2"

sql "CREATE DATABASE $db DEFAULT CHARACTER SET sjis"
"$zelctl" init-store "$sock" "$db" "$me" >/dev/null || fail "init-store: exit $?"
"$zelctl" init-tables >/dev/null || fail "init-tables: exit $?"
# Shift_JIS as hex: 請求書の件 (subject), 請求書を送ります (body).
sql "USE $db; INSERT INTO mail (m_id,d_id,s_id,subject,body) VALUES
  (1,1,1,X'90BF8B818F9182CC8C8F',X'90BF8B818F9182F091978270825782DC82B7'),(2,1,1,'x','y')"

if [ "$(sql "SELECT COUNT(*) FROM information_schema.ENGINES WHERE ENGINE='Mroonga' AND SUPPORT IN ('YES','DEFAULT')")" = 0 ]; then
  "$zelctl" fulltext on >/dev/null 2>"$work/err"
  [ $? -eq 1 ] && grep -q Mroonga "$work/err" || fail "fulltext on without the engine does not say so"
  [ "$(sql "USE $db; SHOW TABLES LIKE 'mail_fts'")" = "" ] || fail "fulltext on without the engine made a table"
  [ $failed -eq 0 ] || exit 1
  echo "the server has no Mroonga engine: the rest is skipped"
  exit 77
fi

out=$("$zelctl" fulltext) || fail "fulltext: exit $?"
[ "$out" = "full-text index: off" ] || fail "state before: $out"
"$zelctl" fulltext on >"$work/out" 2>"$work/err" || fail "fulltext on: exit $?"
grep -q "full-text index on: 2 messages" "$work/out" || fail "fulltext on said: $(cat "$work/out")"
sql "USE $db; INSERT INTO mail (m_id,d_id,s_id,subject,body) VALUES (3,1,1,'later',X'90BF8B818F91')"
found=$(sql "USE $db; SELECT GROUP_CONCAT(m_id ORDER BY m_id) FROM mail_fts
  WHERE MATCH(body) AGAINST(X'90BF8B818F91' IN BOOLEAN MODE)")
[ "$found" = "1,3" ] || fail "the index finds 請求書 in: $found"
out=$("$zelctl" fulltext | head -1)
[ "$out" = "full-text index: on" ] || fail "state with the index: $out"
"$zelctl" fulltext off >/dev/null || fail "fulltext off: exit $?"
out=$("$zelctl" fulltext)
[ "$out" = "full-text index: off" ] || fail "state after off: $out"
[ "$(sql "USE $db; SELECT COUNT(*) FROM information_schema.TRIGGERS WHERE TRIGGER_SCHEMA='$db' AND TRIGGER_NAME LIKE 'mail\\_fts\\_%'")" = 0 ] ||
  fail "triggers left after off"
sql "USE $db; DELETE FROM mail WHERE m_id=3" || fail "mail not writable after off"
exit $failed
