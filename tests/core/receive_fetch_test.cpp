// Retrieval end to end: the private Dovecot (ZEL_TEST_POP3_PORT, ZEL_TEST_POP3_DIR) and the
// private MariaDB (ZEL_TEST_DB_SOCKET); skipped without them. A scripted server of the test's
// own drops the connection in the middle of a message.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "../support/scripted_server.h"
#include "../support/test_text.h"
#include "core/receive/ca_file.h"
#include "core/receive/retrieval.h"
#include "core/receive/security_probe.h"
#include "core/settings/password.h"
#include "core/settings/settings.h"
#include "core/store/ids.h"
#include "core/store/sources.h"
#include "core/texts.h"
#include "store_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using zeltest::Scalar;

using zeltest::Env;

// A message with a Date, a Message-ID and the given subject; body lines as given.
std::string Mail(const std::string& subject, int serial, const std::string& body = "body") {
    return "From: sender@example.jp\r\nTo: me@example.jp\r\nSubject: " + subject +
           "\r\nDate: Mon, 1 Jan 2024 10:00:" + std::to_string(10 + serial % 50) +
           " +0900\r\nMessage-ID: <m" + std::to_string(serial) + "@example.jp>\r\n\r\n" + body +
           "\r\n";
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The record of an account on 127.0.0.1: the password kept in the record's old scrambled
// form, so no credential store is needed.
std::string Record(const std::string& name, const std::string& user, int port,
                   const std::string& keep = "0", const std::string& days = "") {
    return name + "|127.0.0.1|" + user + "|" +
           zel::ScramblePassword("secret123", zel::PasswordKey(name)) + "|" + std::to_string(port) +
           "|0|" + keep + "|" + days;
}

class FetchTest : public zeltest::StoreTest {
  protected:
    void SetUp() override {
        const std::string port = Env("ZEL_TEST_POP3_PORT");
        root_ = Env("ZEL_TEST_POP3_DIR");
        if (port.empty() || root_.empty()) GTEST_SKIP() << "ZEL_TEST_POP3_PORT is not set";
        StoreTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        port_ = std::stoi(port);
        char tmp[] = "/tmp/zel-fetch-test-XXXXXX";
        ASSERT_NE(mkdtemp(tmp), nullptr);
        work_ = tmp;
        fs::create_directories(work_ + "/log");
        fs::create_directories(work_ + "/tenp");
        ctx.dm = &dm;
        ctx.settings = &settings;
        ctx.headerLogPath = work_ + "/log/header.log";
        ctx.tenpDir = work_ + "/tenp";
        ctx.connectTimeout = 5s;
        ctx.readTimeout = 10s;
    }
    void TearDown() override {
        admin_.reset();
        for (const std::string& u : users_) fs::remove_all(root_ + "/" + u);
        if (!work_.empty()) fs::remove_all(work_);
        StoreTest::TearDown();
    }

    // A mailbox of the test's own on the test server.
    std::string User(const std::string& suffix = "") {
        const std::string user = "f" + std::to_string(getpid()) + "_" +
                                 ::testing::UnitTest::GetInstance()->current_test_info()->name() +
                                 suffix;
        for (const char* sub : {"", "/new", "/cur", "/tmp"}) {
            fs::create_directories(root_ + "/" + user + sub);
            chmod((root_ + "/" + user + sub).c_str(), 0777);
        }
        users_.push_back(user);
        return user;
    }

    void Deliver(const std::string& user, const std::string& text) {
        static int serial = 0;
        ++serial;
        const std::string name = std::to_string(1700000000 + serial) + ".M" +
                                 std::to_string(serial) + "P" + std::to_string(getpid()) +
                                 ".zelfetch";
        const std::string tmp = root_ + "/" + user + "/tmp/" + name;
        {
            std::ofstream out(tmp, std::ios::binary);
            out << text;
        }
        chmod(tmp.c_str(), 0666);
        fs::rename(tmp, root_ + "/" + user + "/new/" + name);
    }

    // Messages left on the server for user.
    std::size_t OnServer(const std::string& user) {
        std::size_t n = 0;
        for (const char* sub : {"/new", "/cur"})
            for ([[maybe_unused]] const auto& e : fs::directory_iterator(root_ + "/" + user + sub))
                ++n;
        return n;
    }

    std::string MailCount() { return Scalar(dm, "select count(*) from mail"); }
    std::string UidlCount() { return Scalar(dm, "select count(*) from uidl"); }

    // The messages the server sent (RETR) in each of user's sessions so far, from the
    // server's log ("... pop3(USER)<...>: ... retr=N/BYTES, ..." at the end of a session);
    // waits until it holds at least `sessions` of them.
    std::vector<int> Retrieved(const std::string& user, std::size_t sessions) {
        const std::string log = fs::path(root_).parent_path() / "dovecot.log";
        const std::string tag = "pop3(" + user + ")";
        std::vector<int> retr;
        for (const auto end = std::chrono::steady_clock::now() + 5s;
             std::chrono::steady_clock::now() < end; std::this_thread::sleep_for(20ms)) {
            retr.clear();
            std::ifstream in(log);
            for (std::string line; std::getline(in, line);) {
                const std::size_t at = line.find(" retr=");
                if (line.find(tag) != std::string::npos && at != std::string::npos)
                    retr.push_back(std::stoi(line.substr(at + 6)));
            }
            if (retr.size() >= sessions) break;
        }
        return retr;
    }

    // Has the store server end the store's second connection (the one a receive stores
    // through) when the status first shows statusEnd, as when a connection is lost mid-way.
    void LoseStoreConnectionAt(const std::string& statusEnd) {
        // Ids in hand: the store thread's first statement opens its transaction (a connection
        // lost while a block of ids is taken, before it, is opened again and loses nothing).
        zel::ReserveIds(dm, zel::Conn::Second, zel::IdKind::Mail, 64);
        dm.OpenSql2("select connection_id()");
        const std::string second = dm.SQLQuery3().Field(0);
        dm.ReleaseSql2();
        admin_ = std::make_unique<zel::TDM1>();
        admin_->ConnectDatabase(Db().Params());
        ctx.status = [this, second, statusEnd](const std::string& text) {
            if (!text.ends_with(statusEnd)) return;
            // The store thread may lag behind the conversation: wait (a bounded time) until
            // its batch has written something, so that the kill lands inside the batch.
            for (int i = 0; i < 500; ++i) {
                if (zeltest::Scalar(*admin_,
                                    "select count(*) from information_schema.innodb_trx "
                                    "where trx_mysql_thread_id=" +
                                        second) != "0")
                    break;
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            admin_->ExecSql("kill connection " + second);
        };
    }

    // A raw-file folder that cannot be made: a file stands where its parent would be.
    std::string Unmakeable() {
        std::ofstream(work_ + "/plain-file") << "x";
        return work_ + "/plain-file/tenp";
    }

    zel::AccountResult ReceiveOne(std::size_t n = 0) {
        std::optional<zel::AccountResult> r = zel::ReceiveAccount(ctx, n);
        if (!r) throw std::runtime_error("not connected");
        return *r;
    }

    std::string root_;
    std::string work_;
    int port_ = 0;
    std::vector<std::string> users_;
    zel::Settings settings;
    zel::ReceiveContext ctx;
    std::unique_ptr<zel::TDM1> admin_;
};

const std::string kOk = zel::text::kReceiveOk;
// The answer of a server that does not know CAPA: the client goes on in plain text.
const std::string kNoCapa = "-ERR unknown command\r\n";

// The answer to CAPA of a server that takes commands without waiting for each answer.
const std::string kPipelining = "+OK\r\nUSER\r\nUIDL\r\nPIPELINING\r\n.\r\n";

// The answer to "LIST" for messages of these texts.
std::string Listed(const std::vector<std::string>& texts) {
    std::string answer = "+OK\r\n";
    for (std::size_t i = 0; i < texts.size(); ++i)
        answer += std::to_string(i + 1) + " " + std::to_string(texts[i].size()) + "\r\n";
    return answer + ".\r\n";
}

TEST_F(FetchTest, TwoAccountsTheSecondWithAWrongHost) {
    const std::string user = User();
    Deliver(user, Mail("first", 1));
    Deliver(user, Mail("second", 2));
    settings.Set("Pop0", Record("home", user, port_));
    // Nothing listens on port 1.
    settings.Set("Pop1", "work|127.0.0.1|" + user + "||1|0|0|");
    std::vector<std::string> shown;
    ctx.status = [&](const std::string& s) { shown.push_back(s); };

    const std::vector<zel::AccountResult> results = zel::ReceiveAll(ctx);

    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(zel::ReceiveStatus(results), "home:Ok/work" +
                                               std::string(zel::text::kReceiveConnectionError) +
                                               "(" + zel::text::kReceiveConnectionRefused + ")");
    EXPECT_EQ(results[1].errors, -1);
    EXPECT_FALSE(results[1].error.empty());
    ASSERT_EQ(results[0].newMessages.size(), 2u);
    EXPECT_EQ(results[0].newMessages[0].subject, "first");
    EXPECT_EQ(results[0].newMessages[1].subject, "second");
    EXPECT_EQ(std::to_string(results[0].newMessages[1].id),
              Scalar(dm, "select m_id from mail where subject='second'"));
    EXPECT_EQ(MailCount(), "2");
    EXPECT_EQ(OnServer(user), 0u);
    const std::string connecting = zel::text::kReceiveConnecting + std::string("127.0.0.1");
    EXPECT_EQ(shown.front(), connecting);
    EXPECT_NE(std::find(shown.begin(), shown.end(), "home:2/2"), shown.end());
}

// A conversation that fails says why after ":接続ｴﾗｰ": a password the server refuses, a port
// nothing listens on, a server that accepts the connection and never greets.
TEST_F(FetchTest, ConnectionFailureSaysWhy) {
    const std::string user = User();
    Deliver(user, Mail("waits", 1));
    // A port that was free a moment ago: nothing listens there.
    int closedPort = 0;
    {
        const int s = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        socklen_t len = sizeof a;
        ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
        closedPort = ntohs(a.sin_port);
        ::close(s);
    }
    // Listening, never accepted from and never answering: the connection completes, no
    // greeting comes.
    const int silent = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(silent, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(::listen(silent, 4), 0);
    socklen_t len = sizeof a;
    ::getsockname(silent, reinterpret_cast<sockaddr*>(&a), &len);
    const int silentPort = ntohs(a.sin_port);
    ctx.connectTimeout = 1s;
    ctx.readTimeout = 1s;

    const std::string wrongPassword =
        "acct|127.0.0.1|" + user + "|" +
        zel::ScramblePassword("not-the-password", zel::PasswordKey("acct")) + "|" +
        std::to_string(port_) + "|0|0|";
    struct Case {
        const char* what;
        std::string record;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"wrong password", wrongPassword, zel::text::kReceiveLoginFailed},
        {"closed port", Record("acct", user, closedPort), zel::text::kReceiveConnectionRefused},
        {"silent server", Record("acct", user, silentPort), zel::text::kReceiveNoAnswer},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        settings.Set("Pop0", c.record);
        const auto start = std::chrono::steady_clock::now();
        const zel::AccountResult r = ReceiveOne();
        EXPECT_LT(std::chrono::steady_clock::now() - start, 8s);
        EXPECT_EQ(r.errors, -1);
        EXPECT_EQ(r.StatusPiece(),
                  "acct" + std::string(zel::text::kReceiveConnectionError) + "(" + c.reason + ")")
            << r.error;
        EXPECT_EQ(OnServer(user), 1u);
    }
    ::close(silent);
    // The right password then receives the message.
    settings.Set("Pop0", Record("acct", user, port_));
    EXPECT_EQ(ReceiveOne().StatusPiece(), "acct" + kOk);
}

// The status piece of an account: the reason after ":接続ｴﾗｰ", the largest message over the
// size limit after ":ｴﾗｰn通", and a TLS reason in place of ":接続ｴﾗｰ".
TEST(StatusPiece, SaysWhy) {
    using zel::ReceiveFailure;
    const std::string conn = zel::text::kReceiveConnectionError;
    const std::string errors = zel::text::kReceiveErrors;
    const std::string end = zel::text::kReceiveErrorsEnd;
    const std::string tooLarge = zel::text::kReceiveTooLarge;
    const std::string others = zel::text::kReceiveTooLargeOthers;
    struct Case {
        int errors;
        ReceiveFailure failure;
        zel::TlsFailure tls;
        std::vector<std::uint64_t> sizes;
        std::string piece;
    };
    const std::vector<Case> cases = {
        {-1, ReceiveFailure::Other, zel::TlsFailure::None, {}, conn},
        {-1,
         ReceiveFailure::Login,
         zel::TlsFailure::None,
         {},
         conn + "(" + zel::text::kReceiveLoginFailed + ")"},
        {-1,
         ReceiveFailure::NoAnswer,
         zel::TlsFailure::None,
         {},
         conn + "(" + zel::text::kReceiveNoAnswer + ")"},
        {-1,
         ReceiveFailure::Other,
         zel::TlsFailure::Untrusted,
         {},
         zel::text::kReceiveUntrustedCertificate},
        // Sizes that failed before the conversation did are not shown.
        {-1,
         ReceiveFailure::ConnectionRefused,
         zel::TlsFailure::None,
         {4096},
         conn + "(" + zel::text::kReceiveConnectionRefused + ")"},
        {1,
         ReceiveFailure::Other,
         zel::TlsFailure::None,
         {3456 * 1024},
         errors + "1" + end + "(" + tooLarge + " 3,456KB)"},
        {3,
         ReceiveFailure::Other,
         zel::TlsFailure::None,
         {2100 * 1024, 3539000},
         errors + "3" + end + "(" + tooLarge + " 3,457KB " + others + "1" + end + ")"},
        {2, ReceiveFailure::Other, zel::TlsFailure::None, {}, errors + "2" + end},
        {0, ReceiveFailure::Other, zel::TlsFailure::None, {}, kOk},
    };
    for (const Case& c : cases) {
        zel::AccountResult r;
        r.name = "acct";
        r.errors = c.errors;
        r.failure = c.failure;
        r.tls = c.tls;
        r.tooLarge = c.sizes;
        EXPECT_EQ(r.StatusPiece(), "acct" + c.piece) << c.errors;
    }
}

TEST(StatusPiece, KilobytesRoundUpInGroupsOfThree) {
    const std::vector<std::pair<std::uint64_t, std::string>> cases = {
        {0, "0KB"},
        {1, "1KB"},
        {1024, "1KB"},
        {1025, "2KB"},
        {999 * 1024, "999KB"},
        {1000 * 1024, "1,000KB"},
        {1234567ull * 1024, "1,234,567KB"},
    };
    for (const auto& [bytes, shown] : cases)
        EXPECT_EQ(zel::GroupedKilobytes(bytes), shown) << bytes;
}

TEST_F(FetchTest, MessageOverTheSizeLimitStaysOnTheServer) {
    const std::string user = User();
    Deliver(user, Mail("small one", 1));
    Deliver(user, Mail("large", 2, std::string(1100, 'x')));
    Deliver(user, Mail("small two", 3));
    settings.Set("Pop0", Record("acct", user, port_));
    settings.Set("MaxMailSize", "1");

    const zel::AccountResult r = ReceiveOne();

    // The large one is a little over 1 KB: its size rounds up to 2 KB.
    EXPECT_EQ(r.StatusPiece(), "acct" + std::string(zel::text::kReceiveErrors) + "1" +
                                   zel::text::kReceiveErrorsEnd + "(" +
                                   zel::text::kReceiveTooLarge + " 2KB)");
    EXPECT_EQ(MailCount(), "2");
    EXPECT_EQ(Scalar(dm, "select count(*) from mail where subject='large'"), "0");
    EXPECT_EQ(OnServer(user), 1u);
    // The server's LIST answer told the size: the large message was never downloaded.
    EXPECT_EQ(Retrieved(user, 1), std::vector<int>{2});
}

// The store server restarted since the last receive (here: it ended both connections, which
// the client learns only when it next uses them): the next receive opens the connection anew
// and stores the message.
TEST_F(FetchTest, FirstReceiveAfterTheStoreDroppedItsConnections) {
    const std::string user = User();
    settings.Set("Pop0", Record("acct", user, port_));
    Deliver(user, Mail("before", 1));
    ASSERT_EQ(ReceiveOne().StatusPiece(), "acct" + kOk);

    admin_ = std::make_unique<zel::TDM1>();
    admin_->ConnectDatabase(Db().Params());
    admin_->OpenSql(
        "select id from information_schema.processlist where id<>connection_id() "
        "and db=database()");
    std::vector<std::string> ids;
    for (; !admin_->SQLQuery2().Eof(); admin_->SQLQuery2().Next())
        ids.push_back(admin_->SQLQuery2().Field(0));
    admin_->ReleaseSql();
    ASSERT_GE(ids.size(), 2u);
    for (const std::string& id : ids) admin_->ExecSql("kill connection " + id);

    Deliver(user, Mail("after", 2));
    const zel::AccountResult r = ReceiveOne();
    EXPECT_EQ(r.StatusPiece(), "acct" + kOk) << r.error;
    EXPECT_EQ(r.newMessages.size(), 1u);
    EXPECT_EQ(MailCount(), "2");
    EXPECT_EQ(OnServer(user), 0u);
}

// A message that fails half-way leaves no rows behind and stays on the server: here its
// attachment cannot be written (the raw-file folder cannot be made: a file is in its way).
TEST_F(FetchTest, FailingMessageLeavesNoRowsAndStaysOnTheServer) {
    const std::string user = User();
    Deliver(user, Mail("plain", 1));
    Deliver(user,
            "Subject: with file\r\nDate: Mon, 1 Jan 2024 10:00:00 +0900\r\n"
            "Content-Type: multipart/mixed; boundary=B\r\n\r\n--B\r\n"
            "Content-Type: text/plain\r\n\r\nsee the file\r\n--B\r\n"
            "Content-Type: application/octet-stream\r\nContent-Transfer-Encoding: base64\r\n"
            "Content-Disposition: attachment; filename=a.bin\r\n\r\nAAEC\r\n--B--\r\n");
    settings.Set("Pop0", Record("acct", user, port_));
    ctx.tenpDir = Unmakeable();

    const zel::AccountResult r = ReceiveOne();

    EXPECT_EQ(r.StatusPiece(),
              "acct" + std::string(zel::text::kReceiveErrors) + "1" + zel::text::kReceiveErrorsEnd);
    EXPECT_EQ(MailCount(), "1");
    EXPECT_EQ(Scalar(dm, "select subject from mail"), "plain");
    EXPECT_EQ(Scalar(dm, "select count(*) from attachment"), "0");
    ASSERT_EQ(r.newMessages.size(), 1u);
    EXPECT_EQ(OnServer(user), 1u);
}

// The store connection is lost in the middle of a conversation: what was stored in it since
// the last commit is gone with the connection, so no deletion may count: no QUIT, and every
// message stays on the server. The next receive stores each of them once.
TEST_F(FetchTest, LostStoreConnectionSendsNoQuit) {
    const std::string user = User();
    for (int i = 1; i <= 3; ++i) Deliver(user, Mail("m" + std::to_string(i), i));
    settings.Set("Pop0", Record("acct", user, port_));
    // Before the third message is fetched (the first is stored and its DELE sent), the
    // server ends the store's second connection.
    LoseStoreConnectionAt(":3/3");

    const zel::AccountResult first = ReceiveOne();

    EXPECT_EQ(first.StatusPiece(), "acct" + std::string(zel::text::kReceiveConnectionError));
    EXPECT_TRUE(first.newMessages.empty());
    EXPECT_EQ(MailCount(), "0");
    EXPECT_EQ(OnServer(user), 3u);

    ctx.status = nullptr;
    const zel::AccountResult again = ReceiveOne();
    EXPECT_EQ(again.StatusPiece(), "acct" + kOk);
    EXPECT_EQ(again.newMessages.size(), 3u);
    EXPECT_EQ(MailCount(), "3");
    EXPECT_EQ(Scalar(dm, "select count(distinct subject) from mail"), "3");
    EXPECT_EQ(OnServer(user), 0u);
}

// Keep-on-server in a store whose messages were stored before their unique ids were recorded:
// the duplicate test finds a message stored already, which is deleted on the server once its
// stored copy is older than the day count, and is never stored again.
TEST_F(FetchTest, KeepOnServerDeletesByTheAgeOfTheStoredCopy) {
    struct Case {
        const char* days;
        int ageDays;
        bool deleted;
    };
    const Case cases[] = {{"7", 8, true}, {"7", 7, false}, {"", 30, false}, {"0", 1, true}};
    int serial = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("days '") + c.days + "' age " + std::to_string(c.ageDays));
        const std::string user = User(std::to_string(serial));
        const std::string subject = "kept " + std::to_string(serial);
        Deliver(user, Mail(subject, ++serial));
        settings.Set("Pop0", Record("acct", user, port_, "1", c.days));

        zel::AccountResult r = ReceiveOne();
        EXPECT_EQ(r.StatusPiece(), "acct" + kOk);
        EXPECT_EQ(r.newMessages.size(), 1u);
        EXPECT_EQ(OnServer(user), 1u);

        dm.ExecSql("update mail set regdate=now() - interval " + std::to_string(c.ageDays) +
                   " day - interval 60 second where subject='" + subject + "'");
        dm.ExecSql("delete from uidl");
        r = ReceiveOne();
        EXPECT_EQ(r.StatusPiece(), "acct" + kOk);
        EXPECT_TRUE(r.newMessages.empty());
        EXPECT_EQ(Scalar(dm, "select count(*) from mail where subject='" + subject + "'"), "1");
        EXPECT_EQ(OnServer(user), c.deleted ? 0u : 1u);
    }
}

