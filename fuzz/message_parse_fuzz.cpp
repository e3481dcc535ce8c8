// Taking a message apart (ParseMessage: headers, the MIME tree, decoding), on any message
// text.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/receive/message_parse.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const zel::ParsedMessage m = zel::ParseMessage(std::string(text));
    if (m.source != text) __builtin_trap();  // the original is kept as it came
    for (const zel::MessagePart& p : m.parts)
        if (p.name.empty() || p.name.find('/') != std::string::npos || p.name == "." ||
            p.name == "..")
            __builtin_trap();  // a name that would leave its folder, or none
    std::string param;
    zel::HeaderParameter(text, "filename", param);
    zel::ParseMailDate(text);
    zel::FileNameOfSubject(text);
    return 0;
}
