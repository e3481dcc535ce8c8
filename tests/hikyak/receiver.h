#pragma once
// Test helpers for hikyak and nmail: a private SMTP receiver (scripts/smtpd.sh), received
// messages read back by Python's email package (read_mail.py), Shift_JIS texts, and
// servers that refuse or never answer.

#include <arpa/inet.h>
#include <iconv.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <stdexcept>
#include <string>
#include <thread>

namespace hikyaktest {

// Shift_JIS bytes of a UTF-8 text.
inline std::string Sjis(const std::string& utf8) {
    iconv_t cd = iconv_open("CP932", "UTF-8");
    std::string in = utf8, out(utf8.size() * 2 + 4, '\0');
    char* ip = in.data();
    char* op = out.data();
    size_t il = in.size(), ol = out.size();
    size_t r = iconv(cd, &ip, &il, &op, &ol);
    iconv_close(cd);
    if (r == static_cast<size_t>(-1)) throw std::runtime_error("not Shift_JIS: " + utf8);
    out.resize(out.size() - ol);
    return out;
}

inline QString RunOrThrow(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        throw std::runtime_error((program + " " + args.join(' ') + ": " +
                                  QString::fromLocal8Bit(p.readAllStandardError()))
                                     .toStdString());
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// A receiver of the test's own, so it can be stopped; every message lands in Out().
class Receiver {
  public:
    Receiver() { Start(); }
    ~Receiver() { Stop(); }
    Receiver(const Receiver&) = delete;
    Receiver& operator=(const Receiver&) = delete;

    void Start() {
        QStringList parts =
            RunOrThrow(QStringLiteral(ZEL_SMTPD_SCRIPT), {QStringLiteral("start"), dir_.path()})
                .split(' ');
        port_ = parts.value(0).toInt();
        out_ = parts.value(1);
    }
    void Stop() {
        QProcess::execute(QStringLiteral(ZEL_SMTPD_SCRIPT), {QStringLiteral("stop"), dir_.path()});
    }
    int Port() const { return port_; }

    // The paths of the messages received so far, oldest first.
    QStringList Messages() const {
        QStringList out;
        for (const QString& name :
             QDir(out_).entryList({QStringLiteral("*.eml")}, QDir::Files, QDir::Name))
            out << out_ + '/' + name;
        return out;
    }
    // Waits until count messages have arrived (a few seconds at most).
    QStringList WaitFor(int count) const {
        QElapsedTimer t;
        t.start();
        while (Messages().size() < count && t.elapsed() < 10000) QThread::msleep(20);
        return Messages();
    }

  private:
    QTemporaryDir dir_;
    int port_ = 0;
    QString out_;
};

// What Python's email package reads from a received message (see read_mail.py).
inline QJsonObject ReadMail(const QString& emlPath) {
    QString json =
        RunOrThrow(QStringLiteral("/usr/bin/python3"), {QStringLiteral(HIKYAK_READ_MAIL), emlPath});
    return QJsonDocument::fromJson(json.toUtf8()).object();
}

inline QStringList Strings(const QJsonValue& v) {
    QStringList out;
    for (const QJsonValue& s : v.toArray()) out << s.toString();
    return out;
}

// A port nothing listens on: bound for a moment and let go.
inline int ClosedPort() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    close(fd);
    return ntohs(a.sin_port);
}

// A server that takes connections (the kernel completes them) and never says a word.
class SilentServer {
  public:
    SilentServer() {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        listen(fd_, 8);
        socklen_t len = sizeof a;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
    }
    ~SilentServer() { close(fd_); }
    int Port() const { return port_; }

  private:
    int fd_ = -1;
    int port_ = 0;
};

// An SMTP server of one conversation that refuses every recipient with reply (CR LF ended
// lines); every other command gets "250 ok", QUIT "221".
class RefusingServer {
  public:
    explicit RefusingServer(std::string reply) : reply_(std::move(reply)) {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        listen(fd_, 8);
        socklen_t len = sizeof a;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { Serve(); });
    }
    ~RefusingServer() {
        shutdown(fd_, SHUT_RDWR);
        thread_.join();
        close(fd_);
    }
    int Port() const { return port_; }

  private:
    void Serve() {
        const int c = accept(fd_, nullptr, nullptr);
        if (c < 0) return;
        timeval t{10, 0};
        setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &t, sizeof t);
        const auto say = [c](const std::string& s) { send(c, s.data(), s.size(), MSG_NOSIGNAL); };
        say("220 refusing ESMTP\r\n");
        std::string in;
        for (char buf[4096];;) {
            const ssize_t n = recv(c, buf, sizeof buf, 0);
            if (n <= 0) break;
            in.append(buf, static_cast<size_t>(n));
            for (size_t lf; (lf = in.find('\n')) != std::string::npos; in.erase(0, lf + 1)) {
                const std::string verb = in.substr(0, 4);
                say(verb == "RCPT" ? reply_ : verb == "QUIT" ? "221 bye\r\n" : "250 ok\r\n");
            }
        }
        close(c);
    }

    std::string reply_;
    int fd_ = -1;
    int port_ = 0;
    std::thread thread_;
};

}  // namespace hikyaktest
