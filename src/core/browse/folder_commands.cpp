#include "core/browse/folder_commands.h"

#include "core/browse/browse_sql.h"
#include "core/store/tdm1.h"

namespace zel {

namespace {

void Exec(TDM1& dm, const std::string& sql) {
    ScopedRelease release(dm);
    dm.ExecSql(sql);
}

}  // namespace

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
    long long id = NextId(dm, browse_sql::kMaxFolderId);
    Exec(dm, browse_sql::InsertNewFolder(id, parentId));
    return id;
}

void RenameFolder(TDM1& dm, long long id, std::string_view name) {
    Exec(dm, browse_sql::RenameFolder(id, name));
}

bool DeleteFolder(TDM1& dm, long long id) {
    if (IsFixedFolder(id)) return false;
    ScopedRelease release(dm);
    dm.ExecSql(browse_sql::DeleteFolderRow(id));
    dm.ExecSql(browse_sql::DeleteFolderMail(id));
    return true;
}

void MoveFolderToTop(TDM1& dm, long long id) { Exec(dm, browse_sql::MoveFolderToTop(id)); }

void MoveFolderUnder(TDM1& dm, long long id, long long parentId) {
    Exec(dm, browse_sql::MoveFolderUnder(id, parentId));
}

std::optional<std::string> ReadFolderFilter(TDM1& dm, long long id) {
    ScopedRelease release(dm);
    dm.OpenSql(browse_sql::ReadFolderFilter(id));
    SqlQuery& q = dm.SQLQuery2();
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
