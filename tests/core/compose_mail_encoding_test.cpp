// How outgoing text goes on the wire, without a server: which characters ISO-2022-JP carries
// (checked against Python's strict codec), the charset of a message, header words and folded
// lines within their limits, and quoted-printable.

#include <gtest/gtest.h>

#include <QProcess>
#include <QString>
#include <set>
#include <string>
#include <vector>

#include "../support/test_text.h"
#include "codec/iso2022_out.h"
#include "core/compose/mail_encoding.h"
#include "core/compose/send.h"

namespace {

using zeltest::Sjis;

// Splits on CRLF only: a lone LF stays inside a line, and a final CRLF adds no empty last line, so
// "a\r\nb\r\n" gives {"a", "b"}.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find("\r\n", start);
        if (end == std::string::npos) {
            if (start < text.size()) out.push_back(text.substr(start));
            return out;
        }
        out.push_back(text.substr(start, end - start));
        start = end + 2;
    }
}

// The encoded words of a header text.
std::vector<std::string> Words(const std::string& text) {
    std::vector<std::string> out;
    // Each word runs from "=?" past the charset's '?' and the encoding's '?' to the next "?=", so
    // a "?=" inside the charset is not taken as the end; text without a closing "?=" ends the
    // scan.
    for (std::size_t at = text.find("=?"); at != std::string::npos; at = text.find("=?", at)) {
        const std::size_t q1 = text.find('?', at + 2), q2 = text.find('?', q1 + 1),
                          end = text.find("?=", q2 + 1);
        if (end == std::string::npos) break;
        out.push_back(text.substr(at, end + 2 - at));
        at = end + 2;
    }
    return out;
}

TEST(MailEncoding, JisX0208IsWhatAStrictReaderKnows) {
    // Every JIS place Python's strict iso2022_jp codec reads, as row * 94 + cell.
    QProcess py;
    // The script prints row * 94 + cell for every two-byte place that the strict codec decodes
    // between the escape sequences, and the test waits up to 30 seconds for it.
    py.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral(R"PY(
for r in range(94):
    for c in range(94):
        try:
            (b"\x1b$B" + bytes([r + 0x21, c + 0x21]) + b"\x1b(B").decode("iso2022_jp")
            print(r * 94 + c)
        except UnicodeDecodeError:
            pass
)PY")});
    ASSERT_TRUE(py.waitForFinished(30000));
    std::set<int> python;
    for (const QByteArray& line : py.readAllStandardOutput().split('\n'))
        if (!line.isEmpty()) python.insert(line.toInt());
    // The count is pinned so that a different Python result fails here instead of changing what
    // ours is compared against.
    ASSERT_EQ(python.size(), 6879u);

    std::set<int> ours;
    // Every Shift_JIS lead and trail byte pair is tried; only the pairs IsJisX0208 accepts are
    // converted and collected.
    for (int lead = 0x81; lead <= 0xFC; ++lead)
        for (int trail = 0x40; trail <= 0xFC; ++trail) {
            if (!charset::IsJisX0208(static_cast<unsigned char>(lead),
                                     static_cast<unsigned char>(trail)))
                continue;
            const std::string jis = charset::SjisToIso2022Jp(
                std::string{static_cast<char>(lead), static_cast<char>(trail)});
            // Eight bytes are a three-byte escape in, the two JIS bytes and a three-byte escape
            // out, so bytes 3 and 4 are the row and cell.
            ASSERT_EQ(jis.size(), 8u);
            ours.insert((jis[3] - 0x21) * 94 + (jis[4] - 0x21));
        }
    EXPECT_EQ(ours, python);
}

