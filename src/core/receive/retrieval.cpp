#include "core/receive/retrieval.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "core/receive/accounts.h"
#include "core/receive/ca_file.h"
#include "core/receive/message_parse.h"
#include "core/receive/message_store.h"
#include "core/receive/unique_ids.h"
#include "core/savefile.h"
#include "core/settings/families.h"
#include "core/settings/password.h"
#include "core/settings/settings.h"
#include "core/settings/settings_keys.h"
#include "core/store/ids.h"
#include "core/store/sources.h"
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
    // Made readable by the user alone: it holds the headers of every message received.
    explicit HeaderLog(const std::string& path) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        file_ = fd < 0 ? nullptr : ::fdopen(fd, "ab");
        if (fd >= 0 && !file_) ::close(fd);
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
    std::FILE* file_ = nullptr;
    std::string error_;
};

void Show(const ReceiveContext& ctx, const std::string& text) {
    if (ctx.status) ctx.status(text);
}

// Makes sure the second connection is alive before work that must not meet a lost one (the
// store server restarted since the last receive, say): a read is sent again on a new
// connection when the old one turns out lost, where a statement that changes something or
// opens a transaction is not.
void ReviveSecond(TDM1& dm) {
    dm.OpenSql2("select 1");
    dm.ReleaseSql2();
}

void NoteError(AccountResult& result, const std::string& what) {
    if (result.error.empty()) result.error = what;
}

// The statements of a conversation's messages since the last commit are gone: the
// connection was lost (the server drops an open transaction with it) or the server rolled
// the whole transaction back (deadlock).
class BatchLost : public ZelError {
  public:
    explicit BatchLost(const std::string& what, bool again = false)
        : ZelError(what), again_(again) {}
    // The server rolled the transaction back as a deadlock's victim (error 1213; a cluster
    // reports a write that conflicts with another node's the same way, at the commit): the
    // batch may be stored again from the messages already read.
    bool MayRunAgain() const noexcept { return again_; }

  private:
    bool again_;
};

// ER_LOCK_DEADLOCK
constexpr unsigned kDeadlock = 1213;

bool LosesBatch(const DbError& e) { return e.IsConnectionFailure() || e.Code() == kDeadlock; }
BatchLost LostBy(const DbError& e) { return BatchLost(e.what(), e.Code() == kDeadlock); }

// The messages of one conversation are stored in transactions of up to kBatchMessages
// messages or kBatchBytes bytes. Every commit makes the server flush its log to disk, which
// costs more than all the rest of storing a message, so one commit per message would make
// receiving several times slower. DELE takes effect only at QUIT, and QUIT is sent only after
// the last commit, so a message deleted on the server is always stored. Each message has its
// savepoint: a message that fails leaves no rows behind. What the user sees of a message (the
// new-mail list, pop-ups, the header log) is handed out by the commit that stored it.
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
            ReviveSecond(dm_);
            Run("start transaction");
            open_ = true;
            // A lost connection now fails every statement instead of being reopened: the
            // batch cannot go on in a new session without its first messages.
            dm_.Pin(Conn::Second, true);
        }
        Run("savepoint message");
    }
    // Undoes the current message's statements.
    void DropMessage() { Run("rollback to savepoint message"); }
    // After a message: its notifications wait for the commit, which comes when the batch is
    // full. Gives the notifications of the messages committed now (none while it waits).
    std::vector<std::function<void()>> EndMessage(std::size_t bytes,
                                                  std::vector<std::function<void()>> shown) {
        for (auto& f : shown) pending_.push_back(std::move(f));
        ++messages_;
        bytes_ += bytes;
        if (messages_ >= kBatchMessages || bytes_ >= kBatchBytes) return Commit();
        return {};
    }
    // Gives the notifications of the messages it committed.
    std::vector<std::function<void()>> Commit() {
        if (!open_) return {};
        Run("commit");
        dm_.Pin(Conn::Second, false);
        open_ = false;
        messages_ = 0;
        bytes_ = 0;
        std::vector<std::function<void()>> shown;
        shown.swap(pending_);
        return shown;
    }
    bool Open() const noexcept { return open_; }
    // Drops what is not committed; never throws.
    void Rollback() noexcept {
        pending_.clear();
        if (!open_) return;
        open_ = false;
        messages_ = 0;
        bytes_ = 0;
        try {
            dm_.ExecSql2("rollback");  // still pinned: a lost connection is not reopened
        } catch (const std::exception&) {
            // The connection is gone: the server drops the open transaction with it.
        }
        dm_.Pin(Conn::Second, false);
    }

  private:
    void Run(std::string_view sql) {
        try {
            dm_.ExecSql2(sql);
        } catch (const DbError& e) {
            if (LosesBatch(e)) throw LostBy(e);
            throw;
        }
    }

    TDM1& dm_;
    bool open_ = false;
    int messages_ = 0;
    std::size_t bytes_ = 0;
    std::vector<std::function<void()>> pending_;
};

// One message fetched and walked by the conversation thread, on its way to the store thread.
struct Fetched {
    long long j = 0;
    ParsedMessage message;
    bool filtered = false;  // a delete filter removed it (DELE sent already)
    std::size_t size = 0;
    std::string uid;  // the unique id to record once it is stored; "" for none
};

// What the store thread made of a message.
struct StoredResult {
    long long j = 0;
    bool dele = false;  // delete it on the server
    bool failed = false;
    std::string error;
};

