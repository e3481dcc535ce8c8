#include "codec/iso2022_jp.h"

#include <cstring>

#include "codec/out_buffer.h"
#include "codec/scan.h"
#include "codec/sjis.h"

namespace Jconvert {
namespace {

constexpr unsigned char kEsc = 0x1B;

// Consumes the escape sequence at s[i] (three bytes, or what is left of them) and sets the
// mode it selects.
std::size_t Escape(const unsigned char* s, std::size_t i, std::size_t n, bool& dbl) {
    if (i + 1 < n) {
        if (s[i + 1] == '$')
            dbl = true;
        else if (s[i + 1] == '(')
            dbl = false;
    }
    return n - i > 3 ? i + 3 : n;
}

// Index of the first ESC at or after i, or n.
std::size_t FindEsc(const char* s, std::size_t i, std::size_t n) {
    const void* p = std::memchr(s + i, kEsc, n - i);
    return p ? static_cast<const char*>(p) - s : n;
}

// Output is never longer than input (an escape sequence gives nothing, a pair two bytes), so
// Out may write over jis itself. The result is not yet cut at a NUL byte.
template <class Out>
void Jis2Sjis(std::string_view jis, Out& out) {
    const unsigned char* s = codec::Bytes(jis.data());
    const std::size_t n = jis.size();
    bool dbl = false;
    std::size_t i = 0;
    while (i < n) {
        if (s[i] == kEsc) {
            i = Escape(s, i, n, dbl);
            continue;
        }
        // A run up to the next escape sequence: at most one byte more out than in (an odd
        // byte in double-byte mode pairs with the ESC).
        const std::size_t end = FindEsc(jis.data(), i, n);
        out.Reserve(end - i + 1);
        if (!dbl) {
            out.Append(jis.data() + i, end - i);
            i = end;
            continue;
        }
        while (i + 1 < end) {
            auto [s1, s2] = ToSjis(s[i], s[i + 1]);
            out.Put(s1, s2);
            i += 2;
        }
        if (i < end) {
            // An odd byte before ESC pairs with the ESC itself; the ESC is consumed with it.
            if (end < n) {
                auto [s1, s2] = ToSjis(s[i], s[i + 1]);
                out.Put(s1, s2);
                i += 2;
            } else {
                i = n;  // a lone byte at the end of the text
            }
        }
    }
}

}  // namespace

std::string jis2sjis(std::string_view jis) {
    codec::OutBuffer out(jis.size() + 8);
    Jis2Sjis(jis, out);
    std::string result = out.Finish();
    const std::size_t nul = result.find('\0');
    if (nul != std::string::npos) result.resize(nul);
    return result;
}

void jis2sjisInPlace(std::string& jis) {
    codec::InPlaceOut out(jis);
    Jis2Sjis(jis, out);
    out.Finish();
    const std::size_t nul = jis.find('\0');
    if (nul != std::string::npos) jis.resize(nul);
}

std::string jis2euc(std::string_view jis) {
    const unsigned char* s = codec::Bytes(jis.data());
    const std::size_t n = jis.size();
    codec::OutBuffer out(n + 8);
    bool dbl = false;
    std::size_t i = 0;
    while (i < n) {
        if (s[i] == kEsc) {
            i = Escape(s, i, n, dbl);
            continue;
        }
        const std::size_t end = FindEsc(jis.data(), i, n);
        out.Reserve(end - i);
        if (!dbl) {
            out.Append(jis.data() + i, end - i);
        } else {
            for (std::size_t k = i; k < end; ++k) {
                const unsigned char b = s[k];
                out.Put(b >= 0x21 && b <= 0x7E ? b | 0x80 : b);
            }
        }
        i = end;
    }
    return out.Finish();
}

}  // namespace Jconvert
