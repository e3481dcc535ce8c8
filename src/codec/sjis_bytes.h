#pragma once
// Byte classes of Shift_JIS (code page 932).

namespace Jconvert {

// First byte of a double-byte character: 0x81-0x9F or 0xE0-0xFC.
constexpr bool IsSjisLead(unsigned b) {
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

// Second byte of a double-byte character: 0x40-0x7E or 0x80-0xFC.
constexpr bool IsSjisTrail(unsigned b) {
    return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC);
}

}  // namespace Jconvert
