#!/usr/bin/env bash
# Receiving speed: zelctl fetch (download, parse and store every message) against a bare
# download of the same mailbox by Python's poplib (USER/PASS, RETR each, no parsing, no DELE),
# over a private Dovecot and into a private MariaDB, both started here and stopped on exit.
# Usage: bench/fetch_bench.sh [BUILD_DIR [COUNT]]   (default build/ and 1000 messages;
#        RUNS=n runs each side n times, default 3; the best wall time counts)
# The corpus comes from fetch_corpus.py (fixed seed); keep-on-server is off, so zelctl
# deletes the mail on the server and the corpus is delivered again before each of its runs,
# into an emptied store. One conversation takes at most 500 messages, so zelctl fetch runs
# again until the mailbox is empty, as the next receive would; its time is the sum.
# Last measured (2 shared cores, a busy virtual machine; 1000 messages, 46.5 MB on the wire,
# 100 attachments; best of 3): with the originals kept, poplib 0.43-0.64 s, zelctl fetch
# 1.16-1.49 s, ratio 2.3-2.7 (target 1.5); without keeping them 1.75, as before (0.76-0.97 s).
# Keeping them costs about 0.4 s of CPU for compressing (libdeflate's fastest level; zlib took
# twice that) and the store server's writing of 25.5 MB more. The script prints the storage
# the originals take.
# Where the time goes (same machine, with the originals): zelctl 0.9-1.1 s of CPU (compressing
# 0.3, walking 0.25, reading the socket 0.2), the store server 0.5-0.8 s, Dovecot about 0.25 s:
# some 1.9 CPU-seconds on two cores, where 1.5 x poplib (0.65-0.85 s) allows 1.3-1.7 even with
# both cores busy throughout. Storing the originals uncompressed costs the store server more
# than compressing them costs zelctl. ZELCTL_WRAP="perf record -g --" profiles each zelctl run.
# With pipelining (Dovecot offers it: RETR in windows, DELE after each batch's commit) the
# figure is where it was, since no round trip is waited for on this machine: on the same busy
# machine (load 4-8, other builds running), best of 3, alternate runs of the two programs gave
# 2.30 s and 3.94 s one at a time against 2.65 s and 2.79 s pipelined, poplib 0.52-0.93 s, ratio
# 3.9-5.1 either way.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bench_name=fetch_bench.sh default_count=1000 keep=0
. "$root/bench/fetch_setup.sh"

/usr/bin/python3 - "$state/corpus" "$box" "$port" "$prog" "$sock" "$me" "$db" "$count" \
  "$runs" "$state/mariadb/mysqld.pid" <<'EOF'
import os, poplib, resource, shlex, shutil, subprocess, sys, time

corpus, box, port, prog, sock, me, db = sys.argv[1:8]
count, runs = int(sys.argv[8]), int(sys.argv[9])
server_pid = open(sys.argv[10]).read().strip()
files = sorted(os.listdir(corpus))
delivered = 0


def deliver():
    global delivered
    delivered += 1
    for name in files:
        unique = "%d.%s.bench" % (delivered, name)
        tmp = os.path.join(box, "tmp", unique)
        shutil.copyfile(os.path.join(corpus, name), tmp)
        os.chmod(tmp, 0o666)
        os.rename(tmp, os.path.join(box, "new", unique))
    # Let Dovecot take the new mail in (cur, its index) before any timed session.
    pop = poplib.POP3("127.0.0.1", int(port))
    pop.user("bench")
    pop.pass_("secret123")
    n = pop.stat()[0]
    pop.quit()
    assert n == count, "the server holds %d messages, not %d" % (n, count)


def sql(statement):
    return subprocess.run(["mariadb", "--no-defaults", "--socket=" + sock, "-u" + me, "-N",
                           "-e", statement, db], check=True, capture_output=True,
                          text=True).stdout.strip()