// A kept mailbox is downloaded once: later receives send no RETR for what they recorded,
// only for new mail, and the record of a message that left the server goes.
TEST_F(FetchTest, KeptMessagesAreNotDownloadedAgain) {
    const std::string user = User();
    for (int i = 1; i <= 3; ++i) Deliver(user, Mail("kept " + std::to_string(i), i));
    settings.Set("Pop0", Record("acct", user, port_, "1", ""));

    zel::AccountResult r = ReceiveOne();
    EXPECT_EQ(r.StatusPiece(), "acct" + kOk);
    EXPECT_EQ(r.newMessages.size(), 3u);
    EXPECT_EQ(UidlCount(), "3");
    // Each record names its stored message.
    EXPECT_EQ(Scalar(dm,
                     "select count(*) from uidl join mail using (m_id) where account='acct|"
                     "127.0.0.1|" +
                         user + "'"),
              "3");

    r = ReceiveOne();
    EXPECT_EQ(r.StatusPiece(), "acct" + kOk);
    EXPECT_TRUE(r.newMessages.empty());

    // New mail comes in; one message leaves the server (another program took it).
    Deliver(user, Mail("fresh", 4));
    fs::remove(fs::directory_iterator(root_ + "/" + user + "/cur")->path());
    r = ReceiveOne();
    ASSERT_EQ(r.newMessages.size(), 1u);
    EXPECT_EQ(r.newMessages[0].subject, "fresh");

    EXPECT_EQ(Retrieved(user, 3), (std::vector<int>{3, 0, 1}));
    EXPECT_EQ(MailCount(), "4");
    EXPECT_EQ(OnServer(user), 3u);
    EXPECT_EQ(UidlCount(), "3");
}