// Stores the fetched messages, in order, on a thread of its own, while the conversation
// thread fetches and walks the next ones: the store server and the mail server work at the
// same time. Only this thread uses the store while it runs (the second connection); only the
// conversation thread talks to the mail server and shows anything: notifications come back
// as functions it runs.
// How many messages the fetching may run ahead of the storing. Each of the two takes a
// different time for each message; a few messages of slack let each go at its own pace. The
// DELE of message j follows the RETR of j + kStoreLag, whatever the speeds.
constexpr std::size_t kStoreLag = 4;

class StoreThread {
  public:
    // The notifications of a stored message, run later on the conversation thread.
    using Show = std::function<void()>;

    StoreThread(const ReceiveContext& ctx, std::string account, bool keep, long long dayCount,
                bool keepSources, HeaderLog& log, std::function<void(NewMessage)> listed)
        : ctx_(ctx),
          account_(std::move(account)),
          keep_(keep),
          keepSources_(keepSources),
          dayCount_(dayCount),
          log_(log),
          listed_(std::move(listed)) {
        thread_ = std::thread([this] { Main(); });
    }
    ~StoreThread() { Finish(); }
    StoreThread(const StoreThread&) = delete;
    StoreThread& operator=(const StoreThread&) = delete;

    // Hands a message over. The conversation waits for message j - kStoreLag after handing
    // over j, so at most kStoreLag + 1 messages are held here.
    void Push(Fetched f) {
        std::lock_guard lock(m_);
        if (ended_) return;  // lost: Lost() tells the caller
        queue_.push_back(std::move(f));
        cv_.notify_all();
    }

    // Waits until the first n messages handed over are stored (or failed), or the thread
    // ended.
    void WaitFor(std::size_t n) {
        std::unique_lock lock(m_);
        cv_.wait(lock, [&] { return processed_ >= n || ended_; });
    }

    // Takes what is ready: the results of the first `upTo` messages handed over that were not
    // taken yet (for DELE and the error count), notifications of committed messages, failed
    // sorting rules. The limit keeps the order of the commands to the mail server the same
    // however fast the store is. With committedOnly, only results of messages whose
    // transaction has committed are taken (the others wait for their commit).
    void Take(std::size_t upTo, bool committedOnly, std::vector<StoredResult>& done,
              std::vector<Show>& shown, std::vector<SortingFailure>& failures) {
        std::lock_guard lock(m_);
        if (committedOnly) upTo = std::min(upTo, committed_);
        while (taken_ < upTo && !done_.empty()) {
            done.push_back(std::move(done_.front()));
            done_.pop_front();
            ++taken_;
        }
        shown.swap(shown_);
        failures.swap(failures_);
        shown_.clear();
        failures_.clear();
    }

    // Stores what waits, commits and ends the thread.
    void Finish() {
        {
            std::lock_guard lock(m_);
            finishing_ = true;
            cv_.notify_all();
        }
        if (thread_.joinable()) thread_.join();
    }

    // The store lost the uncommitted messages: the conversation must end without QUIT.
    bool Lost() {
        std::lock_guard lock(m_);
        return lost_;
    }
    std::string LostError() {
        std::lock_guard lock(m_);
        return lostError_;
    }

  private:
    void Main() {
        StoreBatch batch(*ctx_.dm);
        try {
            for (;;) {
                Fetched f;
                {
                    std::unique_lock lock(m_);
                    cv_.wait(lock, [this] { return !queue_.empty() || finishing_; });
                    if (queue_.empty()) break;
                    f = std::move(queue_.front());
                    queue_.pop_front();
                }
                Replaying(batch, [&](bool& done) {
                    if (!done) StoreOne(batch, f, done);
                });
            }
            Replaying(batch, [&](bool&) { Committed(batch.Commit()); });
        } catch (const std::exception& e) {
            batch.Rollback();
            std::lock_guard lock(m_);
            lost_ = true;
            lostError_ = e.what();
        }
        ReturnIds(*ctx_.dm, Conn::Second);
        ctx_.dm->ReleaseSql2();
        std::lock_guard lock(m_);
        ended_ = true;
        queue_.clear();
        cv_.notify_all();
    }

    // How often a batch the server rolled back as a deadlock's victim is stored again, after a
    // short pause of random length (two programs that conflicted then seldom meet again).
    static constexpr int kRunsAgain = 4;

    // Runs step; when the batch is lost in a way that allows it, stores the batch again from
    // the messages already read (inBatch_) and runs step once more, up to kRunsAgain times.
    // step gets a flag it sets once its message is part of the batch, so that it is not
    // stored a second time after it.
    template <class Step>
    void Replaying(StoreBatch& batch, Step step) {
        bool done = false;
        for (int run = 0;; ++run) {
            try {
                if (run > 0) StoreAgain(batch);
                step(done);
                return;
            } catch (const BatchLost& e) {
                // The server rolls the batch back (a lost connection may have committed it):
                // the attachment files of its messages are named by no row.
                if (e.MayRunAgain()) RemoveFilesFrom(0);
                if (!e.MayRunAgain() || run >= kRunsAgain) throw;
                batch.Rollback();
                thread_local std::mt19937 random{std::random_device{}()};
                std::this_thread::sleep_for(std::chrono::milliseconds(
                    std::uniform_int_distribution<int>(20, 200 << run)(random)));
            }
        }
    }

    // After a commit: the messages are stored for good, and their notifications go out.
    void Committed(std::vector<Show> committed) {
        inBatch_.clear();
        batchFiles_.clear();
        std::lock_guard lock(m_);
        for (Show& s : committed) shown_.push_back(std::move(s));
        // Every message handed over and processed so far is stored for good (or failed).
        committed_ = processed_;
    }

