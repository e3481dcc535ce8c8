#pragma once
// A POP3 client (RFC 1939) over Qt Network, for the retrieval's one conversation per account.
//
//   Pop3Client pop;
//   pop.SetCaCertificates(extra);         // optional: authorities trusted besides the system's
//   pop.Connect(host, port);              // connection, greeting and TLS (see below)
//   pop.Login(user, password, apop);
//   auto [count, octets] = pop.Stat();
//   std::vector<long long> sizes = pop.List(count);
//   std::string message = pop.Retr(1, sizes[1] >= 0 ? sizes[1] : limit);
//   pop.Dele(1);
//   pop.Quit();                           // deletions take effect
//
// Every call blocks until the server has answered, a time-out has passed or the connection is
// gone. Each call has two time limits: the read time-out for a silence of the server, and a
// deadline for the whole call (Connect: the connect time-out; a command: the read time-out;
// RETR, LIST and UIDL: the read time-out and more for the size expected, see RetrTime), so a server
// that sends a byte now and then cannot hold a call for ever. What a call keeps of an answer is
// bounded too: a line of a status answer, CAPA, LIST or UIDL by kLineMax, a LIST or UIDL answer
// by the number of messages, a message by the size it was announced with (RetrLimit).
//
// While a call waits it runs the thread's Qt event loop with QEventLoop::ExcludeUserInputEvents:
// windows repaint (status texts set before the call are seen), but no key press or mouse click is
// handled until the call returns, so no command can start in the middle of a conversation. Timers
// and socket events do run: a timer slot that may start a conversation must refuse to start a
// second one while the first waits. Objects the caller gave to deleteLater() stay until control
// returns to the caller's own loop. A QCoreApplication must exist.
//
// A cancel flag (SetCancelFlag) ends any call within kCancelCheck of being raised, wherever
// it waits: the connection is dropped without QUIT and Pop3Error::Cancelled() is thrown.
//
// Failures throw Pop3Error. Pop3Error::ConnectionUsable() tells the two kinds apart:
//   - false: no connection, a time-out, the server closed the connection, sent something that
//     is not POP3 or more than the bounds above. The client has dropped the connection; the
//     conversation is over.
//   - true: the server answered "-ERR" (or the client refused to send a command, see Login).
//     The connection still works: the caller may go on or send QUIT.
// No error text ever holds the password.
//
// TLS: on port 995 the conversation is encrypted from the start (RFC 8314). On any other port
// the client asks for the server's capabilities (CAPA, RFC 2449) after the greeting and, when
// STLS is among them, upgrades the connection (RFC 2595) before anything else is sent; a server
// without CAPA or without STLS is talked to in plain text. The server's certificate must lead
// to an authority of the system's trust store (or one added by SetCaCertificates) and name the
// host given to Connect; anything else ends the connection before the login, and the error
// says why (Pop3Error::Tls). The time-out of Connect covers the handshake.
//
// Pipelining (RFC 2449): when the server lists PIPELINING (OffersPipelining), the caller may
// send several RETR, DELE and NOOP commands (SendRetr, SendDele, SendNoop) and read their
// answers later, in the order sent (ReadRetr, ReadStatus). Each read has the time limits of the
// same call made one at a time, counted from when the read begins. Every other call first reads
// and drops the answers still owed (Drain), so a conversation that ends early after a refused
// command can still send QUIT. The caller bounds what is in flight: the answers owed wait in
// the connection and in this client's buffer.

#include <QList>
#include <QSslCertificate>
#include <QTcpSocket>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/zelerror.h"

