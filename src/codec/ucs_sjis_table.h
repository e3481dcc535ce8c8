#pragma once
// The generated mapping tables (gen/gen_tables.py writes gen/ucs_sjis_table.cpp and
// gen/jisx0212_table.cpp). Constant data, initialised at compile time.

#include <cstddef>
#include <cstdint>

namespace charset::tables {

// Unicode BMP -> Shift_JIS: indexed by the high byte of the code point, a row of 256 codes
// (nullptr when no code point of the row is mapped), then by the low byte. 0: unmapped.
extern const std::uint16_t* const kUcsToSjis[256];
extern const std::size_t kUcsToSjisMapped;

// JIS X 0212 -> Shift_JIS: [row - 0x31][cell - 0x21] for rows 0x31-0x6D. 0: unmapped.
extern const std::uint16_t kJisx0212ToSjis[61][94];

}  // namespace charset::tables

namespace charset::tables {

// The two-level look-up; 0 for unmapped code points and for everything beyond U+FFFF.
inline std::uint16_t LookupUcs(std::uint32_t u) {
    if (u > 0xFFFF) return 0;
    const std::uint16_t* row = kUcsToSjis[u >> 8];
    return row ? row[u & 0xFF] : 0;
}

}  // namespace charset::tables
