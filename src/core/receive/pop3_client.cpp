/*
 * A blocking POP3 client over a Qt socket, plain, with implicit TLS or upgraded by STLS, that
 * waits by running the event loop so that windows repaint and a cancel flag is seen. All reads
 * share one receive buffer: buffer_ holds received bytes, head_ marks the first unconsumed one and
 * scanned_ how far a line end has been searched for. ReadLine, ReadMultiLine and ReadRetrAnswer
 * take lines from it, while ReadMore and Fill append to it. Command sends one line and reads its
 * status line. The Send* methods pipeline commands and record the answers owed in owed_, which
 * must then be read in the order sent; Drain reads whatever is still owed before any other command
 * goes out. Every connection failure closes the socket and throws Pop3Error.
 */
#include "core/receive/pop3_client.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QEventLoop>
#include <QSslConfiguration>
#include <QSslError>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>
#include <charconv>

#include "core/qtext.h"

namespace zel {

namespace {

using namespace std::string_view_literals;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Longest piece of a server line that goes into an error text.
constexpr std::size_t kShownLineMax = 200;
// Consumed bytes at the front of the buffer are dropped once there are this many.
constexpr std::size_t kCompactAt = 1 << 16;

// Example: 30000 ms gives "30 s", 1500 ms gives "1500 ms".
std::string Seconds(milliseconds t) {
    const long long ms = t.count();
    return ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
}

// The sv literal keeps the NUL as a third byte to look for; as a plain C string it would end the
// set.
bool HasLineBreakOrNul(std::string_view s) { return s.find_first_of("\r\n\0"sv) != s.npos; }

// The next whole number of text from pos on, after blanks; false when there is none.
bool ParseNumber(std::string_view text, std::size_t& pos, long long& value) {
    while (pos < text.size() && text[pos] == ' ') ++pos;
    // from_chars takes an optional '-' and digits; text that is no number, or a value beyond long
    // long, fails. Example: "+OK 2 320" from pos 3 gives 2, then 320.
    const char* first = text.data() + pos;
    const auto [end, ec] = std::from_chars(first, text.data() + text.size(), value);
    if (ec != std::errc() || end == first) return false;
    pos = static_cast<std::size_t>(end - text.data());
    return true;
}

// The server's line as an error text may show it: not too long, no control characters, and
// never the password, should a server repeat it.
std::string Shown(std::string line, const std::string& password) {
    if (!password.empty()) {
        // The search resumes 3 bytes on, past the "***" just written, so the mask itself is never
        // searched again, even for a password such as "*".
        for (std::size_t at = line.find(password); at != line.npos;
             at = line.find(password, at + 3))
            line.replace(at, password.size(), "***");
    }
    // Cut after masking, so a password that straddles the cut is still masked.
    if (line.size() > kShownLineMax) line = line.substr(0, kShownLineMax) + "...";
    // Bytes below 0x20 (CR, LF, tab, NUL) become blanks, keeping the text on one line.
    std::replace_if(
        line.begin(), line.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; }, ' ');
    return line;
}

// What the certificate errors of a failed handshake come to. An untrusted certificate counts
// first: until the authority is trusted, its host name means nothing.
TlsFailure Classify(const QList<QSslError>& errors) {
    // Example: HostNameMismatch together with SelfSignedCertificate gives Untrusted. An empty list
    // means the handshake failed without any certificate error, so the result is Handshake.
    bool untrusted = false, hostName = false;
    for (const QSslError& e : errors) {
        switch (e.error()) {
            case QSslError::HostNameMismatch:
                hostName = true;
                break;
            case QSslError::SelfSignedCertificate:
            case QSslError::SelfSignedCertificateInChain:
            case QSslError::UnableToGetIssuerCertificate:
            case QSslError::UnableToGetLocalIssuerCertificate:
            case QSslError::UnableToVerifyFirstCertificate:
            case QSslError::CertificateUntrusted:
            case QSslError::InvalidCaCertificate:
                untrusted = true;
                break;
            default:
                break;
        }
    }
    if (untrusted) return TlsFailure::Untrusted;
    if (hostName) return TlsFailure::HostName;
    return errors.isEmpty() ? TlsFailure::Handshake : TlsFailure::Certificate;
}

}  // namespace

