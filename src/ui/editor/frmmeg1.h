#pragma once
// FrmMeg1: the message editor ("zelmeg"). Up to 64 messages, one per tab; the tabs share one
// set of header fields and one body, and the window swaps each tab's texts in and out as the
// user changes tabs. Every tab that holds a message has its mail row from the moment it
// opens (a new one in folder 0); saving rewrites the row, a text-file tab (one opened from a
// file, marked so in its record) is saved to that file instead.
//
// The files: frmmeg1.cpp (window, menus, creation, view commands), frmmeg1_tabs.cpp (the tab
// model and the store), frmmeg1_commands.cpp (file and insert commands, reply and forward,
// the address buttons), frmmeg1_find.cpp (find and replace), frmmeg1_attach.cpp
// (attachments), frmmeg1_send.cpp (sending over SMTP and through hikyak).
//
// Inside, texts are Shift_JIS with CR LF line breaks; the body widget holds QString with its
// own line breaks, converted only where the text enters or leaves the widget.

#include <QDialog>
#include <QMainWindow>
#include <QString>
#include <QTabBar>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "core/compose/editor_tabs.h"
#include "core/compose/send.h"
#include "core/settings/zel_ini.h"

class QAction;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class TFrmZel;

// The tab strip: reordering by dragging a tab with the left button, and the right button
// selecting the tab under the pointer before the pop-up menu opens.
class TMegTabBar : public QTabBar {
    Q_OBJECT
  public:
    explicit TMegTabBar(QWidget* parent = nullptr);
    // A tab dropped on the tab at index (the current tab is the one dragged).
    std::function<void(int index)> OnDrop;
    // The right button pressed on the tab at index, before the menu.
    std::function<void(int index)> OnRightPress;

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    QPoint pressPos_;
    bool dragging_ = false;
};

// The find dialog of the body: text, match case, "次を検索(&F)" (finds and closes).
class TMegFindDialog : public QDialog {
    Q_OBJECT
  public:
    explicit TMegFindDialog(QWidget* parent);
    QLineEdit* FindText;
    QCheckBox* MatchCase;
    QPushButton* FindButton;
    QPushButton* CancelButton;
};

// The replace dialog: find text, replacement, match case; find next, replace, replace all.
class TMegReplaceDialog : public QDialog {
    Q_OBJECT
  public:
    explicit TMegReplaceDialog(QWidget* parent);
    QLineEdit* FindText;
    QLineEdit* ReplaceText;
    QCheckBox* MatchCase;
    QPushButton* FindButton;
    QPushButton* ReplaceButton;
    QPushButton* ReplaceAllButton;
    QPushButton* CancelButton;
};

class TFrmMeg1 : public QMainWindow {
    Q_OBJECT
  public:
    // A top-level window owned by the main window; reads its geometry, MegWrap and MegFont
    // from the settings (when MegLeft is set) and loads the senders.
    explicit TFrmMeg1(TFrmZel& frmZel);
    ~TFrmMeg1() override;

    // ---- Tabs (frmmeg1_tabs.cpp) ----
    // Opens a tab: messageId -1 creates a new draft row (folder 0, state 3). Throws ZelError
    // when the row cannot be created (no tab then).
    void AddTab(long long messageId, const std::string& subject, bool readOnly);
    // Shows tab index; with saveCurrent the shown tab's texts go into its record first.
    void SwitchTab(int index, bool saveCurrent);
    // Closes the shown tab; false when the user cancelled or a save failed.
    bool CloseTab();
    // Closes every tab (each may ask), then deletes the unsaved draft rows. False, with the
    // remaining tabs kept, when a tab stays open.
    bool CloseAllTabs();
    // Saves the shown tab (folder 3, state 3 for Save). False after a failure, which is shown;
    // the tab then keeps its changes and its mark.
    bool StoreDraft(long long folder, long long state, const std::string* source = nullptr);
    // StoreDraft that leaves a failure to the caller (throws).
    void StoreShownTab(long long folder, long long state, const std::string* source = nullptr);
    // Opens a stored message in a new tab (state 5 expanded unless Ctrl is held). False when
    // the row is missing or the editor is full (which is said).
    bool OpenStoredMessage(long long messageId);
    // Reply, reply to all, forward of a stored message into a new draft tab (a reply with the
    // threading of the message it answers). False when the row is missing or the editor is
    // full (which is said).
    bool StartReply(long long messageId, bool toAll, bool forward);
    void UpdateCommandStates();
    void MarkModified();
    void ShowCaretPosition();
    // The shown tab's record with the window's current texts (for tests and the commands).
    zel::compose::DraftTab& CurrentRecord();
    // The body as Shift_JIS with CR LF line breaks, and loading it (not marking the tab).
    std::string BodyText() const;
    void LoadBody(const std::string& body);
    // Whether the shown fields and body may be stored or sent: true when every character has a
    // Shift_JIS form, or when the user, told which have none, agrees to "?" in their place.
    bool FieldsStorable() const;

