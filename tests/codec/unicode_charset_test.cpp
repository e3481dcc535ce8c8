// Charset detection and the converters to Shift_JIS, as tables of named cases.

#include <gtest/gtest.h>

#include <cstdio>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "codec/charset.h"

namespace {

using namespace charset;
using namespace std::string_view_literals;

// "82 A0 41" -> the bytes 0x82 0xA0 0x41.
std::string Bytes(const char* hex) {
    std::string out;
    unsigned v;
    int n;
    while (std::sscanf(hex, " %2x%n", &v, &n) == 1) {
        out.push_back(static_cast<char>(v));
        hex += n;
    }
    return out;
}

std::string Hex(const std::string& s) {
    std::string out;
    char buf[4];
    for (unsigned char c : s) {
        std::snprintf(buf, sizeof buf, "%s%02X", out.empty() ? "" : " ", c);
        out += buf;
    }
    return out;
}

template <class Row>
std::string RowName(const testing::TestParamInfo<Row>& info) {
    return info.param.name;
}

// ---------------------------------------------------------------- DetectCharset

struct DetectRow {
    const char* name;
    const char* hex;
    Charset expected;
};

class Detect : public testing::TestWithParam<DetectRow> {};

TEST_P(Detect, Charset) {
    const DetectRow& row = GetParam();
    EXPECT_EQ(DetectCharset(Bytes(row.hex)), row.expected) << row.hex;
}

INSTANTIATE_TEST_SUITE_P(
    Rows, Detect,
    testing::Values(
        DetectRow{"Empty", "", CS_UNDECIDED}, DetectRow{"OneByte", "61", CS_UNDECIDED},  // a
        DetectRow{"PlainAscii", "61 62 63", CS_UTF7},                                    // abc
        DetectRow{"Utf7Section", "48 69 20 2B 5A 65 56 6E 4C 49 71 65 2D 21",
                  CS_UTF7},                                                      // Hi +ZeVnLIqe-!
        DetectRow{"Utf7SectionWithSpace", "61 2B 41 42 20 63 2D 64", CS_ASCII},  // a+AB c-d
        DetectRow{"Utf7SectionClosedBeforeSpace", "61 2B 41 42 2D 20 63", CS_UTF7},  // a+AB- c
        DetectRow{"NulPairAtEvenPosition", "82 A0 00 00 82 A2", CS_NONTEXT},
        DetectRow{"SingleNul", "61 00 62 63", CS_NONTEXT},
        DetectRow{"Utf16leWithLineBreak", "42 30 44 30 0D 00 0A 00", CS_UTF16},  // あい CR LF
        DetectRow{"Utf16leWithoutLineBreak", "41 00 42 30 44 30", CS_NONTEXT},   // Aあい
        DetectRow{"Utf16leOddHighByte", "00 AC 0D 00 0A 00 41 00", CS_NONTEXT},  // 가 CR LF A
        DetectRow{"HiraganaSjis", "82 A0 82 A2 82 A4", CS_SJIS},                 // あいう
        DetectRow{"HiraganaEuc", "A4 A2 A4 A4 A4 A6", CS_EUC},                   // あいう
        DetectRow{"HiraganaUtf8", "E3 81 82 E3 81 84 E3 81 86", CS_UTF8},        // あいう
        DetectRow{"HiraganaJis", "1B 24 42 24 22 24 24 1B 28 42", CS_JIS},  // ESC $ B あい ESC ( B
        DetectRow{"OldJisEscape", "1B 24 40 24 22 1B 28 4A", CS_JIS},       // ESC $ @ あ ESC ( J
        DetectRow{"Jisx0213Escape", "1B 24 28 50 21 21 1B 28 42", CS_JIS},             // ESC $ ( P
        DetectRow{"Jisx0213v2004Escape", "1B 24 28 51 24 22 1B 28 42", CS_JIS},        // ESC $ ( Q
        DetectRow{"Jisx0212EscapeNotCounted", "1B 24 28 44 22 2F 1B 28 42", CS_UTF7},  // ESC $ ( D
        DetectRow{"TieSjisEuc", "82 A0 61 62 A4 A2 63 64", CS_UNDECIDED},  // あ ab あ(EUC) cd
        DetectRow{"Utf8BeforeSjis", "E3 81 82 41", CS_UTF8},  // あ A: E3 81 is also Shift_JIS
        DetectRow{"SjisPairsNearTheEnd", "8D ED 94 DE 11 94", CS_SJIS},  // found by fuzzing
        DetectRow{"LongAsciiThenSjis",
                  "41 41 41 41 41 41 41 41 41 41 41 41 41 41 41 41 41 41 41 41 41 41 41 41 "
                  "41 41 41 41 41 41 41 41 41 41 41 0D 0A 82 A0 41",
                  CS_SJIS},
        DetectRow{"LongAsciiThenUtf16Break",  // an even CR ends a block of plain bytes; NUL next
                  "1B 41 41 41 41 41 41 41 41 41 41 41 41 41 41 41 0D 00 41 41 41", CS_UTF16},
        DetectRow{"LongAsciiWithEscapeLate",
                  "41 41 41 41 41 41 41 41 41 41 41 41 41 41 41 41 41 41 41 41 1B 24 42 24 22 41",
                  CS_JIS},
        // After the first escape, blocks of plain bytes are passed over whole (escapes and
        // "+" in them too); a NUL after them still decides.
        DetectRow{"JisThenLateNul",
                  "1B 24 42 24 22 1B 28 42 2B 41 41 41 41 41 41 41 1B 24 42 24 22 1B 28 42 "
                  "2B 21 41 41 41 41 41 41 41 41 41 41 41 41 41 41 41 41 00 41 41 41",
                  CS_NONTEXT},
        DetectRow{"JisThenLateUtf16Break",
                  "1B 24 42 24 22 1B 28 42 2B 41 41 41 41 41 41 41 1B 24 42 24 22 1B 28 42 "
                  "2B 21 41 41 41 41 41 41 41 41 41 41 41 41 41 41 41 41 0D 00 41 41",
                  CS_UTF16},
        DetectRow{"LongAsciiBrokenUtf7Late",
                  "41 41 41 41 41 41 41 41 41 41 41 41 41 41 41 41 41 41 41 41 2B 41 2E 2D 41 41",
                  CS_ASCII}),
    RowName<DetectRow>);

// The look-ahead reads bytes beyond length but never beyond the buffer.
TEST(DetectLength, LookAheadBeyondLength) {
    std::string utf8 = Bytes("41 E3 81 82");     // A あ
    EXPECT_EQ(DetectCharset(utf8, 3), CS_UTF8);  // position 1 sees E3 81 82
    EXPECT_EQ(DetectCharset(std::string_view(utf8).substr(0, 3)), CS_SJIS);  // E3 81 only
}

// ---------------------------------------------------------------- DetectCharset, differential

// The detection rules one byte at a time, with no block or multi-byte shortcut: what
// DetectCharset must decide and count for every input.
struct Reference {
    Charset charset;
    detail::DetectCounts counts;
};

bool Base64Char(unsigned b) {
    return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '+' ||
           b == '/';
}

Reference DetectByteByByte(std::string_view buffer, std::size_t length) {
    if (length < 2) return {CS_UNDECIDED, {}};
    auto at = [&](std::size_t k) -> unsigned {
        return k < buffer.size() ? static_cast<unsigned char>(buffer[k]) : 0;
    };
    std::size_t breaks = 0, jis = 0, u8 = 0, sj = 0, eu = 0;
    unsigned u8pend = 0;
    bool sjpend = false, eupend = false, nul = false, high = false, oddhigh = false;
    bool utf7 = true, in7 = false;
    auto counts = [&] { return detail::DetectCounts{u8, sj, eu}; };
    for (std::size_t i = 0; i + 2 <= length; ++i) {
        const unsigned b = at(i), b1 = at(i + 1), b2 = at(i + 2), b3 = at(i + 3);
        const bool even = i % 2 == 0;
        if (even && b == 0 && b1 == 0) return {CS_NONTEXT, counts()};
        if (b == 0) nul = true;
        if (b > 0x80) high = true;
        if (even && (b == 13 || b == 10) && b1 == 0)
            ++breaks;
        else if (!even && b >= 0xA0 && b <= 0xF7)
            oddhigh = true;
        if (!nul && !high && utf7) {
            if (!in7)
                in7 = b == '+';
            else if (b == '-')
                in7 = false;
            else if (!Base64Char(b))
                utf7 = false;
        }
        if (nul) continue;
        if (b == 0x1B && b1 == '$' &&
            (b2 == 0x40 || b2 == 'B' || (b2 == '(' && (b3 == 'O' || b3 == 'Q' || b3 == 'P')))) {
            ++jis;
            continue;
        }
        if (u8pend == 0 && (b & 0xC0) == 0xC0 && (b1 & 0xC0) == 0x80 && (b2 & 0xC0) == 0x80) {
            ++u8;
            u8pend = 2;
            continue;
        }
        if (u8pend != 0) {
            --u8pend;
            continue;
        }
        if (!sjpend && ((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC)) &&
            ((b1 >= 0x40 && b1 <= 0x7E) || (b1 >= 0x80 && b1 <= 0xFC))) {
            ++sj;
            sjpend = true;
            continue;
        }
        if (sjpend) {
            sjpend = false;
            continue;
        }
        if (!eupend && b >= 0xA1 && b <= 0xFE && b1 >= 0xA1 && b1 <= 0xFE) {
            ++eu;
            eupend = true;
            continue;
        }
        eupend = false;
    }
    Charset cs = CS_UNDECIDED;
    if (breaks != 0 && !oddhigh)
        cs = CS_UTF16;
    else if (nul)
        cs = CS_NONTEXT;
    else if (jis != 0)
        cs = CS_JIS;
    else if (u8 > sj && u8 > eu)
        cs = CS_UTF8;
    else if (sj > u8 && sj > eu)
        cs = CS_SJIS;
    else if (eu > u8 && eu > sj)
        cs = CS_EUC;
    else if (u8 == 0 && sj == 0 && eu == 0)
        cs = utf7 ? CS_UTF7 : CS_ASCII;
    return {cs, counts()};
}

// Random texts made of pieces: runs of bytes from one alphabet (every byte value, every
// value but NUL, high bytes only, the bytes at the edges of the byte classes) and characters
// of each code, whole or cut short, with line breaks, JIS escapes and long runs of ASCII
// between them, so that block boundaries fall everywhere.
class TextMaker {
  public:
    explicit TextMaker(unsigned seed) : rng_(seed) {}