// Without a socket a QSslSocket is made, so TLS is possible; a plain QTcpSocket passed in can
// never encrypt.
Pop3Client::Pop3Client(std::unique_ptr<QTcpSocket> socket)
    : socket_(socket ? std::move(socket) : std::make_unique<QSslSocket>()) {}

// abort drops the connection at once, without QUIT.
Pop3Client::~Pop3Client() { socket_->abort(); }

bool Pop3Client::Connected() const { return socket_->state() == QAbstractSocket::ConnectedState; }

bool Pop3Client::Encrypted() const {
    const auto* ssl = qobject_cast<const QSslSocket*>(socket_.get());
    // True only for a QSslSocket that is encrypted and still connected.
    return ssl && ssl->isEncrypted() && Connected();
}

void Pop3Client::Close() {
    // Forgets everything learnt on the connection: buffered bytes, answers owed and the
    // capabilities, which a new connection must ask for again.
    socket_->abort();
    buffer_.clear();
    head_ = scanned_ = 0;
    owed_.clear();
    capaRead_ = capaStls_ = pipelining_ = false;
}

std::string Pop3Client::Where() const { return "POP3 " + host_ + ":" + std::to_string(port_); }

void Pop3Client::FailConnection(const std::string& what, Pop3Failure why) {
    Close();
    throw Pop3Error(Pop3Error::Kind::Connection, Where() + ": " + what, {}, TlsFailure::None, why);
}

void Pop3Client::ThrowIfCancelled() {
    // Without a cancel_ flag set, cancelling never happens.
    if (!cancel_ || !cancel_->load(std::memory_order_relaxed)) return;
    Close();
    throw Pop3Error(Pop3Error::Kind::Cancelled, Where() + ": cancelled");
}

void Pop3Client::FailTls(TlsFailure why, const std::string& what) {
    Close();
    throw Pop3Error(Pop3Error::Kind::Connection, Where() + ": TLS: " + what, {}, why);
}

void Pop3Client::Connect(const std::string& host, quint16 port, Pop3Security security) {
    Close();
    greeting_.clear();
    stlsOffered_ = false;
    host_ = host;
    port_ = port;
    // One deadline covers connecting, the TLS handshake, the greeting and CAPA.
    const auto deadline = Clock::now() + connectTimeout_;
    const auto left = [&] {
        return std::max(milliseconds(0),
                        std::chrono::duration_cast<milliseconds>(deadline - Clock::now()));
    };
    if (auto* ssl = qobject_cast<QSslSocket*>(socket_.get())) {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        // Setting any authorities replaces the system's: they are named again with the added.
        if (!caCertificates_.isEmpty())
            tls.setCaCertificates(QSslConfiguration::systemCaCertificates() + caCertificates_);
        // The peer's certificate is verified, and its name is checked against host.
        tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
        ssl->setSslConfiguration(tls);
        ssl->setPeerVerifyName(Q(host));
    }
    socket_->connectToHost(Q(host), port);
    // Until connected, WaitForSocket runs the event loop; falling back to the unconnected state
    // means the attempt failed, refused or otherwise.
    while (socket_->state() != QAbstractSocket::ConnectedState) {
        if (socket_->state() == QAbstractSocket::UnconnectedState)
            FailConnection("cannot connect: " + S(socket_->errorString()),
                           socket_->error() == QAbstractSocket::ConnectionRefusedError
                               ? Pop3Failure::ConnectionRefused
                               : Pop3Failure::Other);
        if (left().count() == 0 || !WaitForSocket(left()))
            FailConnection("no connection within " + Seconds(connectTimeout_),
                           Pop3Failure::NoAnswer);
    }
    // Commands are small and a pipelined window's go out together: no waiting for the
    // acknowledgement of the one before (Nagle's algorithm).
    socket_->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    // Implicit TLS: always with Tls, and with Auto only on implicitTlsPort_; the greeting is then
    // read encrypted.
    if (security == Pop3Security::Tls ||
        (security == Pop3Security::Auto && port == implicitTlsPort_)) {
        StartTls(deadline);
        greeting_ = ReadStatusLine("greeting", left());
        return;
    }
    greeting_ = ReadStatusLine("greeting", left());
    // None neither asks for CAPA nor upgrades.
    if (security == Pop3Security::None) return;
    AskCapabilities(deadline);
    stlsOffered_ = capaStls_;
    // Auto without STLS stays plain, while StartTls fails.
    if (!stlsOffered_) {
        if (security == Pop3Security::StartTls)
            FailTls(TlsFailure::NotOffered, "the server does not offer STLS");
        return;
    }
    Send("STLS", "STLS");
    const std::string answer = ReadLine(left());
    if (!answer.starts_with("+OK"))
        FailTls(TlsFailure::Handshake, "STLS offered, then refused: " + Shown(answer, {}));
    // Whatever came after the answer came before the handshake and would be read as if it had
    // been encrypted.
    if (head_ != buffer_.size() || socket_->bytesAvailable() > 0)
        FailTls(TlsFailure::Handshake, "the server sent more than its answer to STLS");
    // StartTls clears the capabilities, so OffersPipelining asks for them again over TLS.
    StartTls(deadline);
}

