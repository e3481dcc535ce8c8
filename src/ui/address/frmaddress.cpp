/*
 * The address book window: a folder tree on the left, and a filter field over the selected
 * folder's entries on the right. The constructor builds both panes and their two context menus,
 * then restores size, position, pane widths, fonts and columns from the main window's settings.
 * Showing the window loads the folder tree, and a change of tree selection lists that folder's
 * entries through LoadAddressList. Every folder or entry command writes to the store through
 * frmZel_.DM1 first and then updates the tree or the list. Pick runs the same window modal with
 * AddressBookMode 1, and Button1Click then fills PickedAddresses. ConnectAddressBook hooks
 * SaveLayout into the main window's layout saving.
 */
#include "ui/address/frmaddress.h"

#include <QAction>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QResizeEvent>
#include <QShowEvent>
#include <QSplitter>
#include <QTableView>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "core/address/address_list_model.h"
#include "core/browse/column_edit.h"
#include "core/qtext.h"
#include "core/settings/settings_keys.h"
#include "core/store/tdm1.h"
#include "core/texts.h"
#include "ui/address/frminputad.h"
#include "ui/main/foldertree.h"
#include "ui/main/frmzel.h"
#include "ui/settings/frmcoledit.h"
#include "ui/shared/errors.h"
#include "ui/shared/fonts.h"
#include "ui/shared/msgbox.h"
#include "ui/shared/panefont.h"

namespace keys = zel::keys;
using zel::Q;
using zel::S;
using zel::ui::Guarded;

// The global that other code reaches the book through; the destructor resets it only when it
// points at this instance.
TFrmAddress* FrmAddress = nullptr;

namespace {

// The button is centred in this fixed-height panel: (27 - 23) / 2 puts it 2 pixels from the top.
constexpr int kPanelHeight = 27;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 23;
constexpr int kButtonGap = 3;  // from the right edge
// Tree width used when no stored width exists.
constexpr int kTreeWidth = 121;

}  // namespace

