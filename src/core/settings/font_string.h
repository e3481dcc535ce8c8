#pragma once
// Font strings: six "|"-separated fields in this order
//   character set number (128 = Shift_JIS) | font colour | height in pixels (negative: character
//   height) | face name (Shift_JIS bytes) | point size | background colour of the control
// Numbers are signed decimal. Colours are 32-bit values, 0x00BBGGRR for explicit colours or
// 0x80000000 plus a system colour index, written as signed integers (so system colours are
// negative). Converting to and from a toolkit font is the window layer's business.

#include <cstdint>
#include <string>
#include <string_view>

namespace zel {

struct FontSpec {
    int charset = 128;
    std::int32_t color = 0;
    int height = 0;
    std::string name;  // face name, Shift_JIS bytes
    int size = 0;      // point size; applied after height, so it decides the final size
    std::int32_t background = 0;

    bool operator==(const FontSpec&) const = default;
};

std::string FormatFontString(const FontSpec& font);

// REQUIRES: text has at least six "|"-separated fields; fields after the sixth are ignored.
// Throws ZelError (the conversion error) when a field is missing or a numeric field is not a
// whole number. key names the setting in the message; empty when there is none.
FontSpec ParseFontString(std::string_view text, std::string_view key = {});

}  // namespace zel
