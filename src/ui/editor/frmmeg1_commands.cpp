// The editor's file, insert and view commands that open or fill tabs, and the address
// buttons.

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTableView>
#include <QTextCursor>
#include <tuple>

#include "core/browse/mail_list_model.h"
#include "core/compose/boilerplate.h"
#include "core/compose/drafts.h"
#include "core/compose/textfile.h"
#include "core/qtext.h"
#include "core/settings/settings_keys.h"
#include "core/settings/split_bar.h"
#include "core/texts.h"
#include "core/zelerror.h"
#include "ui/address/frmaddress.h"
#include "ui/editor/frmmeg1.h"
#include "ui/editor/frmteikei.h"
#include "ui/main/frmzel.h"
#include "ui/main/startup.h"
#include "ui/settings/frmmemo.h"
#include "ui/shared/errors.h"
#include "ui/shared/msgbox.h"

namespace keys = zel::keys;
using zel::Q;
using zel::S;
using zel::ui::Guarded;

// Rebuilds the sender list from the Sender setting split at '|' and resets SenderIndex to 0. The
// text shown before clear() is put back as edit text while a tab is shown, so reloading the
// senders does not change that tab's From.
void TFrmMeg1::LoadSenders() {
    const QString shown = EdtFrom->currentText();
    EdtFrom->clear();
    SenderIndex = 0;
    for (const std::string& sender : zel::SplitBar(frmZel_.Settings.Get(keys::Sender), '|'))
        EdtFrom->addItem(Q(sender));
    // The shown tab keeps the sender it has.
    if (CurrentTab >= 0) EdtFrom->setEditText(shown);
}

// Silently does nothing when the tab list is full. Otherwise the shared fields are reset to an
// empty mail from the first sender.
void TFrmMeg1::New1Click() {
    if (Tabs.Full()) return;
    AddTab(-1, std::string(), false);
    LoadBody(std::string());
    EdtTo->clear();
    EdtCc->clear();
    EdtBcc->clear();
    EdtFrom->setEditText(EdtFrom->itemText(0));
    SenderIndex = 0;
    EdtSubject->clear();
}

// The clipboard goes into the new tab's body, and the tab is marked modified explicitly.
void TFrmMeg1::PasteNewClick() {
    if (Tabs.Full()) return;
    AddTab(-1, std::string(), false);
    Memo1->paste();
    MarkModified();
}

namespace {

// The path as the subject of a text-file tab; a ZelError when it cannot be one.
std::string SubjectPath(const QString& path) {
    const QString absolute = QFileInfo(path).absoluteFilePath();
    const std::optional<std::string> sjis = zel::ui::SjisPath(absolute);
    // The absolute path is put on its own line after the kPathNotSjis text.
    if (!sjis) throw zel::ZelError(std::string(zel::text::kPathNotSjis) + "\n" + S(absolute));
    return *sjis;
}

}  // namespace

// Converts to Shift_JIS and back again. A character that Shift_JIS cannot hold comes back
// different, so the comparison fails and the path is refused.
std::optional<std::string> zel::ui::SjisPath(const QString& path) {
    std::string sjis = S(path);
    if (Q(sjis) != path) return std::nullopt;
    return sjis;
}

void TFrmMeg1::OpenFileClick() {
    // The ChooseOpenFile seam returns "" on cancel. A full tab list is refused silently.
    const QString path = ChooseOpenFile();
    if (path.isEmpty() || Tabs.Full()) return;
    // Read first: a file that cannot be read (or named) opens no tab.
    const std::string subject = SubjectPath(path);
    const std::string body = zel::ReadTextFileBody(path);
    AddTab(-1, std::string(), false);
    // The tab stands for the file from now on, whatever its subject becomes.
    Tabs[CurrentTab].textFile = subject;
    LoadBody(body);
    EdtTo->clear();
    EdtCc->clear();
    EdtBcc->clear();
    EdtFrom->setEditText(EdtFrom->itemText(0));
    // The subject field shows the file's path, the same text as textFile.
    EdtSubject->setText(Q(subject));
}

// Only the body is checked for characters without a Shift_JIS form, since only the body is written
// to the file. The save dialog starts from the subject, which is the path for a text-file tab.
void TFrmMeg1::SaveFileClick() {
    if (CurrentTab < 0) return;
    // The file is Shift_JIS text too.
    if (!zel::ui::AcceptUnstorable(zel::CheckedS(Memo1->toPlainText()).lost)) return;
    const QString path = ChooseSaveFile(EdtSubject->text());
    if (path.isEmpty()) return;
    // A text-file tab goes on with the chosen file; a mail stays a mail.
    const bool fileTab = !Tabs[CurrentTab].textFile.empty();
    // SubjectPath runs before the write, so a file path that cannot be named throws before
    // anything is written.
    const std::string subject = fileTab ? SubjectPath(path) : std::string();
    zel::WriteTextFileBody(path, BodyText());
    // For a mail tab the file is only an export; its row and subject are left as they are.
    if (!fileTab) return;
    Tabs[CurrentTab].textFile = subject;
    EdtSubject->setText(Q(subject));
}

void TFrmMeg1::SaveClick() { StoreDraft(3, 3); }

void TFrmMeg1::CloseClick() { CloseTab(); }

