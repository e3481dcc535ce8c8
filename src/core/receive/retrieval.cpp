#include "core/receive/retrieval.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <functional>

#include "core/receive/accounts.h"
#include "core/receive/message_parse.h"
#include "core/receive/message_store.h"
#include "core/settings/families.h"
#include "core/settings/password.h"
#include "core/settings/settings.h"
#include "core/settings/settings_keys.h"
#include "core/store/tdm1.h"
#include "core/texts.h"
#include "core/zelerror.h"

namespace zel {

namespace {

// A setting that must be a whole number: decimal digits with an optional sign.
long long WholeNumber(std::string_view what, std::string_view text) {
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
    if (i == text.size() || text.size() > 18) {
        throw ZelError(std::string(what) + " is not a whole number: \"" + std::string(text) + "\"");
    }
    for (std::size_t k = i; k < text.size(); ++k)
        if (text[k] < '0' || text[k] > '9')
            throw ZelError(std::string(what) + " is not a whole number: \"" + std::string(text) +
                           "\"");
    return std::stoll(std::string(text));
}

// The header log, open for appending during one conversation.
class HeaderLog {
  public:
    explicit HeaderLog(const std::string& path) : file_(std::fopen(path.c_str(), "ab")) {
        if (!file_) error_ = path + ": " + std::strerror(errno);
    }
    ~HeaderLog() {
        if (file_) std::fclose(file_);
    }
    HeaderLog(const HeaderLog&) = delete;
    HeaderLog& operator=(const HeaderLog&) = delete;

    bool Open() const { return file_ != nullptr; }
    const std::string& Error() const { return error_; }

    // "**" + id + "**", the header block, an empty line.
    void Append(std::int64_t id, const std::string& headerBlock) {
        const std::string text = "**" + std::to_string(id) + "**\r\n" + headerBlock + "\r\n";
        if (std::fwrite(text.data(), 1, text.size(), file_) != text.size() ||
            std::fflush(file_) != 0)
            throw ZelError("cannot write the header log: " + std::string(std::strerror(errno)));
    }

  private:
    std::FILE* file_;
    std::string error_;
};

void Show(const ReceiveContext& ctx, const std::string& text) {
    if (ctx.status) ctx.status(text);
}

std::size_t JoinedSize(const std::vector<std::string>& lines) {
    std::size_t size = 0;
    for (const std::string& l : lines) size += l.size() + 2;
    return size;
}

std::int64_t ReserveId(TDM1& dm) {
    dm.OpenSql2("select max(m_id) from mail");
    const std::int64_t id = dm.SQLQuery3().FieldAsInt(0) + 1;
    dm.ReleaseSql2();
    return id;
}

void NoteError(AccountResult& result, const std::string& what) {
    if (result.error.empty()) result.error = what;
}

// The statements of a conversation's messages since the last commit are gone: the
// connection was lost (the server drops an open transaction with it) or the server rolled
// the whole transaction back (deadlock).
class BatchLost : public ZelError {
  public:
    using ZelError::ZelError;
};

bool LosesBatch(const DbError& e) { return e.IsConnectionFailure() || e.Code() == 1213; }

// The messages of one conversation are stored in transactions of up to kBatchMessages
// messages or kBatchBytes bytes. Every commit makes the server flush its log to disk, which
// costs more than all the rest of storing a message, so one commit per message would make
// receiving several times slower. DELE takes effect only at QUIT, and QUIT is sent only after
// the last commit, so a message deleted on the server is always stored. Each message has its
// savepoint: a message that fails leaves no rows behind. What the user sees of a message (the
// new-mail list, pop-ups, the header log) comes after its commit.
class StoreBatch {
  public:
    static constexpr int kBatchMessages = 64;
    static constexpr std::size_t kBatchBytes = 8 * 1024 * 1024;

    explicit StoreBatch(TDM1& dm) : dm_(dm) {}
    ~StoreBatch() { Rollback(); }
    StoreBatch(const StoreBatch&) = delete;
    StoreBatch& operator=(const StoreBatch&) = delete;