void Pop3Client::AskCapabilities(Clock::time_point deadline) {
    const auto left = [&] {
        return std::max(milliseconds(0),
                        std::chrono::duration_cast<milliseconds>(deadline - Clock::now()));
    };
    // Cleared first, so a failure leaves no capabilities from before.
    capaRead_ = capaStls_ = pipelining_ = false;
    Send("CAPA", "CAPA");
    try {
        ReadStatusLine("CAPA", left());
    } catch (const Pop3Error& e) {
        // An error that leaves the connection usable, such as a refused CAPA, counts as an answer
        // with no capabilities: no STLS and no pipelining.
        if (!e.ConnectionUsable()) throw;
        capaRead_ = true;
        return;
    }
    // Setting bit 0x20 on both sides makes letters compare regardless of case, so "STLS" matches
    // "stls".
    const auto is = [](std::string_view word, std::string_view name) {
        return word.size() == name.size() &&
               std::equal(word.begin(), word.end(), name.begin(),
                          [](char a, char b) { return (a | 0x20) == (b | 0x20); });
    };
    ReadMultiLine(
        [&](std::string&& line) {
            // Only the first word of each line counts, so a capability followed by arguments is
            // still found.
            const std::string_view word = std::string_view(line).substr(0, line.find(' '));
            if (is(word, "stls")) capaStls_ = true;
            if (is(word, "pipelining")) pipelining_ = true;
        },
        left());
    capaRead_ = true;
}

// The client's side of the handshake on the connected socket; throws unless the connection is
// encrypted and the certificate was accepted by deadline.
void Pop3Client::StartTls(Clock::time_point deadline) {
    auto* ssl = qobject_cast<QSslSocket*>(socket_.get());
    if (!ssl) FailTls(TlsFailure::Handshake, "this connection cannot do TLS");
    // Bytes buffered before the handshake are plain text; dropping them keeps any of them from
    // being taken as encrypted.
    buffer_.clear();
    head_ = scanned_ = 0;
    // What the server offered in plain text may have been changed on the way.
    capaRead_ = capaStls_ = pipelining_ = false;
    bool failed = false;
    // errorOccurred sets failed, a local captured by reference, so the connection is undone on
    // every way out before the function leaves.
    const QMetaObject::Connection watch = QObject::connect(
        ssl, &QAbstractSocket::errorOccurred, [&](QAbstractSocket::SocketError) { failed = true; });
    ssl->startClientEncryption();
    while (!ssl->isEncrypted()) {
        if (failed || ssl->state() != QAbstractSocket::ConnectedState) {
            QObject::disconnect(watch);
            const QList<QSslError> errors = ssl->sslHandshakeErrors();
            std::string why;
            // The handshake errors joined with "; "; when there are none, the socket's own error
            // text is used.
            for (const QSslError& e : errors) why += (why.empty() ? "" : "; ") + S(e.errorString());
            if (why.empty()) why = "handshake failed: " + S(ssl->errorString());
            FailTls(Classify(errors), why);
        }
        const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
        // WaitForEvents rather than WaitForSocket: the handshake advances in the event loop, and
        // its encrypted signal ends the wait.
        if (left.count() <= 0 || !WaitForEvents(left)) {
            QObject::disconnect(watch);
            FailTls(TlsFailure::Handshake,
                    "no handshake within " + Seconds(connectTimeout_) + " of connecting");
        }
    }
    QObject::disconnect(watch);
}

