#pragma once
// uuencode body lines. Value 0 is written as the grave accent "`", every other value v
// (1-63) as the character 32 + v. Begin and end lines are the caller's.

#include <string>
#include <string_view>

namespace Jconvert {

// data as uuencoded lines of 45 bytes ("M" length character, 60 characters), then a last
// line of the remaining 1-44 bytes (length character 32 + r; a final group of one byte gives
// two characters and "``", of two bytes three characters and "`"), empty when the length is
// a multiple of 45. Each line is followed by lineBreak, and the result ends with a line
// holding one "`" and lineBreak. Empty data gives lineBreak "`" lineBreak.
std::string EncodeUU(std::string_view data, std::string_view lineBreak);

// Decodes uuencoded body lines (without begin and end lines). CR and LF end a line. The
// first other character of a line is its length character (byte count = character - 32,
// "`" counting 0); then groups of four characters give three bytes each, or fewer where the
// count left on the line is 1 or 2. A group is read across whatever characters follow it; a
// group cut short by the end of the text gives at most one byte per character after the
// first.
std::string DecodeUU(std::string_view text);

}  // namespace Jconvert
