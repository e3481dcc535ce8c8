#pragma once
// Shift_JIS to ISO-2022-JP as mail goes out (RFC 1468): only what every reader's decoder
// knows, JIS X 0208 after ESC $ B and ASCII after ESC ( B.

#include <string>
#include <string_view>

namespace charset {

// Whether the Shift_JIS pair is a character of JIS X 0208: code page 932's rows 1-8 and
// 16-84 where it defines them. NEC row 13, the IBM rows (NEC-selected or not) and the user
// area are not, nor are the empty places of rows 1-8.
bool IsJisX0208(unsigned char lead, unsigned char trail);

// Whether every character of the Shift_JIS text is ASCII (no ESC, no 8-bit byte), JIS X 0208,
// or half-width katakana (which go out as their full-width forms).
bool FitsIso2022Jp(std::string_view sjis);

// The text in ISO-2022-JP: ESC $ B before each run of double-byte characters, ESC ( B after
// it, so that the text returns to ASCII before every CR and LF and at its end. Half-width
// katakana become their full-width forms (a following voiced or semi-voiced mark joins them).
// A character that FitsIso2022Jp refuses becomes "?"; ESC becomes "?" too, so the result is
// always well-formed.
std::string SjisToIso2022Jp(std::string_view sjis);

}  // namespace charset