    // ---- Commands (frmmeg1_commands.cpp) ----
    void New1Click();
    void PasteNewClick();
    void OpenFileClick();
    void SaveFileClick();
    void SaveClick();
    void CloseClick();
    void CloseWindowClick();
    void ReplyClick(bool toAll, bool forward);
    void CtrlRClick();  // reply on a read-only tab, replace on an editable one
    void LoadSenders();
    void ApplyFieldColours();
    void AddressButtonClick(QLineEdit* field);
    void InsertBoilerplate(char letter);
    void InsertSignature();
    void BuildBoilerplateMenu();
    void NextFileClick();
    void PrevFileClick();
    void MaximizeClick();
    void SetWrap(bool on);
    void FontClick();
    void MailWindowClick();
    void SqlTestClick();
    void SignSettingClick();
    void TeikeiSettingClick();

    // ---- Find and replace (frmmeg1_find.cpp) ----
    bool FindInBody(const QString& text, bool matchCase);
    bool ReplaceNext();
    void FindClick();
    void FindNextClick();
    void ReplaceClick();
    void FindDialogFind();
    void ReplaceDialogFind();
    void ReplaceDialogReplace();
    void ReplaceDialogReplaceAll();
    enum class ReplaceAnswer { Yes, No, Cancel, All };
    // The question "置換?" with Yes, No, Cancel and All (tests answer it).
    std::function<ReplaceAnswer()> AskReplace;

    // ---- Attachments (frmmeg1_attach.cpp) ----
    // Files dropped on the window: refused on a read-only tab, folders passed over.
    void AcceptDroppedFiles(const QStringList& paths);
    // -1: from the shown tab's list, then "ﾌｧｲﾙを添付..." (the menu stays enabled while a
    // draft is shown); a message id: its stored attachments.
    void BuildAttachmentMenu(long long messageId);
    void AttachmentItemClick(QAction* item, bool ctrl);
    // "ﾌｧｲﾙを添付...": the files chosen in the open dialog become attachments of the shown
    // draft, as dropped files do.
    void AttachFilesClick();
    // The open dialog of AttachFilesClick (tests answer it): the chosen paths, none when
    // cancelled.
    std::function<QStringList()> AskAttachFiles;

    // ---- Sending (frmmeg1_send.cpp) ----
    // "送信": asks, sends the shown tab over SMTP, then records it as sent and closes it.
    void SendViaSmtp();
    // "送信(hikyak)": asks, writes the request file, starts hikyak, records the tab as sent.
    void mnSendhikyakClick();
    // The shown tab as the message to send through host: its fields, attachments and
    // threading, with the sender's login (its password from the credential store) and the
    // extra CA file of the settings.
    zel::OutgoingMail MailOfShownTab(const std::string& host);
    // Time limits of the SMTP conversation (tests shorten them).
    zel::SmtpLimits SendLimits;

    // ---- Seams (tests answer them) ----
    std::function<QString()> ChooseOpenFile;                      // "" when cancelled
    std::function<QString(const QString& start)> ChooseSaveFile;  // "" when cancelled
    std::function<bool()> CtrlHeld;

