#!/bin/sh
# zelctl export against the private MariaDB: a folder as mboxrd, read back by Python's mailbox
# and email packages. Messages with a kept original come out as they were; one without comes
# out built from its stored fields (its header block, or fields made from the row). Oldest
# first, LF line ends, "From " lines quoted. Wrong usage, no store, an unknown folder and a
# file that cannot be written fail with a message.
# usage: export_test.sh PATH_TO_ZELCTL PATH_TO_INITTBL_SQL   (ZEL_TEST_DB_SOCKET names the server)
set -u
sock=${ZEL_TEST_DB_SOCKET:-}
[ -n "$sock" ] || { echo "ZEL_TEST_DB_SOCKET is not set: no server to test against"; exit 77; }
me=$(id -un)
db=zelctl_export_$$
work=$(mktemp -d "${TMPDIR:-/tmp}/zelctl-export.XXXXXX")
sql() { mariadb --no-defaults --socket="$sock" -u"$me" -N -e "$1"; }
trap 'sql "DROP DATABASE IF EXISTS $db"; rm -rf "$work"' EXIT
failed=0
fail() { echo "FAIL: $*"; failed=1; }

cp "$1" "$work/zelctl"
cp "$2" "$work/inittbl.sql"
zelctl=$work/zelctl

"$zelctl" export --folder 1 >/dev/null 2>&1
[ $? -eq 2 ] || fail "export without FILE: exit status is not 2"
"$zelctl" export --folder x "$work/a.mbox" >/dev/null 2>&1
[ $? -eq 2 ] || fail "export with a folder that is no number: exit status is not 2"
"$zelctl" export --folder 1 "$work/a.mbox" >/dev/null 2>"$work/err"
[ $? -eq 1 ] && grep -q DBName "$work/err" || fail "export without a store does not say so"
[ -e "$work/a.mbox" ] && fail "export without a store made the file"

sql "CREATE DATABASE $db DEFAULT CHARACTER SET sjis"
"$zelctl" init-store "$sock" "$db" "$me" >/dev/null || fail "init-store: exit $?"
"$zelctl" init-tables >/dev/null || fail "init-tables: exit $?"

# Shift_JIS bytes as hex literals: 日本語の件名, 本文です, 山田.
subject="X'93FA967B8CEA82CC8C8F96BC'"
body="X'967B95B682C582B7'"
yamada="X'8E529363'"
sql "USE $db;
INSERT INTO mail (m_id,d_id,s_id,mailfrom,recipients,date,subject,body,header) VALUES
 (1,1,0,'a@x.jp','me@x.jp','2026-03-02 10:00:00','kept','',''),
 (2,1,0,CONCAT($yamada,' <y@x.jp>'),'me@x.jp','2026-03-01 09:05:00',$subject,
  CONCAT($body,'\r\nFrom here\r\n>From there\r\n'),''),
 (3,1,0,'b@x.jp','me@x.jp','2026-03-03 08:00:00','',CONCAT($body,'\r\n'),
  'Subject: =?ISO-2022-JP?B?GyRCRnxLXDhsGyhC?=\r\nFrom: b@x.jp\r\nContent-Type: multipart/mixed;\r\n boundary=\"zz\"\r\nContent-Transfer-Encoding: 7bit\r\n'),
 (4,2,0,'c@x.jp','me@x.jp','2026-03-04 08:00:00','other folder','x','');
INSERT INTO source (m_id,raw) VALUES (1,COMPRESS(CONCAT(
 'Return-Path: <ret@x.jp>\r\nFrom: a@x.jp\r\nSubject: kept\r\n\r\n',
 'From the start\r\n>From quoted\r\n>>From twice\r\nlast\r\n')));"

"$zelctl" export --folder 1 "$work/one.mbox" >"$work/out" 2>"$work/err" ||
  fail "export --folder 1: exit $?: $(cat "$work/err")"
grep -q "^3 messages" "$work/out" || fail "export does not count three messages: $(cat "$work/out")"
grep -q "2 without" "$work/out" || fail "export does not count two built messages: $(cat "$work/out")"
cr=$(printf '\r')
grep -q "$cr" "$work/one.mbox" && fail "a CR is left in the mbox file"
grep -q "^From ret@x.jp Mon Mar  2 10:00:00 2026\$" "$work/one.mbox" ||
  fail "no separator with the Return-Path sender and an asctime date"
grep -q "^From y@x.jp Sun Mar  1 09:05:00 2026\$" "$work/one.mbox" ||
  fail "no separator with the From sender for a message without an original"
grep -q "^>From the start\$" "$work/one.mbox" || fail "a From line is not quoted"
grep -q "^>>>From twice\$" "$work/one.mbox" || fail "a quoted From line is not quoted once more"

/usr/bin/python3 - "$work/one.mbox" >"$work/py" 2>&1 <<'PY' || fail "Python: $(cat "$work/py")"
import email, email.policy, mailbox, re, sys
got = []
for m in mailbox.mbox(sys.argv[1]):
    # mboxrd: one ">" less on every quoted From line.
    raw = re.sub(rb"(?m)^>(>*From )", rb"\1", m.as_bytes())
    msg = email.message_from_bytes(raw, policy=email.policy.default)
    got.append((str(msg["Subject"]),
                msg.get_body(("plain",)).get_content().replace("\r\n", "\n")))
want = [
    ("日本語の件名", "本文です\nFrom here\n>From there\n"),
    ("kept", "From the start\n>From quoted\n>>From twice\nlast\n"),
    ("日本語", "本文です\n"),
]
for g, w in zip(got, want):
    if g != w:
        print("got", g, "want", w)
        sys.exit(1)
if len(got) != len(want):
    print("got", len(got), "messages")
    sys.exit(1)
PY

"$zelctl" export --folder 9 "$work/none.mbox" >/dev/null 2>"$work/err"
[ $? -eq 1 ] && grep -q "no folder 9" "$work/err" || fail "an unknown folder is not said"
[ -e "$work/none.mbox" ] && fail "an unknown folder made the file"
"$zelctl" export --folder 1 "$work/missing/one.mbox" >/dev/null 2>"$work/err"
[ $? -eq 1 ] && grep -q "missing/one.mbox" "$work/err" || fail "an unwritable file is not said"

# A store made before originals were kept: every message built from its fields.
sql "DROP TABLE $db.source"
"$zelctl" export --folder 1 "$work/old.mbox" >"$work/out" 2>"$work/err" ||
  fail "export from a store without originals: exit $?: $(cat "$work/err")"
grep -q "3 without" "$work/out" || fail "a store without originals: not three built"

[ $failed -eq 0 ] && echo "all zelctl export checks passed"
exit $failed