def poplib_run():
    t = time.perf_counter()
    pop = poplib.POP3("127.0.0.1", int(port))
    pop.user("bench")
    pop.pass_("secret123")
    n = pop.stat()[0]
    size = 0
    for j in range(1, n + 1):
        _, lines, octets = pop.retr(j)
        size += octets
    pop.quit()
    return time.perf_counter() - t, n, size


def server_cpu():
    fields = open("/proc/%s/stat" % server_pid).read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def own_cpu():
    r = resource.getrusage(resource.RUSAGE_CHILDREN)
    return r.ru_utime + r.ru_stime


def zelctl_run():
    sql("DELETE FROM mail; DELETE FROM attachment; DELETE FROM source")
    for name in os.listdir(os.path.join(prog, "tenp")):
        os.remove(os.path.join(prog, "tenp", name))
    # One conversation takes at most 500 messages: fetch again, as the next receive would,
    # until the mailbox is empty.
    elapsed, fetches = 0.0, 0
    cpu0, server0 = own_cpu(), server_cpu()
    while fetches == 0 or os.listdir(os.path.join(box, "cur")) or \
            os.listdir(os.path.join(box, "new")):
        fetches += 1
        if fetches > count // 500 + 2:
            sys.exit("zelctl fetch leaves mail on the server")
        t = time.perf_counter()
        r = subprocess.run(shlex.split(os.environ.get("ZELCTL_WRAP", "")) +
                           [os.path.join(prog, "zelctl"), "fetch"], stdout=subprocess.PIPE,
                           stderr=subprocess.PIPE)
        elapsed += time.perf_counter() - t
        if r.returncode != 0:
            sys.exit("zelctl fetch failed (%d): %s %s" % (
                r.returncode, r.stderr.decode(errors="replace"),
                r.stdout.decode(errors="replace")[-300:]))
    cpu, server = own_cpu() - cpu0, server_cpu() - server0
    print("  CPU: zelctl %.2f s, MariaDB %.2f s" % (cpu, server), file=sys.stderr)
    stored = int(sql("SELECT count(*) FROM mail"))
    assert stored == count, "zelctl stored %d messages, not %d" % (stored, count)
    return elapsed, int(sql("SELECT count(*) FROM attachment"))


pop_times, zel_times = [], []
deliver()
for k in range(runs):
    # poplib leaves the mail on the server; zelctl then takes the same mailbox.
    t, n, size = poplib_run()
    pop_times.append(t)
    t2, attachments = zelctl_run()
    zel_times.append(t2)
    print("run %d: poplib %.2f s, zelctl fetch %.2f s" % (k + 1, t, t2), file=sys.stderr)
    if k + 1 < runs:
        deliver()
best_pop, best_zel = min(pop_times), min(zel_times)
print("%d messages, %.1f MB on the wire, %d attachments stored; best of %d runs" % (
    n, size / 1e6, attachments, runs))
print("poplib (download only):       %.2f s  (%.1f MB/s)" % (best_pop, size / 1e6 / best_pop))
print("zelctl fetch (parse, store):  %.2f s  (%.1f MB/s)" % (best_zel, size / 1e6 / best_zel))
print("ratio zelctl/poplib:          %.2f  (target <= 1.5)" % (best_zel / best_pop))
# What keeping the originals costs: the compressed originals against what was received and
# against the rest of what the store keeps of the same mail.
kept = int(sql("SELECT coalesce(sum(length(raw)),0) FROM source"))
text = int(sql("SELECT coalesce(sum(length(body)+length(header)),0) FROM mail"))
files = sum(os.path.getsize(os.path.join(prog, "tenp", f)) for f in os.listdir(os.path.join(prog, "tenp")))
print("originals kept: %.1f MB compressed, %.0f%% of the %.1f MB received; bodies and headers "
      "%.1f MB, attachment files %.1f MB" % (kept / 1e6, 100.0 * kept / size, size / 1e6,
                                             text / 1e6, files / 1e6))
EOF