// Qt::Window gives a top-level window of its own while the main window stays its parent; frmZel_
// is a reference, so the main window must outlive this dialog.
TFrmAddress::TFrmAddress(TFrmZel& frmZel) : QDialog(&frmZel, Qt::Window), frmZel_(frmZel) {
    setObjectName(QStringLiteral("FrmAddress"));
    setWindowTitle(QStringLiteral("ｱﾄﾞﾚｽ帳"));
    setFont(zel::ui::PGothicFont(9));
    setSizeGripEnabled(true);
    resize(480, 320);

    TreeView1 = new QTreeWidget;
    TreeView1->setObjectName(QStringLiteral("TreeView1"));
    TreeView1->setHeaderHidden(true);
    TreeView1->setSelectionMode(QAbstractItemView::SingleSelection);
    TreeView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TreeView1->setDragEnabled(true);
    TreeView1->setDragDropMode(QAbstractItemView::DragDrop);
    // Drops arrive on the viewport, so the viewport must accept them for the filter below to see
    // them.
    TreeView1->viewport()->setAcceptDrops(true);
    // Only the tree's own nodes are filed by a drop.
    TreeView1->viewport()->installEventFilter(new zel::ui::FolderDropFilter(
        TreeView1, [this](const QDropEvent& drop) { return drop.source() == TreeView1; },
        [this](QTreeWidgetItem* target) { TreeView1DragDrop(target); }));
    // The delegate writes an in-place edit of a folder name to the store by folder id;
    // popRendirClick and popNewdirClick start such edits through editItem.
    TreeView1->setItemDelegate(
        new zel::ui::FolderNameDelegate(TreeView1, [this](long long id, const std::string& name) {
            zel::RenameAddressFolder(frmZel_.DM1, id, name);
        }));
    TreeView1->setContextMenuPolicy(Qt::CustomContextMenu);

    // The model is parented to the dialog; DBGrid1 and the delete, cut and pick commands address
    // it by row index.
    ClientDataSet2 = new zel::AddressListModel(this);
    EdtFilter = new QLineEdit;
    EdtFilter->setObjectName(QStringLiteral("EdtFilter"));
    EdtFilter->setPlaceholderText(QStringLiteral("検索"));
    EdtFilter->setClearButtonEnabled(true);
    DBGrid1 = new QTableView;
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setModel(ClientDataSet2);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->verticalHeader()->hide();
    DBGrid1->verticalHeader()->setDefaultSectionSize(18);
    DBGrid1->setContextMenuPolicy(Qt::CustomContextMenu);

    auto* right = new QWidget;
    auto* rightColumn = new QVBoxLayout(right);
    rightColumn->setContentsMargins(0, 0, 0, 0);
    rightColumn->setSpacing(2);
    rightColumn->addWidget(EdtFilter);
    rightColumn->addWidget(DBGrid1, 1);

    Splitter1 = new QSplitter(Qt::Horizontal);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Splitter1->addWidget(TreeView1);
    Splitter1->addWidget(right);
    Splitter1->setStretchFactor(1, 1);
    Splitter1->setChildrenCollapsible(false);

    Panel1 = new QWidget;
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(kPanelHeight);
    Button1 = new QPushButton(QStringLiteral("&Close"), Panel1);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setAutoDefault(false);
    Button1->resize(kButtonWidth, kButtonHeight);

    // The splitter takes all the stretch, and the panel keeps its fixed height at the bottom.
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(Splitter1, 1);
    column->addWidget(Panel1);

    // Menu keys act only while their pane has the focus (Del in the tree deletes a folder, in
    // the list entries; never in the label editor or the filter field).
    const auto action = [this](QWidget* pane, const char* name, const QString& caption,
                               const QList<QKeySequence>& keys = {}) {
        // Each action is owned by the dialog but added to one pane, so its key only fires while
        // that pane has the focus; that lets both panes use Delete and Ctrl+V for different
        // actions.
        auto* a = new QAction(caption, this);
        a->setObjectName(QString::fromLatin1(name));
        a->setShortcuts(keys);
        a->setShortcutContext(Qt::WidgetShortcut);
        pane->addAction(a);
        return a;
    };
    popNewdir = action(TreeView1, "popNewdir", QStringLiteral("新規ﾃﾞｨﾚｸﾄﾘ(&N)"));
    popDeldir = action(TreeView1, "popDeldir", QStringLiteral("ﾃﾞｨﾚｸﾄﾘ削除(&D)"),
                       {QKeySequence(Qt::Key_Delete)});
    popRendir =
        action(TreeView1, "popRendir", QStringLiteral("名前変更(&R)"), {QKeySequence(Qt::Key_F2)});
    popToroot = action(TreeView1, "popToroot", QStringLiteral("ﾙｰﾄに移動"));
    // Ctrl+V in the tree and Ctrl+V in the list both reach popPasteClick, so either one moves the
    // cut entries into the selected folder.
    popPaste2 = action(TreeView1, "popPaste2", QStringLiteral("ﾍﾟｰｽﾄ(&V)"),
                       {QKeySequence(Qt::CTRL | Qt::Key_V)});
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    PopupMenu1->addActions({popNewdir, popDeldir, popRendir, popToroot, popPaste2});

    popNew = action(DBGrid1, "popNew", QStringLiteral("新規ｱﾄﾞﾚｽ(&N)"),
                    {QKeySequence(Qt::CTRL | Qt::Key_N)});
    popEdit = action(DBGrid1, "popEdit", QStringLiteral("編集(&E)"),
                     {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)});
    popDel = action(DBGrid1, "popDel", QStringLiteral("削除(&D)"), {QKeySequence(Qt::Key_Delete)});
    popCut =
        action(DBGrid1, "popCut", QStringLiteral("ｶｯﾄ(&C)"), {QKeySequence(Qt::CTRL | Qt::Key_X)});
    popPaste = action(DBGrid1, "popPaste", QStringLiteral("ﾍﾟｰｽﾄ(&P)"),
                      {QKeySequence(Qt::CTRL | Qt::Key_V)});
    mnSelectall = action(DBGrid1, "mnSelectall", QStringLiteral("全て選択(&A)"),
                         {QKeySequence(Qt::CTRL | Qt::Key_A)});
    popEditAdCol = action(DBGrid1, "popEditAdCol", QStringLiteral("表示ｶﾗﾑ編集"));
    PopupMenu2 = new QMenu(this);
    PopupMenu2->setObjectName(QStringLiteral("PopupMenu2"));
    PopupMenu2->addActions({popNew, popEdit, popDel, popCut, popPaste, mnSelectall});
    PopupMenu2->addSeparator();
    PopupMenu2->addAction(popEditAdCol);
    // Paste starts disabled; only popCutClick enables it, and popPasteClick disables it again.
    EnablePaste(false);

    // Pairs each action with a member-function pointer. The pointer is copied into the lambda as
    // h, because the loop variable ends with each pass.
    for (auto [a, handler] :
         {std::pair<QAction*, void (TFrmAddress::*)()>{popNewdir, &TFrmAddress::popNewdirClick},
          {popDeldir, &TFrmAddress::popDeldirClick},
          {popRendir, &TFrmAddress::popRendirClick},
          {popToroot, &TFrmAddress::popTorootClick},
          {popPaste2, &TFrmAddress::popPasteClick},
          {popNew, &TFrmAddress::popNewClick},
          {popEdit, &TFrmAddress::popEditClick},
          {popDel, &TFrmAddress::popDelClick},
          {popCut, &TFrmAddress::popCutClick},
          {popPaste, &TFrmAddress::popPasteClick},
          {mnSelectall, &TFrmAddress::mnSelectallClick},
          {popEditAdCol, &TFrmAddress::popEditAdColClick}})
        connect(a, &QAction::triggered, this, Guarded([this, h = handler] { (this->*h)(); }));
    connect(Button1, &QPushButton::clicked, this, Guarded([this] { Button1Click(); }));
    connect(DBGrid1, &QTableView::doubleClicked, this, Guarded([this] { DBGrid1DblClick(); }));
    // Every selection change reloads the list, which is why the code that rebuilds or moves tree
    // nodes holds a QSignalBlocker.
    connect(TreeView1, &QTreeWidget::itemSelectionChanged, this,
            Guarded([this] { LoadAddressList(); }));
    // Filtering only passes the text, as bytes, to the model; the store is not queried again.
    connect(EdtFilter, &QLineEdit::textChanged, this,
            Guarded([this](const QString& text) { ClientDataSet2->SetFilter(S(text)); }));
    // A right click selects the node under the mouse before the menu opens.
    connect(TreeView1, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // A right click on empty space keeps the current selection, and the menu still opens.
        if (QTreeWidgetItem* item = TreeView1->itemAt(at)) TreeView1->setCurrentItem(item);
        PopupMenu1->popup(TreeView1->viewport()->mapToGlobal(at));
    });
    connect(DBGrid1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupMenu2->popup(DBGrid1->viewport()->mapToGlobal(at)); });

    const zel::Settings& s = frmZel_.Settings;
    int treeWidth = kTreeWidth;
    // An AdWidth value marks a saved geometry; each of the other keys then falls back on its own
    // to the current size, position or default.
    if (!s.Get(keys::AdWidth).empty()) {
        resize(*s.GetInt(keys::AdWidth), s.GetInt(keys::AdHeight).value_or(height()));
        move(s.GetInt(keys::AdLeft).value_or(x()), s.GetInt(keys::AdTop).value_or(y()));
        treeWidth = s.GetInt(keys::AdFrmBodyW).value_or(treeWidth);
        // The list height is not applied to the layout; it is only kept so SaveLayout can write it
        // back if the window is never shown.
        listHeight_ = s.GetInt(keys::AdFrmBodyH).value_or(0);
    }
    // Splits the current width, for example 480 with a 121-pixel tree gives {121, 359}; std::max
    // keeps the right pane at least 1 pixel wide.
    Splitter1->setSizes({treeWidth, std::max(1, width() - treeWidth)});
    treeWidth_ = treeWidth;
    // LoadFolderTree reselects this folder at the first opening when it still exists.
    lastFolderId_ = s.GetInt(keys::AdFolder).value_or(0);
    // The address book's panes look like the main window's tree and list.
    const auto font = [&s](keys::Key key, QWidget* pane, const QWidget* mainPane) {
        // A stored font wins; otherwise the pane copies the main window's matching pane, and
        // without that pane it keeps the dialog's font.
        if (const auto stored = s.GetFont(key))
            zel::ui::ApplyFontSpec(pane, *stored);
        else if (mainPane)
            zel::ui::ApplyFontSpec(pane, zel::ui::PaneFontSpec(mainPane));
    };
    font(keys::TreeFont, TreeView1, frmZel_.TreeView1);
    font(keys::DBMailGridFont, DBGrid1, frmZel_.DBGrid1);
    SetupAddressColumns();
    // Places Button1 for the initial width; resizeEvent repeats this on every later resize.
    FormResize();
}

