// Utf8ToUcs then UcsToSjis agree with ConvertBufferToSjis(CS_UTF8); Utf8DecodeChar stays
// inside the input; bounded calls stay inside their buffers.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "codec/charset.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view in(reinterpret_cast<const char*>(data), size);
    // Each decoded character must take at least one byte and stay inside the input, or this walk
    // would stall or overrun.
    for (std::size_t i = 0; i < in.size();) {
        std::size_t len = 0;
        charset::Utf8DecodeChar(in.substr(i), len);
        if (len == 0 || len > in.size() - i) std::abort();
        i += len;
    }
    // The measuring call gives the UTF-16 unit count; the bounded call with one more unit must
    // return it and end with 0.
    std::ptrdiff_t units = charset::Utf8ToUcs(nullptr, in, 0);
    if (units < 0) std::abort();
    std::size_t cap = static_cast<std::size_t>(units) + 1;
    auto ucs = std::make_unique<char16_t[]>(cap);
    if (charset::Utf8ToUcs(ucs.get(), in, cap) != units || ucs[units] != 0) std::abort();
    std::u16string_view view(ucs.get(), static_cast<std::size_t>(units));
    std::ptrdiff_t n = charset::UcsToSjis(nullptr, view, 0);
    auto out = std::make_unique<char[]>(static_cast<std::size_t>(n) + 1);
    if (charset::UcsToSjis(out.get(), view, static_cast<std::size_t>(n) + 1) != n) std::abort();
    std::string buffer(in);
    // The two-step route through UTF-16 must match the in-place conversion byte for byte.
    charset::ConvertBufferToSjis(buffer, charset::CS_UTF8);
    if (buffer != std::string(out.get(), static_cast<std::size_t>(n))) std::abort();
    // A buffer short of units + 1 must fail with -1; when the output is empty cap is 1, so no size
    // is tried.
    for (std::size_t small = 1; small < cap && small <= 6; ++small) {
        auto part = std::make_unique<char16_t[]>(small);
        std::ptrdiff_t r = charset::Utf8ToUcs(part.get(), in, small);
        if (r != -1) std::abort();
    }
    return 0;
}
