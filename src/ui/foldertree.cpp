// TFrmZel: the folder tree pane and the commands of PopupMenu1.

#include "ui/foldertree.h"

#include <QAction>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QTreeWidget>

#include "core/browse/browse_sql.h"
#include "core/texts.h"
#include "core/browse/folder_commands.h"
#include "ui/errors.h"
#include "ui/frmzel.h"
#include "ui/msgbox.h"
#include "core/qtext.h"

using zel::ui::Guarded;
using zel::Q;
using zel::S;

namespace zel::ui {

// The folder id is kept under Qt::UserRole. The item is editable, so in-place renaming reaches
// TreeView1Edited through itemChanged.
QTreeWidgetItem* NewFolderItem(long long id, const std::string& name) {
    auto* item = new QTreeWidgetItem({Q(name)});
    item->setData(0, Qt::UserRole, id);
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    return item;
}

// A null item gives 0, which callers treat as no folder.
long long FolderIdOf(const QTreeWidgetItem* item) {
    return item ? item->data(0, Qt::UserRole).toLongLong() : 0;
}

// Only strict ancestors count: the walk starts at the parent, so an item is not below itself.
bool IsBelow(const QTreeWidgetItem* item, const QTreeWidgetItem* ancestor) {
    for (const QTreeWidgetItem* p = item ? item->parent() : nullptr; p; p = p->parent())
        if (p == ancestor) return true;
    return false;
}

}  // namespace zel::ui

namespace {

// Drags within the tree: every drag is accepted while it moves (TreeView1DragOver); a drop
// is handed to TreeView1DragDrop and never lets the view remove or copy items itself.
class TreeDropFilter : public QObject {
  public:
    explicit TreeDropFilter(TFrmZel& form) : QObject(&form), form_(form) {}

    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
            case QEvent::DragEnter:
            case QEvent::DragMove:
                static_cast<QDragMoveEvent*>(event)->acceptProposedAction();
                return true;
            case QEvent::Drop: {
                auto* drop = static_cast<QDropEvent*>(event);
                QTreeWidgetItem* target = form_.TreeView1->itemAt(drop->position().toPoint());
                if (drop->source() == form_.TreeView1)
                    zel::ui::RunCommand([&] { form_.TreeView1DragDrop(target); });
                // IgnoreAction keeps the view from removing or copying items after the drop;
                // TreeView1DragDrop has already moved them.
                drop->setDropAction(Qt::IgnoreAction);
                drop->accept();
                return true;
            }
            default:
                return false;
        }
    }

  private:
    TFrmZel& form_;
};

}  // namespace

void TFrmZel::ConnectFolderTree() {
    TreeView1->setDragDropMode(QAbstractItemView::DragDrop);
    TreeView1->viewport()->setAcceptDrops(true);
    TreeView1->viewport()->installEventFilter(new TreeDropFilter(*this));
    // The selection, not the current item: a mouse press moves the current item before it
    // selects, so at currentItemChanged the clicked folder is not selected yet.
    connect(TreeView1, &QTreeWidget::itemSelectionChanged, this,
            Guarded([this] { TreeView1Change(); }));
    connect(TreeView1, &QTreeWidget::itemChanged, this,
            Guarded([this](QTreeWidgetItem* item, int) { TreeView1Edited(item); }));
    // Each pop-up action is enabled and wired to its handler. The member pointer is copied into
    // the lambda.
    for (auto [action, handler] :
         {std::pair<QAction*, void (TFrmZel::*)()>{popNewdir, &TFrmZel::popNewdirClick},
          {popDeldir, &TFrmZel::popDeldirClick},
          {popRendir, &TFrmZel::popRendirClick},
          {popToroot, &TFrmZel::popTorootClick},
          {popAllFilter, &TFrmZel::popAllFilterClick}}) {
        action->setEnabled(true);
        connect(action, &QAction::triggered, this,
                Guarded([this, handler = handler] { (this->*handler)(); }));
    }
}

// Each node's parent index must name an earlier node, since its item must already exist when the
// child is added.
void TFrmZel::LoadFolderTree() {
    const QSignalBlocker quiet(TreeView1);  // the rebuild lists nothing and stores no label
    TreeView1->clear();
    const zel::FolderTree tree = zel::LoadFolderTree(DM1);
    std::vector<QTreeWidgetItem*> items(tree.nodes.size());
    for (size_t i = 0; i < tree.nodes.size(); ++i) {
        const zel::FolderNode& node = tree.nodes[i];
        items[i] = zel::ui::NewFolderItem(node.id, node.name);
        if (node.parent < 0)
            TreeView1->addTopLevelItem(items[i]);
        else
            items[static_cast<size_t>(node.parent)]->addChild(items[i]);
    }
    // Nothing is current after a reload, so no folder is listed until the user picks one.
    TreeView1->setCurrentItem(nullptr);
}

