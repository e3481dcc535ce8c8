#pragma once
// FrmAddress: the address book "ｱﾄﾞﾚｽ帳". The folder tree (table ad_dir) at the left, a filter
// field and the entries of the selected folder (table address) at the right, one button at
// the bottom. The same window browses (shown modeless from the main menu, AddressBookMode 0,
// button "&Close") and picks recipients for the editor (run modal by Pick, AddressBookMode 1,
// button "&Ok"). The work against the store is in core/address/address_book.h; every command
// changes the store first and then the tree or the list.

#include <QDialog>
#include <cstdint>
#include <string>
#include <vector>

#include "core/address/address_book.h"
#include "core/settings/zel_ini.h"

class QAction;
class QLineEdit;
class QMenu;
class QPushButton;
class QSplitter;
class QTableView;
class QTreeWidget;
class QTreeWidgetItem;
class TFrmZel;
namespace zel {
class AddressListModel;
}

class TFrmAddress : public QDialog {
    Q_OBJECT
  public:
    // Size, position, tree width, fonts (TreeFont for the tree, DBMailGridFont for the list)
    // and the list's columns (ColAddress, ColAddressSize) from the main window's settings; a
    // value that cannot be converted throws ZelError. Owned by frmZel.
    explicit TFrmAddress(TFrmZel& frmZel);
    ~TFrmAddress() override;

    // 0: browsing, 1: picking; the caller sets it before showing the window.
    int AddressBookMode = 0;
    // The recipients of the last pick (Shift_JIS): "name <email>" per entry (the name quoted
    // when it holds a comma, "@" and the like: PickedAddressText), the e-mail address alone
    // for an entry without a name, joined by ", ".
    std::string PickedAddresses;
    // The ids of the entries cut and not pasted yet; kept from one opening to the next.
    std::vector<std::int64_t> AddressClipboard;

    // Runs the window modal in picking mode. True when it closed with OK; PickedAddresses
    // then holds the picked recipients. A browsing window that is open is closed first and
    // opened again for browsing afterwards. over: the window that gets the focus back.
    bool Pick(QWidget* over);
    // Shows the window modeless for browsing (the main menu's "ｱﾄﾞﾚｽ帳(&B)").
    void ShowBrowsing();

    // Builds the list's columns again from ColAddress and ColAddressSize.
    void SetupAddressColumns();
    // Loads the folder tree again; the folder selected before (at an opening, the one listed
    // last, also in an earlier run) stays selected when it is still there. A book without
    // folders gets its first one, "ｱﾄﾞﾚｽ帳", selected.
    void LoadFolderTree();
    // Lists the selected folder's entries (nothing selected: nothing happens).
    void LoadAddressList();
    long long SelectedFolderId() const;  // 0: none
    QTreeWidgetItem* SelectedFolderItem() const;
    std::vector<int> SelectedRows() const;  // shown rows selected, in list order
    int CurrentRow() const;                 // -1: none
    // Size, position, tree width, list height and columns as SaveSettings keeps them.
    void SaveLayout(zel::SavedLayout& layout) const;

    // ---- Events ----
    void TreeView1DragDrop(QTreeWidgetItem* target);  // the dragged node is the selected one
    void popNewdirClick();
    void popDeldirClick();
    void popRendirClick();
    void popTorootClick();
    void popPasteClick();  // popPaste2 and popPaste
    void popNewClick();
    void popEditClick();
    void popDelClick();
    void popCutClick();
    void mnSelectallClick();
    void popEditAdColClick();
    void DBGrid1DblClick();
    void Button1Click();
    void FormResize();

    // ---- Controls ----
    QTreeWidget* TreeView1 = nullptr;
    QSplitter* Splitter1 = nullptr;
    QLineEdit* EdtFilter = nullptr;
    QTableView* DBGrid1 = nullptr;
    zel::AddressListModel* ClientDataSet2 = nullptr;  // the rows behind DBGrid1
    QWidget* Panel1 = nullptr;
    QPushButton* Button1 = nullptr;
    QMenu* PopupMenu1 = nullptr;  // folder tree
    QAction* popNewdir = nullptr;
    QAction* popDeldir = nullptr;
    QAction* popRendir = nullptr;
    QAction* popToroot = nullptr;
    QAction* popPaste2 = nullptr;
    QMenu* PopupMenu2 = nullptr;  // entry list
    QAction* popNew = nullptr;
    QAction* popEdit = nullptr;
    QAction* popDel = nullptr;
    QAction* popCut = nullptr;
    QAction* popPaste = nullptr;
    QAction* mnSelectall = nullptr;
    QAction* popEditAdCol = nullptr;

  protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void EnablePaste(bool on);
    // Opens the entry dialog with caption and entry; true on OK, entry then holds the edits.
    bool EditEntry(const QString& caption, zel::AddressEntry& entry);

    TFrmZel& frmZel_;
    long long lastFolderId_ = 0;  // the folder the list showed last (setting AdFolder)
    bool shown_ = false;          // laid out on screen at least once
    int treeWidth_ = 0;           // tree width and list height while the window is hidden
    int listHeight_ = 0;
};

// The program's one address book (startup.cpp creates it); null before and after.
extern TFrmAddress* FrmAddress;

namespace zel::ui {
// Connects the main window's "ｱﾄﾞﾚｽ帳(&B)" to the address book and adds the book's part of
// SaveSettings.
void ConnectAddressBook(TFrmZel& frmZel, TFrmAddress& frmAddress);
}  // namespace zel::ui
