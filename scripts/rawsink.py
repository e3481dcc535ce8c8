# aiosmtpd handler for the tests: every message received is kept byte for byte (what the
# client sent after DATA, dot-unstuffed) as OUT/NAME.eml, with its envelope as OUT/NAME.json
# ({"mail_from": ..., "rcpt_tos": [...]}). The .eml appears only when complete.
import itertools
import json
import os
import time

_n = itertools.count(1)


class RawDir:
    def __init__(self, outdir):
        self.outdir = outdir
        os.makedirs(outdir, exist_ok=True)

    @classmethod
    def from_cli(cls, parser, *args):
        return cls(args[0])

    async def handle_DATA(self, server, session, envelope):
        base = os.path.join(self.outdir, "%d-%04d" % (time.time_ns(), next(_n)))
        with open(base + ".json", "w") as f:
            json.dump({"mail_from": envelope.mail_from, "rcpt_tos": envelope.rcpt_tos}, f)
        with open(base + ".tmp", "wb") as f:
            f.write(envelope.original_content)
        os.rename(base + ".tmp", base + ".eml")
        return "250 OK"


# ---- The TLS receiver ----
# Run as a program: python3 rawsink.py OUTDIR CERTDIR STARTTLS_PORT SMTPS_PORT
# Listens on 127.0.0.1 at two ports with the certificate CERTDIR/server.pem (key server.key):
#   STARTTLS_PORT  plain at first, offers STARTTLS; AUTH (PLAIN, LOGIN) only after STARTTLS
#   SMTPS_PORT     TLS from the first byte; AUTH (PLAIN, LOGIN)
# AUTH is offered, not demanded: a client may send without logging in. The one account is
# TEST_USER with TEST_PASSWORD; anything else is refused with 535. Each message lands in
# OUTDIR as RawDir keeps it, its .json also saying whether the session was encrypted ("tls")
# and the user it logged in as ("auth", null when it did not).
TEST_USER = "zeltest"
TEST_PASSWORD = "zel-pass:1"


class RawDirTls(RawDir):
    async def handle_DATA(self, server, session, envelope):
        base = os.path.join(self.outdir, "%d-%04d" % (time.time_ns(), next(_n)))
        login = session.auth_data if session.authenticated else None
        # After STARTTLS and on the implicit port alike the transport is a TLS one.
        tls = server.transport.get_extra_info("ssl_object") is not None
        with open(base + ".json", "w") as f:
            json.dump({"mail_from": envelope.mail_from, "rcpt_tos": envelope.rcpt_tos,
                       "tls": tls, "auth": login}, f)
        with open(base + ".tmp", "wb") as f:
            f.write(envelope.original_content)
        os.rename(base + ".tmp", base + ".eml")
        return "250 OK"


def _check_login(server, session, envelope, mechanism, auth_data):
    from aiosmtpd.smtp import AuthResult
    ok = (auth_data.login == TEST_USER.encode() and
          auth_data.password == TEST_PASSWORD.encode())
    return AuthResult(success=ok, handled=False, auth_data=TEST_USER if ok else None)


def serve_tls(outdir, certdir, starttls_port, smtps_port):
    import asyncio
    import signal
    import ssl
    from aiosmtpd.smtp import SMTP

    context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    context.load_cert_chain(os.path.join(certdir, "server.pem"),
                            os.path.join(certdir, "server.key"))
    handler = RawDirTls(outdir)

    def starttls():
        return SMTP(handler, hostname="zeltest", tls_context=context,
                    authenticator=_check_login, auth_require_tls=True)

    def smtps():
        # The connection is encrypted from the start; aiosmtpd only counts STARTTLS as TLS,
        # so its check that AUTH waits for TLS is off here.
        return SMTP(handler, hostname="zeltest", authenticator=_check_login,
                    auth_require_tls=False)

    loop = asyncio.new_event_loop()
    asyncio.set_event_loop(loop)
    loop.run_until_complete(loop.create_server(starttls, "127.0.0.1", starttls_port))
    loop.run_until_complete(loop.create_server(smtps, "127.0.0.1", smtps_port, ssl=context))
    loop.add_signal_handler(signal.SIGTERM, loop.stop)
    loop.run_forever()


if __name__ == "__main__":
    import sys
    serve_tls(sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4]))