void Pop3Client::Login(const std::string& user, const std::string& password, bool apop) {
    // A CR, LF or NUL would end the command line early and send the rest as a further command.
    if (HasLineBreakOrNul(user) || HasLineBreakOrNul(password))
        throw Pop3Error(Pop3Error::Kind::Refused,
                        Where() + ": the user name or the password holds a line break");
    // Forget zeroes and clears password_ whenever Login leaves, by return or by throw; until then
    // Shown masks the password in any server line quoted in an error.
    struct Forget {
        std::string& kept;
        ~Forget() {
            std::fill(kept.begin(), kept.end(), '\0');
            kept.clear();
        }
    } forget{password_};
    password_ = password;
    if (apop) {
        // The APOP time stamp runs from the first "<" to the next ">", both kept. Example: a
        // greeting "+OK ready <1.2@mx>" gives "<1.2@mx>".
        const std::size_t open = greeting_.find('<');
        const std::size_t close = open == greeting_.npos ? open : greeting_.find('>', open);
        if (close == greeting_.npos)
            throw Pop3Error(Pop3Error::Kind::Refused,
                            Where() + ": APOP: the server's greeting has no time stamp");
        std::string secret = greeting_.substr(open, close - open + 1) + password;
        // The digest is the MD5 of the time stamp followed by the password, written as lower-case
        // hex.
        const QByteArray digest =
            QCryptographicHash::hash(
                QByteArray(secret.data(), static_cast<qsizetype>(secret.size())),
                QCryptographicHash::Md5)
                .toHex();
        std::fill(secret.begin(), secret.end(), '\0');
        // The shown text leaves the digest out.
        Command("APOP " + user + " " + digest.toStdString(), "APOP " + user);
    } else {
        Command("USER " + user, "USER " + user);
        // The shown text is only "PASS", and the line holding the password is zeroed on both the
        // success and the failure path.
        std::string pass = "PASS " + password;
        try {
            Command(pass, "PASS");
        } catch (...) {
            std::fill(pass.begin(), pass.end(), '\0');
            throw;
        }
        std::fill(pass.begin(), pass.end(), '\0');
    }
}

Pop3Status Pop3Client::Stat() {
    const std::string line = Command("STAT");
    Pop3Status s;
    // Numbers are read after "+OK"; a missing or unreadable one throws Refused, carrying the line.
    std::size_t pos = 3;
    if (!ParseNumber(line, pos, s.count) || !ParseNumber(line, pos, s.octets))
        throw Pop3Error(Pop3Error::Kind::Refused,
                        Where() + ": STAT: unexpected answer: " + Shown(line, {}), line);
    return s;
}

// The extra time is expected * 1000 / kBytesPerSecond milliseconds, built from quotient and
// remainder so that expected * 1000 cannot overflow, and capped at 2^40 ms.
std::chrono::milliseconds Pop3Client::RetrTime(std::size_t expected) const {
    // Saturating: expected may be anything a server announced.
    const auto extra = static_cast<long long>(std::min<std::size_t>(
        expected / kBytesPerSecond * 1000 + expected % kBytesPerSecond * 1000 / kBytesPerSecond,
        std::size_t{1} << 40));
    return readTimeout_ + milliseconds(extra);
}

std::vector<long long> Pop3Client::List(long long messages) {
    // "n size" CR LF, numbers of up to 20 digits.
    constexpr std::size_t kLineBytes = 44;
    // Example: 3 messages give maxBytes = 3 * 44 + kLineMax; a count above 2^20 is held at 2^20,
    // and a negative one becomes 0.
    const long long counted = std::clamp(messages, 0LL, 1LL << 20);
    const std::size_t maxBytes = static_cast<std::size_t>(counted) * kLineBytes + kLineMax;
    Command("LIST");
    // Index n holds the size of message n; index 0, and any message not listed, stay -1.
    std::vector<long long> sizes(static_cast<std::size_t>(counted) + 1, -1);
    // Lines with a number out of range or a negative size are skipped. The whole answer gets the
    // time of a RETR of maxBytes and may be at most maxBytes long.
    ReadMultiLine(
        [&](std::string&& line) {
            long long number = 0, size = 0;
            std::size_t pos = 0;
            if (ParseNumber(line, pos, number) && ParseNumber(line, pos, size) && number >= 1 &&
                number <= counted && size >= 0)
                sizes[static_cast<std::size_t>(number)] = size;
        },
        RetrTime(maxBytes), maxBytes);
    return sizes;
}

