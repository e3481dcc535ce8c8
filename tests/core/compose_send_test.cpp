// Sending: header encodings, address lists and the hikyak request file without a server; the
// raw copies of sent attachments against the private MariaDB; the SMTP conversation against
// the private SMTP receiver (ZEL_TEST_SMTP_PORT, ZEL_TEST_SMTP_OUT), each received message
// read back by Python's email package; TLS and logins against the TLS receiver
// (ZEL_TEST_SMTP_STARTTLS_PORT, ZEL_TEST_SMTPS_PORT, ZEL_TEST_SMTP_TLS_OUT) with the test
// authority of ZEL_TEST_CA_DIR.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "../support/test_text.h"
#include "codec/base64.h"
#include "codec/codes.h"
#include "codec/iso2022_out.h"
#include "codec/jconvert.h"
#include "core/compose/send.h"
#include "core/qtext.h"
#include "core/receive/ca_file.h"
#include "core/texts.h"
#include "core/zelerror.h"
#include "store_fixture.h"

namespace {

using zeltest::Sjis;

// Builds the value the header encoder is expected to produce for Shift_JIS text: the codec
// converts it to ISO-2022-JP, Base64 encodes it, and it is wrapped as one B encoded word. The
// cases compare whole field values against it, so a change in how words are split or wrapped fails
// here.
std::string B(std::string_view sjis) {
    return "=?ISO-2022-JP?B?" + Jconvert::EncodeBase64(charset::SjisToIso2022Jp(sjis)) + "?=";
}

// Reads the whole file as raw bytes through its stream buffer. A file that cannot be opened gives
// an empty string, not an error, so a missing file shows up as a content mismatch in the calling
// check.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// path is Shift_JIS, as the editor keeps it; the file system sees its Unicode form.
void WriteFile(const std::string& path, std::string_view bytes) {
    // zel::Q turns the Shift_JIS path into the QString the file system sees. ASSERT_TRUE in a void
    // helper returns only from this helper, so after a failed open the calling test goes on and
    // fails at its own content checks.
    QFile out(zel::Q(path));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(bytes.data(), static_cast<qint64>(bytes.size()));
}

// Each input goes through both encoders. EncodeHeaderField serves Subject and address fields, and
// EncodeFromHeader serves From. They differ in the cases below. With "bracket as the last
// character", the field keeps the widened closing bracket in the word, while From drops it. With
// "address alone", the field keeps the leading blank, while From trims it.
TEST(SendEncoding, HeaderFieldsAndFrom) {
    const std::string kanji = Sjis(u"会議");
    // The byte pairs the encoder is expected to put in place of "(" and ")" inside an encoded
    // word. The expected values are built from them directly.
    const std::string fwOpen = "\x81\x69", fwClose = "\x81\x6A";
    struct Case {
        const char* what;
        std::string in, field, from;
    };
    // In "name in a comment", the field form keeps the address and encodes the comment with its
    // brackets widened. The From form turns the comment into a display name ahead of the
    // angle-bracketed address.
    const Case cases[] = {
        {"ascii stays", "hello", "hello", "hello"},
        {"brackets become full-width inside a word", "a(b)", B("a" + fwOpen + "b" + fwClose),
         "a(b)"},
        {"bracket as the last character", kanji + ")", B(kanji + fwClose), B(kanji)},
        {"bracket as the only character", "(", B(fwOpen), "("},
        {"name without a blank before \"<\"", kanji + "<a@x.jp>", B(kanji + "<a@x.jp>"),
         B(kanji) + " <a@x.jp>"},
        {"address alone", " <a@x.jp>", " <a@x.jp>", "<a@x.jp>"},
        {"ascii display name as it is", "Taro <t@x.jp>", "Taro <t@x.jp>", "Taro <t@x.jp>"},
        {"japanese display name, first \"<\" only", kanji + " <a@x.jp> <b>",
         B(kanji) + " <a@x.jp> <b>", B(kanji) + " <a@x.jp> <b>"},
        {"empty", "", "", ""},
        {"half-width katakana widened into the word", Sjis(u"ﾃｽﾄﾀﾞ版") + " x",
         B(Sjis(u"テストダ版")) + " x", B(Sjis(u"テストダ版 x"))},
        {"half-width katakana alone", Sjis(u"ｿﾌﾄ"), B(Sjis(u"ソフト")), B(Sjis(u"ソフト"))},
        {"blanks between encoded tokens stay inside one word", Sjis(u"会議 \t予定 a 件"),
         B(Sjis(u"会議 \t予定")) + " a " + B(Sjis(u"件")), B(Sjis(u"会議 予定 a 件"))},
        {"a word and the ascii beside it are one token", Sjis(u"資料v2について"),
         B(Sjis(u"資料v2について")), B(Sjis(u"資料v2について"))},
        {"from with a half-width name", Sjis(u"ﾀﾛｳ") + " <t@x.jp>",
         B(Sjis(u"タロウ")) + " <t@x.jp>", B(Sjis(u"タロウ")) + " <t@x.jp>"},
        {"name in a comment", "t@x.jp (" + kanji + ")", "t@x.jp " + B(fwOpen + kanji + fwClose),
         B(kanji) + " <t@x.jp>"},
        {"ascii name with a comma is quoted", "Yamada, Taro <t@x.jp>", "Yamada, Taro <t@x.jp>",
         "Yamada, Taro <t@x.jp>"},
    };
    // The case text is streamed into each failure message so a failing row names itself.
    for (const Case& c : cases) {
        EXPECT_EQ(zel::EncodeHeaderField(c.in), c.field) << c.what;
        EXPECT_EQ(zel::EncodeFromHeader(c.in), c.from) << c.what;
    }
}

// JisBody turns Shift_JIS body text into 7-bit ISO-2022-JP with CR LF line ends. The expected
// strings spell the escape sequences byte for byte, so a change of escape sequence or of where the
// text returns to ASCII fails here.
TEST(SendEncoding, BodyIsSevenBitJisWithCrLf) {
    const std::string esc = "\x1B";
    struct Case {
        const char* what;
        std::string in, jis;
    };
    // The expected values show that the switch back to ASCII comes before every CR LF, so each
    // line ends in ASCII. A lone CR and a lone LF each become exactly one CR LF.
    const Case cases[] = {
        {"ascii stays", "a\nb", "a\r\nb"},
        {"half-width katakana alone are not taken for another code", Sjis(u"ｱｲｳ\r\n"),
         esc + "$B%\"%$%&" + esc + "(B\r\n"},
        {"lone CR and LF become CR LF", Sjis(u"表\rソ\n"),
         esc + "$BI=" + esc + "(B\r\n" + esc + "$B%=" + esc + "(B\r\n"},
        {"ascii after japanese is ascii, not JIS Roman", Sjis(u"表~\\"),
         esc + "$BI=" + esc + "(B~\\"},
    };
    // One call per case, compared as whole byte strings.
    for (const Case& c : cases) EXPECT_EQ(zel::JisBody(c.in), c.jis) << c.what;
}

// ParseAddressList keeps only the addr-spec of each entry, in input order. It ignores commas
// inside quotes or parenthesised comments, the group name before a colon, and empty items between
// commas or semicolons. Empty or blank input gives an empty list, not an error.
TEST(SendAddresses, ParsesAddressLists) {
    struct Case {
        std::string in;
        std::vector<std::string> out;
    };
    const Case cases[] = {
        {"a@x.jp", {"a@x.jp"}},
        {" a@x.jp , b@y.jp ", {"a@x.jp", "b@y.jp"}},
        {"Taro <t@x.jp>, <h@y.jp>", {"t@x.jp", "h@y.jp"}},
        {"\"Yamada, Taro\" <t@x.jp>, \"a <b>\" <c@x.jp>", {"t@x.jp", "c@x.jp"}},
        {B(Sjis(u"山田")) + " <y@x.jp>," + B(Sjis(u"太郎")) + " <z@x.jp>", {"y@x.jp", "z@x.jp"}},
        {"t@x.jp (Taro, at home)", {"t@x.jp"}},
        {"a@x.jp,,;b@x.jp,", {"a@x.jp", "b@x.jp"}},
        {"friends: a@x.jp, b@x.jp;", {"a@x.jp", "b@x.jp"}},
        {"", {}},
        {"  ", {}},
    };
    // The input itself is the failure label, since these cases carry no description.
    for (const Case& c : cases) EXPECT_EQ(zel::ParseAddressList(c.in), c.out) << c.in;

    // Each of these must throw a ZelError: a bare name, empty angle brackets, a blank inside the
    // address, an encoded word with no address, and a CR LF inside the brackets, which must never
    // reach an envelope address.
    for (const std::string& bad : std::vector<std::string>{"Taro", "Taro <>", "a b@x.jp",
                                                           B(Sjis(u"山田")), "<a@x.jp\r\nRSET>"})
        EXPECT_THROW(zel::ParseAddressList(bad), zel::ZelError) << bad;
}

// MakeEnvelope takes the sender from the From address and the recipients from To, then Cc, then
// Bcc. Here that gives a, b, c, d in that order, and Cc's display name "B" is dropped.
TEST(SendAddresses, EnvelopeTakesToCcBccInOrderAndNeedsOne) {
    zel::OutgoingMail m;
    m.from = "Me <me@x.jp>";
    m.to = "a@x.jp";
    m.cc = "B <b@x.jp>";
    m.bcc = "c@x.jp, d@x.jp";
    const zel::Envelope env = zel::MakeEnvelope(m);
    EXPECT_EQ(env.sender, "me@x.jp");
    EXPECT_EQ(env.recipients, (std::vector<std::string>{"a@x.jp", "b@x.jp", "c@x.jp", "d@x.jp"}));

    // When all three lists are blank there is no recipient, and that must be an error, not an
    // empty recipient list.
    m.to = m.cc = m.bcc = " ";
    EXPECT_THROW(zel::MakeEnvelope(m), zel::ZelError);
    m.to = "a@x.jp";
    // A From with no address throws even though a recipient is present.
    m.from = "Me";
    EXPECT_THROW(zel::MakeEnvelope(m), zel::ZelError);
}

// SendRequestText builds the request file. It holds one key=value line each, joined by CR LF. The
// subject is encoded as in the header, and the attachment paths are joined by commas with their
// blanks and Shift_JIS bytes kept. Then come a fixed charset line, the "body" marker, and the body
// in ISO-2022-JP. Every key is compared exactly as spelled here.
TEST(SendRequest, FileBytes) {
    zel::OutgoingMail m;
    m.host = "smtp.x.jp";
    m.port = "587";
    m.subject = Sjis(u"件名(1)");
    m.to = "a@x.jp";
    m.cc = "";
    m.bcc = "c@x.jp";
    m.from = "Me <me@x.jp>";
    m.replyTo = "";
    m.attachments = {"/tmp/a b.txt", "/tmp/" + Sjis(u"資料") + ".pdf"};
    m.body = "line1\r\nbody\r\n" + Sjis(u"本文");
    // The body does not end in a line break, so one CR LF is added after it. The second half of
    // the test shows the other case.
    const std::string expected =
        "smtphost=smtp.x.jp\r\n"
        "smtpport=587\r\n"
        "subject=" +
        zel::EncodeHeaderField(m.subject) +
        "\r\n"
        "mailto=a@x.jp\r\n"
        "cc=\r\n"
        "bcc=c@x.jp\r\n"
        "from=Me <me@x.jp>\r\n"
        "attachement=/tmp/a b.txt,/tmp/" +
        Sjis(u"資料") +
        ".pdf\r\n"
        "Replay-To=Reply-To: \r\n"
        "charset=ISO-2022-JP\r\n"
        "body\r\n"
        "line1\r\nbody\r\n" +
        charset::SjisToIso2022Jp(Sjis(u"本文")) + "\r\n";
    // The comparison covers the whole text, so any extra, missing or reordered line fails.
    EXPECT_EQ(zel::SendRequestText(m), expected);

    // No attachments: a bare key; a body ending in a line break gets no second one.
    m.attachments.clear();
    // A set replyTo is written after the fixed "Reply-To: " prefix on the same line.
    m.replyTo = "r@x.jp";
    m.body = "x\r\n";
    // With no attachments, the attachment key still appears, with an empty value.
    const std::string text = zel::SendRequestText(m);
    EXPECT_NE(text.find("\r\nattachement=\r\nReplay-To=Reply-To: r@x.jp\r\ncharset=ISO-2022-JP\r\n"
                        "body\r\nx\r\n"),
              std::string::npos);
    // A body that already ends in CR LF gets no second one.
    EXPECT_TRUE(text.ends_with("body\r\nx\r\n"));
}

// The optional settings lines (smtpuser, cafile, security) sit between the Reply-To line and the
// charset line, each only when set. The body's own "smtpuser=" line comes after the body marker,
// so the real key must be found before it.
TEST(SendRequest, LoginAndCaFileBeforeTheBodyNeverThePassword) {
    zel::OutgoingMail m;
    m.host = "smtp.x.jp";
    m.port = "587";
    m.to = "a@x.jp";
    m.from = "me@x.jp";
    m.body = "smtpuser=not a key\r\n";
    m.user = "me@x.jp";
    m.password = "secret-pw";
    m.caFile = "/etc/zel/" + Sjis(u"社内") + ".pem";
    const std::string text = zel::SendRequestText(m);
    EXPECT_NE(
        text.find("\r\nReplay-To=Reply-To: \r\nsmtpuser=me@x.jp\r\ncafile=/etc/zel/" +
                  Sjis(u"社内") + ".pem\r\ncharset=ISO-2022-JP\r\nbody\r\nsmtpuser=not a key\r\n"),
        std::string::npos)
        << text;
    // The password is never written to the request file in any form that contains it as text.
    EXPECT_EQ(text.find("secret-pw"), std::string::npos);
    // Neither line without its setting: the eleven parts alone.
    m.user.clear();
    m.caFile.clear();
    EXPECT_NE(
        zel::SendRequestText(m).find("\r\nReplay-To=Reply-To: \r\ncharset=ISO-2022-JP\r\nbody\r\n"),
        std::string::npos);
    // The connection security chosen goes along, before the body.
    m.security = "starttls";
    // Security is written when set, in the same place before the charset line.
    EXPECT_NE(
        zel::SendRequestText(m).find(
            "\r\nReplay-To=Reply-To: \r\nsecurity=starttls\r\ncharset=ISO-2022-JP\r\nbody\r\n"),
        std::string::npos);
}

// An empty path stays empty. An absolute path is kept. A relative path is joined to the program
// folder, which is given here with its trailing slash.
TEST(SendSettings, CaFileRelativeToTheProgramFolder) {
    EXPECT_EQ(zel::CaFilePath("", "/opt/zel/"), "");
    EXPECT_EQ(zel::CaFilePath("/etc/ca.pem", "/opt/zel/"), "/etc/ca.pem");
    EXPECT_EQ(zel::CaFilePath("certs/ca.pem", "/opt/zel/"), "/opt/zel/certs/ca.pem");
}

// The injected function supplies candidate numbers. The writer keeps drawing while a file of that
// number exists, so 5 is drawn twice, rejected twice because "5" exists, and then 7 is used. That
// makes exactly three draws, and the old file keeps its content.
TEST(SendRequest, NewFileNeverReplacesAnExistingNumber) {
    QTemporaryDir dir;
    const std::string d = dir.path().toStdString();
    WriteFile(d + "/5", "older request");
    int draws[] = {5, 5, 7};
    int next = 0;
    // The returned path is the folder plus "/" plus the chosen number.
    const std::string path = zel::WriteSendRequestFile(d, "new", [&] { return draws[next++]; });
    EXPECT_EQ(path, d + "/7");
    EXPECT_EQ(next, 3);
    EXPECT_EQ(ReadFile(d + "/5"), "older request");
    EXPECT_EQ(ReadFile(d + "/7"), "new");

    // A random name lands in range; a missing folder is an error.
    const std::string random = zel::WriteSendRequestFile(d, "r");
    const int n = std::stoi(random.substr(d.size() + 1));
    EXPECT_TRUE(n >= 0 && n <= 32767);
    // A folder that does not exist is an error, not a silent no-op.
    EXPECT_THROW(zel::WriteSendRequestFile(d + "/missing", "x"), zel::ZelError);
}

// Uses StoreTest's connection dm and its database for the mail and attachment tables.
class SentAttachment : public zeltest::StoreTest {};

// Each stored file is copied into TenpDir under the next rowfile number and gets an attachment row
// with encode "copy". The message's size grows by the file's length and its flag becomes 1. The
// existing row with rowfile 41 belongs to another message, yet numbering continues from it: 42,
// then 43.
TEST_F(SentAttachment, CopiesEachFileAndGrowsTheRow) {
    QTemporaryDir files, tenp;
    const std::string f = files.path().toStdString(), t = tenp.path().toStdString();
    const std::string name1 = Sjis(u"見積.txt");
    WriteFile(f + "/" + name1, "12345");
    WriteFile(f + "/b.bin", std::string("\0\x01\x02", 3));
    // Message 7 starts at size 10, flag 0.
    dm.ExecSql("insert into mail (m_id,d_id,s_id,size,flag) values (7,2,4,10,0)");
    dm.ExecSql(
        "insert into attachment (m_id,filename,encode,rowfile) values (1,'old','base64',41)");

    // The first file is five bytes long and has a Shift_JIS name.
    EXPECT_TRUE(zel::StoreSentAttachment(dm, 7, f + "/" + name1, t));
    // A file that cannot be read records nothing; the next one goes on.
    EXPECT_FALSE(zel::StoreSentAttachment(dm, 7, f + "/gone.txt", t));
    EXPECT_TRUE(zel::StoreSentAttachment(dm, 7, f + "/b.bin", t));

    // 10 + 5 + 3 = 18. The unreadable file in between added nothing.
    EXPECT_EQ(zeltest::Scalar(dm, "select concat(size,',',flag) from mail where m_id=7"), "18,1");
    EXPECT_EQ(zeltest::Scalar(dm,
                              "select group_concat(concat(rowfile,':',filename,':',encode) "
                              "order by rowfile) from attachment where m_id=7"),
              "42:" + name1 + ":copy,43:b.bin:copy");
    EXPECT_EQ(ReadFile(t + "/42"), "12345");
    EXPECT_EQ(ReadFile(t + "/43"), std::string("\0\x01\x02", 3));
    // Exactly two files: the failed attempt left no copy behind.
    EXPECT_EQ(QDir(tenp.path()).entryList(QDir::Files).size(), 2);
}

// Every failure leaves the store and TenpDir as they were: no row, no raw file, the size and
// flag unchanged; store failures throw, the rest give false.
TEST_F(SentAttachment, FailureRecordsNothing) {
    // Each case checks that nothing is left behind when the store call fails.
    QTemporaryDir files, tenp;
    const std::string f = files.path().toStdString(), t = tenp.path().toStdString();
    WriteFile(f + "/a.txt", "12345");
    struct Case {
        const char* what;
        std::string path, tenpDir;
        const char* breakStore;  // a statement run before, or nullptr
        bool throws;
        std::string row;  // size and flag of the message afterwards
    } cases[] = {
        {"unreadable file", f + "/gone.txt", t, nullptr, false, "10,0"},
        {"folder instead of a file", f, t, nullptr, false, "10,0"},
        {"no TenpDir", f + "/a.txt", t + "/missing", nullptr, false, "10,0"},
        {"message row gone", f + "/a.txt", t, "delete from mail", true, "<none>"},
        // The attachment row goes in; growing the size then fails.
        {"no mail table", f + "/a.txt", t, "rename table mail to mail_gone", true, "10,0"},
        {"no attachment table", f + "/a.txt", t, "rename table attachment to attachment_gone", true,
         "10,0"},
    };
    // Every case starts from a single message row of size 10, flag 0. Then breakStore removes that
    // row or renames a table away.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dm.ExecSql("delete from mail");
        dm.ExecSql("insert into mail (m_id,d_id,s_id,size,flag) values (7,2,4,10,0)");
        // The breaking statement runs after the fresh row is in place, so "delete from mail"
        // leaves no message at all.
        if (c.breakStore != nullptr) dm.ExecSql(c.breakStore);
        // Store failures must throw ZelError. File and folder failures must only return false.
        if (c.throws) {
            EXPECT_THROW(zel::StoreSentAttachment(dm, 7, c.path, c.tenpDir), zel::ZelError);
        } else {
            EXPECT_FALSE(zel::StoreSentAttachment(dm, 7, c.path, c.tenpDir));
        }
        // Both renames are undone whether or not this case made them, so the next case and the
        // checks below see both tables again.
        dm.ExecSql("rename table if exists mail_gone to mail");
        dm.ExecSql("rename table if exists attachment_gone to attachment");
        // 0 means a throwing call left no transaction open on the connection.
        EXPECT_EQ(zeltest::Scalar(dm, "select @@in_transaction"), "0");
        // The attachment row added in the "no mail table" case must be gone too.
        EXPECT_EQ(zeltest::Scalar(dm, "select count(*) from attachment"), "0");
        EXPECT_EQ(QDir(tenp.path()).entryList(QDir::Files), QStringList());
        // The message row must keep size 10 and flag 0, or be absent in the case that deleted it.
        EXPECT_EQ(zeltest::Scalar(dm, "select concat(size,',',flag) from mail"), c.row);
    }
    // The connection goes on working.
    dm.ExecSql("delete from mail");
    dm.ExecSql("insert into mail (m_id,d_id,s_id,size,flag) values (7,2,4,10,0)");
    // After all the failures, the same connection must still store a file: 10 + 5 = 15, flag 1,
    // and one file in TenpDir.
    EXPECT_TRUE(zel::StoreSentAttachment(dm, 7, f + "/a.txt", t));
    EXPECT_EQ(zeltest::Scalar(dm, "select concat(size,',',flag) from mail"), "15,1");
    EXPECT_EQ(QDir(tenp.path()).entryList(QDir::Files).size(), 1);
}