namespace zel {

// Why Connect refused to go on over TLS.
enum class TlsFailure {
    None,
    Untrusted,    // the certificate leads to no trusted authority
    HostName,     // the certificate is not made out to the host asked for
    Certificate,  // another fault of the certificate: expired, not yet valid, revoked, ...
    Handshake,    // no TLS came about: the handshake failed, or STLS was offered and refused
    NotOffered,   // the connection must be upgraded by STLS and the server does not offer it
};

// How a connection is protected.
enum class Pop3Security {
    Auto,      // TLS from the start on the implicit TLS port, else STLS when CAPA lists it
    Tls,       // TLS from the first byte, on any port
    StartTls,  // STLS, which the server must offer: without it nothing more is sent
    None,      // plain text; no STLS, no CAPA before the login (OffersPipelining may ask it)
};

// Why an unusable connection failed, where the socket tells it.
enum class Pop3Failure {
    Other,
    ConnectionRefused,  // nothing listens on the port (or a firewall said no)
    NoAnswer,           // no connection, or no answer, within the time allowed
};

class Pop3Error : public ZelError {
  public:
    enum class Kind {
        Connection,  // the connection is unusable (and closed by the client)
        Refused,     // the server said "-ERR"; the connection is still usable
        Cancelled,   // the cancel flag was raised: the connection is dropped without QUIT
    };
    Pop3Error(Kind kind, const std::string& message, std::string serverLine = {},
              TlsFailure tls = TlsFailure::None, Pop3Failure failure = Pop3Failure::Other)
        : ZelError(message),
          kind_(kind),
          serverLine_(std::move(serverLine)),
          tls_(tls),
          failure_(failure) {}
    Kind GetKind() const noexcept { return kind_; }
    bool ConnectionUsable() const noexcept { return kind_ == Kind::Refused; }
    bool Cancelled() const noexcept { return kind_ == Kind::Cancelled; }
    // The server's "-ERR ..." line when it refused (a password in it masked), otherwise empty.
    const std::string& ServerLine() const noexcept { return serverLine_; }
    // Why TLS failed, when it did (the connection is then closed).
    TlsFailure Tls() const noexcept { return tls_; }
    // Why the connection could not be used (Kind::Connection), when known.
    Pop3Failure Failure() const noexcept { return failure_; }

  private:
    Kind kind_;
    std::string serverLine_;
    TlsFailure tls_;
    Pop3Failure failure_;
};

struct Pop3Status {
    long long count = 0;   // messages in the mailbox
    long long octets = 0;  // their size together, as the server counts it
};

struct Pop3UniqueId {
    long long number = 0;  // the message number of this conversation
    std::string uid;       // the server's unique id of the message
};

class Pop3Client {
  public:
    static constexpr std::chrono::milliseconds kDefaultConnectTimeout{10000};
    static constexpr std::chrono::milliseconds kDefaultReadTimeout{60000};
    // How often a wait looks at the cancel flag.
    static constexpr std::chrono::milliseconds kCancelCheck{50};
    // The longest line of an answer other than a message (RFC 1939 allows 512 octets).
    static constexpr std::size_t kLineMax = 64 * 1024;
    // The speed a RETR or UIDL answer is given time for, besides the read time-out: 1 s per
    // 50 KB expected.
    static constexpr std::size_t kBytesPerSecond = 50 * 1024;

    // The most a RETR answer for a message announced with `expected` octets may run to: servers
    // count a message with or without dot-stuffing and bare line feeds, so a little more is
    // allowed (10 % and 64 KB). Each line counts with CR LF.
    static constexpr std::size_t RetrLimit(std::size_t expected) {
        return expected + expected / 10 + 64 * 1024;
    }
    // The time a RETR of a message announced with `expected` octets may take as a whole.
    std::chrono::milliseconds RetrTime(std::size_t expected) const;
    // The port of POP3 over TLS from the first byte.
    static constexpr quint16 kPop3sPort = 995;

    // socket: the connection to use; a QSslSocket when null. A plain QTcpSocket cannot do
    // TLS: Connect then fails on port 995 and with a server that offers STLS.
    explicit Pop3Client(std::unique_ptr<QTcpSocket> socket = nullptr);
    ~Pop3Client();  // drops the connection without QUIT
    Pop3Client(const Pop3Client&) = delete;
    Pop3Client& operator=(const Pop3Client&) = delete;

