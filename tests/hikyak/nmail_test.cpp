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

std::string Jis(std::initializer_list<int> codes) {
    std::string out = "\x1b$B";
    for (int c : codes) out += static_cast<char>(c >> 8), out += static_cast<char>(c & 0xFF);
    return out + "\x1b(B";
}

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
    while (start < words.size()) {
        size_t end = words.find("\r\n ", start);
        if (end == std::string::npos) end = words.size();
        std::string w = words.substr(start, end - start);
        EXPECT_LE(w.size(), 75u) << w;
        EXPECT_EQ(w.rfind("=?ISO-2022-JP?B?", 0), 0u) << w;
        ++count;
        start = end + 3;
    }
    EXPECT_GT(count, 1u);
}

class Send : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        nmail_startup();
        nmail_option(1, 8192);
        receiver_ = new hikyaktest::Receiver;
    }
    static void TearDownTestSuite() {
        delete receiver_;
        nmail_close();
    }

    struct Mail {
        std::string to, cc, bcc, from = "me@example.jp", subject = "s", body = "text\n", extra,
                                 attachments;
    };
    static int SendTo(int port, const Mail& m) {
        return nmail_send("127.0.0.1", m.to.c_str(), m.cc.c_str(), m.bcc.c_str(), m.from.c_str(),
                          m.subject.c_str(), m.body.c_str(), m.extra.c_str(), m.attachments.c_str(),
                          0, port);
    }
    // Sends to the receiver and reads the message that arrives.
    static QJsonObject SendAndRead(const Mail& m) {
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
    EXPECT_FALSE(headers.contains("bcc"));
    for (const char* h : {"date", "message-id", "mime-version", "x-mailer"})
        EXPECT_TRUE(headers.contains(h)) << h;
    EXPECT_EQ(r["mail_from"].toString(), "yamada@example.jp");
    EXPECT_EQ(Strings(r["rcpt_tos"]), QStringList({"hanako@example.jp", "jiro@example.jp",
                                                   "suzuki@example.jp", "hidden@example.jp"}));

    QJsonArray att = r["attachments"].toArray();
    ASSERT_EQ(att.size(), 2);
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
    EXPECT_FALSE(Strings(r["header_names"]).contains("to"));
}

TEST_F(Send, RefusedBeforeAnythingIsSent) {
    struct Case {
        const char* what;
        Mail mail;
    };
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
    QThread::msleep(300);
    EXPECT_EQ(receiver_->Messages().size(), before);
}

TEST_F(Send, FailsWhenTheServerRefusesOrStaysSilent) {
    Mail m;
    m.to = "a@example.jp";
    EXPECT_EQ(SendTo(hikyaktest::ClosedPort(), m), 0);

    hikyaktest::SilentServer silent;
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
    receiver_->Stop();
    EXPECT_EQ(SendTo(receiver_->Port(), m), 0);
    receiver_->Start();
    QJsonObject r = SendAndRead(m);
    EXPECT_EQ(Strings(r["rcpt_tos"]), QStringList({"a@example.jp"}));
}

// A login is never made without TLS, and each TLS failure gives its own result.
TEST_F(Send, LoginAndCertificateFailuresSayWhich) {
    Mail m;
    m.to = "a@example.jp";
    const int before = receiver_->Messages().size();
    nmail_option_text(2, "zeltest");
    nmail_option_text(3, "zel-pass:1");
    EXPECT_EQ(SendTo(receiver_->Port(), m), -8) << "the plain receiver offers no STARTTLS";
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
        const Case cases[] = {
            {"wrong host name", "localhost", ca.c_str(), "zel-pass:1", -5},
            {"untrusted", "127.0.0.1", "", "zel-pass:1", -4},
            {"wrong password", "127.0.0.1", ca.c_str(), "wrong", -6},
            {"delivered", "127.0.0.1", ca.c_str(), "zel-pass:1", 1},
        };
        for (const Case& c : cases) {
            nmail_option_text(4, c.caFile);
            nmail_option_text(3, c.password);
            EXPECT_EQ(nmail_send(c.host, m.to.c_str(), "", "", m.from.c_str(), m.subject.c_str(),
                                 m.body.c_str(), "", "", 0, std::atoi(port)),
                      c.result)
                << c.what;
        }
    }
    for (int option : {2, 3, 4}) nmail_option_text(option, nullptr);
}

}  // namespace