// ---- SMTP against the private receiver ----

using zeltest::Env;

// A port that refuses connections (bound once, then closed).
int ClosedPort() {
    // Binding to port 0 lets the system choose a free loopback port. Reading it back and then
    // closing the socket leaves a port with no listener, so a connect to it is refused.
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(s);
    return ntohs(a.sin_port);
}

// Skips unless the receiver's port and output folder are set. The receiver writes each message
// there as a .eml file, and the reader script expects a .json file of the envelope beside it.
class SmtpSend : public ::testing::Test {
  protected:
    void SetUp() override {
        port_ = Env("ZEL_TEST_SMTP_PORT");
        out_ = Env("ZEL_TEST_SMTP_OUT");
        if (port_.empty() || out_.empty()) GTEST_SKIP() << "ZEL_TEST_SMTP_PORT is not set";
    }
    // Lists the .eml files, sorted by name, so two listings can be compared as equal.
    QStringList Received() const {
        return QDir(QString::fromStdString(out_))
            .entryList({QStringLiteral("*.eml")}, QDir::Files, QDir::Name);
    }
    // Sends m and gives what Python's email package reads from the one message received (and
    // in raw the message as the send gave it back).
    QJsonObject SendAndRead(zel::OutgoingMail m, std::string* raw = nullptr) {
        // The new message is found as the difference between the listings before and after the
        // send, so files from earlier tests do not matter.
        const QStringList before = Received();
        // Host and port are filled in only when empty, so a message that sets its own keeps them.
        if (m.host.empty()) m.host = "127.0.0.1";
        if (m.port.empty()) m.port = port_;
        // SendSmtp returns the message as it was sent. The check below compares it byte for byte
        // with the file the receiver stored.
        const std::string sent = zel::SendSmtp(m);
        QStringList after = Received();
        for (const QString& f : before) after.removeAll(f);
        // Exactly one new message is expected. With none, the function returns an empty object and
        // the caller's checks fail.
        EXPECT_EQ(after.size(), 1);
        if (after.isEmpty()) return {};
        const QString eml = QString::fromStdString(out_) + QStringLiteral("/") + after.front();
        // What the send gives back, kept as the sent message's original, is what arrived.
        EXPECT_EQ(sent, ReadFile(eml.toStdString()));
        if (raw) *raw = sent;
        // The script is passed with -c and the .eml path becomes its sys.argv[1].
        QProcess py;
        py.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"), QString::fromUtf8(kReader), eml});
        // If Python does not finish within 30 s, the exit-code check and the JSON parse fail
        // instead of the test waiting forever.
        py.waitForFinished(30000);
        const QByteArray json = py.readAllStandardOutput();
        EXPECT_EQ(py.exitCode(), 0) << py.readAllStandardError().toStdString();
        return QJsonDocument::fromJson(json).object();
    }

