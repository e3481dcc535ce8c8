// zel.ini line rules, the splitter, the numbered families, integer keys and font strings.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/settings/families.h"
#include "core/settings/settings.h"
#include "core/settings/settings_keys.h"
#include "core/settings/split_bar.h"
#include "core/zelerror.h"

namespace zel {
namespace {

using Lines = std::vector<std::string>;

// ---- Reading and writing names -------------------------------------------------------------

struct GetCase {
    // Used by the name lambda below as the test name suffix, so it must be a valid gtest name
    // (letters, digits and underscores only).
    const char* label;
    Lines lines;
    const char* name;
    const char* expected;
};

class SettingsGet : public testing::TestWithParam<GetCase> {};

// Lines are compared by the part before the first "=", matched without regard to ASCII case, and
// the first match wins: "Caption=one" before "CAPTION=two" gives "one", and "Pop10" is not found
// by "Pop1".
TEST_P(SettingsGet, ReadsFirstMatchingName) {
    Settings s;
    // Assigning through Lines() bypasses Set, so a case can hold lines that Set would refuse,
    // rewrite or never produce, such as a line with no "=".
    s.Lines() = GetParam().lines;
    EXPECT_EQ(s.Get(GetParam().name), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, SettingsGet,
    testing::Values(
        GetCase{"Missing", {"A=1"}, "B", ""}, GetCase{"CaseDiffers", {"pop0=x|y"}, "Pop0", "x|y"},
        GetCase{"ValueHoldsEquals", {"AllFilter=a=1 and b='='"}, "AllFilter", "a=1 and b='='"},
        GetCase{"FirstOfTwoCounts", {"Caption=one", "CAPTION=two"}, "caption", "one"},
        GetCase{"LineWithoutEqualsHasNoName", {"Caption", "Caption=zel"}, "Caption", "zel"},
        GetCase{"NameIsNotAPrefix", {"Pop10=ten"}, "Pop1", ""},
        GetCase{"EmptyValue", {"Sign0="}, "Sign0", ""},
        // "ア" is 83 41 and "ヂ" 83 61: the trail bytes look like "A" and "a" but are not folded.
        GetCase{"TrailByteNotFolded", {"Key\x83\x61=small"}, "Key\x83\x41", ""},
        GetCase{"DoubleByteNameMatches", {"Key\x83\x41=big"}, "key\x83\x41", "big"}),
    [](const testing::TestParamInfo<GetCase>& info) { return info.param.label; });

struct SetCase {
    const char* label;
    Lines before;
    const char* name;
    const char* value;
    Lines after;
};

class SettingsSet : public testing::TestWithParam<SetCase> {};

// Set rewrites the first matching line with the caller's spelling of the name and keeps its
// position. If no line matches, it appends "name=value" at the end. An empty value deletes only
// the first match rather than writing "name=".
TEST_P(SettingsSet, RewritesLines) {
    Settings s;
    s.Lines() = GetParam().before;
    s.Set(GetParam().name, GetParam().value);
    EXPECT_EQ(s.Lines(), GetParam().after);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, SettingsSet,
    testing::Values(
        SetCase{"Appends", {"A=1", "junk"}, "B", "2", {"A=1", "junk", "B=2"}},
        SetCase{"ReplacesInPlaceWithWritersSpelling",
                {"A=1", "pop0=old", "C=3"},
                "Pop0",
                "new",
                {"A=1", "Pop0=new", "C=3"}},
        SetCase{"ReplacesOnlyTheFirst", {"X=1", "x=2"}, "X", "9", {"X=9", "x=2"}},
        SetCase{
            "EmptyDeletes", {"A=1", "AllFilter=d_id>3", "B=2"}, "AllFilter", "", {"A=1", "B=2"}},
        SetCase{"EmptyDeletesOnlyTheFirst", {"X=1", "x=2"}, "x", "", {"x=2"}},
        SetCase{"EmptyOnMissingIsNoOp", {"A=1"}, "AllFilter", "", {"A=1"}},
        SetCase{"ValueWithEquals", {}, "AllFilter", "a='='", {"AllFilter=a='='"}}),
    [](const testing::TestParamInfo<SetCase>& info) { return info.param.label; });

// A value or name that would not read back as one line is refused, and nothing changes: a
// CR or LF would cut the line, an "=" in a name would move the rest into the value.
struct RefusedCase {
    const char* label;
    const char* name;
    const char* value;
    const char* inMessage;
};

class SettingsSetRefuses : public testing::TestWithParam<RefusedCase> {};

// Each case must throw ZelError with inMessage in its text, and must leave the lines as they were.
// A bad name appears quoted with its break escaped, as in 'DB\nHost'.
TEST_P(SettingsSetRefuses, LinesThatWouldNotReadBack) {
    const Lines before = {"DBHost=/run/old.sock", "Caption=zel"};
    Settings s;
    s.Lines() = before;
    try {
        s.Set(GetParam().name, GetParam().value);
        FAIL() << "accepted";
    } catch (const ZelError& e) {
        EXPECT_NE(std::string(e.what()).find(GetParam().inMessage), std::string::npos) << e.what();
        // The text after the value's line break must not appear in the message, so the refused
        // value is never echoed in full.
        EXPECT_EQ(std::string(e.what()).find("evil"), std::string::npos) << e.what();
    }
    EXPECT_EQ(s.Lines(), before);
    // Writing and reading back the text must give the same two lines, which shows that no stray CR
    // or LF reached the stored lines.
    EXPECT_EQ(Settings::FromText(s.ToText()).Lines(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, SettingsSetRefuses,
    testing::Values(RefusedCase{"LfInValue", "DBHost", "/tmp/x.sock\nDBPasswd=evil", "DBHost"},
                    RefusedCase{"CrInValue", "DBHost", "/tmp/x.sock\revil", "line break"},
                    RefusedCase{"CrLfAtEndOfValue", "Caption", "evil\r\n", "Caption"},
                    RefusedCase{"EqualsInName", "DB=Host", "x", "'DB=Host'"},
                    RefusedCase{"LfInName", "DB\nHost", "x", "'DB\\nHost'"},
                    RefusedCase{"CrInNameOfDeletion", "Caption\r", "", "'Caption\\r'"}),
    [](const testing::TestParamInfo<RefusedCase>& info) { return info.param.label; });

// SetFont and ReplaceFamily apply the same refusal. ReplaceFamily fails on its second value, yet
// "fine" is not written either: the old Sign0 line stays and nothing is appended.
TEST(SettingsSetRefuses, TypedSettersAndFamiliesToo) {
    Settings s = Settings::FromText("Sign0=old\nTreeFont=128|0|-12|x|9|0");
    const Lines before = s.Lines();
    FontSpec font;
    font.name = "two\nlines";
    EXPECT_THROW(s.SetFont(keys::TreeFont, font), ZelError);
    EXPECT_THROW(ReplaceFamily(s, keys::Sign, {"fine", "not\rfine"}), ZelError);
    EXPECT_EQ(s.Lines(), before);
}

// ---- Text and file -------------------------------------------------------------------------

TEST(SettingsText, AcceptsEveryLineBreakAndWritesCrLf) {
    // CRLF, LF and a lone CR each end a line, and the empty line between two CRLFs is kept as "".
    // A value holding the bytes 0x95 0x5C and a second "=" passes through whole.
    Settings s = Settings::FromText("A=1\r\nB=2\nC=3\rjunk\r\n\r\nD=\x95\x5C=4");
    EXPECT_EQ(s.Lines(), (Lines{"A=1", "B=2", "C=3", "junk", "", "D=\x95\x5C=4"}));
    // ToText ends every line with CRLF, the last line included, so FromText(ToText()) gives back
    // the same lines.
    EXPECT_EQ(s.ToText(), "A=1\r\nB=2\r\nC=3\r\njunk\r\n\r\nD=\x95\x5C=4\r\n");
    EXPECT_EQ(Settings::FromText(s.ToText()).Lines(), s.Lines());
    // Empty text gives no lines at all, not one empty line.
    EXPECT_TRUE(Settings::FromText("").Lines().empty());
}

// Each test gets its own folder under the temp directory, named by process id and test name. It is
// removed before and after the test, so FilesInDir sees only what the test itself wrote.
class SettingsFile : public testing::Test {
  protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("zel-settings-" + std::to_string(::getpid()) + "-" +
                testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        path_ = (dir_ / "zel.ini").string();
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // Read in binary mode, so CRLF endings are compared byte for byte.
    std::string Slurp() const {
        std::ifstream in(path_, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // Counts every entry in the folder; a result of 1 means no temporary file was left beside
    // zel.ini.
    std::size_t FilesInDir() const {
        return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(dir_),
                                                      std::filesystem::directory_iterator()));
    }

    std::filesystem::path dir_;
    std::string path_;
};

// Three writes, the second with other content, show that WriteFile replaces the file instead of
// appending. A line with no "=" and an empty value both survive the trip to disk and back.
TEST_F(SettingsFile, RoundTripsBytesAndReplacesTheFile) {
    Settings s = Settings::FromText("Sign0=\x95\x5C\x8E\xA6\nnoequals\nSign1=");
    s.WriteFile(path_);
    Settings::FromText("Caption=other").WriteFile(path_);
    s.WriteFile(path_);
    EXPECT_EQ(Slurp(), "Sign0=\x95\x5C\x8E\xA6\r\nnoequals\r\nSign1=\r\n");
    EXPECT_EQ(Settings::ReadFile(path_).Lines(), s.Lines());
    EXPECT_EQ(FilesInDir(), 1u);
}

// The message carries the system's text for a missing folder. Reading a file that does not exist
// throws as well.
TEST_F(SettingsFile, MissingFolderFailsWithOsMessage) {
    try {
        Settings::FromText("A=1").WriteFile((dir_ / "absent" / "zel.ini").string());
        FAIL() << "no error";
    } catch (const ZelError& e) {
        EXPECT_NE(std::string(e.what()).find("No such file or directory"), std::string::npos)
            << e.what();
    }
    EXPECT_THROW(Settings::ReadFile((dir_ / "absent.ini").string()), ZelError);
}

// A write that stops midway (here: the file size limit) keeps the old file whole and leaves
// no temporary file behind.
TEST_F(SettingsFile, FailedWriteKeepsTheOldFile) {
    Settings::FromText("Caption=old").WriteFile(path_);
    const std::string before = Slurp();

    // The Sign0 to Sign199 lines add up to roughly 8 KB, far beyond the 64-byte limit set below.
    Settings big;
    for (int i = 0; i < 200; ++i) big.Set(keys::SignKey(i), "a signature line of some length");
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // When a write passes RLIMIT_FSIZE, the process gets SIGXFSZ, which by default ends it.
    // Ignoring the signal makes the write fail with EFBIG instead, so WriteFile can report it.
    auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // 64 bytes is room for the old 13-byte "Caption=old" file but not for the new text, so the
    // write stops partway through.
    small.rlim_cur = 64;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    bool threw = false;
    try {
        big.WriteFile(path_);
    } catch (const ZelError& e) {
        threw = true;
        // The error must name the target path.
        EXPECT_NE(std::string(e.what()).find(path_), std::string::npos) << e.what();
    }
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::signal(SIGXFSZ, oldHandler);

    EXPECT_TRUE(threw);
    EXPECT_EQ(Slurp(), before);
    EXPECT_EQ(FilesInDir(), 1u);
}

// ---- SplitBar ------------------------------------------------------------------------------

struct SplitCase {
    const char* label;
    const char* text;
    Lines pieces;
};

class SplitBarTest : public testing::TestWithParam<SplitCase> {};

// Join must undo Split exactly, so SplitBar keeps every empty piece. n separators give n+1 pieces:
// "||||" gives five, and "" gives one empty piece, not none.
TEST_P(SplitBarTest, Cuts) {
    EXPECT_EQ(SplitBar(GetParam().text, '|'), GetParam().pieces);
    EXPECT_EQ(JoinBar(GetParam().pieces, '|'), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SplitBarTest,
    testing::Values(SplitCase{"Empty", "", {""}},
                    SplitCase{"FourBars", "||||", {"", "", "", "", ""}},
                    SplitCase{"NoSeparator", "subject", {"subject"}},
                    SplitCase{"TrailingEmpty", "a|b|", {"a", "b", ""}},
                    SplitCase{"LeadingEmpty", "|a", {"", "a"}},
                    SplitCase{"Record",
                              "default|pop.example.jp|||110|0|0|",
                              {"default", "pop.example.jp", "", "", "110", "0", "0", ""}}),
    [](const testing::TestParamInfo<SplitCase>& info) { return info.param.label; });

TEST(SplitBarTest, OtherSeparator) {
    EXPECT_EQ(SplitBar("1,2,,3", ','), (Lines{"1", "2", "", "3"}));
}

// ---- Families ------------------------------------------------------------------------------

TEST(Families, PopByNumberStopsAtFirstEmptyAndIgnoresCase) {
    // Asks for Pop0, Pop1 and so on, without regard to case, and stops at the first missing
    // number. Pop2 is absent, so Pop3 is never reached.
    Settings s = Settings::FromText("pop0=a|\nPOP1=b|\nPop3=d|\n");
    EXPECT_EQ(PopRecordsByNumber(s), (Lines{"a|", "b|"}));
}

TEST(Families, PopLinesAreCaseSensitiveAndInFileOrder) {
    // PopLines takes every line whose name starts with "Pop" in that exact case, in file order and
    // even without a number. "pop0" and "POP2" are left out, "Popular" is taken, and "Pop" inside
    // Div0's value does not count.
    Settings s = Settings::FromText("Pop1=b\npop0=a\nPopular=x\nPOP2=c\nDiv0=Pop>>1\nPop0=z");
    std::vector<SettingLine> got = PopLines(s);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].name, "Pop1");
    EXPECT_EQ(got[0].value, "b");
    EXPECT_EQ(got[1].name, "Popular");
    EXPECT_EQ(got[2].name, "Pop0");
    EXPECT_EQ(got[2].value, "z");
}

// Every Sign line with a number is removed, in any case and across gaps. "Signature" has no "="
// and Div0 only mentions Sign in its value, so both stay. The new values are appended at the end,
// numbered from 0; an empty string still writes "Sign1=".
TEST(Families, ReplaceSignaturesLeavesOtherLinesAlone) {
    Settings s = Settings::FromText(
        "Sign0=old one\nDiv0=subject like '%Sign%' >> 5\nCaption=zel\nsign7=old two\n"
        "Signature\nSmtp=x");
    EXPECT_EQ(FamilyValues(s, keys::Sign), (Lines{"old one", "old two"}));
    ReplaceFamily(s, keys::Sign, {"-- ", "", "Taro"});
    EXPECT_EQ(s.Lines(), (Lines{"Div0=subject like '%Sign%' >> 5", "Caption=zel", "Signature",
                                "Smtp=x", "Sign0=-- ", "Sign1=", "Sign2=Taro"}));
}

TEST(Families, ReplaceSortingRulesLeavesSignatureMentioningDiv) {
    Settings s = Settings::FromText("Div0=a >> 5\nSign0=Div of sales\nDiv9=b >> 6\nX=1");
    // Div9 goes despite the gap from Div0. The Sign0 value starting with "Div" stays. Replacing
    // with an empty list just deletes the family.
    ReplaceFamily(s, keys::Div, {"c >> 7"});
    EXPECT_EQ(s.Lines(), (Lines{"Sign0=Div of sales", "X=1", "Div0=c >> 7"}));
    ReplaceFamily(s, keys::Div, {});
    EXPECT_EQ(s.Lines(), (Lines{"Sign0=Div of sales", "X=1"}));
}

TEST(Families, DelFiltersStartAtOneAndStopAtFirstEmpty) {
    Settings s =
        Settings::FromText("DelFilter0=zero\nDelFilter1=spam\ndelfilter2=ad\nDelFilter4=x");
    // The list starts at DelFilter1, so DelFilter0 is ignored. It stops at the missing DelFilter3,
    // so DelFilter4 is not read.
    EXPECT_EQ(DelFilters(s), (Lines{"spam", "ad"}));
}

TEST(Families, KeyNames) {
    EXPECT_EQ(keys::KeyAltKey('Q'), "KeyAltQ");
    EXPECT_EQ(keys::PopKey(12), "Pop12");
    EXPECT_EQ(keys::DelFilterKey(1), "DelFilter1");
}

// ---- Integer keys and font strings ---------------------------------------------------------

TEST(SettingsInt, MissingIsNulloptPresentMustBeWhole) {
    // GetInt takes an optional sign and decimal digits only. The letter O in "8OO", a leading
    // space, a number too large for the result, a lone "-" and "1.5" all throw. A key that is
    // absent gives nullopt.
    Settings s = Settings::FromText(
        "Width=800\nLeft=-12\nTop=+7\nHeight=8OO\nFrmBodyW= 70\n"
        "FrmBodyH=99999999999\nMegTop=-\nMegLeft=1.5");
    EXPECT_EQ(s.GetInt(keys::Width), 800);
    EXPECT_EQ(s.GetInt(keys::Left), -12);
    EXPECT_EQ(s.GetInt(keys::Top), 7);
    EXPECT_EQ(s.GetInt(keys::MegWidth), std::nullopt);
    for (auto key : {keys::Height, keys::FrmBodyW, keys::FrmBodyH, keys::MegTop, keys::MegLeft})
        EXPECT_THROW(s.GetInt(key), ZelError) << key;
    // The message names the key and quotes the raw value.
    try {
        s.GetInt(keys::Height);
    } catch (const ZelError& e) {
        EXPECT_NE(std::string(e.what()).find("Height"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("'8OO'"), std::string::npos) << e.what();
    }
}

// Only the exact value "1" reads as on; "true" and "0" both read as off. SetSwitch writes "1" for
// on.
TEST(SettingsSwitch, OnlyOneIsOn) {
    Settings s = Settings::FromText("DBMemoWrap=1\nMegWrap=true\nAutoRecieve=0");
    EXPECT_TRUE(s.GetSwitch(keys::DBMemoWrap));
    EXPECT_FALSE(s.GetSwitch(keys::MegWrap));
    EXPECT_FALSE(s.GetSwitch(keys::AutoRecieve));
    s.SetSwitch(keys::MegWrap, true);
    EXPECT_EQ(s.Get(keys::MegWrap), "1");
}

TEST(FontString, RoundTripsSignedFieldsAndShiftJisName) {
    // "ＭＳ Ｐゴシック", system colour clWindow (0x80000005) as background.
    FontSpec f{128, 0x000000FF,
               -12, "\x82\x6C\x82\x72 \x82\x6F\x83\x53\x83\x56\x83\x62\x83\x4E",
               9,   static_cast<std::int32_t>(0x80000005u)};
    // Fields are joined by "|" in order: numbers in signed decimal (0x000000FF becomes 255) and
    // the name bytes unchanged. The last field, 0x80000005 taken as int32, is 2147483653 -
    // 4294967296 = -2147483643.
    const std::string text = FormatFontString(f);
    EXPECT_EQ(text,
              "128|255|-12|\x82\x6C\x82\x72 \x82\x6F\x83\x53\x83\x56\x83\x62\x83\x4E|9|"
              "-2147483643");
    EXPECT_EQ(ParseFontString(text), f);

    Settings s;
    s.SetFont(keys::TreeFont, f);
    EXPECT_EQ(s.GetFont(keys::TreeFont), f);
    // A font key that is absent reads as nullopt, not as an error.
    EXPECT_EQ(s.GetFont(keys::MegFont), std::nullopt);
}

TEST(FontString, MalformedIsAConversionError) {
    // The cases are five fields, a non-numeric colour, an empty numeric field and a single piece.
    // Each must fail on GetFont with an error naming the key.
    for (const char* bad :
         {"128|0|-12|Gothic|9", "128|red|-12|Gothic|9|0", "128|0|-12|Gothic||0", "x"}) {
        Settings s;
        // Set accepts any of these, since none holds a line break; the string is checked only when
        // it is read as a font.
        s.Set(keys::DBMemoFont, bad);
        try {
            s.GetFont(keys::DBMemoFont);
            ADD_FAILURE() << bad;
        } catch (const ZelError& e) {
            EXPECT_NE(std::string(e.what()).find("DBMemoFont"), std::string::npos) << e.what();
        }
    }
}

}  // namespace
}  // namespace zel
