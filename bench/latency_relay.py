"""A TCP relay that holds back every byte for a fixed time in each direction, so that a server
on this machine answers as one across a network does (a round trip of twice the delay).

usage: latency_relay.py DELAY_MS TARGET_PORT READYFILE
Listens on 127.0.0.1 at a free port, relays each connection to 127.0.0.1:TARGET_PORT and
writes the listening port into READYFILE. Runs until it is killed. Bytes keep their order;
the delay does not limit the rate.
"""
import asyncio
import sys


async def pump(reader, writer, delay):
    loop = asyncio.get_running_loop()
    try:
        while True:
            data = await reader.read(65536)
            if not data:
                break
            loop.call_later(delay, writer.write, data)
    except (ConnectionError, OSError):
        pass
    await asyncio.sleep(delay)
    try:
        writer.write_eof()
    except (OSError, RuntimeError):
        pass


async def main():
    delay = float(sys.argv[1]) / 1000.0
    target = int(sys.argv[2])

    async def serve(client_reader, client_writer):
        try:
            server_reader, server_writer = await asyncio.wait_for(
                asyncio.open_connection("127.0.0.1", target), 10)
        except (OSError, asyncio.TimeoutError):
            client_writer.close()
            return
        await asyncio.gather(pump(client_reader, server_writer, delay),
                             pump(server_reader, client_writer, delay))
        for w in (server_writer, client_writer):
            w.close()

    server = await asyncio.start_server(serve, "127.0.0.1", 0)
    with open(sys.argv[3], "w") as f:
        f.write(str(server.sockets[0].getsockname()[1]))
    async with server:
        await server.serve_forever()


asyncio.run(main())
