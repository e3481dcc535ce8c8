#!/usr/bin/env bash
# A private Dovecot POP3 server for the tests.
#
#   scripts/dovecot.sh start DIR   start the server whose configuration, state and mail live in
#                                  DIR unless it runs already; prints "PORT MAILROOT"
#   scripts/dovecot.sh start DIR --tls CERTDIR
#                                  the same with TLS, by the certificate CERTDIR/server.pem and
#                                  key CERTDIR/server.key (scripts/testca.sh makes them); prints
#                                  "STLSPORT POP3SPORT MAILROOT"
#   scripts/dovecot.sh stop DIR    stop it
#
# It listens on 127.0.0.1 only, on free ports chosen at the first start (kept in DIR/port), with
# USER/PASS and APOP, and without any delay after a failed login. Without --tls it talks plain
# text only and offers no STLS. With --tls, STLSPORT is plain POP3 whose CAPA lists STLS, and
# POP3SPORT is POP3 over TLS from the first byte. ssl = required, but Dovecot takes a client on
# its own address as secure and lets it log in without TLS: DIR/dovecot.log tells, its line
# "Login: user=<U>, ..." holding ", TLS," for a login over TLS. The users are the same.
#
# Users:
#   any name but hanako  password "secret123"; USER/PASS and APOP both work
#   hanako               password "hanako-pw", kept hashed, so only USER/PASS works
#                        (APOP needs the password in plain text on the server)
# The mail of user U is the maildir MAILROOT/U (cur, new, tmp). Deliver a message by writing it
# under MAILROOT/U/tmp and renaming it into MAILROOT/U/new. When this script runs as root the
# server reads and changes the mail as "nobody": the folders a test makes there must be
# writable by everybody (mode 0777), and every folder above DIR must let others pass.
# The server's log is DIR/dovecot.log: at the end of each session a line
# "pop3(USER)<...>: Info: Disconnected: ... top=T/B, retr=N/BYTES, del=D/M, size=S".
set -euo pipefail

cmd=${1:?usage: dovecot.sh start|stop DIR [--tls CERTDIR]}
dir=$(mkdir -p "${2:?usage: dovecot.sh start|stop DIR [--tls CERTDIR]}" && cd "$2" && pwd)
certdir=
if [ "${3:-}" = --tls ]; then
  certdir=$(cd "${4:?usage: dovecot.sh start DIR --tls CERTDIR}" && pwd)
elif [ -n "${3:-}" ]; then
  echo "usage: dovecot.sh start|stop DIR [--tls CERTDIR]" >&2; exit 2
fi
conf=$dir/dovecot.conf
pidfile=$dir/dovecot.pid
mailroot=$dir/mail

running() { [ -f "$pidfile" ] && kill -0 "$(cat "$pidfile")" 2>/dev/null; }

. "$(dirname "$0")/serverlib.sh"

write_config() {
  local port=$1 sslport=${2:-0} mailuid mailgid ssl pop3s
  if [ -n "$certdir" ]; then
    pop3s="    address = 127.0.0.1
    port = $sslport
    ssl = yes"
    ssl="ssl = required
ssl_cert = <$certdir/server.pem
ssl_key = <$certdir/server.key
ssl_dh = </usr/share/dovecot/dh.pem
disable_plaintext_auth = yes"
  else
    pop3s="    port = 0"
    ssl="ssl = no
disable_plaintext_auth = no"
  fi
  if [ "$(id -u)" -eq 0 ]; then
    # Dovecot never reads mail as root.
    mailuid=65534 mailgid=65534
    users=""
  else
    mailuid=$(id -u) mailgid=$(id -g)
    users="default_login_user = $(id -un)
default_internal_user = $(id -un)
default_internal_group = $(id -gn)"
  fi
  cat >"$conf" <<EOF
base_dir = $dir/run
state_dir = $dir/state
log_path = $dir/dovecot.log
$users
protocols = pop3
listen = 127.0.0.1
$ssl
auth_mechanisms = plain apop
auth_failure_delay = 0
# User names as given: the maildir of "Taro" is MAILROOT/Taro.
auth_username_format = %u
mail_location = maildir:$mailroot/%u
first_valid_uid = $mailuid
# hanako first, by her own hashed password; then every name with the shared plain one.
passdb {
  driver = passwd-file
  args = username_format=%u $dir/users
}
passdb {
  driver = static
  args = password=secret123
  username_filter = !hanako
}
userdb {
  driver = static
  args = uid=$mailuid gid=$mailgid home=$mailroot/%u
}
service pop3-login {
  inet_listener pop3 {
    address = 127.0.0.1
    port = $port
  }
  inet_listener pop3s {
$pop3s
  }
}
service anvil {
  unix_listener anvil-auth-penalty {
    mode = 0
  }
}
EOF
  # The hash of "hanako-pw" (SHA512-CRYPT), made once with doveadm pw.
  printf '%s\n' 'hanako:{SHA512-CRYPT}$6$89.BN1ryvGqIHILE$b52x6PZOcDqzEW1W6yQNKteVsfrFYnO4kX0ONUbgK78keXrraC10PA3J.DirQk.O/Wg.ahJFDMgJGH7xFLpYW.' >"$dir/users"
  mkdir -p "$dir/run" "$dir/state" "$mailroot"
  chmod 0711 "$dir"
  chmod 0777 "$mailroot"
  chown "$mailuid:$mailgid" "$mailroot"
}

launch() {
  write_config "$1" "${2:-0}"
  rm -f "$dir/run/master.pid"
  setsid /usr/sbin/dovecot -F -c "$conf" >"$dir/stdout.log" 2>&1 </dev/null &
  echo "$!" >"$pidfile"
}

case $cmd in
start)
  if ! running; then
    start_on_ports "$dir/port" "$([ -n "$certdir" ] && echo 2 || echo 1)" launch ||
      { cat "$dir/stdout.log" "$dir/dovecot.log" >&2 2>/dev/null || true; exit 1; }
  fi
  echo "$(cat "$dir/port") $mailroot"
  ;;
stop)
  if running; then
    stop_pid "$(cat "$pidfile")"
  fi
  rm -f "$pidfile"
  ;;
*)
  echo "usage: dovecot.sh start|stop DIR" >&2; exit 2 ;;
esac
