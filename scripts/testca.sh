#!/usr/bin/env bash
# A certificate authority for the tests only, and a server certificate it signed.
# usage: testca.sh DIR
# Makes DIR/ca.pem (the authority the tests trust), DIR/server.pem and DIR/server.key (for
# the address 127.0.0.1 only: a client that asks for "localhost" meets a wrong host name) and
# prints DIR. Files already made are kept. Nothing here is trusted by the system.
set -euo pipefail
dir=$1
mkdir -p "$dir"
cd "$dir"
if [ ! -s server.pem ]; then
  openssl req -x509 -newkey rsa:2048 -nodes -days 3650 -subj "/CN=zelmail test CA" \
    -keyout ca.key -out ca.pem -addext "basicConstraints=critical,CA:TRUE" \
    -addext "keyUsage=critical,keyCertSign,cRLSign" >/dev/null 2>&1
  openssl req -newkey rsa:2048 -nodes -subj "/CN=127.0.0.1" -keyout server.key \
    -out server.csr >/dev/null 2>&1
  printf 'subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' \
    >server.ext
  openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 3650 \
    -extfile server.ext -out server.pem >/dev/null 2>&1
  chmod 0644 server.key server.pem ca.pem
fi
pwd
