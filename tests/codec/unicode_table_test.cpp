// The code page 932 tables against glibc's iconv: the Unicode table for every code point of the
// BMP, and every road into the store (UTF-8, UTF-16LE, EUC-JP, ISO-2022-JP, Shift_JIS, and the
// JIS X 0213 charsets) for every character that code page 932 or JIS X 0213 holds.

#include <gtest/gtest.h>
#include <iconv.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "codec/charset.h"
#include "codec/ucs_sjis_table.h"

namespace {

using charset::SjisCode;
using charset::UcsToSjisCode;

// bytes converted by glibc from one charset to another; nothing when glibc refuses any of it.
// Converters are opened once per pair of charsets.
std::optional<std::string> Iconv(const char* to, const char* from, const std::string& bytes) {
    static std::map<std::pair<std::string, std::string>, iconv_t> open;
    iconv_t& cd = open[{to, from}];
    if (cd == nullptr) cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        ADD_FAILURE() << "glibc has no converter " << from << " -> " << to;
        return std::nullopt;
    }
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    std::string out(bytes.size() * 4 + 16, '\0');
    char* ip = const_cast<char*>(bytes.data());
    char* op = out.data();
    size_t il = bytes.size(), ol = out.size();
    bool ok = iconv(cd, &ip, &il, &op, &ol) != static_cast<size_t>(-1) &&
              iconv(cd, nullptr, nullptr, &op, &ol) != static_cast<size_t>(-1);
    if (!ok) return std::nullopt;
    out.resize(static_cast<size_t>(op - out.data()));
    return out;
}

std::string Utf32(char32_t u) { return std::string(reinterpret_cast<const char*>(&u), 4); }

std::string CodeBytes(SjisCode code) {
    if (code >= 0x100) return {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
    return std::string(1, static_cast<char>(code));
}

SjisCode CodeOf(const std::string& bytes) {
    if (bytes.size() == 1) return static_cast<unsigned char>(bytes[0]);
    if (bytes.size() == 2)
        return static_cast<SjisCode>(static_cast<unsigned char>(bytes[0]) << 8 |
                                     static_cast<unsigned char>(bytes[1]));
    return 0;
}

std::string Hex(const std::string& s) {
    std::string out;
    char buf[4];
    for (unsigned char c : s) {
        std::snprintf(buf, sizeof buf, "%02X", c);
        out += buf;
    }
    return out;
}

// The ASCII base letter of a Latin letter with marks, from the canonical decompositions of
// UnicodeData.txt (package unicode-data); 0 for any other code point.
std::vector<char> BaseLetters() {
    std::vector<std::uint32_t> first(0x10000, 0);
    std::vector<bool> mark(0x10000, false);
    std::ifstream in("/usr/share/unicode/UnicodeData.txt");
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> f;
        std::stringstream ss(line);
        for (std::string x; std::getline(ss, x, ';');) f.push_back(x);
        if (f.size() < 6) continue;
        unsigned u = std::stoul(f[0], nullptr, 16);
        if (u > 0xFFFF) continue;
        mark[u] = f[2] == "Mn";
        if (!f[5].empty() && f[5][0] != '<') first[u] = std::stoul(f[5], nullptr, 16);
    }
    std::vector<char> base(0x10000, 0);
    for (unsigned u = 0x80; u < 0x10000; ++u) {
        std::uint32_t b = u;
        while (b < 0x10000 && first[b] != 0) b = first[b];
        if (b != u && b < 0x80 && std::isalpha(static_cast<int>(b))) base[u] = static_cast<char>(b);
    }
    return base;
}

// glibc's CP932 code of one code point; 0 when it has none.
SjisCode GlibcCp932(char32_t u) {
    auto out = Iconv("CP932", "UTF-32LE", Utf32(u));
    return out ? CodeOf(*out) : 0;
}

TEST(UcsToSjisTable, MatchesGlibcCp932ExceptDeliberately) {
    const std::vector<char> base = BaseLetters();
    ASSERT_EQ(base[0xE9], 'e') << "cannot read /usr/share/unicode/UnicodeData.txt";
    std::size_t mismatches = 0, mapped = 0;
    for (char32_t u = 1; u < 0x10000; ++u) {
        if (u >= 0xD800 && u <= 0xDFFF) continue;
        SjisCode expected = GlibcCp932(u);
        if (u == 0x203E) {
            expected = 0;  // OVERLINE: glibc gives 0x7E, which is TILDE
        } else if (u == 0x0080 || (u >= 0xF8F0 && u <= 0xF8F3)) {
            expected = u == 0x80     ? 0x80
                       : u == 0xF8F0 ? 0xA0
                                     : static_cast<SjisCode>(u - 0xF8F1 + 0xFD);
        } else if (u == 0xFEFF || (u >= 0x0300 && u <= 0x036F)) {
            expected = charset::kSjisDropped;
        } else if (expected == 0 && base[u] != 0) {
            expected = static_cast<SjisCode>(base[u]);  // a Latin letter with marks
        }
        const SjisCode got = UcsToSjisCode(u);
        mapped += got != 0 && got != charset::kSjisDropped;
        if (got != expected && ++mismatches <= 20) {
            ADD_FAILURE() << std::hex << "U+" << static_cast<unsigned>(u) << ": table 0x" << got
                          << ", expected 0x" << expected;
        }
    }
    EXPECT_EQ(mismatches, 0u);
    EXPECT_EQ(mapped, charset::tables::kUcsToSjisMapped);
    EXPECT_EQ(UcsToSjisCode(0x10000 + 0x3042), 0);
    EXPECT_EQ(UcsToSjisCode(0), 0);
}

