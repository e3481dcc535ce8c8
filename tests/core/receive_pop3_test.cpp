// The POP3 client against the private Dovecot that scripts/test.sh starts (ZEL_TEST_POP3_PORT,
// ZEL_TEST_POP3_DIR; skipped without them), and against small scripted servers for what
// Dovecot does not do: a fixed greeting, silence, a connection dropped in the middle.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSslCertificate>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../support/scripted_server.h"
#include "../support/test_text.h"
#include "core/receive/pop3_client.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using zel::Pop3Client;
using zel::Pop3Error;
using Clock = std::chrono::steady_clock;

const std::string kHost = "127.0.0.1";
// The answer of a server that does not know CAPA: the client goes on in plain text.
const std::string kNoCapa = "-ERR unknown command\r\n";
// Every user of the test server but hanako has this password (scripts/dovecot.sh).
const std::string kPassword = "secret123";

using zeltest::Env;

std::string Join(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& l : lines) text += l + "\r\n";
    return text;
}

// ---- Dovecot

// A test with a mailbox of its own on the test server: the user is named after the test and
// the process, so tests running side by side never meet.
class DovecotTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const std::string port = Env("ZEL_TEST_POP3_PORT");
        root_ = Env("ZEL_TEST_POP3_DIR");
        if (port.empty() || root_.empty()) GTEST_SKIP() << "ZEL_TEST_POP3_PORT is not set";
        port_ = static_cast<quint16>(std::stoi(port));
        MakeMailbox();
    }
    // The mailbox of the test's own under root_.
    void MakeMailbox() {
        user_ = "t" + std::to_string(getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name();
        maildir_ = root_ + "/" + user_;
        // The server reads and changes the mail as another user.
        for (const char* sub : {"", "/new", "/cur", "/tmp"}) {
            fs::create_directories(maildir_ + sub);
            chmod((maildir_ + sub).c_str(), 0777);
        }
    }
    void TearDown() override {
        if (!maildir_.empty()) fs::remove_all(maildir_);
    }

    // Puts a message into the mailbox the way a delivery agent does: written under tmp,
    // renamed into new.
    void Deliver(const std::string& text) {
        static int serial = 0;
        ++serial;
        const std::string name = std::to_string(1700000000 + serial) + ".M" +
                                 std::to_string(serial) + "P" + std::to_string(getpid()) +
                                 ".zeltest";
        {
            std::ofstream out(maildir_ + "/tmp/" + name, std::ios::binary);
            out << text;
        }
        chmod((maildir_ + "/tmp/" + name).c_str(), 0666);
        fs::rename(maildir_ + "/tmp/" + name, maildir_ + "/new/" + name);
    }

    // The messages in the mailbox, their contents in no particular order.
    std::vector<std::string> Stored() const {
        std::vector<std::string> texts;
        for (const char* sub : {"/new", "/cur"})
            for (const auto& e : fs::directory_iterator(maildir_ + sub)) {
                std::ifstream in(e.path(), std::ios::binary);
                texts.emplace_back(std::istreambuf_iterator<char>(in),
                                   std::istreambuf_iterator<char>());
            }
        return texts;
    }

    void LogIn(Pop3Client& pop) {
        pop.Connect(kHost, port_);
        pop.Login(user_, kPassword, false);
    }

    std::string root_;
    std::string user_;
    std::string maildir_;
    quint16 port_ = 0;
};

