#pragma once
// MIME encoded words (RFC 2047) of the one form this program writes and reads itself:
// "=?ISO-2022-JP?B?" base64 of 7-bit JIS "?=".

#include <string>
#include <string_view>

namespace Jconvert {

// Shift_JIS header text with every maximal run of double-byte characters (lead bytes
// 0x81-0x9F, 0xE0-0xFC with their trail byte) replaced by one encoded word holding the
// base64 of sjis2jis83 of the run (ESC $ B ... ESC ( J). All other bytes, spaces between
// runs and 8-bit half-width katakana included, are copied unchanged. No folding and no
// length limit: a long run gives one long word.
std::string CreateHeaderString(std::string_view sjis);

// header with each "=?ISO-2022-JP?B?...?=" (prefix matched in any letter case) replaced by
// the decoded JIS bytes, escape sequences included; ESC ( J is appended to a decoded word
// whose last three bytes are not ESC ( J or ESC ( B. Whitespace between words stays. A
// prefix with no "?=" after it is removed and the rest left as it is. Decoded bytes are
// searched again, so a word that decodes to an upper-case prefix is decoded in turn. The
// result is for ConvertJCode.
std::string DecodeHeaderString(std::string_view header);

}  // namespace Jconvert
