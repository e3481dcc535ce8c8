#include "codec/mime_word.h"

#include "codec/base64.h"
#include "codec/sjis.h"
#include "codec/sjis_bytes.h"

namespace Jconvert {
namespace {

constexpr std::string_view kPrefix = "=?ISO-2022-JP?B?";
constexpr std::string_view kSuffix = "?=";

void AppendWord(std::string& out, std::string_view run) {
    out += kPrefix;
    out += EncodeBase64(sjis2jis83(run));
    out += kSuffix;
}

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

std::string CreateHeaderString(std::string_view sjis) {
    std::string out;
    out.reserve(sjis.size() + 16);
    const std::size_t n = sjis.size();
    std::size_t i = 0;
    while (i < n) {
        const std::size_t start = i;
        if (IsSjisLead(static_cast<unsigned char>(sjis[i]))) {
            while (i < n && IsSjisLead(static_cast<unsigned char>(sjis[i])))
                i = (i + 2 < n) ? i + 2 : n;
            AppendWord(out, sjis.substr(start, i - start));
        } else {
            while (i < n && !IsSjisLead(static_cast<unsigned char>(sjis[i]))) ++i;
            out.append(sjis.substr(start, i - start));
        }
    }
    return out;
}

std::string DecodeHeaderString(std::string_view header) {
    std::string text(header);
    std::string upper(header);
    for (char& c : upper) c = Upper(c);
    std::size_t from = 0;
    for (;;) {
        const std::size_t p = upper.find(kPrefix, from);
        if (p == std::string::npos) break;
        text.erase(p, kPrefix.size());
        upper.erase(p, kPrefix.size());
        // Everything before p holds no prefix; one may now end just after p - 15.
        from = p >= kPrefix.size() - 1 ? p - (kPrefix.size() - 1) : 0;
        const std::size_t q = upper.find(kSuffix, p);
        if (q == std::string::npos) continue;
        std::string decoded = DecodeBase64(std::string_view(text).substr(p, q - p));
        const std::string_view tail =
            decoded.size() >= 3 ? std::string_view(decoded).substr(decoded.size() - 3) : "";
        if (tail != "\x1B(J" && tail != "\x1B(B") decoded += "\x1B(J";
        text.replace(p, q + kSuffix.size() - p, decoded);
        upper.replace(p, q + kSuffix.size() - p, decoded);
    }
    return text;
}

}  // namespace Jconvert
