#pragma once
// Line ends: CR LF, CR alone, LF alone (kinds RET_* in codes.h).

#include <string>
#include <string_view>

#include "codec/codes.h"

namespace Jconvert {

// The kind of the first line end in text: RET_NONE when there is no CR and no LF, RET_LF when
// the first is LF, RET_CRLF for CR followed by LF, RET_CR for a CR followed by anything else
// or ending the text.
int ReturnCodeCheck(std::string_view text);

// text with the line ends of the kind ReturnCodeCheck finds replaced by those of target
// (RET_CRLF, RET_CR or RET_LF). Unchanged when the text has no line end, when the kinds are
// equal, or when target is not 1-3.
std::string ConvertReturnCode(std::string_view text, int target);

// As ConvertReturnCode with the caller's source kind. Every occurrence of the source sequence
// is replaced, scanning from the start. With source RET_CRLF, a CR not followed by LF is left
// as it is; with source RET_CR, the CR of a CR LF is replaced like any other CR and its LF is
// kept. Unchanged when source is not 1-3, target is not 1-3, or the two are equal.
std::string StrictConvertReturnCode(std::string_view text, int source, int target);

}  // namespace Jconvert
