// The dialog "POP3設定": its controls, and what typing, the buttons and the main window's
// command do to the accounts in Settings.

#include "ui/settings/frmpop.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>

#include "../support/message_log.h"
#include "core/qtext.h"
#include "core/settings/settings.h"
#include "core/texts.h"
#include "ui/main/startup.h"
#include "ui/shared/errors.h"
#include "ui/shared/fonts.h"

using zel::ui::MsgButtons;
using zel::ui::MsgIcon;
using zel::ui::MsgResult;
using zeltest::MessageLog;

namespace {

// A program started in a folder of its own. With account lines, zel.ini holds them (and a
// caption); without, it is the first start.
struct Started {
    // zel.ini is written only when account lines are given, with "Caption=zel" first and the
    // accounts after it in the order given.
    explicit Started(const std::vector<std::string>& accounts = {}) {
        if (!accounts.empty()) {
            zel::Settings s;
            s.Lines() = {"Caption=zel"};
            s.Lines().insert(s.Lines().end(), accounts.begin(), accounts.end());
            s.WriteFile(dir.path().toStdString() + "/zel.ini");
        }
        // The folder path ends with "/", because file names such as "zel.ini" are appended to it.
        program = zel::ui::CreateProgram(dir.path().toStdString() + "/");
        log.shown.clear();  // the first-run guidance
        log.mainVisible.clear();
    }
    TFrmZel& Main() { return *program->FrmZel; }
    TFrmPop& Pop() { return *program->FrmPop; }
    // The dialog as the command opens it, but not modal, so the test can work it.
    TFrmPop& Open() {
        // The accounts are loaded before showing, as the menu command does on each visit.
        Pop().LoadAccounts();
        Pop().show();
        return Pop();
    }

