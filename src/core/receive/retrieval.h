#pragma once
// Mail retrieval: one POP3 conversation per account, each message fetched, checked against
// the size limit and the delete filters, parsed (ParseMessage), stored (StoreParsed), written to
// the header log, sorted (ApplySortingRules) and deleted on the server or kept.
//
// An account that keeps its mail on the server asks for the unique ids (UIDL) and downloads
// only the messages whose id it has not recorded (unique_ids.h); a kept message is deleted
// on the server once its id was first seen more than the day count ago. A server without
// UIDL leaves it to the duplicate test (a message stored already is not stored again, and is
// deleted once its stored copy is older than the day count).
//
// A server that lists PIPELINING (RFC 2449) gets its RETRs in windows of at most 64 commands
// and 2 MB of messages by their LIST sizes, so a distant server costs a round trip per window
// rather than per message; the next messages arrive while one is stored. The DELE of a stored
// message is sent only once its store transaction has committed, and QUIT only after the last
// commit. Without PIPELINING each command waits for the answer before it.
//
//   ReceiveContext ctx{&dm, &settings, &credentials};
//   ctx.headerLogPath = tempDir + "/header.log";
//   ctx.tenpDir = tenpDir;
//   std::vector<AccountResult> results = ReceiveAll(ctx);
//   std::string status = ReceiveStatus(results);   // "home:Ok/work:接続ｴﾗｰ"
//
// The POP3 client runs the thread's event loop while it waits: a QCoreApplication must exist.
// Receiving may run on any thread that has an event dispatcher (a QThread, say) while other
// threads use the store's main connection: it uses only the second one, and the context's
// functions are called on the receiving thread. Nothing else may use the second connection,
// nor change the settings or the credential store it was given, until it returns.
//
// Cancelling: another thread raises *ctx.cancel. The conversation then ends within a short
// time, also while the server is slow: the message being fetched is dropped whole, those
// handed to the store are stored whole, no QUIT is sent (the server deletes nothing of this
// conversation) and the connection is closed. The account's result says cancelled, and no
// further account is received.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/receive/pop3_client.h"
#include "core/receive/sorting.h"

namespace zel {

class CredentialStore;
class Settings;
class TDM1;

// Messages at most that one conversation downloads; the rest stay for the next one.
inline constexpr long long kMaxMessagesPerConversation = 500;

struct NewMessage {
    std::int64_t id = 0;
    std::string subject;  // "★" + subject for a message a delete filter removed
};

struct ReceiveContext {
    TDM1* dm = nullptr;
    const Settings* settings = nullptr;
    CredentialStore* credentials = nullptr;
    std::string headerLogPath;  // TempDir + "/header.log"
    std::string tenpDir;        // raw attachment files
    std::string programFolder;  // ends with "/"; a relative CAFile is taken from here
    // The connection, greeting and TLS handshake together.
    std::chrono::milliseconds connectTimeout = Pop3Client::kDefaultConnectTimeout;
    std::chrono::milliseconds readTimeout = Pop3Client::kDefaultReadTimeout;
    // The port whose conversations are encrypted from the start (995; test servers differ).
    quint16 implicitTlsPort = Pop3Client::kPop3sPort;
    // Raised by another thread to end receiving (see above); null for none.
    const std::atomic<bool>* cancel = nullptr;
    // The account's password, when given; otherwise read from credentials (or the record).
    // For a receive off the thread that owns the credential store.
    std::function<std::string(const std::string& accountName)> password;
    // Where what the server offered is remembered for an account that has no connection
    // security chosen (Security<n>, accounts.h); null: it is not remembered. Normally the
    // same object as settings.
    Settings* remember = nullptr;

