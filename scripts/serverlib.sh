# Shared by the scripts that start the tests' private servers on 127.0.0.1 (sourced, not run).
# The sourcing script sets pidfile before it calls start_on_ports.

# A TCP port on 127.0.0.1 that nothing listens on now.
free_port() {
  /usr/bin/python3 -c 'import socket
s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# True when something accepts a connection on 127.0.0.1:PORT.
listening() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

# Ends the process PID and waits until it is gone.
stop_pid() {
  kill -TERM "$1" 2>/dev/null || true
  while kill -0 "$1" 2>/dev/null; do sleep 0.05; done
}

# start_on_ports PORTFILE COUNT LAUNCH
# Starts a server that listens on COUNT ports. The ports are the ones kept in PORTFILE (one
# line, blank-separated), chosen free when it is missing, so that a server stopped and started
# again keeps its address. "LAUNCH PORT..." starts the server in the background and writes its
# pid to $pidfile. When the server does not listen on every port within 10 s (another program
# took one in between, or the server failed), it is stopped and new ports are tried, five
# times in all. Returns 1, with $pidfile removed, when no attempt worked.
start_on_ports() {
  local portfile=$1 count=$2 launch=$3 pid port all i
  local -a ports
  for _ in 1 2 3 4 5; do
    if [ ! -f "$portfile" ]; then
      ports=()
      for ((i = 0; i < count; i++)); do ports+=("$(free_port)"); done
      echo "${ports[*]}" >"$portfile"
    fi
    read -r -a ports <"$portfile"
    "$launch" "${ports[@]}"
    pid=$(cat "$pidfile")
    for _ in $(seq 200); do
      all=1
      for port in "${ports[@]}"; do listening "$port" || { all=; break; }; done
      [ -n "$all" ] && return 0
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.05
    done
    stop_pid "$pid"
    rm -f "$portfile"
  done
  rm -f "$pidfile"
  return 1
}
