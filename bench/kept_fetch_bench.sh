#!/usr/bin/env bash
# Receiving a kept mailbox again: zelctl fetch of an account that keeps its mail on the server,
# the first receive (download, parse and store every message, recording its unique id) against
# the second (UIDL only: every message is recorded, nothing is downloaded), over a private
# Dovecot and into a private MariaDB, both started here and stopped on exit.
# Usage: bench/kept_fetch_bench.sh [BUILD_DIR [COUNT]]   (default build/ and 500 messages, one
#        conversation's worth; RUNS=n runs each side n times, default 3; the best wall time
#        counts). Each run starts from an empty store; the mailbox stays on the server.
# The corpus is the one of fetch_bench.sh (fetch_corpus.py, fixed seed).
# Each side is measured twice: against the server on this machine, and through
# latency_relay.py as a server DELAY_MS away (default 10 ms each way, a 20 ms round trip, a
# provider's server across the country), which is where users' mailboxes are.
# Target: the second receive at least 20 times faster than the first.
# Last measured (2 shared cores, a busy virtual machine while a build ran; 500 messages,
# 23.3 MB; best of 3):
#   on this machine: first 1.54 s, second 0.193 s, ratio 8.0 (quieter: 0.636 s against
#     0.078 s, 8.2). Short of the target: the second is mostly what no receive avoids, the
#     program's start and a POP3 login, UIDL and QUIT, which alone hold the ratio under 11.
#   20 ms round trip: first 15.9 s, second 0.314 s, ratio 50.6. The first pays a round trip
#     for every message; the second pays a few for the whole conversation.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# Keep on server, no day count.
bench_name=kept_fetch_bench.sh default_count=500 keep=1
. "$root/bench/fetch_setup.sh"

# The same server as one across a network: every byte held back DELAY_MS (default 10) each
# way, a round trip of twice that.
delay=${DELAY_MS:-10}
/usr/bin/python3 "$root/bench/latency_relay.py" "$delay" "$port" "$state/relay.port" &
relay=$!
trap 'kill $relay 2>/dev/null; cleanup' EXIT
for _ in $(seq 100); do [ -s "$state/relay.port" ] && break; sleep 0.1; done
relayport=$(cat "$state/relay.port")

/usr/bin/python3 - "$state/corpus" "$box" "$port" "$prog" "$sock" "$me" "$db" "$count" \
  "$runs" "$relayport" "$delay" <<'EOF'
import os, poplib, shutil, subprocess, sys, time

corpus, box, direct_port, prog, sock, me, db = sys.argv[1:8]
count, runs = int(sys.argv[8]), int(sys.argv[9])
relay_port, delay = sys.argv[10], int(sys.argv[11])
port = direct_port

for name in sorted(os.listdir(corpus)):
    tmp = os.path.join(box, "tmp", name + ".bench")
    shutil.copyfile(os.path.join(corpus, name), tmp)
    os.chmod(tmp, 0o666)
    os.rename(tmp, os.path.join(box, "new", name + ".bench"))
# Let Dovecot take the new mail in (cur, its index) before any timed session.
pop = poplib.POP3("127.0.0.1", int(port))
pop.user("bench")
pop.pass_("secret123")
n, size = pop.stat()
pop.quit()
assert n == count, "the server holds %d messages, not %d" % (n, count)


def sql(statement):
    return subprocess.run(["mariadb", "--no-defaults", "--socket=" + sock, "-u" + me, "-N",
                           "-e", statement, db], check=True, capture_output=True,
                          text=True).stdout.strip()


def fetch():
    t = time.perf_counter()
    r = subprocess.run([os.path.join(prog, "zelctl"), "fetch"], stdout=subprocess.PIPE,
                       stderr=subprocess.PIPE)
    elapsed = time.perf_counter() - t
    if r.returncode != 0:
        sys.exit("zelctl fetch failed (%d): %s %s" % (
            r.returncode, r.stderr.decode(errors="replace"),
            r.stdout.decode(errors="replace")[-300:]))
    return elapsed, r.stdout.count(b"\n") - 1  # one line per new message, then the status


# What no receive avoids: starting the program, and a POP3 session that logs in, asks UIDL
# and quits.
def floors():
    t = time.perf_counter()
    subprocess.run([os.path.join(prog, "zelctl"), "conv", "detect"], input=b"",
                   capture_output=True, check=True)
    start = time.perf_counter() - t
    t = time.perf_counter()
    pop = poplib.POP3("127.0.0.1", int(port))
    pop.user("bench")
    pop.pass_("secret123")
    pop.uidl()
    pop.quit()
    return start, time.perf_counter() - t


def use_port(p):
    global port
    ini = os.path.join(prog, "zel.ini")
    text = open(ini).read().replace("|%s|0|1|" % port, "|%s|0|1|" % p)
    open(ini, "w").write(text)
    port = p


def measure(where, p):
    use_port(p)
    firsts, seconds, starts, sessions = [], [], [], []
    for k in range(runs):
        start, session = floors()
        starts.append(start)
        sessions.append(session)
        sql("DELETE FROM mail; DELETE FROM attachment; DELETE FROM uidl")
        for name in os.listdir(os.path.join(prog, "tenp")):
            os.remove(os.path.join(prog, "tenp", name))
        t1, new1 = fetch()
        t2, new2 = fetch()
        assert new1 == count and new2 == 0, "new messages: %d, then %d" % (new1, new2)
        stored = int(sql("SELECT count(*) FROM mail"))
        assert stored == count, "zelctl stored %d messages, not %d" % (stored, count)
        on_server = (len(os.listdir(os.path.join(box, "cur"))) +
                     len(os.listdir(os.path.join(box, "new"))))
        assert on_server == count, "the server holds %d messages, not %d" % (on_server, count)
        firsts.append(t1)
        seconds.append(t2)
        print("%s, run %d: first receive %.3f s, second %.3f s" % (where, k + 1, t1, t2),
              file=sys.stderr)
    best1, best2 = min(firsts), min(seconds)
    print("%s: %d kept messages, %.1f MB on the server; best of %d runs" % (
        where, count, size / 1e6, runs))
    print("  first receive (download, parse, store):  %.3f s" % best1)
    print("  second receive (UIDL, nothing new):      %.3f s" % best2)
    print("  ratio first/second:                      %.1f  (target >= 20)" % (best1 / best2))
    print("  of which no receive avoids: program start %.3f s, "
          "POP3 login+UIDL+QUIT (poplib) %.3f s" % (min(starts), min(sessions)))


measure("server on this machine", direct_port)
measure("server %d ms away (round trip %d ms)" % (delay, 2 * delay), relay_port)
EOF
