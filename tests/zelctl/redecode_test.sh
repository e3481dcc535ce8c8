#!/bin/sh
# zelctl redecode against the private MariaDB: the text fields and, for received messages,
# the attachments stored again from the kept originals; messages without one counted and
# left alone; --folder N takes folder N's condition; exit 0, 1 on failure, 2 for bad usage.
# usage: redecode_test.sh PATH_TO_ZELCTL PATH_TO_INITTBL_SQL
#   (ZEL_TEST_DB_SOCKET names the store server)
set -u
sock=${ZEL_TEST_DB_SOCKET:-}
[ -n "$sock" ] || { echo "ZEL_TEST_DB_SOCKET is not set: no server to test against"; exit 77; }
me=$(id -un)
db=zelctl_redecode_$$
work=$(mktemp -d "${TMPDIR:-/tmp}/zelctl-redecode.XXXXXX")
sql() { mariadb --no-defaults --socket="$sock" -u"$me" -N -D "$db" -e "$1"; }
trap 'mariadb --no-defaults --socket="$sock" -u"$me" -e "DROP DATABASE IF EXISTS $db"; rm -rf "$work"' EXIT
failed=0
fail() { echo "FAIL: $*"; failed=1; }

cp "$1" "$work/zelctl"
cp "$2" "$work/inittbl.sql"
zelctl=$work/zelctl

"$zelctl" redecode --folder >/dev/null 2>&1
[ $? -eq 2 ] || fail "redecode --folder without N: exit status is not 2"

mariadb --no-defaults --socket="$sock" -u"$me" -e "CREATE DATABASE $db DEFAULT CHARACTER SET sjis"
"$zelctl" init-store "$sock" "$db" "$me" >/dev/null || fail "init-store"
"$zelctl" init-tables >/dev/null || fail "init-tables"
mkdir -p "$work/log" "$work/tenp"

# Message 1 as an older rule stored it: the text hidden as the attachment "unknown1" (raw
# file 7), the body empty. Message 2 has no original. Message 3 lies in folder 5.
msg1='From: a@example.jp\r\nSubject: =?UTF-8?B?5pel5pys6Kqe?=\r\nDate: Mon, 1 Jan 2024 10:00:00 +0900\r\nContent-Type: multipart/mixed; boundary=M\r\n\r\n--M\r\nContent-Type: multipart/related; boundary=R\r\n\r\n--R\r\nContent-Type: text/html\r\n\r\n<p>x</p>\r\n--R--\r\n--M\r\nContent-Type: Text/Plain\r\n\r\nthe text\r\n--M--\r\n'
msg3='Subject: three\r\nDate: Mon, 1 Jan 2024 10:00:03 +0900\r\n\r\nthird\r\n'
sql "INSERT INTO mail (m_id,d_id,flag,s_id,subject,body,size,header) VALUES
       (1,3,1,2,'old','',0,'Subject: old\r\n'),(2,1,0,1,'kept','kept body',9,'Subject: kept\r\n'),
       (3,5,0,1,'old3','',0,'Subject: old3\r\n');
     INSERT INTO attachment (m_id,filename,encode,rowfile) VALUES (1,'unknown1','',7);
     INSERT INTO source (m_id,raw) VALUES (1,COMPRESS('$msg1')),(3,COMPRESS('$msg3'));
     INSERT INTO dir (d_id,p_id,name,filter) VALUES (5,0,'five','d_id=5')"
printf 'hidden' >"$work/tenp/7"

out=$("$zelctl" redecode --folder 5 2>"$work/err")
rc=$?
[ $rc -eq 0 ] || { fail "redecode --folder 5: exit $rc"; cat "$work/err"; }
[ "$out" = "1 messages decoded again, 0 without an original" ] || fail "--folder 5 printed: $out"
[ "$(sql "SELECT subject FROM mail WHERE m_id=1")" = old ] || fail "--folder 5 touched message 1"
[ "$(sql "SELECT concat(subject,'|',replace(body,'\r\n','/')) FROM mail WHERE m_id=3")" = "three|third/" ] ||
  fail "message 3 not decoded again: $(sql "SELECT subject FROM mail WHERE m_id=3")"

out=$("$zelctl" redecode 2>"$work/err")
rc=$?
[ $rc -eq 0 ] || { fail "redecode: exit $rc"; cat "$work/err"; }
[ "$out" = "2 messages decoded again, 1 without an original" ] || fail "redecode printed: $out"
row=$(sql "SELECT concat_ws('|',HEX(subject),replace(body,'\r\n','/'),d_id,s_id,flag) FROM mail WHERE m_id=1")
[ "$row" = "93FA967B8CEA|the text/|3|2|1" ] || fail "message 1 is: $row"
[ "$(sql "SELECT group_concat(filename) FROM attachment WHERE m_id=1")" = 1.html ] ||
  fail "attachments of message 1: $(sql "SELECT group_concat(filename) FROM attachment")"
[ -e "$work/tenp/7" ] && fail "the old raw file is still there"
rowfile=$(sql "SELECT rowfile FROM attachment WHERE m_id=1")
printf '<p>x</p>\r\n' | cmp -s - "$work/tenp/$rowfile" || fail "the new raw file differs"
[ "$(sql "SELECT body FROM mail WHERE m_id=2")" = "kept body" ] || fail "message 2 changed"

"$zelctl" redecode --folder 99 >/dev/null 2>"$work/err"
[ $? -eq 1 ] || fail "redecode of a missing folder: exit status is not 1"
[ -s "$work/err" ] || fail "redecode of a missing folder: no message on stderr"

[ $failed -eq 0 ] && echo "zelctl redecode: ok"
exit $failed
