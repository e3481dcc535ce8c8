#include "tform1.h"

#include <iconv.h>

#include <QCloseEvent>
#include <QMessageBox>
#include <QVBoxLayout>
#include <cstdio>

#include "nmail/nmail.h"
#include "request.h"

TForm1* Form1 = nullptr;

namespace {

MessageBoxHandler& Handler() {
    static MessageBoxHandler handler;
    return handler;
}

void ShowError(const QString& caption, const QString& text) {
    if (Handler()) {
        Handler()(caption, text);
        return;
    }
    QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Ok);
    box.exec();
}

}  // namespace

MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler) {
    MessageBoxHandler previous = std::move(Handler());
    Handler() = std::move(handler);
    return previous;
}

QString SjisToDisplay(const std::string& sjis) {
    iconv_t cd = iconv_open("UTF-8", "CP932");
    if (cd == reinterpret_cast<iconv_t>(-1)) return QString::fromLatin1(sjis.c_str());
    std::string in = sjis, out;
    char* ip = in.data();
    size_t il = in.size();
    char buf[4096];
    while (il > 0) {
        char* op = buf;
        size_t ol = sizeof buf;
        size_t r = iconv(cd, &ip, &il, &op, &ol);
        out.append(buf, op - buf);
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
    nmail_option(1, 8192);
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
        if (ok)
            lines_ = hikyak::SplitLines(bytes);
        else
            AddLog("filenotfound:" + path_);
    } else {
        AddLog("filenotfound:" + path_);
    }
    SendMail();
}

void TForm1::AddLog(const std::string& sjis) { Memo1->appendPlainText(SjisToDisplay(sjis)); }

void TForm1::SendMail() {
    hikyak::SendRequest r = hikyak::ReadRequest(lines_);
    AddLog(hikyak::LogEntry(r));
    int port = 0;
    if (!hikyak::ParseWholeNumber(r.port, port)) {
        ShowError(QStringLiteral("hikyak"),
                  QStringLiteral("'%1' is not a valid integer value").arg(SjisToDisplay(r.port)));
        stopped_ = true;
        return;
    }
    int result = nmail_send(r.host.c_str(), r.to.c_str(), r.cc.c_str(), r.bcc.c_str(),
                            r.from.c_str(), r.subject.c_str(), r.body.c_str(),
                            r.extraHeader.c_str(), r.attachments.c_str(), 0, port);
    if (result == 1) {
        AddLog("OK");
        Timer1->start();
    } else {
        ShowError(QString::fromUtf8("ｴﾗｰ"), QString::fromUtf8("失敗"));
    }
}

void TForm1::Timer1Timer() {
    Timer1->stop();
    std::remove(path_.c_str());
    emit Ended();
}

void TForm1::closeEvent(QCloseEvent* event) {
    nmail_close();
    event->accept();
}