    std::string Make(std::size_t size) {
        std::string out;
        while (out.size() < size) Piece(out);
        out.resize(size);
        return out;
    }
    std::size_t Below(std::size_t n) { return n == 0 ? 0 : rng_() % n; }

  private:
    void Piece(std::string& out) {
        static const unsigned char kEdges[] = {0x00, 0x0A, 0x0D, 0x1B, 0x24, 0x28, 0x2B, 0x2D, 0x40,
                                               0x41, 0x42, 0x4F, 0x50, 0x61, 0x7E, 0x7F, 0x80, 0x81,
                                               0x8E, 0x8F, 0x9F, 0xA0, 0xA1, 0xBF, 0xC0, 0xDF, 0xE0,
                                               0xEF, 0xF0, 0xF7, 0xF8, 0xFC, 0xFD, 0xFE, 0xFF};
        static const std::string_view kChars[] = {
            "\xA4\xA2"sv,     "\xB4\xC1"sv,     "\xFE\xFE"sv,
            "\x8E\xB1"sv,     "\x8F\xB0\xA1"sv,  // EUC-JP
            "\x82\xA0"sv,     "\x8A\xBF"sv,     "\xE0\x40"sv,
            "\x83\x41"sv,     "\x95\x5C"sv,  // Shift_JIS
            "\xFC\xFC"sv,     "\xB1"sv,         "\xE3\x81\x82"sv,
            "\xE6\xBC\xA2"sv, "\xC3\xA9"sv,  // UTF-8
            "\xEF\xBD\xB1"sv, "\x1B$B"sv,       "\x1B$@"sv,
            "\x1B$(O"sv,      "\x1B$(P"sv,      "\x1B(B"sv,
            "\r\n"sv,         "\r\0"sv,         "+AB-"sv};
        const std::size_t run = 1 + Below(24);
        switch (Below(8)) {
            case 0:  // every byte value
                for (std::size_t k = 0; k < run; ++k) out.push_back(static_cast<char>(Below(256)));
                break;
            case 1:  // no NUL
                for (std::size_t k = 0; k < run; ++k)
                    out.push_back(static_cast<char>(1 + Below(255)));
                break;
            case 2:  // high bytes
                for (std::size_t k = 0; k < run; ++k)
                    out.push_back(static_cast<char>(0x80 + Below(128)));
                break;
            case 3:  // class edges
                for (std::size_t k = 0; k < run; ++k)
                    out.push_back(static_cast<char>(kEdges[Below(sizeof kEdges)]));
                break;
            case 4:  // plain ASCII, sometimes long enough for whole blocks
                out.append(Below(4) == 0 ? run * 8 : run, static_cast<char>(' ' + Below(95)));
                break;
            default: {  // characters, a few cut short
                for (std::size_t k = 0; k < run; ++k) {
                    std::string ch(kChars[Below(std::size(kChars))]);
                    if (Below(16) == 0) ch.pop_back();
                    out += ch;
                }
                break;
            }
        }
    }