TFrmAddress::~TFrmAddress() {
    if (::FrmAddress == this) ::FrmAddress = nullptr;
}

void TFrmAddress::SetupAddressColumns() {
    const zel::Settings& s = frmZel_.Settings;
    // Column i of the model is header section i, so the widths are applied by the same index.
    ClientDataSet2->SetColumns(s.Get(keys::ColAddress), s.Get(keys::ColAddressSize));
    const std::vector<zel::MailColumn>& columns = ClientDataSet2->Columns();
    for (std::size_t i = 0; i < columns.size(); ++i)
        DBGrid1->horizontalHeader()->resizeSection(static_cast<int>(i), columns[i].width);
}

bool TFrmAddress::Pick(QWidget* over) {
    // An open browsing window is hidden first so that the same dialog can run modal through exec.
    const bool browsing = isVisible();
    if (browsing) hide();
    // Must be set before exec, because showEvent picks the button text "&Ok" from it.
    AddressBookMode = 1;
    const int result = exec();
    AddressBookMode = 0;
    if (browsing) ShowBrowsing();
    if (over) over->activateWindow();
    // Only Button1Click's accept() yields Accepted; Close, Escape and the window's close button
    // all give false.
    return result == QDialog::Accepted;
}

void TFrmAddress::ShowBrowsing() {
    AddressBookMode = 0;
    show();
    raise();
    activateWindow();
}

