// uudecode, and encode -> decode of the input.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "codec/jconvert.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // Decoding arbitrary bytes checks only for memory faults.
    Jconvert::DecodeUU(text);
    // Encoded with CR LF breaks, the input must decode back exactly.
    if (Jconvert::DecodeUU(Jconvert::EncodeUU(text, "\r\n")) != text) std::abort();
    return 0;
}