    // The time Connect waits for the connection and the greeting together.
    void SetConnectTimeout(std::chrono::milliseconds t) { connectTimeout_ = t; }
    // The longest silence of the server within any other call, and the time a command's
    // answer may take as a whole (RETR and UIDL: more, see RetrTime).
    void SetReadTimeout(std::chrono::milliseconds t) { readTimeout_ = t; }

    // A flag another thread may raise to end the conversation (see the top of this file);
    // null for none. It must outlive the client's calls.
    void SetCancelFlag(const std::atomic<bool>* flag) { cancel_ = flag; }

    // The port on which the conversation is encrypted from the start: 995, unless a server
    // on a port of its own must be talked to that way (test servers).
    void SetImplicitTlsPort(quint16 port) { implicitTlsPort_ = port; }
    // Authorities whose certificates are trusted besides the system's, from the next Connect.
    void SetCaCertificates(QList<QSslCertificate> certificates) {
        caCertificates_ = std::move(certificates);
    }

    // Opens the connection, reads the greeting ("+OK" expected) and sets up TLS as security
    // asks. Auto: from the start on port 995 (SetImplicitTlsPort), else by STLS when CAPA lists
    // it (see the top of this file). Tls: from the start on any port. StartTls: by STLS; a server
    // that does not list it fails the connection (TlsFailure::NotOffered) before anything else is
    // sent. None: plain text. A connection left from an earlier conversation is dropped first.
    // Nothing but CAPA and STLS is sent before the connection is encrypted, and nothing at all
    // when the certificate is refused.
    void Connect(const std::string& host, quint16 port, Pop3Security security = Pop3Security::Auto);
    // With apop: "APOP user digest", the digest being the lower-case hexadecimal MD5 of the
    // greeting's time stamp (the text from "<" to ">") followed by the password; a greeting
    // without a time stamp fails (Refused) without sending anything. Without apop: "USER",
    // then "PASS". A user or password holding CR, LF or NUL is refused before anything is sent.
    void Login(const std::string& user, const std::string& password, bool apop);
    // "STAT": the number of messages and their size.
    Pop3Status Stat();
    // "LIST": the size in octets of every message as the server counts it, one round trip for
    // the mailbox: [n] for message n (1 to messages), -1 where the answer gives none.
    // `messages` is the number STAT gave, which bounds the answer's size and time.
    std::vector<long long> List(long long messages);
    // "RETR n" of a message expected to be `expected` octets long (its LIST size, or the
    // largest size wanted when the server gave none): the message as one text, every line
    // followed by CR LF (a bare LF from the server too), the leading "." of dot-stuffed lines
    // removed and the final "." line left out. An answer that runs past RetrLimit(expected),
    // a single line included, or takes longer than RetrTime(expected) ends the connection
    // (Connection error): the server forgets the deletions of the conversation.
    std::string Retr(long long n, std::size_t expected);
    // "DELE n": the server removes the message when QUIT ends the conversation.
    void Dele(long long n);
    // "NOOP": keeps the conversation alive.
    void Noop();

    // The server lists PIPELINING among its capabilities on the current connection. Asks CAPA
    // when no answer to it was read since the connection was set up or encrypted (capabilities
    // seen before TLS are not trusted after it, RFC 2595); a server without CAPA offers nothing.
    bool OffersPipelining();
    // Sends "RETR n" without waiting; its answer is read by ReadRetr (expected as for Retr).
    void SendRetr(long long n, std::size_t expected);
    // Sends "DELE n" or "NOOP" without waiting; the answer is read by ReadStatus.
    void SendDele(long long n);
    void SendNoop();
    // Commands sent whose answers are not read yet.
    std::size_t Owed() const noexcept { return owed_.size(); }
    // The answer to the oldest command owed, which must be a RETR (what Retr gives, and the
    // same failures).
    std::string ReadRetr();
    // The answer to the oldest command owed, which must be a DELE or NOOP: "-ERR" throws Refused.
    void ReadStatus();
    // Reads and drops the answers owed ("-ERR" too): the connection is then free for the next
    // command. Messages among them are held to their limits as in ReadRetr.
    void Drain();
    // "UIDL": the unique id of every message; `messages` is the number STAT gave, which bounds
    // the answer's size and time (an answer beyond them ends the connection).
    std::vector<Pop3UniqueId> Uidl(long long messages);
    // "QUIT", then closes the connection (also when the server answers "-ERR", which means
    // it could not remove the deleted messages; that answer is thrown after closing).
    void Quit();
    // Drops the connection without QUIT: the server forgets the deletions of this
    // conversation.
    void Close();