void TFrmAddress::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (event->spontaneous()) return;  // a restore from the task bar, not an opening
    // shown_ lets hideEvent know the panes have real sizes to record.
    shown_ = true;
    Button1->setText(AddressBookMode == 1 ? QStringLiteral("&Ok") : QStringLiteral("&Close"));
    zel::ui::RunCommand([this] {
        LoadFolderTree();
        // When a folder was reselected, LoadFolderTree's setCurrentItem has already listed it.
        // Otherwise the stored SQLQuery4 runs again; on a store error the list is emptied and an
        // error box is shown.
        if (SelectedFolderId() != 0) return;  // listed by the selection
        // No folder to show: the list's last statement again (at first folder 0).
        try {
            ClientDataSet2->SetEntries(zel::LoadAddresses(frmZel_.DM1, frmZel_.DM1.SQLQuery4));
        } catch (const zel::ZelError& e) {
            ClientDataSet2->SetEntries({});
            zel::ui::MessageBox(zel::text::FilterErrorMessage(e.what()), zel::text::kErrorCaption);
        }
    });
}

void TFrmAddress::hideEvent(QHideEvent* event) {
    QDialog::hideEvent(event);
    // A spontaneous hide, such as a minimise, keeps the sizes and the list.
    if (event->spontaneous()) return;
    // Before the first layout the widget sizes mean nothing, so the cached values from the
    // settings are kept.
    if (shown_) {
        treeWidth_ = TreeView1->width();
        listHeight_ = DBGrid1->height();
    }
    // Every real hide drops the entries; the next showEvent loads them again.
    ClientDataSet2->SetEntries({});
}