TEST(MailEncoding, CharsetOfTheMessage) {
    struct Case {
        const char* what;
        std::string subject, from, body;
        zel::MailCharset charset;
    };
    const std::string longLine(1000, 'a');
    // ISO-2022-JP is kept for ASCII, JIS X 0208 and half-width katakana; code page 932 extras in
    // any of subject, From or body, a 1000-byte line, or a raw escape sequence switch the message
    // to UTF-8.
    const Case cases[] = {
        {"ascii", "hello", "a@x.jp", "body", zel::MailCharset::Iso2022Jp},
        {"JIS X 0208 and half-width katakana", Sjis(u"会議ｶﾞ"), Sjis(u"山田 <a@x.jp>"),
         Sjis(u"～−‖—￢"), zel::MailCharset::Iso2022Jp},
        {"NEC row 13 in the subject", Sjis(u"①"), "a@x.jp", "", zel::MailCharset::Utf8},
        {"IBM kanji in the name", "", Sjis(u"髙橋 <a@x.jp>"), "", zel::MailCharset::Utf8},
        {"NEC-selected IBM kanji in the body", "", "a@x.jp", Sjis(u"纊"), zel::MailCharset::Utf8},
        {"a body line longer than SMTP carries", "", "a@x.jp", longLine, zel::MailCharset::Utf8},
        {"a raw escape", "", "a@x.jp", "\x1B$B", zel::MailCharset::Utf8},
    };
    for (const Case& c : cases) {
        zel::OutgoingMail m;
        m.subject = c.subject;
        m.from = c.from;
        m.body = c.body;
        EXPECT_EQ(zel::ChooseCharset(m), c.charset) << c.what;
    }
}

TEST(MailEncoding, WordsAndLinesKeepTheirLimits) {
    std::u16string longJapanese;
    for (int i = 0; i < 200; ++i) longJapanese += u"日本語の件名";
    struct Case {
        const char* what;
        std::string text;
    };
    const Case cases[] = {
        {"long Japanese", Sjis(longJapanese)},
        {"long code page 932 extras", Sjis(u"①㈱髙﨑") + Sjis(longJapanese)},
        {"a long ascii token", std::string(3000, 'x')},
        {"ascii and Japanese tokens", Sjis(u"資料v2について Re: 会議 ① ") + std::string(90, 'y')},
        {"half-width katakana runs", Sjis(u"ﾃｽﾄﾀﾞﾊﾟ ") + Sjis(longJapanese)},
    };
    for (const Case& c : cases) {
        for (const zel::MailCharset cs : {zel::MailCharset::Iso2022Jp, zel::MailCharset::Utf8}) {
            // For both charsets, each value must be all 7-bit bytes and each encoded word at most
            // 75 characters, and each folded line, the header name included, at most 78.
            const std::string value = zel::EncodeUnstructured(c.text, cs);
            for (unsigned char b : value) ASSERT_LT(b, 0x80) << c.what;
            for (const std::string& w : Words(value)) EXPECT_LE(w.size(), 75u) << c.what << w;
            const std::string header = zel::FoldedHeader("Subject", value);
            ASSERT_TRUE(header.ends_with("\r\n"));
            for (const std::string& line : Lines(header)) EXPECT_LE(line.size(), 78u) << c.what;
        }
    }
    // Addresses are never encoded or cut below the hard limit; a line still never passes it.
    const std::string address = std::string(1500, 'a') + "@x.jp";
    // Made of 1500 'a's, the address alone is longer than 78, so the only limit checked on it is
    // 998.
    for (const std::string& line : Lines(zel::FoldedHeader("To", "x <" + address + ">")))
        EXPECT_LE(line.size(), 998u);
}