std::string Pop3Client::Retr(long long n, std::size_t expected) {
    // Answers owed to pipelined commands are read first, so the next line read is the answer to
    // this RETR.
    Drain();
    const std::string shown = "RETR " + std::to_string(n);
    Send(shown, shown);
    return ReadRetrAnswer(shown, expected);
}

bool Pop3Client::OffersPipelining() {
    if (!capaRead_) {
        Drain();
        // Asked for only on first need, after the owed answers are read, with readTimeout_ for the
        // whole exchange.
        AskCapabilities(Clock::now() + readTimeout_);
    }
    return pipelining_;
}

void Pop3Client::SendRetr(long long n, std::size_t expected) {
    std::string shown = "RETR " + std::to_string(n);
    // Written without a flush; ReadMore flushes before the next read, so a window of commands goes
    // out together.
    Send(shown, shown, false);
    // Records the kind of answer, the text for errors and, for RETR, the expected size.
    owed_.push_back({true, std::move(shown), expected});
}

void Pop3Client::SendDele(long long n) {
    std::string shown = "DELE " + std::to_string(n);
    Send(shown, shown, false);
    owed_.push_back({false, std::move(shown), 0});
}

void Pop3Client::SendNoop() {
    Send("NOOP", "NOOP", false);
    owed_.push_back({false, "NOOP", 0});
}

std::string Pop3Client::ReadRetr() {
    // Answers must be read in the order their commands were sent; a mismatch throws ZelError and
    // leaves owed_ as it was.
    if (owed_.empty() || !owed_.front().retr)
        throw ZelError(Where() + ": the next answer owed is not one to RETR");
    // The entry leaves the queue before its answer is read, so an answer that fails to read is not
    // read again.
    const Owe owe = std::move(owed_.front());
    owed_.pop_front();
    return ReadRetrAnswer(owe.shown, owe.expected);
}

void Pop3Client::ReadStatus() {
    if (owed_.empty() || owed_.front().retr)
        throw ZelError(Where() + ": the next answer owed is not one to DELE or NOOP");
    const Owe owe = std::move(owed_.front());
    owed_.pop_front();
    ReadStatusLine(owe.shown, readTimeout_);
}

void Pop3Client::Drain() {
    // An error that leaves the connection usable (a refused DELE, say) is dropped; one that closed
    // the connection is thrown.
    while (!owed_.empty()) {
        try {
            if (owed_.front().retr)
                ReadRetr();
            else
                ReadStatus();
        } catch (const Pop3Error& e) {
            if (!e.ConnectionUsable()) throw;
        }
    }
}

