// The main window's receive commands: the per-account submenu, receiving from every account
// into the new-mail window (the private Dovecot and MariaDB), the windows in use while a
// receive runs and "中止", and the auto-receive timer's cool-down.

#include <sys/stat.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTableView>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "../core/store_fixture.h"
#include "../support/message_log.h"
#include "../support/program_session.h"
#include "../support/test_text.h"
#include "core/qtext.h"
#include "core/settings/password.h"
#include "core/settings/settings.h"
#include "core/texts.h"
#include "ui/main/foldertree.h"
#include "ui/main/frmzel.h"
#include "ui/main/startup.h"
#include "ui/notices/frmnew.h"
#include "ui/shared/fonts.h"

namespace {

namespace fs = std::filesystem;
using zeltest::Sjis;

using zeltest::Env;

class Session : public zeltest::ProgramSession {
  public:
    explicit Session(const std::vector<std::string>& extraIni = {})
        : ProgramSession(kStore | kWorkFolders) {
        Start(extraIni);
    }

    TFrmNew& New() { return *Program().FrmNew; }
};

// A mailbox of the private Dovecot for this test: created empty, removed at the end.
class Mailbox {
  public:
    explicit Mailbox(const std::string& name)
        : user_(name + std::to_string(getpid())), path_(Env("ZEL_TEST_POP3_DIR") + "/" + user_) {
        for (const char* sub : {"", "/new", "/cur", "/tmp"}) {
            fs::create_directories(path_ + sub);
            chmod((path_ + sub).c_str(), 0777);
        }
    }
    ~Mailbox() { fs::remove_all(path_); }
    Mailbox(const Mailbox&) = delete;
    Mailbox& operator=(const Mailbox&) = delete;

    const std::string& User() const { return user_; }
    // Delivers a message as the mail server's delivery would (written aside, then moved in).
    void Deliver(const std::string& file, const std::string& text) {
        const std::string tmp = path_ + "/tmp/" + file;
        {
            std::ofstream out(tmp, std::ios::binary);
            out << text;
        }
        chmod(tmp.c_str(), 0666);
        fs::rename(tmp, path_ + "/new/" + file);
    }
    // Messages on the server, read or not.
    int Count() const {
        int n = 0;
        for (const char* sub : {"/new", "/cur"})
            for ([[maybe_unused]] const auto& e : fs::directory_iterator(path_ + sub)) ++n;
        return n;
    }

  private:
    std::string user_;
    std::string path_;
};

}  // namespace

class ReceiveTest : public QObject {
    Q_OBJECT
  private slots:
    void init() {
        if (zeltest::TestDbSocket().empty()) QSKIP("ZEL_TEST_DB_SOCKET is not set");
    }
    void receiveMenuListsTheAccountsInFileOrder();
    void receiveAllShowsTheNewMailAndTheSummary();
    void windowsTakeInputWhileReceivingAndCancelKeepsEveryMessage();
    void cancelEndsAWaitOnASilentServer_data();
    void cancelEndsAWaitOnASilentServer();
    void timerReceivesOnceAtEveryIntervalMinute();
};

void ReceiveTest::receiveMenuListsTheAccountsInFileOrder() {
    // "ポ" is 83 7C: its second byte is not a separator. The first start's "pop0" is no
    // account until the records are rewritten.
    Session s({"pop9=old|h|u||110|0|0|", "Pop0=home|h|u||110|0|0|",
               "Pop1=" + Sjis(u"ポスト") + "|h|u||110|0|0|"});
    QStringList captions;
    for (QAction* a : s.Main().mnRecieve->actions()) captions << a->text();
    QCOMPARE(captions, (QStringList{QStringLiteral("home"), QStringLiteral("ポスト")}));
    QVERIFY(s.Main().mnRecieve->isEnabled());
}

