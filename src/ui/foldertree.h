#pragma once
// The folder tree pane: tree items that carry a folder id. The command handlers of the pane
// (TreeView1…, popNewdir… and the others of PopupMenu1) are methods of TFrmZel defined in
// foldertree.cpp; the work they do is in core/browse/folder_commands.h.

#include <string>

class QTreeWidget;
class QTreeWidgetItem;

namespace zel::ui {

// A tree item labelled name (Shift_JIS), carrying id, whose label can be edited in place.
QTreeWidgetItem* NewFolderItem(long long id, const std::string& name);
long long FolderIdOf(const QTreeWidgetItem* item);

// True when item lies somewhere below ancestor.
bool IsBelow(const QTreeWidgetItem* item, const QTreeWidgetItem* ancestor);

}  // namespace zel::ui
