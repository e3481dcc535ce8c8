"""Reads one received message back with Python's email package and prints what a mailer
shows of it as JSON: decoded headers, body text, attachments and the envelope.

usage: read_mail.py NAME.eml   (NAME.json beside it holds the envelope)
"""
import base64
import email
import email.header
import email.policy
import email.utils
import json
import re
import sys


def decoded(value):
    if value is None:
        return None
    return str(email.header.make_header(email.header.decode_header(value)))


WORD = re.compile(rb"=\?([^?\s]+)\?([BbQq])\?([^?\s]*)\?=")


def jis_problems(data, where):
    """What a strict ISO-2022-JP reader objects to: bytes it cannot decode, JIS-Roman, and a
    line (or encoded word) that does not end in ASCII."""
    problems = []
    try:
        data.decode("iso2022_jp", errors="strict")
    except UnicodeDecodeError as e:
        problems.append("%s: %s" % (where, e))
    if b"\x1b(J" in data:
        problems.append(where + ": ESC ( J")
    for line in data.split(b"\r\n"):
        if line.rfind(b"\x1b$B") > line.rfind(b"\x1b(B"):
            problems.append(where + ": a line ends in JIS X 0208")
    return problems


def standard(raw):
    """What the email package's default policy reads: the reference reader."""
    msg = email.message_from_bytes(raw, policy=email.policy.default)

    def addresses(name):
        header = msg[name]
        return [[a.display_name, a.addr_spec] for a in header.addresses] if header else []

    defects = []
    for name, value in msg.items():
        defects += ["%s: %s" % (name, type(d).__name__) for d in getattr(value, "defects", [])]
    body = msg.get_body(("plain",))
    return {
        "subject": str(msg["Subject"]) if msg["Subject"] is not None else None,
        "from": addresses("From"),
        "to": addresses("To"),
        "cc": addresses("Cc"),
        "reply_to": addresses("Reply-To"),
        "in_reply_to": str(msg["In-Reply-To"]) if msg["In-Reply-To"] else None,
        "references": str(msg["References"]) if msg["References"] else None,
        "message_id": str(msg["Message-ID"]) if msg["Message-ID"] else None,
        "date": str(msg["Date"]) if msg["Date"] else None,
        "body": body.get_content() if body is not None else None,
        "body_transfer": body["Content-Transfer-Encoding"] if body is not None else None,
        "attachments": [a.get_filename() for a in msg.iter_attachments()],
        "defects": defects,
    }


def main(path):
    raw = open(path, "rb").read()
    msg = email.message_from_bytes(raw, policy=email.policy.compat32)
    envelope = json.load(open(path[: -len(".eml")] + ".json"))
    from_name, from_addr = email.utils.parseaddr(decoded(msg["From"]))
    out = {
        "subject": decoded(msg["Subject"]),
        "from_name": from_name,
        "from_addr": from_addr,
        "to": [a for _, a in email.utils.getaddresses(msg.get_all("To", []))],
        "cc": [a for _, a in email.utils.getaddresses(msg.get_all("Cc", []))],
        "header_names": [k.lower() for k in msg.keys()],
        "reply_to": msg["Reply-To"],
        "mail_from": envelope["mail_from"],
        "rcpt_tos": envelope["rcpt_tos"],
        "attachments": [],
        "crlf_only": b"\n" not in raw.replace(b"\r\n", b""),
        "longest_line": max(len(line) for line in raw.split(b"\r\n")),
    }
    head = raw.split(b"\r\n\r\n", 1)[0]
    head_lines = head.split(b"\r\n")
    words = [m.group(0) for m in WORD.finditer(head)]
    jis = []
    for m in WORD.finditer(head):
        if m.group(1).lower() == b"iso-2022-jp" and m.group(2) in b"Bb":
            jis += jis_problems(base64.b64decode(m.group(3)), m.group(0).decode())
    # An encoded word must stand apart: blanks, or a quote, comment or list mark beside it.
    touching = [m.group(0).decode() for m in WORD.finditer(head)
                if (m.start() > 0 and head[m.start() - 1:m.start()] not in b' \t\n"(')
                or (m.end() < len(head) and head[m.end():m.end() + 1] not in b' \t\r")>,;')]
    out["longest_word"] = max((len(w) for w in words), default=0)
    out["longest_header_line"] = max(len(line) for line in head_lines)
    out["header_lines_over_78"] = [l.decode("ascii", "replace") for l in head_lines if len(l) > 78]
    out["head_8bit"] = any(b >= 0x80 for b in head)
    out["words_touching_text"] = touching
    out["std"] = standard(raw)
    for part in msg.walk():
        if part.is_multipart():
            continue
        if part.get_content_disposition() == "attachment":
            disposition = re.sub(r"\r?\n[ \t]", " ", part["Content-Disposition"])
            words = re.search(r'filename="([^"]*)"', disposition)
            star_name = None  # RFC 2231 (continuations joined by Python's own reading)
            for key, value in part.get_params(header="content-disposition") or []:
                if key == "filename" and isinstance(value, tuple):
                    star_name = email.utils.collapse_rfc2231_value(value)
            shown = part.get_filename()
            out["attachments"].append({
                # what Python's own reading shows, what a mailer reading the encoded words
                # of filename= shows, and what one reading RFC 2231 shows
                "filename": decoded(shown) if shown else None,
                "filename_words": decoded(words.group(1)) if words else None,
                "filename_star": star_name,
                "data": base64.b64encode(part.get_payload(decode=True)).decode(),
            })
        elif part.get_content_type() == "text/plain":
            out["body"] = part.get_payload(decode=True).decode(part.get_content_charset() or "ascii")
            out["body_charset"] = part.get_content_charset()
            if part.get_content_charset() == "iso-2022-jp":
                jis += jis_problems(part.get_payload(decode=True), "body")
    out["jis_problems"] = jis
    print(json.dumps(out, ensure_ascii=False))


main(sys.argv[1])