    // Position and size as SaveSettings keeps them.
    zel::WindowRect Geometry() const;
    bool WrapOn() const;

    // ---- State ----
    zel::compose::BodyBuffers Buffers;
    zel::compose::TabList Tabs;
    int CurrentTab = -1;
    int SenderIndex = 0;
    bool SuppressChange = false;
    bool ReplaceAll = false;

    // ---- Controls (fixed names) ----
    TMegTabBar* TabControl1 = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QAction* popClose = nullptr;
    QPushButton* Button1 = nullptr;  // 宛先(&T)
    QPushButton* Button2 = nullptr;  // CC(&C)
    QPushButton* Button3 = nullptr;  // BCC(&B)
    QLineEdit* EdtTo = nullptr;
    QLineEdit* EdtCc = nullptr;
    QLineEdit* EdtBcc = nullptr;
    QComboBox* EdtFrom = nullptr;
    QLineEdit* EdtSubject = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    TMegFindDialog* FindDialog1 = nullptr;
    TMegReplaceDialog* ReplaceDialog1 = nullptr;
    // Menus
    QMenu* mnFile = nullptr;
    QMenu* mnEdit = nullptr;
    QMenu* mnInsert = nullptr;
    QMenu* mnView = nullptr;
    QMenu* mnAttachment = nullptr;  // 添付(&T)
    QMenu* mnTeikei = nullptr;      // 定型文(&T)
    QAction* menuCol = nullptr;     // "line:column"
    QAction* menuModify = nullptr;  // "@" / "送信中"
    QAction* New1 = nullptr;
    QAction* Open1 = nullptr;
    QAction* mnSend = nullptr;
    QAction* mnSendHikyak = nullptr;
    QAction* Save1 = nullptr;
    QAction* SaveFile1 = nullptr;
    QAction* mnReply = nullptr;
    QAction* mnReplyAll = nullptr;
    QAction* mnForward = nullptr;
    QAction* Close1 = nullptr;
    QAction* CloseWindow1 = nullptr;
    QAction* PasteNew1 = nullptr;
    QAction* SelectAll1 = nullptr;
    QAction* Find1 = nullptr;
    QAction* FindNext1 = nullptr;
    QAction* Replace1 = nullptr;
    QAction* CtrlR = nullptr;  // the one owner of Ctrl+R
    QAction* Sign1 = nullptr;
    QAction* TeikeiSetting1 = nullptr;
    QAction* SignSetting1 = nullptr;
    QAction* NextFile1 = nullptr;
    QAction* PrevFile1 = nullptr;
    QAction* Maximize1 = nullptr;
    QAction* Wrap1 = nullptr;
    QAction* Font1 = nullptr;
    QAction* MailWindow1 = nullptr;
    QAction* SqlTest1 = nullptr;

  protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void CreateMenus();
    void ConnectCommands();
    void BodyChanged(int position, int removed, int added);
    void SaveCurrentToRecord();
    void LoadRecordToFields(const zel::compose::DraftTab& tab);
    void TabMoved(int to);
    // Refuses (says so) when 64 tabs are open.
    bool RoomForTab();
    bool syncingTabs_ = false;  // the strip is being changed by the editor itself

    TFrmZel& frmZel_;
};

// The program's editor (startup.cpp creates it); null before and after.
extern TFrmMeg1* FrmMeg1;

namespace zel::ui {
// The Shift_JIS form of a file path the editor keeps (a text-file tab's subject, an
// attachment); nullopt when the path has a character Shift_JIS cannot hold, which would
// name another file once converted back.
std::optional<std::string> SjisPath(const QString& path);
// The main window's commands that open the editor: new mail, reply, reply to all, forward,
// the edit-window command, and opening the mail list's row (double click, Enter).
void ConnectEditorCommands(TFrmZel& frmZel, TFrmMeg1& editor);
}  // namespace zel::ui
