/*
 * Carries out the folder tree's commands through TDM1, sending the SQL texts built by browse_sql
 * on the main connection. Reads copy their rows into plain values (the tree, a parent map, a
 * filter) before the scratch query is released. Deletion runs its statements in one transaction.
 * Moving under a parent first walks the stored parent links to refuse a loop.
 */
#include "core/browse/folder_commands.h"

#include "codec/sjis_bytes.h"

#include <unordered_map>
#include <unordered_set>

#include "core/browse/browse_sql.h"
#include "core/store/ids.h"
#include "core/store/sources.h"
#include "core/store/tdm1.h"
#include "core/texts.h"
#include "core/zelerror.h"

namespace zel {

namespace {

// Single-statement commands go through here, so the scratch query is released when the scope ends,
// even if ExecSql throws.
void Exec(TDM1& dm, const std::string& sql) {
    ScopedRelease release(dm);
    dm.ExecSql(sql);
}

}  // namespace

bool IsSelfOrBelow(TDM1& dm, std::string_view parentsSql, long long below, long long id) {
    std::unordered_map<long long, long long> parentOf;
    {
        ScopedRelease release(dm);
        dm.OpenSql(parentsSql);
        for (SqlQuery& q = dm.SQLQuery2(); !q.Eof(); q.Next())
            parentOf.emplace(q.FieldAsInt(0), q.FieldAsInt(1));
    }
    std::unordered_set<long long> seen;
    // The walk stops at the top (parent 0), at an id with no row, or at an id already seen, so a
    // stored loop cannot run forever. Example: with 7 under 6 and 6 under 5, below 7 and id 5
    // visit 7, 6, then 5 and give true. Below 0 gives false at once.
    for (long long at = below; at != 0 && seen.insert(at).second;) {
        if (at == id) return true;
        auto it = parentOf.find(at);
        if (it == parentOf.end()) break;
        at = it->second;
    }
    return false;
}

FolderTree LoadFolderTree(TDM1& dm) {
    std::vector<FolderRow> rows;
    {
        ScopedRelease release(dm);
        dm.OpenSql(browse_sql::kLoadFolderTree);
        SqlQuery& q = dm.SQLQuery2();
        for (; !q.Eof(); q.Next())
            rows.push_back(FolderRow{q.FieldAsInt(0), q.FieldAsInt(1), q.Field(2)});
    }
    return BuildFolderTree(rows);
}

std::optional<long long> CreateFolder(TDM1& dm, long long parentId) {
    if (!dm.Connected()) return std::nullopt;
    // From the store's counter: two programs making a folder at once get two ids, and a
    // deleted folder's id is never given again.
    const long long id = TakeId(dm, Conn::Main, IdKind::Folder);
    Exec(dm, browse_sql::InsertNewFolder(id, parentId));
    return id;
}

void RenameFolder(TDM1& dm, long long id, std::string_view name) {
    if (Jconvert::SjisCharCount(name) > kFolderNameMaxChars) throw ZelError(text::kFolderNameTooLong);
    Exec(dm, browse_sql::RenameFolder(id, name));
}

bool DeleteFolder(TDM1& dm, long long id) {
    if (IsFixedFolder(id)) return false;
    // Without a connection, nothing is sent, yet true comes back, just as for a completed delete.
    if (!dm.Connected()) return true;
    ScopedRelease release(dm);
    dm.ExecSql(browse_sql::kBegin);
    try {
        dm.OpenSql(browse_sql::ReadFolderParent(id));
        const std::optional<long long> parent =
            dm.SQLQuery2().Eof() ? std::nullopt
                                 : std::optional<long long>(dm.SQLQuery2().FieldAsInt(0));
        dm.ReleaseSql();
        // If the folder has no dir row, there is no parent to hand its sub-folders to, so they are
        // left as they are.
        if (parent) dm.ExecSql(browse_sql::MoveSubFolders(id, *parent));
        dm.ExecSql(browse_sql::DeleteFolderRow(id));
        // This runs before the mail rows go, while FolderMailCondition still matches them.
        DeleteSources(dm, Conn::Main, browse_sql::FolderMailCondition(id));
        dm.ExecSql(browse_sql::DeleteFolderMail(id));
        dm.ExecSql(browse_sql::kCommit);
    } catch (...) {
        // A failing rollback must not hide the first error. Only a ZelError from it is swallowed,
        // and the original exception is rethrown.
        try {
            dm.ExecSql(browse_sql::kRollback);
        } catch (const ZelError&) {
            // The connection is gone: the server drops the open transaction with it.
        }
        throw;
    }
    return true;
}

void MoveFolderToTop(TDM1& dm, long long id) { Exec(dm, browse_sql::MoveFolderToTop(id)); }

void MoveFolderUnder(TDM1& dm, long long id, long long parentId) {
    // The check reads the stored parents, so it runs only when connected. Parent 0 (top level)
    // passes at once.
    if (dm.Connected() && IsSelfOrBelow(dm, browse_sql::kFolderParents, parentId, id)) throw ZelError(text::kFolderMoveLoop);
    Exec(dm, browse_sql::MoveFolderUnder(id, parentId));
}

std::optional<std::string> ReadFolderFilter(TDM1& dm, long long id) {
    ScopedRelease release(dm);
    dm.OpenSql(browse_sql::ReadFolderFilter(id));
    SqlQuery& q = dm.SQLQuery2();
    // Gives nullopt only when the folder has no row.
    if (q.Eof()) return std::nullopt;
    return q.Field(0);
}

void WriteFolderFilter(TDM1& dm, long long id, std::string_view filter) {
    Exec(dm, browse_sql::WriteFolderFilter(id, filter));
}

void SetFolderAllFilter(TDM1& dm, long long id, bool on) {
    Exec(dm, browse_sql::SetFolderAllFilter(id, on));
}

}  // namespace zel
