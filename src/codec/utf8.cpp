// UTF-8 (RFC 3629, read leniently) to 16-bit units and to Shift_JIS.

#include <type_traits>

#include "codec/charset.h"
#include "codec/ucs_sjis_table.h"
#include "codec/unicode_sink.h"

namespace charset {

namespace {

// Sequence length announced by a lead byte.
inline std::size_t LeadLength(unsigned b) {
    if (b >= 0xFC) return 6;
    if (b >= 0xF8) return 5;
    if (b >= 0xF0) return 4;
    if (b >= 0xE0) return 3;
    if (b >= 0xC0) return 2;
    return 1;
}

// Utf8DecodeChar over [p, end), p < end.
inline std::uint16_t Decode(const unsigned char* p, const unsigned char* end, std::size_t& length) {
    std::size_t n = LeadLength(*p);
    std::size_t left = static_cast<std::size_t>(end - p);
    if (n > left) {
        length = left;
        return 0xFFFF;
    }
    length = n;
    switch (n) {
        case 1:
            return *p;
        case 2:
            return static_cast<std::uint16_t>((p[0] & 0x1F) << 6 | (p[1] & 0x3F));
        case 3:
            return static_cast<std::uint16_t>((p[0] & 0x0F) << 12 | (p[1] & 0x3F) << 6 |
                                              (p[2] & 0x3F));
        default:
            return 0xFFFF;
    }
}

// Walks the characters of source: put(unit) for each, as Utf8ToUcs defines them. Returns
// false when put refused a unit.
template <class Put>
bool WalkUtf8(std::string_view source, Put put) {
    const auto* p = reinterpret_cast<const unsigned char*>(source.data());
    const auto* end = p + source.size();
    while (p < end) {
        unsigned b = *p;
        if (b < 0x80) {
            if (!put(static_cast<char16_t>(b))) return false;
            ++p;
            continue;
        }
        std::size_t n;
        std::uint16_t u = Decode(p, end, n);
        if (n < LeadLength(b)) return put(u'?');  // cut off by the end
        if (u == 0) return true;
        if (!put(n >= 4 ? char16_t{'?'} : static_cast<char16_t>(u))) return false;
        p += n;
    }
    return true;
}

template <class Sink>
bool RunUtf8ToSjis(Sink& sink, std::string_view source) {
    const auto* p = reinterpret_cast<const unsigned char*>(source.data());
    const auto* end = p + source.size();
    while (p < end) {
        unsigned b = *p;
        if (b < 0x80) {
            std::size_t n = detail::PlainRun(p, end, 0);
            if (n == 0) n = 1;
            if (!sink.PutRun(p, n)) return false;
            p += n;
            continue;
        }
        if (b >= 0xE0 && b < 0xF0 && end - p >= 3) {  // the common case in Japanese text
            std::uint32_t u = (b & 0x0F) << 12 | (p[1] & 0x3Fu) << 6 | (p[2] & 0x3Fu);
            if (u == 0) return true;
            if (!detail::PutCode(sink, tables::LookupUcs(u))) return false;
            p += 3;
            continue;
        }
        std::size_t n;
        std::uint16_t u = Decode(p, end, n);
        if (n < LeadLength(b)) return sink.Put1('?');
        if (u == 0) return true;
        const SjisCode code = n >= 4 ? SjisCode{'?'} : tables::LookupUcs(u);
        if constexpr (std::is_same_v<Sink, detail::InPlaceSink>) {
            // A stray continuation byte read as U+0080-U+00BF may give two bytes for one: the
            // output would overtake the source.
            const auto* text = reinterpret_cast<const unsigned char*>(source.data());
            if (code >= 0x100 && code != kSjisDropped &&
                sink.len + 2 > static_cast<std::size_t>(p + n - text)) {
                sink.stopped = p;
                return false;
            }
        }
        if (!detail::PutCode(sink, code)) return false;
        p += n;
    }
    return true;
}

}  // namespace

std::uint16_t Utf8DecodeChar(std::string_view sequence, std::size_t& length) {
    if (sequence.empty()) {
        length = 0;
        return 0;
    }
    const auto* p = reinterpret_cast<const unsigned char*>(sequence.data());
    return Decode(p, p + sequence.size(), length);
}

std::ptrdiff_t Utf8ToUcs(char16_t* output, std::string_view source, std::size_t size) {
    source = detail::UpToNul(source);
    std::size_t len = 0;
    if (output == nullptr) {
        WalkUtf8(source, [&](char16_t) {
            ++len;
            return true;
        });
        return static_cast<std::ptrdiff_t>(len);
    }
    if (size == 0) return -1;
    bool complete = WalkUtf8(source, [&](char16_t u) {
        if (len + 1 >= size) return false;
        output[len++] = u;
        return true;
    });
    output[len] = 0;
    return complete ? static_cast<std::ptrdiff_t>(len) : -1;
}

namespace detail {

// Each character is converted over its own bytes while its Shift_JIS form is no longer. From
// the first one that would outgrow its place (a stray continuation byte such as 0xA7 stands
// for U+00A7, a two-byte Shift_JIS character) the rest goes through a second buffer sized for
// the worst case, two bytes out per byte in.
void Utf8ToSjisInPlace(std::string& text) {
    text.resize(UpToNul(text).size());
    InPlaceSink sink{{text.data()}};
    if (RunUtf8ToSjis(sink, text) || sink.stopped == nullptr) {
        text.resize(sink.len);
        return;
    }
    const std::string_view rest(
        reinterpret_cast<const char*>(sink.stopped),
        text.data() + text.size() - reinterpret_cast<const char*>(sink.stopped));
    std::string tail(rest.size() * 2, '\0');
    UncheckedSink out{tail.data()};
    RunUtf8ToSjis(out, rest);
    text.resize(sink.len);
    text.append(tail, 0, out.len);
}

}  // namespace detail
}  // namespace charset