TEST_F(DovecotTest, LoginWithUserPassOrApop) {
    struct Case {
        std::string user;
        std::string password;
        bool apop;
        bool accepted;
    };
    const std::vector<Case> cases = {
        {user_, kPassword, false, true},
        {user_, kPassword, true, true},
        {user_, "wrong-pw", false, false},
        {user_, "wrong-pw", true, false},
        {"hanako", "hanako-pw", false, true},
        // The server keeps hanako's password hashed: it cannot check an APOP digest.
        {"hanako", "hanako-pw", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.user + " " + c.password + (c.apop ? " APOP" : " USER/PASS"));
        Pop3Client pop;
        pop.Connect(kHost, port_);
        EXPECT_NE(pop.Greeting().find('<'), std::string::npos) << pop.Greeting();
        try {
            pop.Login(c.user, c.password, c.apop);
            EXPECT_TRUE(c.accepted) << "login accepted";
            EXPECT_EQ(pop.Stat().count, 0);
        } catch (const Pop3Error& e) {
            EXPECT_FALSE(c.accepted) << e.what();
            EXPECT_TRUE(e.ConnectionUsable()) << e.what();
            EXPECT_EQ(e.ServerLine().rfind("-ERR", 0), 0u) << e.ServerLine();
            EXPECT_EQ(std::string(e.what()).find(c.password), std::string::npos) << e.what();
        }
        pop.Quit();
        EXPECT_FALSE(pop.Connected());
    }
}

TEST_F(DovecotTest, StatCountsMessagesAndOctets) {
    Pop3Client pop;
    LogIn(pop);
    EXPECT_EQ(pop.Stat().count, 0);
    EXPECT_EQ(pop.Stat().octets, 0);
    pop.Quit();

    const std::string a = Join({"Subject: one", "", "first"});
    const std::string b = Join({"Subject: two", "", "second", "message"});
    Deliver(a);
    Deliver(b);
    LogIn(pop);
    const zel::Pop3Status s = pop.Stat();
    EXPECT_EQ(s.count, 2);
    EXPECT_EQ(s.octets, static_cast<long long>(a.size() + b.size()));
    pop.Quit();
}

// Lines that start with "." (the server stuffs them), a line that is just ".", a line of
// 100 000 characters, Shift_JIS bytes and empty lines come back as they were sent.
TEST_F(DovecotTest, RetrGivesTheLinesAsSent) {
    const std::vector<std::string> lines = {
        "Subject: dots",
        "",
        ".",
        "..",
        ".leading dot",
        std::string(100000, 'x'),
        "\x93\xFA\x96\x7B\x8C\xEA",  // 日本語
        "",
        "last",
    };
    const std::string text = Join(lines);
    Deliver(text);
    Pop3Client pop;
    LogIn(pop);
    EXPECT_EQ(pop.List(1), (std::vector<long long>{-1, static_cast<long long>(text.size())}));
    EXPECT_EQ(pop.Retr(1, text.size()), text);
    // The conversation goes on after the message's end.
    pop.Noop();
    pop.Quit();
}

TEST_F(DovecotTest, RefusedCommandLeavesTheConnectionUsable) {
    Deliver(Join({"Subject: only", "", "body"}));
    Pop3Client pop;
    LogIn(pop);
    for (const auto& command :
         std::vector<std::function<void()>>{[&] { pop.Retr(5, 100); }, [&] { pop.Dele(5); }}) {
        try {
            command();
            ADD_FAILURE() << "no error for a message that is not there";
        } catch (const Pop3Error& e) {
            EXPECT_TRUE(e.ConnectionUsable()) << e.what();
            EXPECT_TRUE(pop.Connected());
        }
    }
    pop.Noop();
    EXPECT_EQ(pop.Retr(1, 100), Join({"Subject: only", "", "body"}));
    pop.Quit();
}

TEST_F(DovecotTest, DeleTakesEffectAtQuitOnly) {
    const std::string a = Join({"Subject: A", "", "a"});
    const std::string b = Join({"Subject: B", "", "b"});
    Deliver(a);
    Deliver(b);

    // Dropped without QUIT: the deletion is forgotten.
    Pop3Client pop;
    LogIn(pop);
    pop.Dele(1);
    pop.Close();
    EXPECT_EQ(Stored().size(), 2u);

    LogIn(pop);
    ASSERT_EQ(pop.Stat().count, 2);
    const std::string first = pop.Retr(1, 100);
    pop.Dele(1);
    pop.Quit();
    EXPECT_FALSE(pop.Connected());
    EXPECT_EQ(Stored(), std::vector<std::string>{first == a ? b : a});
}