    // Stores the messages of the lost batch again, in a new transaction, and commits when the
    // batch is full. Their results went out already (their DELE may be sent): should one of
    // them fail now, the batch is lost for good.
    void StoreAgain(StoreBatch& batch) {
        std::int64_t files = 0;
        for (const Fetched& g : inBatch_)
            if (!g.filtered) files += static_cast<std::int64_t>(g.message.parts.size());
        TakeIds(static_cast<std::int64_t>(inBatch_.size()), files);
        for (Fetched& g : inBatch_) {
            StoredResult r;
            std::vector<Show> shown;
            std::vector<SortingFailure> failures;
            Store(batch, g, r, shown, failures);
            if (r.failed) throw BatchLost(r.error);
            batch.EndMessage(g.size, std::move(shown));
        }
        if (!batch.Open()) Committed({});
    }

    // Stores message f into the batch. done becomes true once it is part of the batch.
    void StoreOne(StoreBatch& batch, Fetched& f, bool& done) {
        StoredResult r;
        r.j = f.j;
        std::vector<Show> shown;
        std::vector<SortingFailure> failures;
        ReserveIds(batch, f);
        Store(batch, f, r, shown, failures);
        if (r.failed) {
            std::lock_guard lock(m_);
            Done(std::move(r));
            done = true;
            return;
        }
        const std::size_t size = f.size;
        inBatch_.push_back(std::move(f));
        done = true;
        {
            std::lock_guard lock(m_);
            Done(std::move(r));
            for (SortingFailure& x : failures) failures_.push_back(std::move(x));
        }
        std::vector<Show> committed = batch.EndMessage(size, std::move(shown));
        if (!batch.Open()) Committed(std::move(committed));
    }

    // Stores f under its savepoint in the batch; r, shown and failures get what came of it (a
    // message that fails is undone and r.failed set). Throws BatchLost when the batch is gone.
    void Store(StoreBatch& batch, Fetched& f, StoredResult& r, std::vector<Show>& shown,
               std::vector<SortingFailure>& failures) {
        batch.BeginMessage();
        // The message's attachment files follow those of the batch's messages before it.
        const std::size_t mark = batchFiles_.size();
        try {
            if (f.filtered) {
                // Listed with the id the next stored message takes (one is in hand).
                const std::int64_t next =
                    ctx_.dm->Ids(Conn::Second, static_cast<int>(IdKind::Mail)).next;
                NewMessage m{next, text::kDeleteFilterMark + f.message.headers.subject};
                shown.push_back([this, m] { listed_(m); });
            } else {
                MessageStoreContext store;
                store.dm = ctx_.dm;
                store.tenpDir = ctx_.tenpDir;
                store.keepOnServer = keep_;
                store.keepSource = keepSources_;
                store.newUniqueId = !f.uid.empty();
                store.files = &batchFiles_;
                store.stored = [&](std::int64_t id) {
                    SortingOutcome sorted = ApplySortingRules(*ctx_.dm, *ctx_.settings, id);
                    for (SortingFailure& x : sorted.failures) failures.push_back(std::move(x));
                    shown.push_back([this, id, block = f.message.headers.headerBlock,
                                     popups = std::move(sorted.popupSubjects)] {
                        log_.Append(id, block);
                        for (const std::string& subject : popups)
                            if (ctx_.popup) ctx_.popup(id, subject);
                    });
                };
                const StoreOutcome outcome = StoreParsed(f.message, 0, store);
                // In the message's transaction: a message rolled back records nothing. A copy
                // found stored already is recorded too, so it is not downloaded again.
                if (!f.uid.empty() &&
                    !RecordUid(*ctx_.dm, account_, f.uid,
                               outcome.isNew ? outcome.id : outcome.copy.id) &&
                    outcome.isNew) {
                    // Another program fetching this mailbox stored the message and recorded
                    // its id after this transaction looked for a copy: that copy stands.
                    batch.DropMessage();
                    RemoveFilesFrom(mark);
                    shown.clear();
                    failures.clear();
                    r.dele = !keep_;
                    ctx_.dm->ReleaseSql2();
                    return;
                }
                r.dele = !keep_ ||
                         (!outcome.isNew && dayCount_ != -1 && outcome.copy.ageDays > dayCount_);
                if (outcome.isNew) {
                    NewMessage m{outcome.id, f.message.headers.subject};
                    shown.push_back([this, m] { listed_(m); });
                }
            }
        } catch (const DbError& e) {
            if (LosesBatch(e)) throw LostBy(e);
            Dropped(batch, r, e, mark);
            return;
        } catch (const BatchLost&) {
            throw;
        } catch (const std::exception& e) {
            Dropped(batch, r, e, mark);
            return;
        }
        ctx_.dm->ReleaseSql2();
    }

    // The ids a message takes come from blocks taken outside the batch's transaction, so that
    // the store's counter is not held by it (every other program storing would wait for the
    // commit). When the ids in hand do not cover the message, the batch commits first.
    void ReserveIds(StoreBatch& batch, const Fetched& f) {
        TDM1& dm = *ctx_.dm;
        const auto files = static_cast<std::int64_t>(f.filtered ? 0 : f.message.parts.size());
        if (HasIds(dm, Conn::Second, IdKind::Mail, 1) &&
            HasIds(dm, Conn::Second, IdKind::Rowfile, files))
            return;
        Committed(batch.Commit());
        TakeIds(1, files);
        dm.ReleaseSql2();
    }

    // Takes blocks of ids for mails messages and files attachment files, outside any batch.
    // Throws BatchLost when the counter stayed in conflict with other programs for all of
    // its attempts (the step runs again after a pause) or the connection was lost.
    void TakeIds(std::int64_t mails, std::int64_t files) {
        try {
            zel::ReserveIds(*ctx_.dm, Conn::Second, IdKind::Mail, mails);
            zel::ReserveIds(*ctx_.dm, Conn::Second, IdKind::Rowfile, files);
        } catch (const DbError& e) {
            if (LosesBatch(e)) throw LostBy(e);
            throw;
        }
    }

