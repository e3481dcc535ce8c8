// The hikyak program: a request file sent to a real receiver and deleted, the program
// ending by itself; the failure path keeping the file; start-ups that send nothing; a login
// over STARTTLS to the TLS receiver (ZEL_TEST_SMTP_STARTTLS_PORT, ZEL_TEST_SMTP_TLS_OUT,
// ZEL_TEST_CA_DIR), the password handed over in the environment only.

#include <QSignalSpy>
#include <QTest>
#include <cstdlib>
#include <memory>

#include "receiver.h"
#include "tform1.h"

using hikyaktest::Sjis;

namespace {

// One message box as the installed handler received it, kept so tests can check the caption and
// text instead of a window appearing.
struct Box {
    QString caption, text;
};

// Builds a request file: CRLF-separated key=value lines, then a line "body", after which every
// byte is the message body. The keys are in mixed case here and lower case in other requests, and
// both are expected to send. The Reply-To entry has no value, which is why the message later has
// no reply_to. The bcc address must reach the receiver as a recipient.
std::string Request(int port, const std::string& body) {
    return "smtphost=127.0.0.1\r\n"
           "SmtpPort=" +
           std::to_string(port) +
           "\r\n"
           "Subject="
           "=?ISO-2022-JP?B?GyRCJUYlOSVIGyhC?="
           "\r\n"  // テスト
           "MAILTO=Taro <taro@example.jp>\r\n"
           "cc=\r\n"
           "bcc=hidden@example.jp\r\n"
           "from=me@example.jp\r\n"
           "attachement=\r\n"
           "Replay-To=Reply-To: \r\n"
           "body\r\n" +
           body;
}

// Gives an empty string for an unset variable, which loginOverStartTls uses to decide whether to
// skip.
QString Env(const char* name) { return QString::fromLocal8Bit(qgetenv(name)); }

// A request to the TLS receiver's STARTTLS port as the test user, trusting the test authority.
std::string TlsRequest() {
    // Names the user but holds no password; the password reaches the program only through
    // HIKYAK_SMTP_PASSWORD. CAFile points at ca.pem under ZEL_TEST_CA_DIR so the receiver's
    // certificate can be checked.
    return "smtphost=127.0.0.1\r\nsmtpport=" + Env("ZEL_TEST_SMTP_STARTTLS_PORT").toStdString() +
           "\r\nsubject=tls\r\nmailto=taro@example.jp\r\ncc=\r\nbcc=\r\n"
           "from=me@example.jp\r\nattachement=\r\nReplay-To=Reply-To: \r\n"
           "SmtpUser=zeltest\r\nCAFile=" +
           Env("ZEL_TEST_CA_DIR").toStdString() + "/ca.pem\r\nbody\r\nover TLS\r\n";
}

// Lists the .eml files the TLS receiver has written, sorted by name, so a test can subtract the
// earlier list to find the new message.
QStringList TlsReceived() {
    return QDir(Env("ZEL_TEST_SMTP_TLS_OUT"))
        .entryList({QStringLiteral("*.eml")}, QDir::Files, QDir::Name);
}

}  // namespace

