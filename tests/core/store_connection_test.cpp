// Connections that fail: a server that accepts and never answers, and a store server that goes
// away while the program runs and comes back. The restart tests run a MariaDB of their own
// (scripts/mariadb.sh in a fresh folder), so stopping it disturbs no other test.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <string>

#include "core/browse/mail_list.h"
#include "core/browse/mail_list_model.h"
#include "core/store/sqltext.h"
#include "core/store/tdm1.h"
#include "store_fixture.h"

namespace {

using namespace std::chrono_literals;
using zel::Conn;
using zeltest::OwnServer;

// A TCP port on 127.0.0.1 whose connections the kernel accepts and nobody ever answers.
class SilentListener {
  public:
    SilentListener() {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&a), len) != 0 ||
            listen(fd_, 8) != 0 || getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            throw std::runtime_error("cannot listen on 127.0.0.1");
        port_ = ntohs(a.sin_port);
    }
    ~SilentListener() { Close(); }
    // Resets the waiting connections: a client that still waits gets its answer.
    void Close() {
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
    }
    std::string Host() const { return "127.0.0.1:" + std::to_string(port_); }

  private:
    int fd_ = -1;
    unsigned port_ = 0;
};

TEST(ConnectTimeout, SilentServerFailsWithinTheConnectTimeout) {
    SilentListener server;
    zel::DbParams params{server.Host(), "zel", "nobody", ""};
    params.connectTimeout = 2;
    zel::TDM1 dm;
    const auto start = std::chrono::steady_clock::now();
    auto connect = std::async(std::launch::async, [&]() -> std::string {
        try {
            dm.ConnectDatabase(params);
        } catch (const zel::DbError& e) {
            return e.IsConnectionFailure() ? e.what() : "server error: " + std::string(e.what());
        }
        return "(connected)";
    });
    const bool inTime = connect.wait_for(10s) == std::future_status::ready;
    if (!inTime) server.Close();  // let the hanging connect end so the test can
    const std::string message = connect.get();
    EXPECT_TRUE(inTime) << "no error 10 s into a connect with a 2 s time-out";
    EXPECT_GE(std::chrono::steady_clock::now() - start, 1500ms);
    EXPECT_NE(message.find("Lost connection"), std::string::npos) << message;
    EXPECT_FALSE(dm.Connected());
}

// ---- a server that stops and starts again

class Reconnect : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // The test servers are there when ZEL_TEST_DB_SOCKET is set.
        if (!zeltest::TestDbSocket().empty()) started_ = OwnServer::Create();
    }
    static void TearDownTestSuite() { OwnServer::Remove(); }

    void SetUp() override {
        if (zeltest::TestDbSocket().empty()) GTEST_SKIP() << "ZEL_TEST_DB_SOCKET is not set";
        ASSERT_TRUE(started_) << "the test's own MariaDB did not start";
        db_ = std::make_unique<zeltest::TestDatabase>(OwnServer::Socket());
        const std::vector<std::string> errors = db_->RunInitScript();
        ASSERT_TRUE(errors.empty()) << errors.front();
        dm.ConnectDatabase(db_->Params());
        dm.ExecSql(
            "insert into mail (m_id,d_id,flag,s_id,subject,date) values "
            "(1,1,0,1,CHAR(97),'2024-01-01 10:00:00'),(2,1,0,1,CHAR(98),'2024-01-02 10:00:00')");
        dm.ExecSql(
            "insert into dir (d_id,p_id,name,filter,allfilter) values (5,0,'bad','d_id=',0)");
    }
    void TearDown() override {
        dm.Disconnect();
        db_.reset();
    }

    static void Restart() {
        ASSERT_TRUE(OwnServer::Stop());
        ASSERT_TRUE(OwnServer::Start());
    }

    zel::ListOutcome List(long long folder) {
        return zel::RefreshMailList(dm, model, {false, folder, "", "", {}});
    }

    std::string MailCount(Conn c) {
        dm.Open(c, "select count(*) from mail");
        std::string n = dm.Query(c).Field(0);
        dm.Release(c);
        return n;
    }

    zel::TDM1 dm;
    zel::MailListModel model;

  private:
    static inline bool started_ = false;
    std::unique_ptr<zeltest::TestDatabase> db_;
};

// The error a write gives, or "" when it ran.
std::string WriteError(zel::TDM1& dm, Conn c, const std::string& sql) {
    try {
        dm.Exec(c, sql);
    } catch (const zel::DbError& e) {
        return e.IsConnectionFailure() ? e.what() : "server error: " + std::string(e.what());
    }
    return "";
}

TEST_F(Reconnect, ListingAfterARestartWorksAtOnce) {
    ASSERT_EQ(List(1).failed, false);
    ASSERT_EQ(model.RowCount(), 2);
    Restart();
    const zel::ListOutcome out = List(1);
    EXPECT_TRUE(out.listed);
    EXPECT_FALSE(out.failed) << out.failure;
    EXPECT_FALSE(out.connectionFailed) << out.failure;
    EXPECT_EQ(model.RowCount(), 2);
    // The second connection reads again at once too.
    EXPECT_EQ(MailCount(Conn::Second), "2");
}