void TFrmAddress::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    FormResize();
}

void TFrmAddress::FormResize() {
    // Right-aligns the button: at width 480 it goes to x = 480 - 75 - 3 = 402, y = 2.
    Button1->move(width() - Button1->width() - kButtonGap, (kPanelHeight - kButtonHeight) / 2);
}

void TFrmAddress::SaveLayout(zel::SavedLayout& layout) const {
    layout.address = zel::WindowRect{x(), y(), width(), height()};
    // A visible window reports its live pane sizes; a hidden one reports the sizes cached at
    // hideEvent or at construction.
    const bool live = isVisible();
    layout.adFrmBodyW = live ? TreeView1->width() : treeWidth_;
    // With the window hidden and no known height, adFrmBodyH is left as the caller had it.
    if (live || listHeight_ > 0) layout.adFrmBodyH = live ? DBGrid1->height() : listHeight_;
    std::vector<std::string> fields, widths;
    const std::vector<zel::MailColumn>& columns = ClientDataSet2->Columns();
    // Widths come from the header, so widths the user dragged are saved, not the model's stored
    // ones.
    for (std::size_t i = 0; i < columns.size(); ++i) {
        fields.push_back(columns[i].field);
        widths.push_back(
            std::to_string(DBGrid1->horizontalHeader()->sectionSize(static_cast<int>(i))));
    }
    std::string f, w;
    // Joins both lists with '|'; for example, fields a and b with widths 120 and 80 give "a|b" and
    // "120|80".
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) {
            f += '|';
            w += '|';
        }
        f += fields[i];
        w += widths[i];
    }
    layout.colAddress = f;
    layout.colAddressSize = w;
}

// ---- Folder tree ----

void TFrmAddress::LoadFolderTree() {
    // Prefers the folder selected now and falls back to the one listed last.
    long long keep = SelectedFolderId() != 0 ? SelectedFolderId() : lastFolderId_;
    QTreeWidgetItem* again = nullptr;
    {
        // Blocks selection signals so that clearing and rebuilding the tree does not list folders
        // along the way.
        const QSignalBlocker quiet(TreeView1);
        TreeView1->clear();
        zel::FolderTree tree = zel::LoadAddressFolders(frmZel_.DM1);
        // A nonzero id from EnsureAddressFolder means a folder was made; it becomes the one to
        // select, and the tree is read again.
        if (tree.nodes.empty()) {
            // A first folder, so that "新規ｱﾄﾞﾚｽ" has a place for the entry.
            if (const long long made =
                    zel::EnsureAddressFolder(frmZel_.DM1, zel::text::kFirstAddressFolder)) {
                keep = made;
                tree = zel::LoadAddressFolders(frmZel_.DM1);
            }
        }
        // items follows the order of tree.nodes, and node.parent is an index into it, so a parent
        // must come before its children in nodes.
        std::vector<QTreeWidgetItem*> items(tree.nodes.size());
        for (std::size_t i = 0; i < tree.nodes.size(); ++i) {
            const zel::FolderNode& node = tree.nodes[i];
            items[i] = zel::ui::NewFolderItem(node.id, node.name);
            if (node.parent < 0)
                TreeView1->addTopLevelItem(items[i]);
            else
                items[static_cast<std::size_t>(node.parent)]->addChild(items[i]);
            // When ids repeat, the first matching node is chosen.
            if (node.id == keep && again == nullptr) again = items[i];
        }
        TreeView1->expandAll();
        // Clearing the current item while blocked makes the later setCurrentItem a real change
        // that emits the selection signal.
        TreeView1->setCurrentItem(nullptr);
    }
    // Outside the blocker, so this lists the folder once. If the folder is gone, nothing is
    // selected and the list is left as it was.
    if (again != nullptr) TreeView1->setCurrentItem(again);  // lists it
}