TEST_F(DovecotTest, UidlNamesEveryMessage) {
    Deliver(Join({"Subject: A", "", "a"}));
    Deliver(Join({"Subject: B", "", "b"}));
    Pop3Client pop;
    LogIn(pop);
    const std::vector<zel::Pop3UniqueId> ids = pop.Uidl(2);
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_EQ(ids[0].number, 1);
    EXPECT_EQ(ids[1].number, 2);
    EXPECT_FALSE(ids[0].uid.empty());
    EXPECT_NE(ids[0].uid, ids[1].uid);
    pop.Quit();
}

// ---- scripted servers

// What a call throws; fails the test when it throws nothing.
template <class F>
Pop3Error Thrown(F&& call) {
    try {
        call();
    } catch (const Pop3Error& e) {
        return e;
    }
    ADD_FAILURE() << "no Pop3Error";
    return Pop3Error(Pop3Error::Kind::Refused, "(none)");
}

// The example of RFC 1939: the digest of the greeting's time stamp and the password.
TEST(Pop3Login, ApopSendsTheDigestOfTheTimeStamp) {
    zeltest::ScriptedServer server("+OK POP3 server ready <1896.697170952@dbc.mtview.ca.us>\r\n",
                                   {kNoCapa, "+OK maildrop has 1 message (369 octets)\r\n"});
    Pop3Client pop;
    pop.Connect(kHost, server.Port());
    pop.Login("mrose", "tanstaaf", true);
    EXPECT_EQ(server.Commands(),
              (std::vector<std::string>{"CAPA", "APOP mrose c4c9334bac560ecc979e58001b3e22fb"}));
}

// Nothing goes to the server: no time stamp to digest, or a user name or password that
// would end the command line and start another.
TEST(Pop3Login, RefusedBeforeSending) {
    struct Case {
        const char* greeting;
        std::string user;
        std::string password;
        bool apop;
    };
    const std::vector<Case> cases = {
        {"+OK ready\r\n", "taro", "pw", true},
        {"+OK ready <1.2@x>\r\n", "taro\r\nDELE 1", "pw", false},
        {"+OK ready <1.2@x>\r\n", "taro", std::string("pw\0x", 4), false},
        {"+OK ready <1.2@x>\r\n", "taro", "pw\nDELE 1", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.greeting + c.user);
        zeltest::ScriptedServer server(c.greeting, {kNoCapa, "+OK\r\n", "+OK\r\n"}, true);
        Pop3Client pop;
        pop.SetReadTimeout(2s);
        pop.Connect(kHost, server.Port());
        const Pop3Error e = Thrown([&] { pop.Login(c.user, c.password, c.apop); });
        EXPECT_TRUE(e.ConnectionUsable()) << e.what();
        EXPECT_EQ(std::string(e.what()).find(c.password), std::string::npos) << e.what();
        pop.Noop();
        EXPECT_EQ(server.Commands(), (std::vector<std::string>{"CAPA", "NOOP"}));
    }
}

// A server that repeats the password in its refusal: the error text does not show it.
TEST(Pop3Login, RefusalNeverShowsThePassword) {
    zeltest::ScriptedServer server("+OK ready\r\n",
                                   {kNoCapa, "+OK\r\n", "-ERR bad password Geheim-42\r\n"});
    Pop3Client pop;
    pop.Connect(kHost, server.Port());
    const Pop3Error e = Thrown([&] { pop.Login("taro", "Geheim-42", false); });
    EXPECT_TRUE(e.ConnectionUsable());
    EXPECT_EQ(std::string(e.what()).find("Geheim-42"), std::string::npos) << e.what();
    EXPECT_EQ(e.ServerLine().find("Geheim-42"), std::string::npos) << e.ServerLine();
}

// ---- failing connections: each gives the connection-unusable error, in time

