#pragma once
// FrmZel: the main window. It owns the in-memory settings, the credential store and the
// browsing panes (folder tree, mail list, body pane), and offers the database and settings
// operations every other window calls. Menu and toolbar construction live in
// frmzel_actions.cpp; the command handlers in the files of their areas.

#include <QIcon>
#include <QList>
#include <QMainWindow>
#include <QTime>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/browse/memo.h"
#include "core/settings/credential_store.h"
#include "core/settings/settings.h"
#include "core/store/tdm1.h"

class QAction;
class QMenu;
class QPlainTextEdit;
class QSplitter;
class QStatusBar;
class QTableView;
class QTimer;
class QToolBar;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class QLabel;

namespace zel {
class MailListLoader;
class MailListModel;
struct SavedLayout;
enum class ExtractMode : int;
}

class TFrmZel : public QMainWindow {
    Q_OBJECT
  public:
    // programFolder: the folder of zel.ini (the executable's folder; a test passes its own).
    // Runs the whole construction: layout, LoadSettings, the connection when DBName is set.
    // A settings value that cannot be converted throws ZelError out of the constructor.
    TFrmZel(zel::TDM1& dm, const std::string& programFolder, QWidget* parent = nullptr);
    ~TFrmZel() override;

    // ---- State ----
    zel::TDM1& DM1;
    std::string ProgramFolder;  // ends with "/"
    std::string IniPath;
    zel::Settings Settings;
    zel::CredentialStore Credentials;
    std::string SearchCondition;
    std::string SortField = "date";
    std::int8_t SortDirection = -1;
    int StateColumn = 0;
    zel::MemoMode MemoMode = zel::MemoMode::None;  // what the condition editor holds
    long long FilterFolderId = 0;                  // the folder whose filter it holds
    bool Connected() const { return DM1.Connected(); }
    // The folder receiving stores new mail in ("受信箱"), selected at the start.
    static constexpr long long kReceivedFolderId = 1;

    // ---- Settings ----
    void LoadSettings();
    // At the close: the windows' geometry, fonts and columns into Settings, then zel.ini.
    void SaveSettings();
    // Writes Settings to zel.ini now, all or nothing, as they are (the window geometry as last
    // loaded or saved). Called wherever a dialog's OK changes a setting, so a program that
    // ends without closing loses none. A failure is shown and false given; Settings keep the
    // change, and the close tries again.
    bool WriteSettingsFile();

    // ---- Database ----
    // Shows a failure with caption "ｴﾗｰ" and an error icon and gives false.
    bool ConnectDatabase(const std::string& host, const std::string& database, bool openList,
                         const std::string& password, const std::string& user);

    // ---- Browsing panes ----
    void LoadFolderTree();
    long long SelectedFolderId() const;
    void SetupMailColumns();
    void RefreshMailList(bool searchMode);
    // The list holds the hits of a search (true) or a folder (false) since its last listing.
    bool ListingSearch = false;
    // Rows listed at once; the rest of a longer list follows on a thread of its own
    // (ListLoader) and is appended while the user works with the first rows.
    static constexpr std::size_t kFirstListRows = 200;
    std::shared_ptr<zel::MailListLoader> ListLoader;
    // The store lists from table mail_list (core/store/mail_list_table.h); set at connection.
    bool ListTableReady = false;
    // At connection: makes table mail_list ready where the server allows it.
    void PrepareListTable();
    // Abandons the rest of the list being read (the rows read so far stay).
    void StopListLoading();
    // The rest of the list is being read.
    bool ListLoading() const;
    // Another window wrote message mailId into folder folderId: lists again when the list
    // shows that message or that folder, so that a sent draft leaves 下書き at once.
    void MailStored(std::int64_t mailId, long long folderId);
    void ShowMailById(std::int64_t mailId);
    void BuildStateMenu();
    void BuildReceiveMenu();

