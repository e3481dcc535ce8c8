// base64 decoders, and encode -> decode of the input.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "codec/jconvert.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    Jconvert::DecodeBase64(text);
    if (Jconvert::DecodeBase64(Jconvert::EncodeBase64(text)) != text) std::abort();
    if (Jconvert::DecodeBase64(Jconvert::EncodeBase64R(text, "\r\n")) != text) std::abort();

    // Base64DecodeBuffer: a NUL-terminated copy and a destination of exactly the size it may
    // write, so that any overrun is caught.
    const std::string source(text.substr(0, text.find('\0')));
    const std::size_t room = source.size() / 4 * 3;
    std::unique_ptr<char[]> dest(new char[room == 0 ? 1 : room]);
    const int status = Jconvert::Base64DecodeBuffer(source.c_str(), dest.get());
    if (status == 0 && (Jconvert::Base64DecodedLength < 0 ||
                        static_cast<std::size_t>(Jconvert::Base64DecodedLength) > room))
        std::abort();
    return 0;
}
