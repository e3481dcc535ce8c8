#pragma once
// The folder tree pane: tree items that carry a folder id. The command handlers of the pane
// (TreeView1…, popNewdir… and the others of PopupMenu1) are methods of TFrmZel defined in
// foldertree.cpp; the work they do is in core/browse/folder_commands.h.

#include <QStyledItemDelegate>
#include <QValidator>
#include <functional>
#include <string>

class QDropEvent;
class QTreeWidget;
class QTreeWidgetItem;

namespace zel::ui {

// Keeps a folder name entry within what the store holds (zel::kFolderNameMaxChars characters
// of Shift_JIS). Text that would not fit loses the characters just before the cursor, that is
// the end of what was typed or pasted, whole characters only, so nothing is cut later.
class FolderNameValidator : public QValidator {
  public:
    using QValidator::QValidator;
    State validate(QString& input, int& pos) const override;
};

// A tree item labelled name (Shift_JIS), carrying id, whose label can be edited in place.
QTreeWidgetItem* NewFolderItem(long long id, const std::string& name);
long long FolderIdOf(const QTreeWidgetItem* item);

// True when item lies somewhere below ancestor.
bool IsBelow(const QTreeWidgetItem* item, const QTreeWidgetItem* ancestor);
// Takes item out of its place in tree and puts it last under target, without signals from the
// tree; gives the moved item.
QTreeWidgetItem* MoveItemUnder(QTreeWidget* tree, QTreeWidgetItem* item, QTreeWidgetItem* target);

// The in-place editor of a folder label of tree (items made by NewFolderItem): takes no more
// than the store holds, and a confirmed name goes to store(id, name) before the label shows
// it. When store throws, the error is shown and the label keeps the old name. The label then
// changes without the tree's itemChanged, so a handler of that signal never stores it again.
// Drags over a folder tree's viewport (install with viewport()->installEventFilter): every
// drag is accepted while it moves; a drop that isOwn accepts is handed to drop with the item
// under it (null over empty space), run as a command; the view never moves or copies items
// itself.
class FolderDropFilter : public QObject {
  public:
    using IsOwn = std::function<bool(const QDropEvent&)>;
    using Drop = std::function<void(QTreeWidgetItem* target)>;
    FolderDropFilter(QTreeWidget* tree, IsOwn isOwn, Drop drop);
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QTreeWidget* tree_;
    IsOwn isOwn_;
    Drop drop_;
};

class FolderNameDelegate : public QStyledItemDelegate {
  public:
    using Store = std::function<void(long long id, const std::string& name)>;
    FolderNameDelegate(QTreeWidget* tree, Store store);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override;

  private:
    QTreeWidget* tree_;
    Store store_;
};

}  // namespace zel::ui
