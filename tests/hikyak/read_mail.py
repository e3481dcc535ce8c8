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
    print(json.dumps(out, ensure_ascii=False))


main(sys.argv[1])