std::string Pop3Client::ReadRetrAnswer(std::string_view shown, std::size_t expected) {
    // Both the size limit and the time allowed grow with the announced size, and one deadline
    // covers the status line and every line after it.
    const std::size_t limit = RetrLimit(expected);
    const milliseconds total = RetrTime(expected);
    const auto deadline = Clock::now() + total;
    {
        const std::string status = ReadLine(deadline, kLineMax, total);
        if (!status.starts_with("+OK")) {
            const std::string visible = Shown(status, password_);
            if (status.starts_with("-ERR"))
                throw Pop3Error(Pop3Error::Kind::Refused,
                                Where() + ": " + std::string(shown) + ": " + visible, visible);
            FailConnection(std::string(shown) + ": not a POP3 answer: " + visible);
        }
    }
    // The lines go straight from the receive buffer into the message: no string per line.
    std::string message;
    // Example: expected 32000 reserves 32000 + 1000 + 1024 = 34024 bytes, unless limit is smaller.
    message.reserve(std::min(limit, expected + expected / 32 + 1024));
    for (;;) {
        // Because of scanned_, each byte is searched for a line end only once, even across reads.
        for (std::size_t lf; (lf = buffer_.find('\n', scanned_)) != buffer_.npos;) {
            std::size_t begin = head_;
            std::size_t end = lf;
            // A CR before the LF is dropped and CR LF appended, so bare-LF lines come out ending
            // in CR LF too.
            if (end > begin && buffer_[end - 1] == '\r') --end;
            // A line of just "." ends the answer; any other line starting with "." loses that dot,
            // so "..x" becomes ".x".
            if (end > begin && buffer_[begin] == '.') {
                if (end - begin == 1) {
                    head_ = scanned_ = lf + 1;
                    // The buffer is emptied only when the end line was its last byte; bytes after
                    // it, such as pipelined answers, stay.
                    if (head_ == buffer_.size()) {
                        buffer_.clear();
                        head_ = scanned_ = 0;
                    }
                    return message;
                }
                ++begin;
            }
            message.append(buffer_, begin, end - begin).append("\r\n");
            head_ = scanned_ = lf + 1;
        }
        scanned_ = buffer_.size();
        // Counts the message so far and the unread buffered bytes, so an answer running past limit
        // fails before more is read.
        if (message.size() + (buffer_.size() - head_) > limit)
            FailConnection(std::string(shown) + ": the answer runs past " + std::to_string(limit) +
                           " bytes (the message was expected with " + std::to_string(expected) +
                           ")");
        if (head_ == buffer_.size()) {
            buffer_.clear();
            head_ = scanned_ = 0;
        } else if (head_ >= kCompactAt) {
            buffer_.erase(0, head_);
            head_ = 0;
            scanned_ = buffer_.size();
        }
        ReadMore(deadline, total);
    }
}

void Pop3Client::Dele(long long n) { Command("DELE " + std::to_string(n)); }

void Pop3Client::Noop() { Command("NOOP"); }

std::vector<Pop3UniqueId> Pop3Client::Uidl(long long messages) {
    // A number, a blank, an id of at most 70 characters, CR LF.
    constexpr std::size_t kLineBytes = 96;
    // Example: 3 messages give maxBytes = 3 * 96 + kLineMax, with the same clamping as in List.
    const auto counted = static_cast<std::size_t>(std::clamp(messages, 0LL, 1LL << 20));
    const std::size_t maxBytes = counted * kLineBytes + kLineMax;
    Command("UIDL");
    std::vector<Pop3UniqueId> ids;
    bool malformed = false;
    ReadMultiLine(
        [&](std::string&& line) {
            Pop3UniqueId id;
            std::size_t pos = 0;
            // A line without a number followed by a blank marks the answer malformed; reading
            // still goes on to the closing "." so the connection stays in step, and only then does
            // the call throw.
            if (!ParseNumber(line, pos, id.number) || pos >= line.size() || line[pos] != ' ') {
                malformed = true;
                return;
            }
            id.uid = line.substr(line.find_first_not_of(' ', pos));
            ids.push_back(std::move(id));
        },
        RetrTime(maxBytes), maxBytes);
    if (malformed) throw Pop3Error(Pop3Error::Kind::Refused, Where() + ": UIDL: unexpected answer");
    return ids;
}

void Pop3Client::Quit() {
    // The connection is closed whether or not QUIT is accepted, and any error still goes on.
    try {
        Command("QUIT");
    } catch (const Pop3Error&) {
        Close();
        throw;
    }
    Close();
}

void Pop3Client::Send(std::string_view command, std::string_view shown, bool now) {
    // Failing here also closes the socket and clears the buffer.
    if (!Connected()) FailConnection(std::string(shown) + ": not connected");
    std::string line;
    line.reserve(command.size() + 2);
    line.append(command).append("\r\n");
    const qint64 written = socket_->write(line.data(), static_cast<qint64>(line.size()));
    // Now, not when the next wait gets round to it; pipelined commands go together before the
    // next read (ReadMore).
    if (now) socket_->flush();
    // The line may hold the password (PASS), so the copy is zeroed after writing.
    std::fill(line.begin(), line.end(), '\0');
    // A short write counts as a failure of the connection.
    if (written != static_cast<qint64>(command.size() + 2))
        FailConnection(std::string(shown) + ": cannot send: " + S(socket_->errorString()));
}

