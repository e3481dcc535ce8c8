#include "core/store/ids.h"

#include <algorithm>
#include <chrono>
#include <random>
#include <string>
#include <thread>

namespace zel {

const std::string_view kCounterTableSql =
    "CREATE TABLE IF NOT EXISTS counter ("
    " name VARCHAR(32) NOT NULL,"
    " next_id BIGINT NOT NULL,"
    " PRIMARY KEY (name)"
    " ) ENGINE=InnoDB DEFAULT CHARSET=sjis";

namespace {

// ER_NO_SUCH_TABLE, ER_LOCK_DEADLOCK
constexpr unsigned kNoSuchTable = 1146;
constexpr unsigned kDeadlock = 1213;
constexpr int kAttempts = 5;

struct Kind {
    std::string_view name;    // the counter's row
    std::string_view maxSql;  // the largest id stored
    std::int64_t block;       // ids taken at a time
};

Kind KindOf(IdKind kind) {
    switch (kind) {
        case IdKind::Mail:
            return {"mail", "select coalesce(max(m_id),0) from mail", 64};
        case IdKind::Rowfile:
            return {"rowfile", "select coalesce(max(rowfile),0) from attachment", 64};
        case IdKind::Folder:
            break;
    }
    // Folders are made one at a time by hand: one id per block keeps their ids close.
    return {"dir", "select coalesce(max(d_id),0) from dir", 1};
}

std::int64_t ReadInt(TDM1& dm, Conn c, std::string_view sql, bool& found) {
    ScopedRelease release(dm, c);
    dm.Open(c, sql);
    found = !dm.Query(c).Eof();
    return dm.Query(c).FieldAsInt(0);
}

// Takes count ids of kind in the counter and gives the first. In a transaction of its own
// unless the caller holds one open on c.
std::int64_t TakeBlock(TDM1& dm, Conn c, const Kind& kind, std::int64_t count) {
    if (c == Conn::Main && !dm.Connected()) throw ZelError(kNotConnectedMessage);
    const std::string row = " where name='" + std::string(kind.name) + "'";
    for (int attempt = 1;; ++attempt) {
        // Asked again on each attempt: the connection may have been opened anew.
        const bool own = !dm.InTransaction(c);
        try {
            if (own) dm.Exec(c, "start transaction");
            bool found = false;
            std::int64_t next = ReadInt(dm, c, "select next_id from counter" + row + " for update", found);
            if (!found) {
                // Two programs may make the row at once: the second insert waits for the
                // first and is then ignored, and the row is read again, locked.
                dm.Exec(c, "insert ignore into counter (name,next_id) values ('" +
                               std::string(kind.name) + "',1)");
                next = ReadInt(dm, c, "select next_id from counter" + row + " for update", found);
            }
            const std::int64_t first = std::max(next, ReadInt(dm, c, kind.maxSql, found) + 1);
            dm.Exec(c, "update counter set next_id=" + std::to_string(first + count) + row);
            if (own) dm.Exec(c, "commit");
            return first;
        } catch (const DbError& e) {
            if (!own) throw;
            try {
                dm.Exec(c, "rollback");
            } catch (const ZelError&) {
                // The connection is gone: the server dropped the transaction with it.
            }
            if (attempt >= kAttempts) throw;
            // A lost connection or a deadlock dropped the whole short transaction: it runs
            // again (the connection is opened anew by the next statement).
            if (e.Code() == kNoSuchTable) {
                EnsureCounterTable(dm, c);
            } else if (e.Code() == kDeadlock) {
                // Another program took a block at the same moment (on a cluster, through
                // another node): a short random pause keeps the two from meeting again.
                thread_local std::mt19937 random{std::random_device{}()};
                std::this_thread::sleep_for(std::chrono::milliseconds(
                    std::uniform_int_distribution<int>(1, 10 << attempt)(random)));
            } else if (!e.IsConnectionFailure()) {
                throw;
            }
        }
    }
}

}  // namespace

void EnsureCounterTable(TDM1& dm, Conn c) { dm.Exec(c, kCounterTableSql); }

std::int64_t TakeId(TDM1& dm, Conn c, IdKind kind) {
    TDM1::IdBlock& b = dm.Ids(c, static_cast<int>(kind));
    if (b.next < b.end) return b.next++;
    const Kind k = KindOf(kind);
    if (dm.InTransaction(c)) return TakeBlock(dm, c, k, 1);
    b.next = TakeBlock(dm, c, k, k.block);
    b.end = b.next + k.block;
    return b.next++;
}

bool HasIds(TDM1& dm, Conn c, IdKind kind, std::int64_t n) {
    const TDM1::IdBlock& b = dm.Ids(c, static_cast<int>(kind));
    return b.end - b.next >= n;
}

void ReserveIds(TDM1& dm, Conn c, IdKind kind, std::int64_t n) {
    if (n <= 0 || HasIds(dm, c, kind, n)) return;
    const Kind k = KindOf(kind);
    const std::int64_t count = std::max(n, k.block);
    TDM1::IdBlock& b = dm.Ids(c, static_cast<int>(kind));
    b.next = TakeBlock(dm, c, k, count);
    b.end = b.next + count;
}

void ReturnIds(TDM1& dm, Conn c) noexcept {
    if (dm.InTransaction(c)) return;
    for (IdKind kind : {IdKind::Mail, IdKind::Rowfile, IdKind::Folder}) {
        TDM1::IdBlock& b = dm.Ids(c, static_cast<int>(kind));
        if (b.next < b.end) {
            try {
                // One statement: it sets the counter back only while it stands where this
                // block left it.
                dm.Exec(c, "update counter set next_id=" + std::to_string(b.next) +
                               " where name='" + std::string(KindOf(kind).name) +
                               "' and next_id=" + std::to_string(b.end));
            } catch (const std::exception&) {
                // Those ids stay unused: a gap, nothing worse.
            }
        }
        b = {};
    }
}

}  // namespace zel
