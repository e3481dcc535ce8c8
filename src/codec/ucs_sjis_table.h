#pragma once
// The generated mapping tables (gen/gen_tables.py writes gen/ucs_sjis_table.cpp and
// gen/jis_sjis_table.cpp). Constant data, initialised at compile time. Every value is a code
// of code page 932 (the Windows Japanese code page): below 0x100 a single byte, else a pair;
// 0 for "no code" (written as "?"), kDropped for "written as nothing".

#include <cstddef>
#include <cstdint>

namespace charset::tables {

// The value of a character that is written as nothing (the byte-order mark, combining
// diacritical marks). No Shift_JIS pair has the trail byte 0xFF.
inline constexpr std::uint16_t kDropped = 0xFFFF;

// Unicode BMP -> code page 932: indexed by the high byte of the code point, a row of 256
// codes (nullptr when no code point of the row is mapped), then by the low byte.
extern const std::uint16_t* const kUcsToSjis[256];
extern const std::size_t kUcsToSjisMapped;  // entries other than 0 and kDropped

// Shift_JIS pairs, indexed by SjisPairIndex: kSjisReceived for a pair in text taken for
// Shift_JIS (the pair itself where code page 932 defines it, else the code of the
// Shift_JIS-2004 character there); kSjis2004 for the JIS X 0213 character at a Shift_JIS-2004
// pair.
extern const std::uint16_t kSjisReceived[60][189];
extern const std::uint16_t kSjis2004[60][189];

// JIS X 0212 -> code page 932: [row - 0x22][cell - 0x21] for rows 0x22-0x6D.
extern const std::uint16_t kJisx0212ToSjis[76][94];

}  // namespace charset::tables

namespace charset::tables {

// The two-level look-up; 0 for unmapped code points and for everything beyond U+FFFF.
inline std::uint16_t LookupUcs(std::uint32_t u) {
    if (u > 0xFFFF) return 0;
    const std::uint16_t* row = kUcsToSjis[u >> 8];
    return row ? row[u & 0xFF] : 0;
}

// The row of a lead byte (0x81-0x9F, 0xE0-0xFC) in the pair tables.
constexpr unsigned SjisLeadIndex(unsigned lead) { return lead <= 0x9F ? lead - 0x81 : lead - 0xC1; }

// A pair table's entry for lead and trail (trail 0x40-0xFC).
inline std::uint16_t LookupPair(const std::uint16_t (&table)[60][189], unsigned lead,
                                unsigned trail) {
    return table[SjisLeadIndex(lead)][trail - 0x40];
}

}  // namespace charset::tables