std::string Pop3Client::Command(std::string_view command, std::string_view shown) {
    // Owed answers go first, so the status line read afterwards belongs to this command.
    Drain();
    // shown is what error texts quote; empty means the command itself.
    if (shown.empty()) shown = command;
    Send(command, shown);
    return ReadStatusLine(shown, readTimeout_);
}

std::string Pop3Client::ReadStatusLine(std::string_view shown, milliseconds timeout) {
    std::string line = ReadLine(timeout);
    if (line.starts_with("+OK")) return line;
    std::string visible = Shown(line, password_);
    // -ERR throws Refused with the masked line; any other line means the connection is out of
    // step, and it is closed.
    if (line.starts_with("-ERR"))
        throw Pop3Error(Pop3Error::Kind::Refused,
                        Where() + ": " + std::string(shown) + ": " + visible, visible);
    FailConnection(std::string(shown) + ": not a POP3 answer: " + visible);
}

template <class OnLine>
void Pop3Client::ReadMultiLine(OnLine&& onLine, milliseconds timeout, std::size_t maxBytes) {
    const auto deadline = Clock::now() + timeout;
    std::size_t read = 0;
    for (;;) {
        // No line may be longer than kLineMax or than what is left of the byte budget.
        std::string line = ReadLine(deadline, std::min(kLineMax, maxBytes - read), timeout);
        // The + 2 counts the line end as CR LF, even for a bare LF.
        read += line.size() + 2;
        if (read > maxBytes)
            FailConnection("an answer of more than " + std::to_string(maxBytes) + " bytes");
        // The same dot rule as in ReadRetrAnswer: a lone "." ends the answer, and a leading dot is
        // removed.
        if (!line.empty() && line[0] == '.') {
            if (line.size() == 1) return;
            line.erase(0, 1);
        }
        onLine(std::move(line));
    }
}

std::string Pop3Client::ReadLine(milliseconds timeout) {
    return ReadLine(Clock::now() + timeout, kLineMax, timeout);
}

std::string Pop3Client::ReadLine(Clock::time_point deadline, std::size_t maxLine,
                                 milliseconds total) {
    for (;;) {
        const std::size_t lf = buffer_.find('\n', scanned_);
        if (lf != buffer_.npos) {
            std::size_t end = lf;
            // A CR before the LF is not part of the line.
            if (end > head_ && buffer_[end - 1] == '\r') --end;
            if (end - head_ > maxLine)
                FailConnection("a line of more than " + std::to_string(maxLine) + " bytes");
            std::string line(buffer_, head_, end - head_);
            head_ = scanned_ = lf + 1;
            if (head_ == buffer_.size()) {
                buffer_.clear();
                head_ = scanned_ = 0;
            } else if (head_ >= kCompactAt && head_ >= buffer_.size() / 2) {
                buffer_.erase(0, head_);
                head_ = scanned_ = 0;
            }
            return line;
        }
        // The next search starts at the bytes still to come.
        scanned_ = buffer_.size();
        // The line so far, less a CR that may end it.
        if (scanned_ - head_ > maxLine + 1)
            FailConnection("a line of more than " + std::to_string(maxLine) + " bytes");
        ReadMore(deadline, total);
    }
}

bool Pop3Client::Fill() {
    // Reads exactly what the socket holds at this moment.
    const qint64 available = socket_->bytesAvailable();
    if (available <= 0) return false;
    const std::size_t old = buffer_.size();
    buffer_.resize(old + static_cast<std::size_t>(available));
    const qint64 got = socket_->read(buffer_.data() + old, available);
    // A failed read (-1) shrinks the buffer back to its old size; Fill gives true only when bytes
    // came.
    buffer_.resize(old + static_cast<std::size_t>(std::max<qint64>(got, 0)));
    return got > 0;
}

