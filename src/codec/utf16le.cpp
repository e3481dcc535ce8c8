// 16-bit Unicode units (UCS-2; UTF-16 little-endian in byte buffers) to Shift_JIS (code page
// 932).

#include "codec/charset.h"
#include "codec/ucs_sjis_table.h"
#include "codec/unicode_sink.h"

namespace charset {

namespace {

// Converts units from next() until it gives 0 or the end.
template <class Sink, class Next>
bool RunUcs(Sink& sink, Next next) {
    for (char16_t u; next(u) && u != 0;) {
        if (u < 0x80) {
            if (!sink.Put1(static_cast<unsigned char>(u))) return false;
        } else if (!detail::PutCode(sink, tables::LookupUcs(u))) {
            return false;
        }
    }
    return true;
}

}  // namespace

static_assert(tables::kDropped == kSjisDropped);

SjisCode UcsToSjisCode(std::uint32_t code_point) { return tables::LookupUcs(code_point); }

int PutSjisChar(char* output, SjisCode code) {
    if (code == kSjisDropped) return 0;
    if (code >= 0x100) {
        if (output) {
            output[0] = static_cast<char>(code >> 8);
            output[1] = static_cast<char>(code & 0xFF);
        }
        return 2;
    }
    if (output) *output = code ? static_cast<char>(code) : '?';
    return 1;
}

std::ptrdiff_t UcsToSjis(char* output, std::u16string_view source, std::size_t size) {
    return detail::WithOutputConvention(output, size, [&](auto& sink) {
        std::size_t i = 0;
        return RunUcs(sink, [&](char16_t& u) {
            if (i == source.size()) return false;
            u = source[i++];
            return true;
        });
    });
}

namespace detail {

// Each unit (two bytes; one for an odd last byte) yields at most two bytes.
std::string Utf16leToSjisString(std::string_view bytes) {
    std::string out(bytes.size() + 1, '\0');
    UncheckedSink sink{out.data()};
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t n = bytes.size(), i = 0;
    RunUcs(sink, [&](char16_t& u) {
        if (i >= n) return false;
        u = static_cast<char16_t>(p[i] | (i + 1 < n ? p[i + 1] << 8 : 0));
        i += 2;
        return true;
    });
    out.resize(sink.len);
    return out;
}

}  // namespace detail
}  // namespace charset
