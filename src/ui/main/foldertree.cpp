// TFrmZel: the folder tree pane and the commands of PopupMenu1.

#include "ui/main/foldertree.h"

#include <QAction>
#include <QDataStream>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <functional>
#include <utility>

#include "codec/sjis_bytes.h"
#include "core/browse/browse_sql.h"
#include "core/browse/folder_commands.h"
#include "core/browse/mail_list_model.h"
#include "core/qtext.h"
#include "core/texts.h"
#include "ui/main/frmzel.h"
#include "ui/main/startup.h"
#include "ui/shared/errors.h"
#include "ui/shared/msgbox.h"

using zel::Q;
using zel::S;
using zel::ui::Guarded;

namespace zel::ui {

QTreeWidgetItem* NewFolderItem(long long id, const std::string& name) {
    auto* item = new QTreeWidgetItem({Q(name)});
    item->setData(0, Qt::UserRole, id);
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    return item;
}

long long FolderIdOf(const QTreeWidgetItem* item) {
    return item ? item->data(0, Qt::UserRole).toLongLong() : 0;
}

bool IsBelow(const QTreeWidgetItem* item, const QTreeWidgetItem* ancestor) {
    for (const QTreeWidgetItem* p = item ? item->parent() : nullptr; p; p = p->parent())
        if (p == ancestor) return true;
    return false;
}

QTreeWidgetItem* MoveItemUnder(QTreeWidget* tree, QTreeWidgetItem* item, QTreeWidgetItem* target) {
    const QSignalBlocker quiet(tree);
    QTreeWidgetItem* parent = item->parent();
    QTreeWidgetItem* moved = parent ? parent->takeChild(parent->indexOfChild(item))
                                    : tree->takeTopLevelItem(tree->indexOfTopLevelItem(item));
    target->addChild(moved);
    return moved;
}

QValidator::State FolderNameValidator::validate(QString& input, int& pos) const {
    while (Jconvert::SjisCharCount(S(input)) > zel::kFolderNameMaxChars) {
        const int end = pos > 0 ? pos : static_cast<int>(input.size());
        const int width =
            end >= 2 && input[end - 1].isLowSurrogate() && input[end - 2].isHighSurrogate() ? 2 : 1;
        input.remove(end - width, width);
        if (pos >= end) pos -= width;
    }
    return Acceptable;
}

FolderDropFilter::FolderDropFilter(QTreeWidget* tree, IsOwn isOwn, Drop drop)
    : QObject(tree), tree_(tree), isOwn_(std::move(isOwn)), drop_(std::move(drop)) {}

bool FolderDropFilter::eventFilter(QObject*, QEvent* event) {
    switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove:
            static_cast<QDragMoveEvent*>(event)->acceptProposedAction();
            return true;
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            QTreeWidgetItem* target = tree_->itemAt(drop->position().toPoint());
            if (isOwn_(*drop)) RunCommand([&] { drop_(target); });
            drop->setDropAction(Qt::IgnoreAction);
            drop->accept();
            return true;
        }
        default:
            return false;
    }
}

FolderNameDelegate::FolderNameDelegate(QTreeWidget* tree, Store store)
    : QStyledItemDelegate(tree), tree_(tree), store_(std::move(store)) {}

QWidget* FolderNameDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                          const QModelIndex& index) const {
    QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
    if (auto* line = qobject_cast<QLineEdit*>(editor))
        line->setValidator(new FolderNameValidator(line));
    return editor;
}

void FolderNameDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                      const QModelIndex& index) const {
    auto* line = qobject_cast<QLineEdit*>(editor);
    if (line == nullptr || line->text() == index.data(Qt::DisplayRole).toString()) return;
    // Characters the store cannot hold are named first; declined, the name stays as it was.
    const std::optional<std::string> name = StorableText(line->text());
    if (!name) return;
    bool stored = false;
    RunCommand([&] {
        store_(index.data(Qt::UserRole).toLongLong(), *name);
        stored = true;
    });
    if (!stored) return;
    const QSignalBlocker quiet(tree_);
    // The name as stored: "?" where a character could not be kept.
    model->setData(index, Q(*name), Qt::EditRole);
}

}  // namespace zel::ui

