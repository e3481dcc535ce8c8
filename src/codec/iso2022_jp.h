#pragma once
// 7-bit JIS (ISO-2022-JP, RFC 1468) to the other Japanese codes.
//
// Both converters read escape sequences the same way: at ESC, the byte after it selects
// double-byte mode ("$") or single-byte mode ("("); any other byte leaves the mode as it was.
// The sequence is taken as three bytes whatever it is and produces no output, also when it
// ends the text. The JIS X 0201 katakana set (ESC ( I) is therefore single-byte text whose
// bytes pass unchanged.

#include <string>
#include <string_view>

namespace Jconvert {

// JIS to Shift_JIS. In double-byte mode every byte other than ESC is paired with the next
// byte, whatever its value (CR and LF included), and ToSjis converts the pair; a lone byte
// left at the end is dropped. In single-byte mode bytes are copied. The result is cut at its
// first NUL byte.
std::string jis2sjis(std::string_view jis);
// jis2sjis over the text itself (the result is never longer).
void jis2sjisInPlace(std::string& jis);

// JIS to EUC-JP. In double-byte mode each byte 0x21-0x7E gets its high bit set and every
// other byte is copied, byte by byte (no pairing). In single-byte mode bytes are copied. NUL
// bytes are kept.
std::string jis2euc(std::string_view jis);

}  // namespace Jconvert
