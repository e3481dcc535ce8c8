#pragma once
// The folder tree's commands against the store. Each runs its statements on the main
// connection and releases the scratch query; SQL errors propagate as ZelError with the
// server's text. A command of more than one statement runs them in one transaction and
// rolls it back on an error, so a failed command leaves the store as it was. Without a
// connection the commands that need a result give "nothing" and the others send nothing.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core/browse/folder_tree.h"

namespace zel {

class TDM1;

// Reads dir (sorted by name) and builds the tree; an empty tree when not connected.
FolderTree LoadFolderTree(TDM1& dm);

// Takes the next folder id of the store's counter (never given twice; it starts after the
// largest id in dir) and inserts the folder
// "New" + id under parentId (0: top level) with the filter "d_id=" + id and the common
// filter on. Gives the new id; nullopt when not connected.
std::optional<long long> CreateFolder(TDM1& dm, long long parentId);

// dir.name is VARCHAR(255): a folder name takes at most this many characters (a double-byte
// character counts as one, as the server counts them).
inline constexpr std::size_t kFolderNameMaxChars = 255;

// Stores name (any bytes, quotes included) as the folder's name. A name longer than
// kFolderNameMaxChars is refused (ZelError, nothing sent) rather than cut by the server.
void RenameFolder(TDM1& dm, long long id, std::string_view name);

// Folders 0 to 4 are the fixed ones (editor rows, received, sent, drafts, trash).
inline bool IsFixedFolder(long long id) { return id <= 4; }

// Deletes the folder's row and every message stored under its id with its original (not
// through the trash);
// its sub-folders move up to the deleted folder's parent, so none is left unreachable.
// One transaction. Refuses a fixed folder: then nothing is sent and the result is false.
bool DeleteFolder(TDM1& dm, long long id);

void MoveFolderToTop(TDM1& dm, long long id);
// Makes parentId the folder's parent. Refuses (ZelError, nothing changed) a parent that is
// the folder itself or lies below it, which would cut the folder and its sub-tree off the
// tree.
void MoveFolderUnder(TDM1& dm, long long id, long long parentId);

// True when folder `below` is `id` itself or lies somewhere under it, following upwards the
// parents that parentsSql lists (rows of folder id, parent id: the mail folders or the address
// book's); a loop already in the store ends the walk.
bool IsSelfOrBelow(TDM1& dm, std::string_view parentsSql, long long below, long long id);

// The folder's filter; nullopt when the folder has no row or there is no connection.
std::optional<std::string> ReadFolderFilter(TDM1& dm, long long id);
// Stores the filter as written, unchecked: a condition the server rejects shows up when the
// folder is listed.
void WriteFolderFilter(TDM1& dm, long long id, std::string_view filter);
void SetFolderAllFilter(TDM1& dm, long long id, bool on);

}  // namespace zel