// The limit of a conversation counts downloaded messages only: mail behind 500 kept ones
// still comes in at the next receive.
TEST_F(FetchTest, KeptMessagesDoNotCountAgainstTheConversationLimit) {
    const std::string user = User();
    for (int i = 0; i < 503; ++i) Deliver(user, Mail("k" + std::to_string(i), 2000 + i));
    settings.Set("Pop0", Record("acct", user, port_, "1", ""));

    EXPECT_EQ(ReceiveOne().newMessages.size(), 500u);
    const zel::AccountResult r = ReceiveOne();
    EXPECT_EQ(r.StatusPiece(), "acct" + kOk);
    EXPECT_EQ(r.newMessages.size(), 3u);
    EXPECT_TRUE(ReceiveOne().newMessages.empty());

    EXPECT_EQ(Retrieved(user, 3), (std::vector<int>{500, 3, 0}));
    EXPECT_EQ(MailCount(), "503");
    EXPECT_EQ(OnServer(user), 503u);
}

// With a day count, a kept message is deleted on the server, without being downloaded, once
// its unique id was first seen more than that many days ago, whatever its stored copy's age.
TEST_F(FetchTest, KeptMessageIsDeletedByItsFirstSeenTime) {
    struct Case {
        const char* days;
        int seenDaysAgo;
        int storedDaysAgo;
        bool deleted;
    };
    const Case cases[] = {
        {"7", 8, 0, true}, {"7", 7, 30, false}, {"0", 1, 0, true}, {"", 30, 30, false}};
    int serial = 300;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("days '") + c.days + "' seen " + std::to_string(c.seenDaysAgo) +
                     " stored " + std::to_string(c.storedDaysAgo));
        const std::string user = User(std::to_string(serial));
        const std::string subject = "aging " + std::to_string(serial);
        Deliver(user, Mail(subject, ++serial));
        settings.Set("Pop0", Record("acct", user, port_, "1", c.days));
        ASSERT_EQ(ReceiveOne().newMessages.size(), 1u);

        dm.ExecSql("update uidl set firstseen=now() - interval " + std::to_string(c.seenDaysAgo) +
                   " day - interval 60 second");
        dm.ExecSql("update mail set regdate=now() - interval " + std::to_string(c.storedDaysAgo) +
                   " day - interval 60 second");
        const zel::AccountResult r = ReceiveOne();

        EXPECT_EQ(r.StatusPiece(), "acct" + kOk);
        EXPECT_TRUE(r.newMessages.empty());
        EXPECT_EQ(Retrieved(user, 2), (std::vector<int>{1, 0}));
        EXPECT_EQ(OnServer(user), c.deleted ? 0u : 1u);
        // A deleted message's record goes with it.
        EXPECT_EQ(UidlCount(), c.deleted ? "0" : "1");
        dm.ExecSql("delete from uidl");
        dm.ExecSql("delete from mail");
    }
}

// A kept message whose storing fails is not recorded: the next receive downloads it again.
TEST_F(FetchTest, KeptMessageThatFailsIsNotRecorded) {
    const std::string user = User();
    Deliver(user, Mail("plain", 1));
    Deliver(user,
            "Subject: with file\r\nDate: Mon, 1 Jan 2024 10:00:00 +0900\r\n"
            "Content-Type: multipart/mixed; boundary=B\r\n\r\n--B\r\n"
            "Content-Type: text/plain\r\n\r\nsee the file\r\n--B\r\n"
            "Content-Type: application/octet-stream\r\nContent-Transfer-Encoding: base64\r\n"
            "Content-Disposition: attachment; filename=a.bin\r\n\r\nAAEC\r\n--B--\r\n");
    settings.Set("Pop0", Record("acct", user, port_, "1", ""));
    const std::string tenp = ctx.tenpDir;
    ctx.tenpDir = Unmakeable();

    zel::AccountResult r = ReceiveOne();
    EXPECT_EQ(r.errors, 1);
    EXPECT_EQ(UidlCount(), "1");

    ctx.tenpDir = tenp;
    r = ReceiveOne();
    EXPECT_EQ(r.StatusPiece(), "acct" + kOk);
    ASSERT_EQ(r.newMessages.size(), 1u);
    EXPECT_EQ(r.newMessages[0].subject, "with file");
    EXPECT_EQ(Retrieved(user, 2), (std::vector<int>{2, 1}));
    EXPECT_EQ(UidlCount(), "2");
    EXPECT_EQ(MailCount(), "2");
}

// The ids recorded in a batch the store lost go with it: the next receive downloads and
// stores those messages.
TEST_F(FetchTest, KeptMessagesOfALostBatchAreDownloadedAgain) {
    const std::string user = User();
    for (int i = 1; i <= 3; ++i) Deliver(user, Mail("lost " + std::to_string(i), i));
    settings.Set("Pop0", Record("acct", user, port_, "1", ""));
    LoseStoreConnectionAt(":3/3");

    const zel::AccountResult first = ReceiveOne();
    EXPECT_EQ(first.StatusPiece(), "acct" + std::string(zel::text::kReceiveConnectionError));
    EXPECT_EQ(MailCount(), "0");
    EXPECT_EQ(UidlCount(), "0");

    ctx.status = nullptr;
    const zel::AccountResult again = ReceiveOne();
    EXPECT_EQ(again.StatusPiece(), "acct" + kOk);
    EXPECT_EQ(again.newMessages.size(), 3u);
    EXPECT_EQ(UidlCount(), "3");
    EXPECT_EQ(OnServer(user), 3u);
}

// A store made before the table existed gets it at the first receive of a kept mailbox, the
// same table as inittbl.sql makes. The messages it holds already are found by the duplicate
// test, recorded under their stored ids, and not downloaded again after that.
TEST_F(FetchTest, OldStoreGetsTheTableAtTheFirstReceive) {
    const std::string user = User();
    Deliver(user, Mail("old one", 1));
    Deliver(user, Mail("old two", 2));
    settings.Set("Pop0", Record("acct", user, port_, "1", ""));
    ASSERT_EQ(ReceiveOne().newMessages.size(), 2u);
    dm.ExecSql("drop table uidl");

    zel::AccountResult r = ReceiveOne();
    EXPECT_EQ(r.StatusPiece(), "acct" + kOk);
    EXPECT_TRUE(r.newMessages.empty());
    EXPECT_EQ(Scalar(dm, "select group_concat(m_id order by m_id) from uidl"),
              Scalar(dm, "select group_concat(m_id order by m_id) from mail"));
    r = ReceiveOne();
    EXPECT_TRUE(r.newMessages.empty());
    EXPECT_EQ(Retrieved(user, 3), (std::vector<int>{2, 2, 0}));
    EXPECT_EQ(MailCount(), "2");

    zeltest::TestDatabase fresh;
    ASSERT_TRUE(fresh.RunInitScript().empty());
    zel::TDM1 other;
    other.ConnectDatabase(fresh.Params());
    const auto definition = [](zel::TDM1& d) {
        d.OpenSql("show create table uidl");
        const std::string text = d.SQLQuery2().Field(1);
        d.ReleaseSql();
        return text;
    };
    EXPECT_EQ(definition(dm), definition(other));
}

// A multi-part message none of whose parts ends (no delimiter line at all) is stored with
// its text as the body and deleted on the server like any other; it no longer stays there
// failing every receive. Its original is kept byte for byte.
TEST_F(FetchTest, MalformedMessageIsStoredAndDeleted) {
    const std::string user = User();
    const std::string broken =
        "Subject: broken\r\nDate: Mon, 1 Jan 2024 10:00:00 +0900\r\n"
        "Content-Type: multipart/mixed; boundary=NEVER\r\n\r\nonly text\r\n.dot line\r\n";
    Deliver(user, broken);
    Deliver(user, Mail("after", 2));
    settings.Set("Pop0", Record("acct", user, port_));

    zel::AccountResult r = ReceiveOne();
    EXPECT_EQ(r.StatusPiece(), "acct" + kOk);
    EXPECT_EQ(MailCount(), "2");
    EXPECT_EQ(OnServer(user), 0u);
    EXPECT_EQ(Scalar(dm, "select body from mail where subject='broken'"),
              "only text\r\n.dot line\r\n");
    const std::int64_t id = std::stoll(Scalar(dm, "select m_id from mail where subject='broken'"));
    const auto source = zel::ReadSource(dm, zel::Conn::Main, id);
    ASSERT_TRUE(source);
    EXPECT_EQ(*source, broken);
    EXPECT_EQ(Scalar(dm, "select count(*) from source"), "2");

    r = ReceiveOne();
    EXPECT_EQ(r.StatusPiece(), "acct" + kOk);
    EXPECT_EQ(MailCount(), "2");
}

// A store made before originals were kept gets table source at the next receive.
TEST_F(FetchTest, OldStoreGetsTheSourceTable) {
    const std::string user = User();
    dm.ExecSql("drop table if exists source");
    Deliver(user, Mail("first", 1));
    settings.Set("Pop0", Record("acct", user, port_));
    zel::AccountResult r = ReceiveOne();
    EXPECT_EQ(r.StatusPiece(), "acct" + kOk);
    EXPECT_EQ(Scalar(dm, "select count(*) from source"), "1");
    ASSERT_EQ(r.newMessages.size(), 1u);
    EXPECT_EQ(zel::ReadSource(dm, zel::Conn::Main, r.newMessages[0].id), Mail("first", 1));
}

TEST_F(FetchTest, DeleteFilter) {
    struct Case {
        const char* filter1;
        const char* filter2;
        bool filtered;
    };
    const Case cases[] = {{"spam", "", true}, {"", "spam", false}, {"nothing", "spam", true}};
    int serial = 200;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("DelFilter1 '") + c.filter1 + "' DelFilter2 '" + c.filter2 + "'");
        const std::string user = User(std::to_string(serial));
        const std::string subject = "buy spam " + std::to_string(serial);
        Deliver(user, Mail(subject, ++serial));
        const std::string plain = "plain " + std::to_string(serial);
        Deliver(user, Mail(plain, ++serial));
        settings.Set("Pop0", Record("acct", user, port_));
        settings.Set("DelFilter1", c.filter1);
        settings.Set("DelFilter2", c.filter2);
        const std::string next =
            std::to_string(std::stoll(Scalar(dm, "select ifnull(max(m_id),0) from mail")) + 1);

        const zel::AccountResult r = ReceiveOne();

        EXPECT_EQ(r.StatusPiece(), "acct" + kOk);
        ASSERT_EQ(r.newMessages.size(), 2u);
        EXPECT_EQ(OnServer(user), 0u);
        const std::string stored =
            Scalar(dm, "select count(*) from mail where subject='" + subject + "'");
        if (c.filtered) {
            EXPECT_EQ(r.newMessages[0].subject, zel::text::kDeleteFilterMark + subject);
            EXPECT_EQ(stored, "0");
            // The next stored message takes the id the filtered one was listed with.
            EXPECT_EQ(std::to_string(r.newMessages[0].id), next);
            EXPECT_EQ(std::to_string(r.newMessages[1].id), next);
        } else {
            EXPECT_EQ(r.newMessages[0].subject, subject);
            EXPECT_EQ(stored, "1");
        }
    }
}

TEST_F(FetchTest, AtMostFiveHundredMessagesAConversation) {
    const std::string user = User();
    for (int i = 0; i < 600; ++i) Deliver(user, Mail("n" + std::to_string(i), 1000 + i));
    settings.Set("Pop0", Record("acct", user, port_));

    zel::AccountResult r = ReceiveOne();
    EXPECT_EQ(r.StatusPiece(), "acct" + kOk);
    EXPECT_EQ(r.newMessages.size(), 500u);
    EXPECT_EQ(MailCount(), "500");
    EXPECT_EQ(OnServer(user), 100u);

    r = ReceiveOne();
    EXPECT_EQ(r.newMessages.size(), 100u);
    EXPECT_EQ(MailCount(), "600");
    EXPECT_EQ(OnServer(user), 0u);
}

