// Header words and parameters in charsets that are not Japanese (read through iconv), and
// the Japanese bytes that arrive under a wrong charset name.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../support/test_text.h"
#include "core/receive/message_parse.h"

namespace {

using zeltest::Sjis;

// name labels each instance through the generator lambda and PrintTo, so a failure reports the
// case name instead of raw bytes.
struct WordCase {
    const char* name;
    std::string input;
    std::string expected;
};

// Found by argument-dependent lookup in the same namespace as WordCase, which lets gtest print the
// case by its name.
void PrintTo(const WordCase& c, std::ostream* os) { *os << c.name; }

class DeclaredWordsTest : public ::testing::TestWithParam<WordCase> {};

TEST_P(DeclaredWordsTest, Decodes) {
    // The expected text is Shift_JIS, as Sjis produces it, whatever the charset declared in the
    // word.
    EXPECT_EQ(zel::DecodeHeaderWords(GetParam().input), GetParam().expected);
}

// A Latin letter with marks becomes its base letter, a character code page 932 lacks "?".
INSTANTIATE_TEST_SUITE_P(
    Words, DeclaredWordsTest,
    ::testing::Values(
        WordCase{"latin1_q", "=?iso-8859-1?Q?Caf=E9?=", "Cafe"},
        WordCase{"latin1_b", "=?ISO-8859-1?B?Q2Fm6Q==?=", "Cafe"},
        WordCase{"latin1_language_suffix", "=?ISO-8859-1*fr?Q?Caf=E9?=", "Cafe"},
        WordCase{"latin9_underscore_is_space", "=?iso-8859-15?q?10_=A4?=", "10 ?"},
        WordCase{"windows_1252_quotes", "=?windows-1252?Q?=93Hi=94?=", Sjis(u"“Hi”")},
        WordCase{"gb2312", "=?GB2312?B?1tDOxA==?=", Sjis(u"中文")},
        WordCase{"big5", "=?big5?B?pKSk5Q==?=", Sjis(u"中文")},
        WordCase{"euc_kr_hanja", "=?euc-kr?B?+dvP0A==?=", Sjis(u"韓國")},
        WordCase{"koi8_r", "=?koi8-r?B?8NLJ18XU?=", Sjis(u"Привет")},
        WordCase{"utf16_without_bom_is_big_endian", "=?UTF-16?B?ZeVnLA==?=", Sjis(u"日本")},
        WordCase{"utf16_bom", "=?UTF-16?B?/v9l5Wcs?=", Sjis(u"日本")},
        WordCase{"utf16le", "=?UTF-16LE?B?5WUsZw==?=", Sjis(u"日本")},
        WordCase{"utf7", "=?utf-7?Q?+ZeVnLIqe-?=", Sjis(u"日本語")},
        WordCase{"utf8_latin", "=?utf-8?Q?Caf=C3=A9?=", "Cafe"},
        // One UTF-8 character split between two words.
        WordCase{"utf8_split_between_words", "=?utf-8?B?5pc=?= =?utf-8?B?pQ==?=", Sjis(u"日")},
        WordCase{"charsets_change_space_dropped", "=?iso-8859-1?Q?a?= =?koi8-r?Q?=F0?=",
                 Sjis(u"aП")},
        WordCase{"text_between_words_kept", "=?koi8-r?Q?=F0?= - =?koi8-r?Q?=F0?=",
                 Sjis(u"П - П")},
        // Wrong names on Japanese bytes ("日本語" in Shift_JIS).
        WordCase{"utf8_name_on_sjis", "=?utf-8?B?k/qWe4zq?=", Sjis(u"日本語")},
        WordCase{"us_ascii_name_on_sjis", "=?us-ascii?B?k/qWe4zq?=", Sjis(u"日本語")},
        WordCase{"latin1_name_on_jis", "=?iso-8859-1?B?GyRCRnxLXDhsGyhC?=", Sjis(u"日本語")},
        // Names iconv does not know stay as they are.
        WordCase{"x_unknown_stays", "=?x-unknown?Q?abc?=", "=?x-unknown?Q?abc?="},
        WordCase{"unknown_name_stays", "=?x-no-such-charset?B?5pel?=",
                 "=?x-no-such-charset?B?5pel?="},
        WordCase{"iconv_options_stay", "=?utf-8//IGNORE?Q?a?=", "=?utf-8//IGNORE?Q?a?="}),
    [](const auto& info) { return std::string(info.param.name); });

// Cases for parameters written as charset'language'value with %-escapes, including continuations
// numbered filename*0*, filename*1*.
struct ParamCase {
    const char* name;
    std::string value;
    std::string expected;
};

void PrintTo(const ParamCase& c, std::ostream* os) { *os << c.name; }

class DeclaredParameterTest : public ::testing::TestWithParam<ParamCase> {};

TEST_P(DeclaredParameterTest, Decodes) {
    std::string out;
    // HeaderParameter returns true when "filename" is present and writes its decoded value into
    // out. Sections are joined before decoding, so a UTF-8 character split across two sections
    // still decodes. Bytes under an unknown charset are kept as they arrive.
    EXPECT_TRUE(zel::HeaderParameter(GetParam().value, "filename", out));
    EXPECT_EQ(out, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Params, DeclaredParameterTest,
    ::testing::Values(
        ParamCase{"latin1", "attachment; filename*=iso-8859-1''Caf%E9.txt", "Cafe.txt"},
        ParamCase{"latin1_language", "attachment; filename*=ISO-8859-1'fr'%93x%94.txt",
                  Sjis(u"“x”.txt")},
        ParamCase{"utf8_latin", "attachment; filename*=utf-8''Caf%C3%A9.txt", "Cafe.txt"},
        ParamCase{"utf8_japanese", "attachment; filename*=UTF-8'ja'%E6%97%A5.txt",
                  Sjis(u"日.txt")},
        ParamCase{"koi8_r", "attachment; filename*=koi8-r''%F0.txt", Sjis(u"П.txt")},
        ParamCase{"character_split_between_sections",
                  "attachment; filename*0*=utf-8''%E6%97; filename*1*=%A5.txt", Sjis(u"日.txt")},
        ParamCase{"unknown_charset_bytes_kept", "attachment; filename*=x-unknown''abc%93",
                  "abc\x93"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DeclaredHeaderValue, FoldedWordsOfOneCharacter) {
    // The second line is a folded continuation; the split character's two words join across the
    // fold, and the text " x" after them is kept.
    const std::vector<std::string> lines = {"Subject: =?utf-8?B?5pc=?=", " =?utf-8?B?pQ==?= x"};
    EXPECT_EQ(zel::HeaderValue("Subject", lines), Sjis(u"日 x"));
}

}  // namespace

// Many word openings that never close, or all close at one far end: each is looked at once.
TEST(DeclaredWords, ManyOpeningsTakeLinearTime) {
    // 200000 openings of 8 bytes make 1.6 million bytes. A scan restarting at each opening and
    // running to the end would take about 200000 × 1.6 million steps.
    std::string open;
    for (int i = 0; i < 200000; ++i) open += "=?zz?q?a";
    // No opening ever closes, so the text stays unchanged.
    EXPECT_EQ(zel::DecodeHeaderWords(open), open);
    // A single "?=" at the far end closes a word with the unknown charset "zz", so the text again
    // stays as it is.
    const std::string farEnd = open + "?=";
    EXPECT_EQ(zel::DecodeHeaderWords(farEnd), farEnd);
}
