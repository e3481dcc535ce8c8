// Japanese code detection and every conversion between JIS, Shift_JIS and EUC-JP.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "codec/jconvert.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const int code = Jconvert::InCodeCheck(text);
    // The detected code must lie in the closed range CODE_ASCII to CODE_EUC_OR_SJIS; any other
    // value stops the run.
    if (code < Jconvert::CODE_ASCII || code > Jconvert::CODE_EUC_OR_SJIS) std::abort();
    for (int target : {Jconvert::CODE_JIS, Jconvert::CODE_EUC, Jconvert::CODE_SJIS}) {
        const std::string out = Jconvert::ConvertJCode(text, target);
        // Text detected as plain ASCII, non-text or ambiguous EUC/Shift_JIS must come back
        // unchanged from every target conversion.
        if ((code == Jconvert::CODE_ASCII || code == Jconvert::CODE_NONTEXT ||
             code == Jconvert::CODE_EUC_OR_SJIS) &&
            out != text)
            std::abort();
    }
    // The direct converters run on raw bytes only so that out-of-bounds access shows up; their
    // results are not checked.
    Jconvert::sjis2jis83(text);
    Jconvert::sjis2euc(text);
    Jconvert::euc2jis83(text);
    Jconvert::euc2sjis(text);
    Jconvert::jis2sjis(text);
    Jconvert::jis2euc(text);
    // Valid text made from the input (printable ASCII and JIS X 0208 cells in Shift_JIS)
    // survives every route.
    std::string sjis;
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] >= 0x20 && data[i] < 0x7F) {
            sjis += static_cast<char>(data[i]);
        } else if (i + 1 < size) {
            // A non-printable byte and the next one make one JIS X 0208 cell, each reduced modulo
            // 94 into 0x21-0x7E: bytes 0x80, 0x05 give 0x43, 0x26. A last unpaired byte is
            // dropped.
            auto [s1, s2] = Jconvert::ToSjis(0x21 + data[i] % 94, 0x21 + data[i + 1] % 94);
            sjis += static_cast<char>(s1);
            sjis += static_cast<char>(s2);
            ++i;
        }
    }
    if (Jconvert::jis2sjis(Jconvert::sjis2jis83(sjis)) != sjis) std::abort();
    if (Jconvert::euc2sjis(Jconvert::sjis2euc(sjis)) != sjis) std::abort();
    if (Jconvert::jis2euc(Jconvert::euc2jis83(Jconvert::sjis2euc(sjis))) !=
        Jconvert::sjis2euc(sjis))
        std::abort();
    return 0;
}
