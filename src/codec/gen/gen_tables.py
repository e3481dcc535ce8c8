#!/usr/bin/python3
"""Generates the constant mapping tables of the charset converter. Every table gives codes of
the Windows Japanese code page (code page 932), the code the store holds.

  ucs_sjis_table.cpp   Unicode (BMP) -> code page 932, two-level: 256 row pointers, rows of 256
  jis_sjis_table.cpp   Shift_JIS pairs of received text -> code page 932, JIS X 0208 and
                       JIS X 0213 codes -> code page 932 (see write_jis), and JIS X 0212 rows
                       0x22-0x6D -> code page 932

The code page 932 repertoire is what Python's "cp932" codec decodes: single bytes (ASCII as
ASCII, 0x5C and 0x7E included; the half-width katakana; 0x80, 0xA0 and 0xFD-0xFF as U+0080 and
the private-use U+F8F0-U+F8F3), every
double-byte code (the NEC row 13, the NEC-selected IBM rows 0xED-0xEE, the IBM rows 0xFA-0xFC)
and the user-defined area 0xF040-0xF9FC (U+E000-U+E757). Where a character has several codes
the table takes the one Windows and glibc's CP932 write: the JIS rows first, then NEC row 13,
then the IBM rows 0xFA-0xFC; the NEC-selected copies at 0xED-0xEE never (Python's encoder
prefers those, so its encode direction is not used).

Characters that code page 932 lacks:
  - a few with a code of their own in Windows and glibc's CP932 (EXTRAS below);
  - a Latin letter with marks becomes its base letter (Unicode canonical decomposition,
    Python's unicodedata): e acute -> "e", A ring -> "A";
  - the byte-order mark and the combining diacritical marks U+0300-U+036F are written as
    nothing (DROPPED): a decomposed "e" + U+0301 gives "e" like the composed letter;
  - everything else has no code (0) and the converters write "?".

Sources for the Japanese sets (Python codecs): "shift_jis_2004" for JIS X 0213:2004 (planes 1
and 2, in the Shift_JIS-2004 arrangement), "euc_jp" for JIS X 0212 (EUC-JP 0x8F sequences).
A JIS X 0213 or JIS X 0212 character goes through the Unicode table above; one that decodes
to a sequence (a kana with a combining mark) is composed first (NFC), else only a Latin letter
with marks gives its base letter. Python decodes the double-byte TILDE and REVERSE SOLIDUS
(JIS X 0213 1-2-18 and 1-1-32, JIS X 0212 0x2237) as ASCII; they are taken as the full-width
forms, as glibc has them. A combining mark that JIS X 0213 holds as a character of its
own has no code there (it is not dropped).

Usage: gen_tables.py OUTDIR      (writes both files into OUTDIR)
"""

import sys
import unicodedata

GENERATOR = "src/codec/gen/gen_tables.py"

# Written as nothing: the table value 0xFFFF (no Shift_JIS pair has trail byte 0xFF).
DROP = 0xFFFF
DROPPED = [(0xFEFF, "BYTE ORDER MARK / ZERO WIDTH NO-BREAK SPACE")] + [
    (u, "combining diacritical mark") for u in range(0x0300, 0x0370)]

# (code point, code page 932 code, why): characters outside the code page 932 repertoire that
# Windows and glibc's CP932 give the code of a character of the same look and use.
EXTRAS = [
    (0x00A5, 0x5C,   "YEN SIGN as 0x5C, as before (the JIS X 0201 yen)"),
    (0x00A2, 0x8191, "CENT SIGN as FULLWIDTH CENT SIGN"),
    (0x00A3, 0x8192, "POUND SIGN as FULLWIDTH POUND SIGN"),
    (0x00AC, 0x81CA, "NOT SIGN as FULLWIDTH NOT SIGN"),
    (0x2014, 0x815C, "EM DASH as HORIZONTAL BAR (JIS X 0208 1-1-29)"),
    (0x2016, 0x8161, "DOUBLE VERTICAL LINE as PARALLEL TO (1-1-34)"),
    (0x2212, 0x817C, "MINUS SIGN as FULLWIDTH HYPHEN-MINUS (1-1-61)"),
    (0x301C, 0x8160, "WAVE DASH as FULLWIDTH TILDE (1-1-33; what macOS and iOS write)"),
]

LEADS = list(range(0x81, 0xA0)) + list(range(0xE0, 0xFD))   # 60 lead bytes
TRAILS = range(0x40, 0xFD)                                   # 189 trail bytes, 0x7F unused


def cp932_repertoire():
    """{code: character} for every code that code page 932 decodes."""
    codes = {}
    for b in range(0x00, 0x100):
        try:
            codes[b] = bytes((b,)).decode("cp932")
        except UnicodeDecodeError:
            pass
    for lead in LEADS:
        for trail in TRAILS:
            try:
                codes[lead << 8 | trail] = bytes((lead, trail)).decode("cp932")
            except UnicodeDecodeError:
                pass
    return codes


