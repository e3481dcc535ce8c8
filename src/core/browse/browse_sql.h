#pragma once
// Every statement of the folder tree and the mail list, as text. Pure functions: nothing
// here touches a connection. Texts given by the user enter as SqlChar expressions; folder
// filters, the common filter `AllFilter`, search conditions and the sort field are SQL that
// the user writes on purpose and enter as they stand.

#include <string>
#include <string_view>
#include <vector>

namespace zel::browse_sql {

// --- folder tree (table dir) ---

inline constexpr std::string_view kLoadFolderTree = "select d_id,p_id,name from dir order by name";
inline constexpr std::string_view kMaxFolderId = "select max(d_id) from dir";

// Name of a folder made by the new-folder command: "New" + id.
std::string NewFolderName(long long id);
// Inserts folder `id` under `parentId` (0: top level) named NewFolderName(id), with the filter
// "d_id=" + id (it lists the mail stored under its own id) and the common filter on.
std::string InsertNewFolder(long long id, long long parentId);
std::string RenameFolder(long long id, std::string_view name);
// Deleting a folder, in one transaction: its sub-folders move up to its parent, then the dir
// row goes, then the mail stored under its id (straight away, not through the trash).
std::string ReadFolderParent(long long id);  // select p_id
std::string MoveSubFolders(long long id, long long parentId);
std::string DeleteFolderRow(long long id);
std::string DeleteFolderMail(long long id);
std::string FolderMailCondition(long long id);  // the mail rows DeleteFolderMail deletes
std::string MoveFolderToTop(long long id);
std::string MoveFolderUnder(long long id, long long parentId);
// Every folder's parent, for the check that a move makes no loop.
inline constexpr std::string_view kFolderParents = "select d_id,p_id from dir";

inline constexpr std::string_view kBegin = "start transaction";
inline constexpr std::string_view kCommit = "commit";
inline constexpr std::string_view kRollback = "rollback";
std::string ReadFolderFilter(long long id);  // select filter
std::string WriteFolderFilter(long long id, std::string_view filter);
std::string SetFolderAllFilter(long long id, bool on);

// --- mail list (tables mail, state) ---

// The folder's condition and common-filter flag for the list query.
std::string ReadFolderListFilter(long long id);  // select filter,allfilter

// The fields of a listed row, in order, as written in the list query. The message text
// (body) is not among them: the list fetches it per row with FetchBody.
inline constexpr std::string_view kMailListFields =
    "m_id,flag,state.name,mailfrom,recipients,cc,bcc,date,subject,priority,size,regdate,"
    "state.s_id";

// The fields the list itself needs whatever it shows (id, attachment flag, state name and id,
// subject) and, of the other fields of kMailListFields, those named in shown (list columns'
// field names, compared without regard to ASCII case), in the order of kMailListFields.
std::string ListFields(const std::vector<std::string>& shown);

// Where the list reads: mail itself, or mail_list (every column but the texts, kept in step
// by triggers; core/store/mail_list_table.h) under the name mail, so that conditions naming
// mail.x or x alone read the same.
enum class ListTable { Mail, MailList };

struct ListSelect {
    std::string_view fields = kMailListFields;
    ListTable table = ListTable::Mail;
    std::string_view condition;
    std::string_view allFilter;
    std::string_view sortField = "date";
    int sortDirection = -1;
    // Rows skipped from the start, and the most rows given (0: all).
    std::size_t offset = 0;
    std::size_t limit = 0;
};

// "(" condition ") and (" allFilter ")", each part only when not empty: the list query's
// condition.
std::string ShownCondition(std::string_view condition, std::string_view allFilter);
// The list query: the fields of every message whose state has a state row (joined with
// state using s_id, so that a condition may write s_id without a table name), restricted by
// the condition and by allFilter when each is not empty (each in parentheses), ordered by
// sortField, descending when sortDirection is -1, then by m_id the same way, so that rows
// of equal sort values come in one fixed order and a part of the list (offset, limit) is
// the same part each time. The join is written straight (the messages first, state by its
// key), so that the server walks the index of the sort order and stops after the rows asked
// for.
std::string MailListQuery(const ListSelect& select);
// kMailListFields of every message, from mail.
std::string MailListQuery(std::string_view condition, std::string_view allFilter,
                          std::string_view sortField, int sortDirection);

std::string FetchBody(long long mailId);
// Marks a message read (state 0).
std::string MarkRead(long long mailId);

}  // namespace zel::browse_sql
