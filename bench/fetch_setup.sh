# The set-up the receiving benchmarks share (sourced by fetch_bench.sh and kept_fetch_bench.sh,
# which set bench_name, default_count and keep first, and root to the repository):
# arguments [BUILD_DIR [COUNT]], RUNS, a state folder removed on exit, the corpus of
# fetch_corpus.py (fixed seed) in $state/corpus, a private MariaDB ($sock, database $db, user
# $me) and Dovecot ($port, the empty maildir $box of user "bench"), and the program folder
# $prog with zelctl, inittbl.sql and a zel.ini of one account, keep-on-server $keep ("1" or
# "0"), its tables made.
set -euo pipefail
build=$(cd "${1:-$root/build}" && pwd)
count=${2:-$default_count}
runs=${RUNS:-3}
for f in zelctl inittbl.sql; do
  [ -f "$build/bin/$f" ] || { echo "$bench_name: no $build/bin/$f (build first)" >&2; exit 1; }
done

state=$(mktemp -d "${TMPDIR:-/tmp}/zelbench.XXXXXX")
# Dovecot reads the mail as another user when run as root: it must pass through.
chmod 0711 "$state"
cleanup() {
  "$root/scripts/dovecot.sh" stop "$state/dovecot" >/dev/null 2>&1 || true
  "$root/scripts/mariadb.sh" stop "$state/mariadb" >/dev/null 2>&1 || true
  rm -rf "$state"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

echo "corpus: $count messages" >&2
/usr/bin/python3 "$root/bench/fetch_corpus.py" "$state/corpus" "$count"

sock=$("$root/scripts/mariadb.sh" start "$state/mariadb")
read -r port mailroot < <("$root/scripts/dovecot.sh" start "$state/dovecot")
me=$(id -un)
db=zelbench
mariadb --no-defaults --socket="$sock" -u"$me" \
  -e "CREATE DATABASE $db DEFAULT CHARACTER SET sjis"

# The program folder: zelctl reads zel.ini and inittbl.sql beside itself.
prog=$state/prog
mkdir -p "$prog/log" "$prog/tenp"
cp "$build/bin/zelctl" "$build/bin/inittbl.sql" "$prog/"
# The POP password in the record's old scrambled form (keyed by the account name's first
# byte), so that no credential store is needed; the table is the one of password.cpp.
scrambled=$(/usr/bin/python3 - "$root/src/core/settings/password.cpp" secret123 bench <<'EOF'
import re, sys
src = open(sys.argv[1]).read()
block = src[src.index("PasswordTable = {"):]
table = [int(x, 16) for x in re.findall(r"0x([0-9A-F]{2})", block[:block.index("};")])]
assert len(table) == 128
i, out = ord(sys.argv[3][0]) & 0x7F, ""
for b in sys.argv[2].encode():
    l = ((b ^ table[i]) + 2) & 0xFF
    if chr(l).isdigit() or "A" <= chr(l) <= "Z" or "b" <= chr(l) <= "z":
        out += chr(l)
    else:
        out += "a" + chr(65 + l // 16) + chr(115 - l % 16)
    i = (i + 1) & 0x7F
print(out)
EOF
)
cat >"$prog/zel.ini" <<EOF
DBHost=$sock
DBName=$db
DBUser=$me
TempDir=$prog/log
TenpDir=$prog/tenp
MaxMailSize=1000000
Pop0=bench|127.0.0.1|bench|$scrambled|$port|0|$keep|
EOF
"$prog/zelctl" init-tables

box=$mailroot/bench
mkdir -p "$box/new" "$box/cur" "$box/tmp"
chmod 0777 "$box" "$box/new" "$box/cur" "$box/tmp"

