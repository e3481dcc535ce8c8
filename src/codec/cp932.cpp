#include "codec/cp932.h"

#include <iconv.h>

#include <cerrno>
#include <stdexcept>

namespace cp932 {
namespace {

// One converter per direction and thread, opened on first use.
class Converter {
public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {
        if (cd_ == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("iconv_open failed");
    }
    ~Converter() { iconv_close(cd_); }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // Converts as much of *in as possible into out; returns 0 or the errno that stopped it.
    int Step(const char** in, size_t* inLeft, std::string& out) {
        char buf[4096];
        while (*inLeft > 0) {
            char* o = buf;
            size_t oLeft = sizeof buf;
            size_t r = iconv(cd_, const_cast<char**>(in), inLeft, &o, &oLeft);
            out.append(buf, o - buf);
            if (r == static_cast<size_t>(-1) && errno != E2BIG) {
                int e = errno;
                iconv(cd_, nullptr, nullptr, nullptr, nullptr);
                return e;
            }
        }
        return 0;
    }

private:
    iconv_t cd_;
};

}  // namespace

std::u16string ToUtf16(std::string_view sjis) {
    thread_local Converter conv("UTF-16LE", "CP932");
    std::string bytes;
    bytes.reserve(sjis.size() * 2);
    const char* in = sjis.data();
    size_t left = sjis.size();
    while (conv.Step(&in, &left, bytes) != 0) {
        bytes.append("\xFD\xFF", 2);  // U+FFFD, little-endian
        ++in;
        --left;
    }
    std::u16string out(bytes.size() / 2, u'\0');
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                       static_cast<unsigned char>(bytes[2 * i + 1]) << 8);
    return out;
}

std::string FromUtf16(std::u16string_view text) {
    thread_local Converter conv("CP932", "UTF-16LE");
    std::string units;
    units.reserve(text.size() * 2);
    for (char16_t c : text) {
        units.push_back(static_cast<char>(c & 0xFF));
        units.push_back(static_cast<char>(c >> 8));
    }
    std::string out;
    out.reserve(text.size() * 2);
    const char* in = units.data();
    size_t left = units.size();
    while (conv.Step(&in, &left, out) != 0) {
        // Skip the whole character that has no form: a surrogate pair is four bytes.
        size_t skip = 2;
        if (left >= 4) {
            unsigned hi = static_cast<unsigned char>(in[0]) | static_cast<unsigned char>(in[1]) << 8;
            unsigned lo = static_cast<unsigned char>(in[2]) | static_cast<unsigned char>(in[3]) << 8;
            if (hi >= 0xD800 && hi < 0xDC00 && lo >= 0xDC00 && lo < 0xE000) skip = 4;
        }
        skip = std::min(skip, left);
        out.push_back('?');
        in += skip;
        left -= skip;
    }
    return out;
}

}  // namespace cp932
