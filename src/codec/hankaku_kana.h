#pragma once
// Internal to Jconvert: half-width katakana (JIS X 0201, bytes 0xA1-0xDF) to the JIS X 0208
// code of the full-width form, as written into 7-bit JIS. No escape to JIS X 0201 katakana is
// ever produced.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace codec::hankaku_kana {

// JIS X 0208 codes of the full-width forms of 0xA1-0xDF, indexed by k - 0xA1. This is the
// Unicode compatibility mapping of the half-width katakana block, except that the voiced and
// semi-voiced marks 0xDE and 0xDF become the spacing marks 0x212B and 0x212C.
inline constexpr std::uint16_t kFullWidth[63] = {
    0x2123, 0x2156, 0x2157, 0x2122, 0x2126, 0x2572, 0x2521, 0x2523,  // A1-A8
    0x2525, 0x2527, 0x2529, 0x2563, 0x2565, 0x2567, 0x2543,          // A9-AF
    0x213C, 0x2522, 0x2524, 0x2526, 0x2528, 0x252A, 0x252B, 0x252D,  // B0-B7
    0x252F, 0x2531, 0x2533, 0x2535, 0x2537, 0x2539, 0x253B, 0x253D,  // B8-BF
    0x253F, 0x2541, 0x2544, 0x2546, 0x2548, 0x254A, 0x254B, 0x254C,  // C0-C7
    0x254D, 0x254E, 0x254F, 0x2552, 0x2555, 0x2558, 0x255B, 0x255E,  // C8-CF
    0x255F, 0x2560, 0x2561, 0x2562, 0x2564, 0x2566, 0x2568, 0x2569,  // D0-D7
    0x256A, 0x256B, 0x256C, 0x256D, 0x256F, 0x2573, 0x212B, 0x212C,  // D8-DF
};

inline bool IsKana(unsigned char k) { return k >= 0xA1 && k <= 0xDF; }

// REQUIRES: IsKana(k).
inline std::uint16_t FullWidth(unsigned char k) { return kFullWidth[k - 0xA1]; }

// The code of katakana k combined with a following half-width voiced mark (0xDE) or
// semi-voiced mark (0xDF), or 0 when the two do not combine: ｳﾞ gives ヴ, ｶﾞ-ﾄﾞ give ガ-ド,
// ﾊﾞ-ﾎﾞ give バ-ボ and ﾊﾟ-ﾎﾟ give パ-ポ. Any other pair stays two characters.
// REQUIRES: IsKana(k).
inline std::uint16_t Merged(unsigned char k, unsigned char mark) {
    if (mark == 0xDE) {
        if (k == 0xB3) return 0x2574;
        if ((k >= 0xB6 && k <= 0xC4) || (k >= 0xCA && k <= 0xCE)) return FullWidth(k) + 1;
    } else if (mark == 0xDF) {
        if (k >= 0xCA && k <= 0xCE) return FullWidth(k) + 2;
    }
    return 0;
}

}  // namespace codec::hankaku_kana

namespace Jconvert {

// The Shift_JIS half-width katakana at text[pos] as two JIS X 0208 bytes (row, cell). A
// voiced or semi-voiced mark right after it that combines with it is consumed too. pos is
// advanced past every byte consumed.
// REQUIRES: pos < text.size() and text[pos] is 0xA1-0xDF.
inline std::array<unsigned char, 2> sjiskana2jis83(std::string_view text, std::size_t& pos) {
    using namespace codec::hankaku_kana;
    const unsigned char k = static_cast<unsigned char>(text[pos]);
    std::uint16_t code = 0;
    if (pos + 1 < text.size()) code = Merged(k, static_cast<unsigned char>(text[pos + 1]));
    if (code != 0) {
        pos += 2;
    } else {
        code = FullWidth(k);
        pos += 1;
    }
    return {static_cast<unsigned char>(code >> 8), static_cast<unsigned char>(code)};
}

// The EUC-JP half-width katakana 0x8E k at text[pos] as two JIS X 0208 bytes. A following
// 0x8E 0xDE or 0x8E 0xDF that combines with it is consumed too (four bytes in all). pos is
// advanced past every byte consumed.
// REQUIRES: pos + 1 < text.size(), text[pos] is 0x8E and text[pos + 1] is 0xA1-0xDF.
inline std::array<unsigned char, 2> euckana2jis83(std::string_view text, std::size_t& pos) {
    using namespace codec::hankaku_kana;
    const unsigned char k = static_cast<unsigned char>(text[pos + 1]);
    std::uint16_t code = 0;
    if (pos + 3 < text.size() && static_cast<unsigned char>(text[pos + 2]) == 0x8E)
        code = Merged(k, static_cast<unsigned char>(text[pos + 3]));
    if (code != 0) {
        pos += 4;
    } else {
        code = FullWidth(k);
        pos += 2;
    }
    return {static_cast<unsigned char>(code >> 8), static_cast<unsigned char>(code)};
}

}  // namespace Jconvert
