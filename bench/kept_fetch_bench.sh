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
# Targets: the second receive at least 20 times faster than the first; across the 20 ms round
# trip, the first within 4 s (a quarter of the 15.9 s it took when every RETR waited for the
# answer before it).
# Last measured (2 shared cores; 500 messages, 23.3 MB; Dovecot offers PIPELINING, so RETR goes
# out in windows of up to 64 commands and 2 MB):
#   20 ms round trip, first receive: 1.04 s, where one command at a time took 14.96 s in the
#     same session (14.4 times faster). With the machine's two cores busy with other work
#     (load 6-8), best of 2, the two programs alternately: 2.33-3.14 s against 17.3-17.5 s.
#     The round trips are now paid per window: the first receive across the relay takes
#     about what it takes on this machine, its work is parsing and storing.
#     Across the relay the ratio first/second is now 4.6 (quiet) rather than 50: the first no
#     longer pays a round trip per message, the second's few round trips are what is left.
#   On this machine: first 0.67-1.2 s, second 0.10-0.11 s (ratio 6.5-10.8, short of the
#     target): most of the second is what no receive avoids, the program's start and a POP3
#     login, UIDL and QUIT. The second across the relay: 0.23-0.25 s.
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


def measure(where, p, first_target=None):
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
    if first_target:
        print("  first receive target:                    <= %.1f s" % first_target)
    print("  of which no receive avoids: program start %.3f s, "
          "POP3 login+UIDL+QUIT (poplib) %.3f s" % (min(starts), min(sessions)))


measure("server on this machine", direct_port)
# A round trip per message took 15.9 s across 20 ms; pipelined windows are to take a quarter.
measure("server %d ms away (round trip %d ms)" % (delay, 2 * delay), relay_port,
        4.0 if delay == 10 else None)
EOF
