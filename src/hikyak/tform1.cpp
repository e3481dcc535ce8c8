/*
 * A Qt window that reads one send request file, shows it as a log, sends it through nmail on a
 * worker thread and reports the result. The constructor reads the file and calls ReadAndLog, which
 * checks the port and sets due_. showEvent then queues StartSend, which sets the nmail text
 * options, takes the password from the environment and starts the thread. The thread posts
 * SendDone back to the window's thread, which frees the thread and clears the password, then
 * either logs OK and starts the timer that deletes the file, or shows the failure. sending_ blocks
 * closing while a send runs.
 */
#include "tform1.h"

#include <iconv.h>

#include <QCloseEvent>
#include <QMessageBox>
#include <QVBoxLayout>
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "nmail/nmail.h"
#include "request.h"

TForm1* Form1 = nullptr;

namespace {

// The environment variable that the program starting hikyak puts the login's password in.
constexpr char kPasswordVariable[] = "HIKYAK_SMTP_PASSWORD";

// The password from the environment, which then forgets it: its bytes are overwritten (they
// would stay readable in /proc/PID/environ) and the variable is removed.
std::string TakePassword() {
    char* value = std::getenv(kPasswordVariable);
    if (value == nullptr) return std::string();
    std::string password = value;
    // Zeroes the environment's own bytes in place before unsetenv, after the copy into password is
    // made.
    std::memset(value, 0, std::strlen(value));
    unsetenv(kPasswordVariable);
    return password;
}

// What the failure box says under "失敗" for nmail_send's result.
QString FailureReason(int result) {
    // Maps nmail_send's results 0 and -1..-8. For 1 or any other value the result is empty, and
    // SendDone then adds no reason line.
    switch (result) {
        case 0:
            return QString::fromUtf8("送信できませんでした");
        case -1:
            return QString::fromUtf8("宛先がありません");
        case -2:
            return QString::fromUtf8("添付ファイルを読めません");
        case -3:
            return QString::fromUtf8("サーバー名、ポートまたは差出人が正しくありません");
        case -4:
            return QString::fromUtf8(
                "サーバーの証明書を信頼できません(発行元が信頼されていないか、期限切れです)");
        case -5:
            return QString::fromUtf8("サーバーの証明書が接続先のホスト名のものではありません");
        case -6:
            return QString::fromUtf8("SMTPサーバーがユーザー名かパスワードを受け付けません");
        case -7:
            return QString::fromUtf8("CAファイルを読めないか、証明書がありません");
        case -8:
            return QString::fromUtf8(
                "サーバーが暗号化(STARTTLS)に対応していないため、パスワードを送りませんでした");
        default:
            return QString();
    }
}

// A function-local static, so it exists before any call and SetMessageBoxHandler and ShowError
// share it.
MessageBoxHandler& Handler() {
    static MessageBoxHandler handler;
    return handler;
}

void ShowError(const QString& caption, const QString& text) {
    // A set handler, e.g. in tests, replaces the modal box entirely.
    if (Handler()) {
        Handler()(caption, text);
        return;
    }
    QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Ok);
    box.exec();
}

}  // namespace

MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler) {
    // Swaps in the new handler and hands back the old one so a caller can restore it.
    MessageBoxHandler previous = std::move(Handler());
    Handler() = std::move(handler);
    return previous;
}

QString SjisToDisplay(const std::string& sjis) {
    iconv_t cd = iconv_open("UTF-8", "CP932");
    // Without a CP932 converter, the bytes are shown as Latin-1, one character per byte.
    if (cd == reinterpret_cast<iconv_t>(-1)) return QString::fromLatin1(sjis.c_str());
    std::string in = sjis, out;
    char* ip = in.data();
    size_t il = in.size();
    char buf[4096];
    // Converts through a 4096-byte buffer. On E2BIG the loop only flushes and goes on.
    while (il > 0) {
        char* op = buf;
        size_t ol = sizeof buf;
        size_t r = iconv(cd, &ip, &il, &op, &ol);
        out.append(buf, op - buf);
        // Any other failure, an invalid or incomplete sequence, puts one U+FFFD in for a single
        // byte, skips it and resets the converter's state.
        if (r == static_cast<size_t>(-1) && errno != E2BIG) {
            out += "\xEF\xBF\xBD";  // U+FFFD, then on past the byte
            ++ip;
            --il;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    iconv_close(cd);
    return QString::fromUtf8(out.data(), static_cast<qsizetype>(out.size()));
}

TForm1::TForm1(const std::vector<std::string>& args, QWidget* parent) : QWidget(parent) {
    setWindowTitle(QStringLiteral("hikyak"));
    move(304, 312);
    resize(282, 206);
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Memo1);
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(500);
    connect(Timer1, &QTimer::timeout, this, &TForm1::Timer1Timer);

    nmail_startup();
    // A transfer buffer of 8192 bytes, within nmail's allowed range of 1024..524288.
    nmail_option(1, 8192);
    // With any other argument count the constructor returns before ReadAndLog, so due_ is not set
    // here and nothing is logged.
    if (args.size() != 1) return;
    path_ = args[0];
    // The path is taken as the bytes it came as, whatever the locale.
    if (FILE* f = std::fopen(path_.c_str(), "rb")) {
        std::string bytes;
        char buf[65536];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
        bool ok = !std::ferror(f);
        std::fclose(f);
        // On a read error lines_ stays empty, so ReadAndLog then finds an empty port and shows the
        // invalid-integer box.
        if (ok)
            lines_ = hikyak::SplitLines(bytes);
        else
            AddLog("filenotfound:" + path_);
    } else {
        AddLog("filenotfound:" + path_);
    }
    ReadAndLog();
}

TForm1::~TForm1() {
    // Waits for the worker first, since its lambda uses this and posts to it.
    if (sender_ != nullptr) {
        sender_->wait();
        delete sender_;
    }
}

void TForm1::AddLog(const std::string& sjis) { Memo1->appendPlainText(SjisToDisplay(sjis)); }

void TForm1::ReadAndLog() {
    hikyak::SendRequest r = hikyak::ReadRequest(lines_);
    // The body is split out so that the UTF-8 body and the Shift_JIS fields around it are each
    // decoded as what they are.
    if (r.charset == "UTF-8") {
        // The body is UTF-8 and the rest Shift_JIS: each shown as what it is.
        std::string entry = hikyak::LogEntry(r);
        // The fields before BODY come from single lines and hold no LF, so the first "\nBODY=" is
        // the label. The offset 6 skips it.
        size_t body = entry.find("\nBODY=") + 6;
        // HEAD's text starts right after the body's bytes, including the body's trailing LF.
        size_t head = body + r.body.size();
        Memo1->appendPlainText(SjisToDisplay(entry.substr(0, body)) +
                               QString::fromUtf8(r.body.data(), qsizetype(r.body.size())) +
                               SjisToDisplay(entry.substr(head)));
    } else {
        // The body in JIS, shown as the text it is rather than its escapes.
        std::string entry = hikyak::LogEntry(r);
        size_t body = entry.find("\nBODY=") + 6;
        // The JIS body is swapped for its Shift_JIS form so that AddLog can decode the whole entry
        // in one pass.
        AddLog(entry.substr(0, body) + hikyak::JisToSjis(r.body) +
               entry.substr(body + r.body.size()));
    }
    // A bad port stops here: due_ stays unset, so showEvent never queues a send.
    if (!hikyak::ParseWholeNumber(r.port, port_)) {
        ShowError(QStringLiteral("hikyak"),
                  QStringLiteral("'%1' is not a valid integer value").arg(SjisToDisplay(r.port)));
        stopped_ = true;
        return;
    }
    due_ = true;
}

void TForm1::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!due_) return;
    // Cleared before queuing, so a later show of the window does not start a second send.
    due_ = false;
    // From the event loop, once the window has had its turn to paint.
    QTimer::singleShot(0, this, &TForm1::StartSend);
}

