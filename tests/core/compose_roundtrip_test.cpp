// Japanese text out and back in: a message composed in Shift_JIS is sent through the private
// SMTP receiver (ZEL_TEST_SMTP_PORT, ZEL_TEST_SMTP_OUT), the received bytes are delivered into
// the private Dovecot (ZEL_TEST_POP3_PORT, ZEL_TEST_POP3_DIR) and `zelctl fetch` stores them in
// the private MariaDB (ZEL_TEST_DB_SOCKET). Skipped unless all three servers are there.
//
// What is stored must be what the codec's conversion rules give for the composed text, and the
// test names every character that does not come back as it was composed.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QProcess>
#include <QString>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "../support/test_text.h"
#include "codec/codes.h"
#include "codec/cp932.h"
#include "codec/jconvert.h"
#include "core/compose/send.h"
#include "core/settings/password.h"
#include "store_fixture.h"

#ifndef ZEL_ZELCTL
#error "ZEL_ZELCTL names the zelctl executable"
#endif

namespace {

namespace fs = std::filesystem;
using zeltest::Scalar;
using zeltest::Sjis;

using zeltest::Env;

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The characters of Shift_JIS text, one string each (a lead byte with its trail byte).
std::vector<std::string> Chars(std::string_view sjis) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < sjis.size();) {
        const auto b = static_cast<unsigned char>(sjis[i]);
        const bool lead = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
        const std::size_t n = lead && i + 1 < sjis.size() ? 2 : 1;
        out.emplace_back(sjis.substr(i, n));
        i += n;
    }
    return out;
}

// The characters of composed that stored does not hold, in UTF-8, each once, in order.
std::string NotBack(std::string_view composed, std::string_view stored) {
    std::set<std::string> have;
    for (std::string& c : Chars(stored)) have.insert(std::move(c));
    std::set<std::string> named;
    std::string out;
    for (const std::string& c : Chars(composed)) {
        if (c == "\r" || c == "\n" || have.count(c) || !named.insert(c).second) continue;
        out += QString::fromStdU16String(cp932::ToUtf16(c)).toStdString();
    }
    return out;
}

// Shift_JIS text through 7-bit JIS and back, by the codec's rules.
std::string ThroughJis(std::string_view sjis) {
    return Jconvert::StrictConvertJCode(
        Jconvert::StrictConvertJCode(sjis, Jconvert::CODE_SJIS, Jconvert::CODE_JIS),
        Jconvert::CODE_JIS, Jconvert::CODE_SJIS);
}

class JapaneseRoundTrip : public ::testing::Test {
  protected:
    void SetUp() override {
        smtpPort_ = Env("ZEL_TEST_SMTP_PORT");
        smtpOut_ = Env("ZEL_TEST_SMTP_OUT");
        pop3Port_ = Env("ZEL_TEST_POP3_PORT");
        mailRoot_ = Env("ZEL_TEST_POP3_DIR");
        if (smtpPort_.empty() || smtpOut_.empty() || pop3Port_.empty() || mailRoot_.empty() ||
            zeltest::TestDbSocket().empty())
            GTEST_SKIP() << "the SMTP receiver, Dovecot or MariaDB is not named";
        char tmp[] = "/tmp/zel-roundtrip-XXXXXX";
        ASSERT_NE(mkdtemp(tmp), nullptr);
        work_ = tmp;
        user_ = "rt" + std::to_string(getpid());
        for (const char* sub : {"", "/new", "/cur", "/tmp"}) {
            fs::create_directories(mailRoot_ + "/" + user_ + sub);
            chmod((mailRoot_ + "/" + user_ + sub).c_str(), 0777);
        }
    }
    void TearDown() override {
        if (!work_.empty()) fs::remove_all(work_);
        if (!user_.empty()) fs::remove_all(mailRoot_ + "/" + user_);
    }

    // Sends m to the receiver and gives the bytes it received.
    std::string Send(zel::OutgoingMail m) {
        const QDir out(QString::fromStdString(smtpOut_));
        const QStringList before = out.entryList({QStringLiteral("*.eml")}, QDir::Files);
        m.host = "127.0.0.1";
        m.port = smtpPort_;
        zel::SendSmtp(m);
        QStringList after = out.entryList({QStringLiteral("*.eml")}, QDir::Files);
        for (const QString& f : before) after.removeAll(f);
        EXPECT_EQ(after.size(), 1);
        return after.isEmpty() ? "" : ReadFile(out.filePath(after.front()).toStdString());
    }