// A server that takes commands without waiting for each answer (Dovecot lists PIPELINING),
// with more messages than a window holds by count, and three large ones of which no two fit
// in a window by size: every message is stored once, in the server's order, and listed as new
// in that order; the server deletes or keeps them as the account says; the next receive finds
// nothing new.
TEST_F(FetchTest, PipelinedReceiveOfManyMessages) {
    std::string large;
    for (int i = 0; i < 12000; ++i) large += std::string(76, 'a' + i % 26) + "\r\n";
    for (const char* keep : {"0", "1"}) {
        SCOPED_TRACE(std::string("keep ") + keep);
        const std::string user = User(keep);
        std::vector<std::string> subjects;
        for (int i = 0; i < 150; ++i) {
            subjects.push_back("p" + std::string(keep) + "-" + std::to_string(i));
            Deliver(user, Mail(subjects.back(), 3000 + i + 1000 * (keep[0] - '0'),
                               i >= 70 && i < 73 ? large : "body"));
        }
        settings.Set("Pop0", Record("acct", user, port_, keep));

        zel::AccountResult r = ReceiveOne();

        EXPECT_EQ(r.StatusPiece(), "acct" + kOk) << r.error;
        std::vector<std::string> listed;
        for (const zel::NewMessage& m : r.newMessages) listed.push_back(m.subject);
        EXPECT_EQ(listed, subjects);
        std::vector<std::string> stored;
        dm.OpenSql2("select subject from mail where subject like 'p" + std::string(keep) +
                    "-%' order by m_id");
        for (auto& q = dm.SQLQuery3(); !q.Eof(); q.Next()) stored.push_back(q.Field(0));
        dm.ReleaseSql2();
        EXPECT_EQ(stored, subjects);
        EXPECT_EQ(OnServer(user), keep[0] == '1' ? 150u : 0u);

        r = ReceiveOne();
        EXPECT_EQ(r.StatusPiece(), "acct" + kOk) << r.error;
        EXPECT_TRUE(r.newMessages.empty());
        EXPECT_EQ(OnServer(user), keep[0] == '1' ? 150u : 0u);
    }
    EXPECT_EQ(MailCount(), "300");
}

TEST_F(FetchTest, HeaderLog) {
    const std::string user = User();
    const std::string a = Mail("log one", 1);
    const std::string b = Mail("log two", 2);
    Deliver(user, a);
    Deliver(user, b);
    settings.Set("Pop0", Record("acct", user, port_));
    // What the file held before stays.
    { std::ofstream(ctx.headerLogPath, std::ios::binary) << "old\r\n"; }

    const zel::AccountResult r = ReceiveOne();

    ASSERT_EQ(r.newMessages.size(), 2u);
    const auto headerOf = [](const std::string& m) { return m.substr(0, m.find("\r\n\r\n") + 2); };
    EXPECT_EQ(ReadFile(ctx.headerLogPath),
              "old\r\n**" + std::to_string(r.newMessages[0].id) + "**\r\n" + headerOf(a) +
                  "\r\n**" + std::to_string(r.newMessages[1].id) + "**\r\n" + headerOf(b) + "\r\n");
}

// Missing work folders are made for the user alone; the header log and the raw attachment
// files are the user's alone too.
TEST_F(FetchTest, WorkFoldersAndFilesAreTheUsersAlone) {
    const std::string user = User();
    Deliver(user,
            "Subject: with file\r\nDate: Mon, 1 Jan 2024 10:00:00 +0900\r\n"
            "Content-Type: multipart/mixed; boundary=B\r\n\r\n--B\r\n"
            "Content-Type: text/plain\r\n\r\nsee the file\r\n--B\r\n"
            "Content-Type: application/octet-stream\r\nContent-Transfer-Encoding: base64\r\n"
            "Content-Disposition: attachment; filename=a.bin\r\n\r\nAAEC\r\n--B--\r\n");
    settings.Set("Pop0", Record("acct", user, port_));
    ctx.headerLogPath = work_ + "/new/log/header.log";
    ctx.tenpDir = work_ + "/new/tenp";

    EXPECT_EQ(ReceiveOne().StatusPiece(), "acct" + kOk);

    const std::string rowfile = Scalar(dm, "select rowfile from attachment");
    const auto others = fs::perms::group_all | fs::perms::others_all;
    for (const std::string& path : {work_ + "/new/log", work_ + "/new/tenp", ctx.headerLogPath,
                                    ctx.tenpDir + "/" + rowfile}) {
        SCOPED_TRACE(path);
        ASSERT_TRUE(fs::exists(path));
        EXPECT_EQ(fs::status(path).permissions() & others, fs::perms::none);
    }
}

TEST_F(FetchTest, HeaderLogThatCannotBeOpenedEndsTheAccountWithAnErrorPiece) {
    const std::string user = User();
    Deliver(user, Mail("waiting", 1));
    settings.Set("Pop0", Record("acct", user, port_));
    ctx.headerLogPath = Unmakeable() + "/header.log";

    const zel::AccountResult r = ReceiveOne();

    EXPECT_EQ(r.StatusPiece(), "acct" + std::string(zel::text::kReceiveHeaderLogError));
    EXPECT_FALSE(r.Ok());
    EXPECT_EQ(MailCount(), "0");
    EXPECT_EQ(OnServer(user), 1u);
}

TEST_F(FetchTest, FailingSortingRuleIsReportedAndTheMessageIsNotStoredAgain) {
    const std::string user = User();
    Deliver(user, Mail("sorted", 1));
    settings.Set("Pop0", Record("acct", user, port_, "1", ""));
    settings.Set("Div0", "no such column >> 5");

    zel::AccountResult r = ReceiveOne();
    EXPECT_EQ(r.StatusPiece(), "acct" + kOk + " " + zel::SortingFailureStatus(r.sortingFailures));
    ASSERT_EQ(r.sortingFailures.size(), 1u);
    EXPECT_EQ(r.sortingFailures[0].rule, "Div0");
    EXPECT_FALSE(r.Ok());
    EXPECT_EQ(r.newMessages.size(), 1u);

    r = ReceiveOne();
    EXPECT_TRUE(r.newMessages.empty());
    EXPECT_EQ(MailCount(), "1");
}

// A sorting rule whose statement loses the store connection, or is chosen as a deadlock's
// victim (the server rolls the whole transaction back), ends the batch as any statement of it
// would: no QUIT, every message stays on the server, nothing is stored or recorded as a
// failing rule. The next receive stores each message once.
TEST_F(FetchTest, SortingRuleThatLosesTheBatchEndsTheConversation) {
    // A function that fails as a deadlock's victim does (error 1213).
    dm.ExecSql(
        "create function zel_deadlock() returns int begin signal sqlstate '40001' set "
        "mysql_errno=1213, message_text='Deadlock found when trying to get lock'; "
        "return 0; end");
    struct Case {
        const char* name;
        const char* rule;
        bool kill;  // the test ends the store's connection while the rule runs
    };
    const Case cases[] = {
        {"deadlock", "zel_deadlock()=0 >> 5", false},
        {"lost connection", "sleep(2)=0 >> 5", true},
    };
    int serial = 300;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dm.ExecSql("delete from mail");
        const std::string user = User(std::to_string(serial));
        for (int i = 0; i < 3; ++i) Deliver(user, Mail("sorted " + std::to_string(i), ++serial));
        settings.Set("Pop0", Record("acct", user, port_));
        settings.Set("Div0", c.rule);
        std::thread killer;
        zel::TDM1 admin;
        std::atomic<bool> done{false};
        if (c.kill) {
            admin.ConnectDatabase(Db().Params());
            killer = std::thread([&] {
                for (auto end = std::chrono::steady_clock::now() + 10s;
                     !done && std::chrono::steady_clock::now() < end;
                     std::this_thread::sleep_for(20ms)) {
                    const std::string id = Scalar(
                        admin,
                        "select coalesce(max(id),'') from information_schema.processlist where "
                        "info like '%sleep(2)=0%' and id<>connection_id()");
                    if (id.empty()) continue;
                    admin.ExecSql("kill connection " + id);
                    return;
                }
            });
        }
        const zel::AccountResult r = ReceiveOne();
        done = true;
        if (killer.joinable()) killer.join();

        EXPECT_EQ(r.StatusPiece(), "acct" + std::string(zel::text::kReceiveConnectionError));
        EXPECT_TRUE(r.sortingFailures.empty());
        EXPECT_EQ(MailCount(), "0");
        EXPECT_EQ(OnServer(user), 3u);

        settings.Set("Div0", "");
        const zel::AccountResult again = ReceiveOne();
        EXPECT_EQ(again.StatusPiece(), "acct" + kOk);
        EXPECT_EQ(MailCount(), "3");
        EXPECT_EQ(OnServer(user), 0u);
    }
}

// The server rolls a batch back as a deadlock's victim (here a trigger fails the insert of a
// message with error 1213, as a cluster fails the commit of a write that conflicts with another
// node's): the batch is stored again from the messages already read, after a short pause. Only
// a batch that keeps failing ends the conversation, without QUIT.
TEST_F(FetchTest, BatchRolledBackAsADeadlockVictimIsStoredAgain) {
    // A multipart message of a text and a file: these header lines go before Mail's, the
    // file's part after its body, which opens the text part.
    const std::string kWithFile =
        "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=B\r\n";
    const std::string kFile =
        "--B\r\nContent-Type: application/octet-stream\r\nContent-Transfer-Encoding: base64\r\n"
        "Content-Disposition: attachment; filename=a.bin\r\n\r\nAAEC\r\n--B--\r\n";
    // A sequence counts the inserts (a rollback does not take its numbers back).
    dm.ExecSql("create sequence zel_inserts start with 1 nocache");
    struct Case {
        const char* name;
        int pass, fail;  // inserts that pass, then inserts that fail
        bool stored;
    };
    const Case cases[] = {
        {"the second message once", 1, 1, true},
        {"every message, twice", 0, 2, true},
        {"for good", 0, 1000, false},
    };
    int serial = 500;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dm.ExecSql("delete from mail");
        dm.ExecSql("delete from attachment");
        fs::remove_all(ctx.tenpDir);
        dm.ExecSql("drop trigger if exists zel_fail_insert");
        dm.ExecSql("alter sequence zel_inserts restart with 1");
        dm.ExecSql(
            "create trigger zel_fail_insert before insert on mail for each row begin "
            "if nextval(zel_inserts) between " +
            std::to_string(c.pass + 1) + " and " + std::to_string(c.pass + c.fail) +
            " then signal sqlstate '40001' set "
            "mysql_errno=1213, message_text='Deadlock found when trying to get lock'; "
            "end if; end");
        const std::string user = User(std::to_string(serial));
        // Each with a file: the files written for a batch rolled back go with it.
        for (int i = 0; i < 3; ++i)
            Deliver(user, kWithFile + Mail("again " + std::to_string(i), ++serial,
                                           "--B\r\nContent-Type: text/plain\r\n\r\nsee the file") +
                              kFile);
        settings.Set("Pop0", Record("acct", user, port_));

        const zel::AccountResult r = ReceiveOne();

        if (c.stored) {
            EXPECT_EQ(r.StatusPiece(), "acct" + kOk);
            EXPECT_EQ(r.newMessages.size(), 3u);
            EXPECT_EQ(MailCount(), "3");
            EXPECT_EQ(Scalar(dm, "select count(distinct subject) from mail"), "3");
            EXPECT_EQ(Scalar(dm, "select count(*) from attachment"), "3");
            EXPECT_EQ(OnServer(user), 0u);
        } else {
            EXPECT_EQ(r.StatusPiece(), "acct" + std::string(zel::text::kReceiveConnectionError));
            EXPECT_EQ(MailCount(), "0");
            EXPECT_EQ(OnServer(user), 3u);
        }
        const auto files = fs::exists(ctx.tenpDir)
                                ? std::distance(fs::directory_iterator(ctx.tenpDir),
                                                fs::directory_iterator())
                                : 0;
        EXPECT_EQ(std::to_string(files), Scalar(dm, "select count(*) from attachment"));
    }
}