    // The script prints one JSON object. It holds the headers as parsed under policy.default, each
    // attachment's encoded-word name, its RFC 2231 name and its decoded bytes as hex. From the
    // envelope file (the .eml path with .json in place of .eml) it adds MAIL FROM, the RCPT TO
    // list, and whether TLS and AUTH were used.
    static constexpr const char* kReader = R"PY(
import email, email.header, email.policy, json, re, sys, urllib.parse
path = sys.argv[1]
raw = open(path, "rb").read()
msg = email.message_from_bytes(raw, policy=email.policy.default)

def names(part):
    # The encoded-word name, and the RFC 2231 one.
    plain = part.get_param("filename", header="content-disposition")
    words = "".join(b.decode(c or "ascii") if isinstance(b, bytes) else b
                    for b, c in email.header.decode_header(plain))
    star = re.search(r"filename\*=UTF-8''([^;\s]+)", part["Content-Disposition"])
    return words, urllib.parse.unquote(star.group(1), "utf-8") if star else None

env = json.load(open(path[:-4] + ".json"))
body = msg.get_body(("plain",))
out = {
    "subject": str(msg["Subject"]),
    "from_name": msg["From"].addresses[0].display_name,
    "from_addr": msg["From"].addresses[0].addr_spec,
    "to": [a.addr_spec for a in msg["To"].addresses] if msg["To"] else [],
    "cc": [a.addr_spec for a in msg["Cc"].addresses] if msg["Cc"] else [],
    "reply_to": msg["Reply-To"] is not None,
    "bcc_header": msg["Bcc"] is not None,
    "mailer": str(msg["X-Mailer"]),
    "has_date": msg["Date"] is not None and msg["Message-ID"] is not None,
    "charset": body.get_content_charset(),
    "body": body.get_content(),
    "attachments": [{"name": names(p)[0], "name2231": names(p)[1],
                     "hex": p.get_payload(decode=True).hex()}
                    for p in email.message_from_bytes(raw).walk()
                    if p.get_content_disposition() == "attachment"],
    "mail_from": env["mail_from"],
    "rcpt_tos": env["rcpt_tos"],
    "tls": env.get("tls", False),
    "auth": env.get("auth"),
}
print(json.dumps(out))
)PY";

    // port_ is the plain SMTP receiver's port and out_ is the folder where received messages land.
    std::string port_, out_;
};

