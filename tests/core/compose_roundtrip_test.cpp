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
#include "codec/iso2022_out.h"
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
        fs::copy_file(ZEL_ZELCTL, work_ + "/zelctl", fs::copy_options::overwrite_existing);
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

// The code page 932 repertoire, its user area aside: every byte pair that code page 932 reads
// as a character, as Shift_JIS, one string per character.
std::vector<std::string> Repertoire() {
    std::vector<std::string> out;
    for (int lead = 0x81; lead <= 0xFC; ++lead) {
        if (lead >= 0xA0 && lead <= 0xDF) continue;
        if (lead >= 0xF0 && lead <= 0xF9) continue;  // the user area
        for (int trail = 0x40; trail <= 0xFC; ++trail) {
            if (trail == 0x7F) continue;
            const std::string c{static_cast<char>(lead), static_cast<char>(trail)};
            const std::u16string u = cp932::ToUtf16(c);
            if (u.size() == 1 && u[0] != 0xFFFD) out.push_back(c);
        }
    }
    return out;
}

// Joins characters into lines of at most 40 characters.
std::string Text(const std::vector<std::string>& chars, std::string_view lineEnd) {
    std::string out;
    for (std::size_t i = 0; i < chars.size(); ++i) {
        out += chars[i];
        if (!lineEnd.empty() && i % 40 == 39) out += lineEnd;
    }
    return out;
}

TEST_F(JapaneseRoundTrip, WholeRepertoireSentAndFetchedBack) {
    const std::vector<std::string> all = Repertoire();
    std::set<std::u16string> distinct;
    for (const std::string& c : all) distinct.insert(cp932::ToUtf16(c));
    ASSERT_EQ(distinct.size() + 63, 7389u);  // with the half-width katakana; some have two codes
    std::vector<std::string> jis, kana;
    for (const std::string& c : all)
        if (charset::IsJisX0208(static_cast<unsigned char>(c[0]), static_cast<unsigned char>(c[1])))
            jis.push_back(c);
    for (int k = 0xA1; k <= 0xDF; ++k) kana.emplace_back(1, static_cast<char>(k));
    ASSERT_EQ(jis.size(), 6879u);

    struct Case {
        const char* what;
        std::vector<std::string> chars;
        const char* charset;
    };
    std::vector<std::string> jisAndKana = jis;
    jisAndKana.insert(jisAndKana.end(), kana.begin(), kana.end());
    std::vector<std::string> everything = all;
    everything.insert(everything.end(), kana.begin(), kana.end());
    const Case cases[] = {
        {"JIS X 0208 and half-width katakana: ISO-2022-JP", jisAndKana, "ISO-2022-JP"},
        {"the whole repertoire: UTF-8", everything, "UTF-8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        zeltest::TestDatabase db;
        ASSERT_TRUE(db.RunInitScript().empty());
        zel::OutgoingMail m;
        m.subject = Text(c.chars, "");
        m.from = m.subject + " <sender@example.jp>";
        m.to = user_ + "@example.jp";
        m.body = "ASCII ~\\ !\"#$%&'()*+,-./:;<=>?@[]^_`{|}\r\n" + Text(c.chars, "\r\n") + "\r\n";
        const std::string sent = Send(m);
        ASSERT_NE(sent.find(std::string("charset=") + c.charset), std::string::npos);
        Deliver(sent);
        ASSERT_EQ(Fetch(db), 0) << fetchOutput_;
        fs::remove_all(mailRoot_ + "/" + user_ + "/cur");
        fs::create_directories(mailRoot_ + "/" + user_ + "/cur");
        chmod((mailRoot_ + "/" + user_ + "/cur").c_str(), 0777);

        zel::TDM1 dm;
        dm.ConnectDatabase(db.Params());
        ASSERT_EQ(Scalar(dm, "SELECT COUNT(*) FROM mail"), "1");
        const std::string subject = Scalar(dm, "SELECT subject FROM mail");
        const std::string from = Scalar(dm, "SELECT mailfrom FROM mail");
        const std::string body = Scalar(dm, "SELECT body FROM mail");

        if (std::string_view(c.charset) == "ISO-2022-JP") {
            // Every JIS X 0208 character comes back as its code; half-width katakana cannot:
            // ISO-2022-JP mail carries them as their full-width forms (voiced marks merged).
            EXPECT_EQ(subject, ThroughJis(m.subject));
            EXPECT_EQ(from, ThroughJis(m.from));
            EXPECT_EQ(body, ThroughJis(m.body));
            EXPECT_EQ(NotBack(m.subject, subject),
                      "｡｢｣､･ｦｧｨｩｪｫｬｭｮｯｰｱｲｳｴｵｶｷｸｹｺｻｼｽｾｿﾀﾁﾂﾃﾄﾅﾆﾇﾈﾉﾊﾋﾌﾍﾎﾏﾐﾑﾒﾓﾔﾕﾖﾗﾘﾙﾚﾛﾜﾝﾞﾟ");
        } else {
            // Every character comes back. Code page 932 holds some characters twice: NEC
            // row 13 repeats nine signs of row 2 (≒ ≡ ∫ √ ⊥ ∠ ∵ ∩ ∪), the NEC-selected IBM
            // rows 0xED and 0xEE repeat the IBM rows, and the IBM rows repeat ¬, ∵ and the
            // Roman numerals. UTF-8 names the character, and it comes back as the code
            // Windows chooses for it.
            const std::string canonical = cp932::FromUtf16(cp932::ToUtf16(m.subject));
            EXPECT_EQ(subject, canonical);
            EXPECT_EQ(from, cp932::FromUtf16(cp932::ToUtf16(m.from)));
            EXPECT_EQ(body, cp932::FromUtf16(cp932::ToUtf16(m.body)));
            EXPECT_EQ(cp932::ToUtf16(subject), cp932::ToUtf16(m.subject));
            std::size_t moved = 0;
            for (std::size_t i = 0; i < c.chars.size(); ++i)
                if (cp932::FromUtf16(cp932::ToUtf16(c.chars[i])) != c.chars[i]) ++moved;
            EXPECT_EQ(moved, all.size() - distinct.size());
        }
    }
}

}  // namespace
