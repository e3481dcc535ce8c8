#include "codec/cp932.h"

#include <gtest/gtest.h>

namespace {

struct Case {
    const char* name;
    std::string sjis;
    std::u16string text;
};

class Cp932Text : public testing::TestWithParam<Case> {};

TEST_P(Cp932Text, DecodesAndEncodesBack) {
    const Case& c = GetParam();
    EXPECT_EQ(cp932::ToUtf16(c.sjis), c.text);
    EXPECT_EQ(cp932::FromUtf16(c.text), c.sjis);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Cp932Text,
    testing::Values(Case{"ascii", "abc", u"abc"},
                    Case{"kanji", "\x8A\xBF\x8E\x9A", u"漢字"},                  // 漢字
                    Case{"trail_5c", "\x95\x5C\x83\x5C", u"表ソ"},               // 表ソ
                    Case{"wave_dash", "\x81\x60", u"\uFF5E"},                    // ～ (cp932)
                    Case{"nec_circled", "\x87\x40", u"①"},                       // ①
                    Case{"ibm_ext", "\xFA\x40", u"ⅰ"},                           // ⅰ
                    Case{"halfwidth_kana", "\xB6\xDE", u"ｶﾞ"},                   // ｶﾞ
                    Case{"backslash", "\\", u"\\"}),
    [](const auto& info) { return std::string(info.param.name); });

// Typed text is stored as received text is: Windows' choice among duplicates, the code page 932
// codes of characters that look the same, base letters, nothing for a byte-order mark.
struct Typed {
    const char* name;
    std::u16string text;
    std::string sjis;
};

class Cp932Typed : public testing::TestWithParam<Typed> {};

TEST_P(Cp932Typed, Encodes) { EXPECT_EQ(cp932::FromUtf16(GetParam().text), GetParam().sjis); }

INSTANTIATE_TEST_SUITE_P(
    Table, Cp932Typed,
    testing::Values(Typed{"ibm_not_nec_selected", u"髙﨑纊", "\xFB\xFC\xFA\xB1\xFA\x5C"},
                    Typed{"nec_row13_first", u"ⅰ∵¬", "\xFA\x40\x81\xE6\x81\xCA"},
                    Typed{"wave_dash", u"\u301C\u2212\u2016\u2014", "\x81\x60\x81\x7C\x81\x61\x81\x5C"},
                    Typed{"base_letters", u"Café Å", "Cafe A"},
                    Typed{"bom_dropped", u"\uFEFFa", "a"},
                    Typed{"no_form", u"€µ", "??"},
                    Typed{"user_defined", u"\uE000", "\xF0\x40"},
                    Typed{"nul_kept", std::u16string(u"a\0b", 3), std::string("a\0b", 3)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Cp932, EveryDefinedDoubleByteRoundTrips) {
    int defined = 0;
    for (int lead = 0x81; lead <= 0xFC; ++lead) {
        if (lead >= 0xA0 && lead <= 0xDF) continue;
        for (int trail = 0x40; trail <= 0xFC; ++trail) {
            if (trail == 0x7F) continue;
            std::string s{static_cast<char>(lead), static_cast<char>(trail)};
            std::u16string t = cp932::ToUtf16(s);
            if (t == u"\uFFFD\uFFFD" || (t.size() == 2 && t[0] == u'\uFFFD')) continue;
            ASSERT_EQ(t.size(), 1u) << std::hex << lead << ' ' << trail;
            ++defined;
            // Duplicates (NEC-selected IBM extensions) encode to one preferred form, which
            // must decode to the same character.
            EXPECT_EQ(cp932::ToUtf16(cp932::FromUtf16(t)), t) << std::hex << lead << ' ' << trail;
        }
    }
    EXPECT_GT(defined, 7000);
}

TEST(Cp932, UndecodableBytesStayVisible) {
    EXPECT_EQ(cp932::ToUtf16("a\x80" "b"), u"a\uFFFDb");
    EXPECT_EQ(cp932::ToUtf16("a\x81"), u"a\uFFFD");       // lead byte at the end
    EXPECT_EQ(cp932::FromUtf16(u"a\uFFFDb"), "a?b");
    EXPECT_EQ(cp932::FromUtf16(u"\U0001F600x"), "?x");     // no cp932 form, surrogate pair
    EXPECT_EQ(cp932::FromUtf16(u"\xD800x"), "?x");         // lone surrogate
}

}  // namespace