// Builds a QString from UTF-16 literals for comparison with the decoded JSON strings.
QString U(std::u16string_view s) { return QString::fromStdU16String(std::u16string(s)); }

// The subject's brackets come back widened because the header encoder replaces them inside encoded
// words. The attachment name keeps its ASCII brackets. The body's lone "." line must survive the
// SMTP transfer intact. Bcc must appear among the envelope recipients but not in the headers.
TEST_F(SmtpSend, ReceivedMessageReadsBackWithEveryField) {
    QTemporaryDir files;
    const std::string f = files.path().toStdString();
    const std::string attName = Sjis(u"見積(案).txt");
    WriteFile(f + "/" + attName, "hello\r\n");
    // Binary content with a NUL and a 0xFF byte, so the attachment encoding must be byte exact.
    const std::string binary("\0\xFF\x10zz", 5);
    WriteFile(f + "/data.bin", binary);

    zel::OutgoingMail m;
    m.subject = Sjis(u"会議の件(再送)");
    // The To list mixes a Japanese display name with a blank in it and a quoted ASCII name that
    // contains a comma.
    m.to = Sjis(u"山田 太郎") + " <yamada@x.jp>, \"Sato, H\" <sato@x.jp>";
    m.cc = "cc@x.jp";
    m.bcc = "hidden@x.jp";
    m.from = Sjis(u"鈴木") + " <suzuki@x.jp>";
    m.replyTo = "";
    // The middle line is a single "." followed by CR LF.
    m.body = Sjis(u"本文です。\r\n") + ".\r\n" + Sjis(u"以上");
    m.attachments = {f + "/" + attName, f + "/data.bin"};
    std::string raw;
    const QJsonObject r = SendAndRead(m, &raw);

    EXPECT_EQ(r[u"subject"].toString(), U(u"会議の件（再送）"));
    EXPECT_EQ(r[u"from_name"].toString(), U(u"鈴木"));
    EXPECT_EQ(r[u"from_addr"].toString(), QStringLiteral("suzuki@x.jp"));
    EXPECT_EQ(r[u"to"].toArray(),
              (QJsonArray{QStringLiteral("yamada@x.jp"), QStringLiteral("sato@x.jp")}));
    EXPECT_EQ(r[u"cc"].toArray(), QJsonArray{QStringLiteral("cc@x.jp")});
    EXPECT_FALSE(r[u"reply_to"].toBool());
    EXPECT_FALSE(r[u"bcc_header"].toBool());
    EXPECT_EQ(r[u"mailer"].toString(), QStringLiteral("mail"));
    EXPECT_TRUE(r[u"has_date"].toBool());
    EXPECT_EQ(r[u"charset"].toString(), QStringLiteral("iso-2022-jp"));
    // The body comes back with its CR LF line ends and without any trailing line break added.
    EXPECT_EQ(r[u"body"].toString(), U(u"本文です。\r\n.\r\n以上"));
    const QJsonArray att = r[u"attachments"].toArray();
    ASSERT_EQ(att.size(), 2);
    EXPECT_EQ(att[0].toObject()[u"name"].toString(), U(u"見積(案).txt"));
    EXPECT_EQ(att[0].toObject()[u"name2231"].toString(), U(u"見積(案).txt"));
    EXPECT_EQ(att[0].toObject()[u"hex"].toString(), QStringLiteral("68656c6c6f0d0a"));
    EXPECT_EQ(att[1].toObject()[u"name"].toString(), QStringLiteral("data.bin"));
    EXPECT_EQ(att[1].toObject()[u"hex"].toString(), QStringLiteral("00ff107a7a"));
    // The envelope sender is the From address without its display name.
    EXPECT_EQ(r[u"mail_from"].toString(), QStringLiteral("suzuki@x.jp"));
    // The envelope recipients are To, then Cc, then Bcc, in that order.
    EXPECT_EQ(r[u"rcpt_tos"].toArray(),
              (QJsonArray{QStringLiteral("yamada@x.jp"), QStringLiteral("sato@x.jp"),
                          QStringLiteral("cc@x.jp"), QStringLiteral("hidden@x.jp")}));

    // On the wire: 7-bit only, no Bcc, the subject's brackets only inside its encoded word.
    for (unsigned char c : raw) ASSERT_LT(c, 0x80);
    EXPECT_EQ(raw.find("hidden@"), std::string::npos);
    // Takes only the Subject line up to its first CR LF. A "(" there would mean a bracket sits
    // outside the encoded word.
    const std::size_t subj = raw.find("Subject: ");
    const std::string subjectLine = raw.substr(subj, raw.find("\r\n", subj) - subj);
    EXPECT_EQ(subjectLine.find('('), std::string::npos) << subjectLine;
}

