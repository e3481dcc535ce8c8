// Sending from the message editor: F10 over SMTP to the private receiver (asking first, then
// the row in folder 2 with state 4, its attachment copied and the tab closed), Cancel and a
// failed send leaving everything as it was, a missing host, and the hikyak route with its
// request file, a started program and one that cannot start. Message boxes are answered
// through the seam; the store cases skip without ZEL_TEST_DB_SOCKET, the SMTP ones without
// ZEL_TEST_SMTP_PORT.

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <cstdlib>
#include <memory>

#include "../core/store_fixture.h"
#include "../support/message_log.h"
#include "../support/need_store.h"
#include "../support/program_session.h"
#include "../support/test_text.h"
#include "core/browse/mail_list_model.h"
#include "core/compose/hikyak_jobs.h"
#include "core/qtext.h"
#include "core/settings/credential_store.h"
#include "core/settings/password.h"
#include "core/settings/settings.h"
#include "core/store/sources.h"
#include "core/texts.h"
#include "ui/editor/frmmeg1.h"
#include "ui/main/foldertree.h"
#include "ui/main/frmzel.h"
#include "ui/main/startup.h"

namespace {

using Lines = std::vector<std::string>;
using zel::ui::MsgResult;
using zeltest::Scalar;
using zeltest::Sjis;

using zeltest::Env;

// A program over zel.ini holding iniLines and a fresh store, with one new tab in the editor
// filled in: To, Subject, body, and one attached file.
class Session : public zeltest::ProgramSession {
  public:
    explicit Session(const Lines& iniLines) : ProgramSession(kStore | kWorkFolders) {
        Start(iniLines);

        attachment = Path(QStringLiteral("memo.txt"));
        QFile f(attachment);
        f.open(QIODevice::WriteOnly);
        f.write("attached\r\n");
        f.close();

        Main().mnNewmail->trigger();
        TFrmMeg1& e = Ed();
        e.EdtTo->setText(QStringLiteral("to@x.jp"));
        e.EdtSubject->setText(QStringLiteral("件名"));
        e.Memo1->setPlainText(QStringLiteral("本文"));
        e.AcceptDroppedFiles({attachment});
        id = e.Tabs[e.CurrentTab].messageId;
    }

    TFrmMeg1& Ed() { return *::FrmMeg1; }
    std::string Sql(const std::string& sql) { return Scalar(sql); }
    std::string Row() {
        return Sql("select concat(d_id,',',s_id) from mail where m_id=" + std::to_string(id));
    }
    std::string Question() const {
        return zel::text::kSendQuestion + Sjis(u"件名") + zel::text::kSendAttachmentsLabel +
               zel::S(attachment);
    }

    QString attachment;
    long long id = 0;
};

// What Python's email package reads from a message: subject, the plain body, and the
// attachments' names, one line each (UTF-8).
QStringList ReadByPython(const std::string& message) {
    QProcess py;
    py.start(QStringLiteral("/usr/bin/python3"),
             {QStringLiteral("-c"),
              QStringLiteral("import email, email.policy, sys\n"
                             "m = email.message_from_bytes(sys.stdin.buffer.read(), "
                             "policy=email.policy.default)\n"
                             "names = [p.get_filename() for p in m.iter_attachments()]\n"
                             "sys.stdout.buffer.write('\\n'.join([str(m['Subject']), "
                             "m.get_body(('plain',)).get_content(), *names]).encode())\n")});
    py.write(message.data(), static_cast<qint64>(message.size()));
    py.closeWriteChannel();
    if (!py.waitForFinished(30000) || py.exitCode() != 0) {
        qWarning("%s", py.readAllStandardError().constData());
        return {};
    }
    return QString::fromUtf8(py.readAllStandardOutput()).split(QLatin1Char('\n'));
}

QStringList Received() {
    return QDir(QString::fromStdString(Env("ZEL_TEST_SMTP_OUT")))
        .entryList({QStringLiteral("*.eml")}, QDir::Files);
}

// The hikyak folder in a session's program folder.
class HikyakFolder {
  public:
    explicit HikyakFolder(const std::string& programFolder)
        : path_(QString::fromStdString(programFolder) + QStringLiteral("hikyak")) {
        QDir().mkpath(path_);
    }
    const QString& Path() const { return path_; }
    QStringList Files() const { return QDir(path_).entryList(QDir::Files); }

