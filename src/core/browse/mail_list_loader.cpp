/*
 * Reads the rest of a mail list on its own thread and connection, handing rows back in blocks on a
 * Qt object's thread. Each read is a Job shared by the thread, its queued calls and the loader;
 * Start abandons any earlier read, Cancel cuts the connection, may kill the query through the main
 * connection and parks the job in ending_, and Reap joins finished threads. The destructor cancels
 * and joins all of them.
 */
#include "core/browse/mail_list_loader.h"

#include <mysql.h>

#include <QMetaObject>
#include <QPointer>
#include <algorithm>
#include <atomic>
#include <charconv>
#include <mutex>
#include <thread>

namespace zel {

struct MailListLoader::Job {
    // cancel stops the fetch loop and drops every queued call; delivered turns Running false.
    std::atomic<bool> cancel{false};
    std::atomic<bool> finished{false};  // the thread ended
    std::atomic<bool> delivered{false}; // its end was handed over (or dropped)
    std::mutex m;
    MYSQL* handle = nullptr;            // under m
    unsigned long connectionId = 0;     // under m
    std::thread thread;
};

namespace {

// A block is handed over at this size too, however few its rows (long address lists).
constexpr std::size_t kBlockBytes = std::size_t{64} << 20;

std::int64_t IdOf(const char* text, unsigned long length) {
    std::int64_t n = 0;
    // Null or unparsable text leaves 0.
    if (text) std::from_chars(text, text + length, n);
    return n;
}

}  // namespace

MailListLoader::MailListLoader() = default;

MailListLoader::~MailListLoader() {
    Cancel(nullptr);
    Reap(true);
}

bool MailListLoader::Running() const noexcept { return current_ && !current_->delivered; }

void MailListLoader::Reap(bool all) noexcept {
    for (auto it = ending_.begin(); it != ending_.end();) {
        // all comes from the destructor, which then waits for threads still running.
        if (all || (*it)->finished) {
            if ((*it)->thread.joinable()) (*it)->thread.join();
            it = ending_.erase(it);
        } else {
            ++it;
        }
    }
}

void MailListLoader::Cancel(TDM1* dm) noexcept {
    if (!current_) return;
    // Emptying current_ first makes Running false at once, and a later Start no longer sees this
    // job.
    const std::shared_ptr<Job> job = std::move(current_);
    job->cancel = true;
    job->delivered = true;
    unsigned long id = 0;
    {
        std::lock_guard lock(job->m);
        id = job->connectionId;
        // Cuts the thread's connection: a read waiting for the server returns at once.
        if (job->handle) mariadb_cancel(job->handle);
    }
    // Without dm, as from Start and the destructor, only the connection is cut; id 0 means the
    // thread had not connected yet.
    if (dm && id != 0 && dm->Connected()) {
        // The server stops the statement (a sort of many rows, say) instead of finishing it
        // for nobody. A refusal changes nothing here: the connection is cut already.
        try {
            dm->ExecSql("KILL QUERY " + std::to_string(id));
        } catch (...) {
        }
    }
    ending_.push_back(job);
    Reap(false);
}

void MailListLoader::Start(const DbParams& params, std::string query, int fieldCount,
                           std::vector<std::int64_t> skip, QObject* context,
                           std::function<void(ListChunk)> block,
                           std::function<void(const End&)> end) {
    Cancel(nullptr);
    auto job = std::make_shared<Job>();
    current_ = job;
    QPointer<QObject> target(context);
    // Runs f on the context's thread unless the read was abandoned meanwhile.
    auto later = [job, target](std::function<void()> f) {
        if (!target) return;
        QMetaObject::invokeMethod(
            target.data(),
            [job, f = std::move(f)] {
                // Checked when the call runs on the context's thread, so blocks queued before a
                // Cancel are dropped too.
                if (!job->cancel) f();
            },
            Qt::QueuedConnection);
    };
    job->thread = std::thread([job, params, query = std::move(query), fieldCount,
                               skip = std::move(skip), block = std::move(block),
                               end = std::move(end), later] {
        End result;
        MYSQL* m = nullptr;
        try {
            m = OpenStoreConnection(params);
            {
                std::lock_guard lock(job->m);
                job->handle = m;
                job->connectionId = mysql_thread_id(m);
            }
            if (!job->cancel) {
                if (mysql_real_query(m, query.data(), query.size()) != 0)
                    throw DbError(mysql_errno(m), mysql_error(m));
                MYSQL_RES* res = mysql_use_result(m);
                if (!res) throw DbError(mysql_errno(m), mysql_error(m));
                if (static_cast<int>(mysql_num_fields(res)) != fieldCount)
                    throw ZelError("the rest of the list has other fields");
                ListChunk chunk;
                while (!job->cancel) {
                    MYSQL_ROW row = mysql_fetch_row(res);
                    if (!row) break;
                    const unsigned long* lengths = mysql_fetch_lengths(res);
                    // binary_search needs skip sorted; rows whose first field is an id in it are
                    // left out and not counted.
                    if (!skip.empty() &&
                        std::binary_search(skip.begin(), skip.end(), IdOf(row[0], lengths[0])))
                        continue;
                    chunk.Append(row, lengths, fieldCount);
                    ++result.rows;
                    // A block goes out at kBlockRows rows or 64 MiB, whichever comes first.
                    if (chunk.RowCount() >= kBlockRows || chunk.Bytes() >= kBlockBytes) {
                        chunk.Trim();
                        later([block, c = std::make_shared<ListChunk>(std::move(chunk))] {
                            block(std::move(*c));
                        });
                        chunk = ListChunk();
                    }
                }
                // A null row with an error set means the read broke off; after a cancel the error
                // comes from the cut and is not reported.
                const bool broken = !job->cancel && mysql_errno(m) != 0;
                if (broken) {
                    result.failed = true;
                    result.failure = mysql_error(m);
                }
                if (job->cancel) mariadb_cancel(m);  // no reading of the rows left
                mysql_free_result(res);
                if (chunk.RowCount() != 0) {
                    chunk.Trim();
                    later([block, c = std::make_shared<ListChunk>(std::move(chunk))] {
                        block(std::move(*c));
                    });
                }
            }
        } catch (const std::exception& e) {
            result.failed = true;
            result.failure = e.what();
        }
        {
            // The handle is cleared under the lock before it is closed, so Cancel never cuts a
            // closed handle.
            std::lock_guard lock(job->m);
            job->handle = nullptr;
        }
        if (m) mysql_close(m);
        // The end is queued whether the read succeeded or threw, with rows counting every row
        // appended to a block.
        later([job, end, result] {
            job->delivered = true;
            end(result);
        });
        // Set after the end is queued, so Reap joins only a thread that is about to return.
        job->finished = true;
    });
}

}  // namespace zel
