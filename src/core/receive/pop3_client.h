#pragma once
// A POP3 client (RFC 1939) over Qt Network, for the retrieval's one conversation per account.
//
//   Pop3Client pop;
//   pop.Connect(host, port);              // TCP connection and the server's greeting
//   pop.Login(user, password, apop);
//   auto [count, octets] = pop.Stat();
//   std::vector<std::string> lines = pop.Retr(1, onLine);
//   pop.Dele(1);
//   pop.Quit();                           // deletions take effect
//
// Every call blocks until the server has answered, a time-out has passed or the connection is
// gone. While it waits it runs the thread's Qt event loop with
// QEventLoop::ExcludeUserInputEvents: windows repaint (status texts set before the call are
// seen), but no key press or mouse click is handled until the call returns, so no command can
// start in the middle of a conversation. Timers and socket events do run: a timer slot that
// may start a conversation must refuse to start a second one while the first waits. Objects
// the caller gave to deleteLater() stay until control returns to the caller's own loop.
// A QCoreApplication must exist.
//
// Failures throw Pop3Error. Pop3Error::ConnectionUsable() tells the two kinds apart:
//   - false: no connection, a time-out, the server closed the connection or sent something that
//     is not POP3. The client has dropped the connection; the conversation is over.
//   - true: the server answered "-ERR" (or the client refused to send a command, see Login).
//     The connection still works: the caller may go on or send QUIT.
// No error text ever holds the password.
//
// TLS: the client talks through the QTcpSocket it is given. A QSslSocket can be passed in (and
// Connect taught to start the handshake); nothing else depends on the socket's kind.

#include <QTcpSocket>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/zelerror.h"

namespace zel {

class Pop3Error : public ZelError {
  public:
    enum class Kind {
        Connection,  // the connection is unusable (and closed by the client)
        Refused,     // the server said "-ERR"; the connection is still usable
    };
    Pop3Error(Kind kind, const std::string& message, std::string serverLine = {})
        : ZelError(message), kind_(kind), serverLine_(std::move(serverLine)) {}
    Kind GetKind() const noexcept { return kind_; }
    bool ConnectionUsable() const noexcept { return kind_ == Kind::Refused; }
    // The server's "-ERR ..." line when it refused (a password in it masked), otherwise empty.
    const std::string& ServerLine() const noexcept { return serverLine_; }

  private:
    Kind kind_;
    std::string serverLine_;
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
    // Called for every line of a message as it arrives: its index (from 0) and its text.
    // It must not call the client; the message is still arriving.
    using LineHandler = std::function<void(std::size_t index, std::string_view line)>;

    static constexpr std::chrono::milliseconds kDefaultConnectTimeout{10000};
    static constexpr std::chrono::milliseconds kDefaultReadTimeout{60000};

    // socket: the connection to use; a plain QTcpSocket when null.
    explicit Pop3Client(std::unique_ptr<QTcpSocket> socket = nullptr);
    ~Pop3Client();  // drops the connection without QUIT
    Pop3Client(const Pop3Client&) = delete;
    Pop3Client& operator=(const Pop3Client&) = delete;

    // The time Connect waits for the connection and the greeting together.
    void SetConnectTimeout(std::chrono::milliseconds t) { connectTimeout_ = t; }
    // The longest silence of the server within any other call (not the time a whole call may
    // take: a long message keeps arriving).
    void SetReadTimeout(std::chrono::milliseconds t) { readTimeout_ = t; }

    // Opens the connection and reads the greeting ("+OK" expected). A connection left from an
    // earlier conversation is dropped first.
    void Connect(const std::string& host, quint16 port);
    // With apop: "APOP user digest", the digest being the lower-case hexadecimal MD5 of the
    // greeting's time stamp (the text from "<" to ">") followed by the password; a greeting
    // without a time stamp fails (Refused) without sending anything. Without apop: "USER",
    // then "PASS". A user or password holding CR, LF or NUL is refused before anything is sent.
    void Login(const std::string& user, const std::string& password, bool apop);
    // "STAT": the number of messages and their size.
    Pop3Status Stat();
    // "RETR n": the message's lines without their CR LF, lines of any length, the leading "."
    // of dot-stuffed lines removed and the final "." line left out.
    std::vector<std::string> Retr(long long n, const LineHandler& onLine = {});
    // "DELE n": the server removes the message when QUIT ends the conversation.
    void Dele(long long n);
    // "NOOP": keeps the conversation alive.
    void Noop();
    // "UIDL": the unique id of every message.
    std::vector<Pop3UniqueId> Uidl();
    // "QUIT", then closes the connection (also when the server answers "-ERR", which means
    // it could not remove the deleted messages; that answer is thrown after closing).
    void Quit();
    // Drops the connection without QUIT: the server forgets the deletions of this
    // conversation.
    void Close();

    bool Connected() const;
    // The greeting line of the current connection.
    const std::string& Greeting() const noexcept { return greeting_; }

  private:
    void Send(std::string_view command, std::string_view shown);
    std::string Command(std::string_view command, std::string_view shown = {});
    std::string ReadLine(std::chrono::milliseconds timeout);
    std::string ReadStatusLine(std::string_view shown, std::chrono::milliseconds timeout);
    template <class OnLine>
    void ReadMultiLine(OnLine&& onLine);
    bool WaitForSocket(std::chrono::milliseconds timeout);
    [[noreturn]] void FailConnection(const std::string& what);
    std::string Where() const;

    std::unique_ptr<QTcpSocket> socket_;
    std::chrono::milliseconds connectTimeout_ = kDefaultConnectTimeout;
    std::chrono::milliseconds readTimeout_ = kDefaultReadTimeout;
    std::string host_;
    quint16 port_ = 0;
    std::string greeting_;
    std::string password_;  // only while Login runs, to keep it out of server lines we show
    std::string buffer_;    // received, not yet read; lines start at head_
    std::size_t head_ = 0;
    std::size_t scanned_ = 0;  // buffer_[head_, scanned_) holds no line feed
    std::chrono::steady_clock::time_point eventsRun_{};  // when WaitForSocket last ran events
};

}  // namespace zel