void TFrmMeg1::ReplyClick(bool toAll, bool forward) {
    if (CurrentTab < 0) return;
    StartReply(Tabs[CurrentTab].messageId, toAll, forward);
}

// Ctrl+R belongs to this one action. It triggers reply when reply is enabled, otherwise replace,
// and does nothing when neither is enabled.
void TFrmMeg1::CtrlRClick() {
    if (mnReply->isEnabled())
        mnReply->trigger();
    else if (Replace1->isEnabled())
        Replace1->trigger();
}

// Appends the picked addresses after a ", " separator. "a@x" followed by a pick of "b@y" gives
// "a@x, b@y". Nothing happens when there is no address window or Pick returns false.
void TFrmMeg1::AddressButtonClick(QLineEdit* field) {
    if (::FrmAddress == nullptr || !::FrmAddress->Pick(this)) return;
    QString text = field->text();
    if (!text.isEmpty()) text += QStringLiteral(", ");
    field->setText(text + Q(::FrmAddress->PickedAddresses));
    MarkModified();
}

void TFrmMeg1::BuildBoilerplateMenu() {
    ::BuildBoilerplateMenu(*mnTeikei, frmZel_.Settings,
                           [this](char letter) { InsertBoilerplate(letter); });
}

void TFrmMeg1::InsertBoilerplate(char letter) {
    QString text = Q(zel::BoilerplateText(frmZel_.Settings, letter));
    // Stored text uses CR LF, while the body widget uses its own line breaks.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    Memo1->textCursor().insertText(text);
}

// Builds the whole signed body, but inserts only the added tail at the end of the document, so the
// caret and the text already there stay untouched. If the result is not the body plus an added
// tail, nothing is inserted.
void TFrmMeg1::InsertSignature() {
    const std::string body = BodyText();
    const std::string signed_ = zel::AppendSignature(body, zel::SignatureLines(frmZel_.Settings));
    if (signed_.size() <= body.size() || signed_.compare(0, body.size(), body) != 0) return;
    QString added = Q(signed_.substr(body.size()));
    added.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QTextCursor end(Memo1->document());
    end.movePosition(QTextCursor::End);
    end.insertText(added);
}

void TFrmMeg1::TeikeiSettingClick() {
    if (::FrmTeikei == nullptr) return;
    ::FrmTeikei->ShowModal(this);
    // Rebuilt after the modal settings window so that its changes appear in the menu.
    BuildBoilerplateMenu();
}

void TFrmMeg1::SignSettingClick() { frmZel_.EditSignatures(); }

void TFrmMeg1::SqlTestClick() {
    if (::FrmMemo == nullptr) return;
    // MemoMode is set before Open so that the memo window opens in SQL-test mode.
    frmZel_.MemoMode = zel::MemoMode::SqlTest;
    ::FrmMemo->Open(zel::text::kMemoSqlTestCaption, std::string());
}

namespace zel::ui {

// Each action is enabled and connected through Guarded. currentId gives -1 when no mail row is
// current, and the commands then do nothing. The editor is brought forward only when the reply or
// open succeeds.
void ConnectEditorCommands(TFrmZel& frmZel, TFrmMeg1& editor) {
    const auto on = [&frmZel](QAction* a, auto handler) {
        a->setEnabled(true);
        QObject::connect(a, &QAction::triggered, &frmZel, Guarded(std::move(handler)));
    };
    const auto currentId = [&frmZel]() -> long long {
        const int row = frmZel.CurrentMailRow();
        return row < 0 ? -1 : frmZel.ClientDataSet1->MailId(row);
    };
    const auto showEditor = [&editor] {
        editor.show();
        editor.raise();
        editor.activateWindow();
    };
    on(frmZel.mnNewmail, [&editor, showEditor] {
        editor.New1Click();
        showEditor();
    });
    // One handler per tuple. toAll and forward are copied into the lambda through init-captures.
    for (auto [action, toAll, forward] :
         {std::tuple{frmZel.popReply, false, false}, std::tuple{frmZel.popReplyall, true, false},
          std::tuple{frmZel.popMailForward, false, true}})
        on(action, [&editor, currentId, showEditor, toAll = toAll, forward = forward] {
            const long long id = currentId();
            if (id >= 0 && editor.StartReply(id, toAll, forward)) showEditor();
        });
    on(frmZel.mnViewEditWnd, [&editor, showEditor] {
        if (editor.isVisible()) {
            editor.hide();
            return;
        }
        // Showing an editor with no tabs first opens a new draft, so the window is never shown
        // empty.
        if (editor.Tabs.Count() == 0) editor.New1Click();
        showEditor();
    });
    const auto openRow = [&editor, currentId, showEditor] {
        const long long id = currentId();
        if (id >= 0 && editor.OpenStoredMessage(id)) showEditor();
    };
    QObject::connect(frmZel.DBGrid1, &QAbstractItemView::doubleClicked, &frmZel, Guarded(openRow));
    auto* enter = new QAction(frmZel.DBGrid1);
    enter->setObjectName(QStringLiteral("DBGrid1Enter"));
    // WidgetShortcut limits Return and Enter to the grid while it has focus.
    enter->setShortcuts({QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)});
    enter->setShortcutContext(Qt::WidgetShortcut);
    frmZel.DBGrid1->addAction(enter);
    QObject::connect(enter, &QAction::triggered, &frmZel, Guarded(openRow));
}

}  // namespace zel::ui
