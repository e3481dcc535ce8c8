#!/bin/sh
# Two zelctl fetch at the same time on one store, each program with its own zel.ini:
#   cluster     the store on a two-node Galera cluster, each program writing through its own
#               node. Writes of the two that touch the same rows conflict, and the cluster fails
#               the one that certifies second with error 1213 at its commit (or aborts it when
#               the other's write reaches its node first): the program stores its batch again.
#   one-server  the store on one server, where the second writer waits for the first's locks.
# First each program fetches its own mailbox (both take their ids from the one counter), then
# both fetch the one mailbox whose mail stays on the server. Both programs must end ":Ok",
# every message be stored once with its attachments and their files, the nodes hold the same
# rows, and the mailboxes be emptied or kept as their accounts say.
# usage: concurrent_fetch_test.sh PATH_TO_ZELCTL PATH_TO_INITTBL_SQL cluster|one-server
#   (ZEL_TEST_GALERA_SOCKETS holds the two nodes' sockets, ZEL_TEST_DB_SOCKET the one server's;
#    ZEL_TEST_POP3_PORT and ZEL_TEST_POP3_DIR name the POP3 server)
set -u
mode=$3
case $mode in
  cluster) set -- "$1" "$2" ${ZEL_TEST_GALERA_SOCKETS:-} ;;
  one-server) set -- "$1" "$2" ${ZEL_TEST_DB_SOCKET:-} ${ZEL_TEST_DB_SOCKET:-} ;;
  *) echo "usage: concurrent_fetch_test.sh ZELCTL INITTBL_SQL cluster|one-server"; exit 2 ;;
esac
[ $# -eq 4 ] && [ -n "${ZEL_TEST_POP3_PORT:-}" ] && [ -n "${ZEL_TEST_POP3_DIR:-}" ] ||
  { echo "the store's sockets or ZEL_TEST_POP3_PORT are not set: no servers to test against"; exit 77; }
sock1=$3 sock2=$4
port=$ZEL_TEST_POP3_PORT
mailroot=$ZEL_TEST_POP3_DIR
# Messages in each mailbox, and attachments in each message (their files take ids from the
# counter too).
messages=${ZEL_CONCURRENT_TEST_MESSAGES:-300}
parts=2
me=$(id -un)
db=zelctl_concurrent_$$
user1=concurrent_a_$$ user2=concurrent_b_$$ user3=concurrent_c_$$
work=$(mktemp -d "${TMPDIR:-/tmp}/zelctl-concurrent.XXXXXX")
# wsrep_sync_wait: on a cluster, a read waits until the node has applied every write the
# cluster committed.
sql() {
  if [ "$mode" = cluster ]; then
    mariadb --no-defaults --socket="$1" -u"$me" -N -B -e "SET SESSION wsrep_sync_wait=1; $2"
  else
    mariadb --no-defaults --socket="$1" -u"$me" -N -B -e "$2"
  fi
}
trap 'sql "$sock1" "DROP DATABASE IF EXISTS $db"; rm -rf "$work" "$mailroot/$user1" "$mailroot/$user2" "$mailroot/$user3"' EXIT
failed=0
fail() { echo "FAIL: $*"; failed=1; }

if [ "$mode" = cluster ]; then
  [ "$(sql "$sock2" "show status like 'wsrep_cluster_size'" | cut -f2)" = 2 ] ||
    { echo "FAIL: the cluster does not have two nodes"; exit 1; }
fi

sql "$sock1" "CREATE DATABASE $db DEFAULT CHARACTER SET sjis" || exit 1
# Two program folders, each with its zel.ini naming its own node and its own account. The
# password is "secret123" in the scrambled form older files hold (keyed by "a").
for n in 1 2; do
  p=$work/p$n
  mkdir -p "$p/log" "$p/tenp"
  cp "$1" "$p/zelctl"
  cp "$2" "$p/inittbl.sql"
  eval "s=\$sock$n u=\$user$n"
  "$p/zelctl" init-store "$s" "$db" "$me" >/dev/null || { echo "FAIL: init-store through node $n"; exit 1; }
  grep -a -v '^pop0=' "$p/zel.ini" >"$p/zel.ini.new"
  # Pop1, the same in both: one mailbox whose mail stays on the server.
  printf 'Pop0=acct%s|127.0.0.1|%s|%s|%s|0|0|\r\nPop1=ashared|127.0.0.1|%s|%s|%s|0|1|\r\n' \
    "$n" "$u" aNmWaPmaOmaKsaMeaJqaCgaJr "$port" "$user3" aNmWaPmaOmaKsaMeaJqaCgaJr "$port" \
    >>"$p/zel.ini.new"
  mv "$p/zel.ini.new" "$p/zel.ini"
done
"$work/p1/zelctl" init-tables >/dev/null || { echo "FAIL: init-tables"; exit 1; }

# The mailboxes: message i of user U has the subject "U i" and a Message-ID of its own.
/usr/bin/python3 - "$mailroot" "$messages" "$parts" "$user1" "$user2" "$user3" <<'EOF' || exit 1
import os, sys
root, count, parts, users = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4:]
for user in users:
    for sub in ("", "/new", "/cur", "/tmp"):
        os.makedirs(root + "/" + user + sub, exist_ok=True)
        os.chmod(root + "/" + user + sub, 0o777)
    for i in range(1, count + 1):
        lines = ["From: a@example.jp", "To: b@example.jp", f"Subject: {user} {i}",
                 f"Date: Mon, 1 Jan 2024 10:{i // 60 % 60:02d}:{i % 60:02d} +0900",
                 f"Message-ID: <{i}.{user}@example.jp>", "MIME-Version: 1.0",
                 'Content-Type: multipart/mixed; boundary="b"', "", "--b",
                 "Content-Type: text/plain; charset=us-ascii", "", f"message {i}"]
        for k in range(1, parts + 1):
            lines += ["--b", "Content-Type: application/octet-stream",
                      f'Content-Disposition: attachment; filename="f{k}.bin"',
                      "Content-Transfer-Encoding: base64", "", "AAECAwQFBgc="]
        lines += ["--b--", ""]
        tmp = f"{root}/{user}/tmp/m{i}"
        with open(tmp, "w", newline="") as f:
            f.write("\r\n".join(lines))
        os.chmod(tmp, 0o666)
        os.rename(tmp, f"{root}/{user}/new/m{i}")
