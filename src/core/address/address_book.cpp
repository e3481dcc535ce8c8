/*
 * Implements the address book commands on a TDM1. The address_sql builders format statements, with
 * ids passed through Num and texts through SqlChar. The commands send these statements on the main
 * connection. Single statements go through Exec, which holds a ScopedRelease across ExecSql.
 * EnsureAddressFolder and DeleteAddressFolder instead run their lambdas inside InTransaction:
 * begin, pin, run, commit, or roll back, unpin and rethrow. Reads go through OpenSql with
 * SQLQuery2 (ReadNumber, LoadAddressFolders) or OpenRowSet (LoadAddresses). The last two functions
 * build the recipients text for a pick.
 */
#include "core/address/address_book.h"

#include "codec/sjis_bytes.h"
#include "core/address/address_filter.h"
#include "core/browse/browse_sql.h"
#include "core/browse/column_edit.h"
#include "core/browse/folder_commands.h"
#include "core/browse/mail_commands.h"
#include "core/store/rowset.h"
#include "core/store/sqltext.h"
#include "core/store/tdm1.h"
#include "core/texts.h"
#include "core/zelerror.h"

namespace zel {

namespace {

std::string Num(long long n) { return std::to_string(n); }

// Only A-Z are folded to lower case; every other byte, Shift_JIS bytes included, must be equal.
bool SameAscii(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// ScopedRelease is held across ExecSql, so its destructor runs whether the statement succeeds or
// throws.
void Exec(TDM1& dm, const std::string& sql) {
    ScopedRelease release(dm);
    dm.ExecSql(sql);
}

// Runs the statements of run in one transaction on the pinned main connection: a connection
// lost on the way is not reopened for the rest, and the open transaction is rolled back.
template <class Run>
void InTransaction(TDM1& dm, Run run) {
    ScopedRelease release(dm);
    dm.ExecSql(browse_sql::kBegin);
    // Pinning comes after the begin statement and is undone on both the normal and the failing
    // path.
    dm.Pin(Conn::Main, true);
    try {
        run();
        dm.ExecSql(browse_sql::kCommit);
    } catch (...) {
        // A failing rollback is swallowed, so the exception rethrown is the one that run raised.
        try {
            dm.ExecSql(browse_sql::kRollback);
        } catch (const ZelError&) {
            // The connection is gone: the server drops the open transaction with it.
        }
        // Unpinned before the rethrow, so a later command is not left on a pinned connection.
        dm.Pin(Conn::Main, false);
        throw;
    }
    dm.Pin(Conn::Main, false);
}

// The first field of the first row of sql as a number; nullopt without a row.
std::optional<long long> ReadNumber(TDM1& dm, std::string_view sql) {
    dm.OpenSql(sql);
    SqlQuery& q = dm.SQLQuery2();
    std::optional<long long> value;
    if (!q.Eof()) value = q.FieldAsInt(0);
    dm.ReleaseSql();
    return value;
}

// The field literals are joined by commas in AddressField order, which matches InsertEntry's
// column list after d_id.
std::string TextValues(const AddressEntry& entry) {
    std::string s;
    for (std::size_t i = 0; i < kAddressFieldCount; ++i) {
        if (i > 0) s += ',';
        s += SqlChar(entry.fields[i]);
    }
    return s;
}

}  // namespace

std::optional<AddressField> AddressFieldOf(std::string_view column) {
    for (std::size_t i = 0; i < kAddressFieldCount; ++i)
        if (SameAscii(column, kAddressFieldNames[i])) return static_cast<AddressField>(i);
    return std::nullopt;
}

std::string AddressColumnTitle(std::string_view field) {
    for (const ColumnChoice& choice : AddressColumnChoices())
        if (choice.field == field) return std::string(choice.title);
    // A field with no column choice is titled by its own text.
    return std::string(field);
}

namespace address_sql {

std::string ListQuery(long long folderId) {
    return "select u_id,d_id,name,kana,company,belong,zip,address,tel,fax,email,homepage,memo "
           "from address  where d_id=" +
           Num(folderId) + " order by kana";
}

std::string InsertFolder(long long id, long long parentId) {
    // For example, id 7 under parent 3 gives the values (7,3,'New7').
    return "insert into ad_dir (d_id,p_id,name) values (" + Num(id) + "," + Num(parentId) +
           ",'New" + Num(id) + "')";
}

std::string RenameFolder(long long id, std::string_view name) {
    return "update ad_dir set name=" + SqlChar(name) + " where d_id=" + Num(id);
}

std::string MoveFolderUnder(long long id, long long parentId) {
    return "update ad_dir set p_id=" + Num(parentId) + " where d_id=" + Num(id);
}

std::string InsertEntry(long long folderId, const AddressEntry& entry) {
    return "insert into address (d_id,name,kana,company,belong,zip,address,tel,fax,email,"
           "homepage,memo) values (" +
           Num(folderId) + "," + TextValues(entry) + ")";
}

std::string UpdateEntry(const AddressEntry& entry) {
    std::string s = "update address set ";
    // Writes name=...,kana=...,...,memo=...; d_id is not a field, so the entry's folder is
    // untouched.
    for (std::size_t i = 0; i < kAddressFieldCount; ++i) {
        if (i > 0) s += ',';
        s += kAddressFieldNames[i];
        s += '=';
        s += SqlChar(entry.fields[i]);
    }
    return s + " where u_id=" + Num(entry.u_id);
}

// DeleteAddresses and MoveAddresses call this only with a non-empty id list.
std::string DeleteEntries(const std::vector<std::int64_t>& ids) {
    return "delete from address where u_id in (" + IdList(ids) + ")";
}

std::string MoveEntries(long long folderId, const std::vector<std::int64_t>& ids) {
    return "update address set d_id=" + Num(folderId) + " where u_id in (" + IdList(ids) + ")";
}

}  // namespace address_sql

FolderTree LoadAddressFolders(TDM1& dm) {
    std::vector<FolderRow> rows;
    {
        ScopedRelease release(dm);
        dm.OpenSql(address_sql::kLoadFolders);
        for (SqlQuery& q = dm.SQLQuery2(); !q.Eof(); q.Next())
            rows.push_back(FolderRow{q.FieldAsInt(0), q.FieldAsInt(1), q.Field(2)});
    }
    return BuildFolderTree(rows);
}

std::optional<long long> CreateAddressFolder(TDM1& dm, long long parentId) {
    if (!dm.Connected()) return std::nullopt;
    // The id is known before the insert, so no LastInsertId is needed here.
    const long long id = NextId(dm, address_sql::kMaxFolderId);
    Exec(dm, address_sql::InsertFolder(id, parentId));
    return id;
}

long long EnsureAddressFolder(TDM1& dm, std::string_view name) {
    if (!dm.Connected()) return 0;
    long long made = 0;
    // made stays 0 when the lambda returns early because folders already exist.
    InTransaction(dm, [&] {
        // Locks the empty table, so that another program opening its book at the same time
        // waits and then finds this folder.
        if (ReadNumber(dm, "select count(*) from ad_dir for update").value_or(0) > 0) return;
        // Reached only with ad_dir empty, so NextId gives the first id of an empty table.
        made = NextId(dm, address_sql::kMaxFolderId);
        dm.ExecSql("insert into ad_dir (d_id,p_id,name) values (" + Num(made) + ",0," +
                   SqlChar(name) + ")");
    });
    return made;
}

void RenameAddressFolder(TDM1& dm, long long id, std::string_view name) {
    // The length is checked before any statement is built, so a name that is too long sends
    // nothing.
    if (Jconvert::SjisCharCount(name) > kFolderNameMaxChars)
        throw ZelError(text::kFolderNameTooLong);
    Exec(dm, address_sql::RenameFolder(id, name));
}

void DeleteAddressFolder(TDM1& dm, long long id) {
    if (!dm.Connected()) return;
    InTransaction(dm, [&] {
        // Locks the folder's entries, so none is filed in between and left without a folder.
        const long long held =
            ReadNumber(dm, "select count(*) from address where d_id=" + Num(id) + " for update")
                .value_or(0);
        // Throwing inside run makes InTransaction roll back and rethrow, so nothing is changed.
        if (held > 0) throw ZelError(text::kAddressDirNotEmpty);
        const std::optional<long long> parent =
            ReadNumber(dm, "select p_id from ad_dir where d_id=" + Num(id));
        // Sub-folders are reparented before the delete. Without a row for id, the parent is
        // nullopt, the update is skipped and the delete removes nothing.
        if (parent) dm.ExecSql("update ad_dir set p_id=" + Num(*parent) + " where p_id=" + Num(id));
        dm.ExecSql("delete from ad_dir where d_id=" + Num(id));
    });
}

void MoveAddressFolderToTop(TDM1& dm, long long id) {
    // Parent 0 is the top level, as for InsertFolder's parentId.
    Exec(dm, address_sql::MoveFolderUnder(id, 0));
}

void MoveAddressFolderUnder(TDM1& dm, long long id, long long parentId) {
    // The loop check reads kFolderParents, so it runs only when connected. For example, moving
    // folder 2 under its own sub-folder 5 is refused.
    if (dm.Connected() && IsSelfOrBelow(dm, address_sql::kFolderParents, parentId, id)) throw ZelError(text::kFolderMoveLoop);
    Exec(dm, address_sql::MoveFolderUnder(id, parentId));
}

std::vector<AddressEntry> LoadAddresses(TDM1& dm, std::string_view query) {
    std::vector<AddressEntry> entries;
    if (!dm.Connected()) return entries;
    RowSet rows;
    dm.OpenRowSet(query, rows);
    // Columns are found by name, so any query selecting them in any order works. A column absent
    // from the result (index below 0) leaves that field at its default.
    const int uId = rows.ColumnIndex("u_id");
    const int dId = rows.ColumnIndex("d_id");
    std::array<int, kAddressFieldCount> at{};
    for (std::size_t i = 0; i < kAddressFieldCount; ++i)
        at[i] = rows.ColumnIndex(kAddressFieldNames[i]);
    entries.reserve(rows.RowCount());
    for (std::size_t r = 0; r < rows.RowCount(); ++r) {
        AddressEntry e;
        // Prefixing "0" makes an empty value parse as 0 instead of throwing: "" gives 0 and "42"
        // is read as "042", which is 42.
        if (uId >= 0) e.u_id = std::stoll("0" + std::string(rows.Value(r, uId)));
        if (dId >= 0) e.d_id = std::stoll("0" + std::string(rows.Value(r, dId)));
        for (std::size_t i = 0; i < kAddressFieldCount; ++i)
            if (at[i] >= 0) e.fields[i] = std::string(rows.Value(r, at[i]));
        entries.push_back(std::move(e));
    }
    // Re-sorted here by folded reading, whatever order the query gave.
    SortByReading(entries);
    return entries;
}

std::int64_t InsertAddress(TDM1& dm, long long folderId, const AddressEntry& entry) {
    if (!dm.Connected()) return 0;
    Exec(dm, address_sql::InsertEntry(folderId, entry));
    // The id is read on the same TDM1 right after the insert.
    return dm.LastInsertId();
}

void UpdateAddress(TDM1& dm, const AddressEntry& entry) {
    Exec(dm, address_sql::UpdateEntry(entry));
}

void DeleteAddresses(TDM1& dm, const std::vector<std::int64_t>& ids) {
    if (ids.empty()) return;
    Exec(dm, address_sql::DeleteEntries(ids));
}

void MoveAddresses(TDM1& dm, long long folderId, const std::vector<std::int64_t>& ids) {
    if (ids.empty()) return;
    Exec(dm, address_sql::MoveEntries(folderId, ids));
}

std::string DisplayNameText(std::string_view name) {
    // The characters that end or split a display name of plain words: a comma or semicolon
    // would part the recipient in two, "<", ">", "@", ":" and "." would be read as an address
    // or a group, a quote or backslash as the start of a quoted string or a quoted pair.
    // Brackets stay out of the list: they go out as full-width characters.
    static constexpr std::string_view kSpecials = ",;<>@\".:[]\\";
    // each walks name character by character. A lead byte with a byte after it forms a two-byte
    // character that is never special. Any other byte, including a lead byte in the last position,
    // is special when it appears in kSpecials.
    const auto each = [name](auto&& use) {
        for (std::size_t i = 0; i < name.size(); ++i) {
            const auto c = static_cast<unsigned char>(name[i]);
            if (Jconvert::IsSjisLead(c) && i + 1 < name.size()) {
                use(name.substr(i, 2), false);
                ++i;
            } else {
                use(name.substr(i, 1), kSpecials.find(name[i]) != std::string_view::npos);
            }
        }
    };
    bool special = false;
    // This first pass only decides whether quoting is needed.
    each([&](std::string_view, bool s) { special = special || s; });
    if (!special) return std::string(name);
    std::string quoted = "\"";
    each([&](std::string_view ch, bool) {
        // For example, Doe, "J" becomes "Doe, \"J\"".
        if (ch == "\"" || ch == "\\") quoted += '\\';
        quoted += ch;
    });
    return quoted + '"';
}

std::string PickedAddressText(const std::vector<const AddressEntry*>& entries) {
    std::string text;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // Each pointer is dereferenced, so entries must hold no null.
        const AddressEntry* e = entries[i];
        if (i > 0) text += ", ";
        const std::string& name = e->Get(AddressField::Name);
        const std::string& email = e->Get(AddressField::Email);
        // An empty name gives the bare address without angle brackets.
        if (name.empty())
            text += email;
        else
            text += DisplayNameText(name) + " <" + email + ">";
    }
    return text;
}

}  // namespace zel
