#!/usr/bin/python3
"""Compares what zelctl fetch stored with what Python's email package reads in the same mail.

usage: reference_compare.py STORE_DUMP FIXTURE...

STORE_DUMP holds one line per stored message: hex(header) TAB hex(subject) TAB hex(mailfrom)
TAB hex(body). A message is matched to its fixture by Message-ID. Python's reading (policy
default) is taken through the store's rules: the body is the first text/plain part of the
whole message that is not a named attachment (message/rfc822 parts are not entered); the text
is encoded in code page 932 with Windows' choices among duplicates, a Latin letter with marks
becomes its base letter, a byte-order mark is dropped, anything else code page 932 lacks is
"?". Line ends and the line breaks at the end of a body do not count.
"""

import email
import email.policy
import email.utils
import re
import sys
import unicodedata

# Code page 932 as Windows writes it: where Python's codec picks the NEC-selected copy
# (lead 0xED/0xEE) of an IBM kanji, Windows picks the IBM row (0xFA-0xFC).
IBM = {}
for lead in (0xFA, 0xFB, 0xFC):
    for trail in range(0x40, 0xFD):
        try:
            IBM.setdefault(bytes((lead, trail)).decode('cp932'), bytes((lead, trail)))
        except UnicodeDecodeError:
            pass
EXTRA = {'\u2014': b'\x81\x5c', '\u00a2': b'\x81\x91', '\u00a3': b'\x81\x92', '\u00ac': b'\x81\xca',
         '\u301c': b'\x81\x60', '\u2212': b'\x81\x7c', '\u2016': b'\x81\x61'}


def store_rule(text):
    out = bytearray()
    for ch in text:
        if ch == '\ufeff':
            continue
        if ch == '\ufffd':
            out += b'\0'
            continue
        if ch in EXTRA:
            out += EXTRA[ch]
            continue
        try:
            code = ch.encode('cp932')
            out += IBM.get(ch, code) if code[:1] in (b'\xed', b'\xee') else code
            continue
        except UnicodeEncodeError:
            pass
        base = unicodedata.normalize('NFD', ch)[0]
        out += base.encode() if len(unicodedata.normalize('NFD', ch)) > 1 and base.isascii() and base.isalpha() else b'?'
    return bytes(out)


def body_part(part):
    if part.get_content_maintype() == 'message':
        return None
    if part.is_multipart():
        for sub in part.iter_parts():
            found = body_part(sub)
            if found is not None:
                return found
        return None
    if part.get_content_type() == 'text/plain' and not (
            part.get_content_disposition() == 'attachment' and part.get_filename()):
        return part
    return None


def body_text(msg):
    if msg.get_content_maintype() == 'multipart' and not msg.is_multipart():
        return msg.get_payload()  # no delimiter line: the whole text is the body
    part = body_part(msg)
    return None if part is None else part.get_content()


def lines(b):
    return b.replace(b'\r\n', b'\n').rstrip(b'\n')


def same(want, got):
    """want (with NUL where Python could not decode) and got as code page 932 bytes; at a NUL
    any one or two characters of got may stand, since Python's codecs lack some of the
    Japanese extensions (half-width katakana in ISO-2022-JP, NEC row 13, user-defined area)."""
    if b'\0' not in want:
        return want == got
    char = rb'(?:[\x81-\x9f\xe0-\xfc][\x40-\xfc]|[^\r\n])'
    pattern = (char + b'{0,2}').join(re.escape(piece) for piece in want.split(b'\0'))
    return re.fullmatch(pattern, got, re.DOTALL) is not None


def addresses(text):
    """(name, address) pairs of an address field, as Python parses them."""
    return email.utils.getaddresses([text.decode('cp932', 'replace')])


def main():
    stored = {}
    for line in open(sys.argv[1]):
        fields = [bytes.fromhex(x) for x in line.rstrip('\n').split('\t')]
        header = email.message_from_bytes(fields[0] + b'\r\n', policy=email.policy.default)
        stored[str(header['message-id']).strip()] = fields[1:]
    failures = 0
    differing = set()
    for path in sys.argv[2:]:
        msg = email.message_from_binary_file(open(path, 'rb'), policy=email.policy.default)
        mid = str(msg['message-id']).strip()
        if mid not in stored:
            print('FAIL %s: not stored' % path)
            failures += 1
            differing.add(path)
            continue
        subject, sender, body = stored[mid]
        checks = []
        want_subject = store_rule(' '.join(str(msg['subject'] or '').split()))
        # An encoded word Python's codecs could not read (carrier emoji in ISO-2022-JP) stays
        # encoded in its reading: nothing to compare.
        if not re.search(rb'=\?[^?]+\?[bBqQ]\?', want_subject):
            checks.append(('subject', want_subject, b' '.join(subject.split())))
        want_from = store_rule(str(msg['from'] or ''))
        if addresses(want_from) != addresses(sender):
            checks.append(('from', want_from, sender))
        text = body_text(msg)
        if text is not None:
            checks.append(('body', lines(store_rule(text)), lines(body)))
        for what, want, got in checks:
            if not same(want, got):
                failures += 1
                differing.add(path)
                print('FAIL %s: %s\n  python: %s\n  stored: %s' % (
                    path, what, want.replace(b'\0', b'<?>').decode('cp932', 'replace'),
                    got.decode('cp932', 'replace')))
    print('%d of %d messages differ' % (len(differing), len(sys.argv) - 2)
          if failures else 'all %d messages stored as Python reads them' % (len(sys.argv) - 2))
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