long long TFrmAddress::SelectedFolderId() const {
    return zel::ui::FolderIdOf(SelectedFolderItem());
}

QTreeWidgetItem* TFrmAddress::SelectedFolderItem() const {
    QTreeWidgetItem* item = TreeView1->currentItem();
    // A current item that is not selected, as after clearSelection, counts as no folder.
    return item != nullptr && item->isSelected() ? item : nullptr;
}

void TFrmAddress::LoadAddressList() {
    const long long id = SelectedFolderId();
    // With no folder selected, the query, lastFolderId_ and AdFolder are all left unchanged.
    if (id == 0) return;
    zel::TDM1& dm = frmZel_.DM1;
    // The query is kept on DM1 so showEvent can run it again. AdFolder is saved before loading, so
    // a failed load still remembers the folder.
    dm.SQLQuery4 = zel::address_sql::ListQuery(id);
    lastFolderId_ = id;
    frmZel_.Settings.Set(keys::AdFolder, std::to_string(id));
    try {
        ClientDataSet2->SetEntries(zel::LoadAddresses(dm, dm.SQLQuery4));
    } catch (const zel::ZelError& e) {
        ClientDataSet2->SetEntries({});
        zel::ui::MessageBox(zel::text::FilterErrorMessage(e.what()), zel::text::kErrorCaption);
        return;
    }
    // Drops row selections left over from the previous folder's rows.
    DBGrid1->clearSelection();
}

void TFrmAddress::TreeView1DragDrop(QTreeWidgetItem* target) {
    QTreeWidgetItem* dragged = SelectedFolderItem();
    const long long id = zel::ui::FolderIdOf(dragged);
    // Does nothing when there is no target, nothing is dragged, or the node is dropped on itself.
    if (target == nullptr || id == 0 || target == dragged) return;
    // A move below itself or its own descendant would make a cycle.
    if (zel::ui::IsBelow(target, dragged)) return;  // a folder cannot go below itself
    // The store moves first. The tree node then moves with signals still blocked up to the
    // function's end, so the list is not reloaded and keeps the moved folder's unchanged entries.
    zel::MoveAddressFolderUnder(frmZel_.DM1, id, zel::ui::FolderIdOf(target));
    const QSignalBlocker quiet(TreeView1);
    QTreeWidgetItem* moved = zel::ui::MoveItemUnder(TreeView1, dragged, target);
    target->setExpanded(true);
    TreeView1->setCurrentItem(moved);
}

void TFrmAddress::popNewdirClick() {
    QTreeWidgetItem* parent = SelectedFolderItem();
    // With no selection the parent id is taken from a null item, so the new folder goes at the top
    // level; an empty result means nothing was created.
    const std::optional<long long> id =
        zel::CreateAddressFolder(frmZel_.DM1, zel::ui::FolderIdOf(parent));
    if (!id) return;
    // Starts with a name built from the id, for example id 12 gives "New12"; the edit opened below
    // lets the delegate store the real name.
    QTreeWidgetItem* item = zel::ui::NewFolderItem(*id, "New" + std::to_string(*id));
    {
        const QSignalBlocker quiet(TreeView1);
        if (parent) {
            parent->addChild(item);
            parent->setExpanded(true);
        } else {
            TreeView1->addTopLevelItem(item);
        }
    }
    // Outside the blocker, so the selection change lists the new folder.
    TreeView1->setCurrentItem(item);  // lists the new, empty folder
    TreeView1->editItem(item, 0);
}

