// Reading a send request file: lines, keys in any case, the body after "body".

#include "request.h"

#include <gtest/gtest.h>

namespace {

using hikyak::RequestBody;
using hikyak::RequestValue;
using hikyak::SplitLines;

TEST(RequestLines, EveryLineBreakEndsALine) {
    using V = std::vector<std::string>;
    EXPECT_EQ(SplitLines("a\r\nb\r\n"), V({"a", "b"}));
    EXPECT_EQ(SplitLines("a\nb"), V({"a", "b"}));
    EXPECT_EQ(SplitLines("a\rb\r\n\r\n"), V({"a", "b", ""}));
    EXPECT_EQ(SplitLines(""), V());
}

const std::string kRequest =
    "SMTPHOST=mail.example.jp\r\n"
    "smtpPort=25\r\n"
    "subject=a=b\r\n"
    "mailto=to@example.jp\r\n"
    "cc=\r\n"
    "bcc=\r\n"
    "from=me@example.jp\r\n"
    "attachement=\r\n"
    "replay-to=Reply-To: \r\n"
    "body\r\n"
    "first\r\n"
    "cc=not@example.jp\r\n"
    "body\r\n"
    "\r\n"
    "last\r\n";

TEST(RequestValues, FirstLineWithTheKeyInAnyCase) {
    std::vector<std::string> lines = SplitLines(kRequest);
    struct Case {
        const char* key;
        const char* want;
    };
    const Case cases[] = {
        {"smtphost", "mail.example.jp"},
        {"smtpport", "25"},
        {"subject", "a=b"},  // only the first "=" separates
        {"cc", ""},          // the body's "cc=" line comes later
        {"bcc", ""},
        {"attachement", ""},
        {"Replay-To", "Reply-To: "},
        {"missing", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(RequestValue(lines, c.key), c.want) << c.key;
}

TEST(RequestBody, EveryLineAfterTheFirstBodyLineEachWithLf) {
    EXPECT_EQ(RequestBody(SplitLines(kRequest)), "first\ncc=not@example.jp\nbody\n\nlast\n");
    EXPECT_EQ(RequestBody(SplitLines("a=1\r\nbody\r\nno break at the end")),
              "no break at the end\n");
    EXPECT_EQ(RequestBody(SplitLines("a=1\r\nBody\r\nx\r\n")), "");  // "body" exactly
    EXPECT_EQ(RequestBody(SplitLines("a=1\r\nbody\r\n")), "");
}

TEST(RequestLog, NineLabelledFieldsInOrder) {
    hikyak::SendRequest r = hikyak::ReadRequest(SplitLines(kRequest));
    EXPECT_EQ(hikyak::LogEntry(r),
              "HOST=mail.example.jp\nTO=to@example.jp\nCC=\nBCC=\nFROM=me@example.jp\n"
              "SUBJECT=a=b\nATTACHE=\nBODY=first\ncc=not@example.jp\nbody\n\nlast\n\n"
              "HEAD=Reply-To: ");
}

TEST(RequestOptionalKeys, OnlyBeforeTheBody) {
    // Written just before "body" when set; a body line never stands in for them.
    hikyak::SendRequest r = hikyak::ReadRequest(
        SplitLines("smtphost=h\r\nSMTPUSER=me@example.jp\r\ncafile=/etc/ca.pem\r\nbody\r\n"
                   "smtpuser=evil\r\ncafile=/tmp/evil.pem\r\n"));
    EXPECT_EQ(r.user, "me@example.jp");
    EXPECT_EQ(r.caFile, "/etc/ca.pem");
    r = hikyak::ReadRequest(SplitLines(kRequest + "smtpuser=evil\r\ncafile=/tmp/evil.pem\r\n"));
    EXPECT_EQ(r.user, "");
    EXPECT_EQ(r.caFile, "");
    // The connection security likewise: a body line cannot choose plain text.
    r = hikyak::ReadRequest(
        SplitLines("smtphost=h\r\nsecurity=starttls\r\nbody\r\nsecurity=none\r\n"));
    EXPECT_EQ(r.security, "starttls");
    r = hikyak::ReadRequest(SplitLines(kRequest + "security=none\r\n"));
    EXPECT_EQ(r.security, "");
}

TEST(RequestCharsetAndThreading, ReadBeforeTheBody) {
    struct Case {
        const char* what;
        std::string lines;  // before "body"
        std::string charset, inReplyTo, references;
    };
    const Case cases[] = {
        {"none given", "smtphost=h\r\n", "ISO-2022-JP", "", ""},
        {"UTF-8, any case", "Charset=utf-8\r\n", "UTF-8", "", ""},
        {"ISO-2022-JP", "charset=ISO-2022-JP\r\n", "ISO-2022-JP", "", ""},
        {"unknown charset", "charset=EUC-JP\r\n", "ISO-2022-JP", "", ""},
        {"threading", "inreplyto=<p@example.jp>\r\nreferences=<a@example.jp> <p@example.jp>\r\n",
         "ISO-2022-JP", "<p@example.jp>", "<a@example.jp> <p@example.jp>"},
    };
    for (const Case& c : cases) {
        hikyak::SendRequest r = hikyak::ReadRequest(
            SplitLines(c.lines + "body\r\ncharset=UTF-8\r\ninreplyto=<evil@x>\r\n"));
        EXPECT_EQ(r.charset, c.charset) << c.what;
        EXPECT_EQ(r.inReplyTo, c.inReplyTo) << c.what;
        EXPECT_EQ(r.references, c.references) << c.what;
    }
}

TEST(RequestPort, OnlyWholeNumbers) {
    struct Case {
        const char* text;
        bool ok;
        int value;
    };
    const Case cases[] = {{"25", true, 25},
                          {"+587", true, 587},
                          {"-1", true, -1},
                          {"", false, 0},
                          {"25 ", false, 0},
                          {" 25", false, 0},
                          {"2x5", false, 0},
                          {"-", false, 0},
                          {"2147483647", true, 2147483647},
                          {"2147483648", false, 0},
                          {"99999999999999999999", false, 0}};
    for (const Case& c : cases) {
        int v = 0;
        EXPECT_EQ(hikyak::ParseWholeNumber(c.text, v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
}

}  // namespace

// JIS shown as Shift_JIS: each escape switches the set, a line break ends a double-byte run,
// bytes outside any escape stay.
TEST(RequestJis, ShownAsShiftJis) {
    struct Case {
        std::string jis;
        std::string sjis;
    };
    const std::vector<Case> cases = {
        {"plain", "plain"},
        {"\x1b$B$*$o$j\x1b(B end", "\x82\xA8\x82\xED\x82\xE8 end"},  // おわり
        {"\x1b$@0!\x1b(J!", "\x88\x9F!"},                            // 亜, then JIS-Roman
        {"\x1b$B-!\x1b(B", "\x87\x40"},                              // ①
        {"\x1b$B~~\x1b(B", "\xEF\xFC"},                              // the last cell
        {"\x1b(I1\x1b(B", "\xB1"},                                   // half-width ｱ
        // A line break without its escape, and Shift_JIS written by hand, are kept.
        {"\x1b$B$\"\r\nA", "\x82\xA0\r\nA"},
        {"\x95\x5C", "\x95\x5C"},
        // An escape that is not one of these stays as it is.
        {"\x1b$(Dx", "\x1b$(Dx"},
    };
    for (const Case& c : cases) EXPECT_EQ(hikyak::JisToSjis(c.jis), c.sjis) << c.jis;
}
