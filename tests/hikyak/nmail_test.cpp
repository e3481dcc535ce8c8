// nmail: address lists, Shift_JIS -> JIS, and whole messages sent to a real receiver and
// read back with Python's email package; logins and certificate checks against the plain
// receiver and the TLS one (ZEL_TEST_SMTP_STARTTLS_PORT, ZEL_TEST_CA_DIR).

#include "nmail.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <cstdlib>

#include "mime.h"
#include "receiver.h"

using hikyaktest::Sjis;
using hikyaktest::Strings;

namespace {

// ParseAddressList must return only the addr-spec of each mailbox. Display names, quoted commas,
// encoded words, comments, group names, source routes and a bracket inside quotes must not yield
// addresses. An empty group, a lone encoded word or blank members yield nothing.
TEST(AddressList, TakesTheAddrSpecOfEveryMember) {
    struct Case {
        std::string list;
        std::vector<std::string> want;
    };
    const Case cases[] = {
        {"a@example.jp", {"a@example.jp"}},
        {"Taro <taro@example.jp>", {"taro@example.jp"}},
        {"\"Last, First\" <lf@example.jp>, b@example.jp", {"lf@example.jp", "b@example.jp"}},
        {"=?ISO-2022-JP?B?GyRCJUYlOSVIGyhC?= <t@example.jp>,=?ISO-2022-JP?Q?a,b?= <u@example.jp>",
         {"t@example.jp", "u@example.jp"}},
        {"a@example.jp (Sato, sales), b@example.jp", {"a@example.jp", "b@example.jp"}},
        {"Friends: a@example.jp, B <b@example.jp>;, c@example.jp",
         {"a@example.jp", "b@example.jp", "c@example.jp"}},
        {"<@relay.example,@r2.example:u@example.jp>", {"u@example.jp"}},
        {"\"quoted \\\" <fake@x>\" <real@example.jp>", {"real@example.jp"}},
        {"undisclosed-recipients:;", {}},
        {"=?ISO-2022-JP?B?GyRCJUYlOSVIGyhC?=", {}},
        {" , ,", {}},
        {"", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(nmail::ParseAddressList(c.list), c.want) << c.list;
}

// Wraps 16-bit JIS codes between ESC $ B and ESC ( B, high byte first; for example, 0x467C becomes
// the bytes 0x46 0x7C.
std::string Jis(std::initializer_list<int> codes) {
    std::string out = "\x1b$B";
    for (int c : codes) out += static_cast<char>(c >> 8), out += static_cast<char>(c & 0xFF);
    return out + "\x1b(B";
}

// Half-width katakana followed by a sound mark becomes one full-width character when they combine;
// otherwise the mark becomes a separate full-width mark. A user-defined character and a lead byte
// cut off at the end both become 0x222E.
TEST(SjisToJis, ConvertsEveryKindOfCharacter) {
    struct Case {
        std::string sjis, jis;
    };
    const Case cases[] = {
        {"plain ascii", "plain ascii"},
        {"\x81\x40", Jis({0x2121})},                  // full-width space
        {"\x82\x9f", Jis({0x2421})},                  // first hiragana (trail 0x9F)
        {"\x93\xfa\x96\x7b", Jis({0x467C, 0x4B5C})},  // 日本
        {"\xea\xa4", Jis({0x7426})},                  // last kanji of the table
        {"a\x93\xfa"
         "b",
         "a" + Jis({0x467C}) + "b"},                              // back to ASCII in between
        {"\xb6\xde\xb7\xde", Jis({0x252C, 0x252E})},              // ｶﾞｷﾞ -> ガギ
        {"\xca\xdf\xb3\xde\xb1", Jis({0x2551, 0x2574, 0x2522})},  // ﾊﾟｳﾞｱ -> パヴア
        {"\xb1\xde", Jis({0x2522, 0x212B})},  // ｱﾞ: a mark that joins nothing
        {"\xa1\xdf", Jis({0x2123, 0x212C})},
        {"\xf0\x40", Jis({0x222E})},  // user-defined: geta
        {"\x93", Jis({0x222E})},      // a lead byte cut off at the end
    };
    for (const Case& c : cases) EXPECT_EQ(nmail::SjisToJis(c.sjis), c.jis) << c.sjis;
}

// Converts the same text with iconv from CP932 to ISO-2022-JP as a reference. The second iconv
// call with null input writes the closing escape back to ASCII, and the resize keeps only the
// bytes written.
TEST(SjisToJis, AgreesWithIconvOverTheKanjiRows) {
    std::string text =
        Sjis("漢字とひらがな、カタカナ。記号「※」全角ＡＢＣ１２３ロシアЖギリシャΩ熙");
    iconv_t cd = iconv_open("ISO-2022-JP", "CP932");
    std::string in = text, out(text.size() * 4, '\0');
    char* ip = in.data();
    char* op = out.data();
    size_t il = in.size(), ol = out.size();
    ASSERT_NE(iconv(cd, &ip, &il, &op, &ol), static_cast<size_t>(-1));
    iconv(cd, nullptr, nullptr, &op, &ol);
    iconv_close(cd);
    out.resize(out.size() - ol);
    EXPECT_EQ(nmail::SjisToJis(text), out);
}

TEST(EncodeWords, KeepsEveryWordWithin75Characters) {
    std::string name = Sjis("とても長い日本語の添付ファイル名はいくつかの符号化語に分かれる.pdf");
    std::string words = nmail::EncodeWordsJis(name);
    size_t start = 0, count = 0;
    // Words are folded with CRLF and a blank, so each piece between those three bytes is one
    // encoded word; start skips the three bytes.
    while (start < words.size()) {
        size_t end = words.find("\r\n ", start);
        if (end == std::string::npos) end = words.size();
        std::string w = words.substr(start, end - start);
        EXPECT_LE(w.size(), 75u) << w;
        EXPECT_EQ(w.rfind("=?ISO-2022-JP?B?", 0), 0u) << w;
        ++count;
        start = end + 3;
    }
    // More than one word proves the name was actually split.
    EXPECT_GT(count, 1u);
}

class Send : public ::testing::Test {
  protected:
    // Starts the library once for the whole suite and creates the receiver that every Send test
    // shares; TearDownTestSuite undoes both in reverse order.
    static void SetUpTestSuite() {
        nmail_startup();
        nmail_option(1, 8192);
        receiver_ = new hikyaktest::Receiver;
    }
    static void TearDownTestSuite() {
        delete receiver_;
        nmail_close();
    }

    // Each field is passed to nmail_send as it stands; an empty string means that field is absent.
    struct Mail {
        std::string to, cc, bcc, from = "me@example.jp", subject = "s", body = "text\n", extra,
                                 attachments;
    };
    // Returns nmail_send's result: 1 when delivered, 0 when the send fails, and the negative
    // values the TLS tests check.
    static int SendTo(int port, const Mail& m) {
        return nmail_send("127.0.0.1", m.to.c_str(), m.cc.c_str(), m.bcc.c_str(), m.from.c_str(),
                          m.subject.c_str(), m.body.c_str(), m.extra.c_str(), m.attachments.c_str(),
                          0, port);
    }
    // Sends to the receiver and reads the message that arrives.
    static QJsonObject SendAndRead(const Mail& m) {
        // The receiver keeps earlier messages, so the count taken here is what identifies the new
        // one.
        int before = receiver_->Messages().size();
        EXPECT_EQ(SendTo(receiver_->Port(), m), 1);
        QStringList got = receiver_->WaitFor(before + 1);
        if (got.size() != before + 1) {
            ADD_FAILURE() << "no message arrived";
            return {};
        }
        return hikyaktest::ReadMail(got.last());
    }

    static hikyaktest::Receiver* receiver_;
};

hikyaktest::Receiver* Send::receiver_ = nullptr;

QString U(const char* utf8) { return QString::fromUtf8(utf8); }

TEST_F(Send, WholeMessageReadsBackAsWritten) {
    QTemporaryDir dir;
    std::string binary;
    // i*7 for i from 0 to 255 hits every byte value once because 7 and 256 share no factor, so CR,
    // LF and NUL are all present.
    for (int i = 0; i < 300; ++i) binary += static_cast<char>(i * 7);  // 0x00..0xFF, lines
    std::string plainPath = dir.path().toStdString() + "/plain data.bin";
    std::string japaneseName = Sjis("報告書ｶﾀｶﾅ.txt");
    std::string japanesePath = dir.path().toStdString() + "/" + japaneseName;
    for (const std::string& p : {plainPath, japanesePath}) {
        FILE* f = std::fopen(p.c_str(), "wb");
        std::fwrite(binary.data(), 1, binary.size(), f);
        std::fclose(f);
    }

    Mail m;
    m.subject = nmail::EncodeWordsJis(Sjis("会議の件"));
    m.from = nmail::EncodeWordsJis(Sjis("山田太郎")) + " <yamada@example.jp>";
    m.to = "\"Sato, Hanako\" <hanako@example.jp>, jiro@example.jp";
    m.cc = nmail::EncodeWordsJis(Sjis("鈴木")) + " <suzuki@example.jp>";
    m.bcc = "hidden@example.jp";
    m.extra = "Reply-To: reply@example.jp";
    // The line starting with a dot must be read back with its dot, and the empty line must
    // survive.
    m.body = nmail::SjisToJis(Sjis("本文です。\nbody\n.dotted line\n\nおわり\n"));
    m.attachments = plainPath + "," + japanesePath;

    QJsonObject r = SendAndRead(m);
    EXPECT_EQ(r["subject"].toString(), U("会議の件"));
    EXPECT_EQ(r["from_name"].toString(), U("山田太郎"));
    EXPECT_EQ(r["from_addr"].toString(), "yamada@example.jp");
    EXPECT_EQ(Strings(r["to"]), QStringList({"hanako@example.jp", "jiro@example.jp"}));
    EXPECT_EQ(Strings(r["cc"]), QStringList({"suzuki@example.jp"}));
    EXPECT_EQ(r["reply_to"].toString(), "reply@example.jp");
    EXPECT_EQ(r["body_charset"].toString(), "iso-2022-jp");
    EXPECT_EQ(r["body"].toString(), U("本文です。\r\nbody\r\n.dotted line\r\n\r\nおわり\r\n"));
    EXPECT_TRUE(r["crlf_only"].toBool());
    EXPECT_LE(r["longest_line"].toInt(), 76);  // base64 lines of 76 columns

    QStringList headers = Strings(r["header_names"]);
    // Bcc is an envelope recipient only, never a header.
    EXPECT_FALSE(headers.contains("bcc"));
    for (const char* h : {"date", "message-id", "mime-version", "x-mailer"})
        EXPECT_TRUE(headers.contains(h)) << h;
    EXPECT_EQ(r["mail_from"].toString(), "yamada@example.jp");
    // Envelope recipients come in To, Cc, Bcc order.
    EXPECT_EQ(Strings(r["rcpt_tos"]), QStringList({"hanako@example.jp", "jiro@example.jp",
                                                   "suzuki@example.jp", "hidden@example.jp"}));

    QJsonArray att = r["attachments"].toArray();
    ASSERT_EQ(att.size(), 2);
    // Both attachments carry the same bytes, so one base64 string is the expected data for each.
    QString data = QString::fromLatin1(QByteArray::fromStdString(binary).toBase64());
    EXPECT_EQ(att[0].toObject()["filename"].toString(), "plain data.bin");
    EXPECT_EQ(att[0].toObject()["data"].toString(), data);
    // Half-width katakana are not JIS X 0208: the encoded words are UTF-8 and keep them.
    EXPECT_EQ(att[1].toObject()["filename_words"].toString(), U("報告書ｶﾀｶﾅ.txt"));
    EXPECT_EQ(att[1].toObject()["filename_star"].toString(), U("報告書ｶﾀｶﾅ.txt"));
    EXPECT_EQ(att[1].toObject()["data"].toString(), data);
}

TEST_F(Send, LongJapaneseAttachmentNameSurvivesFolding) {
    QTemporaryDir dir;
    std::string name = Sjis("とても長い日本語の添付ファイル名はいくつかの符号化語に分かれる.pdf");
    std::string path = dir.path().toStdString() + "/" + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fputs("%PDF", f);
    std::fclose(f);
    Mail m;
    m.to = "a@example.jp";
    m.attachments = path;
    QJsonObject r = SendAndRead(m);
    QJsonArray att = r["attachments"].toArray();
    ASSERT_EQ(att.size(), 1);
    QString want = U("とても長い日本語の添付ファイル名はいくつかの符号化語に分かれる.pdf");
    EXPECT_EQ(att[0].toObject()["filename_words"].toString(), want);
    EXPECT_EQ(att[0].toObject()["filename_star"].toString(), want);
}

TEST_F(Send, ExtraHeaderWithoutValueIsLeftOut) {
    // A header that has no value after the colon, is empty, or has no colon at all is left out,
    // and the body does not change.
    for (const char* extra : {"Reply-To: ", "Reply-To:", "Reply-To:   ", "", "no colon here"}) {
        Mail m;
        m.to = "a@example.jp";
        m.extra = extra;
        QJsonObject r = SendAndRead(m);
        EXPECT_TRUE(r["reply_to"].isNull()) << extra;
        EXPECT_EQ(r["body"].toString(), "text\r\n");
    }
}

TEST_F(Send, RecipientsFromCcOrBccAlone) {
    Mail m;
    m.bcc = "only@example.jp";
    QJsonObject r = SendAndRead(m);
    EXPECT_EQ(Strings(r["rcpt_tos"]), QStringList({"only@example.jp"}));
    // With only Bcc, the message has no To header at all.
    EXPECT_FALSE(Strings(r["header_names"]).contains("to"));
}

TEST_F(Send, RefusedBeforeAnythingIsSent) {
    struct Case {
        const char* what;
        Mail mail;
    };
    // None of these fields holds an addr-spec, so there is no recipient.
    Mail none;
    none.to = "";
    none.cc = "undisclosed-recipients:;";
    none.bcc = "=?ISO-2022-JP?B?GyRCJUYlOSVIGyhC?=";
    Mail missing;
    missing.to = "a@example.jp";
    missing.attachments = "/nonexistent/file.bin";
    QTemporaryDir dir;
    Mail unreadable;
    unreadable.to = "a@example.jp";
    unreadable.attachments = dir.path().toStdString();  // a folder, not a file
    const Case cases[] = {{"no recipient", none},
                          {"missing attachment", missing},
                          {"folder as attachment", unreadable}};
    int before = receiver_->Messages().size();
    for (const Case& c : cases) EXPECT_NE(SendTo(receiver_->Port(), c.mail), 1) << c.what;
    // The pause gives any wrongly started delivery time to reach the receiver before the count is
    // compared.
    QThread::msleep(300);
    EXPECT_EQ(receiver_->Messages().size(), before);
}

TEST_F(Send, FailsWhenTheServerRefusesOrStaysSilent) {
    Mail m;
    m.to = "a@example.jp";
    EXPECT_EQ(SendTo(hikyaktest::ClosedPort(), m), 0);

    hikyaktest::SilentServer silent;
    // NMAIL_TIMEOUT limits each wait for the silent server; the send must give up well within 8 s.
    setenv("NMAIL_TIMEOUT", "2", 1);
    QElapsedTimer t;
    t.start();
    EXPECT_EQ(SendTo(silent.Port(), m), 0);
    unsetenv("NMAIL_TIMEOUT");
    EXPECT_LT(t.elapsed(), 8000);
}

TEST_F(Send, StoppedReceiverFails) {
    Mail m;
    m.to = "a@example.jp";
    // A stopped receiver refuses the connection; Start brings it back because later Send tests use
    // the same receiver.
    receiver_->Stop();
    EXPECT_EQ(SendTo(receiver_->Port(), m), 0);
    receiver_->Start();
    QJsonObject r = SendAndRead(m);
    EXPECT_EQ(Strings(r["rcpt_tos"]), QStringList({"a@example.jp"}));
}

// STARTTLS chosen (option 8) against a receiver that does not offer it: nothing goes out,
// though there is no login. "none" sends in plain text.
TEST_F(Send, ChosenStartTlsNotOfferedSendsNothing) {
    Mail m;
    m.to = "a@example.jp";
    const int before = receiver_->Messages().size();
    // Option 8 takes a text: "STARTTLS", "none", or null to reset; any other text such as
    // "sometimes" returns 0.
    ASSERT_EQ(nmail_option_text(8, "STARTTLS"), 1);
    // -8 means the server did not offer STARTTLS.
    EXPECT_EQ(SendTo(receiver_->Port(), m), -8);
    EXPECT_EQ(nmail_option_text(8, "sometimes"), 0);
    QThread::msleep(300);
    EXPECT_EQ(receiver_->Messages().size(), before);
    ASSERT_EQ(nmail_option_text(8, "none"), 1);
    SendAndRead(m);
    // Resetting matters because options persist across tests in the suite.
    nmail_option_text(8, nullptr);
}

// A login is never made without TLS, and each TLS failure gives its own result.
TEST_F(Send, LoginAndCertificateFailuresSayWhich) {
    Mail m;
    m.to = "a@example.jp";
    const int before = receiver_->Messages().size();
    // Options 2 and 3 set the login user and password; with a login set, the plain receiver, which
    // offers no STARTTLS, gives -8 before anything is sent.
    nmail_option_text(2, "zeltest");
    nmail_option_text(3, "zel-pass:1");
    EXPECT_EQ(SendTo(receiver_->Port(), m), -8) << "the plain receiver offers no STARTTLS";
    // Option 4 names the CA file; an unreadable one gives -7.
    nmail_option_text(4, "/nonexistent/ca.pem");
    EXPECT_EQ(SendTo(receiver_->Port(), m), -7) << "unreadable CA file";
    QThread::msleep(300);
    EXPECT_EQ(receiver_->Messages().size(), before);

    const char* port = std::getenv("ZEL_TEST_SMTP_STARTTLS_PORT");
    const char* certs = std::getenv("ZEL_TEST_CA_DIR");
    if (port != nullptr && certs != nullptr && *port != '\0' && *certs != '\0') {
        const std::string ca = std::string(certs) + "/ca.pem";
        struct Case {
            const char* what;
            const char* host;
            const char* caFile;
            const char* password;
            int result;
        };
        // Each case sets both the CA file and the password, because earlier cases leave options in
        // place. The results are -5 for the wrong host name, -4 for an untrusted certificate (no
        // CA file), -6 for a refused login and 1 for delivery.
        const Case cases[] = {
            {"wrong host name", "localhost", ca.c_str(), "zel-pass:1", -5},
            {"untrusted", "127.0.0.1", "", "zel-pass:1", -4},
            {"wrong password", "127.0.0.1", ca.c_str(), "wrong", -6},
            {"delivered", "127.0.0.1", ca.c_str(), "zel-pass:1", 1},
        };
        for (const Case& c : cases) {
            nmail_option_text(4, c.caFile);
            nmail_option_text(3, c.password);
            // Cc, Bcc, the extra header and the attachments are empty here, so only the TLS and
            // login settings differ between cases.
            EXPECT_EQ(nmail_send(c.host, m.to.c_str(), "", "", m.from.c_str(), m.subject.c_str(),
                                 m.body.c_str(), "", "", 0, std::atoi(port)),
                      c.result)
                << c.what;
        }
    }
    // All three options are reset to null so later tests send without a login.
    for (int option : {2, 3, 4}) nmail_option_text(option, nullptr);
}

}  // namespace

namespace {

// The encoded words of a header text, and what each holds once base64 is undone.
std::vector<std::string> Words(const std::string& header) {
    std::vector<std::string> out;
    // Takes each "=?charset?encoding?text?=" by finding the two inner question marks and then
    // "?=". It stops at the first incomplete word, and the next search starts after the word's
    // end.
    for (size_t at = header.find("=?"); at != std::string::npos; at = header.find("=?", at + 2)) {
        size_t q1 = header.find('?', at + 2), q2 = header.find('?', q1 + 1);
        size_t end = header.find("?=", q2 + 1);
        if (q1 == std::string::npos || q2 == std::string::npos || end == std::string::npos) break;
        out.push_back(header.substr(at, end + 2 - at));
        at = end;
    }
    return out;
}

std::vector<std::string> HeaderLines(const std::string& folded) {
    std::vector<std::string> lines;
    // Splits at CRLF. A trailing CRLF adds no empty line because the loop ends when start reaches
    // the size.
    for (size_t start = 0; start < folded.size();) {
        size_t end = folded.find("\r\n", start);
        if (end == std::string::npos) end = folded.size();
        lines.push_back(folded.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

// Folding keeps to 78 where blanks allow and to 998 always, and unfolds to what was given;
// every encoded word keeps to 75 and holds whole characters (a JIS word ends in ASCII).
TEST(HeaderLines, FoldedWordsAndLimits) {
    struct Case {
        const char* what;
        std::string name, value;  // value: Shift_JIS, encoded as a subject would be
        size_t longest;           // the longest line there may be
    };
    // The token has no blank, so it cannot be folded at one and must still be cut to lines of at
    // most 998.
    std::string kanji, mixed, token(2500, 'x');
    for (int i = 0; i < 30; ++i) kanji += Sjis("漢字かな交じりの長い件名");
    for (int i = 0; i < 20; ++i) mixed += Sjis("①㈱髙﨑ｶﾅ ");
    std::string ascii;
    // Forty encoded words separated by a blank and zero to two tabs; erasing the first character
    // removes the leading blank.
    for (int i = 0; i < 40; ++i) ascii += " =?ISO-2022-JP?B?GyRCJUYlOSVIGyhC?=" + std::string(i % 3, '\t');
    ascii.erase(0, 1);
    const Case cases[] = {
        {"JIS X 0208 only", "Subject", kanji, 78},
        {"needs UTF-8", "Subject", mixed, 78},
        {"already encoded, unfolded", "Subject", ascii, 78},
        {"one piece longer than a line may be", "References", token, 998},
    };
    for (const Case& c : cases) {
        std::string encoded = nmail::EncodeUnstructured(c.value);
        std::string folded = nmail::FoldHeader(c.name, encoded);
        ASSERT_EQ(folded.compare(folded.size() - 2, 2, "\r\n"), 0) << c.what;
        for (const std::string& line : HeaderLines(folded.substr(0, folded.size() - 2))) {
            EXPECT_LE(line.size(), c.longest) << c.what << ": " << line;
            // Every byte of the folded header must be ASCII.
            for (unsigned char b : line) EXPECT_LT(b, 0x80) << c.what;
        }
        // Only the cases limited to 78 are unfolded and compared, since removing line breaks alone
        // cannot restore the cut token.
        if (c.longest == 78) {
            std::string unfolded = folded;
            // Removes every CRLF except the final one; the loop stops when the CRLF found is the
            // last two bytes.
            for (size_t at = 0; (at = unfolded.find("\r\n", at)) + 2 < unfolded.size();)
                unfolded.erase(at, 2);  // unfolding takes out the line breaks only
            EXPECT_EQ(unfolded, c.name + ": " + encoded + "\r\n") << c.what;
        }
        for (const std::string& w : Words(folded)) {
            EXPECT_LE(w.size(), 75u) << c.what;
            size_t b = w.find("?B?") + 3;
            QByteArray data = QByteArray::fromBase64(QByteArray::fromStdString(w.substr(b, w.size() - 2 - b)));
            if (w.rfind("=?UTF-8?", 0) == 0) {
                // Decoding to QString and back gives the same bytes only when no UTF-8 character
                // was cut at a word's edge.
                EXPECT_EQ(QString::fromUtf8(data).toUtf8(), data) << c.what << ": a cut character";
            } else {
                // A JIS word must close with ESC ( B and never switch to JIS-Roman.
                EXPECT_TRUE(data.endsWith("\x1b(B")) << c.what;
                EXPECT_FALSE(data.contains("\x1b(J")) << c.what;
            }
        }
    }
}

// Shift_JIS left in a header text: JIS words when JIS X 0208 holds it, UTF-8 words otherwise;
// display names encoded and addresses never; ASCII names with specials quoted.
TEST(HeaderText, EncodedWhereItHasTo) {
    struct Case {
        const char* what;
        std::string value;
        bool addresses;
        std::string want;
    };
    // The expected encoding of 山田 as a single word, used in the address-list cases.
    const std::string jisWord = nmail::EncodeWords(Sjis("山田"));
    const Case cases[] = {
        {"ASCII stays", "=?UTF-8?B?44GC?= plain", false, "=?UTF-8?B?44GC?= plain"},
        {"JIS word", Sjis("山田"), false, "=?ISO-2022-JP?B?GyRCOzNFRBsoQg==?="},
        {"Shift_JIS long enough for two words, without a blank", Sjis("あいうえおかきくけこさしすせそたちつ"),
         false, "=?ISO-2022-JP?B?GyRCJCIkJCQmJCgkKiQrJC0kLyQxJDMkNSQ3JDkkOyQ9GyhC?= "
                "=?ISO-2022-JP?B?GyRCJD8kQSREGyhC?="},
        {"UTF-8 word for NEC and IBM characters", Sjis("①"), false, "=?UTF-8?B?4pGg?="},
        {"a word beside ASCII takes it in", Sjis("資料v2 ok"), false,
         nmail::EncodeWords(Sjis("資料v2")) + " ok"},
        {"neighbouring pieces make one run", Sjis("山田 太郎 san"), false,
         nmail::EncodeWords(Sjis("山田 太郎")) + " san"},
        {"name encoded, address kept", Sjis("山田 <yamada@example.jp>"), true,
         jisWord + " <yamada@example.jp>"},
        {"quoted name encoded", Sjis("\"山田\" <y@example.jp>, b@example.jp"), true,
         jisWord + " <y@example.jp>, b@example.jp"},
        {"bare name and address", Sjis("山田 y@example.jp"), true, jisWord + " <y@example.jp>"},
        {"ASCII name with specials quoted", "Taro Y. <t@example.jp>,a@example.jp", true,
         "\"Taro Y.\" <t@example.jp>,a@example.jp"},
        {"encoded name kept", "=?UTF-8?B?44GC?= <t@example.jp>", true,
         "=?UTF-8?B?44GC?= <t@example.jp>"},
        {"group name encoded", Sjis("b@example.jp, 仲間: a@example.jp;"), true,
         "b@example.jp, " + nmail::EncodeWords(Sjis("仲間")) + " : a@example.jp;"},
    };
    // Address cases go through EncodeAddressList, which keeps addresses and encodes only names;
    // the rest go through EncodeUnstructured.
    for (const Case& c : cases)
        EXPECT_EQ(c.addresses ? nmail::EncodeAddressList(c.value) : nmail::EncodeUnstructured(c.value),
                  c.want)
            << c.what;
}

TEST(QuotedPrintable, LinesWholeCharactersAndBlanks) {
    struct Case {
        std::string text, want;
    };
    std::string long1;
    // Each あ is three bytes, written as nine characters, so nine make 81. Eight (72 characters)
    // plus a soft break "=" fit in 76, and the ninth moves to the next line whole.
    for (int i = 0; i < 9; ++i) long1 += "\xE3\x81\x82";  // あ: 9 of them make 81 characters
    const Case cases[] = {
        {"a=b\r\n", "a=3Db\r\n"},
        {"blank at the end \r\ntab\t\r\n", "blank at the end=20\r\ntab=09\r\n"},
        {"no break at the end", "no break at the end"},
        {long1 + "\r\n", "=E3=81=82=E3=81=82=E3=81=82=E3=81=82=E3=81=82=E3=81=82=E3=81=82=E3=81=82=\r\n"
                         "=E3=81=82\r\n"},
        {std::string(76, 'x') + "\r\n", std::string(76, 'x') + "\r\n"},
        {std::string(77, 'x') + "\r\n", std::string(75, 'x') + "=\r\nxx\r\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(nmail::QuotedPrintable(c.text), c.want) << c.text;
}

TEST(AttachmentList, SplitAtCommasThenUnescaped) {
    using V = std::vector<std::string>;
    // The list is split at commas first, and then %2C becomes a comma and %25 a percent sign.
    EXPECT_EQ(nmail::SplitAttachmentList("/a/b%2Cc.txt,/d/100%25.txt"), V({"/a/b,c.txt", "/d/100%.txt"}));
    // Blanks around entries are trimmed and %2c is accepted in lower case. Unescaping is done
    // once: %252C becomes %2C, not a comma.
    EXPECT_EQ(nmail::SplitAttachmentList(" /a.txt , /b%2c%252C.txt"), V({"/a.txt", "/b,%2C.txt"}));
    // A percent sign not followed by two hex digits is kept as it is.
    EXPECT_EQ(nmail::SplitAttachmentList("/odd%.txt,/x%2"), V({"/odd%.txt", "/x%2"}));
    EXPECT_EQ(nmail::SplitAttachmentList(""), V());
}

}  // namespace

namespace {

// Passes the length explicitly so the whole string is converted.
QString U8(const std::string& s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

// What other mailers show: Python's email package (default policy) reads subject, names and
// body back exactly, a strict ISO-2022-JP reader finds nothing to object to, and every header
// line, word and identity header is as it must be.
TEST_F(Send, ReadsBackExactlyInEitherCharset) {
    struct Case {
        const char* what;
        const char* charset;     // option 5
        std::string subject;     // UTF-8, handed over in Shift_JIS as a hand-written request has it
        std::string name;        // display name of From and To, likewise
        std::string body;        // UTF-8
        std::string bodyCharset;  // what the message says
    };
    const std::string nec = "①㈱髙﨑 資料v2について";
    const Case cases[] = {
        {"JIS X 0208", "ISO-2022-JP", "資料v2について 会議の件", "山田 太郎",
         "本文です。\nbody\n.dotted line\n\nおわり\n", "iso-2022-jp"},
        {"NEC and IBM characters", "UTF-8", nec, "髙﨑 ①",
         "①㈱髙﨑の本文\n行末の空白 \n" + std::string(100, 'x') + "\n", "utf-8"},
        {"long subject and name fold", "UTF-8",
         "とても長い件名はいくつもの符号化語に分かれて何行にも折り返されるけれど読み戻すと元のまま①",
         "髙﨑 とても長い名前の人 ①㈱ 長い長い会社の名前", "short\n", "utf-8"},
        {"long JIS name", "ISO-2022-JP", "件名", "山田 太郎 長い会社名の営業部の人 本社", "x\n",
         "iso-2022-jp"},
    };
    for (const Case& c : cases) {
        // Option 5 selects the body and header charset; it is reset to null after the loop, and an
        // unsupported name such as EUC-JP returns 0.
        ASSERT_EQ(nmail_option_text(5, c.charset), 1);
        Mail m;
        m.subject = Sjis(c.subject);
        m.from = Sjis(c.name) + " <me@example.jp>";
        m.to = Sjis(c.name) + " <to@example.jp>, plain@example.jp";
        // The UTF-8 body is handed over as is; the JIS case gets the Shift_JIS body converted to
        // JIS first.
        m.body = c.bodyCharset == "utf-8" ? c.body : nmail::SjisToJis(Sjis(c.body));
        QJsonObject r = SendAndRead(m);
        QJsonObject std = r["std"].toObject();
        EXPECT_EQ(std["subject"].toString(), U8(c.subject)) << c.what;
        EXPECT_EQ(std["from"].toArray()[0].toArray()[0].toString(), U8(c.name)) << c.what;
        EXPECT_EQ(std["from"].toArray()[0].toArray()[1].toString(), "me@example.jp") << c.what;
        QJsonArray to = std["to"].toArray();
        ASSERT_EQ(to.size(), 2) << c.what;
        EXPECT_EQ(to[0].toArray()[0].toString(), U8(c.name)) << c.what;
        EXPECT_EQ(to[1].toArray()[1].toString(), "plain@example.jp") << c.what;
        std::string crlf;
        // The expected body has each LF replaced with CRLF, as it is sent.
        for (char ch : c.body) crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
        EXPECT_EQ(std["body"].toString(), U8(crlf)) << c.what;
        EXPECT_EQ(r["body_charset"].toString(), QString::fromStdString(c.bodyCharset)) << c.what;
        EXPECT_TRUE(Strings(std["defects"]).isEmpty()) << c.what << ": "
                                                        << Strings(std["defects"]).join(' ').toStdString();
        EXPECT_TRUE(Strings(r["jis_problems"]).isEmpty())
            << c.what << ": " << Strings(r["jis_problems"]).join(' ').toStdString();
        EXPECT_TRUE(Strings(r["header_lines_over_78"]).isEmpty())
            << c.what << ": " << Strings(r["header_lines_over_78"]).join('\n').toStdString();
        EXPECT_TRUE(Strings(r["words_touching_text"]).isEmpty())
            << c.what << ": " << Strings(r["words_touching_text"]).join(' ').toStdString();
        EXPECT_LE(r["longest_word"].toInt(), 75) << c.what;
        EXPECT_FALSE(r["head_8bit"].toBool()) << c.what;
        EXPECT_TRUE(r["crlf_only"].toBool()) << c.what;
        EXPECT_LE(r["longest_line"].toInt(), 998) << c.what;
        // The identity comes from the sender's domain, not the SMTP host (127.0.0.1).
        EXPECT_TRUE(std["message_id"].toString().endsWith("@example.jp>")) << c.what;
        EXPECT_FALSE(std["date"].toString().isEmpty()) << c.what;
    }
    nmail_option_text(5, nullptr);
    EXPECT_EQ(nmail_option_text(5, "EUC-JP"), 0);
}

// A UTF-8 body takes whichever transfer encoding is shorter.
TEST_F(Send, Utf8BodyQuotedPrintableOrBase64) {
    struct Case {
        std::string body;
        const char* transfer;
    };
    const Case cases[] = {{"mostly ASCII text, é\n", "quoted-printable"},
                          {"ほとんど日本語の本文です。\n", "base64"}};
    // Lower-case "utf-8" is accepted as well.
    ASSERT_EQ(nmail_option_text(5, "utf-8"), 1);
    for (const Case& c : cases) {
        Mail m;
        m.to = "a@example.jp";
        m.body = c.body;
        QJsonObject std = SendAndRead(m)["std"].toObject();
        EXPECT_EQ(std["body_transfer"].toString(), c.transfer) << c.body;
        // The last LF of the body arrives as CRLF.
        EXPECT_EQ(std["body"].toString(), U8(c.body.substr(0, c.body.size() - 1) + "\r\n"));
    }
    nmail_option_text(5, nullptr);
}

TEST_F(Send, ThreadingHeadersAndEscapedAttachmentPath) {
    QTemporaryDir dir;
    const std::string path = dir.path().toStdString() + "/a,b 100%.txt";
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fputs("data", f);
    std::fclose(f);
    std::string escaped = dir.path().toStdString() + "/a%2Cb 100%25.txt";
    const std::string refs = "<1@example.jp> <2@example.jp> <3@example.jp> <4@example.jp> "
                             "<5@example.jp> <parent@example.jp>";
    // Option 6 sets In-Reply-To and option 7 sets References. They are cleared with "" and null
    // respectively so the second send carries neither.
    nmail_option_text(6, "<parent@example.jp>");
    nmail_option_text(7, refs.c_str());
    Mail m;
    m.to = "a@example.jp";
    m.attachments = escaped;
    QJsonObject r = SendAndRead(m);
    nmail_option_text(6, "");
    nmail_option_text(7, nullptr);
    QJsonObject std = r["std"].toObject();
    EXPECT_EQ(std["in_reply_to"].toString(), "<parent@example.jp>");
    EXPECT_EQ(std["references"].toString(), QString::fromStdString(refs));
    EXPECT_EQ(Strings(std["attachments"]), QStringList({"a,b 100%.txt"}));
    // Six message ids in References must still fold within 78.
    EXPECT_TRUE(Strings(r["header_lines_over_78"]).isEmpty());

    // Without them, no threading headers.
    QJsonObject plain = SendAndRead(m)["std"].toObject();
    EXPECT_TRUE(plain["in_reply_to"].isNull());
    EXPECT_TRUE(plain["references"].isNull());
}

// A server that answers every command, but each reply a byte at a time: no single wait
// runs out, so only the limit on the whole send ends it.
const char kTricklingServer[] = R"(
import socket, sys, threading, time
s = socket.socket(); s.bind(("127.0.0.1", 0)); s.listen(4)
print(s.getsockname()[1], flush=True)
def slow(c, text):
    for b in text.encode():
        c.sendall(bytes([b])); time.sleep(float(sys.argv[1]) / len(text))
def serve(c):
    f = c.makefile("rb")
    slow(c, "220 trickle\r\n")
    while True:
        line = f.readline()
        if not line: return
        cmd = line[:4].upper()
        if cmd == b"DATA":
            slow(c, "354 go\r\n")
            while f.readline() not in (b".\r\n", b""): pass
            slow(c, "250 ok\r\n")
        elif cmd == b"QUIT":
            slow(c, "221 bye\r\n"); return
        else:
            slow(c, "250 ok\r\n")
while True:
    c, _ = s.accept(); threading.Thread(target=serve, args=(c,), daemon=True).start()
)";

TEST_F(Send, TricklingServerMeetsTheWholeSendLimit) {
    QProcess server;
    // The argument is the seconds each reply takes; the server prints its port on standard output
    // first.
    server.start("/usr/bin/python3", {"-c", kTricklingServer, "0.5"});
    ASSERT_TRUE(server.waitForReadyRead(10000));
    const int port = server.readLine().trimmed().toInt();
    ASSERT_GT(port, 0);
    // Each byte of a reply comes well inside 1 s, so no single wait runs out.
    setenv("NMAIL_TIMEOUT", "1", 1);  // each reply comes within its own second
    Mail m;
    m.to = "a@example.jp";
    QElapsedTimer t;
    t.start();
    EXPECT_EQ(SendTo(port, m), 1) << "given time, the slow server takes the message";
    const qint64 whole = t.elapsed();
    // With several replies of about 0.5 s each, the whole exchange takes at least 2.5 s.
    EXPECT_GE(whole, 2500);

    // Option 2 limits the whole send; with 1 s the send fails and returns in under 2 s. 60 is
    // accepted, 0 is rejected with 0.
    EXPECT_EQ(nmail_option(2, 1), 1);  // the whole send: 1 s and what the size adds
    t.restart();
    EXPECT_EQ(SendTo(port, m), 0);
    EXPECT_LT(t.elapsed(), 2000);
    EXPECT_EQ(nmail_option(2, 60), 1);
    EXPECT_EQ(nmail_option(2, 0), 0);
    unsetenv("NMAIL_TIMEOUT");
    server.kill();
    server.waitForFinished();
}

}  // namespace

namespace {

// The body of an ISO-2022-JP message as built: JIS-Roman turned to ASCII, every line ending
// in ASCII, Shift_JIS converted (to UTF-8 when JIS X 0208 cannot hold it), base64 when a line
// is longer than mail may carry.
TEST(MessageBody, StrictIso2022JpOrUtf8) {
    struct Case {
        const char* what;
        std::string body;
        std::string wantHeaders, wantText;
    };
    // Appears in the headers of every case that stays in JIS.
    const std::string jisHeaders = "charset=ISO-2022-JP\r\nContent-Transfer-Encoding: 7bit\r\n";
    std::vector<Case> cases = {
        {"JIS-Roman", "\x1b$B$\"\x1b(Jabc\n", jisHeaders, "\x1b$B$\"\x1b(Babc\r\n"},
        {"a run across a line break", "\x1b$B$\"\n$$\x1b(B\n", jisHeaders,
         "\x1b$B$\"\x1b(B\r\n\x1b$B$$\x1b(B\r\n"},
        {"Shift_JIS", Sjis("あ\n"), jisHeaders, "\x1b$B$\"\x1b(B\r\n"},
        {"Shift_JIS beyond JIS X 0208", Sjis("①\n"),
         "charset=UTF-8\r\nContent-Transfer-Encoding: base64\r\n", "4pGgDQo=\r\n"},  // QP: 11
    };
    // 500 two-byte characters plus two three-byte escapes make 1006 bytes, which is over 998, so
    // the body must be sent in base64.
    std::string longLine;  // 500 kanji: 1006 bytes of JIS on one line
    for (int i = 0; i < 500; ++i) longLine += "$\"";
    longLine = "\x1b$B" + longLine + "\x1b(B\r\n";
    // The input ends in LF; the expected base64 is of the same line ending in CRLF, as the message
    // carries it.
    cases.push_back({"a line over 998", longLine.substr(0, longLine.size() - 2) + "\n",
                     "charset=ISO-2022-JP\r\nContent-Transfer-Encoding: base64\r\n",
                     nmail::Base64Lines(longLine)});
    for (const Case& c : cases) {
        nmail::MessageParts p;
        p.from = "me@example.jp";
        p.body = c.body;
        // Only the sender and body are set; the headers are everything before the first blank
        // line, and the text is everything after it.
        std::string m = nmail::BuildMessage(p, 0);
        size_t split = m.find("\r\n\r\n");
        ASSERT_NE(split, std::string::npos);
        EXPECT_NE(m.substr(0, split + 2).find(c.wantHeaders), std::string::npos) << c.what;
        EXPECT_EQ(m.substr(split + 4), c.wantText) << c.what;
    }
}

}  // namespace

namespace {

std::string Base64Of(const std::string& bytes) {
    return QByteArray::fromStdString(bytes).toBase64().toStdString();
}

// Words as a writer may hand them over, longer than a line: cut between characters into words
// that fit (a display name at its blanks), and read back the same.
TEST_F(Send, OverlongWordsAreCutBetweenCharacters) {
    struct Case {
        const char* what;
        std::string subject, name;  // UTF-8 of what the words hold
        std::string subjectWord, nameWord;
    };
    const std::string kanji = "長い件名を一語にまとめて渡す書き手もいるけれど読み戻せば元のまま";
    // A name is cut at its blanks: Python's reader keeps a blank between a name's words.
    const std::string name = "山田 太郎 長い会社名の営業部の人 本社";
    const std::string utf8 = "①㈱髙﨑 とても長い名前の人 ①㈱髙﨑 とても長い名前の人";
    // The name word uses a lower-case charset and encoding, which must be read the same way.
    const Case cases[] = {
        {"ISO-2022-JP B", kanji, name,
         "=?ISO-2022-JP?B?" + Base64Of(nmail::SjisToJis(Sjis(kanji))) + "?=",
         "=?iso-2022-jp?b?" + Base64Of(nmail::SjisToJis(Sjis(name))) + "?="},
        {"UTF-8 Q and B", "a_b " + utf8, utf8,
         "=?UTF-8?Q?" + QByteArray::fromStdString("a_b " + utf8)
                            .toPercentEncoding(" ", "_")
                            .replace('%', '=')
                            .replace(' ', '_')
                            .toStdString() +
             "?=",
         "=?UTF-8?B?" + Base64Of(utf8) + "?="},
    };
    for (const Case& c : cases) {
        Mail m;
        m.to = "a@example.jp";
        m.subject = c.subjectWord;
        m.from = c.nameWord + " <me@example.jp>";
        QJsonObject r = SendAndRead(m);
        QJsonObject std = r["std"].toObject();
        EXPECT_EQ(std["subject"].toString().toStdString(), c.subject) << c.what;
        EXPECT_EQ(std["from"].toArray()[0].toArray()[0].toString().toStdString(), c.name) << c.what;
        // The sent message must have cut the overlong words so that none is over 75 and no header
        // line is over 78.
        EXPECT_LE(r["longest_word"].toInt(), 75) << c.what;
        EXPECT_TRUE(Strings(r["header_lines_over_78"]).isEmpty())
            << c.what << ": " << Strings(r["header_lines_over_78"]).join('\n').toStdString();
        EXPECT_TRUE(Strings(r["jis_problems"]).isEmpty())
            << c.what << ": " << Strings(r["jis_problems"]).join(' ').toStdString();
    }
}

}  // namespace