void TFrmAddress::popDeldirClick() {
    QTreeWidgetItem* item = SelectedFolderItem();
    if (item == nullptr) return;
    // Cancel leaves the store and the tree as they are.
    if (zel::ui::MessageBox(zel::text::DeleteQuestion(S(item->text(0))), zel::text::kConfirmCaption,
                            zel::ui::MsgButtons::OkCancel) != zel::ui::MsgResult::Ok)
        return;
    zel::DeleteAddressFolder(frmZel_.DM1, zel::ui::FolderIdOf(item));
    // Resetting lastFolderId_ and the current item keeps LoadFolderTree from looking for the
    // deleted folder.
    lastFolderId_ = 0;
    {
        const QSignalBlocker quiet(TreeView1);
        TreeView1->setCurrentItem(nullptr);
    }
    LoadFolderTree();  // the sub-folders now hang under the deleted folder's parent
    // No folder is reselected after the reload, so the list is emptied here.
    ClientDataSet2->SetEntries({});
}

void TFrmAddress::popRendirClick() {
    if (QTreeWidgetItem* item = SelectedFolderItem()) TreeView1->editItem(item, 0);
}

void TFrmAddress::popTorootClick() {
    QTreeWidgetItem* item = SelectedFolderItem();
    if (item == nullptr) return;
    // The store moves first; the reload then keeps this folder selected through SelectedFolderId.
    zel::MoveAddressFolderToTop(frmZel_.DM1, zel::ui::FolderIdOf(item));
    LoadFolderTree();
}

void TFrmAddress::EnablePaste(bool on) {
    popPaste->setEnabled(on);
    popPaste2->setEnabled(on);
}

void TFrmAddress::popPasteClick() {
    const long long id = SelectedFolderId();
    // Pasting needs both a target folder and cut ids.
    if (id == 0 || AddressClipboard.empty()) return;
    zel::MoveAddresses(frmZel_.DM1, id, AddressClipboard);
    // One cut feeds one paste; the ids are dropped after the move.
    AddressClipboard.clear();
    EnablePaste(false);
    LoadAddressList();
}

// ---- Entry list ----

std::vector<int> TFrmAddress::SelectedRows() const {
    std::vector<int> rows;
    for (const QModelIndex& index : DBGrid1->selectionModel()->selectedRows())
        rows.push_back(index.row());
    // selectedRows comes in selection order; sorting gives list order, which TakeOut and
    // PickedAddressText receive.
    std::sort(rows.begin(), rows.end());
    return rows;
}

int TFrmAddress::CurrentRow() const {
    const QModelIndex index = DBGrid1->currentIndex();
    // A row past the model's end, as after TakeOut shrank it, counts as none (-1).
    return index.isValid() && index.row() < ClientDataSet2->RowCount() ? index.row() : -1;
}

bool TFrmAddress::EditEntry(const QString& caption, zel::AddressEntry& entry) {
    // Without the entry dialog the command does nothing.
    if (::FrmInputAd == nullptr) return false;
    ::FrmInputAd->Fill(entry);
    if (::FrmInputAd->ShowModal(caption) != QDialog::Accepted) return false;
    // Only the fields are taken back, so the entry's other members such as u_id still name the
    // same stored row for UpdateAddress.
    entry.fields = ::FrmInputAd->Entry().fields;
    return true;
}

void TFrmAddress::popNewClick() {
    const long long folder = SelectedFolderId();
    if (folder == 0) return;
    zel::AddressEntry entry;
    if (!EditEntry(QStringLiteral("新規"), entry)) return;
    zel::InsertAddress(frmZel_.DM1, folder, entry);
    LoadAddressList();
}

void TFrmAddress::popEditClick() {
    const int row = CurrentRow();
    // Editing needs a selected folder and a current row.
    if (SelectedFolderId() == 0 || row < 0) return;
    zel::AddressEntry entry = ClientDataSet2->Entry(row);
    if (!EditEntry(QStringLiteral("編集"), entry)) return;
    zel::UpdateAddress(frmZel_.DM1, entry);
    LoadAddressList();
}

