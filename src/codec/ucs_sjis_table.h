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

// A pair of text taken for Shift_JIS, [lead row (SjisLeadIndex)][trail - 0x40]: the pair
// itself where code page 932 defines it, else the code of the Shift_JIS-2004 character there.
extern const std::uint16_t kSjisReceived[60][189];

// JIS codes, [row - 0x21][cell - 0x21]. kJisReceived: a JIS X 0208 code (an EUC-JP pair, ESC
// $ B), kSjisReceived at its Shift_JIS place. kJisx0213ToSjis[plane - 1]: the JIS X 0213
// character of the code.
extern const std::uint16_t kJisReceived[94][94];
extern const std::uint16_t kJisx0213ToSjis[2][94][94];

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

// The row of each lead byte (0x81-0x9F, 0xE0-0xFC) in kSjisReceived; kNoLead for any other
// byte. Likewise whether each byte is a trail byte (0x40-0x7E, 0x80-0xFC).
inline constexpr unsigned char kNoLead = 0xFF;
struct SjisByteTables {
    unsigned char lead[256] = {};
    bool trail[256] = {};
    constexpr SjisByteTables() {
        for (unsigned b = 0; b < 256; ++b) {
            lead[b] = b >= 0x81 && b <= 0x9F   ? static_cast<unsigned char>(b - 0x81)
                      : b >= 0xE0 && b <= 0xFC ? static_cast<unsigned char>(b - 0xC1)
                                               : kNoLead;
            trail[b] = (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC);
        }
    }
};
inline constexpr SjisByteTables kSjisBytes;

}  // namespace charset::tables