// The roads into the store, each as a function from the character's bytes to what is stored.
std::string ThroughText(std::string text) {
    charset::ConvertTextToSjis(text);
    return text;
}
std::string ThroughBuffer(std::string text, charset::Charset cs) {
    charset::ConvertBufferToSjis(text, cs);
    return text;
}
std::string ThroughUcs(const std::string& utf16le) {
    std::u16string units;
    for (std::size_t i = 0; i + 1 < utf16le.size(); i += 2)
        units.push_back(static_cast<char16_t>(static_cast<unsigned char>(utf16le[i]) |
                                              static_cast<unsigned char>(utf16le[i + 1]) << 8));
    std::string out(units.size() * 2 + 1, '\0');
    std::ptrdiff_t n = charset::UcsToSjis(out.data(), units, out.size());
    out.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
    return out;
}

// Mismatch counts per road, with the first few cases.
struct Tally {
    std::map<std::string, std::size_t> count;
    std::map<std::string, std::string> examples;
    void Check(const std::string& road, const std::string& got, const std::string& want,
               const std::string& what) {
        if (got == want) return;
        if (++count[road] <= 5) examples[road] += " " + what + ":" + Hex(got) + "!=" + Hex(want);
    }
    std::string Report() const {
        std::string out;
        for (const auto& [road, n] : count)
            out += road + ": " + std::to_string(n) + " mismatches;" + examples.at(road) + "\n";
        return out;
    }
};

// Every code that glibc's CP932 decodes (user-defined area aside), one character each.
std::vector<std::pair<SjisCode, std::u32string>> Cp932Repertoire() {
    std::vector<std::pair<SjisCode, std::u32string>> rep;
    auto add = [&](SjisCode code) {
        auto u = Iconv("UTF-32LE", "CP932", CodeBytes(code));
        if (!u || u->size() != 4) return;
        char32_t c;
        std::memcpy(&c, u->data(), 4);
        rep.push_back({code, std::u32string(1, c)});
    };
    for (unsigned b = 0xA1; b <= 0xDF; ++b) add(static_cast<SjisCode>(b));
    for (unsigned lead = 0x81; lead <= 0xFC; ++lead) {
        if (lead >= 0xA0 && lead <= 0xDF) continue;
        if (lead >= 0xF0 && lead <= 0xF9) continue;  // the user-defined area
        for (unsigned trail = 0x40; trail <= 0xFC; ++trail)
            if (trail != 0x7F) add(static_cast<SjisCode>(lead << 8 | trail));
    }
    return rep;
}

std::string FromUtf32(const char* to, const std::u32string& s) {
    auto out =
        Iconv(to, "UTF-32LE", std::string(reinterpret_cast<const char*>(s.data()), s.size() * 4));
    return out ? *out : std::string();
}

TEST(Cp932Repertoire, EveryRoadStoresTheCp932Code) {
    const auto rep = Cp932Repertoire();
    ASSERT_GT(rep.size(), 7300u);
    const std::string nihon = FromUtf32("CP932", U"日本語");
    Tally t;
    std::size_t characters = 0, euc = 0, jis = 0;
    std::map<char32_t, bool> seen;
    for (const auto& [code, ch] : rep) {
        if (seen[ch[0]]) continue;  // a duplicate code: the character is tried once
        seen[ch[0]] = true;
        ++characters;
        const std::string want = FromUtf32("CP932", ch);  // Windows' choice among duplicates
        char what[16];
        std::snprintf(what, sizeof what, "U+%04X", static_cast<unsigned>(ch[0]));

        const std::string utf8 = FromUtf32("UTF-8", ch);
        t.Check("UTF-8 text", ThroughText(FromUtf32("UTF-8", U"日本語" + ch + U"\n")),
                nihon + want + "\n", what);
        t.Check("UTF-8 buffer", ThroughBuffer(utf8, charset::CS_UTF8), want, what);
        const std::string utf16 = FromUtf32("UTF-16LE", U"日本語" + ch + U"\r\n");
        t.Check("UTF-16LE text", ThroughText(utf16), nihon + want + "\r\n", what);
        t.Check("UTF-16LE units", ThroughUcs(FromUtf32("UTF-16LE", ch)), want, what);
        if (auto e = Iconv("EUC-JP", "UTF-32LE", Utf32(ch[0]))) {
            ++euc;
            t.Check("EUC-JP", ThroughBuffer(*e, charset::CS_EUC), want, what);
        }
        // ISO-2022-JP-2 as far as it stays within ISO-2022-JP-1 (JIS X 0208 and JIS X 0212).
        auto j = Iconv("ISO-2022-JP-2", "UTF-32LE", Utf32(ch[0]));
        if (j && (j->rfind("\x1B$B", 0) == 0 || j->rfind("\x1B$(D", 0) == 0)) {
            ++jis;
            t.Check("ISO-2022-JP-1", ThroughBuffer(*j, charset::CS_JIS), want, what);
        }
    }
    // Every code page 932 code, duplicates and the user-defined area included, stays as it is
    // in text taken for Shift_JIS.
    for (unsigned lead = 0x81; lead <= 0xFC; ++lead) {
        if (lead >= 0xA0 && lead <= 0xDF) continue;
        for (unsigned trail = 0x40; trail <= 0xFC; ++trail) {
            const std::string pair = CodeBytes(static_cast<SjisCode>(lead << 8 | trail));
            bool defined = (lead >= 0xF0 && lead <= 0xF9 && trail != 0x7F) ||
                           Iconv("UTF-16LE", "CP932", pair).has_value();
            if (defined)
                t.Check("Shift_JIS", ThroughBuffer(pair, charset::CS_SJIS), pair, Hex(pair));
        }
    }
    EXPECT_GT(characters, 7300u);
    EXPECT_GT(euc, 6800u);
    EXPECT_GT(jis, 6800u);
    EXPECT_TRUE(t.count.empty()) << characters << " characters\n" << t.Report();
}

