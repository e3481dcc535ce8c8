#pragma once
// Jconvert: Japanese character codes (7-bit JIS, Shift_JIS, EUC-JP), line ends and the
// transfer encodings of mail. Every function is pure: it takes counted bytes (any value,
// NUL included) and returns new bytes, never reads past the end of its input and never
// fails; unsuitable input gives some result. The only shared data are STRICT_CHECK_LEN (read
// only) and Base64DecodedLength (written by Base64DecodeBuffer).
//
// The per-code files hold the work; this header gathers them and adds the conversions that
// detect or dispatch on a code number:
//   codes.h        CODE_*, RET_*, STRICT_CHECK_LEN
//   jcode_detect.h InCodeCheck
//   sjis.h         ToSjis, ToJis, sjis2jis83, sjis2euc
//   euc_jp.h       euc2jis83, euc2sjis
//   iso2022_jp.h   jis2sjis, jis2euc
//   newline.h      ReturnCodeCheck, ConvertReturnCode, StrictConvertReturnCode
//   base64.h       EncodeBase64, EncodeBase64R, DecodeBase64, Base64DecodeBuffer,
//                  Base64DecodedLength
//   uuencode.h     EncodeUU, DecodeUU
//   binhex.h       EncodeBinHex, DecodeBinHex
//   mime_word.h    CreateHeaderString, DecodeHeaderString

#include <string>
#include <string_view>

#include "codec/base64.h"
#include "codec/binhex.h"
#include "codec/codes.h"
#include "codec/euc_jp.h"
#include "codec/iso2022_jp.h"
#include "codec/jcode_detect.h"
#include "codec/mime_word.h"
#include "codec/newline.h"
#include "codec/sjis.h"
#include "codec/uuencode.h"

namespace Jconvert {

// text converted to target (CODE_JIS, CODE_EUC or CODE_SJIS) from the code InCodeCheck
// finds. Returned unchanged when the text is plain (CODE_ASCII), not text (CODE_NONTEXT) or
// undecidable (CODE_EUC_OR_SJIS), when it already is in target, and when target is none of
// the three. Old JIS (CODE_JIS_OLD) is never rewritten as new JIS: asked for in JIS it comes
// back unchanged.
std::string ConvertJCode(std::string_view text, int target);

// As ConvertJCode with the caller's source code instead of detection.
std::string StrictConvertJCode(std::string_view text, int source, int target);

// text = ConvertJCode(text, target) and text = StrictConvertJCode(text, source, target),
// converting over the text itself where the result cannot be longer (JIS or EUC-JP to
// Shift_JIS): no second buffer.
void ConvertJCodeInPlace(std::string& text, int target);
void StrictConvertJCodeInPlace(std::string& text, int source, int target);

}  // namespace Jconvert
