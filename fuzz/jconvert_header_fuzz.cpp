// Encoded words: decoding any header, and making words from any Shift_JIS text.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "codec/jconvert.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    Jconvert::DecodeHeaderString(text);
    Jconvert::DecodeHeaderString(Jconvert::CreateHeaderString(text));
    return 0;
}
