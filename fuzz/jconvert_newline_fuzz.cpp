// Line-end detection and conversion.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "codec/jconvert.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const int kind = Jconvert::ReturnCodeCheck(text);
    // The detected kind must lie between RET_NONE and RET_LF inclusive.
    if (kind < Jconvert::RET_NONE || kind > Jconvert::RET_LF) std::abort();
    // Every kind 0-4 as a target, and every source-target pair, is run for memory faults only.
    for (int target = 0; target <= 4; ++target) {
        Jconvert::ConvertReturnCode(text, target);
        for (int source = 0; source <= 4; ++source)
            Jconvert::StrictConvertReturnCode(text, source, target);
    }
    // LF to CR LF and back is lossless.
    const std::string crlf =
        Jconvert::StrictConvertReturnCode(text, Jconvert::RET_LF, Jconvert::RET_CRLF);
    // Input holding any CR is left out of the round trip, as its CR bytes could not be told apart
    // from those the conversion adds.
    if (text.find('\r') == std::string_view::npos &&
        Jconvert::StrictConvertReturnCode(crlf, Jconvert::RET_CRLF, Jconvert::RET_LF) != text)
        std::abort();
    return 0;
}