    // Before a message: opens the transaction when none is open, and the message's savepoint.
    void BeginMessage() {
        if (!open_) {
            Run("start transaction");
            open_ = true;
            session_ = dm_.Session(Conn::Second);
        }
        Run("savepoint message");
    }
    // Undoes the current message's statements.
    void DropMessage() { Run("rollback to savepoint message"); }
    // After a message: its notifications wait for the commit, which comes when the batch is
    // full.
    void EndMessage(std::size_t bytes, std::vector<std::function<void()>> shown) {
        CheckSession();
        for (auto& f : shown) pending_.push_back(std::move(f));
        ++messages_;
        bytes_ += bytes;
        if (messages_ >= kBatchMessages || bytes_ >= kBatchBytes) Commit();
    }
    void Commit() {
        if (!open_) return;
        CheckSession();
        Run("commit");
        open_ = false;
        messages_ = 0;
        bytes_ = 0;
        std::vector<std::function<void()>> shown;
        shown.swap(pending_);
        for (auto& f : shown) f();
    }
    // Drops what is not committed; never throws.
    void Rollback() noexcept {
        pending_.clear();
        if (!open_) return;
        open_ = false;
        messages_ = 0;
        bytes_ = 0;
        if (dm_.Session(Conn::Second) != session_) return;
        try {
            dm_.ExecSql2("rollback");
        } catch (const std::exception&) {
            // The connection is gone: the server drops the open transaction with it.
        }
    }

  private:
    void CheckSession() const {
        if (open_ && dm_.Session(Conn::Second) != session_)
            throw BatchLost("the connection to the database was lost during receiving");
    }
    void Run(std::string_view sql) {
        CheckSession();
        try {
            dm_.ExecSql2(sql);
        } catch (const DbError& e) {
            if (LosesBatch(e)) throw BatchLost(e.what());
            throw;
        }
    }

    TDM1& dm_;
    bool open_ = false;
    std::uint64_t session_ = 0;
    int messages_ = 0;
    std::size_t bytes_ = 0;
    std::vector<std::function<void()>> pending_;
};

class Conversation {
  public:
    Conversation(const ReceiveContext& ctx, AccountResult& result) : ctx_(ctx), r_(result) {}

    // Steps after the header log is open; throws nothing.
    void Run(const PopAccount& account, HeaderLog& log) {
        Pop3Client pop;
        pop.SetConnectTimeout(ctx_.connectTimeout);
        pop.SetReadTimeout(ctx_.readTimeout);
        StoreBatch batch(*ctx_.dm);
        try {
            const std::string password =
                ctx_.credentials
                    ? ReadPopPassword(*ctx_.credentials, account.name, account.passwordPlace)
                    : DescramblePassword(account.passwordPlace, PasswordKey(account.name));
            const auto port = WholeNumber("port", account.port);
            if (port <= 0 || port > 65535) throw ZelError("port out of range: " + account.port);
            keep_ = account.KeepOnServer();
            dayCount_ = account.dayCount.empty() ? -1 : WholeNumber("day count", account.dayCount);
            const auto maxKb = ctx_.settings->GetInt(keys::MaxMailSize).value_or(2048);
            sizeLimit_ = static_cast<std::size_t>(std::max(0, maxKb)) * 1024;
            filters_ = DelFilters(*ctx_.settings);

            Show(ctx_, text::kReceiveConnecting + account.host);
            if (ctx_.accountStarting) ctx_.accountStarting();
            pop.Connect(account.host, static_cast<quint16>(port));
            pop.Login(account.user, password, account.Apop());
            long long count = pop.Stat().count;
            if (count > kMaxMessagesPerConversation) count = kMaxMessagesPerConversation;
            if (count > 0 && ctx_.messagesWaiting) ctx_.messagesWaiting();
            for (long long j = 1; j <= count; ++j) Message(pop, batch, account, log, j, count);
            batch.Commit();
            pop.Quit();
        } catch (const BatchLost& e) {
            // The deletions of this conversation must not take effect: no QUIT.
            r_.errors = -1;
            r_.error = e.what();
            batch.Rollback();
            pop.Close();
        } catch (const Pop3Error& e) {
            r_.errors = -1;
            r_.error = e.what();
            Finish(pop, batch, e.ConnectionUsable());
        } catch (const std::exception& e) {
            r_.errors = -1;
            r_.error = e.what();
            // The POP3 connection still works: QUIT makes the deletions already made count,
            // so those messages are not fetched and stored again.
            Finish(pop, batch, true);
        }
        ctx_.dm->ReleaseSql2();
    }