// An ASCII display name goes out as given. A Reply-To header appears only when replyTo is set, and
// the recipients come from To alone.
TEST_F(SmtpSend, ReplyToAndAsciiFromAsGiven) {
    zel::OutgoingMail m;
    m.subject = "plain";
    m.to = "a@x.jp";
    m.from = "Taro <t@x.jp>";
    m.replyTo = "back@x.jp";
    m.body = "";
    const QJsonObject r = SendAndRead(m);
    EXPECT_EQ(r[u"from_name"].toString(), QStringLiteral("Taro"));
    EXPECT_TRUE(r[u"reply_to"].toBool());
    EXPECT_EQ(r[u"rcpt_tos"].toArray(), QJsonArray{QStringLiteral("a@x.jp")});
}

// Each failure must throw before anything reaches the receiver. The final listing must equal the
// one taken before the first attempt.
TEST_F(SmtpSend, FailuresSendNothing) {
    zel::OutgoingMail m;
    m.subject = "x";
    m.to = "a@x.jp";
    m.from = "t@x.jp";
    m.host = "127.0.0.1";
    const QStringList before = Received();

    // Refused connection.
    m.port = std::to_string(ClosedPort());
    EXPECT_THROW(zel::SendSmtp(m), zel::ZelError) << "refused connection";
    // A port that is not a number.
    m.port = "25x";
    EXPECT_THROW(zel::SendSmtp(m), zel::ZelError) << "port not a number";
    m.port = port_;
    // An attachment that cannot be read fails the whole send; nothing is sent without it.
    m.attachments = {"/nonexistent/file"};
    EXPECT_THROW(zel::SendSmtp(m), zel::ZelError) << "unreadable attachment";
    m.attachments.clear();
    // A To with no address and then an empty To both fail at address parsing.
    m.to = "Taro";
    EXPECT_THROW(zel::SendSmtp(m), zel::ZelError) << "no address";
    m.to = "";
    EXPECT_THROW(zel::SendSmtp(m), zel::ZelError) << "no recipient";
    EXPECT_EQ(Received(), before);
}

// Setting a user name makes TLS mandatory. The error text starts with kSendFailed, a line break
// and kTlsRequired, and never contains the password.
TEST_F(SmtpSend, LoginIsNeverMadeOverPlainText) {
    // This receiver offers no STARTTLS: with a user name nothing may go out at all.
    zel::OutgoingMail m;
    m.subject = "x";
    m.to = "a@x.jp";
    m.from = "t@x.jp";
    m.host = "127.0.0.1";
    m.port = port_;
    m.user = "zeltest";
    m.password = "zel-pass:1";
    const QStringList before = Received();
    try {
        // Reaching the line after this call means the message went out in plain text.
        zel::SendSmtp(m);
        ADD_FAILURE() << "sent without TLS";
    } catch (const zel::ZelError& error) {
        const std::string what = error.what();
        EXPECT_TRUE(
            what.starts_with(std::string(zel::text::kSendFailed) + "\n" + zel::text::kTlsRequired))
            << what;
        EXPECT_EQ(what.find("zel-pass"), std::string::npos);
    }
    EXPECT_EQ(Received(), before);
}

// STARTTLS chosen (SmtpSecurity) and a server that does not offer it, as when someone between
// strikes it from the answer: nothing goes out, login or not. Plain text only when chosen.
TEST_F(SmtpSend, ChosenStartTlsIsRequiredEvenWithoutALogin) {
    zel::OutgoingMail m;
    m.subject = "x";
    m.to = "a@x.jp";
    m.from = "t@x.jp";
    m.host = "127.0.0.1";
    m.port = port_;
    const QStringList before = Received();
    // Both "starttls" and "tls" must fail against a receiver that speaks plain SMTP only.
    for (const char* security : {"starttls", "tls"}) {
        SCOPED_TRACE(security);
        m.security = security;
        EXPECT_THROW(zel::SendSmtp(m), zel::ZelError);
    }
    // Repeats the STARTTLS choice to check that the error's reason is kTlsRequired.
    m.security = "starttls";
    try {
        zel::SendSmtp(m);
    } catch (const zel::ZelError& error) {
        EXPECT_TRUE(
            std::string(error.what())
                .starts_with(std::string(zel::text::kSendFailed) + "\n" + zel::text::kTlsRequired))
            << error.what();
    }
    EXPECT_EQ(Received(), before);
    // "none" is the only choice that sends here, and it delivers to the one recipient.
    m.security = "none";
    EXPECT_EQ(SendAndRead(m)[u"rcpt_tos"].toArray(), QJsonArray{QStringLiteral("a@x.jp")});
}

// The TLS receiver: STARTTLS on one port, TLS from the start on the other, both with AUTH for
// the account "zeltest" / "zel-pass:1" (scripts/smtpd.sh).
class SmtpTls : public SmtpSend {
  protected:
    // Does not call SmtpSend::SetUp, so port_ stays empty. out_ points at the TLS receiver's
    // folder, so Received and SendAndRead read from there. Every message from Mail sets its own
    // port.
    void SetUp() override {
        starttls_ = Env("ZEL_TEST_SMTP_STARTTLS_PORT");
        smtps_ = Env("ZEL_TEST_SMTPS_PORT");
        out_ = Env("ZEL_TEST_SMTP_TLS_OUT");
        const std::string certs = Env("ZEL_TEST_CA_DIR");
        if (starttls_.empty() || smtps_.empty() || out_.empty() || certs.empty())
            GTEST_SKIP() << "ZEL_TEST_SMTP_STARTTLS_PORT, ZEL_TEST_SMTPS_PORT, "
                            "ZEL_TEST_SMTP_TLS_OUT or ZEL_TEST_CA_DIR is not set";
        // The test authority's certificate. Mail passes it as caFile so the receiver's certificate
        // can be checked.
        ca_ = certs + "/ca.pem";
    }
    // A message to the receiver's port, STARTTLS or TLS from the start, as the test user.
    zel::OutgoingMail Mail(bool fromStart) const {
        zel::OutgoingMail m;
        m.subject = Sjis(u"暗号化の件");
        m.to = "a@x.jp";
        m.from = "t@x.jp";
        m.body = Sjis(u"本文");
        m.host = "127.0.0.1";
        m.port = fromStart ? smtps_ : starttls_;
        m.tlsFromStart = fromStart;
        m.user = "zeltest";
        m.password = "zel-pass:1";
        m.caFile = ca_;
        return m;
    }
    std::string starttls_, smtps_, ca_;
};