    // Declared before program, so program is destroyed first, while the folder and log still
    // exist.
    QTemporaryDir dir;
    MessageLog log;
    std::unique_ptr<zel::ui::Program> program;
};

QStringList Items(const QComboBox* box) {
    QStringList items;
    for (int i = 0; i < box->count(); ++i) items << box->itemText(i);
    return items;
}

void ClearNameBox(TFrmPop& pop) {
    // Ctrl+A then Backspace empties the name through keys, so the combo box reacts as it would to
    // typing.
    QTest::keyClick(pop.CmbName, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(pop.CmbName, Qt::Key_Backspace);
}

}  // namespace

class FrmPopTest : public QObject {
    Q_OBJECT
  private slots:
    void controlsAndTabOrder();
    void commandOpensTheDialogAndOkWritesTheFirstStartAccount();
    void typingRenames();
    void newTwiceAndAnAccountWithoutName();
    void deleteRefusesTheLastAndAsks();
    void choosingAnotherAccountStoresTheShownOne();
    void okWritesEveryField();
    void cancelLeavesSettingsAsTheyWere();
    void aNameTwiceIsRefused();
    void aNewAccountsServerIsProbed();
};

void FrmPopTest::controlsAndTabOrder() {
    Started s;
    TFrmPop& pop = s.Open();
    QCOMPARE(pop.windowTitle(), QStringLiteral("POP3設定"));
    QCOMPARE(pop.size(), QSize(264, 274));
    // Equal minimum and maximum sizes make the dialog impossible to resize.
    QCOMPARE(pop.minimumSize(), pop.maximumSize());
    QVERIFY(pop.CmbName->isEditable());
    const std::pair<QLabel*, QString> labels[] = {
        {pop.Label1, QStringLiteral("名前")},      {pop.Label2, QStringLiteral("ｻｰﾊﾞｰ名")},
        {pop.Label3, QStringLiteral("ﾕｰｻﾞ")},      {pop.Label4, QStringLiteral("ﾊﾟｽﾜｰﾄﾞ")},
        {pop.Label5, QStringLiteral("ﾎﾟｰﾄ")},      {pop.Label6, QStringLiteral("日")},
        {pop.Label7, QStringLiteral("接続の保護")}};
    for (const auto& [label, text] : labels) QCOMPARE(label->text(), text);
    QCOMPARE(pop.ChkApop->text(), QStringLiteral("APOP"));
    QCOMPARE(pop.ChkNoDelete->text(), QStringLiteral("受信したﾒｰﾙをｻｰﾊﾞｰに残す"));
    QCOMPARE(pop.Button1->text(), QStringLiteral("&OK"));
    QCOMPARE(pop.Button2->text(), QStringLiteral("&Cancel"));
    QCOMPARE(pop.Button3->text(), QStringLiteral("新規(&N)"));
    QCOMPARE(pop.Button4->text(), QStringLiteral("削除(&D)"));
    // The "日" label sits to the right of the delete-day field.
    QVERIFY(pop.Label6->x() > pop.EdtDeleteDay->geometry().right());

    pop.EdtPasswd->setText(QStringLiteral("pw!"));
    // The password is masked, with one "*" per character.
    QCOMPARE(pop.EdtPasswd->displayText(), QStringLiteral("***"));
    pop.Button2->click();
    // Cancel empties the password field, and no account is left in Accounts.
    QCOMPARE(pop.EdtPasswd->text(), QString());
    QCOMPARE(pop.Accounts.Count(), size_t{0});
    // The dialog is shown again after Cancel hid it, so the focus and tab order can be checked.
    pop.show();

    QApplication::setActiveWindow(&pop);
    QVERIFY(QTest::qWaitForWindowActive(&pop));
    QCOMPARE(QApplication::focusWidget(), pop.CmbName);  // FormShow
    // Tab must visit every control in this order and come back round to CmbName.
    const QWidget* order[] = {pop.EdtHost, pop.EdtUser,     pop.EdtPasswd,   pop.EdtPort,
                              pop.ChkApop, pop.CmbSecurity, pop.Button3,     pop.Button4,
                              pop.Button1, pop.Button2,     pop.ChkNoDelete, pop.EdtDeleteDay,
                              pop.CmbName};
    for (const QWidget* next : order) {
        // Each Tab goes to whichever widget has the focus now, so one wrong step makes every later
        // compare fail.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), next);
    }
}

void FrmPopTest::commandOpensTheDialogAndOkWritesTheFirstStartAccount() {
    Started s;
    QVERIFY(s.Main().mnPOP3->isEnabled());
    QString shownName, shownPort;
    bool wasModal = false;
    // The menu command blocks in the modal dialog until it closes. A zero-delay timer therefore
    // runs inside that loop, inspects the dialog and presses OK.
    QTimer::singleShot(0, &s.Pop(), [&] {
        wasModal = s.Pop().isModal() && s.Pop().isVisible();
        shownName = s.Pop().CmbName->currentText();
        shownPort = s.Pop().EdtPort->text();
        s.Pop().Button1->click();
    });
    s.Main().mnPOP3->trigger();
    QVERIFY(wasModal);
    QVERIFY(!s.Pop().isVisible());
    QCOMPARE(shownName, QStringLiteral("default"));
    QCOMPARE(shownPort, QStringLiteral("110"));
    // The first start's "pop0" now stands as "Pop0", which receiving takes.
    const zel::Settings& set = s.Main().Settings;
    const auto at = set.IndexOf("Pop0");
    QVERIFY(at.has_value());
    // The fields are name|host|user|password|port followed by three flags and values, in the order
    // okWritesEveryField fills them.
    QCOMPARE(set.Lines()[*at], std::string("Pop0=default|pop.example.jp|||110|0|0|"));
    QVERIFY(s.log.shown.empty());

    // The dialog reloads from Settings every time: edits of a cancelled visit are gone.
    QTimer::singleShot(0, &s.Pop(), [&] {
        s.Pop().EdtHost->setText(QStringLiteral("changed"));
        s.Pop().Button2->click();
    });
    // The first visit edits the host and cancels; the second only reads the host shown.
    s.Main().mnPOP3->trigger();
    QString hostShown;
    QTimer::singleShot(0, &s.Pop(), [&] {
        hostShown = s.Pop().EdtHost->text();
        s.Pop().Button2->click();
    });
    s.Main().mnPOP3->trigger();
    QCOMPARE(hostShown, QStringLiteral("pop.example.jp"));
    QCOMPARE(set.Lines()[*at], std::string("Pop0=default|pop.example.jp|||110|0|0|"));
}

void FrmPopTest::typingRenames() {
    Started s({"Pop0=main|pop.main.jp|me||110|0|0|", "Pop1=sub|pop.sub.jp|||110|0|0|"});
    TFrmPop& pop = s.Open();
    ClearNameBox(pop);
    QTest::keyClicks(pop.CmbName, QStringLiteral("home"));
    // The item text follows the typing at once, and the other account is untouched.
    QCOMPARE(Items(pop.CmbName), (QStringList{QStringLiteral("home"), QStringLiteral("sub")}));
    // Kana and kanji come from the input method, with no key of their own.
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("用"));
    // A commit string is sent straight to the combo, as an input method would deliver it.
    QApplication::sendEvent(pop.CmbName, &commit);
    QCOMPARE(pop.CmbName->itemText(0), QStringLiteral("home用"));
    // The caret stays where the user typed.
    QTest::keyClick(pop.CmbName, Qt::Key_Home);
    QTest::keyClicks(pop.CmbName, QStringLiteral("my"));
    QCOMPARE(pop.CmbName->itemText(0), QStringLiteral("myhome用"));
    // After Home and "my", the caret is at 2, not at the end.
    QCOMPARE(pop.CmbName->lineEdit()->cursorPosition(), 2);
    // Enter neither adds the name as an item nor moves to another account.
    QTest::keyClick(pop.CmbName, Qt::Key_Return);
    QCOMPARE(pop.CmbName->count(), 2);
    QCOMPARE(pop.CmbName->currentIndex(), 0);
    QVERIFY(pop.isVisible());