// The id counter's row stays in conflict with other programs' (a trigger fails its update
// with error 1213, as a cluster fails a block taken through another node at the same moment)
// for more than one take's own attempts: the step runs again after a pause, and the messages
// are stored. Only a counter that keeps failing ends the conversation, without QUIT.
TEST_F(FetchTest, CounterInConflictBeyondItsAttemptsIsTakenAgain) {
    dm.ExecSql(std::string(zel::kCounterTableSql));
    dm.ExecSql("create sequence zel_counter_updates start with 1 nocache");
    struct Case {
        const char* name;
        int fail;  // updates of the counter that fail, from the first
        bool stored;
    };
    const Case cases[] = {
        {"six times", 6, true},
        {"for good", 1000, false},
    };
    int serial = 700;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dm.ExecSql("delete from mail");
        dm.ExecSql("drop trigger if exists zel_fail_counter");
        dm.ExecSql("alter sequence zel_counter_updates restart with 1");
        dm.ExecSql(
            "create trigger zel_fail_counter before update on counter for each row begin "
            "if nextval(zel_counter_updates) <= " +
            std::to_string(c.fail) +
            " then signal sqlstate '40001' set "
            "mysql_errno=1213, message_text='Deadlock found when trying to get lock'; "
            "end if; end");
        const std::string user = User(std::to_string(serial));
        for (int i = 0; i < 3; ++i) Deliver(user, Mail("counter " + std::to_string(i), ++serial));
        settings.Set("Pop0", Record("acct", user, port_));

        const zel::AccountResult r = ReceiveOne();

        if (c.stored) {
            EXPECT_EQ(r.StatusPiece(), "acct" + kOk);
            EXPECT_EQ(MailCount(), "3");
            EXPECT_EQ(OnServer(user), 0u);
        } else {
            EXPECT_EQ(r.StatusPiece(), "acct" + std::string(zel::text::kReceiveConnectionError));
            EXPECT_EQ(MailCount(), "0");
            EXPECT_EQ(OnServer(user), 3u);
        }
    }
    dm.ExecSql("drop trigger zel_fail_counter");
}

// A kept mailbox: a message whose unique id is new is stored even when a stored message has
// the same date and subject (without a Message-ID nothing else tells them apart); the
// Message-ID test still finds a copy stored already.
TEST_F(FetchTest, KeptMessageWithANewUniqueIdIsNotTakenForAStoredOne) {
    struct Case {
        const char* name;
        const char* messageId;  // both messages' Message-ID header line, or none
        const char* stored;     // messages stored in the end
    };
    const Case cases[] = {
        {"no Message-ID", "", "2"},
        {"different Message-IDs", nullptr, "2"},
        {"the same Message-ID", "Message-ID: <same@example.jp>\r\n", "1"},
    };
    int serial = 400;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dm.ExecSql("delete from mail");
        dm.ExecSql("delete from uidl");
        const std::string user = User(std::to_string(serial));
        settings.Set("Pop0", Record("acct", user, port_, "1", ""));
        for (int i = 0; i < 2; ++i) {
            const std::string id =
                c.messageId != nullptr
                    ? c.messageId
                    : "Message-ID: <d" + std::to_string(++serial) + "@example.jp>\r\n";
            Deliver(user,
                    "From: a@example.jp\r\nSubject: daily report\r\n"
                    "Date: Mon, 1 Jan 2024 10:00:00 +0900\r\n" +
                        id + "\r\nreport " + std::to_string(i) + "\r\n");
            // One at a time: the second is new mail beside a message stored already.
            const zel::AccountResult r = ReceiveOne();
            EXPECT_EQ(r.StatusPiece(), "acct" + kOk);
        }
        ++serial;
        EXPECT_EQ(MailCount(), c.stored);
        EXPECT_EQ(UidlCount(), "2");
        EXPECT_EQ(OnServer(user), 2u);
    }
}

// ---- TLS: the second Dovecot (ZEL_TEST_POP3_STLS_PORT, ZEL_TEST_POP3S_PORT,
// ZEL_TEST_POP3_TLS_DIR) with a certificate for 127.0.0.1 by the test authority
// (ZEL_TEST_CA_DIR/ca.pem)

class FetchTlsTest : public FetchTest {
  protected:
    void SetUp() override {
        const std::string stls = Env("ZEL_TEST_POP3_STLS_PORT");
        const std::string pop3s = Env("ZEL_TEST_POP3S_PORT");
        caDir_ = Env("ZEL_TEST_CA_DIR");
        if (stls.empty() || pop3s.empty() || Env("ZEL_TEST_POP3_TLS_DIR").empty() || caDir_.empty())
            GTEST_SKIP() << "ZEL_TEST_POP3_STLS_PORT or ZEL_TEST_CA_DIR is not set";
        FetchTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        root_ = Env("ZEL_TEST_POP3_TLS_DIR");
        stlsPort_ = std::stoi(stls);
        pop3sPort_ = std::stoi(pop3s);
        ctx.implicitTlsPort = static_cast<quint16>(pop3sPort_);
    }

    // The account record "acct" at host and port.
    static std::string At(const std::string& host, const std::string& user, int port) {
        std::string record = Record("acct", user, port);
        record.replace(record.find("|127.0.0.1|"), 11, "|" + host + "|");
        return record;
    }

    // The lines of the server's log about user.
    std::vector<std::string> LogLines(const std::string& user) {
        std::vector<std::string> lines;
        std::istringstream log(ReadFile(root_ + "/../dovecot.log"));
        for (std::string line; std::getline(log, line);)
            if (line.find("user=<" + user + ">") != std::string::npos) lines.push_back(line);
        return lines;
    }

    // The server's log lines of user's logins, once the first has been written (within 5 s).
    std::vector<std::string> Logins(const std::string& user) {
        const auto until = std::chrono::steady_clock::now() + 5s;
        for (;;) {
            std::vector<std::string> logins;
            for (const std::string& l : LogLines(user))
                if (l.find("Login: ") != std::string::npos) logins.push_back(l);
            if (!logins.empty() || std::chrono::steady_clock::now() > until) return logins;
            std::this_thread::sleep_for(50ms);
        }
    }

    std::string caDir_;
    int stlsPort_ = 0;
    int pop3sPort_ = 0;
};

TEST_F(FetchTlsTest, ReceivesOverTlsTrustingTheCaFile) {
    struct Case {
        const char* what;
        int port;
        std::string caFile;
        std::string programFolder;
    };
    const std::vector<Case> cases = {
        {"POP3S", pop3sPort_, caDir_ + "/ca.pem", ""},
        {"STLS", stlsPort_, caDir_ + "/ca.pem", ""},
        {"STLS, CAFile in the program folder", stlsPort_, "ca.pem", caDir_ + "/"},
    };
    int serial = 300;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string user = User(std::to_string(++serial));
        // Several: after the handshake the server's CAPA is asked again, and its PIPELINING
        // taken up.
        for (int k = 0; k < 3; ++k)
            Deliver(user, Mail("tls " + std::to_string(serial) + "." + std::to_string(k),
                               serial * 10 + k));
        settings.Set("Pop0", At("127.0.0.1", user, c.port));
        settings.Set("CAFile", c.caFile);
        ctx.programFolder = c.programFolder;

        const zel::AccountResult r = ReceiveOne();

        EXPECT_EQ(r.StatusPiece(), "acct" + kOk) << r.error;
        ASSERT_EQ(r.newMessages.size(), 3u);
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(r.newMessages[k].subject,
                      "tls " + std::to_string(serial) + "." + std::to_string(k));
        EXPECT_EQ(OnServer(user), 0u);
        const std::vector<std::string> logins = Logins(user);
        ASSERT_EQ(logins.size(), 1u);
        EXPECT_NE(logins[0].find(", TLS,"), std::string::npos) << logins[0];
    }
}

// A certificate that is not trusted or names another host ends the account with the reason
// as its status; the login is never sent. The same account with the right host and CAFile
// then logs in, once, over TLS: the server's log has caught up and shows no earlier login.
TEST_F(FetchTlsTest, RefusedCertificateSendsNoLogin) {
    const std::string untrusted = zel::text::kReceiveUntrustedCertificate;
    const std::string hostName = zel::text::kReceiveHostNameMismatch;
    struct Case {
        const char* what;
        std::string host;
        bool trustTestCa;
        int port;
        std::string piece;
    };
    const std::vector<Case> cases = {
        {"STLS, wrong host name", "localhost", true, stlsPort_, hostName},
        {"STLS, untrusted", "127.0.0.1", false, stlsPort_, untrusted},
        {"POP3S, wrong host name", "localhost", true, pop3sPort_, hostName},
        {"POP3S, untrusted", "127.0.0.1", false, pop3sPort_, untrusted},
    };
    int serial = 400;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string user = User(std::to_string(++serial));
        Deliver(user, Mail("waits " + std::to_string(serial), serial));
        settings.Set("Pop0", At(c.host, user, c.port));
        settings.Set("CAFile", c.trustTestCa ? caDir_ + "/ca.pem" : "");

        const zel::AccountResult r = ReceiveOne();

        EXPECT_EQ(r.StatusPiece(), "acct" + c.piece) << r.error;
        EXPECT_EQ(r.errors, -1);
        EXPECT_EQ(r.error.find("secret123"), std::string::npos) << r.error;
        EXPECT_TRUE(r.newMessages.empty());
        EXPECT_EQ(OnServer(user), 1u);

        settings.Set("Pop0", At("127.0.0.1", user, c.port));
        settings.Set("CAFile", caDir_ + "/ca.pem");
        EXPECT_EQ(ReceiveOne().StatusPiece(), "acct" + kOk);
        const std::vector<std::string> logins = Logins(user);
        ASSERT_EQ(logins.size(), 1u);
        EXPECT_NE(logins[0].find(", TLS,"), std::string::npos) << logins[0];
        for (const std::string& line : LogLines(user))
            EXPECT_EQ(line.find("auth failed"), std::string::npos) << line;
    }
}

// The account's choice decides, not the port: SSL/TLS on a port that is not the implicit one,
// STARTTLS where offered; an account of an older file remembers the offer.
TEST_F(FetchTlsTest, ChosenSecurityIsUsedAndAnOfferRemembered) {
    ctx.implicitTlsPort = 1;  // no port of the test servers
    ctx.remember = &settings;
    settings.Set("CAFile", caDir_ + "/ca.pem");
    struct Case {
        const char* what;
        int port;
        std::string security;
        std::string remembered;
    };
    const std::vector<Case> cases = {
        {"SSL/TLS", pop3sPort_, "tls", "acct|127.0.0.1|tls|"},
        {"STARTTLS", stlsPort_, "starttls", "acct|127.0.0.1|starttls|"},
        {"no choice", stlsPort_, "", "acct|127.0.0.1||1"},
    };
    int serial = 600;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string user = User(std::to_string(++serial));
        Deliver(user, Mail("secure " + std::to_string(serial), serial));
        settings.Set("Pop0", At("127.0.0.1", user, c.port));
        settings.Set("Security0", c.security.empty() ? "" : "acct|127.0.0.1|" + c.security + "|");

        const zel::AccountResult r = ReceiveOne();

        EXPECT_EQ(r.StatusPiece(), "acct" + kOk) << r.error;
        EXPECT_EQ(settings.Get("Security0"), c.remembered);
        const std::vector<std::string> logins = Logins(user);
        ASSERT_EQ(logins.size(), 1u);
        EXPECT_NE(logins[0].find(", TLS,"), std::string::npos) << logins[0];
    }
}