void TForm1::StartSend() {
    // Re-reads lines_ rather than keeping the request from ReadAndLog. r is then copied into the
    // thread's lambda, so the worker owns its own strings.
    hikyak::SendRequest r = hikyak::ReadRequest(lines_);
    nmail_option_text(2, r.user.c_str());
    nmail_option_text(4, r.caFile.c_str());
    nmail_option_text(5, r.charset.c_str());
    nmail_option_text(6, r.inReplyTo.c_str());
    nmail_option_text(7, r.references.c_str());
    nmail_option_text(8, r.security.c_str());
    // The environment variable is removed on the first take, so later calls get an empty password.
    std::string password = TakePassword();
    nmail_option_text(3, password.c_str());
    // nmail_option_text keeps its own copy, so this local can be wiped at once.
    std::fill(password.begin(), password.end(), '\0');
    sending_ = true;
    const int port = port_;
    sender_ = QThread::create([this, r, port] {
        int result = nmail_send(r.host.c_str(), r.to.c_str(), r.cc.c_str(), r.bcc.c_str(),
                                r.from.c_str(), r.subject.c_str(), r.body.c_str(),
                                r.extraHeader.c_str(), r.attachments.c_str(), 0, port);
        // Queued so that SendDone runs on the window's thread, not the worker's.
        QMetaObject::invokeMethod(this, [this, result] { SendDone(result); }, Qt::QueuedConnection);
    });
    sender_->start();
}

void TForm1::SendDone(int result) {
    // The worker may still be returning from its lambda; wait makes it safe to delete.
    sender_->wait();
    delete sender_;
    sender_ = nullptr;
    // Clearing the option zeroes the stored password before emptying it.
    nmail_option_text(3, nullptr);
    if (result == 1) {
        AddLog("OK");
        // After 500 ms, Timer1Timer removes the request file. On failure the file is kept.
        Timer1->start();
    } else {
        // "失敗", why in Japanese, then what the server (or the connection) said.
        failure_ = QString::fromUtf8("失敗");
        const QString reason = FailureReason(result);
        if (!reason.isEmpty()) failure_ += u'\n' + reason;
        const char* detail = nmail_last_error();
        if (detail != nullptr && *detail != '\0') {
            // nmail_last_error holds the server's reply lines when it refused, which begin with a
            // 4xx or 5xx code, so those get the "server's reply" label.
            const bool refused = (detail[0] == '4' || detail[0] == '5') &&
                                 std::isdigit(static_cast<unsigned char>(detail[1]));
            failure_ += u'\n' + (refused ? QString::fromUtf8("サーバーの応答: ") : QString()) +
                        QString::fromUtf8(detail);
        }
        // For the program that started hikyak: the reason on the standard error, before the box.
        const QByteArray line = "hikyak: " + failure_.toUtf8().replace('\n', " / ") + "\n";
        std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stderr);
        std::fflush(stderr);
        ShowError(QString::fromUtf8("ｴﾗｰ"), failure_);
    }
    sending_ = false;
    emit SendEnded(result);
}

void TForm1::Timer1Timer() {
    // Stopped first so the file is removed and Ended emitted only once.
    Timer1->stop();
    std::remove(path_.c_str());
    emit Ended();
}

void TForm1::closeEvent(QCloseEvent* event) {
    // Closing is refused mid-send, since nmail_close would reset options and clean up libcurl
    // under the running worker.
    if (sending_) {
        event->ignore();
        return;
    }
    nmail_close();
    event->accept();
}