    // ---- Mail handed to hikyak (frmzel_hikyak.cpp) ----
    // Watches the sends of the program folder's hikyak until each has ended: a sent one
    // becomes 送信済, a failed one goes back to 下書き and the user is told why
    // (core/compose/hikyak_jobs.h). Checks once a second while any is pending.
    void WatchHikyakSends();
    void SettleHikyakSends();
    QTimer* HikyakTimer = nullptr;

    // ---- Receiving (frmzel_receive.cpp) ----
    static constexpr std::uint8_t kReceiveIdle = 254;
    static constexpr std::uint8_t kReceiveAll = 255;
    // kReceiveIdle, kReceiveAll, or the index of the account being received.
    std::uint8_t ReceiveSelector = kReceiveIdle;
    std::string ReceiveStatus;  // the summary of the running receive command
    int ReceiveCooldown = 0;    // timer ticks before the next automatic receive may start
    std::string HeaderLogPath;  // TempDir + "/header.log"
    // The local time the auto-receive timer reads (a test sets its own clock).
    std::function<QTime()> CurrentTime;
    void mnRecieveAllClick();
    void ReceiveAccountClick(int index);
    void mnAutoRecieveClick();
    // Starts the command ReceiveSelector names on a thread of its own and returns at once;
    // the windows take input meanwhile. Progress goes to the new-mail window's status bar;
    // when the receive ends the summary replaces it, the list is refreshed and
    // ReceiveSelector returns to idle.
    void RunReceive();
    void Timer1Timer();
    // A receive runs.
    bool Receiving() const { return RunningReceive != nullptr; }
    // "中止": asks the running receive to end (see zel::ReceiveContext::cancel); it ends
    // within a short time with ":中止" in its summary.
    void mnReceiveCancelClick();
    // Cancels a running receive and waits for its end, the summary shown when show is true.
    // Before the window closes and before the store is connected anew.
    void StopReceive(bool show = true);

    std::string StatusText() const;
    void SetStatusText(const std::string& text);  // Shift_JIS

    // Windows created after this one add the parts of the saved layout they own; SaveSettings
    // calls each before it writes.
    std::vector<std::function<void(zel::SavedLayout&)>> LayoutParts;

    // ---- Attachments (attachbuttons.cpp) ----
    // The file the last writing out in temporary mode aimed at (written or not).
    QString LastAttachmentPath;
    // One button per attachment of the message on ToolBar2, replacing the previous ones;
    // mailId 0 takes every button away.
    void ShowAttachmentButtons(std::int64_t mailId);
    // With Ctrl: write into TempDir and open it with the desktop; without: the save dialog.
    void AttachmentButtonClick(std::int64_t attachmentId, bool ctrl);
    // Writes attachment a out (temporary mode: into a new folder of its own under TempDir,
    // NewExtractionFolder(TempDir, "open"), setting LastAttachmentPath;
    // dialog mode: where the save dialog says). False when nothing was written: no row, no
    // raw file, the dialog cancelled, base64 that does not decode, or a failed write.
    bool ExtractAttachment(std::int64_t attachmentId, zel::ExtractMode mode);
    // Asks the desktop to open the file with the program registered for its type; returns at
    // once. False when the desktop has no way to open files at all (what the started program
    // then does is not examined).
    bool OpenWithShell(const QString& path);

    // ---- Controls (fixed names) ----
    QList<QIcon> ImageList1;
    QToolBar* ToolBar1 = nullptr;
    QToolButton* ToolButton1 = nullptr;
    QToolButton* ToolButton2 = nullptr;
    QToolButton* ToolButton3 = nullptr;
    QToolButton* ToolButton4 = nullptr;
    QToolButton* ToolButton5 = nullptr;
    QToolButton* ToolButton6 = nullptr;
    QToolButton* ToolButton8 = nullptr;
    QToolBar* ToolBar2 = nullptr;
    QSplitter* Splitter1 = nullptr;  // tree | right-hand panel
    QSplitter* Splitter2 = nullptr;  // list / body pane
    QTreeWidget* TreeView1 = nullptr;
    QTableView* DBGrid1 = nullptr;
    zel::MailListModel* ClientDataSet1 = nullptr;  // the rows behind DBGrid1
    QPlainTextEdit* DBMemo1 = nullptr;
    QStatusBar* StatusBar1 = nullptr;
    QLabel* StatusPanel = nullptr;
    QTimer* Timer1 = nullptr;

