// Japanese code detection, conversion between JIS, Shift_JIS and EUC-JP, and line ends.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "codec/jconvert.h"

namespace {

using namespace Jconvert;

// The 94 x 94 cells of JIS X 0208 in Shift_JIS, a CR LF after every 47 characters so that
// the JIS form switches modes on every line.
std::string AllCellsSjis() {
    std::string s;
    int count = 0;
    for (int j1 = 0x21; j1 <= 0x7E; ++j1) {
        for (int j2 = 0x21; j2 <= 0x7E; ++j2) {
            auto [s1, s2] = ToSjis(j1, j2);
            s += static_cast<char>(s1);
            s += static_cast<char>(s2);
            if (++count % 47 == 0) s += "\r\n";
        }
    }
    return s;
}

// ---- InCodeCheck ------------------------------------------------------------------------

struct DetectCase {
    const char* name;
    std::string text;
    int code;
};
void PrintTo(const DetectCase& c, std::ostream* os) { *os << c.name; }

class InCodeCheckTest : public testing::TestWithParam<DetectCase> {};

TEST_P(InCodeCheckTest, Detects) { EXPECT_EQ(InCodeCheck(GetParam().text), GetParam().code); }

const DetectCase kDetectCases[] = {
    {"Empty", "", CODE_ASCII},
    {"OneHighByte", "\x82", CODE_ASCII},  // a one-byte text is never classified
    {"Ascii", "abc", CODE_ASCII},
    {"NonTextLastByteNotSeen", "ab\x05", CODE_ASCII},
    {"LeadByteLastNotSeen", "a\x82", CODE_ASCII},
    {"NulFirst", std::string("\0abc", 4), CODE_NONTEXT},
    {"FfFirst", "\xFF\x61\x62\x63", CODE_NONTEXT},
    {"JisEscape", "a\x1B$Bb", CODE_JIS},
    {"OldJisEscape", "a\x1B$@b", CODE_JIS_OLD},
    {"AsciiEscapeOnly", "a\x1B(Bb", CODE_ASCII},
    {"EscapeCutOff", "a\x1B$", CODE_ASCII},
    {"SjisA", "\x82\xA0", CODE_SJIS},                          // あ
    {"EucAiAmbiguous", "\xA4\xA2\xA4\xA4", CODE_EUC_OR_SJIS},  // あい
    {"EucJi", "\xBB\xFA", CODE_EUC},                           // 字
    {"HalfKanaAmbiguous", "\xB6\xDE", CODE_EUC_OR_SJIS},       // ｶﾞ
    {"FirstDecisiveWins", "\x82\xA0\x1B$B", CODE_SJIS},        // あ then ESC $ B
    {"SjisAfterAmbiguous", "\xA4\xA2\x88\x9F", CODE_SJIS},     // ambiguous pair, then 亜
    {"Ss2SjisTrail", "\x8E\x41", CODE_SJIS},                   // Shift_JIS 0x8E41
    {"Ss2KanaThenEuc", "\x8E\xB6\xF0\x61", CODE_EUC},
    {"E0PairSjis", "\xE0\x40", CODE_SJIS},
    {"E0PairEuc", "\xE0\xFD", CODE_EUC},
    {"E0PairAmbiguous", "\xE0\xA1", CODE_EUC_OR_SJIS},
    {"F0Euc", "\xF0\xA1", CODE_EUC},
    {"Bytes80A0Neutral", "\x80\xA0\x61", CODE_ASCII},
    // 0xA1-0xDF then 0xE0-0xEF: look ahead until a byte below 0x40 or a decisive byte.
    {"LookAheadFindsSjis", "\xB0\xEC\x82\xA0", CODE_SJIS},  // 一 (EUC) then 0x82
    {"LookAheadFindsEuc", "\xB0\xEC\xA4\xA2\xFE\xA1", CODE_EUC},
    {"LookAheadStopByteSkipped", "\xB0\xEC\x1B$Bx", CODE_EUC_OR_SJIS},  // the ESC is passed over
};

INSTANTIATE_TEST_SUITE_P(Table, InCodeCheckTest, testing::ValuesIn(kDetectCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(InCodeCheck, NulFoundBeyondTheNonTextScanByTheDecisionScan) {
    std::string text(700, 'a');
    text[599] = '\0';  // position 600
    EXPECT_EQ(InCodeCheck(text), CODE_NONTEXT);
}

TEST(InCodeCheck, NonTextScanLengthIsTheCallersVariable) {
    // あ NUL a
    const std::string text("\x82\xA0\x00\x61", 4);
    EXPECT_EQ(InCodeCheck(text), CODE_NONTEXT);
    const int saved = STRICT_CHECK_LEN;
    STRICT_CHECK_LEN = 0;
    EXPECT_EQ(InCodeCheck(text), CODE_SJIS);
    STRICT_CHECK_LEN = saved;
}

TEST(InCodeCheck, LongAsciiWithLateDecisiveByte) {
    std::string text(100000, 'x');
    EXPECT_EQ(InCodeCheck(text), CODE_ASCII);
    text[77777] = '\xBB';  // EUC-JP 字
    text[77778] = '\xFA';
    EXPECT_EQ(InCodeCheck(text), CODE_EUC);
}

// ---- Conversions --------------------------------------------------------------------------

struct ConvertCase {
    const char* name;
    std::string text;
    int source;  // -1: detect (ConvertJCode), else StrictConvertJCode
    int target;
    std::string expected;
};
void PrintTo(const ConvertCase& c, std::ostream* os) { *os << c.name; }

class ConvertJCodeTest : public testing::TestWithParam<ConvertCase> {};

TEST_P(ConvertJCodeTest, Converts) {
    const ConvertCase& c = GetParam();
    const std::string got = c.source < 0 ? ConvertJCode(c.text, c.target)
                                         : StrictConvertJCode(c.text, c.source, c.target);
    EXPECT_EQ(got, c.expected);
}

TEST_P(ConvertJCodeTest, InPlaceGivesTheSame) {
    const ConvertCase& c = GetParam();
    std::string text = c.text;
    if (c.source < 0)
        ConvertJCodeInPlace(text, c.target);
    else
        StrictConvertJCodeInPlace(text, c.source, c.target);
    EXPECT_EQ(text, c.expected);
}

const ConvertCase kConvertCases[] = {
    // 漢字abc
    {"SjisToJis", "\x8A\xBF\x8E\x9A\x61\x62\x63", -1, CODE_JIS, "\x1B$B4A;z\x1B(Jabc"},
    // a漢: the text ends in single-byte mode
    {"SjisToJisEndsInRoman", "a\x8A\xBF", -1, CODE_JIS, "a\x1B$B4A\x1B(J"},
    // 漢 CR LF 字: every line ends in single-byte mode
    {"SjisToJisLineBreak", "\x8A\xBF\r\n\x8E\x9A", -1, CODE_JIS,
     "\x1B$B4A\x1B(J\r\n\x1B$B;z\x1B(J"},
    // あｱ: kana become full-width inside the same double-byte run
    {"SjisToJisKanaInRun", "\x82\xA0\xB1", -1, CODE_JIS, "\x1B$B$\"%\"\x1B(J"},
    {"SjisToEuc", "\x82\xA0\xB1\x61", -1, CODE_EUC, "\xA4\xA2\x8E\xB1\x61"},  // あｱa
    {"EucToSjis", "\xBB\xFA\x8E\xB1", -1, CODE_SJIS, "\x8E\x9A\xB1"},         // 字ｱ
    {"EucToJis", "\xBB\xFA\x61", -1, CODE_JIS, "\x1B$B;z\x1B(Ja"},
    {"EucKanaToJis", "\xBB\xFA\x8E\xB6\x8E\xDE", -1, CODE_JIS, "\x1B$B;z%,\x1B(J"},  // 字ｶﾞ
    {"JisToSjis", "\x1B$B;z\x1B(B", -1, CODE_SJIS, "\x8E\x9A"},
    {"JisToEuc", "\x1B$B;z\x1B(Ba", -1, CODE_EUC, "\xBB\xFA\x61"},
    {"OldJisToJisUnchanged", "\x1B$@;z\x1B(J", -1, CODE_JIS, "\x1B$@;z\x1B(J"},
    {"OldJisToSjis", "\x1B$@;z\x1B(J", -1, CODE_SJIS, "\x8E\x9A"},
    {"SameCodeUnchanged", "\x82\xA0", -1, CODE_SJIS, "\x82\xA0"},
    {"UndecidableUnchanged", "\xB6\xDE", -1, CODE_JIS, "\xB6\xDE"},  // ｶﾞ
    {"AsciiUnchanged", "abc\r\n", -1, CODE_JIS, "abc\r\n"},
    {"NonTextUnchanged", std::string("\0\x82\xA0\x61", 4), -1, CODE_JIS,
     std::string("\0\x82\xA0\x61", 4)},
    {"TargetOldJisUnchanged", "\x82\xA0", -1, CODE_JIS_OLD, "\x82\xA0"},
    {"TargetOutOfRangeUnchanged", "\x82\xA0", -1, 9, "\x82\xA0"},
    {"StrictSourceUndecidedUnchanged", "\x82\xA0", CODE_EUC_OR_SJIS, CODE_JIS, "\x82\xA0"},
    // Half-width katakana and the voiced / semi-voiced marks.
    {"KanaGa", "\xB6\xDE", CODE_SJIS, CODE_JIS, "\x1B$B%,\x1B(J"},           // ｶﾞ -> ガ
    {"KanaANoMerge", "\xB1\xDE", CODE_SJIS, CODE_JIS, "\x1B$B%\"!+\x1B(J"},  // ｱﾞ -> ア゛
    {"KanaPa", "\xCA\xDF", CODE_SJIS, CODE_JIS, "\x1B$B%Q\x1B(J"},           // ﾊﾟ -> パ
    {"KanaVu", "\xB3\xDE", CODE_SJIS, CODE_JIS, "\x1B$B%t\x1B(J"},           // ｳﾞ -> ヴ
    {"KanaDo", "\xC4\xDE", CODE_SJIS, CODE_JIS, "\x1B$B%I\x1B(J"},           // ﾄﾞ -> ド
    {"KanaPo", "\xCE\xDF", CODE_SJIS, CODE_JIS, "\x1B$B%]\x1B(J"},           // ﾎﾟ -> ポ
    {"KanaKaSemiVoicedNoMerge", "\xB6\xDF", CODE_SJIS, CODE_JIS, "\x1B$B%+!,\x1B(J"},
    {"KanaMarkAlone", "\xDE", CODE_SJIS, CODE_JIS, "\x1B$B!+\x1B(J"},
    {"KanaPunctuation", "\xA1\xA4\xB0", CODE_SJIS, CODE_JIS, "\x1B$B!#!\"!<\x1B(J"},  // ｡､ｰ
    {"EucKanaPa", "\x8E\xCA\x8E\xDF", CODE_EUC, CODE_JIS, "\x1B$B%Q\x1B(J"},
    {"EucKanaMarkCutOff", "\x8E\xB6\x8E", CODE_EUC, CODE_JIS, "\x1B$B%+\x1B(J"},
    // A character cut off by the end of the text is dropped; nothing is read past the end.
    {"SjisLeadCutOff", "a\x82", CODE_SJIS, CODE_JIS, "a"},
    {"EucLeadCutOff", "a\xA4", CODE_EUC, CODE_SJIS, "a"},
    {"JisPairCutOff", "\x1B$B$", CODE_JIS, CODE_SJIS, ""},
};

INSTANTIATE_TEST_SUITE_P(Table, ConvertJCodeTest, testing::ValuesIn(kConvertCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct JisReadCase {
    const char* name;
    std::string jis;
    std::string sjis;
    std::string euc;
};
void PrintTo(const JisReadCase& c, std::ostream* os) { *os << c.name; }

class JisReadTest : public testing::TestWithParam<JisReadCase> {};

TEST_P(JisReadTest, ToSjisAndEuc) {
    EXPECT_EQ(jis2sjis(GetParam().jis), GetParam().sjis);
    EXPECT_EQ(jis2euc(GetParam().jis), GetParam().euc);
    std::string text = GetParam().jis;
    jis2sjisInPlace(text);
    EXPECT_EQ(text, GetParam().sjis) << "in place";
}

const JisReadCase kJisReadCases[] = {
    // ESC ( B, ESC $ B, あ, ESC ( J: consecutive escapes give nothing
    {"EscapesAroundA", "\x1B(B\x1B$B$\"\x1B(J", "\x82\xA0", "\xA4\xA2"},
    {"EndsWithAsciiEscape", "a\x1B(B", "a", "a"},
    {"EndsWithKanjiEscape", "a\x1B$B", "a", "a"},
    {"EscapeCutOff", "a\x1B$", "a", "a"},
    {"NulCutsSjisOnly", std::string("a\0b", 3), "a", std::string("a\0b", 3)},
    {"KatakanaSetIsSingleByte", "\x1B(I\x31\x1B(B", "\x31", "\x31"},
    // In double-byte mode jis2euc sets the high bit of 0x21-0x7E only and keeps CR LF;
    // jis2sjis pairs every byte, so CR LF goes through ToSjis as 0x0D 0x0A -> w ).
    {"LineBreakInDoubleByte", "\x1B$B$\"\r\n", "\x82\xA0w)", "\xA4\xA2\r\n"},
};

INSTANTIATE_TEST_SUITE_P(Table, JisReadTest, testing::ValuesIn(kJisReadCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ToSjis, KnownPairs) {
    using P = std::array<unsigned char, 2>;
    EXPECT_EQ(ToSjis(0x24, 0x22), (P{0x82, 0xA0}));  // あ
    EXPECT_EQ(ToSjis(0x30, 0x21), (P{0x88, 0x9F}));  // 亜
    EXPECT_EQ(ToSjis(0x5F, 0x21), (P{0xE0, 0x40}));  // 漾, first row above 0x5E
    EXPECT_EQ(ToSjis(0x74, 0x26), (P{0xEA, 0xA4}));  // 熙, last JIS X 0208 kanji
    EXPECT_EQ(ToJis(0x81, 0x40), (P{0x21, 0x21}));   // ideographic space
    EXPECT_EQ(ToJis(0xF0, 0x40), (P{0x7F, 0x21}));   // user-defined: outside the JIS range
}

// The conversions are tables; every byte pair, in range or not, must give what the written
// arithmetic gives modulo 256.
TEST(ToSjis, EveryBytePairFollowsTheArithmetic) {
    for (unsigned a = 0; a < 256; ++a) {
        for (unsigned b = 0; b < 256; ++b) {
            const unsigned char s1 = (a + 1) / 2 + (a < 0x5F ? 0x70 : 0xB0);
            const unsigned char s2 = (a & 1) ? b + (b <= 0x5F ? 0x1F : 0x20) : b + 0x7E;
            const unsigned char j1 = 2 * (a - (a < 0xA0 ? 0x70 : 0xB0)) - (b < 0x9F ? 1 : 0);
            const unsigned char j2 = b >= 0x9F ? b - 0x7E : b > 0x7F ? b - 0x20 : b - 0x1F;
            ASSERT_EQ(ToSjis(a, b), (std::array<unsigned char, 2>{s1, s2})) << a << "," << b;
            ASSERT_EQ(ToJis(a, b), (std::array<unsigned char, 2>{j1, j2})) << a << "," << b;
        }
    }
}

TEST(ToSjis, InverseOverEveryCell) {
    for (int j1 = 0x21; j1 <= 0x7E; ++j1) {
        for (int j2 = 0x21; j2 <= 0x7E; ++j2) {
            auto [s1, s2] = ToSjis(j1, j2);
            auto [k1, k2] = ToJis(s1, s2);
            ASSERT_EQ(k1, j1) << j1 << "," << j2;
            ASSERT_EQ(k2, j2) << j1 << "," << j2;
        }
    }
}

// Every cell of JIS X 0208 through every route and back, with ConvertJCode detecting each
// intermediate form.
TEST(RoundTrip, EveryCellThroughJisAndEuc) {
    const std::string sjis = AllCellsSjis();
    const std::string jis = ConvertJCode(sjis, CODE_JIS);
    ASSERT_EQ(InCodeCheck(jis), CODE_JIS);
    EXPECT_EQ(ConvertJCode(jis, CODE_SJIS), sjis);
    const std::string euc = ConvertJCode(sjis, CODE_EUC);
    ASSERT_EQ(InCodeCheck(euc), CODE_EUC);
    EXPECT_EQ(ConvertJCode(euc, CODE_SJIS), sjis);
    EXPECT_EQ(ConvertJCode(euc, CODE_JIS), jis);
    EXPECT_EQ(ConvertJCode(jis, CODE_EUC), euc);
}

// Random mixed text (ASCII, kanji, half-width katakana with marks, line breaks) long enough
// to cross the converters' internal blocks: converting the whole text must equal converting
// it line by line, since every line starts and ends in single-byte mode.
TEST(RoundTrip, WholeTextEqualsLineByLine) {
    std::mt19937 rng(20240601);
    std::vector<std::string> lines;
    for (int l = 0; l < 400; ++l) {
        std::string line;
        const int len = rng() % 80;
        for (int k = 0; k < len; ++k) {
            switch (rng() % 4) {
                case 0:
                    line += static_cast<char>('a' + rng() % 26);
                    break;
                case 1: {
                    auto [s1, s2] = ToSjis(0x30 + rng() % 0x44, 0x21 + rng() % 94);
                    line += static_cast<char>(s1);
                    line += static_cast<char>(s2);
                    break;
                }
                case 2:
                    line += static_cast<char>(0xA1 + rng() % 63);
                    break;
                default:
                    line += (rng() % 2) ? "\xB6\xDE" : "\xCA\xDF";
                    break;
            }
        }
        lines.push_back(line + "\r\n");
    }
    std::string sjis, jis, euc, eucJis;
    for (const auto& line : lines) {
        sjis += line;
        jis += sjis2jis83(line);
        euc += sjis2euc(line);
        eucJis += euc2jis83(sjis2euc(line));
    }
    EXPECT_EQ(sjis2jis83(sjis), jis);
    EXPECT_EQ(sjis2euc(sjis), euc);
    EXPECT_EQ(euc2jis83(euc), eucJis);
    EXPECT_EQ(jis, eucJis);  // both routes merge the marks the same way
    EXPECT_EQ(euc2sjis(euc), sjis);
}

// ---- Line ends ------------------------------------------------------------------------

struct ReturnCheckCase {
    const char* name;
    std::string text;
    int kind;
};
void PrintTo(const ReturnCheckCase& c, std::ostream* os) { *os << c.name; }

class ReturnCodeCheckTest : public testing::TestWithParam<ReturnCheckCase> {};

TEST_P(ReturnCodeCheckTest, Finds) { EXPECT_EQ(ReturnCodeCheck(GetParam().text), GetParam().kind); }

const ReturnCheckCase kReturnCheckCases[] = {
    {"None", "abc", RET_NONE},   {"CrAlone", "\r", RET_CR},   {"CrLf", "\r\nb", RET_CRLF},
    {"LfFirst", "\n\r", RET_LF}, {"CrThenB", "a\rb", RET_CR},
};

INSTANTIATE_TEST_SUITE_P(Table, ReturnCodeCheckTest, testing::ValuesIn(kReturnCheckCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct ReturnConvertCase {
    const char* name;
    std::string text;
    int target;
    std::string expected;
};
void PrintTo(const ReturnConvertCase& c, std::ostream* os) { *os << c.name; }

class ConvertReturnCodeTest : public testing::TestWithParam<ReturnConvertCase> {};

TEST_P(ConvertReturnCodeTest, Converts) {
    EXPECT_EQ(ConvertReturnCode(GetParam().text, GetParam().target), GetParam().expected);
}

const ReturnConvertCase kReturnConvertCases[] = {
    {"CrLfToLf", "a\r\nb\r\n", RET_LF, "a\nb\n"},
    {"CrLfToCrLfUnchanged", "a\r\nb\r\n", RET_CRLF, "a\r\nb\r\n"},
    {"LfToCrLf", "a\nb\n", RET_CRLF, "a\r\nb\r\n"},
    {"CrToLf", "a\rb\r", RET_LF, "a\nb\n"},
    {"LoneCrInCrLfTextKept", "a\r\nb\rc\r", RET_LF, "a\nb\rc\r"},
    {"CrLfInCrTextKeepsLf", "a\rb\r\n", RET_LF, "a\nb\n\n"},
    {"NoLineEndUnchanged", "abc", RET_LF, "abc"},
    {"TargetNoneUnchanged", "a\r\n", RET_NONE, "a\r\n"},
};

INSTANTIATE_TEST_SUITE_P(Table, ConvertReturnCodeTest, testing::ValuesIn(kReturnConvertCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(StrictConvertReturnCode, UsesTheCallersSource) {
    EXPECT_EQ(StrictConvertReturnCode("a\nb\r\n", RET_LF, RET_CR), "a\rb\r\r");
    EXPECT_EQ(StrictConvertReturnCode("a\nb", RET_NONE, RET_CR), "a\nb");
}

}  // namespace