// The probe of a new account: TLS from the start, else STLS, else plain; never a login.
TEST_F(FetchTlsTest, ProbeFindsWhatTheServerOffers) {
    using Outcome = zel::SecurityProbe::Outcome;
    zel::ProbeOptions options;
    options.timeout = 3s;
    options.tlsPort = static_cast<unsigned short>(pop3sPort_);
    options.caCertificates = zel::ReadCaFile(caDir_ + "/ca.pem");
    struct Case {
        const char* what;
        std::string port;
        Outcome outcome;
        std::string foundPort;
    };
    const std::vector<Case> cases = {
        {"no port given: the TLS port", "", Outcome::Tls, std::to_string(pop3sPort_)},
        {"the TLS server's port", std::to_string(pop3sPort_), Outcome::Tls,
         std::to_string(pop3sPort_)},
        {"a port that offers STLS", std::to_string(stlsPort_), Outcome::StartTls,
         std::to_string(stlsPort_)},
        {"a plain server", std::to_string(port_), Outcome::NoTls, std::to_string(port_)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const zel::SecurityProbe p = zel::ProbePopSecurity("127.0.0.1", c.port, options);
        EXPECT_EQ(p.outcome, c.outcome) << p.error;
        EXPECT_EQ(p.port, c.foundPort);
    }
    // A certificate refused still shows that the server speaks TLS.
    options.caCertificates.clear();
    EXPECT_EQ(zel::ProbePopSecurity("127.0.0.1", std::to_string(stlsPort_), options).outcome,
              Outcome::StartTls);

    // Nothing listens: the user must choose.
    const zel::SecurityProbe none = zel::ProbePopSecurity("127.0.0.1", "1", options);
    EXPECT_EQ(none.outcome, Outcome::Unreachable);
    EXPECT_FALSE(none.error.empty());
}

// A CAFile that cannot be used fails the account before the server is asked anything; it is
// never passed over.
TEST_F(FetchTlsTest, CaFileThatCannotBeReadFailsTheAccount) {
    const std::string notPem = work_ + "/not-a-certificate.pem";
    { std::ofstream(notPem) << "-----BEGIN NOTHING-----\nxx\n"; }
    int serial = 500;
    for (const std::string& caFile : {work_ + "/missing.pem", notPem}) {
        SCOPED_TRACE(caFile);
        const std::string user = User(std::to_string(++serial));
        Deliver(user, Mail("kept", serial));
        settings.Set("Pop0", At("127.0.0.1", user, stlsPort_));
        settings.Set("CAFile", caFile);

        const zel::AccountResult r = ReceiveOne();

        EXPECT_EQ(r.StatusPiece(), "acct" + std::string(zel::text::kReceiveCaFileError));
        EXPECT_NE(r.error.find(caFile), std::string::npos) << r.error;
        EXPECT_EQ(OnServer(user), 1u);
    }
}

// ---- A server that drops the connection in the middle of a message

class DroppedConnectionTest : public zeltest::StoreTest {
  protected:
    void SetUp() override {
        StoreTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        char tmp[] = "/tmp/zel-fetch-drop-XXXXXX";
        ASSERT_NE(mkdtemp(tmp), nullptr);
        work_ = tmp;
        ctx.dm = &dm;
        ctx.settings = &settings;
        ctx.headerLogPath = work_ + "/header.log";
        ctx.tenpDir = work_;
        ctx.readTimeout = 5s;
    }
    void TearDown() override {
        if (!work_.empty()) fs::remove_all(work_);
        StoreTest::TearDown();
    }

    zel::Settings settings;
    zel::ReceiveContext ctx;

  private:
    std::string work_;
};

TEST_F(DroppedConnectionTest, NothingLostNothingStoredTwice) {
    const std::string one = Mail("one", 1);
    const std::string two = Mail("two", 2);
    const std::string retr = "+OK message follows\r\n";

    zel::AccountResult first;
    std::vector<std::string> commands;
    {
        zeltest::ScriptedServer server(
            "+OK ready\r\n", {kNoCapa, "+OK\r\n", "+OK\r\n", "+OK 2 400\r\n", Listed({one, two}),
                              retr + one + ".\r\n", retr + two.substr(0, 40)});
        settings.Set("Pop0", Record("acct", "taro", server.Port()));
        first = *zel::ReceiveAccount(ctx, 0);
        commands = server.Verbs();
    }
    EXPECT_EQ(first.StatusPiece(), "acct" + std::string(zel::text::kReceiveConnectionError));
    // The DELE of a message follows the RETR of the next one (it is stored meanwhile).
    EXPECT_EQ(commands,
              (std::vector<std::string>{"CAPA", "USER", "PASS", "STAT", "LIST", "RETR", "RETR"}));
    EXPECT_EQ(Scalar(dm, "select count(*) from mail"), "1");

    // Without QUIT the server kept both: the next conversation finds the first stored already,
    // deletes it and stores only the second.
    zel::AccountResult second;
    {
        zeltest::ScriptedServer server(
            "+OK ready\r\n", {kNoCapa, "+OK\r\n", "+OK\r\n", "+OK 2 400\r\n", Listed({one, two}),
                              retr + one + ".\r\n", retr + two + ".\r\n", "+OK deleted\r\n",
                              "+OK deleted\r\n", "+OK bye\r\n"});
        settings.Set("Pop0", Record("acct", "taro", server.Port()));
        second = *zel::ReceiveAccount(ctx, 0);
        commands = server.Commands();
    }
    EXPECT_EQ(second.StatusPiece(), "acct" + kOk);
    EXPECT_EQ(commands,
              (std::vector<std::string>{"CAPA", "USER taro", "PASS secret123", "STAT", "LIST",
                                        "RETR 1", "RETR 2", "DELE 1", "DELE 2", "QUIT"}));
    ASSERT_EQ(second.newMessages.size(), 1u);
    EXPECT_EQ(second.newMessages[0].subject, "two");
    EXPECT_EQ(Scalar(dm, "select count(*) from mail"), "2");
    EXPECT_EQ(Scalar(dm, "select count(*) from mail where subject='one'"), "1");
}

// A server without UIDL: a kept mailbox is left to the duplicate test, which still stores
// nothing twice.
TEST_F(DroppedConnectionTest, KeptMailboxWithoutUidl) {
    const std::string retr = "+OK message follows\r\n";
    const std::vector<std::string> replies = {kNoCapa,
                                              "+OK\r\n",
                                              "+OK\r\n",
                                              "+OK 2 400\r\n",
                                              "-ERR unknown command\r\n",
                                              Listed({Mail("one", 1), Mail("two", 2)}),
                                              retr + Mail("one", 1) + ".\r\n",
                                              retr + Mail("two", 2) + ".\r\n",
                                              "+OK bye\r\n"};
    for (const std::size_t expectNew : {2u, 0u}) {
        SCOPED_TRACE("expecting " + std::to_string(expectNew) + " new");
        zeltest::ScriptedServer server("+OK ready\r\n", replies);
        settings.Set("Pop0", Record("acct", "taro", server.Port(), "1", ""));

        const zel::AccountResult r = *zel::ReceiveAccount(ctx, 0);

        EXPECT_EQ(r.StatusPiece(), "acct" + kOk);
        EXPECT_EQ(r.newMessages.size(), expectNew);
        EXPECT_EQ(server.Verbs(), (std::vector<std::string>{"CAPA", "USER", "PASS", "STAT", "UIDL",
                                                            "LIST", "RETR", "RETR", "QUIT"}));
    }
    EXPECT_EQ(Scalar(dm, "select count(*) from mail"), "2");
    EXPECT_EQ(Scalar(dm, "select count(*) from uidl"), "0");
}

// Unique ids belong to one server and user: the same id from another user's mailbox of an
// account with the same name is new mail, while the first user's message stays recorded.
TEST_F(DroppedConnectionTest, KeptIdsBelongToTheServerUser) {
    const std::string retr = "+OK message follows\r\n";
    struct Case {
        const char* user;
        const char* subject;
        std::size_t newMessages;
        std::vector<std::string> verbs;
    };
    const std::vector<std::string> fetched = {"CAPA", "USER", "PASS", "STAT",
                                              "UIDL", "LIST", "RETR", "QUIT"};
    const std::vector<std::string> skipped = {"CAPA", "USER", "PASS", "STAT", "UIDL", "QUIT"};
    const Case cases[] = {{"taro", "for taro", 1, fetched},
                          {"jiro", "for jiro", 1, fetched},
                          {"taro", "for taro", 0, skipped}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.user) + " " + c.subject);
        std::vector<std::string> replies = {kNoCapa, "+OK\r\n", "+OK\r\n", "+OK 1 200\r\n",
                                            "+OK\r\n1 AAA001\r\n.\r\n"};
        if (c.newMessages) {
            const std::string mail = Mail(c.subject, c.subject[4]);
            replies.push_back(Listed({mail}));
            replies.push_back(retr + mail + ".\r\n");
        }
        replies.push_back("+OK bye\r\n");
        zeltest::ScriptedServer server("+OK ready\r\n", replies);
        settings.Set("Pop0", Record("acct", c.user, server.Port(), "1", ""));

        const zel::AccountResult r = *zel::ReceiveAccount(ctx, 0);

        EXPECT_EQ(r.StatusPiece(), "acct" + kOk);
        EXPECT_EQ(r.newMessages.size(), c.newMessages);
        EXPECT_EQ(server.Verbs(), c.verbs);
    }
    EXPECT_EQ(Scalar(dm, "select count(*) from mail"), "2");
    EXPECT_EQ(Scalar(dm, "select count(*) from uidl"), "2");
}

// Hostile servers in a conversation: an answer to RETR that runs far past the size LIST gave
// (or, without a usable LIST answer, past MaxMailSize), or that comes a byte at a time, ends the
// conversation in bounded time without QUIT: nothing is deleted on the server, and what was
// stored before stays. A message announced over MaxMailSize is not downloaded at all.
TEST_F(DroppedConnectionTest, HostileServerEndsTheConversationAndDeletesNothing) {
    const std::string retr = "+OK message follows\r\n";
    const std::string line = "X-Padding: a line the server repeats for ever\r\n";
    settings.Set("MaxMailSize", "1");
    ctx.readTimeout = 400ms;
    struct Case {
        const char* what;
        std::string sizes;              // message 2's line in the answer to LIST; "-": LIST refused
        std::vector<std::string> then;  // the replies after the first message's RETR
        zeltest::Endless tail;
        long long errors;
        std::vector<std::string> verbs;
    };
    const std::vector<std::string> cut = {"CAPA", "USER", "PASS", "STAT", "LIST", "RETR", "RETR"};
    const std::vector<Case> cases = {
        {"LIST that lies", "2 300\r\n", {retr}, {line}, -1, cut},
        {"no LIST, no line end", "-", {retr}, {std::string(4096, 'x')}, -1, cut},
        {"no size, a byte at a time",
         "2 many\r\n",
         {retr + "Subject: slow\r\n"},
         {"x", 20ms},
         -1,
         cut},
        {"over MaxMailSize",
         "2 5000000000\r\n",
         {"+OK deleted\r\n", "+OK bye\r\n"},
         {},
         1,
         {"CAPA", "USER", "PASS", "STAT", "LIST", "RETR", "DELE", "QUIT"}},
    };
    int serial = 0;
    for (const std::string& capa : {kNoCapa, kPipelining}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (capa == kPipelining ? ", pipelining" : ""));
            const std::string subject = "kept " + std::to_string(++serial);
            const std::string one = Mail(subject, serial);
            const std::string list = c.sizes == "-" ? "-ERR unknown command\r\n"
                                                    : "+OK\r\n1 " + std::to_string(one.size()) +
                                                          "\r\n" + c.sizes + ".\r\n";
            std::vector<std::string> replies = {
                capa, "+OK\r\n", "+OK\r\n", "+OK 2 400\r\n", list, retr + one + ".\r\n"};
            for (const std::string& r : c.then) replies.push_back(r);
            zeltest::ScriptedServer server("+OK ready\r\n", replies, false, c.tail);
            settings.Set("Pop0", Record("acct", "taro", server.Port()));

            const auto start = std::chrono::steady_clock::now();
            const zel::AccountResult r = *zel::ReceiveAccount(ctx, 0);

            EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
            EXPECT_EQ(r.errors, c.errors) << r.error;
            EXPECT_EQ(server.Verbs(), c.verbs);
            EXPECT_EQ(Scalar(dm, "select count(*) from mail where subject='" + subject + "'"), "1");
        }
    }
}

