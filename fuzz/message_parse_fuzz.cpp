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
    std::size_t output = m.body.size() + m.headers.headerBlock.size() + m.headers.subject.size() +
                         m.headers.sender.size() + m.headers.recipients.size() +
                         m.headers.cc.size() + m.headers.replyTo.size() +
                         m.headers.contentType.size() + m.headers.messageId.size();
    for (const zel::MessagePart& p : m.parts) {
        if (p.name.empty() || p.name.find('/') != std::string::npos || p.name == "." ||
            p.name == "..")
            __builtin_trap();  // a name that would leave its folder, or none
        output += p.name.size() + p.content.size();
    }
    // What comes out is in proportion to what went in: a part's lines are never taken twice
    // over (line ends and charsets may make a text a few times longer).
    if (output > 32 * size + 65536) __builtin_trap();
    std::string param;
    zel::HeaderParameter(text, "filename", param);
    zel::ParseMailDate(text);
    zel::FileNameOfSubject(text);
    return 0;
}