    pop.Button1->click();
    QVERIFY(!pop.isVisible());
    QCOMPARE(s.Main().Settings.Get("Pop0"),
             zel::S(QStringLiteral("myhome用")) + "|pop.main.jp|me||110|0|0|");
    QCOMPARE(s.Main().Settings.Get("Pop1"), std::string("sub|pop.sub.jp|||110|0|0|"));
}

void FrmPopTest::newTwiceAndAnAccountWithoutName() {
    Started s({"Pop0=main|pop.main.jp|me||110|1|1|9"});
    TFrmPop& pop = s.Open();
    pop.Button3->click();
    // With one account, the new one is named "New2"; the next is "New3".
    QCOMPARE(pop.CmbName->currentText(), QStringLiteral("New2"));
    QCOMPARE(pop.EdtHost->text(), QString());
    QCOMPARE(pop.EdtUser->text(), QString());
    QCOMPARE(pop.EdtPort->text(), QStringLiteral("110"));
    QVERIFY(!pop.ChkApop->isChecked());
    QVERIFY(!pop.ChkNoDelete->isChecked());
    QCOMPARE(pop.EdtDeleteDay->text(), QStringLiteral("9"));  // keeps what it showed
    pop.Button3->click();
    QCOMPARE(Items(pop.CmbName),
             (QStringList{QStringLiteral("main"), QStringLiteral("New2"), QStringLiteral("New3")}));
    QCOMPARE(pop.CmbName->currentIndex(), 2);

    // The new account's name erased: neither another new one nor OK.
    ClearNameBox(pop);
    pop.Button3->click();
    pop.Button1->click();
    // Both clicks are refused with the same box: one from New and one from OK.
    QCOMPARE(s.log.shown.size(), size_t{2});
    for (const zel::ui::MessageRequest& r : s.log.shown) {
        QCOMPARE(r.text, std::string(zel::text::kAccountNameMissing));
        QCOMPARE(r.caption, std::string(zel::text::kSettingCaption));
        QCOMPARE(r.buttons, MsgButtons::Ok);
    }
    QCOMPARE(pop.CmbName->count(), 3);
    QVERIFY(pop.isVisible());
    // Nothing reaches Settings while the refused name is pending.
    QCOMPARE(s.Main().Settings.Get("Pop1"), std::string());

    QTest::keyClicks(pop.CmbName, QStringLiteral("third"));
    pop.Button1->click();
    QVERIFY(!pop.isVisible());
    const zel::Settings& set = s.Main().Settings;
    QCOMPARE(set.Get("Pop0"), std::string("main|pop.main.jp|me||110|1|1|9"));
    // The account made while "9" was shown keeps that delete-day value and port 110.
    QCOMPARE(set.Get("Pop1"), std::string("New2||||110|0|0|9"));
    QCOMPARE(set.Get("Pop2"), std::string("third||||110|0|0|9"));
}

