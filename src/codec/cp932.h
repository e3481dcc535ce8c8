#pragma once
// Conversion between Shift_JIS bytes (code page 932 rules, NEC and IBM extensions included)
// and UTF-16, for the one place where text meets a window. Nothing else converts.

#include <string>
#include <string_view>

namespace cp932 {

// Decodes every byte of sjis. A byte or byte pair that code page 932 does not define becomes
// U+FFFD, one per undecodable byte, so that nothing vanishes silently.
std::u16string ToUtf16(std::string_view sjis);

// Encodes text in code page 932 by the table the received-text converters use
// (charset::UcsToSjisCode): Windows' choice among duplicates, a Latin letter with marks as its
// base letter, U+FEFF and combining diacritical marks dropped. Any other character without a
// code page 932 form (U+FFFD among them) becomes "?"; a surrogate pair or an unpaired
// surrogate too.
std::string FromUtf16(std::u16string_view text);

}  // namespace cp932
