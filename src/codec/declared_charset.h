#pragma once
// Text whose charset a MIME label declares (a part's charset parameter, an encoded word's
// charset, an RFC 2231 parameter's charset), converted to Shift_JIS.

#include <string>
#include <string_view>

namespace charset {

// Converts text, labelled with the MIME charset name label ("" when the part has none), to
// Shift_JIS in place. The Japanese charsets, an empty label and a label that is plainly wrong
// for the bytes go by byte detection (ConvertTextToSjis); any other charset is converted by
// its name. Characters without a Shift_JIS form become "?".
void ConvertLabelledToSjis(std::string& text, std::string_view label);

}  // namespace charset