    // With m_ held.
    void Done(StoredResult r) {
        done_.push_back(std::move(r));
        ++processed_;
        cv_.notify_all();
    }

    // Removes the attachment files of the batch from the mark-th on: their rows are rolled
    // back.
    void RemoveFilesFrom(std::size_t mark) {
        if (!ctx_.tenpDir.empty())
            for (std::size_t i = mark; i < batchFiles_.size(); ++i)
                std::remove((ctx_.tenpDir + "/" + std::to_string(batchFiles_[i])).c_str());
        batchFiles_.resize(std::min(mark, batchFiles_.size()));
    }

    void Dropped(StoreBatch& batch, StoredResult& r, const std::exception& e, std::size_t mark) {
        r.failed = true;
        r.error = e.what();
        ctx_.dm->ReleaseSql2();
        batch.DropMessage();
        RemoveFilesFrom(mark);
    }

    const ReceiveContext& ctx_;
    const std::string account_;
    const bool keep_;
    const bool keepSources_;
    const long long dayCount_;
    HeaderLog& log_;
    std::function<void(NewMessage)> listed_;

    std::mutex m_;
    std::condition_variable cv_;
    std::deque<Fetched> queue_;
    bool finishing_ = false;
    bool ended_ = false;
    bool lost_ = false;
    std::string lostError_;
    std::deque<StoredResult> done_;
    // The messages stored in the open transaction, kept until it commits: a batch the server
    // rolled back is stored again from them.
    std::vector<Fetched> inBatch_;
    // The attachment files written for the messages of the open transaction.
    std::vector<std::int64_t> batchFiles_;
    std::size_t processed_ = 0;
    std::size_t committed_ = 0;  // of those processed, the first ones whose storing is final
    std::size_t taken_ = 0;
    std::vector<Show> shown_;
    std::vector<SortingFailure> failures_;
    std::thread thread_;
};

class Conversation {
  public:
    Conversation(const ReceiveContext& ctx, AccountResult& result) : ctx_(ctx), r_(result) {}

    // Steps after the header log is open; throws nothing.
    // remember: called with whether the server offered STLS, for an account without a chosen
    // security, once the connection is set up.
    void Run(const PopAccount& account, HeaderLog& log,
             const std::function<void(bool offered)>& remember = {}) {
        Pop3Client pop;
        pop.SetConnectTimeout(ctx_.connectTimeout);
        pop.SetReadTimeout(ctx_.readTimeout);
        pop.SetImplicitTlsPort(ctx_.implicitTlsPort);
        pop.SetCancelFlag(ctx_.cancel);
        std::unique_ptr<StoreThread> store;
        bool loggingIn = false;
        try {
            const std::string caFile =
                CaFilePath(ctx_.settings->Get(keys::CAFile), ctx_.programFolder);
            if (!caFile.empty()) {
                try {
                    pop.SetCaCertificates(ReadCaFile(caFile));
                } catch (const ZelError&) {
                    r_.caFileFailed = true;
                    throw;
                }
            }
            const std::string password =
                ctx_.password ? ctx_.password(account.name)
                : ctx_.credentials
                    ? ReadPopPassword(*ctx_.credentials, account.name, account.passwordPlace)
                    : DescramblePassword(account.passwordPlace, PasswordKey(account.name));
            const auto port = WholeNumber("port", account.port);
            if (port <= 0 || port > 65535) throw ZelError("port out of range: " + account.port);
            const bool keep = account.KeepOnServer();
            const long long dayCount =
                account.dayCount.empty() ? -1 : WholeNumber("day count", account.dayCount);
            const auto maxKb = ctx_.settings->GetInt(keys::MaxMailSize).value_or(2048);
            sizeLimit_ = static_cast<std::size_t>(std::max(0, maxKb)) * 1024;
            filters_ = DelFilters(*ctx_.settings);

            Show(ctx_, text::kReceiveConnecting + account.host);
            if (ctx_.accountStarting) ctx_.accountStarting();
            pop.Connect(account.host, static_cast<quint16>(port), SecurityOf(account));
            if (account.security.empty() && remember) remember(pop.StlsOffered());
            loggingIn = true;
            pop.Login(account.user, password, account.Apop());
            loggingIn = false;
            const long long onServer = pop.Stat().count;
            long long count = std::min(onServer, kMaxMessagesPerConversation);
            const std::string uidAccount = UidAccount(account.name, account.host, account.user);
            if (keep) ReadKeptIds(pop, uidAccount, onServer, count);
            if (ToRetrieve(count)) {
                ReadSizes(pop, onServer);
                if (ctx_.messagesWaiting) ctx_.messagesWaiting();
            }
            keepSources_ = EnsureSources();
            store =
                std::make_unique<StoreThread>(ctx_, uidAccount, keep, dayCount, keepSources_, log,
                                              [this](NewMessage m) { Listed(std::move(m)); });
            // Message j is stored while the next ones are fetched and walked; its DELE follows
            // the RETR of j + kStoreLag, or with pipelining goes once j's transaction has
            // committed.
            long long retrieved = 0;
            pipelined_ = Commands(count, dayCount) >= 2 && pop.OffersPipelining();
            if (pipelined_) {
                Pipelined(pop, *store, account, count, dayCount);
                count = 0;
            }
            for (long long j = 1; j <= count; ++j) {
                // Between messages too: a fast server may never make the client wait.
                CheckCancelled(pop);
                if (SkipKept(pop, j, dayCount)) continue;
                // Only messages not recorded count: with unique ids the count runs over the
                // whole mailbox, and new mail behind many kept messages still comes in.
                if (retrieved == kMaxMessagesPerConversation) continue;
                ++retrieved;
                Message(pop, *store, account, j, count);
                const std::size_t before = pushed_ > kStoreLag ? pushed_ - kStoreLag : 0;
                store->WaitFor(before);
                Collect(pop, *store, before, true);
            }
            store->Finish();
            Collect(pop, *store, pushed_, true);
            CheckCancelled(pop);
            pop.Quit();
            ForgetGone(uidAccount);
        } catch (const BatchLost& e) {
            Failed(e);
            Ended(pop, store, false);
        } catch (const Pop3Error& e) {
            if (e.Cancelled()) {
                // Not a failure: the stored messages stay, the server keeps every message.
                r_.cancelled = true;
                r_.error = e.what();
                Ended(pop, store, false);
                ctx_.dm->ReleaseSql2();
                return;
            }
            Failed(e);
            r_.tls = e.Tls();
            if (loggingIn && e.GetKind() == Pop3Error::Kind::Refused)
                r_.failure = ReceiveFailure::Login;
            else if (e.Failure() == Pop3Failure::ConnectionRefused)
                r_.failure = ReceiveFailure::ConnectionRefused;
            else if (e.Failure() == Pop3Failure::NoAnswer)
                r_.failure = ReceiveFailure::NoAnswer;
            Ended(pop, store, e.ConnectionUsable());
        } catch (const std::exception& e) {
            Failed(e);
            // The POP3 connection still works: QUIT makes the deletions already made count,
            // so those messages are not fetched and stored again.
            Ended(pop, store, true);
        }
        ctx_.dm->ReleaseSql2();
    }

