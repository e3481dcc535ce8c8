#pragma once
// The original of a message as the mail list shows and saves it (the bytes themselves are kept
// and read by core/store/sources.h).

#include <string>
#include <string_view>

namespace zel {

// The original as Shift_JIS text for the source window: lines ended by LF (a CR before it is
// dropped). Lines with 8-bit bytes are converted from the charset detected over all of them
// together (EUC-JP or UTF-8; Shift_JIS stays), lines with a JIS escape from ISO-2022-JP; the
// rest stays byte for byte. A NUL byte shows as "?".
std::string SourceViewText(std::string_view raw);

// The name the save dialog proposes for the original: the subject made safe as
// SaveBodyFileName does, without control characters or a leading ".", and ".eml";
// "message.eml" for a subject that leaves nothing.
std::string EmlFileName(std::string_view subject);

}  // namespace zel