// Both ports must deliver over TLS with AUTH recorded as "zeltest", and the Japanese subject and
// body must decode exactly.
TEST_F(SmtpTls, LoginInsideTlsDelivers) {
    for (bool fromStart : {false, true}) {
        SCOPED_TRACE(fromStart ? "TLS from the start" : "STARTTLS");
        const QJsonObject r = SendAndRead(Mail(fromStart));
        EXPECT_TRUE(r[u"tls"].toBool());
        EXPECT_EQ(r[u"auth"].toString(), QStringLiteral("zeltest"));
        EXPECT_EQ(r[u"subject"].toString(), U(u"暗号化の件"));
        EXPECT_EQ(r[u"body"].toString(), U(u"本文\r\n"));
    }
    // The choice, not the port's number: TLS from the start on a port that is not 465.
    zel::OutgoingMail chosen = Mail(true);
    // Turns off tlsFromStart and selects "tls" instead, on the implicit-TLS port, which the case
    // text says is not 465.
    chosen.tlsFromStart = false;
    chosen.security = "tls";
    EXPECT_TRUE(SendAndRead(chosen)[u"tls"].toBool());
    // Without a user name STARTTLS is taken all the same when offered.
    zel::OutgoingMail m = Mail(false);
    m.user.clear();
    m.password.clear();
    // With no login, the envelope still shows TLS and no AUTH (null).
    const QJsonObject r = SendAndRead(m);
    EXPECT_TRUE(r[u"tls"].toBool());
    EXPECT_TRUE(r[u"auth"].isNull());
}

// Whether the server offered STARTTLS, told also when the send fails afterwards.
TEST_F(SmtpTls, TellsWhetherStartTlsWasOffered) {
    zel::OutgoingMail m = Mail(false);
    m.user.clear();
    m.password.clear();
    bool offered = false;
    // The third argument receives whether STARTTLS was offered. The second argument is left as {}.
    zel::SendSmtp(m, {}, &offered);
    EXPECT_TRUE(offered);
    m.to = "Taro";  // no recipient: fails before any connection
    EXPECT_THROW(zel::SendSmtp(m, {}, &offered), zel::ZelError);
    // offered is reset to false when the send fails before connecting, not left over from the
    // previous call.
    EXPECT_FALSE(offered);
    m.to = "a@x.jp";
    m.password = "wrong";
    m.user = "zeltest";
    // A refused login still reports that STARTTLS was offered, since the offer came before the
    // login.
    EXPECT_THROW(zel::SendSmtp(m, {}, &offered), zel::ZelError);
    EXPECT_TRUE(offered);
    // Checked against the plain receiver only when its port is set. That receiver offers no
    // STARTTLS.
    const std::string plain = Env("ZEL_TEST_SMTP_PORT");
    if (plain.empty()) return;
    m = Mail(false);
    m.user.clear();
    m.port = plain;
    zel::SendSmtp(m, {}, &offered);
    EXPECT_FALSE(offered);
}

// Each case changes one thing in a working message. The send must fail with kSendFailed, a line
// break and the case's reason, with no password in the text and no new message.
TEST_F(SmtpTls, RefusedWithTheReasonAndNothingArrives) {
    struct Case {
        const char* what;
        bool fromStart;
        std::function<void(zel::OutgoingMail&)> change;
        const char* reason;
    };
    const Case cases[] = {
        {"wrong password", false, [](zel::OutgoingMail& m) { m.password = "wrong"; },
         zel::text::kLoginDenied},
        {"wrong password, TLS from the start", true,
         [](zel::OutgoingMail& m) { m.password = "wrong"; }, zel::text::kLoginDenied},
        // The certificate is for 127.0.0.1 only.
        {"wrong host name", false, [](zel::OutgoingMail& m) { m.host = "localhost"; },
         zel::text::kCertWrongHost},
        {"wrong host name, TLS from the start", true,
         [](zel::OutgoingMail& m) { m.host = "localhost"; }, zel::text::kCertWrongHost},
        // Without the test authority the certificate chains to nothing the system trusts.
        {"untrusted", true, [](zel::OutgoingMail& m) { m.caFile.clear(); },
         zel::text::kCertNotTrusted},
        // STARTTLS merely offered, no login asked for: a failed check is no reason to go on
        // in plain text.
        {"untrusted after STARTTLS without a login", false,
         [](zel::OutgoingMail& m) {
             m.caFile.clear();
             m.user.clear();
         },
         zel::text::kCertNotTrusted},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        zel::OutgoingMail m = Mail(c.fromStart);
        c.change(m);
        const QStringList before = Received();
        try {
            // Explicit SmtpLimits are passed for these failing conversations.
            zel::SendSmtp(m, zel::SmtpLimits{5, 10});
            ADD_FAILURE() << "sent";
        } catch (const zel::ZelError& error) {
            const std::string what = error.what();
            EXPECT_TRUE(what.starts_with(std::string(zel::text::kSendFailed) + "\n" + c.reason))
                << what;
            EXPECT_EQ(what.find("zel-pass"), std::string::npos);
        }
        EXPECT_EQ(Received(), before);
    }
}

// The CA file is checked before any connection. A missing file gives kCaFileUnreadable, and a file
// without a certificate gives kCaFileEmpty. The closed port means an attempt to connect would fail
// with a different reason.
TEST(SmtpCaFile, UnreadableOrEmptyFailsBeforeConnecting) {
    QTemporaryDir dir;
    const std::string notPem = dir.path().toStdString() + "/notes.pem";
    WriteFile(notPem, "no certificate here\n");
    zel::OutgoingMail m;
    m.host = "127.0.0.1";
    m.port = std::to_string(ClosedPort());  // reached only if the file were taken
    m.to = "a@x.jp";
    m.from = "t@x.jp";
    const std::pair<std::string, const char*> cases[] = {
        {dir.path().toStdString() + "/missing.pem", zel::text::kCaFileUnreadable},
        {notPem, zel::text::kCaFileEmpty}};
    // Each file is tried with the same message, and only the reason line is compared.
    for (const auto& [file, reason] : cases) {
        m.caFile = file;
        try {
            zel::SendSmtp(m);
            ADD_FAILURE() << file;
        } catch (const zel::ZelError& error) {
            EXPECT_TRUE(std::string(error.what())
                            .starts_with(std::string(zel::text::kSendFailed) + "\n" + reason))
                << error.what();
        }
    }
}