// JIS X 0213: every character of Shift_JIS-2004 (glibc's SHIFT_JISX0213) in Shift_JIS-2004 text
// taken for Shift_JIS, in EUC-JIS-2004 and in ISO-2022-JP-2004: the code page 932 code where
// code page 932 holds the character (a pair that code page 932 itself defines stays, in text
// taken for Shift_JIS and in EUC-JP pairs), otherwise "?" or a base letter, never a pair.
TEST(Jisx0213, EveryCharacterAsCodePage932HasIt) {
    Tally t;
    std::size_t characters = 0, held = 0;
    for (unsigned lead = 0x81; lead <= 0xFC; ++lead) {
        if (lead >= 0xA0 && lead <= 0xDF) continue;
        for (unsigned trail = 0x40; trail <= 0xFC; ++trail) {
            if (trail == 0x7F) continue;
            const std::string pair = CodeBytes(static_cast<SjisCode>(lead << 8 | trail));
            auto text = Iconv("UTF-32LE", "SHIFT_JISX0213", pair);
            if (!text) continue;
            ++characters;
            const bool pair_defined =
                (lead >= 0xF0 && lead <= 0xF9) || Iconv("UTF-16LE", "CP932", pair).has_value();
            auto cp932 = Iconv("CP932", "UTF-32LE", *text);
            held += cp932.has_value();
            auto euc = Iconv("EUC-JISX0213", "UTF-32LE", *text);
            const std::string what = Hex(pair);
            // What a road that reads the character gives: its code, else "?" or a letter.
            auto check_char = [&](const std::string& road, const std::string& got) {
                if (cp932) {
                    t.Check(road, got, *cp932, what);
                } else if (!(got == "?" || (got.size() == 1 &&
                                            std::isalpha(static_cast<unsigned char>(got[0]))))) {
                    t.Check(road, got, "?", what);
                }
            };
            const std::string sjis = ThroughBuffer(pair, charset::CS_SJIS);
            if (pair_defined)
                t.Check("Shift_JIS-2004 as Shift_JIS", sjis, pair, what);
            else
                check_char("Shift_JIS-2004 as Shift_JIS", sjis);
            if (!euc || euc->empty()) {
                t.Check("EUC-JIS-2004 exists", "", "x", what);
                continue;
            }
            const auto* e = reinterpret_cast<const unsigned char*>(euc->data());
            std::string jis = "\x1B$(";
            if (e[0] == 0x8F) {
                jis += 'P';
                jis += {static_cast<char>(e[1] & 0x7F), static_cast<char>(e[2] & 0x7F)};
                check_char("EUC-JIS-2004", ThroughBuffer(*euc, charset::CS_EUC));
            } else {
                jis += 'Q';
                jis += {static_cast<char>(e[0] & 0x7F), static_cast<char>(e[1] & 0x7F)};
                // An EUC-JP pair: where code page 932 defines the pair's Shift_JIS place, it
                // stays (NEC row 13 and the IBM kanji travel that way); else the character.
                if (pair_defined)
                    t.Check("EUC-JIS-2004", ThroughBuffer(*euc, charset::CS_EUC), pair, what);
                else
                    check_char("EUC-JIS-2004", ThroughBuffer(*euc, charset::CS_EUC));
            }
            check_char("ISO-2022-JP-2004", ThroughBuffer(jis, charset::CS_JIS));
            if (jis[3] == 'Q') {
                jis[3] = 'O';
                check_char("ISO-2022-JP-3", ThroughBuffer(jis, charset::CS_JIS));
            }
        }
    }
    EXPECT_GT(characters, 11000u);
    EXPECT_GT(held, 6800u);
    EXPECT_TRUE(t.count.empty()) << characters << " pairs\n" << t.Report();
}

}  // namespace