    bool Connected() const;
    // The current connection is encrypted.
    bool Encrypted() const;
    // The server listed STLS in its CAPA answer on the current connection (asked by Auto and
    // StartTls on a plain start).
    bool StlsOffered() const noexcept { return stlsOffered_; }
    // The greeting line of the current connection.
    const std::string& Greeting() const noexcept { return greeting_; }

  private:
    // now: flushed at once; otherwise before the next read.
    void Send(std::string_view command, std::string_view shown, bool now = true);
    std::string Command(std::string_view command, std::string_view shown = {});
    // timeout: the whole call's time; silences are also bounded by the read time-out.
    std::string ReadLine(std::chrono::milliseconds timeout);
    std::string ReadLine(std::chrono::steady_clock::time_point deadline, std::size_t maxLine,
                         std::chrono::milliseconds total);
    std::string ReadStatusLine(std::string_view shown, std::chrono::milliseconds timeout);
    // The lines of a multi-line answer, all of them within timeout and maxBytes (each line
    // counted with CR LF).
    template <class OnLine>
    void ReadMultiLine(OnLine&& onLine, std::chrono::milliseconds timeout,
                       std::size_t maxBytes = kLineMax);
    // Moves what the socket holds into buffer_; false when it held nothing.
    bool Fill();
    // Reads more of an answer into buffer_, waiting for it until deadline (each silence at
    // most the read time-out); ends the connection when the server has gone or the time is up.
    void ReadMore(std::chrono::steady_clock::time_point deadline, std::chrono::milliseconds total);
    // "CAPA": records what the server offers (STLS, PIPELINING); a server that does not know
    // CAPA ("-ERR") offers nothing.
    void AskCapabilities(std::chrono::steady_clock::time_point deadline);
    // The answer to a RETR whose command was sent.
    std::string ReadRetrAnswer(std::string_view shown, std::size_t expected);
    void StartTls(std::chrono::steady_clock::time_point deadline);
    bool WaitForSocket(std::chrono::milliseconds timeout);
    bool WaitForEvents(std::chrono::milliseconds timeout);
    void ThrowIfCancelled();
    [[noreturn]] void FailConnection(const std::string& what, Pop3Failure why = Pop3Failure::Other);
    [[noreturn]] void FailTls(TlsFailure why, const std::string& what);
    std::string Where() const;

    std::unique_ptr<QTcpSocket> socket_;
    const std::atomic<bool>* cancel_ = nullptr;
    QList<QSslCertificate> caCertificates_;
    quint16 implicitTlsPort_ = kPop3sPort;
    std::chrono::milliseconds connectTimeout_ = kDefaultConnectTimeout;
    std::chrono::milliseconds readTimeout_ = kDefaultReadTimeout;
    std::string host_;
    quint16 port_ = 0;
    std::string greeting_;
    bool stlsOffered_ = false;
    bool capaRead_ = false;    // CAPA was answered on the connection as it is now
    bool capaStls_ = false;    // ... listing STLS
    bool pipelining_ = false;  // ... listing PIPELINING
    // A command sent whose answer is still owed.
    struct Owe {
        bool retr = false;
        std::string shown;
        std::size_t expected = 0;  // RETR: the size the message was expected with
    };
    std::deque<Owe> owed_;
    std::string password_;  // only while Login runs, to keep it out of server lines we show
    std::string buffer_;    // received, not yet read; lines start at head_
    std::size_t head_ = 0;
    std::size_t scanned_ = 0;  // buffer_[head_, scanned_) holds no line feed
    std::chrono::steady_clock::time_point eventsRun_{};  // when WaitForSocket last ran events
};

}  // namespace zel
