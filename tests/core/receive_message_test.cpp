// Taking received messages apart without a store: encoded words, parameters, dates, header
// fields, and ParseMessage over every fixture in tests/data/mail.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../support/test_text.h"
#include "core/receive/html_text.h"
#include "core/receive/message_parse.h"
#include "core/store/sqltext.h"

namespace {

using zeltest::Sjis;

// Dates are checked in Japan's zone.
class JapanTime : public ::testing::Environment {
  public:
    void SetUp() override {
        // In a POSIX TZ string the offset is what is added to local time to reach UTC, so "JST-9"
        // names a zone nine hours ahead of UTC with no daylight saving; the final 1 lets it
        // replace a TZ already set in the environment.
        setenv("TZ", "JST-9", 1);
        // tzset makes the C library read TZ again; without it a zone read earlier in the process
        // could still govern later local-time conversions.
        tzset();
    }
};
// The pointer is kept only so that the registration runs during static initialization, before the
// tests start; Google Test takes ownership of the environment and runs its SetUp once before any
// test of the binary, not only the date cases.
const auto* const kJapanTime = ::testing::AddGlobalTestEnvironment(new JapanTime);

// Reads a fixture from the directory named by ZEL_MAIL_DATA and splits it with zel::SplitLines;
// binary mode keeps the file's bytes, CR LF included, as stored.
std::vector<std::string> FixtureLines(const std::string& name) {
    std::ifstream in(std::string(ZEL_MAIL_DATA) + "/" + name, std::ios::binary);
    // A missing file records a failure, but the function goes on and returns the lines of an empty
    // text, so the calling test continues and fails on its own checks.
    EXPECT_TRUE(in) << name;
    // The extra parentheses around the first iterator keep this line from being read as a function
    // declaration.
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return zel::SplitLines(text);
}

// ---- encoded words

struct WordCase {
    // The name is what PrintTo shows and, through each instantiation's generator lambda, the
    // test's name, so it must be unique there and hold only letters, digits and underscores.
    const char* name;
    std::string input;
    // The whole result, compared byte for byte; in the failure cases it equals the input, showing
    // the text is left as it came.
    std::string expected;
};

// Found by argument-dependent lookup, so a failing case is reported by its name rather than by the
// raw bytes of the struct.
void PrintTo(const WordCase& c, std::ostream* os) { *os << c.name; }

class DecodeHeaderWordsTest : public ::testing::TestWithParam<WordCase> {};

TEST_P(DecodeHeaderWordsTest, Decodes) {
    EXPECT_EQ(zel::DecodeHeaderWords(GetParam().input), GetParam().expected);
}

// Tests run as Words/DecodeHeaderWordsTest.Decodes/<name>. The cases cover B and Q forms in
// Japanese charsets in either letter case, blanks between two adjacent words dropped while text
// beside a word is kept, and words left exactly as written when their charset is unknown, their
// payload broken or their closing ?= missing.
INSTANTIATE_TEST_SUITE_P(
    Words, DecodeHeaderWordsTest,
    ::testing::Values(
        // "日本語" as 7-bit JIS: ESC $ B F| K\ 8l ESC ( B
        WordCase{"jis_b", "=?ISO-2022-JP?B?GyRCRnxLXDhsGyhC?=", Sjis(u"日本語")},
        WordCase{"jis_b_lower_case", "=?iso-2022-jp?b?GyRCRnxLXDhsGyhC?=", Sjis(u"日本語")},
        // "日本語" in EUC-JP: C6 FC CB DC B8 EC
        WordCase{"euc_b", "=?EUC-JP?B?xvzL3Ljs?=", Sjis(u"日本語")},
        WordCase{"euc_q", "=?euc-jp?Q?=C6=FC=CB=DC=B8=EC?=", Sjis(u"日本語")},
        // "日本語" in UTF-8: E6 97 A5 E6 9C AC E8 AA 9E
        WordCase{"utf8_b", "=?UTF-8?B?5pel5pys6Kqe?=", Sjis(u"日本語")},
        WordCase{"utf8_q_underscore_is_space", "=?utf-8?q?a_=E6=97=A5?=", Sjis(u"a 日")},
        WordCase{"sjis_b", "=?Shift_JIS?B?k/qWe4zq?=", Sjis(u"日本語")},
        WordCase{"jis_q", "=?ISO-2022-JP?Q?=1B$BF|K\\8l=1B(B?=", Sjis(u"日本語")},
        WordCase{"space_between_words_dropped",
                 "=?UTF-8?B?5pel?= \t =?ISO-2022-JP?B?GyRCS1w4bBsoQg==?=", Sjis(u"日本語")},
        WordCase{"text_around_words_kept", "Re: =?UTF-8?B?5pel?= (x)",
                 "Re: " + Sjis(u"日") + " (x)"},
        WordCase{"space_before_text_kept", "=?UTF-8?B?5pel?= x", Sjis(u"日") + " x"},
        WordCase{"unknown_charset_stays", "=?X-NO-SUCH?B?5pel?=", "=?X-NO-SUCH?B?5pel?="},
        WordCase{"broken_payload_stays", "=?UTF-8?B?5p*l?=", "=?UTF-8?B?5p*l?="},
        WordCase{"unterminated_stays", "=?UTF-8?B?5pel", "=?UTF-8?B?5pel"},
        WordCase{"plain_text", "hello", "hello"}),
    [](const auto& info) { return std::string(info.param.name); });

// Charsets that are not Japanese, read through iconv.
// A Latin letter with marks becomes its base letter, a character code page 932 lacks "?".
INSTANTIATE_TEST_SUITE_P(
    DeclaredWords, DecodeHeaderWordsTest,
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
        WordCase{"charsets_change_space_dropped",
                 "=?iso-8859-1?Q?a?= =?koi8-r?Q?=F0?=", Sjis(u"aП")},
        WordCase{"text_between_words_kept", "=?koi8-r?Q?=F0?= - =?koi8-r?Q?=F0?=", Sjis(u"П - П")},
        // Wrong names on Japanese bytes ("日本語" in Shift_JIS).
        WordCase{"utf8_name_on_sjis", "=?utf-8?B?k/qWe4zq?=", Sjis(u"日本語")},
        WordCase{"us_ascii_name_on_sjis", "=?us-ascii?B?k/qWe4zq?=", Sjis(u"日本語")},
        WordCase{"latin1_name_on_jis", "=?iso-8859-1?B?GyRCRnxLXDhsGyhC?=", Sjis(u"日本語")},
        // Names iconv does not know stay as they are.
        WordCase{"x_unknown_stays", "=?x-unknown?Q?abc?=", "=?x-unknown?Q?abc?="},
        WordCase{"unknown_name_stays",
                 "=?x-no-such-charset?B?5pel?=", "=?x-no-such-charset?B?5pel?="},
        WordCase{"iconv_options_stay", "=?utf-8//IGNORE?Q?a?=", "=?utf-8//IGNORE?Q?a?="}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- parameters

struct ParamCase {
    const char* name;
    // The whole field value, media type or disposition first and parameters after it.
    std::string value;
    // Searched-for name; "unquoted_then_more" finds BOUNDARY with the lower-case name, so matching
    // ignores case.
    const char* param;
    // Expected return; "empty" shows a present parameter whose quoted value is empty counting as
    // not found.
    bool found;
    std::string expected;
};

void PrintTo(const ParamCase& c, std::ostream* os) { *os << c.name; }

class HeaderParameterTest : public ::testing::TestWithParam<ParamCase> {};

TEST_P(HeaderParameterTest, Finds) {
    const ParamCase& c = GetParam();
    // Sentinel: on a false return out must still read "unchanged", proving HeaderParameter writes
    // to it only when it finds a value.
    std::string out = "unchanged";
    EXPECT_EQ(zel::HeaderParameter(c.value, c.param, out), c.found);
    EXPECT_EQ(out, c.found ? c.expected : "unchanged");
}

// "rfc2231_sections" lists section 1 before section 0, yet the result joins sections 0, 1 and 2 in
// number order, percent-decoding only the starred ones and keeping section 1's quoted text as
// written; "rfc2231_before_plain" shows filename* winning over a plain filename that comes first.
INSTANTIATE_TEST_SUITE_P(
    Params, HeaderParameterTest,
    ::testing::Values(
        ParamCase{"quoted", "multipart/mixed; boundary=\"b=1 x\"", "boundary", true, "b=1 x"},
        ParamCase{"unquoted_then_more", "multipart/mixed; BOUNDARY=b1;charset=x", "boundary", true,
                  "b1"},
        ParamCase{"missing", "text/plain; charset=x", "boundary", false, ""},
        ParamCase{"empty", "text/plain; boundary=\"\"", "boundary", false, ""},
        ParamCase{"rfc2231_utf8", "attachment; filename*=UTF-8''%E6%97%A5%E6%9C%AC.txt", "filename",
                  true, Sjis(u"日本.txt")},
        ParamCase{"rfc2231_language", "attachment; filename*=iso-2022-jp'ja'%1B$BF|%1B(B.txt",
                  "filename", true, Sjis(u"日.txt")},
        ParamCase{"rfc2231_sections",
                  "attachment; filename*1=\"b c\"; filename*0*=UTF-8''%E6%97%A5a; "
                  "filename*2*=%E6%9C%AC",
                  "filename", true, Sjis(u"日ab c本")},
        ParamCase{"rfc2231_plain_sections", "attachment; filename*0=\"ab\"; filename*1=cd",
                  "filename", true, "abcd"},
        ParamCase{"rfc2231_before_plain", "attachment; filename=\"old.txt\"; filename*=UTF-8''new",
                  "filename", true, "new"}),
    [](const auto& info) { return std::string(info.param.name); });

// RFC 2231 parameters in charsets that are not Japanese.
INSTANTIATE_TEST_SUITE_P(
    DeclaredParams, HeaderParameterTest,
    ::testing::Values(ParamCase{"latin1", "attachment; filename*=iso-8859-1''Caf%E9.txt",
                                "filename", true, "Cafe.txt"},
                      ParamCase{"latin1_language",
                                "attachment; filename*=ISO-8859-1'fr'%93x%94.txt", "filename", true,
                                Sjis(u"“x”.txt")},
                      ParamCase{"utf8_latin", "attachment; filename*=utf-8''Caf%C3%A9.txt",
                                "filename", true, "Cafe.txt"},
                      ParamCase{"utf8_japanese", "attachment; filename*=UTF-8'ja'%E6%97%A5.txt",
                                "filename", true, Sjis(u"日.txt")},
                      ParamCase{"koi8_r", "attachment; filename*=koi8-r''%F0.txt", "filename", true,
                                Sjis(u"П.txt")},
                      ParamCase{"character_split_between_sections",
                                "attachment; filename*0*=utf-8''%E6%97; filename*1*=%A5.txt",
                                "filename", true, Sjis(u"日.txt")},
                      ParamCase{"unknown_charset_bytes_kept",
                                "attachment; filename*=x-unknown''abc%93", "filename", true,
                                "abc\x93"}),
    [](const auto& info) { return std::string(info.param.name); });

// The second line is a continuation starting with a space, and each encoded word carries only part
// of the one expected character, so HeaderValue must unfold the lines, drop the blank between the
// adjacent words and join their bytes; the space before x stays as ordinary text.
TEST(DeclaredHeaderValue, FoldedWordsOfOneCharacter) {
    const std::vector<std::string> lines = {"Subject: =?utf-8?B?5pc=?=", " =?utf-8?B?pQ==?= x"};
    EXPECT_EQ(zel::HeaderValue("Subject", lines), Sjis(u"日 x"));
}

// Many word openings that never close, or all close at one far end: each is looked at once.
TEST(DeclaredWords, ManyOpeningsTakeLinearTime) {
    std::string open;
    // 200000 copies of the 8-character opening make a 1,600,000-character value; its charset is
    // not one the decoder knows, so the result equals the input.
    for (int i = 0; i < 200000; ++i) open += "=?zz?q?a";
    EXPECT_EQ(zel::DecodeHeaderWords(open), open);
    // The added ?= gives every opening a possible close at the very end; a decoder scanning ahead
    // from each opening would make 200000 scans of up to 1.6 million characters. No time is
    // measured here: such a scan shows as a test that runs far too long.
    const std::string farEnd = open + "?=";
    EXPECT_EQ(zel::DecodeHeaderWords(farEnd), farEnd);
}

// ---- dates

struct DateCase {
    const char* name;
    // The Date field's value as it appears after the colon.
    const char* text;
    const char* expected;  // local time in Japan, or "" for an unknown date
};

void PrintTo(const DateCase& c, std::ostream* os) { *os << c.name; }

class ParseMailDateTest : public ::testing::TestWithParam<DateCase> {};

TEST_P(ParseMailDateTest, ReadsLocalTime) {
    const zel::MailDate d = zel::ParseMailDate(GetParam().text);
    const std::string expected = GetParam().expected;
    // An unknown date still fills its fields with fixed values, which SqlDateText must render as
    // the text below.
    if (expected.empty()) {
        EXPECT_FALSE(d.known);
        EXPECT_EQ(zel::SqlDateText(d.year, d.month, d.day, d.hour, d.minute, d.second),
                  "1899-12-30 00:00:00");
    } else {
        EXPECT_TRUE(d.known);
        EXPECT_EQ(zel::SqlDateText(d.year, d.month, d.day, d.hour, d.minute, d.second), expected);
    }
}

// Each expected time is the instant in UTC plus nine hours. negative_offset_next_day: 20:20:30 at
// -0500 is 01:20:30 UTC on the 15th, so 10:20:30 in Japan; EDT counts as -0400, so 21:20:30
// reaches the same instant. A date without a zone, the asctime form included, is read as UTC.
// Years 24 and 99 become 2024 and 1999, and 103 becomes 1900 + 103. An impossible day, month or
// hour, a two-digit offset or a missing time makes the date unknown.
INSTANTIATE_TEST_SUITE_P(
    Dates, ParseMailDateTest,
    ::testing::Values(
        DateCase{"japan", "Mon, 15 Jan 2024 10:20:30 +0900", "2024-01-15 10:20:30"},
        DateCase{"utc_name", "15 Jan 2024 01:20:30 GMT", "2024-01-15 10:20:30"},
        DateCase{"negative_offset_next_day", "Sun, 14 Jan 2024 20:20:30 -0500",
                 "2024-01-15 10:20:30"},
        DateCase{"north_american_name", "Sun, 14 Jan 2024 21:20:30 EDT", "2024-01-15 10:20:30"},
        DateCase{"jst_name_and_comment", "Mon,15 Jan 2024 10:20:30 JST (Japan)",
                 "2024-01-15 10:20:30"},
        DateCase{"comment_after_offset", "Mon, 15 Jan 2024 10:20:30 +0900 (JST)",
                 "2024-01-15 10:20:30"},
        DateCase{"no_seconds", "15 Jan 2024 10:20 +0900", "2024-01-15 10:20:00"},
        DateCase{"no_zone_is_utc", "15 Jan 2024 01:20:30", "2024-01-15 10:20:30"},
        DateCase{"two_digit_year_2000s", "1 Feb 24 10:00:00 +0900", "2024-02-01 10:00:00"},
        DateCase{"two_digit_year_1900s", "1 Feb 99 10:00:00 +0900", "1999-02-01 10:00:00"},
        DateCase{"three_digit_year", "1 Feb 103 10:00:00 +0900", "2003-02-01 10:00:00"},
        DateCase{"asctime", "Wed Jan 10 01:00:00 2024", "2024-01-10 10:00:00"},
        DateCase{"leap_day", "29 Feb 2024 00:00:00 +0900", "2024-02-29 00:00:00"},
        DateCase{"crosses_year", "31 Dec 2023 20:00:00 -0000", "2024-01-01 05:00:00"},
        DateCase{"empty", "", ""}, DateCase{"garbage", "yesterday", ""},
        DateCase{"no_leap_day", "29 Feb 2023 00:00:00 +0900", ""},
        DateCase{"bad_month", "15 Foo 2024 10:20:30 +0900", ""},
        DateCase{"bad_hour", "15 Jan 2024 24:20:30 +0900", ""},
        DateCase{"bad_zone", "15 Jan 2024 10:20:30 +09", ""},
        DateCase{"missing_time", "15 Jan 2024", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- names

TEST(SafeAttachmentName, KeepsOneNameInsideTheFolder) {
    // Each pair is a raw name and what SafeAttachmentName must return: only the part after the
    // last "/" survives, ".", ".." and a trailing slash leave nothing, an embedded NUL is dropped,
    // ".." inside a name stays, and "\" is no separator, so a Windows-style path stays whole.
    const std::pair<std::string, std::string> cases[] = {
        {"../../x", "x"},
        {"/etc/passwd", "passwd"},
        {"..", ""},
        {".", ""},
        {"dir/", ""},
        {"a..b.txt", "a..b.txt"},
        {std::string("a\0b", 3), "ab"},
        {Sjis(u"表示.txt"), Sjis(u"表示.txt")},  // 0x5C trail byte of 表 is no separator here
        {"C:\\tmp\\x.txt", "C:\\tmp\\x.txt"},
    };
    // Streaming the input labels which pair failed.
    for (const auto& [in, out] : cases) EXPECT_EQ(zel::SafeAttachmentName(in), out) << in;
}

// ---- header fields

TEST(ReadMessageHeaders, DecodesFoldedWordsAndDefaults) {
    // ReadMessageHeaders takes the lines by reference and removes the header lines it reads, as
    // the last check shows.
    std::vector<std::string> lines = FixtureLines("folded-subject.eml");
    const zel::MessageHeaders h = zel::ReadMessageHeaders(lines);
    EXPECT_EQ(h.subject, Sjis(u"お見積りのご案内"));
    EXPECT_EQ(h.sender, Sjis(u"山田 <yamada@example.jp>"));
    EXPECT_EQ(h.recipients, "taro@example.jp");
    EXPECT_FALSE(h.date.known);
    EXPECT_EQ(h.priority, 5);
    EXPECT_EQ(h.contentType, "text/plain; charset=ISO-2022-JP");
    EXPECT_EQ(h.messageId, "<folded@example.jp>");
    // headerBlock keeps the header text as received, its encoded words undecoded; 31 is the length
    // of the literal compared.
    EXPECT_EQ(h.headerBlock.substr(0, 31), "From: =?euc-jp?q?=BB=B3=C5=C4?=");
    EXPECT_EQ(h.headerBlock.substr(h.headerBlock.size() - 2), "\r\n");
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "") << "the separator line stays";
}

TEST(ReadMessageHeaders, FieldRules) {
    // Field names match whatever their letter case and need no space after the colon; only the
    // first Subject counts; a continuation line joins the field above it; "Tox" is a different
    // field, so a name must end at the colon to match.
    std::vector<std::string> lines = {
        "subject:no space",
        "Subject: second one is not read",
        "To: a@example.jp,",
        " b@example.jp",
        "Tox: not To",
        "Content-Transfer-Encoding: BASE64",
        "X-Priority:",
        "Date: Mon, 15 Jan 2024 10:20:30 +0900",
        "",
        "body",
    };
    const zel::MessageHeaders h = zel::ReadMessageHeaders(lines);
    EXPECT_EQ(h.subject, "no space");
    EXPECT_EQ(h.recipients, "a@example.jp, b@example.jp");
    // The transfer encoding is lower-cased.
    EXPECT_EQ(h.transferEncoding, "base64");
    // An empty X-Priority gives 3.
    EXPECT_EQ(h.priority, 3);
    EXPECT_TRUE(h.date.known);
    // What is left starts at the blank separator line, the body after it.
    EXPECT_EQ(lines, (std::vector<std::string>{"", "body"}));
}

TEST(ReadMessageHeaders, RawEightBitHeaders) {
    // Headers written without encoded words, in ISO-2022-JP and in UTF-8.
    std::vector<std::string> lines = {"Subject: \x1B$BF|K\\8l\x1B(B", "From: \xE6\x97\xA5 <a@b>",
                                      ""};
    // No charset is declared anywhere, yet both the escape sequences and the UTF-8 bytes come out
    // as the expected text.
    const zel::MessageHeaders h = zel::ReadMessageHeaders(lines);
    EXPECT_EQ(h.subject, Sjis(u"日本語"));
    EXPECT_EQ(h.sender, Sjis(u"日 <a@b>"));
}

// ---- taking a message apart
//
// The bodies below were checked against Python's email package (policy default: the first
// text/plain part of walk() that is no named attachment, get_content()): they agree, except
// that a text ending without a line break before its delimiter gets one here, and that
// Python finds no body where no delimiter matches (it reports StartBoundaryNotFoundDefect and
// keeps the text as the payload, which is what is stored here as the body).

using Part = zel::MessagePart;

// Content goes through PrintToString so CR and LF appear escaped, and a failing comparison of part
// vectors stays readable.
void PrintTo(const Part& p, std::ostream* os) {
    *os << "{" << p.name << ", " << p.encoding << ", " << ::testing::PrintToString(p.content)
        << "}";
}

// The whole fixture as one unsplit string, for ParseMessage and for the byte-exact source check.
std::string FixtureText(const std::string& name) {
    std::ifstream in(std::string(ZEL_MAIL_DATA) + "/" + name, std::ios::binary);
    EXPECT_TRUE(in) << name;
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The HTML of html-only.eml as stored: its lines, each followed by CR LF.
std::string HtmlOnlyPart() {
    // Takes everything from the first "<html>" to the end of the file; without that tag find
    // returns npos and substr throws std::out_of_range.
    const std::string text = FixtureText("html-only.eml");
    std::string out;
    // This matches the stored part only while the fixture ends its lines in bare LF; a stored CR
    // LF would become CR CR LF.
    for (char c : text.substr(text.find("<html>")))
        out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return out;
}

struct ParseCase {
    const char* file;
    // The expected body, compared byte for byte.
    std::string body;
    // Compared as one vector, so count and order both matter.
    std::vector<Part> parts;
};

void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.file; }

class ParseMessageTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseMessageTest, BodyAndAttachments) {
    const ParseCase& c = GetParam();
    const std::string text = FixtureText(c.file);
    const zel::ParsedMessage m = zel::ParseMessage(text);
    EXPECT_EQ(m.body, c.body);
    EXPECT_EQ(m.parts, c.parts);
    // EXPECT_TRUE on == instead of EXPECT_EQ, so a mismatch prints this line rather than two whole
    // messages.
    EXPECT_TRUE(m.source == text) << "the source is the message as given";
}

// A part with no name of its own gets one of these prefixes followed by a number, or a number
// followed by ".html"; in every case below the number is the part's 1-based position in parts, as
// in kUnknown + "1" and kAttached + "2".
const std::string kUnknown = Sjis(u"不明");
const std::string kAttached = Sjis(u"添付");

INSTANTIATE_TEST_SUITE_P(
    Fixtures, ParseMessageTest,
    ::testing::Values(
        // A single-part body starts at its first line, not at the blank line before it.
        ParseCase{"folded-subject.eml", Sjis(u"本文です。\r\n"), {}},
        ParseCase{"single-base64-utf8.eml", Sjis(u"こんにちは\r\n二行目\r\n"), {}},
        ParseCase{
            "single-qp-utf8.eml",
            Sjis(u"価格は=100円です。とても長い行が続きます。とても長い行が続きます。\r\n次の行"
                 u"\r\n"),
            {}},
        ParseCase{"alternative.eml",
                  Sjis(u"平文の本文\r\n"),
                  {{"1.html", "quoted-printable", "<p>=E6=9C=AC=E6=96=87</p>\r\n"}}},
        // The attachment comes first: the later text is still the body.
        ParseCase{"mixed-pdf-first.eml",
                  "late text\r\n",
                  {{"report.pdf", "base64", "JVBERi0xLjQgdGlueQo="}}},
        ParseCase{"mixed-text-base64.eml",
                  Sjis(u"添付をお送りします。\r\n"),
                  {{kUnknown + "1", "", "upper\r\n"}}},
        // No plain text: the HTML's text is the body; the container is no attachment.
        ParseCase{"related-nested.eml",
                  "",
                  {{"1.html", "", "<img src=\"cid:a\">\r\n"},
                   {kAttached + "2", "base64", "R0lGODlhAQABAA=="}}},
        ParseCase{"rfc2231-names.eml",
                  "body\r\n",
                  {{Sjis(u"見積書.pdf"), "base64", "QUJD"},
                   {Sjis(u"とても長い名前の添付ファイル.txtx"), "", "line\r\n"}}},
        ParseCase{"hostile-name.eml", "body\r\n", {{"x", "", "evil\r\n"}}},
        // Decorated mail: a related container (HTML, image) before the plain text.
        ParseCase{
            "related-first.eml",
            Sjis(u"関連の後の本文\r\n"),
            {{"1.html", "", "<p>deco</p>\r\n"}, {kAttached + "2", "base64", "R0lGODlhAQABAA=="}}},
        ParseCase{"type-case.eml", Sjis(u"大文字の型\r\n"), {}},
        // A part without Content-Type is text/plain; preamble and epilogue are no parts.
        ParseCase{
            "no-content-type.eml", "plain without headers\r\n", {{"data.bin", "base64", "AAEC"}}},
        ParseCase{"text-attachment.eml", "real body\r\n", {{"memo.txt", "", "memo line\r\n"}}},
        ParseCase{"html-only.eml",
                  Sjis(u"一行目 &<>\"ああ\r\n\r\n二段落\r\n改行\r\n"),
                  {{"1.html", "", HtmlOnlyPart()}}},
        ParseCase{"rfc822-part.eml",
                  "see the message\r\n",
                  {{Sjis(u"会議_議事録.eml"), "",
                    "From: a@example.jp\r\nSubject: =?UTF-8?B?5Lya6K2wL+itsOS6i+mMsg==?=\r\n\r\n"
                    "inner body\r\n"}}},
        ParseCase{"nested.eml",
                  "plain of nested\r\n",
                  {{"1.html", "", "<p>html of nested</p>\r\n"},
                   {kAttached + "2", "base64", "iVBORw0KGgo="},
                   {"a.pdf", "base64", "JVBE"}}},
        // Malformed multi-parts are stored with what they hold.
        ParseCase{"no-delimiter.eml", "only text\r\nsecond line\r\n", {}},
        ParseCase{"boundary-mismatch.eml",
                  "--xyz\r\nContent-Type: text/plain\r\n\r\nhello\r\n--xyz--\r\n",
                  {}},
        ParseCase{"empty-part.eml", "", {}},
        ParseCase{
            "unterminated.eml", "body text\r\n", {{"cut.txt", "", "cut line 1\r\ncut line 2\r\n"}}},
        ParseCase{"labelled-parts.eml",
                  Sjis(u"ユーロ圏\r\n"),
                  {{kUnknown + "1", "quoted-printable", "=83V=83t=83gJIS\r\n"}}}),
    [](const auto& info) {
        std::string n = info.param.file;
        // The cast to unsigned char keeps isalnum defined for bytes above 127, which are negative
        // as plain char; folded-subject.eml thus runs as folded_subject_eml.
        for (char& ch : n)
            if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return n;
    });

TEST(ParseMessage, ProgressEvery512LinesOfAMultiPart) {
    // One header line, a blank line, the opening delimiter, a blank line, 1100 content lines and
    // the closing delimiter: 4 + 1100 + 1 = 1105 lines, the total the callback reports.
    std::string text = "Content-Type: multipart/mixed; boundary=P\r\n\r\n--P\r\n\r\n";
    for (int i = 0; i < 1100; ++i) text += "line\r\n";
    text += "--P--\r\n";
    std::vector<std::size_t> calls;
    const zel::ParsedMessage m = zel::ParseMessage(text, [&](std::size_t line, std::size_t lines) {
        calls.push_back(line);
        EXPECT_EQ(lines, 1105u);
    });
    EXPECT_EQ(calls, (std::vector<std::size_t>{511, 1023}));
    // 1100 lines of "line\r\n" at 6 bytes each: the body is the content lines whole, nothing more.
    EXPECT_EQ(m.body.size(), 1100u * 6);
}

TEST(ParseMessage, JoinedLinesAreTheSource) {
    std::vector<std::string> lines = {"Subject: x", "", "a", ""};
    // Every line gets CR LF after it, the empty last one too, so the result ends in two line
    // breaks.
    EXPECT_EQ(zel::JoinMessageLines(lines), "Subject: x\r\n\r\na\r\n\r\n");
    // The join empties the vector it is given.
    EXPECT_TRUE(lines.empty());
}

TEST(FileNameOfSubject, OneSafeName) {
    // ":", "/", "\", "*" and "?" each become "_"; the space stays.
    EXPECT_EQ(zel::FileNameOfSubject("Re: a/b\\c*?"), "Re_ a_b_c__");
    // A subject of only blanks and dots gives an empty name.
    EXPECT_EQ(zel::FileNameOfSubject(" .. "), "");
    // The second byte of a double-byte character is never taken for "\".
    EXPECT_EQ(zel::FileNameOfSubject(Sjis(u"表示")), Sjis(u"表示"));
    // 300 characters are cut to 120.
    EXPECT_EQ(zel::FileNameOfSubject(std::string(300, 'x')).size(), 120u);
}

// ---- the text of HTML

struct HtmlCase {
    const char* name;
    std::string html;
    // The expected text, every line closed by CR LF, the last included.
    std::string text;
};

void PrintTo(const HtmlCase& c, std::ostream* os) { *os << c.name; }

class HtmlToTextTest : public ::testing::TestWithParam<HtmlCase> {};

TEST_P(HtmlToTextTest, Converts) { EXPECT_EQ(zel::HtmlToText(GetParam().html), GetParam().text); }

// Runs of whitespace outside pre collapse to one space ("one\n two" gives "one two"); a paragraph
// end adds an empty line, a br or div end one line break; &nbsp; becomes a space, decimal and hex
// references are decoded, and unknown entities and a bare & stay as written.
INSTANTIATE_TEST_SUITE_P(
    Cases, HtmlToTextTest,
    ::testing::Values(
        HtmlCase{"paragraphs_and_breaks", "<P>one\n two</p><p>three<BR/>four</p>",
                 "one two\r\n\r\nthree\r\nfour\r\n"},
        HtmlCase{"style_script_comment_dropped",
                 "<style type=\"text/css\">p{}</style><SCRIPT>if (a<b) x();</script>"
                 "<!-- <p>no</p> -->text",
                 "text\r\n"},
        HtmlCase{"entities", "&lt;a&gt; &amp; &quot;q&quot; &#65;&#x42;&nbsp;&nbsp;x &bogus; &",
                 "<a> & \"q\" AB  x &bogus; &\r\n"},
        HtmlCase{"japanese_entity", "&#x65E5;&#26412;", Sjis(u"日本\r\n")},
        // Code page 932's own characters: the circled one, the wave dash of Windows.
        HtmlCase{"cp932_entity", "&#x2460;&#xFF5E;&#8470;", Sjis(u"①～№\r\n")},
        HtmlCase{"quoted_gt_in_attribute", "<a title=\"x>y\">link</a>", "link\r\n"},
        HtmlCase{"pre_keeps_blanks", "<pre>a  b\nc</pre>", "a  b\r\nc\r\n"},
        HtmlCase{"unclosed_style_drops_the_rest", "before<style>x", "before\r\n"},
        HtmlCase{"stray_lt", "1 < 2", "1 < 2\r\n"},
        HtmlCase{"sjis_text", Sjis(u"<div>表示</div><div>ソ</div>"), Sjis(u"表示\r\nソ\r\n")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HtmlToText, LinearOnManyOpenTags) {
    // Thousands of unclosed <style and <!-- cannot make the converter search again and again.
    std::string html;
    // 200000 copies of "<p><!" give a million characters of openings, each of which could start a
    // search for a comment's end.
    for (int i = 0; i < 200000; ++i) html += "<p><!";
    html += "<style>";
    // After one <style>, 200000 copies of "</st", each the start of a closing tag that never
    // completes: about 1.8 million characters in all.
    for (int i = 0; i < 200000; ++i) html += "</st";
    const auto start = std::chrono::steady_clock::now();
    zel::HtmlToText(html);
    // The result is discarded; only the elapsed time, under 2 seconds, is checked.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

TEST(DecodeQuotedPrintable, Rules) {
    // Hex digits after = match in either case ("=3D" and "=3d" both give "="); the two blanks
    // before a hard line break are dropped; "= " and "=" at a line end are soft breaks that join
    // the lines; "=ZZ" is not hex and stays as written.
    EXPECT_EQ(zel::DecodeQuotedPrintable("a=3Db=3d  \r\nsoft= \r\nbreak=\r\nx=ZZ"),
              "a=b=\r\nsoftbreakx=ZZ");  // no line end added at the end
}

}  // namespace
