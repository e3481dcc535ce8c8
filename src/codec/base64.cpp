/*
 * Converts bytes to base64 text and back, in groups of four six-bit characters. kValue is built
 * once at compile time from kAlphabet and maps any byte to its value, and Val turns bytes outside
 * the alphabet into 0, so every decoder reads any input. EncodeBase64 and EncodeBase64R share
 * EncodeGroup and EncodeTail and differ only in the line breaks; both size an OutBuffer to the
 * exact output first. Base64DecodeBuffer writes into the caller's buffer and reports its length
 * through the shared Base64DecodedLength, so a caller must read that value before the next call.
 */
#include "codec/base64.h"

#include <array>
#include <cstring>

#include "codec/out_buffer.h"

namespace Jconvert {

// Written by every Base64DecodeBuffer call, which first resets it to 0.
int Base64DecodedLength = 0;

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<unsigned char, 256> MakeValues() {
    std::array<unsigned char, 256> v{};
    for (auto& x : v) x = 0xFF;
    // Each alphabet character maps to its index ('A' to 0, '/' to 63); every other byte keeps
    // 0xFF.
    for (int i = 0; i < 64; ++i) v[static_cast<unsigned char>(kAlphabet[i])] = i;
    return v;
}
constexpr std::array<unsigned char, 256> kValue = MakeValues();

// Value of a character inside a group: outside the alphabet counts as 0.
inline unsigned Val(unsigned char c) {
    const unsigned v = kValue[c];
    return v == 0xFF ? 0 : v;
}

inline void EncodeGroup(const unsigned char* s, codec::OutBuffer& out) {
    // The three bytes form one 24-bit word, cut high bits first: "Man", 0x4D616E, gives 19, 22, 5,
    // 46, which is "TWFu".
    const unsigned w = (s[0] << 16) | (s[1] << 8) | s[2];
    out.Put(kAlphabet[w >> 18], kAlphabet[(w >> 12) & 63], kAlphabet[(w >> 6) & 63]);
    out.Put(kAlphabet[w & 63]);
}

// One leftover byte gives two characters and "==" ("M" gives "TQ=="), two give three characters
// and "="; a remainder of 0 writes nothing.
inline void EncodeTail(const unsigned char* s, std::size_t r, codec::OutBuffer& out) {
    if (r == 1) {
        out.Put(kAlphabet[s[0] >> 2], kAlphabet[(s[0] & 3) << 4]);
        out.Put('=', '=');
    } else if (r == 2) {
        out.Put(kAlphabet[s[0] >> 2], kAlphabet[((s[0] & 3) << 4) | (s[1] >> 4)],
                kAlphabet[(s[1] & 15) << 2]);
        out.Put('=');
    }
}

}  // namespace

std::string EncodeBase64(std::string_view data) {
    const unsigned char* s = reinterpret_cast<const unsigned char*>(data.data());
    const std::size_t n = data.size();
    codec::OutBuffer out((n + 2) / 3 * 4);
    out.Reserve((n + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= n; i += 3) EncodeGroup(s + i, out);
    EncodeTail(s + i, n - i, out);
    return out.Finish();
}

std::string EncodeBase64R(std::string_view data, std::string_view lineBreak) {
    const unsigned char* s = reinterpret_cast<const unsigned char*>(data.data());
    const std::size_t n = data.size();
    const std::size_t size = (n + 2) / 3 * 4 + (n / 57) * lineBreak.size();
    codec::OutBuffer out(size);
    out.Reserve(size);
    std::size_t i = 0;
    int groups = 0;
    for (; i + 3 <= n; i += 3) {
        EncodeGroup(s + i, out);
        if (++groups == 19) {
            out.Append(lineBreak.data(), lineBreak.size());
            groups = 0;
        }
    }
    EncodeTail(s + i, n - i, out);
    return out.Finish();
}

std::string DecodeBase64(std::string_view text) {
    const unsigned char* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    // Room for every full group plus one short final group.
    codec::OutBuffer out(n / 4 * 3 + 3);
    out.Reserve(n / 4 * 3 + 3);
    std::size_t i = 0;
    while (i < n) {
        // Line breaks are skipped only where a group starts; inside a group they count as 0.
        if (s[i] == '\r' || s[i] == '\n') {
            ++i;
            continue;
        }
        const std::size_t left = n - i;
        if (left >= 4) {
            const unsigned w =
                (Val(s[i]) << 18) | (Val(s[i + 1]) << 12) | (Val(s[i + 2]) << 6) | Val(s[i + 3]);
            if (s[i + 2] == '=')
                out.Put(w >> 16);
            else if (s[i + 3] == '=')
                out.Put(w >> 16, (w >> 8) & 0xFF);
            else
                out.Put(w >> 16, (w >> 8) & 0xFF, w & 0xFF);
            i += 4;
            continue;
        }
        // A final group cut short: the missing places count as "=".
        if (left >= 2) {
            const unsigned w =
                (Val(s[i]) << 18) | (Val(s[i + 1]) << 12) | (left == 3 ? Val(s[i + 2]) << 6 : 0);
            if (left == 2 || s[i + 2] == '=')
                out.Put(w >> 16);
            else
                out.Put(w >> 16, (w >> 8) & 0xFF);
        }
        break;
    }
    return out.Finish();
}

int Base64DecodeBuffer(const char* source, char* destination) {
    Base64DecodedLength = 0;
    if (source == nullptr) return -1;
    const std::size_t n = std::strlen(source);
    if (n == 0 || n % 4 != 0) return -2;
    const unsigned char* s = reinterpret_cast<const unsigned char*>(source);
    unsigned char* d = reinterpret_cast<unsigned char*>(destination);
    // Starts at three bytes per group and drops one for each "=" anywhere in a group: "TQ==" gives
    // 3 - 2 = 1.
    long long length = static_cast<long long>(n / 4) * 3;
    for (std::size_t i = 0; i < n; i += 4, d += 3) {
        const unsigned w =
            (Val(s[i]) << 18) | (Val(s[i + 1]) << 12) | (Val(s[i + 2]) << 6) | Val(s[i + 3]);
        // All three bytes are written even for padded groups, which is why the destination must
        // hold n / 4 * 3 bytes.
        d[0] = static_cast<unsigned char>(w >> 16);
        d[1] = static_cast<unsigned char>(w >> 8);
        d[2] = static_cast<unsigned char>(w);
        for (int k = 0; k < 4; ++k) length -= s[i + k] == '=';
    }
    // Pad characters in more places than the final two lower the length past what the
    // groups hold; it never goes below 0.
    Base64DecodedLength = length < 0 ? 0 : static_cast<int>(length);
    return 0;
}

}  // namespace Jconvert