// What other readers make of sent mail: Python's email package (policy default) and a strict
// decode by the announced charset must both give back every header and the body as typed.
TEST_F(SmtpSend, OtherReadersReadHeadersAndBodyExactly) {
    // The script reports each value twice, once under policy.default and once by a strict decode
    // with the declared charset. It also reports header line and encoded-word lengths, whether JIS
    // Roman escapes or 8-bit bytes appear, the parser's defect count, the threading headers, and
    // whether Date parses and starts with a weekday.
    static constexpr const char* kStrict = R"PY(
import email, email.header, email.policy, json, sys
raw = open(sys.argv[1], "rb").read()
msg = email.message_from_bytes(raw, policy=email.policy.default)
head = raw.split(b"\r\n\r\n", 1)[0].decode("ascii")
def strict(name):
    value = email.message_from_bytes(raw)[name]
    return "".join(b.decode(c or "ascii", "strict") if isinstance(b, bytes) else b
                   for b, c in email.header.decode_header(value))
body = msg.get_body(("plain",))
charset = body.get_content_charset()
print(json.dumps({
    "subject": str(msg["Subject"]),
    "subject_strict": strict("Subject"),
    "from_name": msg["From"].addresses[0].display_name,
    "to_names": [a.display_name for a in msg["To"].addresses],
    "to_addrs": [a.addr_spec for a in msg["To"].addresses],
    "charset": charset,
    "cte": body["Content-Transfer-Encoding"],
    "body": body.get_content(),
    "body_strict": body.get_payload(decode=True).decode(charset, "strict"),
    "longest_header_line": max(len(l) for l in head.split("\r\n")),
    "longest_word": max([len(w) for w in __import__("re").findall(r"=\?[^?]+\?[bB]\?[^?]*\?=", head)] or [0]),
    "jis_roman": b"\x1b(J" in raw,
    "eight_bit": any(b >= 0x80 for b in raw),
    "defects": sum(len(p.defects) for p in msg.walk()),
    "in_reply_to": str(msg["In-Reply-To"] or ""),
    "references": str(msg["References"] or ""),
    "message_id": str(msg["Message-ID"] or ""),
    "has_date": msg["Date"] is not None and msg["Date"].datetime is not None
                and str(msg["Date"])[:3] in ("Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"),
}))
)PY";
    // 40 repetitions of five characters make a 200-character subject, which must be folded across
    // several encoded words.
    std::u16string longSubject;
    for (int i = 0; i < 40; ++i) longSubject += u"長い件名の";
    std::u16string manyNames;
    std::u16string manyNamesRead;
    for (int i = 0; i < 12; ++i)
        manyNames += u"山田 太郎 <y" + std::u16string(1, u'a' + i) + u"@x.jp>, ";
    struct Case {
        const char* what;
        std::u16string subject, name, to, body;
        const char* charset;
        std::u16string subjectRead;  // empty: the subject as typed
        std::u16string bodyRead;     // empty: the body as typed
    };
    // The charset follows the content. Text within JIS X 0208 goes as iso-2022-jp, and text with
    // code page 932 extras such as circled digits goes as utf-8. Only the wave-dash case and the
    // bracket case read back differently from what was typed.
    const Case cases[] = {
        {"JIS X 0208 only: ISO-2022-JP", u"資料v2について", u"鈴木 一郎", u"山田 <y@x.jp>",
         u"本文~です\\\r\nC:\\dir~1 は ～ ですね。\r\n", "iso-2022-jp", u"",
         // JIS X 0208's wave dash, as every ISO-2022-JP reader maps it.
         u"本文~です\\\r\nC:\\dir~1 は 〜 ですね。\r\n"},
        {"brackets widened in the subject", u"会議(再送)", u"鈴木", u"a@x.jp", u"x\r\n",
         "iso-2022-jp", u"会議（再送）"},
        {"code page 932 extras: UTF-8, as typed", u"①㈱髙﨑 ～ 会議 ｶﾞ", u"髙橋 﨑",
         u"德永 <t@x.jp>", u"髙橋様\r\n①②③ ㈱ ～ ｱｲｳ\r\n", "utf-8", u""},
        {"a long subject and many names", longSubject, u"鈴木", manyNames + u"b@x.jp", u"本文\r\n",
         "iso-2022-jp", u""},
        {"a long subject in UTF-8", u"①" + longSubject, u"鈴木", u"a@x.jp", u"本文\r\n", "utf-8",
         u""},
    };
    for (const Case& c : cases) {
        zel::OutgoingMail m;
        // Sjis converts the UTF-16 test text into the Shift_JIS the composer works in.
        m.subject = Sjis(c.subject);
        m.from = Sjis(c.name) + " <me@sender.example>";
        m.to = Sjis(c.to);
        m.body = Sjis(c.body);
        // The threading headers are set on every case so each one can check that they pass through
        // unchanged.
        m.inReplyTo = "<parent@x.jp>";
        m.references = "<root@x.jp> <parent@x.jp>";
        const QStringList before = Received();
        m.host = "127.0.0.1";
        m.port = port_;
        zel::SendSmtp(m);
        QStringList after = Received();
        for (const QString& f : before) after.removeAll(f);
        ASSERT_EQ(after.size(), 1) << c.what;
        QProcess py;
        py.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"), QString::fromUtf8(kStrict),
                  QString::fromStdString(out_) + QStringLiteral("/") + after.front()});
        py.waitForFinished(30000);
        ASSERT_EQ(py.exitCode(), 0) << c.what << py.readAllStandardError().toStdString();
        const QJsonObject r = QJsonDocument::fromJson(py.readAllStandardOutput()).object();
        // An empty subjectRead means the subject is expected back exactly as typed.
        const QString subject = U(c.subjectRead.empty() ? c.subject : c.subjectRead);
        EXPECT_EQ(r[u"subject"].toString(), subject) << c.what;
        EXPECT_EQ(r[u"subject_strict"].toString(), subject) << c.what;
        EXPECT_EQ(r[u"from_name"].toString(), U(c.name)) << c.what;
        EXPECT_EQ(r[u"charset"].toString(), QString::fromLatin1(c.charset)) << c.what;
        const QString body = U(c.bodyRead.empty() ? c.body : c.bodyRead);
        EXPECT_EQ(r[u"body"].toString(), body) << c.what;
        EXPECT_EQ(r[u"body_strict"].toString(), body) << c.what;
        // 78 and 75 are the line and encoded-word length limits of RFC 5322 and RFC 2047.
        EXPECT_LE(r[u"longest_header_line"].toInt(), 78) << c.what;
        EXPECT_LE(r[u"longest_word"].toInt(), 75) << c.what;
        EXPECT_FALSE(r[u"jis_roman"].toBool()) << c.what;
        // Both charsets must travel as 7-bit text, so UTF-8 is sent in an ASCII transfer encoding.
        EXPECT_FALSE(r[u"eight_bit"].toBool()) << c.what;
        EXPECT_EQ(r[u"defects"].toInt(), 0) << c.what;
        EXPECT_EQ(r[u"in_reply_to"].toString(), QStringLiteral("<parent@x.jp>")) << c.what;
        EXPECT_EQ(r[u"references"].toString(), QStringLiteral("<root@x.jp> <parent@x.jp>"))
            << c.what;
        // The Message-ID takes its domain from the From address, here sender.example.
        EXPECT_TRUE(r[u"message_id"].toString().endsWith(QStringLiteral("@sender.example>")))
            << c.what;
        EXPECT_TRUE(r[u"has_date"].toBool()) << c.what;
        // The display-name checks apply only to the cases whose To holds names.
        if (c.to == u"山田 <y@x.jp>") {
            EXPECT_EQ(r[u"to_names"].toArray(), QJsonArray{U(u"山田")});
        }
        if (c.to.starts_with(u"山田 太郎")) {
            // 12 + 1 = 13 addresses, and the first display name must survive the folding of a long
            // To.
            EXPECT_EQ(r[u"to_addrs"].toArray().size(), 13) << c.what;
            EXPECT_EQ(r[u"to_names"].toArray().first().toString(), U(u"山田 太郎")) << c.what;
        }
    }
}

