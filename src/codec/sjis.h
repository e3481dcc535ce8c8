#pragma once
// Shift_JIS (code page 932) to the other Japanese codes, and the JIS X 0208 <-> Shift_JIS
// arithmetic.

#include <array>
#include <string>
#include <string_view>

namespace Jconvert {

namespace detail {

// The arithmetic of ToSjis and ToJis below as tables over every byte value, so that the
// conversion loops take no branch on the character (rows and cells of real text alternate
// between odd and even at random, which no branch predictor follows).
struct JisSjisTables {
    unsigned char sjis_lead[256] = {};      // by j1
    unsigned char sjis_trail[2][256] = {};  // by j1 odd, j2
    unsigned char jis_row[256] = {};        // by s1, before the borrow
    unsigned char jis_borrow[256] = {};     // by s2: 1 when s2 < 0x9F
    unsigned char jis_cell[256] = {};       // by s2
    constexpr JisSjisTables() {
        for (unsigned b = 0; b < 256; ++b) {
            sjis_lead[b] = static_cast<unsigned char>((b + 1u) / 2 + (b < 0x5F ? 0x70u : 0xB0u));
            sjis_trail[1][b] = static_cast<unsigned char>(b + (b <= 0x5F ? 0x1Fu : 0x20u));
            sjis_trail[0][b] = static_cast<unsigned char>(b + 0x7Eu);
            jis_row[b] = static_cast<unsigned char>(2u * (b - (b < 0xA0 ? 0x70u : 0xB0u)));
            jis_borrow[b] = b < 0x9F ? 1 : 0;
            jis_cell[b] = static_cast<unsigned char>(b >= 0x9F  ? b - 0x7Eu
                                                     : b > 0x7F ? b - 0x20u
                                                                : b - 0x1Fu);
        }
    }
};
inline constexpr JisSjisTables kJisSjis;

}  // namespace detail

// JIS X 0208 row and cell bytes (j1, j2) to the Shift_JIS byte pair, by the arithmetic of
// JIS X 0208 Annex 1:
//   s1 = (j1 + 1) / 2 + (j1 < 0x5F ? 0x70 : 0xB0)
//   s2 = j1 odd ? j2 + (j2 <= 0x5F ? 0x1F : 0x20) : j2 + 0x7E
// Bytes outside 0x21-0x7E go through the same arithmetic; results are taken modulo 256.
inline std::array<unsigned char, 2> ToSjis(unsigned char j1, unsigned char j2) {
    return {detail::kJisSjis.sjis_lead[j1], detail::kJisSjis.sjis_trail[j1 & 1][j2]};
}

// Shift_JIS lead and trail bytes (s1, s2) to JIS X 0208 row and cell, the inverse of ToSjis:
//   j1 = 2 * (s1 - (s1 < 0xA0 ? 0x70 : 0xB0)) - (s2 < 0x9F ? 1 : 0)
//   j2 = s2 >= 0x9F ? s2 - 0x7E : s2 > 0x7F ? s2 - 0x20 : s2 - 0x1F
// Any bytes are accepted; user-defined characters (lead 0xF0-0xFC) give bytes beyond 0x7E.
// Results are taken modulo 256.
inline std::array<unsigned char, 2> ToJis(unsigned char s1, unsigned char s2) {
    return {
        static_cast<unsigned char>(detail::kJisSjis.jis_row[s1] - detail::kJisSjis.jis_borrow[s2]),
        detail::kJisSjis.jis_cell[s2]};
}

// Shift_JIS to 7-bit JIS (RFC 1468 form). Double-byte characters are written after
// ESC $ B; ESC ( J (JIS X 0201 Roman) returns to single-byte before every byte below 0x80,
// CR and LF included, and at the end, so every line and the text end in single-byte mode.
// ESC ( B is never written. Half-width katakana become full-width katakana, with a following
// voiced or semi-voiced mark merged where it combines. Every other byte of 0x80 or above is
// taken with the next byte through ToJis, whatever that byte is. A lead byte that is the last
// byte of the text is dropped.
std::string sjis2jis83(std::string_view sjis);

// Shift_JIS to EUC-JP: bytes below 0x80 are copied, half-width katakana k becomes 0x8E k,
// every other byte of 0x80 or above is taken with the next byte through ToJis and both bytes
// get their high bit set. A lead byte that is the last byte of the text is dropped.
std::string sjis2euc(std::string_view sjis);

}  // namespace Jconvert