    QMenu* PopupMenu1 = nullptr;  // folder tree
    QMenu* PopupMenu2 = nullptr;  // mail list
    QMenu* PopupMenu3 = nullptr;  // body pane

    // MainMenu1
    QAction* mnNewmail = nullptr;
    QAction* mnRecieveAll = nullptr;
    QMenu* mnRecieve = nullptr;
    QAction* mnEnptyTrush = nullptr;
    QAction* mnRefresh = nullptr;
    QAction* mnAutoRecieve = nullptr;
    QAction* mnReceiveCancel = nullptr;  // "中止", shown while a receive runs
    QAction* mnClose = nullptr;
    QAction* mnViewEditWnd = nullptr;
    QAction* mnNewWindow = nullptr;
    QAction* mnAddress = nullptr;
    QAction* mnFindBody = nullptr;
    QAction* mnBodyFindNext = nullptr;
    QAction* mnFind = nullptr;
    QAction* N5 = nullptr;
    QAction* mnHelp = nullptr;
    QAction* A1 = nullptr;
    QAction* mnFuriwake = nullptr;
    QAction* mnSetting = nullptr;
    QAction* mnPOP3 = nullptr;
    QAction* mnDatabase = nullptr;
    // PopupMenu1
    QAction* popNewdir = nullptr;
    QAction* popDeldir = nullptr;
    QAction* popRendir = nullptr;
    QAction* popToroot = nullptr;
    QAction* mnSetFilter = nullptr;
    QAction* popAllFilter = nullptr;
    QAction* popPaste2 = nullptr;
    QAction* popTreeFont = nullptr;
    // PopupMenu2
    QAction* popReply = nullptr;
    QAction* popReplyall = nullptr;
    QAction* popMailForward = nullptr;
    QAction* popMailHead = nullptr;
    QAction* popSource = nullptr;   // the original of the message (FrmSource)
    QAction* popSaveEml = nullptr;  // the original saved to a file (.eml)
    QMenu* popState = nullptr;
    QAction* popCopySubject = nullptr;
    QAction* popDelmail = nullptr;
    QAction* popCut = nullptr;
    QAction* popPaste = nullptr;
    QAction* mnSelectall = nullptr;
    QAction* mnQuickSave = nullptr;
    QAction* popOpenWeb = nullptr;
    QAction* popEditMailCol = nullptr;
    QAction* popGridFont = nullptr;
    // PopupMenu3
    QAction* C1 = nullptr;
    QAction* popMailSelAll = nullptr;
    QAction* popWrap = nullptr;
    QAction* popMemoFont = nullptr;