  private:
    // Ends the conversation as the cancel flag asks: throws a cancelled Pop3Error.
    void CheckCancelled(Pop3Client& pop) {
        if (!ctx_.cancel || !ctx_.cancel->load()) return;
        pop.Close();
        throw Pop3Error(Pop3Error::Kind::Cancelled, "cancelled");
    }

    // An account without a choice that has seen STLS offered needs it from then on.
    static Pop3Security SecurityOf(const PopAccount& account) {
        if (account.security == kSecurityTls) return Pop3Security::Tls;
        if (account.security == kSecurityStartTls) return Pop3Security::StartTls;
        if (account.security == kSecurityNone) return Pop3Security::None;
        return account.stlsSeen == "1" ? Pop3Security::StartTls : Pop3Security::Auto;
    }

    void Failed(const std::exception& e) {
        r_.errors = -1;
        r_.error = e.what();
    }

    // After a failure: the store keeps what it has (unless it lost it), then QUIT when the
    // connection allows it and nothing was lost. A lost store means no QUIT: the deletions of
    // this conversation must not count.
    void Ended(Pop3Client& pop, std::unique_ptr<StoreThread>& store, bool usable) {
        bool lost = false;
        if (store) {
            store->Finish();
            lost = store->Lost();
            try {
                Collect(pop, *store, pushed_, usable && !lost);
            } catch (const std::exception&) {
                usable = false;
            }
        }
        if (usable && !lost)
            QuitQuietly(pop);
        else
            pop.Close();
    }

    static void QuitQuietly(Pop3Client& pop) {
        if (!pop.Connected()) return;
        try {
            pop.Quit();
        } catch (const std::exception&) {
            pop.Close();
        }
    }

    // Runs what the store thread has finished: DELE (when dele is true), errors, failed
    // sorting rules, notifications of committed messages. Throws BatchLost when the store
    // lost its uncommitted messages.
    void Collect(Pop3Client& pop, StoreThread& store, std::size_t upTo, bool dele) {
        std::vector<StoredResult> done;
        std::vector<StoreThread::Show> shown;
        std::vector<SortingFailure> failures;
        store.Take(upTo, pipelined_, done, shown, failures);
        for (SortingFailure& f : failures) r_.sortingFailures.push_back(std::move(f));
        for (auto& s : shown) {
            try {
                s();
            } catch (const std::exception& e) {  // the header log could not be written
                ++r_.errors;
                NoteError(r_, e.what());
            }
        }
        if (store.Lost()) throw BatchLost(store.LostError());
        for (const StoredResult& d : done) {
            if (d.failed) {
                ++r_.errors;
                NoteError(r_, d.error);
            } else if (d.dele && dele) {
                Dele(pop, d.j);
                if (!UidOf(d.j).empty()) kept_.deleted.push_back(UidOf(d.j));
            }
        }
    }

    void Message(Pop3Client& pop, StoreThread& store, const PopAccount& account, long long j,
                 long long count) {
        const std::string where =
            account.name + ":" + std::to_string(j) + "/" + std::to_string(count);
        Show(ctx_, where);
        // The size the server gave (LIST) decides before the download: a message over the limit
        // is not downloaded, and the answer to RETR may not run far past that size. A message
        // the server gave no size for is held to the limit itself.
        const long long listed = ListedSize(j);
        if (listed >= 0 && static_cast<unsigned long long>(listed) > sizeLimit_) {
            TooLarge(j, static_cast<std::uint64_t>(listed));
            return;
        }
        Process(pop, store, j, pop.Retr(j, Expected(listed)), where);
    }

    // The size a message's download is held to: what LIST gave, else the size limit.
    std::size_t Expected(long long listed) const {
        return listed >= 0 ? static_cast<std::size_t>(listed) : sizeLimit_;
    }
    // Message j's size from LIST; -1 when not given.
    long long ListedSize(long long j) const {
        return static_cast<std::size_t>(j) < sizes_.size() ? sizes_[static_cast<std::size_t>(j)]
                                                           : -1;
    }

