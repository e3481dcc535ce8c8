// The main window's receive commands: the per-account submenu, receiving from every account
// into the new-mail window (the private Dovecot and MariaDB), and the auto-receive timer's
// cool-down.

#include <sys/stat.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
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
#include "ui/fonts.h"
#include "ui/frmnew.h"
#include "ui/frmzel.h"
#include "ui/startup.h"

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

}  // namespace

class ReceiveTest : public QObject {
    Q_OBJECT
  private slots:
    void init() {
        if (zeltest::TestDbSocket().empty()) QSKIP("ZEL_TEST_DB_SOCKET is not set");
    }
    void receiveMenuListsTheAccountsInFileOrder();
    void receiveAllShowsTheNewMailAndTheSummary();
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
    fs::remove_all(root + "/" + user);

    QVERIFY(s.New().isVisible());
    QCOMPARE(s.New().StatusText(),
             "home:Ok/work" + std::string(zel::text::kReceiveConnectionError));
    QCOMPARE(s.New().Count(), 1);
    QCOMPARE(s.New().ListBox1->item(0)->text(), QStringLiteral("hello"));
    QCOMPARE(s.Main().ReceiveSelector, TFrmZel::kReceiveIdle);
    QCOMPARE(s.Scalar("select count(*) from mail"), std::string("1"));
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
    QCOMPARE(m.ReceiveSelector, TFrmZel::kReceiveIdle);
}

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    zel::ui::InstallFontSubstitutions();
    ReceiveTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "receive_test.moc"
