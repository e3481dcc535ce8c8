#pragma once
// The character layer of BinHex 4.0 (RFC 1741): three bytes to four characters of
// !"#$%&'()*+,-012345689@ABCDEFGHIJKLMNPQRSTUVXYZ[`abcdefhijklmpqr
// between two colons. The header, forks, CRCs and run-length coding of the stream are the
// caller's.

#include <string>
#include <string_view>

namespace Jconvert {

// ":" then the stream in groups of four characters (same bit order as base64; a final group
// of one byte gives two characters, of two bytes three; no pad) then ":". lineBreak is
// written after the third character of a complete group once the line holds 64 characters
// (the opening colon counts), so every line but the last holds exactly 64 characters and a
// break may fall inside a group. The last line may hold up to 65.
std::string EncodeBinHex(std::string_view stream, std::string_view lineBreak);

// Decodes the characters after the first (the opening colon) in groups of four. Just before
// the fourth character of a group one CR or LF is skipped, and one LF after it. Decoding
// ends at a group whose first or second character is outside the alphabet (the closing
// colon or the end of the text); a third character outside it gives one last byte, a fourth
// two last bytes.
std::string DecodeBinHex(std::string_view text);

}  // namespace Jconvert
