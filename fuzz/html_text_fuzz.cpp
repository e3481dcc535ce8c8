// The text of an HTML part, on any bytes.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/receive/html_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view html(reinterpret_cast<const char*>(data), size);
    const std::string text = zel::HtmlToText(html);
    // Every byte of input gives at most a few of output (a "&#N;" two, a tag a line break).
    if (text.size() > 4 * size + 2) __builtin_trap();
    return 0;
}
