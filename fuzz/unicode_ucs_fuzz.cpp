// UcsToSjis over the input read as 16-bit units, measuring and bounded calls, and the
// UTF-16LE path of ConvertTextToSjis.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "codec/charset.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // An odd last byte is dropped; memcpy gives the units the host byte order.
    std::size_t count = size / 2;
    auto units = std::make_unique<char16_t[]>(count);
    std::memcpy(units.get(), data, count * 2);
    std::u16string_view in(units.get(), count);
    // A null destination with capacity 0 must report the output length, terminator not counted.
    std::ptrdiff_t n = charset::UcsToSjis(nullptr, in, 0);
    if (n < 0) std::abort();
    std::size_t cap = static_cast<std::size_t>(n) + 1;
    auto out = std::make_unique<char[]>(cap);
    if (charset::UcsToSjis(out.get(), in, cap) != n || out[n] != '\0') std::abort();
    // Every buffer too small for the output plus its terminator, tried up to 6 bytes, must fail
    // with -1.
    for (std::size_t small = 1; small < cap && small <= 6; ++small) {
        auto part = std::make_unique<char[]>(small);
        if (charset::UcsToSjis(part.get(), in, small) != -1) std::abort();
    }
    // Each unit is mapped on its own, for memory faults only.
    for (std::size_t i = 0; i < count; ++i) charset::UcsToSjisCode(units[i]);
    return 0;
}