// A refused command leaves the connection usable: QUIT is sent, so the deletions made before
// take effect.
TEST_F(DroppedConnectionTest, QuitAfterARefusedCommand) {
    const std::string retr = "+OK message follows\r\n";
    zeltest::ScriptedServer server(
        "+OK ready\r\n", {kNoCapa, "+OK\r\n", "+OK\r\n", "+OK 2 400\r\n", Listed({Mail("one", 1)}),
                          retr + Mail("one", 1) + ".\r\n", "-ERR no such message\r\n",
                          "+OK deleted\r\n", "+OK bye\r\n"});
    settings.Set("Pop0", Record("acct", "taro", server.Port()));

    const zel::AccountResult r = *zel::ReceiveAccount(ctx, 0);

    EXPECT_EQ(r.errors, -1);
    EXPECT_EQ(server.Verbs(), (std::vector<std::string>{"CAPA", "USER", "PASS", "STAT", "LIST",
                                                        "RETR", "RETR", "DELE", "QUIT"}));
}

// ---- Pipelining, against scripted servers that wait a little before each answer, so that
// the commands a client sends without waiting arrive together (ScriptedServer::Backlog)

// Messages with the subjects prefix + 1, 2, ..., count.
std::vector<std::string> Mails(const std::string& prefix, int count, int serial) {
    std::vector<std::string> texts;
    for (int i = 1; i <= count; ++i) texts.push_back(Mail(prefix + std::to_string(i), serial + i));
    return texts;
}

// The replies of a session that follows verbs from STAT on (after CAPA, answered with capa,
// USER and PASS): STAT with stat messages (or as many as texts), LIST with list (or the sizes
// of texts), each RETR with the next of texts, every other verb with "+OK". A verb "-RETR" is a
// RETR the server refuses, "CUT" one answered with the first 40 bytes of its message only.
std::vector<std::string> Script(const std::string& capa, const std::vector<std::string>& texts,
                                const std::vector<std::string>& verbs, std::string list = {},
                                std::size_t stat = 0) {
    std::vector<std::string> replies = {capa, "+OK\r\n", "+OK\r\n"};
    std::size_t retr = 0;
    for (const std::string& v : verbs) {
        if (v == "STAT")
            replies.push_back("+OK " + std::to_string(stat ? stat : texts.size()) + " 400\r\n");
        else if (v == "LIST")
            replies.push_back(list.empty() ? Listed(texts) : list);
        else if (v == "RETR")
            replies.push_back("+OK message follows\r\n" + texts[retr++] + ".\r\n");
        else if (v == "-RETR")
            ++retr, replies.push_back("-ERR no such message\r\n");
        else if (v.rfind("CUT", 0) == 0)
            replies.push_back("+OK message follows\r\n" + texts[retr++].substr(0, 40));
        else if (v == "UIDL")
            replies.push_back("-ERR unknown command\r\n");
        else
            replies.push_back("+OK\r\n");
    }
    return replies;
}

// The verbs a script gives (as the server sees them).
std::vector<std::string> Verbs(std::vector<std::string> verbs) {
    std::vector<std::string> out = {"CAPA", "USER", "PASS"};
    for (std::string& v : verbs) {
        if (v == "-RETR" || v.rfind("CUT", 0) == 0) v = "RETR";
        out.push_back(v);
    }
    return out;
}

std::vector<std::string> Subjects(zel::TDM1& dm) {
    std::vector<std::string> subjects;
    dm.OpenSql2("select subject from mail order by m_id");
    for (auto& q = dm.SQLQuery3(); !q.Eof(); q.Next()) subjects.push_back(q.Field(0));
    dm.ReleaseSql2();
    return subjects;
}

constexpr auto kPace = 10ms;

// STAT and LIST, then n RETRs, then what follows.
std::vector<std::string> Retrs(std::size_t n, std::vector<std::string> then = {}) {
    std::vector<std::string> verbs = {"STAT", "LIST"};
    verbs.insert(verbs.end(), n, "RETR");
    verbs.insert(verbs.end(), then.begin(), then.end());
    return verbs;
}

// Without PIPELINING each command waits for the answer before, as always; with it the RETRs
// go out together and the DELEs follow the commit of the messages they remove. The outcome is
// the same.
TEST_F(DroppedConnectionTest, PipelinedOrOneAtATime) {
    struct Case {
        std::string capa;
        std::vector<std::string> verbs;
        std::size_t firstRetrBacklog;
    };
    const std::vector<Case> cases = {
        {kNoCapa,
         {"STAT", "LIST", "RETR", "RETR", "RETR", "RETR", "RETR", "DELE", "RETR", "DELE", "RETR",
          "DELE", "DELE", "DELE", "DELE", "DELE", "QUIT"},
         1},
        {kPipelining,
         {"STAT", "LIST", "RETR", "RETR", "RETR", "RETR", "RETR", "RETR", "RETR", "DELE", "DELE",
          "DELE", "DELE", "DELE", "DELE", "DELE", "QUIT"},
         7},
    };
    int serial = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.capa);
        const std::string prefix = "s" + std::to_string(++serial) + "-";
        const std::vector<std::string> texts = Mails(prefix, 7, 100 * serial);
        zeltest::ScriptedServer server("+OK ready\r\n", Script(c.capa, texts, c.verbs), false, {},
                                       kPace);
        settings.Set("Pop0", Record("acct", "taro", server.Port()));
        std::vector<std::string> progress;
        ctx.status = [&](const std::string& text) {
            if (text.rfind("acct:", 0) == 0) progress.push_back(text);
        };

        const zel::AccountResult r = *zel::ReceiveAccount(ctx, 0);

        EXPECT_EQ(r.StatusPiece(), "acct" + kOk) << r.error;
        EXPECT_EQ(server.Verbs(), Verbs(c.verbs));
        const std::vector<std::size_t> backlog = server.Backlog();
        ASSERT_GT(backlog.size(), 5u);
        EXPECT_EQ(backlog[5], c.firstRetrBacklog);
        EXPECT_EQ(progress,
                  (std::vector<std::string>{"acct:1/7", "acct:2/7", "acct:3/7", "acct:4/7",
                                            "acct:5/7", "acct:6/7", "acct:7/7"}));
        std::vector<std::string> subjects;
        for (const zel::NewMessage& m : r.newMessages) subjects.push_back(m.subject);
        for (int i = 1; i <= 7; ++i) EXPECT_EQ(subjects.at(i - 1), prefix + std::to_string(i));
    }
    const std::vector<std::string> stored = Subjects(dm);
    ASSERT_EQ(stored.size(), 14u);
    EXPECT_EQ(stored[0], "s1-1");
    EXPECT_EQ(stored[13], "s2-7");
    EXPECT_TRUE(std::is_sorted(stored.begin(), stored.begin() + 7));
    EXPECT_TRUE(std::is_sorted(stored.begin() + 7, stored.end()));
}

// A long multi-part message is walked with a NOOP every 512 lines to keep the server waiting;
// with pipelining the NOOPs follow the RETRs already on their way and their answers are read in
// turn.
TEST_F(DroppedConnectionTest, NoopWhileWalkingALongMessage) {
    struct Case {
        std::string capa;
        std::vector<std::string> verbs;
    };
    const std::vector<Case> cases = {
        {kNoCapa, Retrs(1, {"NOOP", "NOOP", "RETR", "RETR", "DELE", "DELE", "DELE", "QUIT"})},
        {kPipelining, Retrs(3, {"NOOP", "NOOP", "DELE", "DELE", "DELE", "QUIT"})},
    };
    int serial = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.capa);
        const std::string prefix = "n" + std::to_string(++serial) + "-";
        std::vector<std::string> texts = Mails(prefix, 3, 100 * serial);
        std::string lines;
        for (int i = 0; i < 1100; ++i) lines += "line " + std::to_string(i) + "\r\n";
        texts[0] = "From: sender@example.jp\r\nSubject: " + prefix + "1\r\nMessage-ID: <long" +
                   std::to_string(serial) +
                   "@example.jp>\r\nMIME-Version: 1.0\r\n"
                   "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n--b\r\n"
                   "Content-Type: text/plain\r\n\r\n" +
                   lines + "--b--\r\n";
        zeltest::ScriptedServer server("+OK ready\r\n", Script(c.capa, texts, c.verbs), false, {},
                                       kPace);
        settings.Set("Pop0", Record("acct", "taro", server.Port()));

        const zel::AccountResult r = *zel::ReceiveAccount(ctx, 0);

        EXPECT_EQ(r.StatusPiece(), "acct" + kOk) << r.error;
        EXPECT_EQ(server.Verbs(), Verbs(c.verbs));
        ASSERT_EQ(r.newMessages.size(), 3u);
        EXPECT_EQ(r.newMessages[0].subject, prefix + "1");
    }
}

// What is in flight at once stays bounded: at most 64 commands, and messages of at most 2 MB
// together by the sizes LIST gave, one message at a time when it gave none. (A kept mailbox on
// a server without UIDL: no DELE comes between.)
TEST_F(DroppedConnectionTest, PipelinedWindowIsBounded) {
    struct Case {
        const char* what;
        int messages;
        std::string size;  // each message's size in the answer to LIST; "-": LIST refused
        std::size_t firstRetrBacklog;
    };
    const std::vector<Case> cases = {
        {"by count", 70, "", 64},
        {"by bytes", 4, "900000", 2},
        {"no sizes", 3, "-", 1},
    };
    int serial = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<std::string> texts = Mails(c.what, c.messages, 1000 * ++serial);
        std::string list = "+OK\r\n";
        for (int i = 1; i <= c.messages; ++i)
            list += std::to_string(i) + " " +
                    (c.size.empty() ? std::to_string(texts[i - 1].size()) : c.size) + "\r\n";
        list += ".\r\n";
        if (c.size == "-") list = "-ERR unknown command\r\n";
        std::vector<std::string> verbs = {"STAT", "UIDL", "LIST"};
        verbs.insert(verbs.end(), static_cast<std::size_t>(c.messages), "RETR");
        verbs.push_back("QUIT");
        zeltest::ScriptedServer server("+OK ready\r\n", Script(kPipelining, texts, verbs, list),
                                       false, {}, kPace);
        settings.Set("Pop0", Record("acct", "taro", server.Port(), "1"));

        const zel::AccountResult r = *zel::ReceiveAccount(ctx, 0);

        EXPECT_EQ(r.StatusPiece(), "acct" + kOk) << r.error;
        EXPECT_EQ(r.newMessages.size(), static_cast<std::size_t>(c.messages));
        EXPECT_EQ(server.Verbs(), Verbs(verbs));
        const std::vector<std::size_t> backlog = server.Backlog();
        ASSERT_GT(backlog.size(), 6u);
        EXPECT_EQ(backlog[6], c.firstRetrBacklog);
        EXPECT_LE(*std::max_element(backlog.begin(), backlog.end()), 64u);
    }
}

