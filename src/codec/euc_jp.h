#pragma once
// EUC-JP to the other Japanese codes.

#include <string>
#include <string_view>

namespace Jconvert {

// EUC-JP to 7-bit JIS, in the same form as sjis2jis83: ESC $ B before double-byte text,
// ESC ( J before every byte below 0x80 that follows it and at the end. Half-width katakana
// (0x8E k) become full-width katakana; 0x8E k 0x8E 0xDE / 0x8E 0xDF merge into one voiced
// or semi-voiced character where they combine. Every other byte of 0x80 or above is taken
// with the next byte and both are written with the high bit cleared; the three-byte JIS X
// 0212 form (0x8F ...) is not recognised, so 0x8F and the byte after it are converted as a
// pair. A multi-byte character cut off by the end of the text is dropped.
std::string euc2jis83(std::string_view euc);

// EUC-JP to Shift_JIS. Bytes 0x00-0x80 and 0xFF are copied; 0x8E is dropped and the byte
// after it copied (half-width katakana stay half-width); every other byte 0x81-0xFE is taken
// with the next, both lose the high bit and ToSjis converts the pair. A multi-byte character
// cut off by the end of the text is dropped.
std::string euc2sjis(std::string_view euc);
// euc2sjis over the text itself (the result is never longer).
void euc2sjisInPlace(std::string& euc);

}  // namespace Jconvert