void FrmPopTest::deleteRefusesTheLastAndAsks() {
    Started s({"Pop0=a|ha|||110|0|0|", "Pop1=b|hb|||110|0|0|"});
    TFrmPop& pop = s.Open();
    // The answers are given in order to the next yes/no boxes.
    s.log.queue = {MsgResult::No, MsgResult::Yes};
    pop.Button4->click();  // No
    QCOMPARE(pop.CmbName->count(), 2);
    QTest::keyClick(pop.CmbName, Qt::Key_Down);  // to "b", the last
    pop.Button4->click();                        // Yes
    QCOMPARE(Items(pop.CmbName), QStringList{QStringLiteral("a")});
    // Once "b" is deleted, "a" is shown with its own host.
    QCOMPARE(pop.CmbName->currentText(), QStringLiteral("a"));
    QCOMPARE(pop.EdtHost->text(), QStringLiteral("ha"));
    pop.Button4->click();  // the only one left
    QCOMPARE(pop.CmbName->count(), 1);

    QCOMPARE(s.log.shown.size(), size_t{3});
    for (int i : {0, 1}) {
        QCOMPARE(s.log.shown[i].text, std::string(zel::text::kDeleteAccountQuestion));
        // The delete question has an empty caption.
        QCOMPARE(s.log.shown[i].caption, std::string());
        QCOMPARE(s.log.shown[i].buttons, MsgButtons::YesNo);
    }
    QCOMPARE(s.log.shown[2].text, std::string(zel::text::kLastAccount));
    QCOMPARE(s.log.shown[2].caption, std::string(zel::text::kDeleteCaption));
    QCOMPARE(s.log.shown[2].icon, MsgIcon::Information);
    QCOMPARE(s.log.shown[2].buttons, MsgButtons::Ok);
    // Nothing reaches Settings before OK.
    QCOMPARE(s.Main().Settings.Get("Pop1"), std::string("b|hb|||110|0|0|"));
    pop.Button1->click();
    // Only OK removes the deleted account's line.
    QCOMPARE(s.Main().Settings.Get("Pop1"), std::string());
}

void FrmPopTest::choosingAnotherAccountStoresTheShownOne() {
    Started s({"Pop0=a|ha|||110|0|0|", "Pop1=b|hb|||110|0|0|"});
    TFrmPop& pop = s.Open();
    // Edits made in the dialog are held per account while moving between accounts.
    pop.EdtHost->setText(QStringLiteral("edited"));
    QTest::keyClick(pop.CmbName, Qt::Key_Down);
    QCOMPARE(pop.EdtHost->text(), QStringLiteral("hb"));
    QTest::keyClick(pop.CmbName, Qt::Key_Up);
    QCOMPARE(pop.EdtHost->text(), QStringLiteral("edited"));
    QVERIFY(s.log.shown.empty());

    // Without a name the account cannot be left.
    ClearNameBox(pop);
    // With an empty name, Down shows a setting box and stays on account 0, keeping its fields.
    QTest::keyClick(pop.CmbName, Qt::Key_Down);
    QCOMPARE(s.log.WithCaption(zel::text::kSettingCaption).size(), size_t{1});
    QCOMPARE(pop.CmbName->currentIndex(), 0);
    QCOMPARE(pop.EdtHost->text(), QStringLiteral("edited"));
}

void FrmPopTest::okWritesEveryField() {
    Started s({"Pop0=a|ha|||110|0|0|", "Div0=subject like '%Pop%' >> 5"});
    TFrmPop& pop = s.Open();
    // keyClicks appends to the existing "ha", giving "ha.jp".
    QTest::keyClicks(pop.EdtHost, QStringLiteral(".jp"));
    pop.EdtUser->setText(QStringLiteral("ユーザ"));
    pop.EdtPort->setText(QStringLiteral("995"));
    pop.ChkApop->setChecked(true);
    pop.ChkNoDelete->setChecked(true);
    pop.EdtDeleteDay->setText(QStringLiteral("30"));
    // A "|" cannot be typed: it would cut the record apart.
    QTest::keyClicks(pop.EdtPort, QStringLiteral("|"));
    QCOMPARE(pop.EdtPort->text(), QStringLiteral("995"));
    pop.Button1->click();
    // Every field shows up in place: user, port 995, both check boxes as 1 and delete-day 30.
    QCOMPARE(s.Main().Settings.Get("Pop0"),
             "a|ha.jp|" + zel::S(QStringLiteral("ユーザ")) + "||995|1|1|30");
    // Lines other than the accounts are left as they were.
    QCOMPARE(s.Main().Settings.Get("Div0"), std::string("subject like '%Pop%' >> 5"));
}

void FrmPopTest::cancelLeavesSettingsAsTheyWere() {
    // The account lines are irregular: lowercase "pop0", no Pop2 and a short Pop3. After a delete,
    // a new account and an edit, Cancel must still leave every line byte for byte the same.
    Started s({"pop0=a|ha|||110|0|0|", "Pop1=b|hb|||110|0|0|", "Pop3=c|hc"});
    const std::vector<std::string> before = s.Main().Settings.Lines();
    TFrmPop& pop = s.Open();
    s.log.queue = {MsgResult::Yes};
    pop.Button4->click();
    pop.Button3->click();
    QTest::keyClicks(pop.CmbName, QStringLiteral("x"));
    pop.EdtHost->setText(QStringLiteral("h"));
    pop.Button2->click();
    QVERIFY(!pop.isVisible());
    QCOMPARE(s.Main().Settings.Lines(), before);
}