    // Message j as downloaded: checked against the size limit, walked, filtered, handed to the
    // store thread.
    void Process(Pop3Client& pop, StoreThread& store, long long j, std::string source,
                 const std::string& where) {
        Fetched f;
        f.j = j;
        f.uid = UidOf(j);
        f.size = source.size();
        if (f.size > sizeLimit_) {
            TooLarge(j, f.size);
            return;
        }
        try {
            // Parsed here: the store thread, which waits on the store server for each
            // statement, has the longer part of the work (and compresses the source).
            f.message = ParseMessage(std::move(source), [&](std::size_t i, std::size_t n) {
                Noop(pop);
                const std::size_t percent = n == 0 ? 0 : i * 100 / n;
                Show(ctx_, where + ":" + std::to_string(percent) + "%");
            });
            for (const std::string& filter : filters_) {
                if (f.message.headers.subject.find(filter) == std::string::npos) continue;
                Dele(pop, j);
                f.filtered = true;
                break;
            }
            // Compressed here, while the store thread waits on the store server: storing is
            // the longer part of receiving a message.
            if (!f.filtered && keepSources_) {
                f.message.packedSource = CompressSource(f.message.source);
                std::string().swap(f.message.source);
            }
        } catch (const Pop3Error& e) {
            if (!e.ConnectionUsable()) throw;
            ++r_.errors;
            NoteError(r_, e.what());
            return;
        } catch (const std::exception& e) {
            ++r_.errors;
            NoteError(r_, e.what());
            return;
        }
        store.Push(std::move(f));
        ++pushed_;
    }

    // DELE of message j: at once, or with pipelining sent and its answer read in turn.
    void Dele(Pop3Client& pop, long long j) {
        if (!pipelined_) return pop.Dele(j);
        pop.SendDele(j);
        flight_.push_back({InFlight::Kind::Status, j});
    }
    void Noop(Pop3Client& pop) {
        if (!pipelined_) return pop.Noop();
        pop.SendNoop();
        flight_.push_back({InFlight::Kind::Status, 0});
    }

    // The commands the first count messages need at least: a RETR for each not recorded, a
    // DELE for each recorded one old enough.
    long long Commands(long long count, long long dayCount) const {
        long long n = 0;
        for (long long j = 1; j <= count; ++j) {
            const std::string& uid = UidOf(j);
            const auto seen = uid.empty() ? kept_.seen.end() : kept_.seen.find(uid);
            if (seen == kept_.seen.end() || (dayCount != -1 && seen->second > dayCount)) ++n;
        }
        return n;
    }

    // The messages of a server that takes commands without waiting for each answer (RFC 2449
    // PIPELINING): RETR goes out in a window bounded by kWindowCommands commands and
    // kWindowBytes of messages (by their LIST sizes), so a round trip is paid per window, not
    // per message, while memory stays bounded. The answers are read in order; each message is
    // walked and handed to the store thread as without pipelining, and the next answers
    // arrive meanwhile. The DELE of a stored message goes only once its transaction has
    // committed; those of the last messages go after the last commit, before QUIT.
    void Pipelined(Pop3Client& pop, StoreThread& store, const PopAccount& account, long long count,
                   long long dayCount) {
        std::size_t windowBytes = 0;  // of the RETRs sent and not read
        long long next = 1;
        long long retrieved = 0;
        for (;;) {
            CheckCancelled(pop);
            while (next <= count && pop.Owed() < kWindowCommands) {
                const long long j = next;
                if (SkipKept(pop, j, dayCount)) {
                    ++next;
                    continue;
                }
                if (retrieved == kMaxMessagesPerConversation) {
                    ++next;
                    continue;
                }
                const long long listed = ListedSize(j);
                if (listed >= 0 && static_cast<unsigned long long>(listed) > sizeLimit_) {
                    // Not downloaded; told in turn.
                    flight_.push_back(
                        {InFlight::Kind::TooLarge, j, 0, static_cast<std::uint64_t>(listed)});
                    ++retrieved;
                    ++next;
                    continue;
                }
                const std::size_t expected = Expected(listed);
                // A message larger than the window (or of no known size) goes alone.
                const std::size_t weight = std::min(expected, kWindowBytes);
                if (windowBytes > 0 && windowBytes + weight > kWindowBytes) break;
                pop.SendRetr(j, expected);
                flight_.push_back({InFlight::Kind::Retr, j, weight});
                windowBytes += weight;
                ++retrieved;
                ++next;
            }
            if (flight_.empty()) break;
            const InFlight f = flight_.front();
            flight_.pop_front();
            const std::string where =
                account.name + ":" + std::to_string(f.j) + "/" + std::to_string(count);
            switch (f.kind) {
                case InFlight::Kind::Status:
                    pop.ReadStatus();
                    continue;
                case InFlight::Kind::TooLarge:
                    Show(ctx_, where);
                    TooLarge(f.j, f.size);
                    continue;
                case InFlight::Kind::Retr:
                    break;
            }
            Show(ctx_, where);
            std::string source = pop.ReadRetr();
            windowBytes -= f.weight;
            Process(pop, store, f.j, std::move(source), where);
            const std::size_t before = pushed_ > kStoreLag ? pushed_ - kStoreLag : 0;
            store.WaitFor(before);
            Collect(pop, store, before, true);
        }
        // The last commit, then the DELEs it allows, then their answers.
        store.Finish();
        Collect(pop, store, pushed_, true);
        for (; !flight_.empty(); flight_.pop_front()) {
            CheckCancelled(pop);
            pop.ReadStatus();
        }
    }