    // ---- Command handlers ----
    void mnCloseClick();
    // Folder tree (foldertree.cpp)
    void TreeView1Change();
    // A click on the folder that was selected already lists it again (a selection change
    // lists it by itself).
    void TreeView1Click(QTreeWidgetItem* item);
    void TreeView1Edited(QTreeWidgetItem* item);
    void TreeView1DragDrop(QTreeWidgetItem* target);  // the dragged folder is the selected one
    void popNewdirClick();
    void popDeldirClick();
    void popRendirClick();
    void popTorootClick();
    void popAllFilterClick();
    // Mail list and body pane (maillist.cpp)
    void DBGrid1CellClick();
    void DBGrid1KeyUp();
    void DBGrid1TitleClick(int column);
    void DBMemo1KeyDown();
    void mnRefreshClick();
    // POP3 accounts (frmpop.cpp)
    void mnPOP3Click();
    // Condition editor (frmmemo.cpp; the folder filter in foldertree.cpp)
    void mnFuriwakeClick();  // the sorting rules
    void N5Click();          // detailed search
    void mnSetFilterClick();
    // Opens the signature lines in the condition editor.
    void EditSignatures();
    // The editor's OK, by MemoMode: sorting rules and signatures rewrite their setting lines;
    // a detailed search lists what it finds; a folder filter is stored and the folder listed
    // again; the SQL test shows its answer; the header view does nothing.
    void ApplyMemo();
    // ---- Mail search (frmzel_find.cpp; RemoveSettingLines in frmmemo.cpp) ----
    class TFrmFind* FrmFind = nullptr;         // the quick search dialog (a child)
    class TFrmSource* FrmSource = nullptr;     // the source window (a child, made on first use)
    class TFindDialog* FindDialog1 = nullptr;  // the body pane's find dialog (a child)
    // Deletes every settings line whose name begins with word (without regard to case).
    void RemoveSettingLines(std::string_view word);
    void mnFindClick();          // quick search: lists what FrmFind's condition selects
    void mnFindBodyClick();      // shows FindDialog1
    void mnBodyFindNextClick();  // FindInBodyPane, or the dialog while it has no text
    void FindDialog1Find();
    // The dialog's text in the body pane from the caret on (after a selection, from its
    // end): selects it, or says "なし".
    void FindInBodyPane();
    // Creates FrmFind and FindDialog1 and connects the search commands.
    void ConnectSearchCommands();
    // Mail commands (frmzel_mail.cpp): delete, empty trash, cut and paste, states, header
    // view, copy subject, save body, web page, row selection, body pane, application button,
    // version box. A command that changes the store does so first and lists the folder again
    // after; cut only takes the rows out of the list until the paste stores their folder.
    std::vector<std::int64_t> CutList;  // the ids held by the last cut; empty when none
    std::string CutCondition;  // the condition the cut rows were listed under
    // The condition of the rows the list shows (ListOutcome::shown): the mail commands act on
    // the selected ids only while they still meet it.
    std::string ShownCondition;
    void ConnectMailCommands();         // enables and connects their items and buttons
    void popDelmailClick();
    void mnEnptyTrushClick();
    void popCutClick();
    void popPasteClick();
    void ChangeState(std::int64_t stateId);  // the items of popState
    void popMailHeadClick();
    void popSourceClick();
    void popSaveEmlClick();
    // The original of the current row's message; says so and gives nullopt when none is kept.
    std::optional<std::string> CurrentSource();
    void popCopySubjectClick();
    void mnQuickSaveClick();
    void popOpenWebClick();
    void mnSelectallClick();
    void ToolButton6Click();
    void C1Click();
    void popMailSelAllClick();
    void popWrapClick();
    void ToolButton5Click();
    void A1Click();
    std::vector<int> SelectedMailRows() const;  // listed rows selected in DBGrid1, in order
    int CurrentMailRow() const;                 // the row with DBGrid1's cursor; -1 for none

  signals:
    // The close was accepted: settings are saved (or the user chose to close without saving
    // them) and the program is to end.
    void FormClosed();

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    struct ReceiveJob;  // frmzel_receive.cpp
    std::shared_ptr<ReceiveJob> RunningReceive;
    // The receive's thread has ended (or was waited for): its summary is shown.
    void ReceiveFinished();
    void ShowReceiving(bool on);

    void CreateLayout();
    void CreateActions();    // frmzel_actions.cpp
    void CreateMenus();      // frmzel_actions.cpp
    void CreateToolBar();    // frmzel_actions.cpp
    void ConnectHandlers();  // frmzel_actions.cpp
    void ConnectFolderTree();  // foldertree.cpp
    void ConnectMailList();    // maillist.cpp
    void ConnectSettingsDialogs();  // frmzel_settings.cpp
    void ConnectViewDialogs();
    QTreeWidgetItem* SelectedFolderItem() const;
    long long PressedSelectedFolder = 0;  // the folder a press in the tree met already selected
    void ConnectAtStart();
    // The first start's geometry: about 70 % of the screen's free area, centred, with pane
    // sizes that show the folder names, a dozen list rows and the list's first columns.
    void FitFirstWindow();
    void OpenMailRows();
    void SetBodyWrap(bool on);
    bool CloseEditorTabs();
    void ShowPopup(QWidget* pane, QMenu* menu, const QPoint& pos);
};
