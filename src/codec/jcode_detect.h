#pragma once
// Which Japanese character code a text is written in.

#include <string_view>

#include "codec/codes.h"

namespace Jconvert {

// The code of text, one of CODE_ASCII .. CODE_EUC_OR_SJIS (codes.h).
//
// First the leading bytes, at most STRICT_CHECK_LEN of them and never the last byte, are
// scanned for 0x00-0x07 and 0xFF: any gives CODE_NONTEXT. Then the text is classified from
// the start, byte by byte, until a decisive byte: ESC $ B gives CODE_JIS, ESC $ @ CODE_JIS_OLD,
// a non-text byte CODE_NONTEXT, a byte or pair found only in Shift_JIS CODE_SJIS, one found
// only in EUC-JP CODE_EUC. The first decisive byte wins and nothing after it is read. Pairs
// valid in both codes set CODE_EUC_OR_SJIS and the scan goes on. The last byte of the text is
// only ever read as the second byte of a pair or in the look-ahead that follows a byte
// 0xA1-0xDF followed by 0xE0-0xEF; so a one-byte text is always CODE_ASCII.
int InCodeCheck(std::string_view text);

}  // namespace Jconvert