// A server that answers a byte at a time, never pausing long enough for the per-reply limit,
// is cut off by the whole conversation's limit.
TEST(SmtpTrickle, WholeSendHasALimit) {
    // The server thread sends one byte every 50 ms as an endless run of "220-" continuation lines.
    // No single wait reaches the per-reply limit, so only the whole-send limit can end the send.
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(::listen(s, 4), 0);
    socklen_t len = sizeof a;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    // Tells the server thread to stop writing once the send has returned.
    std::atomic<bool> stop{false};
    std::thread server([&] {
        const int c = ::accept(s, nullptr, nullptr);
        if (c < 0) return;
        // An endless greeting: "220-" lines, one byte every 50 ms.
        const std::string line = "220-wait\r\n";
        // Stops when told, or when a send fails because the client has closed.
        for (std::size_t i = 0; !stop; ++i) {
            if (::send(c, &line[i % line.size()], 1, MSG_NOSIGNAL) != 1) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ::close(c);
    });
    zel::OutgoingMail m;
    m.host = "127.0.0.1";
    m.port = std::to_string(ntohs(a.sin_port));
    m.to = "a@x.jp";
    m.from = "t@x.jp";
    // wholeBaseMs is set to 1500 ms for the whole send. The throw must come after at least 1.4 s,
    // which shows this limit ended it, and within 5 s.
    zel::SmtpLimits limits{2, 5};
    limits.wholeBaseMs = 1500;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(zel::SendSmtp(m, limits), zel::ZelError);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, std::chrono::milliseconds(1400));
    EXPECT_LT(took, std::chrono::seconds(5));
    // Setting stop and then shutting down the listener lets an accept still waiting return, so
    // join cannot block.
    stop = true;
    ::shutdown(s, SHUT_RDWR);
    server.join();
    ::close(s);
}

// A small SMTP server of the test's own that refuses at one command with the given reply (CR LF
// between its lines); every other command gets "250 ok", DATA "354".
class RefusingSmtp {
  public:
    // Binds an ephemeral loopback port and starts Serve right away. The port is known before the
    // thread starts, so Port() is valid as soon as the constructor returns.
    RefusingSmtp(std::string refusedCommand, std::string reply)
        : command_(std::move(refusedCommand)), reply_(std::move(reply)) {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(listener_, 4);
        socklen_t len = sizeof a;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { Serve(); });
    }
    // Shutting down the listener wakes an accept that never got a client. Serve's receive timeout
    // bounds how long join waits after a client goes quiet.
    ~RefusingSmtp() {
        ::shutdown(listener_, SHUT_RDWR);
        thread_.join();
        ::close(listener_);
    }
    // The ephemeral port chosen at bind time, for the message's port field.
    int Port() const { return port_; }

  private:
    // Serves a single connection and then returns, so each RefusingSmtp handles one send.
    void Serve() {
        const int c = ::accept(listener_, nullptr, nullptr);
        if (c < 0) return;
        // A 5 s receive timeout makes recv return and the loop end if the client stops talking
        // without closing.
        timeval t{5, 0};
        ::setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &t, sizeof t);
        const auto say = [c](const std::string& text) {
            ::send(c, text.data(), text.size(), MSG_NOSIGNAL);
        };
        say("220 test ESMTP\r\n");
        std::string in;
        bool data = false;
        // Input is split at LF, so each line keeps its CR. A partial line stays in the buffer
        // until the rest arrives.
        for (char buf[4096];;) {
            const ssize_t n = ::recv(c, buf, sizeof buf, 0);
            if (n <= 0) break;
            in.append(buf, static_cast<std::size_t>(n));
            for (std::size_t lf; (lf = in.find('\n')) != std::string::npos;) {
                const std::string line = in.substr(0, lf);
                in.erase(0, lf + 1);
                // During DATA only the terminating "." line matters. It gets reply_ when "." is
                // the refused command, and otherwise "250 queued".
                if (data) {
                    if (line != ".\r" && line != ".") continue;
                    data = false;
                    say(command_ == "." ? reply_ : "250 queued\r\n");
                    continue;
                }
                const std::string verb = line.substr(0, line.find_first_of(" :\r"));
                if (verb == command_) {
                    say(reply_);
                } else if (verb == "DATA") {
                    data = true;
                    say("354 go on\r\n");
                } else if (verb == "QUIT") {
                    say("221 bye\r\n");
                } else {
                    // EHLO gets a bare "250 ok" with no extensions, so no STARTTLS is offered. The
                    // test sets security to "none".
                    say("250 ok\r\n");
                }
            }
        }
        ::close(c);
    }

    // The verb to refuse, or "." for the end of the message text.
    std::string command_;
    // Sent as given, with its CR LF already included.
    std::string reply_;
    int listener_ = -1;
    int port_ = 0;
    std::thread thread_;
};

// A refused send says what the server said, whichever command it refused, in place of
// libcurl's words for it.
TEST(SmtpRefusal, ShowsTheServersReply) {
    // The prefix the error text puts before the server's own reply.
    const std::string said = zel::text::kServerReply;
    struct Case {
        const char* command;
        std::string reply;
        std::string shown;
    };
    // For the multi-line reply, each CR LF between lines becomes LF in the shown text and the
    // final CR LF is dropped.
    const std::vector<Case> cases = {
        {"MAIL", "553 5.7.1 sender not allowed\r\n", "553 5.7.1 sender not allowed"},
        {"RCPT", "550 5.1.1 <a@x.jp>: no such user\r\n", "550 5.1.1 <a@x.jp>: no such user"},
        {".", "554-5.7.1 message refused\r\n554 5.7.1 looks like spam\r\n",
         "554-5.7.1 message refused\n554 5.7.1 looks like spam"},
        {"DATA", "451 4.3.0 try again later\r\n", "451 4.3.0 try again later"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        RefusingSmtp server(c.command, c.reply);
        zel::OutgoingMail m;
        m.host = "127.0.0.1";
        m.port = std::to_string(server.Port());
        m.security = "none";
        m.to = "a@x.jp";
        m.from = "t@x.jp";
        m.subject = "hello";
        m.body = "body";
        try {
            // Explicit SmtpLimits of 5 and 5 for the conversation with the refusing server.
            zel::SendSmtp(m, zel::SmtpLimits{5, 5});
            ADD_FAILURE() << "sent";
        } catch (const zel::ZelError& e) {
            const std::string what = e.what();
            EXPECT_TRUE(what.starts_with(zel::text::kSendFailed)) << what;
            // The server's reply must appear right after the kServerReply prefix.
            EXPECT_NE(what.find(said + c.shown), std::string::npos) << what;
            // The library's own description of the reply must not be what is shown.
            EXPECT_EQ(what.find("Weird"), std::string::npos) << what;
        }
    }
}

// listen completes the TCP handshake without any accept, so the client connects but never gets a
// greeting. The SmtpLimits{2, 2} send must fail well within 10 s.
TEST(SmtpSilent, ServerThatNeverAnswersFailsInBoundedTime) {
    // A listening socket that is never accepted from: the connection completes, no greeting.
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(::listen(s, 4), 0);
    socklen_t len = sizeof a;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);

    zel::OutgoingMail m;
    m.host = "127.0.0.1";
    m.port = std::to_string(ntohs(a.sin_port));
    m.to = "a@x.jp";
    m.from = "t@x.jp";
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(zel::SendSmtp(m, zel::SmtpLimits{2, 2}), zel::ZelError);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    ::close(s);
}

}  // namespace