    // The sizes of the messages, one LIST for the mailbox. A server that refuses LIST leaves
    // every message held to the size limit.
    void ReadSizes(Pop3Client& pop, long long onServer) {
        try {
            sizes_ = pop.List(onServer);
        } catch (const Pop3Error& e) {
            if (!e.ConnectionUsable()) throw;
        }
    }

    // A message over MaxMailSize: counted as an error, left on the server.
    void TooLarge(long long j, std::uint64_t size) {
        ++r_.errors;
        r_.tooLarge.push_back(size);
        NoteError(r_, "message " + std::to_string(j) + " exceeds MaxMailSize");
    }

    // A kept mailbox: asks the server for the unique ids and reads those recorded for the
    // account (making the table when the store has none yet). On success count becomes the
    // number of messages on the server. A server without UIDL, or a store that refuses the
    // table, leaves the messages to the duplicate test alone.
    void ReadKeptIds(Pop3Client& pop, const std::string& account, long long onServer,
                     long long& count) {
        if (!RecordableAccount(account)) return;
        std::vector<Pop3UniqueId> listed;
        try {
            listed = pop.Uidl(onServer);
        } catch (const Pop3Error& e) {
            if (!e.ConnectionUsable()) throw;
            return;
        }
        try {
            kept_.seen = LoadSeenUids(*ctx_.dm, account);
        } catch (const DbError& e) {
            if (e.IsConnectionFailure()) throw;
            return;
        }
        // Numbers run from 1 to the number of messages; any other entry is no id at all.
        const auto last = static_cast<long long>(listed.size());
        kept_.uidOf.assign(listed.size() + 1, std::string());
        for (Pop3UniqueId& id : listed)
            if (id.number >= 1 && id.number <= last && RecordableUid(id.uid))
                kept_.uidOf[static_cast<std::size_t>(id.number)] = std::move(id.uid);
        kept_.used = true;
        count = std::max(count, last);
    }

    // Makes table source in a store made before it, once per conversation (before the store
    // thread uses the connection). A store that refuses it (no right to create tables, say)
    // receives as before, only without keeping the sources: false.
    bool EnsureSources() {
        // The counter too, which the store thread cannot make inside its transactions. A
        // connection the store server dropped is found and made anew by a read first.
        ReviveSecond(*ctx_.dm);
        try {
            EnsureCounterTable(*ctx_.dm, Conn::Second);
        } catch (const DbError& e) {
            if (e.IsConnectionFailure()) throw;
        }
        try {
            EnsureSourceTable(*ctx_.dm, Conn::Second);
            ctx_.dm->ReleaseSql2();
            return true;
        } catch (const DbError& e) {
            ctx_.dm->ReleaseSql2();
            if (e.IsConnectionFailure()) throw;
            return false;
        }
    }

    // Message j's unique id as it may be recorded; "" when there is none.
    const std::string& UidOf(long long j) const {
        static const std::string none;
        return kept_.used && j >= 1 && static_cast<std::size_t>(j) < kept_.uidOf.size()
                   ? kept_.uidOf[static_cast<std::size_t>(j)]
                   : none;
    }

    // Message j was recorded before: it is not downloaded, and it is deleted on the server once
    // its first sight is more than dayCount days ago.
    bool SkipKept(Pop3Client& pop, long long j, long long dayCount) {
        const std::string& uid = UidOf(j);
        if (uid.empty()) return false;
        const auto seen = kept_.seen.find(uid);
        if (seen == kept_.seen.end()) return false;
        if (dayCount != -1 && seen->second > dayCount) {
            Dele(pop, j);
            kept_.deleted.push_back(uid);
        }
        return true;
    }

    // Messages that will be downloaded, of the first count.
    long long ToRetrieve(long long count) const {
        if (!kept_.used) return count;
        long long n = 0;
        for (long long j = 1; j <= count; ++j)
            if (UidOf(j).empty() || !kept_.seen.contains(UidOf(j))) ++n;
        return n;
    }

    // After QUIT: the records of messages no longer on the server, and of those deleted in
    // this conversation, go. A failure leaves them for the next conversation's clean-up.
    void ForgetGone(const std::string& account) {
        if (!kept_.used) return;
        std::vector<std::string> gone = std::move(kept_.deleted);
        const std::unordered_set<std::string> listed(kept_.uidOf.begin(), kept_.uidOf.end());
        for (const auto& [uid, days] : kept_.seen)
            if (!listed.contains(uid)) gone.push_back(uid);
        try {
            ForgetUids(*ctx_.dm, account, gone);
        } catch (const std::exception&) {
        }
    }

    void Listed(NewMessage m) {
        if (ctx_.newMail) ctx_.newMail(m);
        r_.newMessages.push_back(std::move(m));
    }

    const ReceiveContext& ctx_;
    AccountResult& r_;
    std::size_t sizeLimit_ = 0;
    std::vector<long long> sizes_;  // [j]: message j's size from LIST; -1 or missing: not given
    std::vector<std::string> filters_;
    std::size_t pushed_ = 0;    // messages handed to the store thread

    // Pipelining: what was sent (or passed over) and is not dealt with yet, in order.
    struct InFlight {
        enum class Kind {
            Retr,      // a RETR whose answer is owed
            Status,    // a DELE or NOOP whose answer is owed
            TooLarge,  // a message LIST gave over the size limit: no command, told in turn
        } kind = Kind::Status;
        long long j = 0;
        std::size_t weight = 0;  // Retr: what it counts in the window
        std::uint64_t size = 0;  // TooLarge: the size LIST gave
    };
    static constexpr std::size_t kWindowCommands = 64;
    static constexpr std::size_t kWindowBytes = 2 * 1024 * 1024;
    bool pipelined_ = false;
    std::deque<InFlight> flight_;
    bool keepSources_ = false;  // the store has table source: originals are kept