void ReceiveTest::receiveAllShowsTheNewMailAndTheSummary() {
    const std::string port = Env("ZEL_TEST_POP3_PORT");
    const std::string root = Env("ZEL_TEST_POP3_DIR");
    if (port.empty() || root.empty()) QSKIP("ZEL_TEST_POP3_PORT is not set");
    const std::string user = "ui" + std::to_string(getpid());
    for (const char* sub : {"", "/new", "/cur", "/tmp"}) {
        fs::create_directories(root + "/" + user + sub);
        chmod((root + "/" + user + sub).c_str(), 0777);
    }
    {
        std::ofstream out(root + "/" + user + "/tmp/m1", std::ios::binary);
        out << "Subject: hello\r\nDate: Mon, 1 Jan 2024 10:00:00 +0900\r\n\r\nbody\r\n";
    }
    chmod((root + "/" + user + "/tmp/m1").c_str(), 0666);
    fs::rename(root + "/" + user + "/tmp/m1", root + "/" + user + "/new/m1");

    Session s({"Pop0=home|127.0.0.1|" + user + "|" + zel::ScramblePassword("secret123", 'h') + "|" +
                   port + "|0|0|",
               "Pop1=work|127.0.0.1|" + user + "||1|0|0|"});
    s.Main().mnRecieveAll->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!s.Main().Receiving(), 30000);
    fs::remove_all(root + "/" + user);

    QVERIFY(s.New().isVisible());
    // Nothing listens on port 1: the piece says so, in the main window's status bar too.
    const std::string summary = "home:Ok/work" + std::string(zel::text::kReceiveConnectionError) +
                                "(" + zel::text::kReceiveConnectionRefused + ")";
    QCOMPARE(s.New().StatusText(), summary);
    QCOMPARE(s.Main().StatusText(), summary);
    QCOMPARE(s.New().Count(), 1);
    QCOMPARE(s.New().ListBox1->item(0)->text(), QStringLiteral("hello"));
    QCOMPARE(s.Main().ReceiveSelector, TFrmZel::kReceiveIdle);
    QCOMPARE(s.Scalar("select count(*) from mail"), std::string("1"));
    // What the server offered (no STLS) is remembered, and in zel.ini at once.
    const std::string learnt = s.Main().Settings.Get("Security0");
    QVERIFY(!learnt.empty());
    QCOMPARE(zel::Settings::ReadFile(s.Folder() + "zel.ini").Get("Security0"), learnt);
}

// The user browses while 300 messages come in, then cancels: every message is stored once or
// still on the server, and the next receive takes the rest.
void ReceiveTest::windowsTakeInputWhileReceivingAndCancelKeepsEveryMessage() {
    const std::string port = Env("ZEL_TEST_POP3_PORT");
    if (port.empty() || Env("ZEL_TEST_POP3_DIR").empty()) QSKIP("ZEL_TEST_POP3_PORT is not set");
    constexpr int kMessages = 300;
    Mailbox box("cancel");
    // Bodies of some size, so that the receive lasts while the test works the windows.
    const std::string filler(30000, 'x');
    std::string body;
    for (std::size_t at = 0; at < filler.size(); at += 76) body += filler.substr(at, 76) + "\r\n";
    for (int i = 1; i <= kMessages; ++i) {
        const std::string n = std::to_string(i);
        box.Deliver("m" + n, "Message-ID: <" + n + ".cancel@example.test>\r\nSubject: msg " + n +
                                 "\r\nDate: Mon, 1 Jan 2024 10:00:00 +0900\r\n\r\n" + body);
    }
    Session s({"Pop0=home|127.0.0.1|" + box.User() + "|" + zel::ScramblePassword("secret123", 'h') +
               "|" + port + "|0|0|"});
    TFrmZel& m = s.Main();
    m.show();
    s.Dm().ExecSql(
        "insert into mail (m_id,d_id,s_id,subject,body,date,regdate) values "
        "(900000,2,4,'kept','the body of a kept message',now(),now())");

    m.mnRecieveAll->trigger();
    QVERIFY(m.Receiving());
    QVERIFY(m.mnReceiveCancel->isVisible());
    QVERIFY(s.New().BtnCancel->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(s.New().StatusText().starts_with("home:"), 10000);
    // A second receive command while one runs does nothing.
    m.mnRecieveAll->trigger();
    QVERIFY(m.Receiving());

    // The user clicks another folder and reads a message meanwhile.
    QTreeWidgetItem* sent = nullptr;
    for (QTreeWidgetItemIterator it(m.TreeView1); *it; ++it)
        if (zel::ui::FolderIdOf(*it) == 2) sent = *it;
    QVERIFY(sent);
    QTest::mouseClick(m.TreeView1->viewport(), Qt::LeftButton, {},
                      m.TreeView1->visualItemRect(sent).center());
    QCOMPARE(m.SelectedFolderId(), 2);
    QTest::mouseClick(m.DBGrid1->viewport(), Qt::LeftButton, {},
                      m.DBGrid1->visualRect(m.DBGrid1->model()->index(0, 0)).center());
    QCOMPARE(m.DBMemo1->toPlainText(), QStringLiteral("the body of a kept message"));
    QVERIFY2(m.Receiving(), "the receive ended before the windows were used");

    QTest::mouseClick(s.New().BtnCancel, Qt::LeftButton);
    QVERIFY(!s.New().BtnCancel->isEnabled());
    QElapsedTimer cancelling;
    cancelling.start();
    QTRY_VERIFY_WITH_TIMEOUT(!m.Receiving(), 10000);
    QVERIFY2(cancelling.elapsed() < 5000, "cancelling took too long");
    QCOMPARE(s.New().StatusText(), "home" + std::string(zel::text::kReceiveCancelled));
    QVERIFY(!m.mnReceiveCancel->isVisible());
    QVERIFY(!s.New().BtnCancel->isVisible());

    // Stored whole and once, or still on the server; the cancelled conversation deleted
    // nothing.
    const int stored = std::stoi(s.Scalar("select count(*) from mail where d_id=1"));
    QVERIFY2(stored > 0 && stored < kMessages, std::to_string(stored).c_str());
    QCOMPARE(s.Scalar("select count(distinct subject) from mail where d_id=1"),
             std::to_string(stored));
    QCOMPARE(s.Scalar("select count(*) from mail where d_id=1 and length(body)<30000"),
             std::string("0"));
    QCOMPARE(box.Count(), kMessages);

    // The next receive takes the rest: each message once, the server emptied.
    m.mnRecieveAll->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!m.Receiving(), 120000);
    QCOMPARE(s.New().StatusText(), std::string("home:Ok"));
    QCOMPARE(s.Scalar("select count(*) from mail where d_id=1"), std::to_string(kMessages));
    QCOMPARE(s.Scalar("select count(distinct subject) from mail where d_id=1"),
             std::to_string(kMessages));
    QCOMPARE(box.Count(), 0);
}

