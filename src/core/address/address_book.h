#pragma once
// The address book against the store: the folders of table ad_dir (a tree built by the same
// rule as the mail folders), the entries of table address, and the text a pick hands to the
// editor.
//
// Every command runs on the main connection and releases the scratch query; SQL errors
// propagate as ZelError with the server's text. Texts enter statements only as SqlChar
// expressions, ids only as numbers the program formats itself. A command of more than one
// statement runs them in one transaction on a pinned connection and rolls it back on an
// error, so a failed command leaves the store as it was. Without a connection nothing is sent.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/browse/folder_tree.h"

namespace zel {

class TDM1;

// The text fields of an entry, in the order of the entry dialog and of the list query.
enum class AddressField {
    Name,
    Kana,
    Company,
    Belong,
    Zip,
    Address,
    Tel,
    Fax,
    Email,
    Homepage,
    Memo
};
inline constexpr std::size_t kAddressFieldCount = 11;
// Column names of the fields, in AddressField order.
inline constexpr std::array<std::string_view, kAddressFieldCount> kAddressFieldNames = {
    "name", "kana", "company", "belong",   "zip", "address",
    "tel",  "fax",  "email",   "homepage", "memo"};
// The field of a column name (ASCII case ignored); nullopt for a name that is none of them.
std::optional<AddressField> AddressFieldOf(std::string_view column);

// One row of address. Texts are Shift_JIS.
struct AddressEntry {
    std::int64_t u_id = 0;
    std::int64_t d_id = 0;
    std::array<std::string, kAddressFieldCount> fields;

    const std::string& Get(AddressField f) const { return fields[static_cast<std::size_t>(f)]; }
    std::string& Get(AddressField f) { return fields[static_cast<std::size_t>(f)]; }
};

// Title of an address list column: the address table's own title of the field, the field's
// name for any other field. Shift_JIS.
std::string AddressColumnTitle(std::string_view field);

namespace address_sql {

inline constexpr std::string_view kLoadFolders = "select d_id,p_id,name from ad_dir";
inline constexpr std::string_view kMaxFolderId = "select max(d_id) from ad_dir";
inline constexpr std::string_view kFolderParents = "select d_id,p_id from ad_dir";
// The list query of a folder's entries, sorted by reading.
std::string ListQuery(long long folderId);
std::string InsertFolder(long long id, long long parentId);  // named "New" + id
std::string RenameFolder(long long id, std::string_view name);
std::string MoveFolderUnder(long long id, long long parentId);
std::string InsertEntry(long long folderId, const AddressEntry& entry);
std::string UpdateEntry(const AddressEntry& entry);  // every text field, by u_id
std::string DeleteEntries(const std::vector<std::int64_t>& ids);
std::string MoveEntries(long long folderId, const std::vector<std::int64_t>& ids);

}  // namespace address_sql

// Reads ad_dir in the server's order and builds the tree (BuildFolderTree: nine passes at
// most; a folder whose parent never turns up is left out). Empty when not connected.
FolderTree LoadAddressFolders(TDM1& dm);

// Allocates the next folder id (max + 1; 1 for an empty ad_dir) and inserts the folder
// "New" + id under parentId (0: top level). Gives the new id; nullopt when not connected.
std::optional<long long> CreateAddressFolder(TDM1& dm, long long parentId);

// When ad_dir holds no folder, makes one named name at the top level, so that entries have a
// place; gives its id, or 0 when there were folders already or the store is not connected.
long long EnsureAddressFolder(TDM1& dm, std::string_view name);

// ad_dir.name is VARCHAR(255): a longer name (in characters, as the server counts them) is
// refused (ZelError, nothing sent).
void RenameAddressFolder(TDM1& dm, long long id, std::string_view name);

// Deletes the folder's row; its sub-folders move up to its parent so that none is left
// unreachable. A folder that still holds entries is kept (ZelError "ｱﾄﾞﾚｽが残っている
// ﾃﾞｨﾚｸﾄﾘは削除できません"): the check and the delete run in one transaction.
void DeleteAddressFolder(TDM1& dm, long long id);

void MoveAddressFolderToTop(TDM1& dm, long long id);
// Makes parentId the folder's parent. Refuses (ZelError, nothing changed) a parent that is the
// folder itself or lies below it.
void MoveAddressFolderUnder(TDM1& dm, long long id, long long parentId);

// The entries of a folder by its list query (ListQuery), or of any query selecting the list's
// columns, sorted by reading (SortByReading: kana order, half-width and full-width kana and
// hiragana and katakana alike). Throws ZelError on an SQL error; empty when not connected.
std::vector<AddressEntry> LoadAddresses(TDM1& dm, std::string_view query);

// Inserts the entry into folderId (u_id from the server) and gives its id; 0 when not
// connected.
std::int64_t InsertAddress(TDM1& dm, long long folderId, const AddressEntry& entry);
// Writes every text field of the entry with u_id entry.u_id; its folder stays.
void UpdateAddress(TDM1& dm, const AddressEntry& entry);
void DeleteAddresses(TDM1& dm, const std::vector<std::int64_t>& ids);
// Files the entries under folderId (the paste of cut entries).
void MoveAddresses(TDM1& dm, long long folderId, const std::vector<std::int64_t>& ids);

// A display name as it stands before "<address>" in a recipients text: unchanged when it is
// plain words, else as a quoted string ("\"" and "\\" escaped) when it holds any of
// , ; < > @ " . : [ ] \ (Shift_JIS aware: the second byte of a double-byte character is
// never taken for one of them).
std::string DisplayNameText(std::string_view name);

// The recipients text of a pick: per entry DisplayNameText(name) + " <email>", or the e-mail
// address alone when the name is empty, joined by ", ".
std::string PickedAddressText(const std::vector<const AddressEntry*>& entries);

}  // namespace zel
