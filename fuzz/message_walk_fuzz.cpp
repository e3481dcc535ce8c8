// The message walk: header reading and the parse behind StoreMessage, on any message text.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/receive/message_parse.h"

namespace {

// Takes what the walk gives, as the store would, without a store.
class Sink : public zel::MessageSink {
  public:
    bool Body(std::string body) override {
        total_ += body.size();
        return true;
    }
    void Attachment(const std::string& name, const std::string& encoding,
                    std::string_view content) override {
        total_ += name.size() + encoding.size() + content.size();
        if (name.find('/') != std::string::npos || name == "." || name == "..")
            __builtin_trap();  // a name that would leave its folder
    }

  private:
    std::size_t total_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // Lines as the POP3 client gives them: CR LF removed.
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\n') continue;
        std::size_t end = i;
        if (end > start && text[end - 1] == '\r') --end;
        lines.emplace_back(text.substr(start, end - start));
        start = i + 1;
    }
    if (start < text.size()) lines.emplace_back(text.substr(start));

    const zel::MessageHeaders headers = zel::ReadMessageHeaders(lines);
    Sink sink;
    zel::WalkMessage(lines, headers, sink);
    std::string param;
    zel::HeaderParameter(text, "filename", param);
    zel::ParseMailDate(text);
    return 0;
}
