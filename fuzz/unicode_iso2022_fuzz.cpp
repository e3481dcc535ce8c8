// Iso2022ToSjis: the measuring call, the bounded call at every small size and at the exact size,
// and ConvertBufferToSjis agree, and nothing is read or written out of bounds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "codec/charset.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view in(reinterpret_cast<const char*>(data), size);
    std::ptrdiff_t n = charset::Iso2022ToSjis(nullptr, in, 0);
    if (n < 0) std::abort();
    std::size_t cap = static_cast<std::size_t>(n) + 1;
    auto out = std::make_unique<char[]>(cap);
    if (charset::Iso2022ToSjis(out.get(), in, cap) != n || out[n] != '\0') std::abort();
    std::string buffer(in);
    charset::ConvertBufferToSjis(buffer, charset::CS_JIS);
    if (buffer != std::string(out.get(), static_cast<std::size_t>(n))) std::abort();
    for (std::size_t small = 1; small < cap && small <= 8; ++small) {
        auto part = std::make_unique<char[]>(small);
        std::ptrdiff_t r = charset::Iso2022ToSjis(part.get(), in, small);
        if (r != -1 && r != n) std::abort();
        if (std::memcmp(part.get(), out.get(), std::strlen(part.get())) != 0) std::abort();
    }
    return 0;
}