// Qt Test runs initTestCase once, init before every slot, then cleanupTestCase. All slots share
// one receiver, so message counts are always taken relative to a count read first.
class HikyakTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() {
        // One receiver serves every slot and keeps each message it has received across them.
        receiver_ = std::make_unique<hikyaktest::Receiver>();
        // Every box the program raises through the handler is appended to boxes_; the previous
        // handler is kept so cleanupTestCase can put it back.
        previous_ = SetMessageBoxHandler([this](const QString& caption, const QString& text) {
            boxes_.push_back({caption, text});
        });
    }
    void cleanupTestCase() {
        // The handler is restored before the receiver is destroyed.
        SetMessageBoxHandler(previous_);
        receiver_.reset();
    }
    // Clearing here means each slot sees only the boxes its own run raised.
    void init() { boxes_.clear(); }

    // The program itself: sends, deletes the request file and ends with nothing asked.
    void programSendsDeletesAndEnds() {
        // The body's last line is a JIS escape run, which must arrive decoded as おわり.
        QString path =
            WriteRequest(Request(receiver_->Port(), "first\r\nbody\r\n\x1b$B$*$o$j\x1b(B\r\n"));
        int before = receiver_->Messages().size();
        QProcess p;
        p.start(QStringLiteral(HIKYAK_EXE), {path});
        // The program must end by itself within 20 s with nothing asked; a box waiting for an
        // answer would make this wait fail.
        QVERIFY(p.waitForFinished(20000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 0);
        // A successful send deletes the request file.
        QVERIFY(!QFile::exists(path));
        // The list size is checked before its last entry is read as the new message.
        QStringList got = receiver_->WaitFor(before + 1);
        QCOMPARE(got.size(), before + 1);
        QJsonObject r = hikyaktest::ReadMail(got.last());
        QCOMPARE(r["subject"].toString(), QString::fromUtf8("テスト"));
        QCOMPARE(r["body"].toString(), QString::fromUtf8("first\r\nbody\r\nおわり\r\n"));
        // The bcc address is an envelope recipient after the To address.
        QCOMPARE(hikyaktest::Strings(r["rcpt_tos"]),
                 QStringList({"taro@example.jp", "hidden@example.jp"}));
        QVERIFY(r["reply_to"].isNull());
    }

    // The window comes first: nothing is sent while it is only being built; once shown, the
    // send runs with the window live and its result lands in the log.
    // What zelmail writes for a UTF-8 message that answers another, with an attachment whose
    // name holds "," and "%": all of it reaches the receiver as written.
    void utf8RequestWithThreadingAndEscapedPath() {
        QFile file(dir_.path() + QStringLiteral("/a,b 100%.txt"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("data");
        file.close();
        const std::string body = "①㈱髙﨑の本文\r\n二行目\r\n";
        const std::string request =
            "smtphost=127.0.0.1\r\nsmtpport=" + std::to_string(receiver_->Port()) +
            "\r\nsubject==?UTF-8?B?4pGg44ix6auZ76iR?=\r\nmailto=to@example.jp\r\ncc=\r\nbcc=\r\n"
            "from==?UTF-8?B?6auZ76iR?= <me@example.jp>\r\nattachement=" +
            dir_.path().toStdString() + "/a%2Cb 100%25.txt\r\nReplay-To=Reply-To: \r\n"
            "inreplyto=<parent@example.jp>\r\nreferences=<root@example.jp> <parent@example.jp>\r\n"
            "charset=UTF-8\r\nbody\r\n" + body;
        QString path = WriteRequest(request);
        int before = receiver_->Messages().size();
        // Constructing the form reads the request and fills the log, but sends nothing until
        // show().
        TForm1 form({path.toStdString()});
        QSignalSpy sent(&form, &TForm1::SendEnded);
        QVERIFY(form.Memo1->toPlainText().contains(QString::fromUtf8("BODY=①㈱髙﨑の本文")));
        form.show();
        QTRY_COMPARE_WITH_TIMEOUT(sent.size(), 1, 15000);
        // SendEnded carries 1 for a delivered message.
        QCOMPARE(sent[0][0].toInt(), 1);
        QStringList got = receiver_->WaitFor(before + 1);
        QCOMPARE(got.size(), before + 1);
        // "std" is the message as Python's default policy reads it, with the encoded words and
        // attachment names already decoded.
        QJsonObject std = hikyaktest::ReadMail(got.last())["std"].toObject();
        QCOMPARE(std["subject"].toString(), QString::fromUtf8("①㈱髙﨑"));
        QCOMPARE(std["from"].toArray()[0].toArray()[0].toString(), QString::fromUtf8("髙﨑"));
        QCOMPARE(std["body"].toString(), QString::fromUtf8(body.c_str()));
        QCOMPARE(std["in_reply_to"].toString(), QStringLiteral("<parent@example.jp>"));
        QCOMPARE(std["references"].toString(),
                 QStringLiteral("<root@example.jp> <parent@example.jp>"));
        QCOMPARE(hikyaktest::Strings(std["attachments"]), QStringList({"a,b 100%.txt"}));
        QVERIFY(std["message_id"].toString().endsWith(QStringLiteral("@example.jp>")));
    }

    void successLogsOkAndEndsAfterTheTimer() {
        QString path = WriteRequest(Request(receiver_->Port(), "line one\r\nline two\r\n"));
        int before = receiver_->Messages().size();
        TForm1 form({path.toStdString()});
        QSignalSpy ended(&form, &TForm1::Ended);
        QSignalSpy sent(&form, &TForm1::SendEnded);
        QVERIFY(!form.Stopped());
        // Waiting 300 ms before show() proves that construction alone sends nothing.
        QTest::qWait(300);
        QCOMPARE(receiver_->Messages().size(), before);
        QCOMPARE(sent.size(), 0);
        QVERIFY(form.Memo1->toPlainText().startsWith(QStringLiteral("HOST=127.0.0.1")));
        form.show();
        QVERIFY(form.isVisible());
        QTRY_COMPARE_WITH_TIMEOUT(sent.size(), 1, 15000);
        QCOMPARE(sent[0][0].toInt(), 1);
        QCOMPARE(receiver_->WaitFor(before + 1).size(), before + 1);
        QVERIFY(boxes_.empty());
        QStringList log = form.Memo1->toPlainText().split('\n');
        QCOMPARE(log.first(), QStringLiteral("HOST=127.0.0.1"));
        QVERIFY(log.contains(QStringLiteral("BODY=line one")));
        QVERIFY(log.contains(QStringLiteral("HEAD=Reply-To: ")));
        QCOMPARE(log.last(), QStringLiteral("OK"));
        // After success the 500 ms timer runs; the file still exists until the timer ends the
        // program, which emits Ended and deletes the file.
        QVERIFY(form.Timer1->isActive());
        QCOMPARE(form.Timer1->interval(), 500);
        QVERIFY(QFile::exists(path));
        QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, 3000);
        QVERIFY(!QFile::exists(path));
    }

    // The box says why under "失敗": the server's own reply when it refused, the connection's
    // fault otherwise.
    void failureSaysWhy() {
        // The server answers with this line, and the box must quote it after "サーバーの応答: ".
        hikyaktest::RefusingServer refusing("550 5.1.1 <taro@example.jp>: no such user\r\n");
        const QString failed = QString::fromUtf8("失敗\n送信できませんでした\n");
        const struct {
            int port;
            QString text;  // the box's text begins so
        } cases[] = {
            {refusing.Port(),
             failed +
                 QString::fromUtf8("サーバーの応答: 550 5.1.1 <taro@example.jp>: no such user")},
            {hikyaktest::ClosedPort(), failed + QStringLiteral("Failed to connect")},
        };
        // Each case gets its own form and request file; boxes_ is cleared because init runs only
        // once per slot.
        for (const auto& c : cases) {
            boxes_.clear();
            TForm1 form({WriteRequest(Request(c.port, "x\r\n")).toStdString()});
            QSignalSpy sent(&form, &TForm1::SendEnded);
            form.show();
            QTRY_COMPARE_WITH_TIMEOUT(sent.size(), 1, 15000);
            QCOMPARE(boxes_.size(), size_t(1));
            QVERIFY2(boxes_[0].text.startsWith(c.text), qPrintable(boxes_[0].text));
            // Failure() holds exactly the text the box showed.
            QCOMPARE(form.Failure(), boxes_[0].text);
        }
    }

    // The program tells whoever started it why the send failed, on its standard error, while
    // its box is still up.
    void programReportsTheFailureOnStandardError() {
        hikyaktest::RefusingServer refusing("554 5.7.1 relaying denied\r\n");
        QProcess p;
        p.start(QStringLiteral(HIKYAK_EXE), {WriteRequest(Request(refusing.Port(), "x\r\n"))});
        QByteArray err;
        QElapsedTimer waited;
        waited.start();
        // Reads standard error until the "hikyak: " line appears, 20 s pass, or no output comes
        // within 500 ms. The process is killed afterwards because it keeps running while its box
        // is up. The box's line breaks appear as " / " on standard error.
        while (!err.contains("hikyak: ") && waited.elapsed() < 20000 && p.waitForReadyRead(500))
            err += p.readAllStandardError();
        err += p.readAllStandardError();
        p.kill();
        p.waitForFinished(5000);
        QVERIFY2(err.contains(QString::fromUtf8("hikyak: 失敗 / 送信できませんでした / "
                                                "サーバーの応答: 554 5.7.1 relaying denied\n")
                                  .toUtf8()),
                 err.constData());
    }

    // A request in JIS is logged as the text it holds, not as its escapes.
    void logShowsTheJisBodyAsText() {
        // The closed port and the unshown form mean nothing is sent; the log is already complete
        // after construction.
        TForm1 form({WriteRequest(Request(hikyaktest::ClosedPort(),
                                          "\x1b$B$*$o$j\x1b(B end\r\n\x1b(I1\x1b(B\r\n"))
                         .toStdString()});
        const QStringList log = form.Memo1->toPlainText().split('\n');
        QVERIFY2(log.contains(QString::fromUtf8("BODY=おわり end")), qPrintable(log.join('|')));
        QVERIFY(log.contains(QString::fromUtf8("ｱ")));
        QVERIFY(!form.Memo1->toPlainText().contains(QChar(0x1b)));
    }

    void failureKeepsTheFileAndTheWindow() {
        QString path = WriteRequest(Request(hikyaktest::ClosedPort(), "x\r\n"));
        TForm1 form({path.toStdString()});
        QSignalSpy ended(&form, &TForm1::Ended);
        QSignalSpy sent(&form, &TForm1::SendEnded);
        QVERIFY(!form.Stopped());
        form.show();
        QTRY_COMPARE_WITH_TIMEOUT(sent.size(), 1, 15000);
        QCOMPARE(boxes_.size(), size_t(1));
        // A failure raises exactly one box with caption ｴﾗｰ.
        QCOMPARE(boxes_[0].caption, QString::fromUtf8("ｴﾗｰ"));
        QVERIFY(boxes_[0].text.startsWith(QString::fromUtf8("失敗\n")));
        QVERIFY(!form.Timer1->isActive());
        QVERIFY(!form.Memo1->toPlainText().split('\n').contains(QStringLiteral("OK")));
        // 700 ms is longer than the 500 ms the timer runs after success, so the absence of Ended
        // shows the window stays.
        QTest::qWait(700);
        QCOMPARE(ended.size(), 0);
        QVERIFY(QFile::exists(path));
    }

    void startUpsThatSendNothing_data() {
        // "-" stands for a path under the temporary directory that was never written.
        QTest::addColumn<QString>("content");  // request file content; "-" for no file
        QTest::addColumn<int>("argCount");
        QTest::addColumn<bool>("stopped");
        QTest::addColumn<QString>("firstLog");
        QTest::addColumn<QString>("box");
        // With no argument or with two, the form neither stops nor logs anything, and no box
        // appears.
        QTest::newRow("no argument") << "" << 0 << false << ""
                                     << "";
        QTest::newRow("two arguments") << "" << 2 << false << ""
                                       << "";
        QTest::newRow("port not a number")
            << "smtphost=127.0.0.1\r\nsmtpport=2x5\r\nmailto=a@example.jp\r\nbody\r\nx\r\n"
            << 1 << true << "HOST=127.0.0.1"
            << "'2x5' is not a valid integer value";
        // A missing file stops the form; the log starts with "filenotfound:" and the path, and the
        // box text contains "''".
        QTest::newRow("file missing") << "-" << 1 << true << "filenotfound:"
                                      << "''";
    }
    void startUpsThatSendNothing() {
        QFETCH(QString, content);
        QFETCH(int, argCount);
        QFETCH(bool, stopped);
        QFETCH(QString, firstLog);
        QFETCH(QString, box);
        QString path =
            content == "-" ? dir_.path() + "/missing" : WriteRequest(content.toStdString());
        // argCount copies of the same path make the argument list, so 2 gives two identical
        // arguments.
        std::vector<std::string> args(argCount, path.toStdString());
        int before = receiver_->Messages().size();
        TForm1 form(args);
        QCOMPARE(form.Stopped(), stopped);
        // A stopped form is not shown.
        if (!stopped) form.show();
        QString log = form.Memo1->toPlainText();
        if (firstLog.isEmpty())
            QVERIFY(log.isEmpty());
        else
            QVERIFY2(log.startsWith(firstLog), qPrintable(log));
        if (content == "-") QVERIFY(log.startsWith("filenotfound:" + path + "\n"));
        if (box.isEmpty()) {
            QVERIFY(boxes_.empty());
        } else {
            QCOMPARE(boxes_.size(), size_t(1));
            QVERIFY2(boxes_[0].text.contains(box), qPrintable(boxes_[0].text));
        }
        // No start-up case leaves the timer running; the 200 ms wait then confirms that nothing
        // reached the receiver.
        QVERIFY(!form.Timer1->isActive());
        QTest::qWait(200);
        QCOMPARE(receiver_->Messages().size(), before);
    }

    // The login goes over STARTTLS with the password from the environment; a wrong password
    // says so under "失敗" and keeps the file.
    void loginOverStartTls() {
        if (Env("ZEL_TEST_SMTP_STARTTLS_PORT").isEmpty() ||
            Env("ZEL_TEST_SMTP_TLS_OUT").isEmpty() || Env("ZEL_TEST_CA_DIR").isEmpty())
            QSKIP("the TLS receiver (ZEL_TEST_SMTP_STARTTLS_PORT) is not set");
        const QStringList before = TlsReceived();
        QString path = WriteRequest(TlsRequest());
        QProcess p;
        // The password is placed in the child's copy of the environment only, not in this process.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HIKYAK_SMTP_PASSWORD"), QStringLiteral("zel-pass:1"));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(HIKYAK_EXE), {path});
        QVERIFY(p.waitForFinished(20000));
        QCOMPARE(p.exitCode(), 0);
        QVERIFY(!QFile::exists(path));
        QStringList got = TlsReceived();
        for (const QString& f : before) got.removeAll(f);
        QCOMPARE(got.size(), 1);
        const QString eml = Env("ZEL_TEST_SMTP_TLS_OUT") + '/' + got.front();
        // The receiver writes a .json beside each .eml; chopped(4) removes ".eml" to name it.
        QFile json(eml.chopped(4) + QStringLiteral(".json"));
        QVERIFY(json.open(QIODevice::ReadOnly));
        const QJsonObject envelope = QJsonDocument::fromJson(json.readAll()).object();
        // The receiver records that the session used TLS and which user logged in.
        QCOMPARE(envelope["tls"].toBool(), true);
        QCOMPARE(envelope["auth"].toString(), QStringLiteral("zeltest"));
        QCOMPARE(hikyaktest::ReadMail(eml)["body"].toString(), QStringLiteral("over TLS\r\n"));

        // This time the password is set in this process, because the form runs here instead of in
        // a child.
        qputenv("HIKYAK_SMTP_PASSWORD", "wrong");
        path = WriteRequest(TlsRequest());
        TForm1 form({path.toStdString()});
        QSignalSpy sent(&form, &TForm1::SendEnded);
        form.show();
        QTRY_COMPARE_WITH_TIMEOUT(sent.size(), 1, 15000);
        // The form removes the password variable from the environment once it has been read.
        QVERIFY(qgetenv("HIKYAK_SMTP_PASSWORD").isEmpty());  // taken out of the environment
        QCOMPARE(boxes_.size(), size_t(1));
        QVERIFY2(boxes_[0].text.startsWith(QString::fromUtf8(
                     "失敗\nSMTPサーバーがユーザー名かパスワードを受け付けません\n"
                     "サーバーの応答: 535")),
                 qPrintable(boxes_[0].text));
        QVERIFY(QFile::exists(path));
        // The refused login adds no message, so the count is still the one left by the first send.
        QCOMPARE(TlsReceived().size(), before.size() + 1);
    }

    void logShowsShiftJisAndMarksBadBytes() {
        QCOMPARE(SjisToDisplay(Sjis("件名ｶﾅ")), QString::fromUtf8("件名ｶﾅ"));
        // An invalid Shift_JIS byte such as 0xFF shows as U+FFFD (EF BF BD in UTF-8) between the
        // readable bytes.
        QCOMPARE(SjisToDisplay("a\xff"
                               "b"),
                 QString::fromUtf8("a\xEF\xBF\xBD"
                                   "b"));
    }

  private:
    QString WriteRequest(const std::string& content) {
        // Names each request file after an increasing counter, so requests in one run never
        // overwrite each other.
        QString path = dir_.path() + '/' + QString::number(++files_);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(content.data(), static_cast<qint64>(content.size()));
        return path;
    }

    std::unique_ptr<hikyaktest::Receiver> receiver_;
    MessageBoxHandler previous_;
    std::vector<Box> boxes_;
    // Removed together with every request file it holds when the test object is destroyed.
    QTemporaryDir dir_;
    int files_ = 0;
};

// QTEST_MAIN creates the application and runs every private slot; the .moc include is needed
// because Q_OBJECT is declared in this .cpp.
QTEST_MAIN(HikyakTest)
#include "hikyak_test.moc"