def preference(code):
    """Sort key among the codes of one character: JIS rows, NEC row 13, IBM, NEC-selected."""
    lead = code >> 8
    if lead == 0x87:
        return (1, code)
    if 0xFA <= lead <= 0xFC:
        return (2, code)
    if lead in (0xED, 0xEE):
        return (3, code)
    return (0, code)


def base_letter(s):
    """The ASCII base letter of a Latin letter with marks (a string), or None."""
    d = unicodedata.normalize("NFD", s)
    if d != s and d[0].isascii() and d[0].isalpha() and \
            all(unicodedata.combining(c) for c in d[1:]):
        return ord(d[0])
    return None


def ucs_to_sjis(repertoire):
    table = {}
    for code, ch in sorted(repertoire.items(), key=lambda kv: preference(kv[0])):
        if len(ch) == 1 and ord(ch) != 0:
            table.setdefault(ord(ch), code)
    for u, code, _ in EXTRAS:
        assert u not in table, hex(u)
        table[u] = code
    for u in range(0x80, 0x10000):
        if u not in table and not 0xD800 <= u <= 0xDFFF:
            letter = base_letter(chr(u))
            if letter is not None:
                table[u] = letter
    for u, _ in DROPPED:
        assert u not in table, hex(u)
        table[u] = DROP
    return table


def string_to_sjis(s, ucs):
    """The code of a decoded JIS character (a string of one or more code points), or 0."""
    if len(s) != 1:
        s = unicodedata.normalize("NFC", s)
    if len(s) == 1 and 0x21 <= ord(s) <= 0x7E:
        s = chr(ord(s) + 0xFEE0)   # a double-byte TILDE or REVERSE SOLIDUS is the full-width one
    if len(s) == 1:
        code = ucs.get(ord(s), 0)
        return 0 if code == DROP else code   # a mark standing alone in JIS text: "?"
    letter = base_letter(s)
    return letter if letter is not None else 0


def sjis2004_to_sjis(ucs):
    """{pair: code} for the JIS X 0213 character at each Shift_JIS-2004 pair."""
    table = {}
    for lead in LEADS:
        for trail in TRAILS:
            try:
                s = bytes((lead, trail)).decode("shift_jis_2004")
            except UnicodeDecodeError:
                continue
            code = string_to_sjis(s, ucs)
            if code:
                table[lead << 8 | trail] = code
    return table


def plane2_row(j1):
    """The row of a JIS X 0213 plane 2 row in the Shift_JIS-2004 arithmetic (Annex 1), or 0."""
    if j1 == 0x21 or 0x23 <= j1 <= 0x25:
        return j1 + 0x5E
    if j1 == 0x28 or 0x2C <= j1 <= 0x2F:
        return j1 + 0x58
    if j1 >= 0x6E:
        return j1 + 0x1A
    return 0


def jis_place(j1, j2, plane):
    """The Shift_JIS-2004 place of a JIS code, or 0 (JIS X 0213 Annex 1)."""
    if plane == 2:
        j1 = plane2_row(j1)
        if j1 == 0:
            return 0
    s2 = j2 + 0x1F if j1 & 1 else j2 + 0x7D
    if s2 >= 0x7F:
        s2 += 1
    s1 = (j1 - 0x21) // 2 + 0x81
    if s1 > 0x9F:
        s1 += 0x40
    return s1 << 8 | s2


def by_jis_code(pairs, plane):
    """{(row, cell): code} of a pair table, for the JIS codes of a plane."""
    table = {}
    for row in range(0x21, 0x7F):
        for cell in range(0x21, 0x7F):
            place = jis_place(row, cell, plane)
            if place in pairs:
                table[(row, cell)] = pairs[place]
    return table


def received_sjis(repertoire, jis2004):
    """{pair: code} for a pair in text taken for Shift_JIS: the pair itself where code page
    932 defines it, else the code page 932 code of its Shift_JIS-2004 character."""
    table = {}
    for lead in LEADS:
        for trail in TRAILS:
            pair = lead << 8 | trail
            if pair in repertoire:
                table[pair] = pair
            elif pair in jis2004:
                table[pair] = jis2004[pair]
    return table


def jisx0212_to_sjis(ucs):
    """{(row, cell): code} for the JIS X 0212 characters (rows 0x22-0x6D)."""
    table = {}
    for row in range(0x22, 0x6E):
        for cell in range(0x21, 0x7F):
            try:
                s = bytes((0x8F, row | 0x80, cell | 0x80)).decode("euc_jp")
            except UnicodeDecodeError:
                continue
            code = string_to_sjis(s, ucs)
            if code:
                table[(row, cell)] = code
    return table