TEST_F(Reconnect, WriteAfterARestartFailsOnceAndWorksWhenRepeated) {
    Restart();
    for (Conn c : {Conn::Main, Conn::Second}) {
        const std::string id = c == Conn::Main ? "10" : "11";
        const std::string insert =
            "insert into mail (m_id,d_id,flag,s_id) values (" + id + ",1,0,1)";
        EXPECT_NE(WriteError(dm, c, insert), "") << "the write after a restart is not repeated";
        EXPECT_EQ(WriteError(dm, c, insert), "") << "the repeated write reconnects first";
    }
    EXPECT_EQ(MailCount(Conn::Main), "4");
}

TEST_F(Reconnect, SessionSettingsHoldAfterReconnecting) {
    Restart();
    for (Conn c : {Conn::Main, Conn::Second}) {
        SCOPED_TRACE(c == Conn::Main ? "main" : "second");
        // 表 (95 5C) inside quotes: read as sjis the 0x5C is a trail byte, not an escape.
        dm.Open(c, "select @@character_set_client,@@character_set_results,@@sql_mode,'\x95\x5C'");
        const zel::SqlQuery& q = dm.Query(c);
        EXPECT_EQ(q.Field(0), "sjis");
        EXPECT_EQ(q.Field(1), "sjis");
        EXPECT_EQ(q.Field(2), "");
        EXPECT_EQ(q.Field(3), "\x95\x5C");
        dm.Release(c);
        // Rows matched, not changed, as at the first connect.
        EXPECT_EQ(dm.Exec(c, "update mail set d_id=1 where m_id=1"), 1);
    }
}

// An open transaction lives as long as its session: while the connection is pinned, nothing
// reconnects silently (not even a read), so no statement of the transaction runs on its own.
TEST_F(Reconnect, PinnedConnectionIsNotReopened) {
    dm.Exec(Conn::Second, "start transaction");
    dm.Pin(Conn::Second, true);
    dm.Exec(Conn::Second, "insert into mail (m_id,d_id,flag,s_id) values (20,1,0,1)");
    Restart();
    EXPECT_NE(WriteError(dm, Conn::Second, "select count(*) from mail"), "");
    EXPECT_NE(WriteError(dm, Conn::Second,
                         "insert into mail (m_id,d_id,flag,s_id) values "
                         "(21,1,0,1)"),
              "");
    EXPECT_THROW(dm.Open(Conn::Second, "select 1"), zel::DbError);
    dm.Pin(Conn::Second, false);
    EXPECT_EQ(MailCount(Conn::Second), "2");  // reconnected; the transaction's row is gone
    // A session reads what others committed, also inside a transaction.
    dm.OpenSql("select @@tx_isolation");
    EXPECT_EQ(dm.SQLQuery2().Field(0), "READ-COMMITTED");
    dm.ReleaseSql();
}

// A statement kept prepared runs again with new parameters, survives a failed run, and is
// prepared afresh on the new connection after a restart.
TEST_F(Reconnect, KeptStatementOutlivesFailuresAndRestarts) {
    const std::string insert = "insert into mail (m_id,d_id,flag,s_id,subject) values (?,1,0,1," +
                               std::string(zel::kTextParam) + ")";
    const auto run = [&](std::string_view id) {
        try {
            dm.ExecParams(Conn::Second, insert, {id, "\x95\x5C'"}, true);
        } catch (const zel::DbError& e) {
            return std::string(e.what());
        }
        return std::string();
    };
    EXPECT_EQ(run("30"), "");
    EXPECT_EQ(run("31"), "");
    EXPECT_NE(run("30"), "") << "a duplicate id";
    EXPECT_EQ(run("32"), "");
    Restart();
    EXPECT_NE(run("33"), "") << "the write after a restart is not repeated";
    EXPECT_EQ(run("33"), "");
    EXPECT_EQ(MailCount(Conn::Main), "6");
    dm.OpenSql("select count(*) from mail where subject=CHAR(149,92,39)");
    EXPECT_EQ(dm.SQLQuery2().Field(0), "4");
    dm.ReleaseSql();
}

TEST_F(Reconnect, ListingWhileTheServerIsDownIsAConnectionFailure) {
    ASSERT_FALSE(List(1).failed);
    ASSERT_TRUE(OwnServer::Stop());
    zel::ListOutcome out = List(1);
    EXPECT_TRUE(out.connectionFailed);
    EXPECT_FALSE(out.failed);
    EXPECT_FALSE(out.listed);
    EXPECT_NE(out.failure.find("Can't connect"), std::string::npos) << out.failure;
    EXPECT_EQ(model.RowCount(), 2);  // the list keeps what it showed
    // Still down: the next command tries again and fails the same way, also a search, whose
    // list query is its first statement.
    EXPECT_TRUE(List(1).connectionFailed);
    out = zel::RefreshMailList(dm, model, {true, 0, "d_id=1", "", {}});
    EXPECT_TRUE(out.connectionFailed);
    EXPECT_FALSE(out.failed);

    ASSERT_TRUE(OwnServer::Start());
    out = List(1);
    EXPECT_FALSE(out.connectionFailed) << out.failure;
    EXPECT_FALSE(out.failed) << out.failure;
    EXPECT_EQ(model.RowCount(), 2);
    // A filter the server rejects is a filter error, not a connection failure.
    out = List(5);
    EXPECT_TRUE(out.failed);
    EXPECT_FALSE(out.connectionFailed);
    EXPECT_NE(out.failure.find("SQL syntax"), std::string::npos) << out.failure;
}

}  // namespace
