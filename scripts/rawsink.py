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