    void Deliver(const std::string& message) {
        const std::string name = "1700000000.M1P" + std::to_string(getpid()) + ".zelrt";
        const std::string tmp = mailRoot_ + "/" + user_ + "/tmp/" + name;
        {
            std::ofstream f(tmp, std::ios::binary);
            f << message;
        }
        chmod(tmp.c_str(), 0666);
        fs::rename(tmp, mailRoot_ + "/" + user_ + "/new/" + name);
    }

    // zelctl in a program folder of its own whose zel.ini names db and the test's mailbox;
    // runs `zelctl fetch` and gives its exit status.
    int Fetch(const zeltest::TestDatabase& db) {
        fs::copy_file(ZEL_ZELCTL, work_ + "/zelctl");
        fs::create_directories(work_ + "/log");
        fs::create_directories(work_ + "/tenp");
        const std::string account = "rt";
        std::ofstream ini(work_ + "/zel.ini", std::ios::binary);
        ini << "DBHost=" << db.Params().host << "\r\nDBName=" << db.Name()
            << "\r\nDBUser=" << db.Params().user << "\r\nPop0=" << account << "|127.0.0.1|" << user_
            << "|" << zel::ScramblePassword("secret123", zel::PasswordKey(account)) << "|"
            << pop3Port_ << "|0|0|\r\n";
        ini.close();
        QProcess p;
        p.start(QString::fromStdString(work_ + "/zelctl"), {QStringLiteral("fetch")});
        if (!p.waitForFinished(60000)) return -1;
        fetchOutput_ = (p.readAllStandardOutput() + p.readAllStandardError()).toStdString();
        return p.exitCode();
    }

    std::string smtpPort_, smtpOut_, pop3Port_, mailRoot_, work_, user_, fetchOutput_;
};

TEST_F(JapaneseRoundTrip, SentThroughSmtpAndFetchedBack) {
    zeltest::TestDatabase db;
    ASSERT_TRUE(db.RunInitScript().empty());

    // Kanji with 0x5C trail bytes, kana, half-width katakana with voiced marks, the code page
    // 932 extras ① and ㈱, full-width symbols.
    const std::string name = Sjis(u"表計算ｿﾌﾄ①㈱");
    zel::OutgoingMail m;
    m.subject = Sjis(u"会議の件①㈱ ﾃｽﾄﾀﾞﾊﾟ 予定表");
    m.from = name + " <sender@example.jp>";
    m.to = user_ + "@example.jp";
    m.body = Sjis(u"山田様\r\n\r\n㈱ソフトの表です。①ｱｲｳｴｵｶﾞｷﾞ\r\n～∥－￢ですね。\r\n");
    Deliver(Send(m));

    ASSERT_EQ(Fetch(db), 0) << fetchOutput_;
    zel::TDM1 dm;
    dm.ConnectDatabase(db.Params());
    ASSERT_EQ(Scalar(dm, "SELECT COUNT(*) FROM mail"), "1");
    const std::string subject = Scalar(dm, "SELECT subject FROM mail");
    const std::string from = Scalar(dm, "SELECT mailfrom FROM mail");
    const std::string body = Scalar(dm, "SELECT body FROM mail");

    // The codec's rules: half-width katakana travel as full-width (voiced marks merged); every
    // other character comes back as it was. The stored body starts at its first line.
    EXPECT_EQ(subject, ThroughJis(m.subject));
    EXPECT_EQ(subject, Sjis(u"会議の件①㈱ テストダパ 予定表"));
    EXPECT_EQ(from, ThroughJis(m.from));
    EXPECT_EQ(body, ThroughJis(m.body));

    // The characters that did not come back unchanged, by field.
    EXPECT_EQ(NotBack(m.subject, subject), "ﾃｽﾄﾀﾞﾊﾟ");
    EXPECT_EQ(NotBack(m.from, from), "ｿﾌﾄ");
    EXPECT_EQ(NotBack(m.body, body), "ｱｲｳｴｵｶﾞｷ");
}

}  // namespace