void TFrmAddress::popDelClick() {
    const std::vector<int> rows = SelectedRows();
    if (rows.empty()) return;
    std::vector<std::int64_t> ids;
    // The ids are read before the confirm box, while the row indexes still match the model.
    for (int row : rows) ids.push_back(ClientDataSet2->Entry(row).u_id);
    if (zel::ui::MessageBox(zel::text::kAddressDeleteQuestion, zel::text::kConfirmCaption,
                            zel::ui::MsgButtons::OkCancel) != zel::ui::MsgResult::Ok)
        return;
    zel::DeleteAddresses(frmZel_.DM1, ids);
    // Removes the rows from the model directly, without reloading, so the filter and scroll
    // position stay.
    ClientDataSet2->TakeOut(rows);
}

void TFrmAddress::popCutClick() {
    const std::vector<int> rows = SelectedRows();
    if (rows.empty()) return;
    // A new cut replaces earlier unpasted ids. The store is not touched, so the entries stay in
    // their old folder until pasted and return when that folder is listed again.
    AddressClipboard.clear();
    for (int row : rows) AddressClipboard.push_back(ClientDataSet2->Entry(row).u_id);
    ClientDataSet2->TakeOut(rows);
    EnablePaste(true);
}

void TFrmAddress::mnSelectallClick() { DBGrid1->selectAll(); }

void TFrmAddress::popEditAdColClick() {
    if (::FrmColEdit == nullptr) return;
    std::vector<zel::MailColumn> current = ClientDataSet2->Columns();
    // The editor starts from the header's current widths rather than the stored ones.
    for (std::size_t i = 0; i < current.size(); ++i)
        current[i].width = DBGrid1->horizontalHeader()->sectionSize(static_cast<int>(i));
    ::FrmColEdit->Fill(zel::AddressColumnChoices(), current);
    if (::FrmColEdit->ShowModal() != QDialog::Accepted) return;
    const zel::ColumnLists lists = ::FrmColEdit->Lists();
    // The settings are written to the file before the columns are rebuilt from them.
    frmZel_.Settings.Set(keys::ColAddress, lists.fields);
    frmZel_.Settings.Set(keys::ColAddressSize, lists.widths);
    frmZel_.WriteSettingsFile();
    SetupAddressColumns();
}

void TFrmAddress::DBGrid1DblClick() {
    // In picking mode a double click picks the selection; in browsing mode it edits the current
    // row.
    if (AddressBookMode == 1)
        Button1Click();
    else
        popEditClick();
}

void TFrmAddress::Button1Click() {
    if (AddressBookMode != 1) {
        // Browsing closes with Rejected, which hides the dialog and runs hideEvent.
        done(QDialog::Rejected);
        return;
    }
    // Cleared first: with nothing selected the pick stays empty and the dialog stays open.
    PickedAddresses.clear();
    const std::vector<int> rows = SelectedRows();
    if (rows.empty()) return;
    std::vector<const zel::AddressEntry*> entries;
    // The pointers point into the model and are used at once, before anything can change its rows.
    for (int row : rows) entries.push_back(&ClientDataSet2->Entry(row));
    PickedAddresses = zel::PickedAddressText(entries);
    accept();
}

namespace zel::ui {

void ConnectAddressBook(TFrmZel& frmZel, TFrmAddress& frmAddress) {
    // The menu item is enabled and connected here. The layout callback captures frmAddress by
    // reference, so the book must live as long as the main window may call it.
    frmZel.mnAddress->setEnabled(true);
    QObject::connect(frmZel.mnAddress, &QAction::triggered, &frmAddress,
                     Guarded([&frmAddress] { frmAddress.ShowBrowsing(); }));
    frmZel.LayoutParts.push_back(
        [&frmAddress](zel::SavedLayout& layout) { frmAddress.SaveLayout(layout); });
}

}  // namespace zel::ui