    // A stand-in for hikyak that keeps each request it is given as "<request>.seen" and, as
    // hikyak does after a send, deletes the request.
    void PutStandIn() const {
        QFile script(path_ + QStringLiteral("/hikyak"));
        script.open(QIODevice::WriteOnly);
        script.write("#!/bin/sh\ncp \"$1\" \"$1.seen\"\nrm \"$1\"\n");
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    int Seen() const { return Files().filter(QStringLiteral(".seen")).size(); }

  private:
    QString path_;
};

}  // namespace

class FrmMeg1SendTest : public QObject {
    Q_OBJECT
  private slots:
    void f10SendsStoresAndCloses();
    void sentDraftLeavesTheListedDrafts();
    void cancelAndFailureChangeNothing_data();
    void cancelAndFailureChangeNothing();
    void silentServerShowsSendingThenFails();
    void missingHostStopsBeforeAsking();
    void charactersTheStoreCannotHoldAreNamedFirst();
    void startTlsOnceSeenIsRequired();
    void hikyakGetsTheRequestAndTheTabCloses();
    void hikyakThatCannotStartKeepsTheTab();
    void hikyakThatFailsPutsTheMailBackAsADraft();
    void hikyakSendsEndedMeanwhileAreSettledAtStart();
    void hikyakGetsThePasswordOutsideTheRequest();
    void sentMailThatCannotBeRecordedIsSaidSo_data();
    void sentMailThatCannotBeRecordedIsSaidSo();
    void attachmentNamesSurviveTheSend();
    void textFileTabIsSentAsMail();
};

void FrmMeg1SendTest::f10SendsStoresAndCloses() {
    ZEL_NEED_STORE();
    if (Env("ZEL_TEST_SMTP_PORT").empty()) QSKIP("ZEL_TEST_SMTP_PORT is not set");
    Session s({"Smtp=127.0.0.1", "SmtpPort=" + Env("ZEL_TEST_SMTP_PORT"), "Sender=Me <me@x.jp>"});
    TFrmMeg1& e = s.Ed();
    QVERIFY(e.mnSend->isEnabled());
    const QStringList before = Received();
    e.show();
    QApplication::setActiveWindow(&e);
    QVERIFY(QTest::qWaitForWindowActive(&e));
    QTest::keyClick(&e, Qt::Key_F10);

    QCOMPARE(s.log.shown.size(), 1u);
    QCOMPARE(s.log.shown[0].text, s.Question());
    QCOMPARE(s.log.shown[0].caption, std::string(zel::text::kConfirmCaption));
    QCOMPARE(s.log.shown[0].buttons, zel::ui::MsgButtons::OkCancel);
    QCOMPARE(Received().size(), before.size() + 1);
    QCOMPARE(e.Tabs.Count(), 0);
    QCOMPARE(s.Row(), std::string("2,4"));
    QCOMPARE(s.Sql("select concat(filename,',',encode,',',rowfile) from attachment where m_id=" +
                   std::to_string(s.id)),
             std::string("memo.txt,copy,1"));
    QFile copy(QString::fromStdString(s.Folder() + "tenp/1"));
    QVERIFY(copy.open(QIODevice::ReadOnly));
    QCOMPARE(copy.readAll(), QByteArray("attached\r\n"));
    QCOMPARE(s.Sql("select flag from mail where m_id=" + std::to_string(s.id)), std::string("1"));

    // The message as sent is the row's original, byte for byte what the receiver got.
    QStringList arrived = Received();
    for (const QString& f : before) arrived.removeAll(f);
    QCOMPARE(arrived.size(), 1);
    QFile eml(QString::fromStdString(Env("ZEL_TEST_SMTP_OUT")) + QLatin1Char('/') + arrived[0]);
    QVERIFY(eml.open(QIODevice::ReadOnly));
    const std::optional<std::string> source = zel::ReadSource(s.Dm(), zel::Conn::Main, s.id);
    QVERIFY(source.has_value());
    QCOMPARE(QByteArray::fromStdString(*source), eml.readAll());
    QCOMPARE(ReadByPython(*source), (QStringList{QStringLiteral("件名"), QStringLiteral("本文"),
                                                 QStringLiteral("memo.txt")}));
}

void FrmMeg1SendTest::sentDraftLeavesTheListedDrafts() {
    ZEL_NEED_STORE();
    if (Env("ZEL_TEST_SMTP_PORT").empty()) QSKIP("ZEL_TEST_SMTP_PORT is not set");
    Session s({"Smtp=127.0.0.1", "SmtpPort=" + Env("ZEL_TEST_SMTP_PORT"), "Sender=me@x.jp"});
    TFrmZel& w = s.Main();
    const auto listed = [&] {
        std::vector<long long> ids;
        for (int r = 0; r < w.ClientDataSet1->RowCount(); ++r)
            ids.push_back(w.ClientDataSet1->MailId(r));
        return ids;
    };
    QTreeWidgetItemIterator it(w.TreeView1);
    while (*it && zel::ui::FolderIdOf(*it) != 3) ++it;
    w.TreeView1->setCurrentItem(*it);  // 下書き
    QCOMPARE(w.SelectedFolderId(), 3LL);
    QCOMPARE(listed(), std::vector<long long>{});
    // Saved, the draft is listed at once; sent, it leaves the list at once.
    s.Ed().SaveClick();
    QCOMPARE(listed(), std::vector<long long>{s.id});
    s.Ed().SendViaSmtp();
    QCOMPARE(s.Row(), std::string("2,4"));
    QCOMPARE(listed(), std::vector<long long>{});
    QCOMPARE(w.StatusText(), Sjis(u"d:3 0通"));
}

void FrmMeg1SendTest::cancelAndFailureChangeNothing_data() {
    QTest::addColumn<bool>("cancel");
    QTest::newRow("cancel") << true;
    QTest::newRow("refused connection") << false;
}

void FrmMeg1SendTest::cancelAndFailureChangeNothing() {
    ZEL_NEED_STORE();
    QFETCH(bool, cancel);
    // A port nobody listens on: the send is refused at once.
    Session s({"Smtp=127.0.0.1", "SmtpPort=1", "Sender=me@x.jp"});
    TFrmMeg1& e = s.Ed();
    const QString mark = e.menuModify->text();
    QCOMPARE(mark, QStringLiteral("@"));
    if (cancel) s.log.queue.push_back(MsgResult::Cancel);
    e.mnSend->trigger();

    if (cancel) {
        QCOMPARE(s.log.shown.size(), 1u);
    } else {
        QCOMPARE(s.log.shown.size(), 2u);
        // "失敗", and why.
        const std::string expected =
            std::string(zel::text::kSendFailed) + "\n" + zel::text::kCannotConnect + "\n";
        QVERIFY2(s.log.shown[1].text.starts_with(expected), s.log.shown[1].text.c_str());
        QCOMPARE(s.log.shown[1].caption, std::string(zel::text::kErrorCaption));
    }
    QCOMPARE(e.Tabs.Count(), 1);
    QCOMPARE(e.menuModify->text(), mark);
    QVERIFY(e.Tabs[e.CurrentTab].modified);
    QCOMPARE(s.Row(), std::string("0,3"));
    QCOMPARE(s.Sql("select count(*) from attachment"), std::string("0"));
    QCOMPARE(s.Sql("select count(*) from source"), std::string("0"));
}

void FrmMeg1SendTest::silentServerShowsSendingThenFails() {
    ZEL_NEED_STORE();
    // A server that takes the connection and never greets.
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    Session s(
        {"Smtp=127.0.0.1", "SmtpPort=" + std::to_string(silent.serverPort()), "Sender=me@x.jp"});
    TFrmMeg1& e = s.Ed();
    e.SendLimits = zel::SmtpLimits{1, 1};
    QString during;
    QTimer::singleShot(300, &e, [&] { during = e.menuModify->text(); });
    QElapsedTimer clock;
    clock.start();
    e.mnSend->trigger();

    QCOMPARE(during, QString::fromStdU16String(u"送信中"));
    QVERIFY(clock.elapsed() < 10000);
    QCOMPARE(s.log.shown.size(), 2u);
    QVERIFY(s.log.shown[1].text.starts_with(std::string(zel::text::kSendFailed) + "\n" +
                                            zel::text::kNoAnswer + "\n"));
    QCOMPARE(e.menuModify->text(), QStringLiteral("@"));
    QCOMPARE(e.Tabs.Count(), 1);
    QCOMPARE(s.Row(), std::string("0,3"));
}

void FrmMeg1SendTest::missingHostStopsBeforeAsking() {
    ZEL_NEED_STORE();
    // The second sender has no host of its own.
    Session s({"Smtp=127.0.0.1", "Sender=a@x.jp|b@x.jp"});
    TFrmMeg1& e = s.Ed();
    e.SenderIndex = 1;
    e.mnSend->trigger();
    QCOMPARE(s.log.shown.size(), 1u);
    QCOMPARE(s.log.shown[0].text, std::string(zel::text::kNoSmtpHost));
    QCOMPARE(s.log.shown[0].caption, std::string(zel::text::kErrorCaption));
    QCOMPARE(e.Tabs.Count(), 1);
    QCOMPARE(s.Row(), std::string("0,3"));
}

// Characters Shift_JIS lacks are named before the tab is saved or sent: Cancel stores and
// sends nothing; OK saves with "?" in their place.
void FrmMeg1SendTest::charactersTheStoreCannotHoldAreNamedFirst() {
    ZEL_NEED_STORE();
    Session s({"Smtp=127.0.0.1", "SmtpPort=1", "Sender=me@x.jp"});
    TFrmMeg1& e = s.Ed();
    e.EdtSubject->setText(QStringLiteral("お祝い🎉"));
    e.Memo1->setPlainText(QStringLiteral("本文👍🎉"));
    for (QAction* command : {e.Save1, e.mnSend, e.mnSendHikyak}) {
        s.log.shown.clear();
        s.log.queue = {zel::ui::MsgResult::Cancel};
        command->trigger();
        QCOMPARE(s.log.shown.size(), 1u);
        QCOMPARE(s.log.shown[0].unstorable, QStringLiteral("🎉👍"));
        QCOMPARE(s.log.shown[0].buttons, zel::ui::MsgButtons::OkCancel);
        QCOMPARE(e.Tabs.Count(), 1);
        QCOMPARE(s.Row(), std::string("0,3"));
    }
    s.log.shown.clear();
    s.log.queue = {zel::ui::MsgResult::Ok};
    e.Save1->trigger();
    QCOMPARE(s.Row(), std::string("3,3"));
    QCOMPARE(s.Sql("select concat(subject,'|',body) from mail where m_id=" + std::to_string(s.id)),
             Sjis(u"お祝い?|本文??"));
}

// No protection chosen: a first send finds STARTTLS offered and uses it. From then on the host is
// held to it, so that an answer without the offer (here the plain receiver on the same host, as
// when someone in between strikes STARTTLS out) sends nothing, by either route.
void FrmMeg1SendTest::startTlsOnceSeenIsRequired() {
    ZEL_NEED_STORE();
    const std::string starttls = Env("ZEL_TEST_SMTP_STARTTLS_PORT");
    const std::string certs = Env("ZEL_TEST_CA_DIR");
    if (starttls.empty() || certs.empty() || Env("ZEL_TEST_SMTP_PORT").empty())
        QSKIP("ZEL_TEST_SMTP_STARTTLS_PORT, ZEL_TEST_CA_DIR or ZEL_TEST_SMTP_PORT is not set");
    Session s({"Smtp=127.0.0.1", "SmtpPort=" + starttls, "Sender=me@x.jp",
               "CAFile=" + certs + "/ca.pem"});
    zel::Settings& settings = s.Main().Settings;
    s.Ed().mnSend->trigger();
    QCOMPARE(s.log.shown.size(), 1u);  // the question only: sent
    QCOMPARE(s.Ed().Tabs.Count(), 0);
    QCOMPARE(settings.Get("SmtpStartTls"), std::string("127.0.0.1"));
    // Kept in zel.ini at once: a program that ends without closing remembers it too.
    QCOMPARE(zel::Settings::ReadFile(s.Folder() + "zel.ini").Get("SmtpStartTls"),
             std::string("127.0.0.1"));

    settings.Set("SmtpPort", Env("ZEL_TEST_SMTP_PORT"));
    s.Main().mnNewmail->trigger();
    TFrmMeg1& e = s.Ed();
    e.EdtTo->setText(QStringLiteral("to@x.jp"));
    e.EdtSubject->setText(QStringLiteral("second"));
    const QStringList before = Received();
    s.log.shown.clear();
    e.mnSend->trigger();
    QCOMPARE(s.log.shown.size(), 2u);
    QVERIFY2(s.log.shown[1].text.starts_with(std::string(zel::text::kSendFailed) + "\n" +
                                             zel::text::kTlsRequired),
             s.log.shown[1].text.c_str());
    QCOMPARE(e.Tabs.Count(), 1);
    QCOMPARE(Received(), before);
    QCOMPARE(e.MailOfShownTab("127.0.0.1").security, std::string("starttls"));
    // The user's own choice stands above what was seen.
    settings.Set("SmtpSecurity", "none");
    QCOMPARE(e.MailOfShownTab("127.0.0.1").security, std::string("none"));
}

void FrmMeg1SendTest::hikyakGetsTheRequestAndTheTabCloses() {
    ZEL_NEED_STORE();
    Session s({"Smtp=mail.x.jp", "SmtpPort=25", "Sender=me@x.jp", "ReplyTo=r@x.jp"});
    HikyakFolder folder(s.Folder());
    // A stand-in for hikyak that keeps what it was given.
    const QString program = folder.Path() + QStringLiteral("/hikyak");
    {
        QFile script(program);
        QVERIFY(script.open(QIODevice::WriteOnly));
        // It waits until told to end, as hikyak does while it sends.
        script.write(
            "#!/bin/sh\ncp \"$1\" \"$1.seen\"\n"
            "while [ ! -e \"$1.go\" ]; do sleep 0.05; done\nrm \"$1\"\n");
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    TFrmMeg1& e = s.Ed();
    QVERIFY(e.mnSendHikyak->isVisible() && e.mnSendHikyak->isEnabled());
    e.mnSendHikyak->trigger();

    QCOMPARE(s.log.shown.size(), 1u);
    QCOMPARE(s.log.shown[0].text, s.Question());
    QCOMPARE(s.log.shown[0].caption, std::string(zel::text::kSendHikyakCaption));
    QCOMPARE(e.Tabs.Count(), 0);
    // 送信中 while hikyak runs, 送信済 once it has sent the message.
    QCOMPARE(s.Row(), std::string("2,100"));
    QCOMPARE(s.Sql("select name from state where s_id=100"), Sjis(u"送信中"));
    QTRY_COMPARE_WITH_TIMEOUT(folder.Seen(), 1, 10000);
    QTest::qWait(1500);
    QCOMPARE(s.Row(), std::string("2,100"));
    const QString requestPath = folder.Path() + QLatin1Char('/') +
                                folder.Files().filter(QStringLiteral(".seen")).front().chopped(5);
    QFile(requestPath + QStringLiteral(".go")).open(QIODevice::WriteOnly);
    QTRY_COMPARE_WITH_TIMEOUT(s.Row(), std::string("2,4"), 10000);
    QVERIFY(folder.Files().filter(QStringLiteral(".sending")).isEmpty());
    QCOMPARE(s.log.shown.size(), 1u);
    QCOMPARE(s.Sql("select count(*) from attachment where encode='copy'"), std::string("1"));
    // The original kept is the message the SMTP route would have sent.
    const std::optional<std::string> source = zel::ReadSource(s.Dm(), zel::Conn::Main, s.id);
    QVERIFY(source.has_value());
    QCOMPARE(ReadByPython(*source), (QStringList{QStringLiteral("件名"), QStringLiteral("本文"),
                                                 QStringLiteral("memo.txt")}));

    QTRY_COMPARE_WITH_TIMEOUT(folder.Files().filter(QStringLiteral(".seen")).size(), 1, 10000);
    QFile seen(folder.Path() + QLatin1Char('/') +
               folder.Files().filter(QStringLiteral(".seen")).front());
    QVERIFY(seen.open(QIODevice::ReadOnly));
    const QByteArray request = seen.readAll();
    QVERIFY(request.startsWith("smtphost=mail.x.jp\r\nsmtpport=25\r\n"));
    QVERIFY(request.contains("\r\nmailto=to@x.jp\r\n"));
    QVERIFY(request.contains("\r\nattachement=" + s.attachment.toUtf8() + "\r\n"));
    QVERIFY(request.contains("\r\nReplay-To=Reply-To: r@x.jp\r\ncharset=ISO-2022-JP\r\nbody\r\n"));
}

// hikyak fails (it leaves its request, says why on its standard error and ends with 2): the
// row goes back to 下書き and the user is told why.
void FrmMeg1SendTest::hikyakThatFailsPutsTheMailBackAsADraft() {
    ZEL_NEED_STORE();
    Session s({"Smtp=mail.x.jp", "SmtpPort=25", "Sender=me@x.jp"});
    HikyakFolder folder(s.Folder());
    {
        QFile script(folder.Path() + QStringLiteral("/hikyak"));
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write(
            "#!/bin/sh\necho 'nmail: RCPT failed: 550' >&2\n"
            "echo 'hikyak: 失敗 / 送信できませんでした / サーバーの応答: 550 no such user' >&2\n"
            "exit 2\n");
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    s.Ed().mnSendHikyak->trigger();
    QCOMPARE(s.Ed().Tabs.Count(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(s.Row(), std::string("3,3"), 10000);
    QTRY_COMPARE(s.log.shown.size(), 2u);
    QCOMPARE(s.log.shown[1].text,
             zel::text::kHikyakNotSent +
                 Sjis(u"\n失敗\n送信できませんでした\nサーバーの応答: 550 no such user"));
    QCOMPARE(s.log.shown[1].caption, std::string(zel::text::kErrorCaption));
    // The request, its marker and the error file are gone: the draft is what is sent again.
    QCOMPARE(folder.Files(), QStringList{QStringLiteral("hikyak")});
}

// Sends whose hikyak ended while zelmail was not running: the rows are sorted out when the
// program connects to the store (which starts the watch).
void FrmMeg1SendTest::hikyakSendsEndedMeanwhileAreSettledAtStart() {
    ZEL_NEED_STORE();
    Session s({"Smtp=mail.x.jp", "Sender=me@x.jp"});
    HikyakFolder folder(s.Folder());
    zel::EnsureSendingState(s.Dm());
    s.Dm().ExecSql(
        "insert into mail (m_id,d_id,s_id,subject) values (901,2,100,'sent'),"
        "(902,2,100,'failed'),(903,2,100,'running')");
    // 901's request is gone (sent); 902's is still there (not sent); 903's hikyak runs.
    const auto mark = [&](const char* name, const std::string& text) {
        QFile f(folder.Path() + QLatin1Char('/') + QLatin1String(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(text.data(), static_cast<qint64>(text.size()));
    };
    mark("7.sending", "901 0\n");
    mark("8", "request");
    mark("8.sending", "902 0\n");
    mark("8.err", "hikyak: 失敗 / 宛先がありません\n");
    QProcess running;
    running.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("sleep 30"),
                                              folder.Path() + QStringLiteral("/hikyak")});
    QVERIFY(running.waitForStarted());
    mark("9", "request");
    mark("9.sending", "903 " + std::to_string(running.processId()) + "\n");
    s.Main().WatchHikyakSends();
    QTRY_COMPARE_WITH_TIMEOUT(s.Sql("select group_concat(d_id,',',s_id order by m_id) from mail "
                                    "where m_id>900"),
                              std::string("2,4,3,3,2,100"), 10000);
    QTRY_COMPARE(s.log.shown.size(), 1u);
    QCOMPARE(s.log.shown[0].text, zel::text::kHikyakNotSent + Sjis(u"\n失敗\n宛先がありません"));
    QCOMPARE(folder.Files(), (QStringList{QStringLiteral("9"), QStringLiteral("9.sending")}));
    running.kill();
    running.waitForFinished();
    QTRY_COMPARE_WITH_TIMEOUT(s.Sql("select d_id from mail where m_id=903"), std::string("3"),
                              10000);
}

void FrmMeg1SendTest::hikyakThatCannotStartKeepsTheTab() {
    ZEL_NEED_STORE();
    Session s({"Smtp=mail.x.jp", "Sender=me@x.jp"});
    HikyakFolder folder(s.Folder());  // no program in it
    TFrmMeg1& e = s.Ed();
    e.mnSendHikyak->trigger();

    QCOMPARE(s.log.shown.size(), 2u);
    QVERIFY(s.log.shown[1].text.rfind(zel::text::kHikyakStartFailed, 0) == 0);
    QCOMPARE(e.Tabs.Count(), 1);
    QVERIFY(e.Tabs[e.CurrentTab].modified);
    QCOMPARE(s.Row(), std::string("0,3"));
    QVERIFY(folder.Files().isEmpty());

    // Without the folder nothing is written or started either.
    QDir(folder.Path()).removeRecursively();
    s.log.shown.clear();
    e.mnSendHikyak->trigger();
    QCOMPARE(s.log.shown.size(), 2u);
    QVERIFY(s.log.shown[1].text.rfind(zel::text::kSendRequestWriteFailed, 0) == 0);
    QCOMPARE(e.Tabs.Count(), 1);
    QCOMPARE(s.Row(), std::string("0,3"));
}

void FrmMeg1SendTest::hikyakGetsThePasswordOutsideTheRequest() {
    ZEL_NEED_STORE();
    Session s({"Smtp=mail.x.jp", "SmtpPort=587", "SmtpUser=me@x.jp", "Sender=me@x.jp",
               "CAFile=certs/ca.pem"});
    const std::string name = zel::SmtpPasswordName("mail.x.jp", "me@x.jp");
    s.Main().Credentials.Store(name, "pw-for-hikyak");
    HikyakFolder folder(s.Folder());
    // A stand-in for hikyak that keeps its request and the password it was handed.
    const QString program = folder.Path() + QStringLiteral("/hikyak");
    {
        QFile script(program);
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write(
            "#!/bin/sh\nprintf %s \"$HIKYAK_SMTP_PASSWORD\" > \"$1.pw\"\n"
            "cp \"$1\" \"$1.seen\"\nrm \"$1\"\n");
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    s.Ed().mnSendHikyak->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(folder.Files().filter(QStringLiteral(".seen")).size(), 1, 10000);
    const QString base = folder.Path() + QLatin1Char('/') +
                         folder.Files().filter(QStringLiteral(".seen")).front().chopped(5);
    QFile seen(base + QStringLiteral(".seen")), pw(base + QStringLiteral(".pw"));
    QVERIFY(seen.open(QIODevice::ReadOnly));
    QVERIFY(pw.open(QIODevice::ReadOnly));
    const QByteArray request = seen.readAll();
    QVERIFY(request.contains("\r\nReplay-To=Reply-To: \r\nsmtpuser=me@x.jp\r\ncafile=" +
                             QByteArray::fromStdString(s.Folder()) +
                             "certs/ca.pem\r\ncharset=ISO-2022-JP\r\nbody\r\n"));
    QVERIFY(!request.contains("pw-for-hikyak"));
    QCOMPARE(pw.readAll(), QByteArray("pw-for-hikyak"));
    s.Main().Credentials.Store(name, "");
}

void FrmMeg1SendTest::sentMailThatCannotBeRecordedIsSaidSo_data() {
    QTest::addColumn<bool>("smtp");
    QTest::addColumn<QString>("table");
    QTest::newRow("hikyak, no mail table") << false << "mail";
    QTest::newRow("hikyak, no attachment table") << false << "attachment";
    QTest::newRow("SMTP, no mail table") << true << "mail";
    QTest::newRow("SMTP, no attachment table") << true << "attachment";
}

// The message goes out, and the store fails when it is to be recorded: the user is told
// that it was sent (so that it is not sent again) and why it was not kept; the tab stays.
void FrmMeg1SendTest::sentMailThatCannotBeRecordedIsSaidSo() {
    ZEL_NEED_STORE();
    QFETCH(bool, smtp);
    QFETCH(QString, table);
    if (smtp && Env("ZEL_TEST_SMTP_PORT").empty()) QSKIP("ZEL_TEST_SMTP_PORT is not set");
    Session s(
        smtp ? Lines{"Smtp=127.0.0.1", "SmtpPort=" + Env("ZEL_TEST_SMTP_PORT"), "Sender=me@x.jp"}
             : Lines{"Smtp=mail.x.jp", "Sender=me@x.jp"});
    HikyakFolder folder(s.Folder());
    folder.PutStandIn();
    TFrmMeg1& e = s.Ed();
    const QStringList before = smtp ? Received() : QStringList();
    s.Dm().ExecSql("rename table " + table.toStdString() + " to gone");
    (smtp ? e.mnSend : e.mnSendHikyak)->trigger();
    s.Dm().ExecSql("rename table gone to " + table.toStdString());

    if (smtp)
        QCOMPARE(Received().size(), before.size() + 1);
    else
        QTRY_COMPARE_WITH_TIMEOUT(folder.Seen(), 1, 10000);
    QCOMPARE(s.log.shown.size(), 2u);
    const std::string said = s.log.shown[1].text;
    const std::string head = zel::text::kSentButNotRecorded + std::string("\n");
    QVERIFY2(said.starts_with(head) && said.size() > head.size(), said.c_str());
    QCOMPARE(s.log.shown[1].caption, std::string(zel::text::kErrorCaption));
    QCOMPARE(e.Tabs.Count(), 1);
    QCOMPARE(e.EdtSubject->text(), QStringLiteral("件名"));
    QCOMPARE(e.Memo1->toPlainText(), QStringLiteral("本文"));
    // Without the mail table nothing is recorded; without the attachment table the row is
    // recorded as sent, and none of its attachments.
    QCOMPARE(s.Row(), std::string(table == QStringLiteral("mail") ? "0,3" : "2,4"));
    QCOMPARE(s.Sql("select count(*) from attachment"), std::string("0"));
    QCOMPARE(QDir(QString::fromStdString(s.Folder() + "tenp")).entryList(QDir::Files),
             QStringList());
}

void FrmMeg1SendTest::attachmentNamesSurviveTheSend() {
    ZEL_NEED_STORE();
    Session s({"Smtp=mail.x.jp", "Sender=me@x.jp"});
    HikyakFolder folder(s.Folder());
    folder.PutStandIn();
    const QString odd = s.Path(QStringLiteral("a|b,c.txt"));
    {
        QFile f(odd);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("odd");
    }
    TFrmMeg1& e = s.Ed();
    e.AcceptDroppedFiles({odd});
    e.mnSendHikyak->trigger();

    // The question shows the list as paths joined by "|".
    QCOMPARE(s.log.shown.size(), 1u);
    QCOMPARE(s.log.shown[0].text, s.Question() + "|" + zel::S(odd));
    QCOMPARE(e.Tabs.Count(), 0);
    QCOMPARE(s.Sql("select group_concat(filename order by rowfile separator '/') from attachment "
                   "where m_id=" +
                   std::to_string(s.id)),
             std::string("memo.txt/a|b,c.txt"));
    const std::optional<std::string> source = zel::ReadSource(s.Dm(), zel::Conn::Main, s.id);
    QVERIFY(source.has_value());
    QCOMPARE(ReadByPython(*source),
             (QStringList{QStringLiteral("件名"), QStringLiteral("本文"),
                          QStringLiteral("memo.txt"), QStringLiteral("a|b,c.txt")}));
}

// A tab opened from a text file is sent as a mail: recorded as sent, its file left alone.
void FrmMeg1SendTest::textFileTabIsSentAsMail() {
    ZEL_NEED_STORE();
    Session s({"Smtp=mail.x.jp", "Sender=me@x.jp"});
    HikyakFolder folder(s.Folder());
    folder.PutStandIn();
    const QString path = s.Path(QStringLiteral("note.txt"));
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("note\r\n");
    }
    TFrmMeg1& e = s.Ed();
    e.ChooseOpenFile = [&] { return path; };
    e.OpenFileClick();
    const long long id = e.Tabs[e.CurrentTab].messageId;
    e.EdtTo->setText(QStringLiteral("to@x.jp"));
    QTest::keyClicks(e.Memo1, QStringLiteral("sent "));
    e.mnSendHikyak->trigger();

    QCOMPARE(e.Tabs.Count(), 1);
    // Sent once the stand-in has ended.
    QTRY_COMPARE_WITH_TIMEOUT(
        s.Sql("select concat(d_id,',',s_id,',',subject,',',body) from mail where m_id=" +
              std::to_string(id)),
        "2,4," + zel::S(path) + ",sent note\r\n", 10000);
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("note\r\n"));
    QTRY_COMPARE_WITH_TIMEOUT(folder.Seen(), 1, 10000);
}

QTEST_MAIN(FrmMeg1SendTest)
#include "frmmeg1_send_test.moc"
