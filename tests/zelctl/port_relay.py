"""Relays every connection from one socket address to another, for tests that must reach a
server under an address it does not listen on (port 995 inside a network namespace of the
test's own, where nothing else runs).

usage: port_relay.py [--lo-up] LISTEN TARGET READYFILE
  LISTEN, TARGET  tcp:HOST:PORT or unix:PATH
  --lo-up         first bring up the loopback interface (a new network namespace has it down)
  READYFILE       written once LISTEN accepts connections
Runs until it is killed. A connection to TARGET that does not come about within 10 s, or that
is silent both ways for 60 s, is dropped.
"""
import fcntl
import socket
import struct
import sys
import threading


def loopback_up():
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    siocgifflags, siocsifflags, iff_up = 0x8913, 0x8914, 0x1
    ifreq = fcntl.ioctl(s, siocgifflags, struct.pack("16sH14x", b"lo", 0))
    flags = struct.unpack("16sH14x", ifreq)[1]
    fcntl.ioctl(s, siocsifflags, struct.pack("16sH14x", b"lo", flags | iff_up))
    s.close()


def address(text):
    kind, _, rest = text.partition(":")
    if kind == "unix":
        return socket.AF_UNIX, rest
    host, _, port = rest.rpartition(":")
    return socket.AF_INET, (host, int(port))


def pump(src, dst):
    try:
        while True:
            data = src.recv(65536)
            if not data:
                break
            dst.sendall(data)
    except OSError:
        pass
    for s in (src, dst):
        try:
            s.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass


def serve(client, target):
    family, addr = target
    upstream = socket.socket(family, socket.SOCK_STREAM)
    upstream.settimeout(10)
    try:
        upstream.connect(addr)
    except OSError:
        client.close()
        return
    for s in (client, upstream):
        s.settimeout(60)
    threading.Thread(target=pump, args=(client, upstream), daemon=True).start()
    pump(upstream, client)


def main(argv):
    if argv and argv[0] == "--lo-up":
        loopback_up()
        argv = argv[1:]
    listen_at, target_at, ready = argv
    family, addr = address(listen_at)
    server = socket.socket(family, socket.SOCK_STREAM)
    if family == socket.AF_INET:
        server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind(addr)
    server.listen(8)
    with open(ready, "w") as f:
        f.write("ready\n")
    target = address(target_at)
    while True:
        client, _ = server.accept()
        threading.Thread(target=serve, args=(client, target), daemon=True).start()


if __name__ == "__main__":
    main(sys.argv[1:])
