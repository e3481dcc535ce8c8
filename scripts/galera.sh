#!/usr/bin/env bash
# A private two-node MariaDB Galera cluster on 127.0.0.1 for the tests: two programs that each
# write through their own node meet the cluster's conflicts between concurrent writes.
#
#   scripts/galera.sh start DIR   start the cluster whose nodes keep their data in DIR/n1 and
#                                 DIR/n2 (installing them on first use) unless it runs already;
#                                 prints the two socket paths, node 1's first, on one line
#   scripts/galera.sh stop DIR    stop it
#
# Clients reach each node on its socket DIR/nN/mysqld.sock only, as with scripts/mariadb.sh:
# the user running this script logs in without a password through unix_socket, and the
# server's character set is sjis. The nodes talk to each other on TCP ports of 127.0.0.1, three
# for each node (the group's, the incremental and the full state transfer's), chosen free at
# each start: several clusters may run on one machine. Node 1 starts a new cluster (again from
# its data after a stop); node 2 joins it by a full state transfer (mariabackup, logging in to
# node 1 as "sst"), or by the changes it missed when it has data. Each node's log is
# DIR/nN/error.log, a transfer's DIR/nN/data/mariabackup.*.log.
set -euo pipefail

cmd=${1:?usage: galera.sh start|stop DIR}
dir=$(mkdir -p "${2:?usage: galera.sh start|stop DIR}" && cd "$2" && pwd)
me=$(id -un)
provider=/usr/lib/galera/libgalera_smm.so
sstpw=galera-sst
# How long a node may take to answer, and node 2 to be synced with node 1.
wait_seconds=${ZEL_GALERA_WAIT_SECONDS:-90}

sock() { echo "$dir/n$1/mysqld.sock"; }
pidfile() { echo "$dir/n$1/mysqld.pid"; }
running() { [ -f "$(pidfile "$1")" ] && kill -0 "$(cat "$(pidfile "$1")")" 2>/dev/null; }
sql() { mariadb --no-defaults --socket="$(sock "$1")" -u"$me" -N -B -e "$2"; }
status() { sql "$1" "show status like '$2'" 2>/dev/null | cut -f2 || true; }

# Free TCP ports on 127.0.0.1, as many as asked, all different.
free_ports() {
  /usr/bin/python3 -c 'import socket, sys
socks = []
for _ in range(int(sys.argv[1])):
    s = socket.socket(); s.bind(("127.0.0.1", 0)); socks.append(s)
print(" ".join(str(s.getsockname()[1]) for s in socks))' "$1"
}

install_node() {
  local n=$1 d=$dir/n$1
  [ -d "$d/data/mysql" ] && return 0
  mkdir -p "$d/tmp"
  local args=(--no-defaults --datadir="$d/data" --tmpdir="$d/tmp" --auth-root-authentication-method=socket
              --auth-root-socket-user="$me" --skip-test-db)
  [ "$(id -u)" -eq 0 ] && args+=(--user=root)
  mariadb-install-db "${args[@]}" >"$d/install.log" 2>&1 ||
    { echo "galera.sh: installing node $n failed:" >&2; cat "$d/install.log" >&2; return 1; }
}

# start_node N GROUP IST SST PEERS [--wsrep-new-cluster]
# The options are in a file of the node's own (and no other file is read): the state transfer
# scripts read theirs from the server's file, and would otherwise take the machine's.
start_node() {
  local n=$1 g=$2 ist=$3 sst=$4 peers=$5 d=$dir/n$1 user=
  shift 5
  [ "$(id -u)" -eq 0 ] && user="user = root"
  cat >"$d/my.cnf" <<EOF
[mysqld]
$user
datadir = $d/data
socket = $(sock "$n")
skip-networking
skip-name-resolve
max-allowed-packet = 64M
character-set-server = sjis
collation-server = sjis_japanese_ci
innodb-buffer-pool-size = 128M
# Each commit reaches the other node before it returns: the log is written at each commit
# and flushed once a second, as a cluster usually runs.
innodb-flush-log-at-trx-commit = 2
tmpdir = $d/tmp
pid-file = $(pidfile "$n")
log-error = $d/error.log
wsrep-on = ON
wsrep-provider = $provider
binlog-format = ROW
innodb-autoinc-lock-mode = 2
wsrep-cluster-name = zeltest
wsrep-cluster-address = gcomm://$peers
wsrep-node-address = 127.0.0.1:$g
wsrep-node-name = n$n
wsrep-provider-options = "gmcast.listen_addr=tcp://127.0.0.1:$g;ist.recv_addr=127.0.0.1:$ist;gcache.size=32M"
wsrep-sst-method = mariabackup
wsrep-sst-auth = sst:$sstpw
wsrep-sst-receive-address = 127.0.0.1:$sst

[sst]
# The transfer's own log in the data folder (DIR/nN/data/mariabackup.*.log), not the system's.
sst-syslog = -1
sst-log-archive = 0
EOF
  rm -f "$(sock "$n")"
  mkdir -p "$d/tmp"
  setsid /usr/sbin/mariadbd --defaults-file="$d/my.cnf" "$@" >"$d/stdout.log" 2>&1 </dev/null &
  echo $! >"$d/started.pid"
}