void FrmPopTest::aNameTwiceIsRefused() {
    Started s({"Pop0=main|pop.main.jp|me||110|0|0|"});
    TFrmPop& pop = s.Open();
    pop.Button3->click();
    ClearNameBox(pop);
    QTest::keyClicks(pop.CmbName, QStringLiteral("main"));
    pop.Button1->click();
    // The duplicate name keeps the dialog open and writes nothing.
    QVERIFY(pop.isVisible());
    QCOMPARE(s.log.shown.size(), size_t{1});
    QCOMPARE(s.log.shown[0].text, std::string(zel::text::kAccountNameTaken));
    QCOMPARE(s.Main().Settings.Get("Pop1"), std::string());
}

namespace {

// A POP3 server in plain text only, for any number of connections: it greets, lists its
// capabilities without STLS, answers QUIT, and keeps every line it was sent.
class PlainPop3 : public QTcpServer {
  public:
    PlainPop3() {
        // Listens on any free local port; the test reads the port with serverPort().
        listen(QHostAddress::LocalHost);
        connect(this, &QTcpServer::newConnection, this, [this] {
            // Takes every pending connection in one signal, so none is left waiting.
            while (QTcpSocket* c = nextPendingConnection()) {
                c->write("+OK ready\r\n");
                connect(c, &QTcpSocket::readyRead, c, [this, c] {
                    while (c->canReadLine()) {
                        // Each received line is trimmed of its CRLF before being recorded and
                        // compared.
                        const QByteArray line = c->readLine().trimmed();
                        lines << line;
                        if (line == "CAPA") {
                            // The capability list names only USER, with no STLS, which makes the
                            // server look plain-text only.
                            c->write("+OK\r\nUSER\r\n.\r\n");
                        } else {
                            // Any other command gets one reply and closes the connection; only
                            // QUIT gets +OK.
                            c->write(line == "QUIT" ? "+OK\r\n" : "-ERR\r\n");
                            c->disconnectFromHost();
                        }
                    }
                });
            }
        });
    }
    QList<QByteArray> lines;
};

}  // namespace

// The server of an account added in the dialog is asked what it offers; plain text only
// when the user says so.
void FrmPopTest::aNewAccountsServerIsProbed() {
    Started s({"Pop0=main|pop.main.jp|me||110|0|0|"});
    PlainPop3 server;
    QVERIFY(server.isListening());
    TFrmPop& pop = s.Open();
    // A short timeout, so an unanswered probe cannot hold the test for long.
    pop.Probe.timeout = std::chrono::milliseconds(2000);
    pop.Button3->click();
    pop.EdtHost->setText(QStringLiteral("127.0.0.1"));
    pop.EdtPort->setText(QString::number(server.serverPort()));
    pop.EdtUser->setText(QStringLiteral("taro"));
    pop.EdtPasswd->setText(QStringLiteral("secret123"));
    // Answering No to the plain-text question keeps the dialog open and writes nothing.
    s.log.queue = {MsgResult::No};
    pop.Button1->click();
    QVERIFY(pop.isVisible());
    QCOMPARE(s.log.shown.size(), size_t{1});
    QVERIFY(s.log.shown[0].text.find(zel::text::kProbeNoTls) != std::string::npos);
    QCOMPARE(s.log.shown[0].buttons, MsgButtons::YesNo);
    QCOMPARE(s.Main().Settings.Get("Pop1"), std::string());

    s.log.queue = {MsgResult::Yes};
    pop.Button1->click();
    QVERIFY(!pop.isVisible());
    // The new account's record is name, host and "none", the plain-text choice the user accepted.
    QCOMPARE(s.Main().Settings.Get("Security1"), std::string("New2|127.0.0.1|none|"));
    QCOMPARE(s.Main().Settings.Get("Security0"), std::string());  // the older account: no choice
    QVERIFY(server.lines.contains("CAPA"));
    // The probe may send only capability commands; no USER, PASS or password text may reach the
    // server.
    for (const QByteArray& line : server.lines) {
        QVERIFY2(!line.startsWith("USER") && !line.startsWith("PASS") && !line.contains("secret"),
                 line.constData());
    }
}

int main(int argc, char** argv) {
    // The application object must exist before any window is created.
    zel::ui::ZelApplication app(argc, argv);
    zel::ui::InstallFontSubstitutions();
    FrmPopTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "frmpop_test.moc"
