/*
 * Decides whether Shift_JIS text can go out as ISO-2022-JP, and writes it that way. Lead and Trail
 * give the Shift_JIS byte ranges. IsJisX0208 checks a pair by converting it with ToJis and
 * comparing the code page 932 table entry at that place with the pair itself. FitsIso2022Jp and
 * SjisToIso2022Jp walk the text with the same three-way test: ASCII, then half-width kana, then a
 * JIS X 0208 pair.
 */
#include "codec/iso2022_out.h"

#include <cstdint>

#include "codec/hankaku_kana.h"
#include "codec/sjis.h"
#include "codec/ucs_sjis_table.h"

namespace charset {
namespace {

bool Lead(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
bool Trail(unsigned char b) { return b >= 0x40 && b <= 0xFC && b != 0x7F; }

}  // namespace

bool IsJisX0208(unsigned char lead, unsigned char trail) {
    if (!Lead(lead) || !Trail(trail)) return false;
    const auto [j1, j2] = Jconvert::ToJis(lead, trail);
    // The subtraction is unsigned: j1 0x30 gives row 16, and a j1 of 0x20 or below gives 0 or
    // wraps, so the range test below rejects it.
    const unsigned row = j1 - 0x20u, cell = j2 - 0x20u;  // 1-based
    if (cell < 1 || cell > 94 || !((row >= 1 && row <= 8) || (row >= 16 && row <= 84)))
        return false;
    // Code page 932 defines the place when it reads the pair as itself.
    const std::uint16_t code = static_cast<std::uint16_t>(lead << 8 | trail);
    return tables::kJisReceived[row - 1][cell - 1] == code;
}

bool FitsIso2022Jp(std::string_view sjis) {
    const auto* s = reinterpret_cast<const unsigned char*>(sjis.data());
    const std::size_t n = sjis.size();
    for (std::size_t i = 0; i < n;) {
        const unsigned char b = s[i];
        if (b < 0x80) {
            if (b == 0x1B) return false;
            ++i;
        } else if (codec::hankaku_kana::IsKana(b)) {
            ++i;
        } else if (i + 1 < n && IsJisX0208(b, s[i + 1])) {
            i += 2;
        } else {
            return false;
        }
    }
    return true;
}

std::string SjisToIso2022Jp(std::string_view sjis) {
    const auto* s = reinterpret_cast<const unsigned char*>(sjis.data());
    const std::size_t n = sjis.size();
    std::string out;
    out.reserve(n + n / 4 + 8);
    bool dbl = false;
    auto toAscii = [&] {
        // dbl holds the set the output is in. Escapes are written only on a change, so a run of
        // pairs gets one ESC $ B and one ESC ( B.
        if (dbl) out += "\x1B(B";
        dbl = false;
    };
    auto toDouble = [&] {
        if (!dbl) out += "\x1B$B";
        dbl = true;
    };
    for (std::size_t i = 0; i < n;) {
        const unsigned char b = s[i];
        if (b < 0x80) {
            toAscii();
            out += b == 0x1B ? '?' : static_cast<char>(b);
            ++i;
        } else if (codec::hankaku_kana::IsKana(b)) {
            toDouble();
            const auto [j1, j2] = Jconvert::sjiskana2jis83(sjis, i);
            out += static_cast<char>(j1);
            out += static_cast<char>(j2);
        } else if (i + 1 < n && IsJisX0208(b, s[i + 1])) {
            toDouble();
            const auto [j1, j2] = Jconvert::ToJis(b, s[i + 1]);
            out += static_cast<char>(j1);
            out += static_cast<char>(j2);
            i += 2;
        } else {
            toAscii();
            out += '?';
            // A lead byte with a valid trail that IsJisX0208 refused, such as a user-area pair,
            // gives one "?" for both bytes, so a trail in 0x40-0x7E is not written out as ASCII.
            i += (Lead(b) && i + 1 < n && Trail(s[i + 1])) ? 2 : 1;
        }
    }
    toAscii();
    return out;
}

}  // namespace charset
