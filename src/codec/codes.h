#pragma once
// Result codes of the Japanese text unit Jconvert, declared once with their meanings.

namespace Jconvert {

// Japanese character codes: returned by InCodeCheck, taken by ConvertJCode and
// StrictConvertJCode.
inline constexpr int CODE_ASCII = 0;        // no byte 0x80 or above and no JIS escape seen
inline constexpr int CODE_NONTEXT = 1;      // a byte 0x00-0x07 or 0xFF: not text
inline constexpr int CODE_JIS = 2;          // 7-bit JIS, ESC $ B (JIS X 0208-1983) seen
inline constexpr int CODE_JIS_OLD = 3;      // 7-bit JIS, ESC $ @ (JIS C 6226-1978) seen
inline constexpr int CODE_EUC = 4;          // EUC-JP
inline constexpr int CODE_SJIS = 5;         // Shift_JIS (code page 932)
inline constexpr int CODE_EUC_OR_SJIS = 6;  // high bytes, but none that tells EUC-JP from Shift_JIS

// Line-end kinds: returned by ReturnCodeCheck, taken by ConvertReturnCode and
// StrictConvertReturnCode.
inline constexpr int RET_NONE = 0;  // no CR and no LF in the text
inline constexpr int RET_CRLF = 1;  // CR LF (0x0D 0x0A)
inline constexpr int RET_CR = 2;    // CR alone
inline constexpr int RET_LF = 3;    // LF alone

// Number of leading bytes that InCodeCheck scans for non-text bytes (0x00-0x07, 0xFF) before
// it decides the code; the last byte of a text is never part of that scan. Initially 512.
// Callers may change it; the unit itself only reads it.
extern int STRICT_CHECK_LEN;

}  // namespace Jconvert