void Pop3Client::ReadMore(Clock::time_point deadline, milliseconds total) {
    // Pipelined commands not sent yet.
    if (socket_->bytesToWrite() > 0) socket_->flush();
    // Data already at hand needs no wait, but a server that keeps sending past the deadline still
    // fails.
    if (Fill()) {
        // A server that keeps sending is held to the deadline too.
        if (Clock::now() < deadline) return;
        FailConnection("the answer was not complete within " + Seconds(total),
                       Pop3Failure::NoAnswer);
    }
    // With nothing to read, a closed connection cannot bring the rest.
    if (socket_->state() != QAbstractSocket::ConnectedState)
        FailConnection("the server closed the connection");
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
    if (left.count() <= 0)
        FailConnection("the answer was not complete within " + Seconds(total),
                       Pop3Failure::NoAnswer);
    // Each wait is at most readTimeout_, so a server that goes silent fails after readTimeout_
    // even with much of the total deadline left.
    const milliseconds wait = std::min(left, readTimeout_);
    if (WaitForSocket(wait)) return;
    // A wait of the full readTimeout_ that saw nothing is a silent server; a shorter wait means
    // the total deadline ran out.
    if (wait == readTimeout_)
        FailConnection("no answer within " + Seconds(readTimeout_), Pop3Failure::NoAnswer);
    FailConnection("the answer was not complete within " + Seconds(total), Pop3Failure::NoAnswer);
}

// Waits until the socket has news (data, a state change, an error) or timeout passes; false
// on the time-out. Events other than user input run meanwhile, so windows repaint. Once
// connected, the wait is on the socket itself, with the events run at least every
// kEventsEvery: an event loop per wait costs a dozen system calls for its timer and socket
// notifier, and with two waits a message that was a good part of receiving's time.
bool Pop3Client::WaitForSocket(milliseconds timeout) {
    ThrowIfCancelled();
    // A zero or negative wait reports a time-out without waiting.
    if (timeout.count() <= 0) return false;
    if (socket_->state() == QAbstractSocket::ConnectedState) {
        constexpr milliseconds kEventsEvery{50};
        const auto deadline = Clock::now() + timeout;
        for (;;) {
            const auto now = Clock::now();
            // eventsRun_ outlives the call, so the 50 ms spacing holds across many short waits.
            if (now - eventsRun_ >= kEventsEvery) {
                QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
                eventsRun_ = now;
                // The events may have read the socket already.
                if (socket_->bytesAvailable() > 0 ||
                    socket_->state() != QAbstractSocket::ConnectedState)
                    return true;
            }
            ThrowIfCancelled();
            const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) return false;
            // The blocking wait lasts at most 50 ms, so events run and the cancel flag is checked
            // about that often.
            if (socket_->waitForReadyRead(static_cast<int>(std::min(left, kEventsEvery).count())))
                return true;
            // A closed connection is news too; the caller looks at the state.
            if (socket_->state() != QAbstractSocket::ConnectedState) return true;
        }
    }
    // Before the socket is connected, the event loop drives the connecting.
    return WaitForEvents(timeout);
}

// Runs the events until the socket has news (data, a state change, an error, the end of a
// handshake) or timeout passes; false on the time-out.
bool Pop3Client::WaitForEvents(milliseconds timeout) {
    ThrowIfCancelled();
    if (timeout.count() <= 0) return false;
    QEventLoop loop;
    QTimer watch;  // looks at the cancel flag
    // Setting the flag sends no signal, so a timer looks at it every kCancelCheck.
    if (cancel_) {
        QObject::connect(&watch, &QTimer::timeout, &loop, [&] {
            if (cancel_->load(std::memory_order_relaxed)) loop.quit();
        });
        watch.start(kCancelCheck);
    }
    QTimer timer;
    timer.setSingleShot(true);
    bool timedOut = false;
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        loop.quit();
    });
    // Any of these signals ends the loop; the caller checks again what happened.
    QObject::connect(socket_.get(), &QIODevice::readyRead, &loop, &QEventLoop::quit);
    QObject::connect(socket_.get(), &QAbstractSocket::stateChanged, &loop, &QEventLoop::quit);
    QObject::connect(socket_.get(), &QAbstractSocket::errorOccurred, &loop, &QEventLoop::quit);
    if (auto* ssl = qobject_cast<QSslSocket*>(socket_.get()))
        QObject::connect(ssl, &QSslSocket::encrypted, &loop, &QEventLoop::quit);
    timer.start(timeout);
    // User input is held back while this loop runs.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    // A cancel that ended the loop throws here rather than pass for news.
    ThrowIfCancelled();
    return !timedOut;
}

}  // namespace zel