EOF

# A count of the server's status; 0 for one the server does not keep.
status() { v=$(sql "$1" "show status like '$2'" | cut -f2); echo "${v:-0}"; }
conflicts() {
  echo $(( $(status "$sock1" wsrep_local_cert_failures) + $(status "$sock1" wsrep_local_bf_aborts) +
           $(status "$sock2" wsrep_local_cert_failures) + $(status "$sock2" wsrep_local_bf_aborts) ))
}
# Runs "zelctl fetch --account $1" in both programs at the same time; outN, errN and rcN get
# what each did, and conflicts_seen how many conflicts the cluster reported meanwhile.
fetch_both() {
  before=$(conflicts)
  start=$(date +%s)
  "$work/p1/zelctl" fetch --account "$1" >"$work/out1" 2>"$work/err1" &
  pid1=$!
  "$work/p2/zelctl" fetch --account "$1" >"$work/out2" 2>"$work/err2" &
  pid2=$!
  wait $pid1; rc1=$?
  wait $pid2; rc2=$?
  conflicts_seen=$(( $(conflicts) - before ))
  echo "account $1: both fetches took $(( $(date +%s) - start )) s; conflicts the cluster reported (failed certifications, aborted transactions): $conflicts_seen"
}
# Both programs ended ":Ok", exit 0, and listed $2 new messages together.
both_ok() {
  for n in 1 2; do
    eval "rc=\$rc$n"
    [ "$rc" -eq 0 ] || { fail "fetch --account $1 through node $n: exit $rc"; cat "$work/err$n"; }
    case $(tail -n 1 "$work/out$n") in
      *:Ok) ;;
      *) fail "fetch --account $1 through node $n ended:"; tail -n 3 "$work/out$n" ;;
    esac
  done
  listed=$(cat "$work/out1" "$work/out2" | grep -c "	concurrent_")
  [ "$listed" -eq "$2" ] || fail "fetch --account $1: $listed new messages listed, not $2"
}

