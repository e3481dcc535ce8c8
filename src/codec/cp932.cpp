#include "codec/cp932.h"

#include <iconv.h>

#include <cerrno>
#include <stdexcept>

#include "codec/charset.h"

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

// The converters' table, so that typed text is stored as received text is.
std::string FromUtf16(std::u16string_view text) {
    std::string out(text.size() * 2, '\0');
    std::size_t len = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t u = text[i];
        if (u >= 0xD800 && u <= 0xDFFF) {
            // No character beyond the BMP has a form; a pair is one "?".
            if (u < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF)
                ++i;
            out[len++] = '?';
        } else if (u == 0) {
            out[len++] = '\0';
        } else {
            len += static_cast<std::size_t>(charset::PutSjisChar(out.data() + len,
                                                                 charset::UcsToSjisCode(u)));
        }
    }
    out.resize(len);
    return out;
}

}  // namespace cp932
