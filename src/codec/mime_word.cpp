#include "codec/mime_word.h"

#include <cstddef>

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

namespace {

// The text not yet read, kept reversed so that decoded bytes go back in front of it cheaply:
// its front is the back of the strings. upper holds the text in upper case, except for
// decoded bytes, which are kept as they are.
struct Unread {
    std::string text;
    std::string upper;
    // The "?" of the first "?=" of the unread text (an index into text), -1 for none; valid
    // while known. No "?=" starts between it and the front.
    std::ptrdiff_t suffix = -1;
    bool known = false;

    std::ptrdiff_t Top() const { return static_cast<std::ptrdiff_t>(text.size()); }
    // Is there a "?=" whose "?" is at k?
    bool SuffixAt(std::ptrdiff_t k) const {
        return k >= 1 && text[static_cast<std::size_t>(k)] == '?' &&
               text[static_cast<std::size_t>(k - 1)] == '=';
    }
    // Looks for the first "?=" in [down, Top()) from the front; false when there is none.
    bool Search(std::ptrdiff_t down, std::ptrdiff_t& at) const {
        for (std::ptrdiff_t k = Top() - 1; k >= down; --k)
            if (SuffixAt(k)) {
                at = k;
                return true;
            }
        return false;
    }
    std::ptrdiff_t FirstSuffix() {
        if (!known) {
            known = true;
            if (!Search(0, suffix)) suffix = -1;
        }
        return suffix;
    }
    // Puts bytes back in front of the unread text.
    void PushFront(std::string_view bytes) {
        const std::ptrdiff_t oldTop = Top();
        text.append(bytes.rbegin(), bytes.rend());
        upper.append(bytes.rbegin(), bytes.rend());
        std::ptrdiff_t at;
        if (Search(oldTop, at)) {
            suffix = at;
            known = true;
        }
    }
    // Keeps the first size bytes from the back: the front is read or taken away.
    void Drop(std::size_t size) {
        text.resize(size);
        upper.resize(size);
        if (known && suffix >= Top()) known = false;
    }
};

}  // namespace

// Reads the text front to back; after a prefix is taken out, and after a word is replaced
// by its bytes, the search goes on from 15 bytes before that place (a prefix may now be
// made of the text before it and the bytes after it). Each byte is read about once, and the
// "?=" after a prefix is found from a remembered place, so the time is linear.
std::string DecodeHeaderString(std::string_view header) {
    Unread unread;
    unread.text.assign(header.rbegin(), header.rend());
    unread.upper.reserve(header.size());
    for (auto it = header.rbegin(); it != header.rend(); ++it) unread.upper += Upper(*it);
    std::string out;
    std::string outUpper;  // out in upper case, decoded bytes as they are
    out.reserve(header.size());
    outUpper.reserve(header.size());
    while (!unread.text.empty()) {
        out += unread.text.back();
        outUpper += unread.upper.back();
        unread.Drop(unread.text.size() - 1);
        if (outUpper.back() != '?' || outUpper.size() < kPrefix.size() ||
            std::string_view(outUpper).substr(outUpper.size() - kPrefix.size()) != kPrefix)
            continue;
        out.resize(out.size() - kPrefix.size());
        outUpper.resize(outUpper.size() - kPrefix.size());
        const std::ptrdiff_t q = unread.FirstSuffix();
        if (q < 0) continue;  // the prefix is removed, the rest stays
        const std::size_t from = static_cast<std::size_t>(q) + 1;
        std::string payload(unread.text.rbegin(), unread.text.rend() - static_cast<std::ptrdiff_t>(from));
        unread.Drop(static_cast<std::size_t>(q) - 1);
        std::string decoded = DecodeBase64(payload);
        const std::string_view tail =
            decoded.size() >= 3 ? std::string_view(decoded).substr(decoded.size() - 3) : "";
        if (tail != "\x1B(J" && tail != "\x1B(B") decoded += "\x1B(J";
        unread.PushFront(decoded);
    }
    return out;
}

}  // namespace Jconvert