    // Status bar texts while an account is received: "接続" + host, name + ":" + j + "/" +
    // count, and name + ":" + j + "/" + count + ":" + percent + "%" while a long message is
    // stored.
    std::function<void(const std::string& text)> status;
    // Before the conversation of every account (the pop-up list starts afresh).
    std::function<void()> accountStarting;
    // When the mailbox holds messages, before the first is fetched (a separator in a list
    // that already shows entries).
    std::function<void()> messagesWaiting;
    // Each new message as it is stored (or removed by a delete filter).
    std::function<void(const NewMessage&)> newMail;
    // Each subject a pop-up rule announced for the stored message id.
    std::function<void(std::int64_t id, const std::string& subject)> popup;
};

// Why a conversation failed, where the status piece names it.
enum class ReceiveFailure {
    Other,
    Login,              // the server refused the user name or the password (or APOP)
    ConnectionRefused,  // nothing listens on the account's port
    NoAnswer,           // no connection, or the server stopped answering, within the time
};

struct AccountResult {
    std::string name;  // the account name, "" when the record is missing
    // Messages skipped or failed; -1 when the conversation itself failed.
    int errors = 0;
    // The header log could not be opened: nothing was fetched.
    bool headerLogFailed = false;
    // The CAFile could not be read: the server was not contacted.
    bool caFileFailed = false;
    // The conversation was cancelled (ctx.cancel): what was stored stays, the server deleted
    // nothing.
    bool cancelled = false;
    // Why the connection was refused for its TLS, when it was.
    TlsFailure tls = TlsFailure::None;
    // Why the conversation failed otherwise, when known.
    ReceiveFailure failure = ReceiveFailure::Other;
    // The sizes (bytes) of the messages left on the server for MaxMailSize; each counts in
    // errors.
    std::vector<std::uint64_t> tooLarge;
    // Why the conversation failed or the first message failed, "" when nothing did.
    std::string error;
    std::vector<NewMessage> newMessages;
    std::vector<SortingFailure> sortingFailures;

    // Everything worked: every message processed, every sorting rule ran.
    bool Ok() const {
        return errors == 0 && !cancelled && !headerLogFailed && sortingFailures.empty();
    }
    // The status piece: name + ":Ok", name + ":ｴﾗｰ" + n + "通", name + ":接続ｴﾗｰ",
    // name + ":ﾍｯﾀﾞﾛｸﾞｴﾗｰ", name + ":中止" when cancelled, or for a refused TLS connection or
    // CAFile the reason
    // (":証明書が信頼できません", ":ﾎｽﾄ名が証明書と一致しません", ":証明書ｴﾗｰ", ":TLSｴﾗｰ",
    // ":サーバーがSTARTTLSを提供していません", ":CAFileｴﾗｰ"); failed sorting rules add " " +
    // SortingFailureStatus. A known reason follows ":接続ｴﾗｰ" in brackets ("(ﾛｸﾞｲﾝ失敗)",
    // "(接続拒否)", "(応答なし)"), and messages over MaxMailSize follow ":ｴﾗｰn通" with the
    // largest one's size ("(ｻｲｽﾞ超過 3,456KB)", "(ｻｲｽﾞ超過 3,456KB 他2通)").
    std::string StatusPiece() const;
};

// A size as whole kilobytes rounded up, in groups of three digits: "3,456KB".
std::string GroupedKilobytes(std::uint64_t bytes);

// One conversation for the account record Pop<n> of the settings, protected as its Security<n>
// says: SSL/TLS, STARTTLS (which the server must offer) or none. An account without a choice
// (from an older file) needs STLS once a receive has seen the server offer it; until then it is
// talked to over TLS when the port is 995 or the server offers STLS, in plain text otherwise
// (see pop3_client.h), and what the server offered is remembered (ctx.remember). Trusting the authorities of the setting
// CAFile besides the system's. Never throws: every failure ends in the result. A missing record, or
// a port, day count or MaxMailSize that is not a whole number, fails the account as a conversation
// failure with the reason in error. Returns nullopt, doing nothing, when the store is not
// connected.
std::optional<AccountResult> ReceiveAccount(const ReceiveContext& ctx, std::size_t n);

// Every account: one conversation for each line whose name begins with "Pop" exactly, the
// k-th such line in file order receiving from Pop<k>. Once cancelled, the accounts after the
// cancelled one are left out.
std::vector<AccountResult> ReceiveAll(const ReceiveContext& ctx);

// The status pieces joined by "/".
std::string ReceiveStatus(const std::vector<AccountResult>& results);

}  // namespace zel