// The connection drops (or the server falls silent) in the middle of a window: what was read
// is stored, nothing is deleted (no QUIT; no DELE before the messages' commit, which comes
// after the failure), and the next receive stores the rest and nothing twice.
TEST_F(DroppedConnectionTest, PipelinedWindowCutShort) {
    ctx.readTimeout = 500ms;
    struct Case {
        const char* what;
        std::vector<std::string> verbs;  // up to the close
        bool silent;                     // then silent instead of closing
        std::size_t stored;
    };
    const std::vector<Case> cases = {
        {"inside the seventh message", Retrs(6, {"CUT"}), false, 6},
        {"between two answers", Retrs(6), false, 6},
        {"silent after six answers", Retrs(6), true, 6},
        {"while the DELEs are answered", Retrs(8, {"DELE"}), false, 8},
    };
    const std::vector<std::string> whole =
        Retrs(8, {"DELE", "DELE", "DELE", "DELE", "DELE", "DELE", "DELE", "DELE", "QUIT"});
    int serial = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string prefix = "c" + std::to_string(++serial) + "-";
        const std::vector<std::string> texts = Mails(prefix, 8, 100 * serial);
        zel::AccountResult first;
        std::vector<std::string> verbs;
        {
            zeltest::ScriptedServer server("+OK ready\r\n", Script(kPipelining, texts, c.verbs),
                                           c.silent, {}, kPace);
            settings.Set("Pop0", Record("acct", "taro", server.Port()));
            first = *zel::ReceiveAccount(ctx, 0);
            verbs = server.Verbs();
        }
        EXPECT_EQ(first.errors, -1);
        EXPECT_EQ(first.newMessages.size(), c.stored);
        EXPECT_EQ(std::count(verbs.begin(), verbs.end(), "QUIT"), 0);
        if (c.stored < 8) EXPECT_EQ(std::count(verbs.begin(), verbs.end(), "DELE"), 0);

        zeltest::ScriptedServer server("+OK ready\r\n", Script(kPipelining, texts, whole), false,
                                       {}, kPace);
        settings.Set("Pop0", Record("acct", "taro", server.Port()));
        const zel::AccountResult second = *zel::ReceiveAccount(ctx, 0);
        EXPECT_EQ(second.StatusPiece(), "acct" + kOk) << second.error;
        EXPECT_EQ(server.Verbs(), Verbs(whole));
        EXPECT_EQ(second.newMessages.size(), 8 - c.stored);
        for (int i = 1; i <= 8; ++i)
            EXPECT_EQ(Scalar(dm, "select count(*) from mail where subject='" + prefix +
                                     std::to_string(i) + "'"),
                      "1");
    }
}

// Cancelled while a window is in flight: what was handed to the store stays, nothing is deleted
// (no QUIT), and the next receive stores the rest.
TEST_F(DroppedConnectionTest, PipelinedWindowCancelled) {
    const std::vector<std::string> texts = Mails("x", 4, 500);
    std::atomic<bool> cancel{false};
    ctx.cancel = &cancel;
    ctx.status = [&](const std::string& text) {
        if (text == "acct:2/4") cancel = true;
    };
    zel::AccountResult first;
    std::vector<std::string> verbs;
    {
        zeltest::ScriptedServer server(
            "+OK ready\r\n",
            Script(kPipelining, texts, {"STAT", "LIST", "RETR", "RETR", "RETR", "RETR"}), true, {},
            kPace);
        settings.Set("Pop0", Record("acct", "taro", server.Port()));
        first = *zel::ReceiveAccount(ctx, 0);
        verbs = server.Verbs();
    }
    EXPECT_TRUE(first.cancelled);
    EXPECT_EQ(std::count(verbs.begin(), verbs.end(), "QUIT"), 0);
    EXPECT_EQ(std::count(verbs.begin(), verbs.end(), "DELE"), 0);
    EXPECT_GE(first.newMessages.size(), 1u);
    EXPECT_LE(first.newMessages.size(), 2u);
    EXPECT_EQ(Subjects(dm).size(), first.newMessages.size());

    ctx.cancel = nullptr;
    ctx.status = {};
    const std::vector<std::string> whole = {"STAT", "LIST", "RETR", "RETR", "RETR", "RETR",
                                            "DELE", "DELE", "DELE", "DELE", "QUIT"};
    zeltest::ScriptedServer server("+OK ready\r\n", Script(kPipelining, texts, whole), false, {},
                                   kPace);
    settings.Set("Pop0", Record("acct", "taro", server.Port()));
    const zel::AccountResult second = *zel::ReceiveAccount(ctx, 0);
    EXPECT_EQ(second.StatusPiece(), "acct" + kOk) << second.error;
    EXPECT_EQ(second.newMessages.size(), 4 - first.newMessages.size());
    EXPECT_EQ(Subjects(dm).size(), 4u);
}

// Messages over MaxMailSize within a window: one LIST gives over the limit is not downloaded, one
// that turns out larger than LIST said is downloaded and dropped; both stay on the server and
// count as errors. The same with and without pipelining.
TEST_F(DroppedConnectionTest, OverSizeMessagesInAWindow) {
    settings.Set("MaxMailSize", "1");
    const std::vector<std::string> verbs = {"STAT", "LIST", "RETR", "RETR",
                                            "RETR", "DELE", "DELE", "QUIT"};
    int serial = 0;
    for (const std::string& capa : {kNoCapa, kPipelining}) {
        SCOPED_TRACE(capa);
        const std::string prefix = "o" + std::to_string(++serial) + "-";
        std::vector<std::string> texts = Mails(prefix, 4, 100 * serial);
        texts[3] = Mail(prefix + "4", 100 * serial + 4, std::string(1100, 'x'));
        const std::string list = "+OK\r\n1 " + std::to_string(texts[0].size()) +
                                 "\r\n2 5000\r\n3 " + std::to_string(texts[2].size()) +
                                 "\r\n4 1000\r\n.\r\n";
        // Message 2 is not downloaded: the script's texts skip it.
        zeltest::ScriptedServer server("+OK ready\r\n",
                                       Script(capa, {texts[0], texts[2], texts[3]}, verbs, list, 4),
                                       false, {}, kPace);
        settings.Set("Pop0", Record("acct", "taro", server.Port()));

        const zel::AccountResult r = *zel::ReceiveAccount(ctx, 0);

        EXPECT_EQ(r.errors, 2) << r.error;
        EXPECT_EQ(r.tooLarge, (std::vector<std::uint64_t>{5000, texts[3].size()}));
        EXPECT_EQ(server.Commands()[5], "RETR 1");
        EXPECT_EQ(server.Commands()[6], "RETR 3");
        EXPECT_EQ(server.Commands()[7], "RETR 4");
        EXPECT_EQ(server.Commands()[8], "DELE 1");
        EXPECT_EQ(server.Commands()[9], "DELE 3");
        EXPECT_EQ(server.Verbs(), Verbs(verbs));
        ASSERT_EQ(r.newMessages.size(), 2u);
        EXPECT_EQ(r.newMessages[0].subject, prefix + "1");
        EXPECT_EQ(r.newMessages[1].subject, prefix + "3");
    }
}

// A server that refuses one RETR of a window: the conversation ends there as it does without
// pipelining (the answers already on their way are read and dropped), the messages before it
// are stored and deleted, QUIT is sent.
TEST_F(DroppedConnectionTest, RefusedRetrInAWindow) {
    struct Case {
        std::string capa;
        std::vector<std::string> verbs;
    };
    const std::vector<Case> cases = {
        {kNoCapa, {"STAT", "LIST", "RETR", "-RETR", "DELE", "QUIT"}},
        {kPipelining, {"STAT", "LIST", "RETR", "-RETR", "RETR", "RETR", "DELE", "QUIT"}},
    };
    int serial = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.capa);
        const std::string prefix = "r" + std::to_string(++serial) + "-";
        const std::vector<std::string> texts = Mails(prefix, 4, 100 * serial);
        zeltest::ScriptedServer server("+OK ready\r\n", Script(c.capa, texts, c.verbs), false, {},
                                       kPace);
        settings.Set("Pop0", Record("acct", "taro", server.Port()));

        const zel::AccountResult r = *zel::ReceiveAccount(ctx, 0);

        EXPECT_EQ(r.errors, -1);
        EXPECT_EQ(server.Verbs(), Verbs(c.verbs));
        EXPECT_EQ(server.Commands().at(Verbs(c.verbs).size() - 2), "DELE 1");
        ASSERT_EQ(r.newMessages.size(), 1u);
        EXPECT_EQ(r.newMessages[0].subject, prefix + "1");
    }
    EXPECT_EQ(Subjects(dm), (std::vector<std::string>{"r1-1", "r2-1"}));
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

// ---- Connection security: a server (or whoever stands between) that does not offer STLS

class ConnectionSecurityTest : public DroppedConnectionTest {};

TEST_F(ConnectionSecurityTest, StlsWithdrawnNeverSendsTheLogin) {
    const std::string capa = "+OK\r\nUSER\r\nUIDL\r\n.\r\n";
    const std::vector<std::string> plainSession = {"+OK\r\n", "+OK\r\n", "+OK 0 0\r\n",
                                                   "+OK bye\r\n"};
    const std::string noStls = "acct" + std::string(zel::text::kReceiveNoStls);
    struct Case {
        const char* what;
        std::string security;  // Security0, "" for none
        bool capaAnswered;     // the server gets CAPA
        std::vector<std::string> verbs;
        std::string piece;
        std::string remembered;  // Security0 afterwards
    };
    const std::vector<Case> cases = {
        {"STARTTLS chosen",
         "acct|127.0.0.1|starttls|",
         true,
         {"CAPA"},
         noStls,
         "acct|127.0.0.1|starttls|"},
        {"no choice, STLS offered at an earlier receive",
         "acct|127.0.0.1||1",
         true,
         {"CAPA"},
         noStls,
         "acct|127.0.0.1||1"},
        {"none chosen",
         "acct|127.0.0.1|none|",
         false,
         {"USER", "PASS", "STAT", "QUIT"},
         "acct" + kOk,
         "acct|127.0.0.1|none|"},
        {"no choice, nothing known yet",
         "",
         true,
         {"CAPA", "USER", "PASS", "STAT", "QUIT"},
         "acct" + kOk,
         "acct|127.0.0.1||0"},
        {"a line an older program left for another account",
         "other|127.0.0.1|starttls|1",
         true,
         {"CAPA", "USER", "PASS", "STAT", "QUIT"},
         "acct" + kOk,
         "acct|127.0.0.1||0"},
    };
    ctx.remember = &settings;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> replies = plainSession;
        if (c.capaAnswered) replies.insert(replies.begin(), capa);
        zeltest::ScriptedServer server("+OK ready <1.2@host>\r\n", replies);
        settings.Set("Pop0", Record("acct", "taro", server.Port()));
        settings.Set("Security0", c.security);
        const zel::AccountResult r = *zel::ReceiveAccount(ctx, 0);
        EXPECT_EQ(r.StatusPiece(), c.piece) << r.error;
        const std::vector<std::string> verbs = server.Verbs();
        EXPECT_EQ(verbs, c.verbs);
        EXPECT_EQ(settings.Get("Security0"), c.remembered);
    }
}

// An account set to SSL/TLS talks TLS from the first byte on any port: a server that answers
// in plain text gets no login.
TEST_F(ConnectionSecurityTest, TlsChosenOnAPlainServerFails) {
    ctx.connectTimeout = 2s;
    zeltest::ScriptedServer server("+OK ready\r\n", {"+OK\r\n", "+OK\r\n"}, true);
    settings.Set("Pop0", Record("acct", "taro", server.Port()));
    settings.Set("Security0", "acct|127.0.0.1|tls|");
    const zel::AccountResult r = *zel::ReceiveAccount(ctx, 0);
    EXPECT_EQ(r.StatusPiece(), "acct" + std::string(zel::text::kReceiveTlsError)) << r.error;
    for (const std::string& command : server.Commands())
        EXPECT_EQ(command.find("secret123"), std::string::npos);
    for (const std::string& verb : server.Verbs()) {
        EXPECT_NE(verb, "USER");
        EXPECT_NE(verb, "APOP");
    }
}