void ReceiveTest::cancelEndsAWaitOnASilentServer_data() {
    QTest::addColumn<bool>("byClosing");
    QTest::newRow("中止") << false;
    QTest::newRow("closing the main window") << true;
}

// A server that takes the connection and never greets: the client waits up to its time-out
// (10 s) unless cancelled.
void ReceiveTest::cancelEndsAWaitOnASilentServer() {
    QFETCH(bool, byClosing);
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    Session s({"Pop0=silent|127.0.0.1|u||" + std::to_string(silent.serverPort()) + "|0|0|",
               "Pop1=next|127.0.0.1|u||1|0|0|"});
    TFrmZel& m = s.Main();
    m.show();
    m.mnRecieveAll->trigger();
    QTRY_VERIFY(s.New().StatusText().starts_with(zel::text::kReceiveConnecting));
    QTest::qWait(200);
    QVERIFY(m.Receiving());
    QElapsedTimer cancelling;
    cancelling.start();
    if (byClosing) {
        QVERIFY(m.close());
        QVERIFY(!m.Receiving());
    } else {
        m.mnReceiveCancel->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(!m.Receiving(), 5000);
    }
    QVERIFY2(cancelling.elapsed() < 2000, "cancelling took too long");
    // The account after the cancelled one is not received.
    QCOMPARE(s.New().StatusText(), "silent" + std::string(zel::text::kReceiveCancelled));
}

void ReceiveTest::timerReceivesOnceAtEveryIntervalMinute() {
    Session s({"Interval=15"});
    TFrmZel& m = s.Main();
    int started = 0;
    QObject::connect(m.mnRecieveAll, &QAction::triggered, [&] { ++started; });
    QTime now(10, 30, 0);
    m.CurrentTime = [&] { return now; };

    m.Timer1Timer();
    QCOMPARE(started, 1);
    QCOMPARE(m.ReceiveCooldown, 60);
    // The rest of the minute and beyond: the cool-down holds.
    for (int tick = 1; tick < 60; ++tick) {
        now = now.addSecs(1);
        m.Timer1Timer();
    }
    QCOMPARE(started, 1);
    now = QTime(10, 31, 0);
    m.Timer1Timer();
    QCOMPARE(m.ReceiveCooldown, 0);
    QCOMPARE(started, 1);
    now = QTime(10, 45, 0);
    m.Timer1Timer();
    QCOMPARE(started, 2);
    QTRY_COMPARE(m.ReceiveSelector, TFrmZel::kReceiveIdle);
}

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    zel::ui::InstallFontSubstitutions();
    ReceiveTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "receive_test.moc"