    std::mt19937 rng_;
};

// Block-wise counting must count exactly what the byte-at-a-time rules count, at every
// length, with look-ahead beyond the length and up to the end of the buffer.
TEST(DetectDifferential, CountsAsByteByByte) {
    TextMaker maker(20240601);
    int checked = 0;
    for (int round = 0; round < 6000; ++round) {
        const std::size_t size = round % 10 == 0 ? 200 + maker.Below(3000) : maker.Below(200);
        const std::string text = maker.Make(size);
        for (std::size_t length : {size, size == 0 ? 0 : size - 1, maker.Below(size + 1)}) {
            detail::DetectCounts got;
            const Charset charset = detail::DetectCharset(text, length, got);
            const Reference want = DetectByteByByte(text, length);
            ASSERT_EQ(charset, want.charset) << "length " << length << ": " << Hex(text);
            ASSERT_EQ(got.utf8, want.counts.utf8) << "length " << length << ": " << Hex(text);
            ASSERT_EQ(got.sjis, want.counts.sjis) << "length " << length << ": " << Hex(text);
            ASSERT_EQ(got.euc, want.counts.euc) << "length " << length << ": " << Hex(text);
            ++checked;
        }
    }
    EXPECT_EQ(checked, 18000);
}

// Pairs and characters on either side of a run of plain bytes, at every place in a block:
// what is left pending at the end of a block (a Shift_JIS pair whose trail byte is ASCII, a
// UTF-8 character cut by the block end) must carry over into the next one.
TEST(DetectDifferential, PendingAcrossBlocks) {
    static const std::string_view kEnds[] = {
        ""sv,         "\xA4\xA2"sv, "\xA4"sv,     "\x83\x41"sv,     "\x83"sv,
        "\xE3\x81"sv, "\xB1\xB1"sv, "\xC3\xA9"sv, "\xE3\x81\x82"sv, "\x8E\xB1\xE0"sv};
    int checked = 0;
    for (std::size_t offset = 0; offset < 16; ++offset) {
        for (std::string_view before : kEnds) {
            for (std::size_t plain : {0, 1, 2, 14, 15, 16, 17, 31, 32, 33}) {
                for (std::string_view after : kEnds) {
                    // A kana whose second byte is odd and high settles the text first.
                    std::string text = "\xA4\xA2" + std::string(offset, '\xA4');
                    text += before;
                    text.append(plain, '@');
                    text += after;
                    text += "\xA4\xA2\xA4\xA2 ";
                    detail::DetectCounts got;
                    const Charset charset = detail::DetectCharset(text, text.size(), got);
                    const Reference want = DetectByteByByte(text, text.size());
                    ASSERT_EQ(charset, want.charset) << Hex(text);
                    ASSERT_EQ(got.utf8, want.counts.utf8) << Hex(text);
                    ASSERT_EQ(got.sjis, want.counts.sjis) << Hex(text);
                    ASSERT_EQ(got.euc, want.counts.euc) << Hex(text);
                    ++checked;
                }
            }
        }
    }
    EXPECT_EQ(checked, 16 * 10 * 10 * 10);
}

// ---------------------------------------------------------------- ConvertTextToSjis

struct TextRow {
    const char* name;
    const char* in;
    const char* out;
};

class Text : public testing::TestWithParam<TextRow> {};

TEST_P(Text, Converts) {
    const TextRow& row = GetParam();
    std::string text = Bytes(row.in);
    ConvertTextToSjis(text);
    EXPECT_EQ(Hex(text), Hex(Bytes(row.out)));
}

INSTANTIATE_TEST_SUITE_P(
    Rows, Text,
    testing::Values(
        TextRow{"Utf8", "E3 81 82 E3 81 84 0D 0A", "82 A0 82 A2 0D 0A"},  // あい CR LF
        TextRow{"Euc", "A4 A2 A4 A4 0D 0A", "82 A0 82 A2 0D 0A"},
        TextRow{"Jis", "1B 24 42 24 22 24 24 1B 28 42 0D 0A", "82 A0 82 A2 0D 0A"},
        TextRow{"Utf16le", "42 30 44 30 0D 00 0A 00", "82 A0 82 A2 0D 0A"},
        TextRow{"SjisUnchanged", "82 A0 82 A2 0D 0A", "82 A0 82 A2 0D 0A"},
        // Text taken for Shift_JIS: code page 932's own pairs (NEC row 13, NEC-selected IBM,
        // IBM, user-defined area) and single bytes stay; Shift_JIS-2004-only pairs are read as
        // Shift_JIS-2004: 0x8540 € "?", 0x857E é "e", 0x84CA ㉜ "?"; 0xFC4C 髆 "?", while
        // 0xF040 (user-defined) and 0xFC40 (IBM 髜) stay.
        TextRow{"SjisCp932PairsStay", "87 40 ED 40 FA 40 F0 40 F9 FC A0 FD 82 A0",
                "87 40 ED 40 FA 40 F0 40 F9 FC A0 FD 82 A0"},
        TextRow{"Sjis2004PairsRead", "82 A0 85 40 85 7E 84 CA 88 9F 82 A2",
                "82 A0 3F 65 3F 88 9F 82 A2"},
        TextRow{"Sjis2004Plane2", "82 A0 F0 40 82 A2 FC 40 FC 4C", "82 A0 F0 40 82 A2 FC 40 3F"},
        TextRow{"SjisLoneLeadAtEnd", "82 A0 82 A2 41 82", "82 A0 82 A2 41 82"},
        TextRow{"AsciiUnchanged", "61 62 63", "61 62 63"},
        TextRow{"TieUnchanged", "82 A0 61 62 A4 A2 63 64", "82 A0 61 62 A4 A2 63 64"},
        TextRow{"NulInSjis", "82 A0 00 82 A2 41 42", "82 A0"},           // cut at the NUL
        TextRow{"NulInUtf8", "E3 81 82 41 00 E3 81 84", "E3 81 82 41"},  // non-text
        TextRow{"NulAfterUtf8", "E3 81 82 00", "82 A0"},                 // NUL never examined
        TextRow{"LastByteOnlyLookAhead", "41 E3 81 82", "41 82 A0"},
        TextRow{"LastPairNotExamined", "41 41 A4 A2", "41 41 A4 A2"},       // no count: UTF-7
        TextRow{"Utf8WaveDash", "E3 80 9C E3 81 82 0A", "81 60 82 A0 0A"},  // 〜 あ
        TextRow{"Utf8Bom", "EF BB BF E3 81 82 0A", "82 A0 0A"},             // BOM あ
        TextRow{"Utf16leBom", "FF FE 42 30 0D 00 0A 00", "82 A0 0D 0A"},    // BOM あ
        // 髙橋様 (髙 is an IBM kanji: 0xFB 0xFC, not the NEC-selected 0xEE 0xE0)
        TextRow{"Utf8IbmKanji", "E9 AB 99 E6 A9 8B E6 A7 98 0A", "FB FC 8B B4 97 6C 0A"},
        // Café Å (a NFD e + U+0301 too): base letters; € has no form
        TextRow{"Utf8LatinMarks", "E3 81 82 43 61 66 C3 A9 20 C3 85 20 65 CC 81 20 E2 82 AC 0A",
                "82 A0 43 61 66 65 20 41 20 65 20 3F 0A"},
        TextRow{"Utf8FullwidthTilde", "EF BD 9E E3 81 82 0A", "81 60 82 A0 0A"},   // ～ あ
        TextRow{"Utf8FourBytes", "E3 81 82 F0 9F 98 80 62 0A", "82 A0 3F 62 0A"},  // あ 😀 b
        TextRow{"Utf8Yen", "E3 81 82 E3 81 84 C2 A5 0A", "82 A0 82 A2 5C 0A"},     // あい¥
        TextRow{"Utf8OverlongNulEnds", "E3 81 82 C0 80 E3 81 84 0A", "82 A0"},
        TextRow{"Utf16leOddLength", "42 30 0D 00 0A 00 41", "82 A0 0D 0A 41"},
        TextRow{"Utf16leZeroUnitEnds", "42 30 0D 00 00 00", "82 A0 0D"}),
    RowName<TextRow>);

// ---------------------------------------------------------------- converters

enum class Conv { kIso2022, kEuc, kUtf8, kUcs };

// Runs a converter as ConvertTextToSjis does: measure, then convert into length + 1.
std::string Convert(Conv conv, const std::string& in) {
    std::string out;
    std::ptrdiff_t n = 0, m = 0;
    if (conv == Conv::kUtf8) {
        std::ptrdiff_t units = Utf8ToUcs(nullptr, in, 0);
        std::u16string ucs(static_cast<std::size_t>(units) + 1, u'\xFFFF');
        EXPECT_EQ(Utf8ToUcs(ucs.data(), in, ucs.size()), units);
        EXPECT_EQ(ucs[static_cast<std::size_t>(units)], 0);
        ucs.resize(static_cast<std::size_t>(units));
        n = UcsToSjis(nullptr, ucs, 0);
        out.assign(static_cast<std::size_t>(n) + 1, '\xFF');
        m = UcsToSjis(out.data(), ucs, out.size());
    } else if (conv == Conv::kUcs) {
        std::u16string ucs;
        for (std::size_t i = 0; i + 1 < in.size(); i += 2)
            ucs.push_back(static_cast<char16_t>(static_cast<unsigned char>(in[i]) |
                                                static_cast<unsigned char>(in[i + 1]) << 8));
        n = UcsToSjis(nullptr, ucs, 0);
        out.assign(static_cast<std::size_t>(n) + 1, '\xFF');
        m = UcsToSjis(out.data(), ucs, out.size());
    } else {
        auto f = conv == Conv::kIso2022 ? Iso2022ToSjis : EucToSjis;
        n = f(nullptr, in, 0);
        out.assign(static_cast<std::size_t>(n) + 1, '\xFF');
        m = f(out.data(), in, out.size());
    }
    EXPECT_EQ(m, n) << "measured and written lengths differ";
    EXPECT_EQ(out.back(), '\0') << "no terminator";
    out.pop_back();
    return out;
}

struct ConvRow {
    const char* name;
    Conv conv;
    const char* in;
    const char* out;
};

class Converter : public testing::TestWithParam<ConvRow> {};

TEST_P(Converter, Converts) {
    const ConvRow& row = GetParam();
    EXPECT_EQ(Hex(Convert(row.conv, Bytes(row.in))), Hex(Bytes(row.out)));
}

INSTANTIATE_TEST_SUITE_P(
    Rows, Converter,
    testing::Values(
        // EUC-JP
        ConvRow{"EucKatakana", Conv::kEuc, "8E B1", "B1"},                 // ｱ
        ConvRow{"EucHiragana", Conv::kEuc, "A4 A2", "82 A0"},              // あ
        ConvRow{"EucNecRow13", Conv::kEuc, "AD A1 AD EA", "87 40 87 8A"},  // ① ㈱: arithmetic
        ConvRow{"EucNecSelectedIbm", Conv::kEuc, "F9 A1 FC FE", "ED 40 EE FC"},  // stays
        ConvRow{"EucJis2004Plane1", Conv::kEuc, "A9 A3 A4 F7", "3F 3F"},  // ¤ (1-9-3), か゚
        ConvRow{"EucJis2004Plane1Letter", Conv::kEuc, "A9 DF", "65"},     // é (1-9-63)
        ConvRow{"EucPlane2", Conv::kEuc, "8F A1 A1", "3F"},               // 𠂉: not in cp932
        ConvRow{"EucPlane2Kanji", Conv::kEuc, "8F A1 BF", "FA 6B"},       // 2-1-31 伀 (IBM)
        ConvRow{"EucPlane2NoRow", Conv::kEuc, "8F A2 A1 41", "3F 41"},    // JIS X 0212 row 2 ˘
        ConvRow{"EucJisx0212IbmKanji", Conv::kEuc, "8F B0 C8", "FA 69"},  // 0x3048 仡
        ConvRow{"EucJisx0212Tilde", Conv::kEuc, "8F A2 B7", "81 60"},     // 0x2237 full-width ～
        ConvRow{"EucJisx0212Letter", Conv::kEuc, "8F AB B1", "65"},       // 0x2B31 é
        ConvRow{"EucJisx0212NotInCp932", Conv::kEuc, "8F B1 A1", "3F"},   // 0x3121 丂
        ConvRow{"EucControlsCopied", Conv::kEuc, "41 0D 0A 80 A0", "41 0D 0A 80 A0"},
        ConvRow{"EucCutLead", Conv::kEuc, "41 A4", "41 3F"},
        ConvRow{"EucCutKatakana", Conv::kEuc, "41 8E", "41 3F"},
        ConvRow{"EucCutThreeByte", Conv::kEuc, "41 8F A1", "41 3F"},
        ConvRow{"EucStopsAtNul", Conv::kEuc, "A4 A2 00 A4 A4", "82 A0"},
        // ISO-2022-JP and extensions
        ConvRow{"JisKatakanaEscape", Conv::kIso2022, "1B 28 49 31", "B1"},  // ESC ( I 1 -> ｱ
        ConvRow{"JisX0208", Conv::kIso2022, "1B 24 42 24 22 1B 28 42",
                "82 A0"},  // ESC $ B あ ESC ( B
        ConvRow{"JisOld", Conv::kIso2022, "1B 24 40 24 22 1B 28 4A 41", "82 A0 41"},
        ConvRow{"Jis8BitInAscii", Conv::kIso2022, "41 B1 42", "41 B1 42"},
        ConvRow{"JisPlane1", Conv::kIso2022, "1B 24 28 4F 24 22", "82 A0"},
        ConvRow{"JisPlane1of2004", Conv::kIso2022, "1B 24 28 51 24 22 2D 21", "82 A0 87 40"},
        // Declared JIS X 0213: rows 0x79-0x7C are its own kanji, not the IBM ones at 0xED.
        ConvRow{"JisPlane1NotIbm", Conv::kIso2022, "1B 24 28 51 79 21 7E 79", "3F 3F"},
        ConvRow{"JisX0208NecSelectedIbm", Conv::kIso2022, "1B 24 42 79 21", "ED 40"},  // 纊
        // After ESC $ B a pair beyond code page 932 is a sender's own character (a carrier's
        // emoji at 0x7622), never the JIS X 0213 kanji at that place (槢); EUC-JP reads it
        // as that kanji, EUC-JIS-2004 being taken for EUC-JP.
        ConvRow{"JisX0208CarrierEmoji", Conv::kIso2022, "1B 24 42 25 46 76 22 1B 28 42",
                "83 65 3F"},
        ConvRow{"EucBeyondCp932IsJis2004", Conv::kEuc, "A5 C6 F6 A2", "83 65 FA EC"},
        ConvRow{"JisPlane2", Conv::kIso2022, "1B 24 28 50 21 21 21 3F", "3F FA 6B"},  // 𠂉 伀
        ConvRow{"JisX0212", Conv::kIso2022, "1B 24 28 44 30 48 31 21", "FA 69 3F"},   // 仡 丂
        ConvRow{"JisShiftOutIn", Conv::kIso2022, "1B 28 4A 0E 31 0F 31", "B1 31"},  // SO ｱ SI 1
        ConvRow{"JisShiftOutInAscii", Conv::kIso2022, "0E 31 0F", "0E 31 0F"},  // no mode change
        ConvRow{"JisControlsInKanji", Conv::kIso2022, "1B 24 42 0D 0A 24 22", "0D 0A 82 A0"},
        ConvRow{"JisUnknownEscape", Conv::kIso2022, "1B 28 5A 41", "1B 28 5A 41"},
        ConvRow{"JisCutPair", Conv::kIso2022, "1B 24 42 24", "3F"},
        ConvRow{"JisCutEscape", Conv::kIso2022, "41 1B 24", "41 1B 24"},
        ConvRow{"JisCutLongEscape", Conv::kIso2022, "41 1B 24 28", "41 1B 24 28"},
        // UTF-8 through 16-bit units
        ConvRow{"Utf8FourByteQuestion", Conv::kUtf8, "F0 9F 98 80 41", "3F 41"},
        ConvRow{"Utf8StrayContinuation", Conv::kUtf8, "80 A7", "80 81 98"},  // U+0080, U+00A7 §
        ConvRow{"Utf8TwoByte", Conv::kUtf8, "CE B1 C2 B5", "83 BF 3F"},      // α µ: no MICRO SIGN
        ConvRow{"Utf8Symbols", Conv::kUtf8, "E2 88 91 E2 88 92 E2 80 96 E2 80 94 C2 AC",
                "87 94 81 7C 81 61 81 5C 81 CA"},  // ∑ − ‖ — ¬
        ConvRow{"Utf8Circled", Conv::kUtf8, "E2 91 A0 E3 88 B1 E2 85 B0", "87 40 87 8A FA 40"},
        ConvRow{"Utf8IbmKanji", Conv::kUtf8, "E7 BA 8A EF A8 91", "FA 5C FA B1"},  // 纊 﨑
        ConvRow{"Utf8UserDefined", Conv::kUtf8, "EE 80 80 EE 9D 97", "F0 40 F9 FC"},
        ConvRow{"Utf8Bom", Conv::kUtf8, "EF BB BF 41", "41"},
        ConvRow{"Utf8CutThreeByte", Conv::kUtf8, "41 E3 81", "41 3F"},
        ConvRow{"Utf8PrivateUse", Conv::kUtf8, "EF A3 B0 EF A3 B3", "A0 FF"},  // U+F8F0 U+F8F3
        // 16-bit units (little-endian pairs here)
        ConvRow{"UcsWaveDash", Conv::kUcs, "1C 30", "81 60"},  // U+301C
        ConvRow{"UcsBom", Conv::kUcs, "FF FE 42 30", "82 A0"},
        ConvRow{"UcsLatinMarks", Conv::kUcs, "E9 00 C5 00 DF 00 AC 20", "65 41 3F 3F"},  // éÅß€
        ConvRow{"UcsFullwidthTilde", Conv::kUcs, "5E FF", "81 60"},                      // U+FF5E
        ConvRow{"UcsBackslashTilde", Conv::kUcs, "5C 00 7E 00", "5C 7E"},
        ConvRow{"UcsSurrogates", Conv::kUcs, "3D D8 00 DE", "3F 3F"},
        ConvRow{"UcsStopsAtZero", Conv::kUcs, "42 30 00 00 44 30", "82 A0"}),
    RowName<ConvRow>);

// Capacity: a character is written only while the running length stays below size.
struct SizeRow {
    const char* name;
    Conv conv;
    const char* in;
};

class Capacity : public testing::TestWithParam<SizeRow> {};

TEST_P(Capacity, StopsBeforeTheCharacterThatReachesSize) {
    const SizeRow& row = GetParam();
    std::string in = Bytes(row.in);
    char out[8];
    std::fill(std::begin(out), std::end(out), '\x55');
    std::ptrdiff_t r = 0;
    switch (row.conv) {
        case Conv::kIso2022:
            r = Iso2022ToSjis(out, in, 3);
            break;
        case Conv::kEuc:
            r = EucToSjis(out, in, 3);
            break;
        case Conv::kUcs:
            r = UcsToSjis(out, u"\u6F22\u5B57", 3);
            break;  // 漢字
        case Conv::kUtf8: {
            char16_t units[4] = {0x5555, 0x5555, 0x5555, 0x5555};
            EXPECT_EQ(Utf8ToUcs(units, in, 2), -1);  // two kanji need 2 units + terminator
            EXPECT_EQ(units[0], 0x6F22);
            EXPECT_EQ(units[1], 0);
            EXPECT_EQ(units[2], 0x5555);
            EXPECT_EQ(Utf8ToUcs(units, in, 3), 2);
            return;
        }
    }
    EXPECT_EQ(r, -1);
    EXPECT_EQ(Hex(std::string(out, 4)), "8A BF 00 55");  // 漢, NUL, untouched
}

INSTANTIATE_TEST_SUITE_P(Rows, Capacity,
                         testing::Values(SizeRow{"Iso2022", Conv::kIso2022, "1B 24 42 34 41 3B 7A"},
                                         SizeRow{"Euc", Conv::kEuc, "B4 C1 BB FA"},
                                         SizeRow{"Ucs", Conv::kUcs, ""},
                                         SizeRow{"Utf8", Conv::kUtf8, "E6 BC A2 E5 AD 97"}),
                         RowName<SizeRow>);

TEST(Capacity, ExactFitAndSizeOne) {
    std::string euc = Bytes("B4 C1 BB FA");
    char out[5];
    EXPECT_EQ(EucToSjis(out, euc, 5), 4);
    EXPECT_EQ(Hex(std::string(out, 5)), "8A BF 8E 9A 00");
    EXPECT_EQ(EucToSjis(out, euc, 1), -1);
    EXPECT_EQ(out[0], '\0');
    EXPECT_EQ(EucToSjis(out, "", 1), 0);
}

// ---------------------------------------------------------------- code functions

struct JisRow {
    const char* name;
    std::uint16_t code;
    int plane;
    SjisCode expected;
};

class JisCode : public testing::TestWithParam<JisRow> {};

TEST_P(JisCode, ToSjis) {
    const JisRow& row = GetParam();
    EXPECT_EQ(JisToSjisCode(row.code, row.plane), row.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, JisCode,
    testing::Values(
        JisRow{"Plane1First", 0x2121, 1, 0x8140}, JisRow{"Plane1Hiragana", 0x2422, 1, 0x82A0},
        JisRow{"Plane1OddRowLastCell", 0x217E, 1, 0x819E},
        JisRow{"Plane1EvenRowFirstCell", 0x2221, 1, 0x819F},
        JisRow{"Plane1Row5E", 0x5E21, 1, 0x9F9F}, JisRow{"Plane1Row5F", 0x5F21, 1, 0xE040},
        JisRow{"Plane1Last", 0x7E7E, 1, 0xEFFC}, JisRow{"Plane2Row1", 0x2121, 2, 0xF040},
        JisRow{"Plane2Row2", 0x2221, 2, 0}, JisRow{"Plane2Row3", 0x2321, 2, 0xF140},
        JisRow{"Plane2Row8", 0x2821, 2, 0xF09F}, JisRow{"Plane2Row5", 0x2521, 2, 0xF240},
        JisRow{"Plane2Row12", 0x2C21, 2, 0xF29F}, JisRow{"Plane2Row16", 0x3021, 2, 0},
        JisRow{"Plane2Row78", 0x6E21, 2, 0xF49F}, JisRow{"Plane2Row79", 0x6F21, 2, 0xF540},
        JisRow{"Plane2Last", 0x7E7E, 2, 0xFCFC}, JisRow{"CellOutOfRange", 0x2420, 1, 0},
        JisRow{"RowOutOfRange", 0x7F21, 1, 0}, JisRow{"NoSuchPlane", 0x2422, 3, 0}),
    RowName<JisRow>);

TEST(Jisx0212Code, Range) {
    EXPECT_EQ(Jisx0212ToSjisCode(0x3048), 0xFA69);  // 仡, an IBM kanji
    EXPECT_EQ(Jisx0212ToSjisCode(0x2271), 0x8782);  // №
    EXPECT_EQ(Jisx0212ToSjisCode(0x3121), 0);       // 丂: not in code page 932
    EXPECT_EQ(Jisx0212ToSjisCode(0x2121), 0);       // below the rows looked up
    EXPECT_EQ(Jisx0212ToSjisCode(0x6E21), 0);
    EXPECT_EQ(Jisx0212ToSjisCode(0x3180), 0);
}

TEST(Jisx0213Code, ByCharacter) {
    EXPECT_EQ(Jisx0213ToSjisCode(0x2D21, 1), 0x8740);  // ①
    EXPECT_EQ(Jisx0213ToSjisCode(0x2141, 1), 0x8160);  // 〜 (1-1-33)
    EXPECT_EQ(Jisx0213ToSjisCode(0x7921, 1), 0);       // 1-89-1, not code page 932's 纊
    EXPECT_EQ(Jisx0213ToSjisCode(0x213F, 2), 0xFA6B);  // 伀
    EXPECT_EQ(Jisx0213ToSjisCode(0x2221, 2), 0);       // no such row in plane 2
}

TEST(SjisReceived, Code) {
    EXPECT_EQ(SjisReceivedCode(0xED40), 0xED40);  // code page 932 defines it: stays
    EXPECT_EQ(SjisReceivedCode(0xF040), 0xF040);  // user-defined area
    EXPECT_EQ(SjisReceivedCode(0x857E), 0x65);    // Shift_JIS-2004 é
    EXPECT_EQ(SjisReceivedCode(0xFC4B), 0xFC4B);  // code page 932's last IBM kanji stays
    EXPECT_EQ(SjisReceivedCode(0xFC4C), 0);       // Shift_JIS-2004 髆
    EXPECT_EQ(SjisReceivedCode(0x8540), 0);       // ¡
    EXPECT_EQ(SjisReceivedCode(0x8220), 0);       // not a pair
}

struct DecodeRow {
    const char* name;
    const char* hex;
    std::uint16_t code;
    std::size_t length;
};

class Utf8Decode : public testing::TestWithParam<DecodeRow> {};

TEST_P(Utf8Decode, Char) {
    const DecodeRow& row = GetParam();
    std::size_t length = 99;
    EXPECT_EQ(Utf8DecodeChar(Bytes(row.hex), length), row.code);
    EXPECT_EQ(length, row.length);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, Utf8Decode,
    testing::Values(DecodeRow{"Ascii", "41 42", 0x41, 1},
                    DecodeRow{"TwoBytes", "C3 A9", 0xE9, 2},         // é
                    DecodeRow{"ThreeBytes", "E3 81 82", 0x3042, 3},  // あ
                    DecodeRow{"FourBytes", "F0 9F 98 80", 0xFFFF, 4},
                    DecodeRow{"FiveBytes", "F8 88 80 80 80", 0xFFFF, 5},
                    DecodeRow{"SixBytes", "FC 84 80 80 80 80", 0xFFFF, 6},
                    DecodeRow{"StrayContinuation", "A7", 0xA7, 1},
                    DecodeRow{"Unvalidated", "C3 41", 0xC1, 2},  // continuation not checked
                    DecodeRow{"CutOff", "E3 81", 0xFFFF, 2}, DecodeRow{"Empty", "", 0, 0}),
    RowName<DecodeRow>);

TEST(UcsCode, HandCases) {
    struct {
        char32_t u;
        SjisCode code;
    } rows[] = {
        {0x9AD9, 0xFBFC},
        {0xFA11, 0xFAB1},
        {0x7E8A, 0xFA5C},
        {0x2211, 0x8794},
        {0x2460, 0x8740},
        {0x3231, 0x878A},
        {0x2170, 0xFA40},
        {0x2160, 0x8754},
        {0xFFE2, 0x81CA},
        {0x2235, 0x81E6},
        {0x301C, 0x8160},
        {0xFF5E, 0x8160},
        {0x2212, 0x817C},
        {0xFF0D, 0x817C},
        {0x2016, 0x8161},
        {0x2225, 0x8161},
        {0x2014, 0x815C},
        {0x2015, 0x815C},
        {0x00A2, 0x8191},
        {0xFFE0, 0x8191},
        {0x00A3, 0x8192},
        {0xFFE1, 0x8192},
        {0x00AC, 0x81CA},
        {0x005C, 0x5C},
        {0x007E, 0x7E},
        {0x00A5, 0x5C},
        {0x0080, 0x80},
        {0xF8F0, 0xA0},
        {0xF8F3, 0xFF},
        {0x00E9, 'e'},
        {0x00C5, 'A'},
        {0x20AC, 0},
        {0x00DF, 0},
        {0x00B5, 0},
        {0x203E, 0},
        {0xFEFF, kSjisDropped},
        {0x0301, kSjisDropped},
        {0xE000, 0xF040},
        {0xE757, 0xF9FC},
    };
    for (const auto& row : rows)
        EXPECT_EQ(UcsToSjisCode(row.u), row.code)
            << std::hex << "U+" << static_cast<unsigned>(row.u);
}

TEST(PutSjisChar, Widths) {
    char out[2] = {0, 0};
    EXPECT_EQ(PutSjisChar(out, 0x82A0), 2);
    EXPECT_EQ(Hex(std::string(out, 2)), "82 A0");
    EXPECT_EQ(PutSjisChar(out, 0), 1);
    EXPECT_EQ(out[0], '?');
    EXPECT_EQ(PutSjisChar(out, 0xB1), 1);
    EXPECT_EQ(out[0], '\xB1');
    EXPECT_EQ(PutSjisChar(nullptr, 0x82A0), 2);
    out[0] = 'x';
    EXPECT_EQ(PutSjisChar(out, kSjisDropped), 0);
    EXPECT_EQ(out[0], 'x');
}

TEST(ConvertBuffer, ByCharset) {
    struct {
        Charset cs;
        const char* in;
        const char* out;
    } rows[] = {
        {CS_JIS, "1B 24 42 24 22 1B 28 42", "82 A0"},
        {CS_EUC, "A4 A2", "82 A0"},
        {CS_UTF8, "E3 81 82", "82 A0"},
        {CS_SJIS, "E3 81 82", "E3 81 82"},
        {CS_SJIS, "85 7E 00 41", "65"},  // Shift_JIS-2004 é, cut at the NUL
        {CS_UTF16, "42 30", "42 30"},
    };
    for (const auto& row : rows) {
        std::string buffer = Bytes(row.in);
        ConvertBufferToSjis(buffer, row.cs);
        EXPECT_EQ(Hex(buffer), Hex(Bytes(row.out))) << "charset " << row.cs;
    }
}

}  // namespace