namespace {

// The folder ids a drag of the tree's items carries: the tree's own item format holds, for
// each item, its row, column and every role, the folder id among them. Empty when the data
// is not in that format.
std::vector<long long> DraggedFolderIds(const QTreeWidget& tree, const QMimeData* data) {
    const QString format = tree.model()->mimeTypes().value(0);
    if (data == nullptr || format.isEmpty() || !data->hasFormat(format)) return {};
    QByteArray encoded = data->data(format);
    QDataStream stream(&encoded, QIODevice::ReadOnly);
    std::vector<long long> ids;
    while (!stream.atEnd()) {
        int row = 0;
        int column = 0;
        QMap<int, QVariant> roles;
        stream >> row >> column >> roles;
        if (stream.status() != QDataStream::Ok) return {};
        ids.push_back(roles.value(Qt::UserRole).toLongLong());
    }
    return ids;
}

// A drop counts as the tree's own when it carries exactly the selected folder in the tree's
// item format and comes from the tree itself or from no widget of this program (the drag of a
// node starts at the selected one); drops from any other widget move nothing.
bool IsOwnFolderDrop(TFrmZel& form, const QDropEvent& drop) {
    if (drop.source() != nullptr && drop.source() != form.TreeView1) return false;
    const long long selected = form.SelectedFolderId();
    return selected != 0 &&
           DraggedFolderIds(*form.TreeView1, drop.mimeData()) == std::vector<long long>{selected};
}

// Notes, before the tree handles a mouse press, whether it lands on the folder selected
// already: the press itself selects, so afterwards that cannot be told.
class PressHook : public QObject {
  public:
    PressHook(QObject* owner, std::function<void(QPoint)> handler)
        : QObject(owner), handler_(std::move(handler)) {}

    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonPress)
            handler_(static_cast<QMouseEvent*>(event)->position().toPoint());
        return false;
    }

  private:
    std::function<void(QPoint)> handler_;
};

}  // namespace

void TFrmZel::ConnectFolderTree() {
    TreeView1->setDragDropMode(QAbstractItemView::DragDrop);
    TreeView1->viewport()->setAcceptDrops(true);
    TreeView1->viewport()->installEventFilter(new zel::ui::FolderDropFilter(
        TreeView1, [this](const QDropEvent& drop) { return IsOwnFolderDrop(*this, drop); },
        [this](QTreeWidgetItem* target) { TreeView1DragDrop(target); }));
    TreeView1->setItemDelegate(new zel::ui::FolderNameDelegate(
        TreeView1,
        [this](long long id, const std::string& name) { zel::RenameFolder(DM1, id, name); }));
    // The selection, not the current item: a mouse press moves the current item before it
    // selects, so at currentItemChanged the clicked folder is not selected yet.
    connect(TreeView1, &QTreeWidget::itemSelectionChanged, this,
            Guarded([this] { TreeView1Change(); }));
    TreeView1->viewport()->installEventFilter(new PressHook(this, [this](QPoint at) {
        QTreeWidgetItem* item = TreeView1->itemAt(at);
        PressedSelectedFolder =
            item != nullptr && item == SelectedFolderItem() ? zel::ui::FolderIdOf(item) : 0;
    }));
    connect(TreeView1, &QTreeWidget::itemClicked, this,
            Guarded([this](QTreeWidgetItem* item, int) { TreeView1Click(item); }));
    connect(TreeView1, &QTreeWidget::itemChanged, this,
            Guarded([this](QTreeWidgetItem* item, int) { TreeView1Edited(item); }));
    for (auto [action, handler] :
         {std::pair<QAction*, void (TFrmZel::*)()>{popNewdir, &TFrmZel::popNewdirClick},
          {popDeldir, &TFrmZel::popDeldirClick},
          {popRendir, &TFrmZel::popRendirClick},
          {popToroot, &TFrmZel::popTorootClick},
          {popAllFilter, &TFrmZel::popAllFilterClick},
          {mnSetFilter, &TFrmZel::mnSetFilterClick}}) {
        action->setEnabled(true);
        connect(action, &QAction::triggered, this,
                Guarded([this, handler = handler] { (this->*handler)(); }));
    }
}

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
    TreeView1->setCurrentItem(nullptr);
}

