#pragma once
// Byte classes of Shift_JIS (code page 932).

#include <cstddef>
#include <string_view>

namespace Jconvert {

// First byte of a double-byte character: 0x81-0x9F or 0xE0-0xFC.
constexpr bool IsSjisLead(unsigned b) {
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

// Second byte of a double-byte character: 0x40-0x7E or 0x80-0xFC.
constexpr bool IsSjisTrail(unsigned b) {
    return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC);
}

// Characters of a Shift_JIS text as the server counts them: a lead byte with the byte after it
// is one character, every other byte is one.
constexpr std::size_t SjisCharCount(std::string_view sjis) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < sjis.size(); ++count)
        i += IsSjisLead(static_cast<unsigned char>(sjis[i])) && i + 1 < sjis.size() ? 2 : 1;
    return count;
}

}  // namespace Jconvert