// Both this and SelectedFolderItem need the current item to be selected too. Otherwise the result
// is 0 or null.
long long TFrmZel::SelectedFolderId() const {
    const QTreeWidgetItem* item = TreeView1->currentItem();
    return item != nullptr && item->isSelected() ? zel::ui::FolderIdOf(item) : 0;
}

QTreeWidgetItem* TFrmZel::SelectedFolderItem() const {
    QTreeWidgetItem* item = TreeView1->currentItem();
    return item != nullptr && item->isSelected() ? item : nullptr;
}

void TFrmZel::TreeView1Change() { RefreshMailList(false); }

void TFrmZel::TreeView1Edited(QTreeWidgetItem* item) {
    zel::RenameFolder(DM1, zel::ui::FolderIdOf(item), S(item->text(0)));
}

// The item moves in the view under a signal blocker, so no listing or rename happens, and the
// store follows. A null target, no selection, the item itself or one of its descendants does
// nothing.
void TFrmZel::TreeView1DragDrop(QTreeWidgetItem* target) {
    QTreeWidgetItem* dragged = SelectedFolderItem();
    const long long id = zel::ui::FolderIdOf(dragged);
    if (target == nullptr || id == 0 || target == dragged) return;
    if (zel::ui::IsBelow(target, dragged)) return;  // a folder cannot go below itself
    const QSignalBlocker quiet(TreeView1);
    QTreeWidgetItem* parent = dragged->parent();
    QTreeWidgetItem* moved =
        parent ? parent->takeChild(parent->indexOfChild(dragged))
               : TreeView1->takeTopLevelItem(TreeView1->indexOfTopLevelItem(dragged));
    target->addChild(moved);
    TreeView1->setCurrentItem(moved);
    zel::MoveFolderUnder(DM1, id, zel::ui::FolderIdOf(target));
}

// When no folder is selected, the new folder is created at the top level under id 0. A nullopt id
// adds nothing.
void TFrmZel::popNewdirClick() {
    QTreeWidgetItem* parent = SelectedFolderItem();
    const std::optional<long long> id = zel::CreateFolder(DM1, zel::ui::FolderIdOf(parent));
    if (!id) return;
    QTreeWidgetItem* item = zel::ui::NewFolderItem(*id, zel::browse_sql::NewFolderName(*id));
    {
        const QSignalBlocker quiet(TreeView1);
        if (parent)
            parent->addChild(item);
        else
            TreeView1->addTopLevelItem(item);
    }
    TreeView1->setCurrentItem(item);  // lists the new folder
    // Editing starts at once; committing the new name stores it through TreeView1Edited.
    TreeView1->editItem(item, 0);
}

void TFrmZel::popDeldirClick() {
    QTreeWidgetItem* item = SelectedFolderItem();
    if (item == nullptr) return;
    const long long id = zel::ui::FolderIdOf(item);
    // Fixed folders are refused before asking.
    if (zel::IsFixedFolder(id)) {
        zel::ui::MessageBox(zel::text::kCannotDelete, "");
        return;
    }
    if (zel::ui::MessageBox(zel::text::DeleteQuestion(S(item->text(0))),
                            zel::text::kConfirmCaption,
                            zel::ui::MsgButtons::OkCancel) != zel::ui::MsgResult::Ok)
        return;
    {
        // The view makes a neighbour current when the selected node goes; deleting a folder
        // does not list another one.
        const QSignalBlocker quiet(TreeView1);
        delete item;
    }
    zel::DeleteFolder(DM1, id);
}

void TFrmZel::popRendirClick() {
    if (QTreeWidgetItem* item = SelectedFolderItem()) TreeView1->editItem(item, 0);
}

// The whole tree is reloaded after the move, which leaves no folder current.
void TFrmZel::popTorootClick() {
    QTreeWidgetItem* item = SelectedFolderItem();
    if (item == nullptr) return;
    zel::MoveFolderToTop(DM1, zel::ui::FolderIdOf(item));
    LoadFolderTree();
}

void TFrmZel::popAllFilterClick() {
    // The click has turned the check mark already: it now shows the state to store.
    const bool on = popAllFilter->isChecked();
    const long long id = SelectedFolderId();
    if (id == 0) {
        // Without a selected folder, the mark is turned back and nothing is stored.
        popAllFilter->setChecked(!on);
        return;
    }
    zel::SetFolderAllFilter(DM1, id, on);
    RefreshMailList(false);
}