    // The unique ids of a kept mailbox, when its server lists them.
    struct KeptIds {
        bool used = false;
        std::vector<std::string> uidOf;  // [j]: message j's id, "" for none that can be recorded
        std::unordered_map<std::string, int> seen;  // recorded before: id -> days since first seen
        std::vector<std::string> deleted;  // ids deleted on the server in this conversation
    } kept_;
};

// "(ﾛｸﾞｲﾝ失敗)" and the like after ":接続ｴﾗｰ"; "" when the reason is not known.
std::string FailureNote(ReceiveFailure why) {
    switch (why) {
        case ReceiveFailure::Login:
            return std::string("(") + text::kReceiveLoginFailed + ")";
        case ReceiveFailure::ConnectionRefused:
            return std::string("(") + text::kReceiveConnectionRefused + ")";
        case ReceiveFailure::NoAnswer:
            return std::string("(") + text::kReceiveNoAnswer + ")";
        case ReceiveFailure::Other:
            break;
    }
    return {};
}

// "(ｻｲｽﾞ超過 3,456KB)" after ":ｴﾗｰn通" for the largest message left on the server, with
// " 他2通" for the others; "" when none was too large.
std::string TooLargeNote(const std::vector<std::uint64_t>& sizes) {
    if (sizes.empty()) return {};
    const std::uint64_t largest = *std::max_element(sizes.begin(), sizes.end());
    std::string note = std::string("(") + text::kReceiveTooLarge + " " + GroupedKilobytes(largest);
    if (sizes.size() > 1)
        note += std::string(" ") + text::kReceiveTooLargeOthers + std::to_string(sizes.size() - 1) +
                text::kReceiveErrorsEnd;
    return note + ")";
}

}  // namespace

std::string GroupedKilobytes(std::uint64_t bytes) {
    const std::string digits = std::to_string(bytes / 1024 + (bytes % 1024 != 0 ? 1 : 0));
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out + "KB";
}

std::string AccountResult::StatusPiece() const {
    std::string piece = name;
    if (headerLogFailed)
        piece += text::kReceiveHeaderLogError;
    else if (cancelled)
        piece += text::kReceiveCancelled;
    else if (errors < 0 && caFileFailed)
        piece += text::kReceiveCaFileError;
    else if (errors < 0 && tls == TlsFailure::Untrusted)
        piece += text::kReceiveUntrustedCertificate;
    else if (errors < 0 && tls == TlsFailure::HostName)
        piece += text::kReceiveHostNameMismatch;
    else if (errors < 0 && tls == TlsFailure::Certificate)
        piece += text::kReceiveCertificateError;
    else if (errors < 0 && tls == TlsFailure::Handshake)
        piece += text::kReceiveTlsError;
    else if (errors < 0 && tls == TlsFailure::NotOffered)
        piece += text::kReceiveNoStls;
    else if (errors < 0)
        piece += text::kReceiveConnectionError + FailureNote(failure);
    else if (errors > 0)
        piece += text::kReceiveErrors + std::to_string(errors) + text::kReceiveErrorsEnd +
                 TooLargeNote(tooLarge);
    else
        piece += text::kReceiveOk;
    if (!sortingFailures.empty()) piece += " " + SortingFailureStatus(sortingFailures);
    return piece;
}

std::optional<AccountResult> ReceiveAccount(const ReceiveContext& ctx, std::size_t n) {
    if (!ctx.dm || !ctx.dm->Connected()) return std::nullopt;
    AccountResult result;
    const std::string record = ctx.settings->Get(std::string(keys::Pop) + std::to_string(n));
    PopAccount account = ParsePopRecord(record);
    ReadPopSecurity(*ctx.settings, n, account);
    result.name = account.name;
    if (record.empty()) {
        result.errors = -1;
        result.error = "no account record Pop" + std::to_string(n);
        return result;
    }
    if (ctx.cancel && ctx.cancel->load()) {
        result.cancelled = true;
        return result;
    }
    // The work folders, made readable by the user alone when they are missing.
    const std::size_t slash = ctx.headerLogPath.rfind('/');
    if (slash != std::string::npos && slash > 0)
        MakePrivateFolder(ctx.headerLogPath.substr(0, slash));
    MakePrivateFolder(ctx.tenpDir);
    HeaderLog log(ctx.headerLogPath);
    if (!log.Open()) {
        result.headerLogFailed = true;
        result.error = "cannot open the header log " + log.Error();
        return result;
    }
    std::function<void(bool)> remember;
    if (ctx.remember)
        remember = [&](bool offered) {
            const std::string seen = offered ? "1" : "0";
            // Once seen, an offer is never forgotten by a receive that did not see it.
            if (account.stlsSeen == seen || account.stlsSeen == "1") return;
            PopAccount changed = account;
            changed.stlsSeen = seen;
            WritePopSecurity(*ctx.remember, n, changed);
        };
    Conversation(ctx, result).Run(account, log, remember);
    return result;
}

std::vector<AccountResult> ReceiveAll(const ReceiveContext& ctx) {
    std::vector<AccountResult> results;
    const std::size_t accounts = PopLines(*ctx.settings).size();
    for (std::size_t k = 0; k < accounts; ++k) {
        std::optional<AccountResult> r = ReceiveAccount(ctx, k);
        if (!r) continue;
        results.push_back(std::move(*r));
        if (results.back().cancelled) break;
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