# Waits until node N answers and its state is "Synced"; fails with its log otherwise.
wait_synced() {
  local n=$1 pid state=
  pid=$(cat "$dir/n$n/started.pid")
  for _ in $(seq $((wait_seconds * 10))); do
    state=$(status "$n" wsrep_local_state_comment)
    [ "$state" = Synced ] && return 0
    kill -0 "$pid" 2>/dev/null ||
      { echo "galera.sh: node $n in $dir ended while starting:" >&2; tail -n 40 "$dir/n$n/error.log" >&2; return 1; }
    sleep 0.1
  done
  echo "galera.sh: node $n in $dir not synced within $wait_seconds s (state: ${state:-no answer})" >&2
  tail -n 40 "$dir/n$n/error.log" >&2
  return 1
}

stop_node() {
  local n=$1 pid
  running "$n" || return 0
  pid=$(cat "$(pidfile "$n")")
  kill -TERM "$pid"
  for _ in $(seq $((wait_seconds * 20))); do
    kill -0 "$pid" 2>/dev/null || return 0
    sleep 0.05
  done
  echo "galera.sh: node $n in $dir did not stop within $wait_seconds s: killed" >&2
  kill -KILL "$pid" 2>/dev/null || true
}

case $cmd in
start)
  if ! running 1 || ! running 2; then
    stop_node 2
    stop_node 1
    install_node 1 & i1=$!
    install_node 2 & i2=$!
    ok=1
    wait $i1 || ok=0
    wait $i2 || ok=0
    [ $ok = 1 ] || exit 1
    read -r g1 ist1 sst1 g2 ist2 sst2 <<<"$(free_ports 6)"
    # A node stopped last time may start the cluster again from its data.
    [ -f "$dir/n1/data/grastate.dat" ] &&
      sed -i 's/^safe_to_bootstrap: 0/safe_to_bootstrap: 1/' "$dir/n1/data/grastate.dat"
    start_node 1 "$g1" "$ist1" "$sst1" "" --wsrep-new-cluster
    wait_synced 1
    # The account the donor's backup logs in with; node 2 gets it with the data.
    sql 1 "CREATE USER IF NOT EXISTS 'sst'@'localhost' IDENTIFIED BY '$sstpw';
           GRANT RELOAD, PROCESS, LOCK TABLES, BINLOG MONITOR ON *.* TO 'sst'@'localhost'"
    # Node 2 joins by a full transfer of node 1's data (the first time) or by the changes it
    # missed; a full transfer takes some 20 s, 10 of them a pause of the donor's script.
    start_node 2 "$g2" "$ist2" "$sst2" "127.0.0.1:$g1"
    wait_synced 2
    size=
    for _ in $(seq $((wait_seconds * 10))); do
      size=$(status 1 wsrep_cluster_size)
      [ "$size" = 2 ] && break
      sleep 0.1
    done
    [ "$size" = 2 ] ||
      { echo "galera.sh: the cluster in $dir has ${size:-no} nodes, not 2, after $wait_seconds s" >&2; exit 1; }
  fi
  echo "$(sock 1) $(sock 2)"
  ;;
stop)
  # Node 2 first: node 1, stopped last, holds the newest state and may start the cluster again.
  stop_node 2
  stop_node 1
  ;;
*)
  echo "usage: galera.sh start|stop DIR" >&2; exit 2 ;;
esac