  private:
    // After a failure: keeps what is stored, then QUIT when the connection allows it. When
    // the commit fails, the deletions must not count: the connection is closed without QUIT.
    static void Finish(Pop3Client& pop, StoreBatch& batch, bool quit) {
        try {
            batch.Commit();
        } catch (const std::exception&) {
            batch.Rollback();
            pop.Close();
            return;
        }
        if (quit) QuitQuietly(pop);
    }

    static void QuitQuietly(Pop3Client& pop) {
        if (!pop.Connected()) return;
        try {
            pop.Quit();
        } catch (const std::exception&) {
            pop.Close();
        }
    }

    void Message(Pop3Client& pop, StoreBatch& batch, const PopAccount& account, HeaderLog& log,
                 long long j, long long count) {
        const std::string where =
            account.name + ":" + std::to_string(j) + "/" + std::to_string(count);
        Show(ctx_, where);
        std::vector<std::string> lines = pop.Retr(j);
        const std::size_t size = JoinedSize(lines);
        if (size > sizeLimit_) {
            ++r_.errors;
            NoteError(r_, "message " + std::to_string(j) + " exceeds MaxMailSize");
            return;
        }
        batch.BeginMessage();
        std::vector<std::function<void()>> shown;
        bool stored = true;
        try {
            stored = Store(pop, log, lines, where, j, shown);
        } catch (const DbError& e) {
            if (LosesBatch(e)) throw BatchLost(e.what());
            Failed(batch, e);
            return;
        } catch (const BatchLost&) {
            throw;
        } catch (const Pop3Error& e) {
            if (!e.ConnectionUsable()) {
                batch.DropMessage();
                throw;
            }
            Failed(batch, e);
            return;
        } catch (const std::exception& e) {
            Failed(batch, e);
            return;
        }
        ctx_.dm->ReleaseSql2();
        if (!stored) {
            batch.DropMessage();
            return;
        }
        batch.EndMessage(size, std::move(shown));
    }