def header(source):
    return (f"// Generated by {GENERATOR} from {source}. Do not edit; run the generator.\n"
            "// clang-format off\n")


def cells(values):
    return ", ".join(f"0x{v:04X}" for v in values)


def write_ucs(path, table):
    mapped = sum(1 for v in table.values() if v != DROP)
    dropped = len(table) - mapped
    out = [header("Python's cp932 codec and unicodedata"),
           "#include \"codec/ucs_sjis_table.h\"\n\n",
           "namespace charset::tables {\n",
           f"// {mapped} mapped code points, {dropped} written as nothing (0xFFFF).\n",
           "namespace {\n"]
    rows = sorted({u >> 8 for u in table})
    for r in rows:
        out.append(f"constexpr std::uint16_t kRow{r:02X}[256] = {{\n")
        for base in range(0, 256, 8):
            out.append(f"    {cells(table.get((r << 8) | c, 0) for c in range(base, base + 8))},\n")
        out.append("};\n")
    out.append("}  // namespace\n\n")
    out.append("const std::uint16_t* const kUcsToSjis[256] = {\n")
    for r in range(256):
        out.append(f"    kRow{r:02X},\n" if r in rows else "    nullptr,\n")
    out.append("};\n\n")
    out.append(f"const std::size_t kUcsToSjisMapped = {mapped};\n")
    out.append("}  // namespace charset::tables\n")
    with open(path, "w", encoding="ascii") as f:
        f.write("".join(out))


def write_pairs(out, name, comment, table):
    out.append(f"// {comment}\n")
    out.append(f"const std::uint16_t {name}[60][189] = {{\n")
    for lead in LEADS:
        out.append(f"    {{  // lead 0x{lead:02X}\n")
        for base in range(0x40, 0xFD, 8):
            row = (table.get(lead << 8 | t, 0) for t in range(base, min(base + 8, 0xFD)))
            out.append(f"        {cells(row)},\n")
        out.append("    },\n")
    out.append("};\n\n")


def write_rows(out, table, first_row, last_row, indent):
    for row in range(first_row, last_row + 1):
        out.append(f"{indent}{{  // row 0x{row:02X}\n")
        for base in range(0x21, 0x7F, 8):
            row_cells = (table.get((row, c), 0) for c in range(base, min(base + 8, 0x7F)))
            out.append(f"{indent}    {cells(row_cells)},\n")
        out.append(f"{indent}}},\n")


def write_jis(path, received, jis2004, jisx0212):
    out = [header("Python's cp932, shift_jis_2004 and euc_jp codecs and unicodedata"),
           "#include \"codec/ucs_sjis_table.h\"\n\n",
           "namespace charset::tables {\n\n"]
    write_pairs(out, "kSjisReceived",
                f"A pair of text taken for Shift_JIS: itself where code page 932 defines it, else "
                f"its Shift_JIS-2004 character's code; {len(received)} pairs mapped.",
                received)
    jis_received = by_jis_code(received, 1)
    out.append("// A JIS X 0208 code (an EUC-JP pair, ESC $ B): kSjisReceived at its Shift_JIS "
               f"place; {len(jis_received)} codes mapped.\n")
    out.append("const std::uint16_t kJisReceived[94][94] = {\n")
    write_rows(out, jis_received, 0x21, 0x7E, "    ")
    out.append("};\n\n")
    planes = [by_jis_code(jis2004, 1), by_jis_code(jis2004, 2)]
    out.append(f"// The JIS X 0213 characters of planes 1 and 2; {len(planes[0])} and "
               f"{len(planes[1])} codes mapped.\n")
    out.append("const std::uint16_t kJisx0213ToSjis[2][94][94] = {\n")
    for plane in planes:
        out.append("    {\n")
        write_rows(out, plane, 0x21, 0x7E, "        ")
        out.append("    },\n")
    out.append("};\n\n")
    out.append(f"// Rows 0x22-0x6D, cells 0x21-0x7E; {len(jisx0212)} characters mapped.\n")
    out.append("const std::uint16_t kJisx0212ToSjis[76][94] = {\n")
    write_rows(out, jisx0212, 0x22, 0x6D, "    ")
    out.append("};\n}  // namespace charset::tables\n")
    with open(path, "w", encoding="ascii") as f:
        f.write("".join(out))


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: gen_tables.py OUTDIR")
    outdir = sys.argv[1]
    repertoire = cp932_repertoire()
    ucs = ucs_to_sjis(repertoire)
    jis2004 = sjis2004_to_sjis(ucs)
    write_ucs(f"{outdir}/ucs_sjis_table.cpp", ucs)
    write_jis(f"{outdir}/jis_sjis_table.cpp", received_sjis(repertoire, jis2004), jis2004,
              jisx0212_to_sjis(ucs))


if __name__ == "__main__":
    main()