long long TFrmZel::SelectedFolderId() const {
    const QTreeWidgetItem* item = TreeView1->currentItem();
    return item != nullptr && item->isSelected() ? zel::ui::FolderIdOf(item) : 0;
}

QTreeWidgetItem* TFrmZel::SelectedFolderItem() const {
    QTreeWidgetItem* item = TreeView1->currentItem();
    return item != nullptr && item->isSelected() ? item : nullptr;
}

void TFrmZel::TreeView1Change() { RefreshMailList(false); }

void TFrmZel::TreeView1Click(QTreeWidgetItem* item) {
    const long long pressed = std::exchange(PressedSelectedFolder, 0);
    if (pressed != 0 && pressed == zel::ui::FolderIdOf(item) && item == SelectedFolderItem())
        RefreshMailList(false);
}

// A label changed other than through the in-place editor, which stores a name itself.
void TFrmZel::TreeView1Edited(QTreeWidgetItem* item) {
    zel::RenameFolder(DM1, zel::ui::FolderIdOf(item), S(item->text(0)));
}

void TFrmZel::TreeView1DragDrop(QTreeWidgetItem* target) {
    QTreeWidgetItem* dragged = SelectedFolderItem();
    const long long id = zel::ui::FolderIdOf(dragged);
    if (target == nullptr || id == 0 || target == dragged) return;
    if (zel::ui::IsBelow(target, dragged)) return;  // a folder cannot go below itself
    zel::MoveFolderUnder(DM1, id, zel::ui::FolderIdOf(target));
    const QSignalBlocker quiet(TreeView1);
    TreeView1->setCurrentItem(zel::ui::MoveItemUnder(TreeView1, dragged, target));
}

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
    TreeView1->editItem(item, 0);
}

void TFrmZel::popDeldirClick() {
    QTreeWidgetItem* item = SelectedFolderItem();
    if (item == nullptr) return;
    const long long id = zel::ui::FolderIdOf(item);
    if (zel::IsFixedFolder(id)) {
        zel::ui::MessageBox(zel::text::kCannotDelete, "");
        return;
    }
    if (zel::ui::MessageBox(zel::text::DeleteQuestion(S(item->text(0))), zel::text::kConfirmCaption,
                            zel::ui::MsgButtons::OkCancel) != zel::ui::MsgResult::Ok)
        return;
    zel::DeleteFolder(DM1, id);
    {
        // The view makes a neighbour current when the selected node goes; deleting a folder
        // lists no other one. The store moved the sub-folders up to the parent.
        const QSignalBlocker quiet(TreeView1);
        QTreeWidgetItem* parent = item->parent();
        for (QTreeWidgetItem* child : item->takeChildren()) {
            if (parent)
                parent->addChild(child);
            else
                TreeView1->addTopLevelItem(child);
        }
        delete item;
        TreeView1->selectionModel()->clear();
    }
    // Nothing is selected now: the list and the body pane show nothing either.
    ClientDataSet1->SetRows(zel::RowSet());
    DBMemo1->clear();
    SetStatusText("");
}

void TFrmZel::popRendirClick() {
    if (QTreeWidgetItem* item = SelectedFolderItem()) TreeView1->editItem(item, 0);
}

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
        popAllFilter->setChecked(!on);
        return;
    }
    zel::SetFolderAllFilter(DM1, id, on);
    RefreshMailList(false);
}

void TFrmZel::mnSetFilterClick() {
    QTreeWidgetItem* item = SelectedFolderItem();
    if (item == nullptr || ::FrmMemo == nullptr) return;
    FilterFolderId = zel::ui::FolderIdOf(item);
    const std::optional<std::string> filter = zel::ReadFolderFilter(DM1, FilterFolderId);
    if (!filter) return;
    MemoMode = zel::MemoMode::FolderFilter;
    ::FrmMemo->Open(zel::text::FolderFilterCaption(S(item->text(0))), *filter);
}