    // Deletes the message by a delete filter or stores it, then deletes it on the server when
    // it should go. What the user is to see of it is added to shown. False when the message
    // could not be stored and stays on the server (counted as an error).
    bool Store(Pop3Client& pop, HeaderLog& log, std::vector<std::string>& lines,
               const std::string& where, long long j, std::vector<std::function<void()>>& shown) {
        const std::int64_t reserved = ReserveId(*ctx_.dm);
        const MessageHeaders headers = ReadMessageHeaders(lines);
        for (const std::string& f : filters_) {
            if (headers.subject.find(f) == std::string::npos) continue;
            pop.Dele(j);
            NewMessage m{reserved, text::kDeleteFilterMark + headers.subject};
            shown.push_back([this, m] { Listed(m); });
            return true;
        }

        std::size_t progressCalls = 0;
        MessageStoreContext store;
        store.dm = ctx_.dm;
        store.tenpDir = ctx_.tenpDir;
        store.keepOnServer = keep_;
        store.progress = [&] {
            const std::size_t i = ++progressCalls * 512 - 1;
            pop.Noop();
            const std::size_t percent = lines.empty() ? 0 : i * 100 / lines.size();
            Show(ctx_, where + ":" + std::to_string(percent) + "%");
        };
        store.stored = [&](std::int64_t id) {
            SortingOutcome sorted = ApplySortingRules(*ctx_.dm, *ctx_.settings, id);
            for (SortingFailure& f : sorted.failures) r_.sortingFailures.push_back(std::move(f));
            shown.push_back([this, &log, id, block = headers.headerBlock] {
                try {
                    log.Append(id, block);
                } catch (const std::exception& e) {
                    ++r_.errors;
                    NoteError(r_, e.what());
                }
            });
            for (const std::string& subject : sorted.popupSubjects)
                shown.push_back([this, id, subject] {
                    if (ctx_.popup) ctx_.popup(id, subject);
                });
        };
        const StoreOutcome outcome = StoreMessage(lines, headers, reserved, store);
        if (outcome.isNew && outcome.id == 0) {
            // A multi-part message that ended before its last part: nothing stored, so it
            // stays on the server.
            ++r_.errors;
            NoteError(r_, "message " + std::to_string(j) + " ends inside a part");
            return false;
        }
        if (!keep_ || (!outcome.isNew && dayCount_ != -1 && outcome.copy.ageDays > dayCount_))
            pop.Dele(j);
        if (outcome.isNew) {
            NewMessage m{outcome.id, headers.subject};
            shown.push_back([this, m] { Listed(m); });
        }
        return true;
    }

    // A message failed: its rows go, it stays on the server, the next one is fetched.
    void Failed(StoreBatch& batch, const std::exception& e) {
        ++r_.errors;
        NoteError(r_, e.what());
        ctx_.dm->ReleaseSql2();
        batch.DropMessage();
    }

    void Listed(NewMessage m) {
        if (ctx_.newMail) ctx_.newMail(m);
        r_.newMessages.push_back(std::move(m));
    }

    const ReceiveContext& ctx_;
    AccountResult& r_;
    bool keep_ = false;
    long long dayCount_ = -1;
    std::size_t sizeLimit_ = 0;
    std::vector<std::string> filters_;
};

}  // namespace

std::string AccountResult::StatusPiece() const {
    std::string piece = name;
    if (headerLogFailed)
        piece += text::kReceiveHeaderLogError;
    else if (errors < 0)
        piece += text::kReceiveConnectionError;
    else if (errors > 0)
        piece += text::kReceiveErrors + std::to_string(errors) + text::kReceiveErrorsEnd;
    else
        piece += text::kReceiveOk;
    if (!sortingFailures.empty()) piece += " " + SortingFailureStatus(sortingFailures);
    return piece;
}

std::optional<AccountResult> ReceiveAccount(const ReceiveContext& ctx, std::size_t n) {
    if (!ctx.dm || !ctx.dm->Connected()) return std::nullopt;
    AccountResult result;
    const std::string record = ctx.settings->Get(std::string(keys::Pop) + std::to_string(n));
    const PopAccount account = ParsePopRecord(record);
    result.name = account.name;
    if (record.empty()) {
        result.errors = -1;
        result.error = "no account record Pop" + std::to_string(n);
        return result;
    }
    HeaderLog log(ctx.headerLogPath);
    if (!log.Open()) {
        result.headerLogFailed = true;
        result.error = "cannot open the header log " + log.Error();
        return result;
    }
    Conversation(ctx, result).Run(account, log);
    return result;
}

std::vector<AccountResult> ReceiveAll(const ReceiveContext& ctx) {
    std::vector<AccountResult> results;
    const std::size_t accounts = PopLines(*ctx.settings).size();
    for (std::size_t k = 0; k < accounts; ++k) {
        std::optional<AccountResult> r = ReceiveAccount(ctx, k);
        if (r) results.push_back(std::move(*r));
    }
    return results;
}

std::string ReceiveStatus(const std::vector<AccountResult>& results) {
    std::string status;
    for (const AccountResult& r : results) {
        if (!status.empty()) status += "/";
        status += r.StatusPiece();
    }
    return status;
}

}  // namespace zel
