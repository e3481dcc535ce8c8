/*
 * Encodes a byte stream as BinHex 4.0 characters between two colons and decodes it back, with
 * base64's six-bit grouping but another alphabet and no pad. kValue, built at compile time from
 * kAlphabet, maps each byte to its value or to kNone. The encoder places line breaks by a running
 * column count; the decoder reads groups through a lookup that checks bounds, and stops at the
 * first character outside the alphabet.
 */
#include "codec/binhex.h"

#include <array>

#include "codec/out_buffer.h"

namespace Jconvert {
namespace {

constexpr char kAlphabet[] = "!\"#$%&'()*+,-012345689@ABCDEFGHIJKLMNPQRSTUVXYZ[`abcdefhijklmpqr";
static_assert(sizeof(kAlphabet) == 65);

constexpr std::array<unsigned char, 256> MakeValues() {
    std::array<unsigned char, 256> v{};
    for (auto& x : v) x = 0xFF;
    for (int i = 0; i < 64; ++i) v[static_cast<unsigned char>(kAlphabet[i])] = i;
    return v;
}
constexpr std::array<unsigned char, 256> kValue = MakeValues();

constexpr unsigned kNone = 0xFF;

}  // namespace

std::string EncodeBinHex(std::string_view stream, std::string_view lineBreak) {
    const unsigned char* s = reinterpret_cast<const unsigned char*>(stream.data());
    const std::size_t n = stream.size();
    const std::size_t chars = (n + 2) / 3 * 4 + 2;
    // An upper bound: one break per 64 characters, plus one.
    const std::size_t size = chars + (chars / 64 + 1) * lineBreak.size();
    codec::OutBuffer out(size);
    out.Reserve(size);
    out.Put(':');
    unsigned column = 1;
    std::size_t i = 0;
    for (; i + 3 <= n; i += 3) {
        const unsigned w = (s[i] << 16) | (s[i + 1] << 8) | s[i + 2];
        out.Put(kAlphabet[w >> 18], kAlphabet[(w >> 12) & 63], kAlphabet[(w >> 6) & 63]);
        column += 3;
        // The count is tested after the third character, so the 16th group brings the first line,
        // colon included, to 64 and breaks before its fourth character.
        if (column >= 64) {
            out.Append(lineBreak.data(), lineBreak.size());
            column = 0;
        }
        out.Put(kAlphabet[w & 63]);
        column += 1;
    }
    if (n - i == 1) {
        out.Put(kAlphabet[s[i] >> 2], kAlphabet[(s[i] & 3) << 4]);
    } else if (n - i == 2) {
        out.Put(kAlphabet[s[i] >> 2], kAlphabet[((s[i] & 3) << 4) | (s[i + 1] >> 4)],
                kAlphabet[(s[i + 1] & 15) << 2]);
    }
    out.Put(':');
    return out.Finish();
}

std::string DecodeBinHex(std::string_view text) {
    const unsigned char* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    codec::OutBuffer out(n / 4 * 3 + 3);
    out.Reserve(n / 4 * 3 + 3);
    // Reads past the end come back as kNone, so a group cut short ends decoding without reading
    // past the text.
    auto value = [&](std::size_t k) -> unsigned { return k < n ? kValue[s[k]] : kNone; };
    std::size_t i = 1;
    while (i < n) {
        const unsigned v0 = value(i), v1 = value(i + 1), v2 = value(i + 2);
        if (v0 == kNone || v1 == kNone) break;
        std::size_t j = i + 3;
        if (j < n && (s[j] == '\r' || s[j] == '\n')) {
            ++j;
            if (j < n && s[j] == '\n') ++j;
        }
        const unsigned v3 = value(j);
        out.Put((v0 << 2) | (v1 >> 4));
        if (v2 == kNone) break;
        out.Put(((v1 & 15) << 4) | (v2 >> 2));
        if (v3 == kNone) break;
        out.Put(((v2 & 3) << 6) | v3);
        // Decoding resumes after the fourth character; a line break at that point is not skipped
        // and, being outside the alphabet, ends decoding.
        i = j + 1;
    }
    return out.Finish();
}

}  // namespace Jconvert