fetch_both 0
both_ok 0 $((2 * messages))
for n in 1 2; do
  [ "$(grep -c "	concurrent_" "$work/out$n")" = "$messages" ] ||
    fail "fetch through node $n listed $(grep -c "	concurrent_" "$work/out$n") new messages, not $messages"
  eval "u=\$user$n"
  left=$(find "$mailroot/$u/new" "$mailroot/$u/cur" -type f | wc -l)
  [ "$left" -eq 0 ] || fail "$left messages left in the mailbox of $u"
done
conflicts_own=$conflicts_seen

# Every message once (by its Message-ID), each with its attachments, whose files are numbered
# from the shared counter: no number twice, each file there and no other. The same rows on
# both nodes.
check_rows() {
  all=$1
  rows="select count(*), count(distinct header), count(distinct subject) from $db.mail;
        select count(*), count(distinct rowfile) from $db.attachment;
        select count(*) from $db.mail m
          where (select count(*) from $db.attachment a where a.m_id=m.m_id) <> $parts"
  expected=$(printf '%s\t%s\t%s\n%s\t%s\n0' $all $all $all $((all * parts)) $((all * parts)))
  for s in "$sock1" "$sock2"; do
    got=$(sql "$s" "$rows")
    [ "$got" = "$expected" ] || { fail "rows through $s:"; echo "$got"; echo "expected:"; echo "$expected"; }
  done
  sql "$sock1" "select subject, count(*) from $db.mail group by subject having count(*) > 1 limit 5" |
    while IFS= read -r line; do fail "stored more than once: $line"; done
  listing="select m_id, d_id, subject from $db.mail order by m_id;
           select m_id, rowfile, filename from $db.attachment order by rowfile;
           select account, uid, m_id from $db.uidl order by account, uid"
  sql "$sock1" "$listing" >"$work/rows1"
  sql "$sock2" "$listing" >"$work/rows2"
  cmp -s "$work/rows1" "$work/rows2" || fail "the nodes hold different rows"
  missing=0
  for r in $(sql "$sock1" "select rowfile from $db.attachment"); do
    [ -f "$work/p1/tenp/$r" ] || [ -f "$work/p2/tenp/$r" ] || missing=$((missing + 1))
  done
  [ "$missing" -eq 0 ] || fail "$missing attachments without their file"
  # And no file of a message whose rows were rolled back or withdrawn.
  files=$(( $(find "$work/p1/tenp" -type f | wc -l) + $(find "$work/p2/tenp" -type f | wc -l) ))
  [ "$files" -eq $((all * parts)) ] || fail "$files attachment files for $((all * parts)) attachments"
}
check_rows $((2 * messages))

# Both programs fetch the one mailbox whose mail stays on the server, at the same time. Each
# stores the messages it does not find stored and records their unique ids: the second to
# commit a batch that holds the same messages conflicts with the first on those records, and
# stores the batch again, finding them stored now.
fetch_both 1
both_ok 1 "$messages"
conflicts_kept=$conflicts_seen
check_rows $((3 * messages))
[ "$(sql "$sock2" "select count(*) from $db.uidl where account like 'ashared|%'")" = "$messages" ] ||
  fail "not $messages unique ids recorded for the shared account"
left=$(find "$mailroot/$user3/new" "$mailroot/$user3/cur" -type f | wc -l)
[ "$left" -eq "$messages" ] || fail "$left messages in the mailbox kept on the server, not $messages"
# The conflicts are the point: without them the two fetches ran one after the other.
[ "$mode" = one-server ] || [ $((conflicts_own + conflicts_kept)) -gt 0 ] ||
  fail "the cluster reported no conflict"

[ $failed -eq 0 ] && echo "all concurrent zelctl fetch checks ($mode) passed"
exit $failed