TEST(Pop3Connection, ClosedPortFailsAtOnce) {
    quint16 port;
    {
        zeltest::ScriptedServer gone("", {});
        port = gone.Port();
    }
    Pop3Client pop;
    const auto start = Clock::now();
    const Pop3Error e = Thrown([&] { pop.Connect(kHost, port); });
    EXPECT_FALSE(e.ConnectionUsable()) << e.what();
    EXPECT_LT(Clock::now() - start, 2s);
    EXPECT_FALSE(pop.Connected());
}

TEST(Pop3Connection, ListenerThatNeverGreetsTimesOut) {
    zeltest::ScriptedServer silent("", {}, true);
    Pop3Client pop;
    pop.SetConnectTimeout(1s);
    const auto start = Clock::now();
    const Pop3Error e = Thrown([&] { pop.Connect(kHost, silent.Port()); });
    const auto took = Clock::now() - start;
    EXPECT_FALSE(e.ConnectionUsable()) << e.what();
    EXPECT_GE(took, 900ms);
    EXPECT_LT(took, 5s);
    EXPECT_FALSE(pop.Connected());
}

TEST(Pop3Connection, BrokenRetr) {
    const std::string login = "+OK ready\r\n";
    const std::vector<std::string> upToRetr = {kNoCapa, "+OK\r\n", "+OK\r\n"};
    struct Case {
        const char* what;
        std::string reply;  // to RETR
        bool keepOpen;
    };
    const std::vector<Case> cases = {
        // the server goes away in the middle of a line
        {"closed", "+OK 99 octets\r\nSubject: x\r\n\r\npart of a li", false},
        // the server stops sending and stays connected
        {"silent", "+OK 99 octets\r\nSubject: x\r\n\r\n", true},
        {"closed at once", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> replies = upToRetr;
        if (!c.reply.empty()) replies.push_back(c.reply);
        zeltest::ScriptedServer server(login, replies, c.keepOpen);
        Pop3Client pop;
        pop.SetReadTimeout(1s);
        pop.Connect(kHost, server.Port());
        pop.Login("taro", "pw", false);
        const auto start = Clock::now();
        const Pop3Error e = Thrown([&] { pop.Retr(1, 1000); });
        EXPECT_FALSE(e.ConnectionUsable()) << e.what();
        EXPECT_LT(Clock::now() - start, 5s);
        EXPECT_FALSE(pop.Connected());
        // Nothing more goes out on a broken connection.
        EXPECT_FALSE(Thrown([&] { pop.Noop(); }).ConnectionUsable());
    }
}

// Hostile servers: answers that never end, or end only after far more than was announced, or
// come a byte at a time. Each call ends in bounded time and memory, with the connection
// closed (so no deletion of the conversation counts) and an error that says why.
TEST(Pop3Connection, HostileAnswersEndInBoundedTimeAndMemory) {
    const std::string retrOk = "+OK message follows\r\n";
    const std::string line = "Received: from somewhere by elsewhere; with a long enough line\r\n";
    struct Case {
        const char* what;
        std::string reply;      // to the command
        zeltest::Endless tail;  // then, until the client goes
        std::function<void(Pop3Client&)> call;
        const char* says;  // in the error
    };
    const auto retr = [](std::size_t expected) {
        return [expected](Pop3Client& pop) { pop.Retr(1, expected); };
    };
    const std::vector<Case> cases = {
        {"endless lines", retrOk, {line}, retr(1000), "runs past"},
        {"endless bytes without a line end",
         retrOk,
         {std::string(4096, 'x')},
         retr(1000),
         "runs past"},
        {"one line far longer than announced",
         retrOk + std::string(200000, 'x') + "\r\n.\r\n",
         {},
         retr(1000),
         "runs past"},
        {"announced large, endless all the same", retrOk, {line}, retr(300000), "runs past"},
        {"a message a byte at a time",
         retrOk + "Subject: slow\r\n",
         {"x", 20ms},
         retr(1000),
         "not complete within"},
        {"a status line a byte at a time",
         "+OK",
         {"x", 20ms},
         [](Pop3Client& pop) { pop.Noop(); },
         "not complete within"},
        {"a status line without end",
         "",
         {std::string(4096, 'x')},
         [](Pop3Client& pop) { pop.Noop(); },
         "line of more than"},
        {"endless unique ids",
         "+OK\r\n",
         {"1 AAAAAAAAAAAAAAAAAAAA\r\n"},
         [](Pop3Client& pop) { pop.Uidl(3); },
         "more than"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        zeltest::ScriptedServer server("+OK ready\r\n", {kNoCapa, "+OK\r\n", "+OK\r\n", c.reply},
                                       c.tail.piece.empty(), c.tail);
        Pop3Client pop;
        pop.SetReadTimeout(400ms);
        pop.Connect(kHost, server.Port());
        pop.Login("taro", "pw", false);
        const auto start = Clock::now();
        const Pop3Error e = Thrown([&] { c.call(pop); });
        EXPECT_LT(Clock::now() - start, 3s);
        EXPECT_FALSE(e.ConnectionUsable()) << e.what();
        EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
        EXPECT_FALSE(pop.Connected());
    }
    // Unbounded reading would have taken hundreds of megabytes in the endless cases.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    EXPECT_LT(usage.ru_maxrss, 200 * 1024) << "peak resident kilobytes";
}

// LIST: sizes by message number; a line without a usable size, or for a number beyond the
// count, gives none.
TEST(Pop3List, SizesByNumber) {
    zeltest::ScriptedServer server(
        "+OK ready\r\n",
        {kNoCapa, "+OK\r\n", "+OK\r\n",
         "+OK 4 messages\r\n1 120\r\n2 x\r\n3 -5\r\n9 100\r\n4 77 extra\r\n.\r\n"});
    Pop3Client pop;
    pop.Connect(kHost, server.Port());
    pop.Login("taro", "pw", false);
    EXPECT_EQ(pop.List(4), (std::vector<long long>{-1, 120, -1, -1, 77}));
}

// A line may end in a bare LF; the message comes back with CR LF line ends and dots unstuffed.
TEST(Pop3Retr, LineEndsAndDots) {
    zeltest::ScriptedServer server(
        "+OK ready\r\n",
        {kNoCapa, "+OK\r\n", "+OK\r\n", "+OK\r\nSubject: a\n\n..x\r\n\r\n..\r\n.\r\n", "+OK\r\n"});
    Pop3Client pop;
    pop.Connect(kHost, server.Port());
    pop.Login("taro", "pw", false);
    EXPECT_EQ(pop.Retr(1, 100), "Subject: a\r\n\r\n.x\r\n\r\n.\r\n");
    pop.Noop();
}

// Windows repaint while an answer is awaited: the events keep running during the wait.
TEST(Pop3Connection, EventsRunWhileWaiting) {
    zeltest::ScriptedServer server(
        "+OK ready\r\n", {kNoCapa, "+OK\r\n", "+OK\r\n", "+OK 99 octets\r\nSubject: x\r\n"}, true);
    Pop3Client pop;
    pop.SetReadTimeout(800ms);
    pop.Connect(kHost, server.Port());
    pop.Login("taro", "pw", false);
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(10);
    EXPECT_FALSE(Thrown([&] { pop.Retr(1, 1000); }).ConnectionUsable());
    EXPECT_GE(ticks, 5);
}

TEST(Pop3Connection, NotAPop3Server) {
    zeltest::ScriptedServer server("HTTP/1.1 400 Bad Request\r\n", {}, true);
    Pop3Client pop;
    const Pop3Error e = Thrown([&] { pop.Connect(kHost, server.Port()); });
    EXPECT_FALSE(e.ConnectionUsable()) << e.what();
    EXPECT_FALSE(pop.Connected());
}

// ---- TLS: the second Dovecot (ZEL_TEST_POP3_STLS_PORT, ZEL_TEST_POP3S_PORT,
// ZEL_TEST_POP3_TLS_DIR), whose certificate for 127.0.0.1 the test authority (ZEL_TEST_CA_DIR)
// signed.

// Pipelined commands (Dovecot lists PIPELINING): the answers come back in the order sent, a
// refused one among them leaves the others readable, and a command made the usual way first
// reads the answers still owed.
TEST_F(DovecotTest, PipelinedAnswersComeInOrder) {
    const std::vector<std::string> texts = {Join({"Subject: 1", "", "one"}),
                                            Join({"Subject: 2", "", "two", "lines"}),
                                            Join({"Subject: 3", "", ".dot"})};
    for (const std::string& t : texts) Deliver(t);
    Pop3Client pop;
    LogIn(pop);
    ASSERT_TRUE(pop.OffersPipelining());
    const std::vector<long long> sizes = pop.List(3);
    pop.SendRetr(1, static_cast<std::size_t>(sizes[1]));
    pop.SendRetr(9, 100);  // no such message
    pop.SendRetr(2, static_cast<std::size_t>(sizes[2]));
    pop.SendDele(1);
    pop.SendNoop();
    pop.SendRetr(3, static_cast<std::size_t>(sizes[3]));
    EXPECT_EQ(pop.Owed(), 6u);
    std::vector<std::string> got = {pop.ReadRetr()};
    EXPECT_TRUE(Thrown([&] { pop.ReadRetr(); }).ConnectionUsable());
    got.push_back(pop.ReadRetr());
    pop.ReadStatus();
    pop.ReadStatus();
    got.push_back(pop.ReadRetr());
    EXPECT_EQ(pop.Owed(), 0u);
    std::vector<std::string> sorted = got;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, texts);
    // Answers owed, one of them refused, are read and dropped before the next command.
    pop.SendDele(2);
    pop.SendDele(1);  // deleted already: refused
    pop.SendRetr(3, static_cast<std::size_t>(sizes[3]));
    EXPECT_EQ(pop.Stat().count, 1);
    EXPECT_EQ(pop.Owed(), 0u);
    pop.Quit();
    EXPECT_EQ(Stored(), std::vector<std::string>{got[2]});
}

class DovecotTlsTest : public DovecotTest {
  protected:
    void SetUp() override {
        const std::string stls = Env("ZEL_TEST_POP3_STLS_PORT");
        const std::string pop3s = Env("ZEL_TEST_POP3S_PORT");
        root_ = Env("ZEL_TEST_POP3_TLS_DIR");
        const std::string caDir = Env("ZEL_TEST_CA_DIR");
        if (stls.empty() || pop3s.empty() || root_.empty() || caDir.empty())
            GTEST_SKIP() << "ZEL_TEST_POP3_STLS_PORT or ZEL_TEST_CA_DIR is not set";
        stlsPort_ = static_cast<quint16>(std::stoi(stls));
        pop3sPort_ = static_cast<quint16>(std::stoi(pop3s));
        testCa_ = QSslCertificate::fromPath(QString::fromLocal8Bit(caDir + "/ca.pem"));
        ASSERT_EQ(testCa_.size(), 1);
        MakeMailbox();
    }

    // A client that takes the POP3S port for TLS from the start.
    std::unique_ptr<Pop3Client> Client(bool trustTestCa) {
        auto pop = std::make_unique<Pop3Client>();
        pop->SetConnectTimeout(5s);
        pop->SetReadTimeout(10s);
        pop->SetImplicitTlsPort(pop3sPort_);
        if (trustTestCa) pop->SetCaCertificates(testCa_);
        return pop;
    }

    quint16 stlsPort_ = 0;
    quint16 pop3sPort_ = 0;
    QList<QSslCertificate> testCa_;
};

TEST_F(DovecotTlsTest, LoginAndRetrievalOverTls) {
    const std::vector<std::string> lines = {"Subject: over TLS", "",
                                            "\x93\xFA\x96\x7B\x8C\xEA"};  // 日本語
    Deliver(Join(lines));
    struct Case {
        const char* what;
        quint16 port;
        bool apop;
    };
    const std::vector<Case> cases = {
        {"POP3S", pop3sPort_, false},
        {"POP3S APOP", pop3sPort_, true},
        {"STLS", stlsPort_, false},
        // The time stamp is the one of the greeting before STLS.
        {"STLS APOP", stlsPort_, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto pop = Client(true);
        pop->Connect(kHost, c.port);
        EXPECT_TRUE(pop->Encrypted());
        EXPECT_NE(pop->Greeting().find('<'), std::string::npos) << pop->Greeting();
        pop->Login(user_, kPassword, c.apop);
        // Asked again over TLS: what came before it is not trusted.
        EXPECT_TRUE(pop->OffersPipelining());
        EXPECT_EQ(pop->Retr(1, 1000), Join(lines));
        pop->Quit();
    }
}

// The certificate is refused: the connection ends in Connect, with the reason.
TEST_F(DovecotTlsTest, RefusedCertificateEndsTheConnection) {
    struct Case {
        const char* what;
        std::string host;
        bool trustTestCa;
        zel::TlsFailure why;
    };
    const std::vector<Case> cases = {
        // The certificate names 127.0.0.1 only.
        {"wrong host name", "localhost", true, zel::TlsFailure::HostName},
        {"authority not trusted", kHost, false, zel::TlsFailure::Untrusted},
        {"neither", "localhost", false, zel::TlsFailure::Untrusted},
    };
    for (const Case& c : cases) {
        for (const quint16 port : {stlsPort_, pop3sPort_}) {
            SCOPED_TRACE(std::string(c.what) + (port == stlsPort_ ? " STLS" : " POP3S"));
            auto pop = Client(c.trustTestCa);
            try {
                pop->Connect(c.host, port);
                ADD_FAILURE() << "connected";
            } catch (const Pop3Error& e) {
                EXPECT_EQ(e.Tls(), c.why) << e.what();
                EXPECT_FALSE(e.ConnectionUsable()) << e.what();
                EXPECT_NE(std::string(e.what()).find("TLS"), std::string::npos) << e.what();
            }
            EXPECT_FALSE(pop->Connected());
            EXPECT_FALSE(pop->Encrypted());
        }
    }
}

// ---- TLS with scripted servers: what a server does wrong around STLS

// A server whose CAPA lists STLS (among other capabilities, in lower case).
const std::string kStlsOffered = "+OK\r\nTOP\r\nstls\r\nUSER\r\n.\r\n";

// STLS offered but no encrypted connection comes about: the conversation ends before any
// login, nothing but CAPA and STLS was sent, and the reason is TLS.
TEST(Pop3Tls, OfferedStlsThatFailsEndsBeforeTheLogin) {
    struct Case {
        const char* what;
        std::vector<std::string> replies;  // to CAPA, STLS, ...
        bool keepOpen;
    };
    const std::vector<Case> cases = {
        {"STLS refused", {kStlsOffered, "-ERR not now\r\n", "+OK\r\n", "+OK\r\n"}, true},
        // Anything after the answer would be read as if it had been encrypted.
        {"text after +OK", {kStlsOffered, "+OK begin TLS\r\n+OK injected\r\n"}, true},
        {"closed instead of a handshake", {kStlsOffered, "+OK begin TLS\r\n"}, false},
        {"no handshake", {kStlsOffered, "+OK begin TLS\r\n"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        zeltest::ScriptedServer server("+OK ready <1.2@x>\r\n", c.replies, c.keepOpen);
        Pop3Client pop;
        pop.SetConnectTimeout(1500ms);
        const auto start = Clock::now();
        const Pop3Error e = Thrown([&] {
            pop.Connect(kHost, server.Port());
            pop.Login("taro", "Geheim-42", false);
        });
        EXPECT_LT(Clock::now() - start, 5s);
        EXPECT_EQ(e.Tls(), zel::TlsFailure::Handshake) << e.what();
        EXPECT_FALSE(e.ConnectionUsable());
        EXPECT_FALSE(pop.Connected());
        // The handshake's bytes may follow as a line or two; no POP3 command does.
        const std::vector<std::string> verbs = server.Verbs();
        ASSERT_GE(verbs.size(), 2u);
        EXPECT_EQ(verbs[0], "CAPA");
        EXPECT_EQ(verbs[1], "STLS");
        for (const std::string& v : verbs)
            EXPECT_TRUE(v != "USER" && v != "PASS" && v != "APOP") << v;
    }
}

// A server that does not offer STLS is talked to in plain text.
TEST(Pop3Tls, PlainWhenStlsIsNotOffered) {
    const std::vector<std::string> capas = {"-ERR unknown command\r\n",
                                            "+OK\r\nTOP\r\nUSER\r\nSTLSX\r\n.\r\n"};
    for (const std::string& capa : capas) {
        SCOPED_TRACE(capa);
        zeltest::ScriptedServer server("+OK ready\r\n", {capa, "+OK\r\n", "+OK\r\n"}, true);
        Pop3Client pop;
        pop.Connect(kHost, server.Port());
        EXPECT_FALSE(pop.Encrypted());
        pop.Login("taro", "pw", false);
        EXPECT_EQ(server.Commands(), (std::vector<std::string>{"CAPA", "USER taro", "PASS pw"}));
    }
}

// PIPELINING as CAPA lists it. CAPA is asked once per connection: at the start when the
// connection may be upgraded, otherwise when pipelining is first asked about.
TEST(Pop3Pipelining, AsCapaListsIt) {
    struct Case {
        const char* what;
        zel::Pop3Security security;
        std::string capa;
        bool offered;
        std::vector<std::string> verbs;
    };
    const std::vector<std::string> atStart = {"CAPA", "USER", "PASS", "NOOP"};
    const std::vector<std::string> later = {"USER", "PASS", "CAPA", "NOOP"};
    const std::vector<Case> cases = {
        {"listed", zel::Pop3Security::Auto, "+OK\r\nUSER\r\npipelining\r\n.\r\n", true, atStart},
        {"not listed", zel::Pop3Security::Auto, "+OK\r\nUSER\r\nPIPELINE\r\n.\r\n", false, atStart},
        {"no CAPA", zel::Pop3Security::Auto, kNoCapa, false, atStart},
        {"plain text chosen: asked after the login", zel::Pop3Security::None,
         "+OK\r\nPIPELINING\r\n.\r\n", true, later},
        {"plain text chosen, no CAPA", zel::Pop3Security::None, kNoCapa, false, later},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> replies = {"+OK\r\n", "+OK\r\n", "+OK\r\n"};
        replies.insert(replies.begin() + (c.security == zel::Pop3Security::None ? 2 : 0), c.capa);
        zeltest::ScriptedServer server("+OK ready\r\n", replies, true);
        Pop3Client pop;
        pop.Connect(kHost, server.Port(), c.security);
        pop.Login("taro", "pw", false);
        EXPECT_EQ(pop.OffersPipelining(), c.offered);
        EXPECT_EQ(pop.OffersPipelining(), c.offered);
        pop.Noop();
        EXPECT_EQ(server.Verbs(), c.verbs);
    }
}

// TLS from the start with a listener that accepts and never answers the handshake: it fails
// within the connect time-out.
TEST(Pop3Tls, SilentPop3sListenerTimesOut) {
    zeltest::ScriptedServer silent("", {}, true);
    Pop3Client pop;
    pop.SetConnectTimeout(1s);
    pop.SetImplicitTlsPort(silent.Port());
    const auto start = Clock::now();
    const Pop3Error e = Thrown([&] { pop.Connect(kHost, silent.Port()); });
    const auto took = Clock::now() - start;
    EXPECT_EQ(e.Tls(), zel::TlsFailure::Handshake) << e.what();
    EXPECT_GE(took, 900ms);
    EXPECT_LT(took, 5s);
    EXPECT_FALSE(pop.Connected());
    EXPECT_TRUE(silent.Commands().empty());
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