TEST(MailEncoding, QuotedPrintable) {
    struct Case {
        const char* what;
        std::string in, out;
    };
    const std::string e3 = "\xE3\x81\x82";  // あ
    // '=' and 8-bit bytes become uppercase =XX, a space or tab before a line end is encoded, and
    // "From" at a line start gets its F encoded. Seventy-three 'a's plus the nine characters of
    // =E3=81=82 would pass 76, so the soft break comes before the whole character.
    const Case cases[] = {
        {"plain ascii", "abc\r\ndef", "abc\r\ndef"},
        {"equals sign and 8-bit bytes", "a=b" + e3, "a=3Db=E3=81=82"},
        {"blank before the line end", "a \r\nb\t", "a=20\r\nb=09"},
        {"From at a line start", "From me\r\nx From", "=46rom me\r\nx From"},
        {"soft break never inside a character", std::string(73, 'a') + e3 + "b",
         std::string(73, 'a') + "=\r\n=E3=81=82b"},
        {"line end kept at the end", "x\r\n", "x\r\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(zel::QuotedPrintable(c.in), c.out) << c.what;
    // No line longer than 76.
    std::string many;
    // Each repetition is four bytes that all need encoding, twelve characters in all, so 500 of
    // them force many soft breaks, every one of which must keep its line within 76.
    for (int i = 0; i < 500; ++i) many += e3 + "=";
    for (const std::string& line : Lines(zel::QuotedPrintable(many))) EXPECT_LE(line.size(), 76u);
}

TEST(MailEncoding, BodyTakesTheShorterTransferEncoding) {
    // In UTF-8 the body takes whichever of quoted-printable and base64 is shorter: mostly ASCII
    // favours quoted-printable and mostly Japanese favours base64; an ISO-2022-JP body goes as
    // 7bit.
    EXPECT_EQ(zel::EncodeBody(Sjis(u"①mostly ascii text, one mark"), zel::MailCharset::Utf8)
                  .transferEncoding,
              "quoted-printable");
    EXPECT_EQ(
        zel::EncodeBody(Sjis(u"①日本語の本文です。日本語の本文です。"), zel::MailCharset::Utf8)
            .transferEncoding,
        "base64");
    EXPECT_EQ(zel::EncodeBody(Sjis(u"本文"), zel::MailCharset::Iso2022Jp).transferEncoding, "7bit");
}

TEST(MailEncoding, AddressLists) {
    // B builds the expected encoded form of a name with the same encoder, so the table checks the
    // list handling and not the encoded words themselves.
    const auto B = [](std::string_view sjis) {
        return zel::EncodeUnstructured(sjis, zel::MailCharset::Iso2022Jp);
    };
    struct Case {
        const char* what;
        std::string in, out;
    };
    // Names with a dot gain quotes, Japanese names are encoded with their quotes removed, ';'
    // separators come out as ", ", a name without angle brackets gets them around its address, and
    // empty pieces are dropped.
    const Case cases[] = {
        {"ascii as it is", "a@x.jp, Taro <t@x.jp>", "a@x.jp, Taro <t@x.jp>"},
        {"a quoted name with a comma", "\"Yamada, Taro\" <t@x.jp>", "\"Yamada, Taro\" <t@x.jp>"},
        {"a name with a dot is quoted", "T. Yamada <t@x.jp>", "\"T. Yamada\" <t@x.jp>"},
        {"Japanese names", Sjis(u"山田 太郎 <y@x.jp>; 表 <h@x.jp>"),
         B(Sjis(u"山田 太郎")) + " <y@x.jp>, " + B(Sjis(u"表")) + " <h@x.jp>"},
        {"a quoted Japanese name whose trail byte is a backslash", Sjis(u"\"表示\" <h@x.jp>"),
         B(Sjis(u"表示")) + " <h@x.jp>"},
        {"a name without angle brackets", Sjis(u"山田 y@x.jp"), B(Sjis(u"山田")) + " <y@x.jp>"},
        {"empty pieces dropped", " , a@x.jp,", "a@x.jp"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(zel::EncodeAddressList(c.in, zel::MailCharset::Iso2022Jp), c.out) << c.what;
    // The envelope reads the same pieces: a trail byte never ends a quoted name.
    EXPECT_EQ(zel::ParseAddressList(Sjis(u"\"表\" <h@x.jp>, \"ソ\" <s@x.jp>")),
              (std::vector<std::string>{"h@x.jp", "s@x.jp"}));
}

}  // namespace
