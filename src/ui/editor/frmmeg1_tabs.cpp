// The editor's tab model: opening, switching and closing tabs, saving a tab's row, opening
// a stored message, reply and forward.

#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCursor>

#include "core/compose/drafts.h"
#include "core/compose/reply.h"
#include "core/compose/templates.h"
#include "core/qtext.h"
#include "core/settings/settings_keys.h"
#include "core/texts.h"
#include "core/zelerror.h"
#include "ui/editor/frmmeg1.h"
#include "ui/editor/templatefields.h"
#include "ui/main/frmzel.h"
#include "ui/shared/errors.h"
#include "ui/shared/msgbox.h"

namespace keys = zel::keys;
using zel::Q;
using zel::S;
using zel::compose::DraftTab;

namespace {

// CR LF inside, the widget's own line breaks on screen.
QString WidgetText(const std::string& text) {
    // Stored text (a Shift_JIS string) becomes a QString for the editor, with each CR LF turned
    // into a plain LF.
    QString q = Q(text);
    q.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return q;
}

// Each LF becomes CR LF again, so a body whose breaks are all CR LF round-trips unchanged:
// "a\r\nb" shows as "a\nb" and is stored again as "a\r\nb".
std::string StoredText(QString text) {
    text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return S(text);
}

}  // namespace

std::string TFrmMeg1::BodyText() const { return StoredText(Memo1->toPlainText()); }

void TFrmMeg1::LoadBody(const std::string& body) {
    SuppressChange = true;
    Memo1->setPlainText(WidgetText(body));
    SuppressChange = false;
}

// The shown fields are saved into the record first, so the caller gets what is on screen. With no
// tab open it throws rather than index Tabs with -1.
DraftTab& TFrmMeg1::CurrentRecord() {
    if (CurrentTab < 0) throw zel::ZelError("no tab");
    SaveCurrentToRecord();
    return Tabs[CurrentTab];
}

// Callers ask this before building anything, so a full editor shows its error box and leaves no
// half-made tab.
bool TFrmMeg1::RoomForTab() {
    if (!Tabs.Full()) return true;
    zel::ui::MessageBox(zel::text::kEditorFull, zel::text::kErrorCaption, zel::ui::MsgButtons::Ok,
                        zel::ui::MsgIcon::Error);
    return false;
}

// A buffer is taken first and given back if anything below throws, so a failed insert does not use
// one up. A messageId of -1 means a new draft: a row is inserted (folder 0, state 3, the first
// From entry, the current time) and its id is kept. Any other id opens that row as it is.
void TFrmMeg1::AddTab(long long messageId, const std::string& subject, bool readOnly) {
    const auto buffer = Buffers.Take();
    if (!buffer) throw zel::ZelError(zel::text::kEditorFull);
    DraftTab tab;
    tab.buffer = *buffer;
    tab.from = S(EdtFrom->itemText(0));
    tab.readOnly = readOnly;
    tab.subject = subject;
    try {
        if (messageId == -1) {
            // The default caption is computed from the captions already open. A nonempty subject
            // replaces it.
            tab.caption = zel::compose::NewTabCaption(Tabs.Captions());
            zel::OutgoingMessage row;
            row.folder = 0;
            row.state = 3;
            row.flag = 0;
            row.from = tab.from;
            row.date = zel::NowText();
            messageId = zel::InsertOutgoingMessage(frmZel_.DM1, row);
            if (!subject.empty()) tab.caption = zel::compose::SubjectCaption(subject);
        } else {
            tab.caption = zel::compose::SubjectCaption(subject);
        }
    } catch (...) {
        Buffers.Free(*buffer);
        throw;
    }
    tab.messageId = messageId;
    Tabs.Append(tab);
    syncingTabs_ = true;
    TabControl1->addTab(Q(tab.caption));
    syncingTabs_ = false;
    // Passing true saves the previously shown tab into its record first. That does nothing when
    // CurrentTab is still -1.
    SwitchTab(Tabs.Count() - 1, true);
}

// The view is kept as caret, selection length and scroll value. For example, a selection from 10
// to 14 at scroll 3 gives {10, 4, 3}. selectionStart is the lower end, so a selection made
// backwards comes back forwards.
void TFrmMeg1::SaveCurrentToRecord() {
    if (CurrentTab < 0) return;
    DraftTab& tab = Tabs[CurrentTab];
    Buffers[tab.buffer] = BodyText();
    const QTextCursor cursor = Memo1->textCursor();
    tab.viewState = zel::compose::FormatViewState({cursor.selectionStart(),
                                                   cursor.selectionEnd() - cursor.selectionStart(),
                                                   Memo1->verticalScrollBar()->value()});
    tab.to = S(EdtTo->text());
    tab.cc = S(EdtCc->text());
    tab.bcc = S(EdtBcc->text());
    tab.from = S(EdtFrom->currentText());
    tab.subject = S(EdtSubject->text());
    // Only a nonempty subject renames the tab. Clearing the subject keeps the old caption.
    if (!tab.subject.empty()) {
        tab.caption = zel::compose::SubjectCaption(tab.subject);
        syncingTabs_ = true;
        TabControl1->setTabText(CurrentTab, Q(tab.caption));
        syncingTabs_ = false;
    }
}

void TFrmMeg1::LoadRecordToFields(const DraftTab& tab) {
    LoadBody(Buffers[tab.buffer]);
    EdtTo->setText(Q(tab.to));
    EdtCc->setText(Q(tab.cc));
    EdtBcc->setText(Q(tab.bcc));
    EdtFrom->setEditText(Q(tab.from));
    EdtSubject->setText(Q(tab.subject));
}

void TFrmMeg1::SwitchTab(int index, bool saveCurrent) {
    if (saveCurrent) SaveCurrentToRecord();
    // CurrentTab changes before anything is loaded, so UpdateCommandStates and the attachment menu
    // see the new tab. An editable tab's attachment menu is built with -1.
    CurrentTab = index;
    const DraftTab& tab = Tabs[index];
    LoadRecordToFields(tab);
    UpdateCommandStates();
    BuildAttachmentMenu(tab.readOnly ? tab.messageId : -1);
    const zel::compose::ViewState view = zel::compose::ParseViewState(tab.viewState);
    QTextCursor cursor = Memo1->textCursor();
    // characterCount is one more than the text, so end is the text length. A stored view past it
    // is pulled in: with 5 characters, caret 8 and selection 2, both ends land at 5.
    const int end = static_cast<int>(Memo1->document()->characterCount()) - 1;
    cursor.setPosition(std::clamp(view.caret, 0, end));
    cursor.setPosition(std::clamp(view.caret + view.selection, 0, end), QTextCursor::KeepAnchor);
    Memo1->setTextCursor(cursor);
    Memo1->verticalScrollBar()->setValue(view.firstLine);
    menuModify->setText(tab.modified ? QStringLiteral("@") : QString());
    ShowCaretPosition();
    syncingTabs_ = true;
    TabControl1->setCurrentIndex(index);
    syncingTabs_ = false;
}

void TFrmMeg1::UpdateCommandStates() {
    // With no tab open, every command here is off. Reply commands need a read-only tab; forward
    // works on any tab.
    const bool readOnly = CurrentTab >= 0 && Tabs[CurrentTab].readOnly;
    const bool editable = CurrentTab >= 0 && !readOnly;
    // Both sending commands are for editable tabs; the hikyak item shows only there.
    mnSend->setEnabled(editable);
    mnSendHikyak->setEnabled(editable);
    mnSendHikyak->setVisible(editable);
    Save1->setEnabled(editable);
    mnReply->setEnabled(readOnly);
    mnReplyAll->setEnabled(readOnly);
    Replace1->setEnabled(editable);
    mnForward->setEnabled(CurrentTab >= 0);
}

// Returns false, leaving the tab open, when the user cancels or the store fails. Only an editable,
// modified tab asks. Yes stores it as StoreDraft(3, 3); No closes it without storing.
bool TFrmMeg1::CloseTab() {
    if (CurrentTab < 0) return true;
    const DraftTab& tab = Tabs[CurrentTab];
    if (!tab.readOnly && tab.modified) {
        const std::string subject = S(EdtSubject->text());
        const zel::ui::MsgResult answer =
            zel::ui::MessageBox((subject.empty() ? std::string(zel::text::kUntitled) : subject) +
                                    zel::text::kSaveQuestionTail,
                                zel::text::kConfirmCaption, zel::ui::MsgButtons::YesNoCancel,
                                zel::ui::MsgIcon::Question);
        if (answer == zel::ui::MsgResult::Cancel) return false;
        if (answer == zel::ui::MsgResult::Yes && !StoreDraft(3, 3)) return false;
    }
    // CurrentTab is -1 from here on, so nothing refers to the removed index. Closing tab 2 of 3
    // then shows tab 1; closing tab 0 shows the former tab 1, now at 0.
    const int closed = CurrentTab;
    Buffers.Free(Tabs[closed].buffer);
    Tabs.Remove(closed);
    CurrentTab = -1;
    syncingTabs_ = true;
    TabControl1->removeTab(closed);
    syncingTabs_ = false;
    if (Tabs.Count() == 0) {
        LoadBody(std::string());
        for (QLineEdit* e : {EdtTo, EdtCc, EdtBcc, EdtSubject}) e->clear();
        menuModify->setText(QString());
        UpdateCommandStates();
        BuildAttachmentMenu(-1);
        hide();
        return true;
    }
    SwitchTab(std::min(closed, Tabs.Count() - 1), false);
    return true;
}

// Closes the shown tab once per tab that was open. The first cancel stops with the rest still open
// and nothing deleted.
bool TFrmMeg1::CloseAllTabs() {
    const int open = Tabs.Count();
    for (int i = 0; i < open; ++i)
        if (!CloseTab()) return false;
    // The rows of tabs closed without saving; a failure here loses nothing of the user's.
    zel::ui::RunCommand([&] { zel::DeleteUnsavedDrafts(frmZel_.DM1); });
    return true;
}

// Returns false when FieldsStorable rejects the fields, or when storing throws a std::exception,
// whose text is shown.
bool TFrmMeg1::StoreDraft(long long folder, long long state, const std::string* source) {
    if (!FieldsStorable()) return false;
    try {
        StoreShownTab(folder, state, source);
    } catch (const std::exception& error) {
        zel::ui::ShowError(error);
        return false;
    }
    return true;
}

// What is stored comes from the widgets, not the record, plus the record's threading and text
// file. The tab takes the id the store returns, whatever kind of store it was.
void TFrmMeg1::StoreShownTab(long long folder, long long state, const std::string* source) {
    if (CurrentTab < 0) return;
    zel::DraftFields fields;
    fields.from = S(EdtFrom->currentText());
    fields.to = S(EdtTo->text());
    fields.cc = S(EdtCc->text());
    fields.bcc = S(EdtBcc->text());
    fields.subject = S(EdtSubject->text());
    fields.body = BodyText();
    DraftTab& tab = Tabs[CurrentTab];
    fields.header = zel::DraftThreadingHeader({tab.inReplyTo, tab.references});
    fields.textFile = tab.textFile;
    const zel::StoredDraft stored =
        zel::StoreDraft(frmZel_.DM1, tab.messageId, folder, state, fields, source);
    tab.messageId = stored.messageId;
    frmZel_.MailStored(stored.messageId, folder);  // the main list shows what is stored
    // A copy leaves the tab's mark as it was: the row it came from is untouched.
    if (stored.kind == zel::DraftStore::Copied) return;
    tab.modified = false;
    menuModify->setText(QString());
}

// Returns false, opening nothing, when the row cannot be read or the editor is full. A template
// (state 5) is expanded before the tab exists unless Ctrl is held, so an expansion that throws
// leaves no tab.
bool TFrmMeg1::OpenStoredMessage(long long messageId) {
    std::optional<zel::StoredMessage> message = zel::ReadStoredMessage(frmZel_.DM1, messageId);
    if (!message) return false;
    if (!RoomForTab()) return false;
    if (message->state == 5 && !CtrlHeld()) {
        // A template made from a received message runs its sender's statements only when the
        // user has seen and allowed them.
        const bool foreign = !zel::WrittenInEditor(message->header);
        zel::ExpandTemplateFields(frmZel_.DM1, message->subject, this, foreign);
        zel::ExpandTemplateFields(frmZel_.DM1, message->body, this, foreign);
    }
    // Passing the id means AddTab inserts no row. The fields are filled after AddTab because it
    // shows a blank record; that record's buffer stays empty until this tab is next saved.
    AddTab(messageId, message->subject, zel::OpensReadOnly(message->state));
    // A reopened draft (or sent mail) of a reply keeps its threading; a received message's
    // header is its own.
    if (!zel::OpensReadOnly(message->state)) {
        const zel::Threading threading = zel::DraftThreading(message->header);
        Tabs[CurrentTab].inReplyTo = threading.inReplyTo;
        Tabs[CurrentTab].references = threading.references;
    }
    EdtTo->setText(Q(message->to));
    EdtCc->setText(Q(message->cc));
    EdtBcc->setText(Q(message->bcc));
    EdtFrom->setEditText(Q(message->from));
    EdtSubject->setText(Q(message->subject));
    LoadBody(message->body);
    return true;
}

// Both refusals (editor full, no reply built) happen before any tab or row is made. The reply
// opens as a new draft with its own row, From reset, Bcc empty and the caret at the start.
bool TFrmMeg1::StartReply(long long messageId, bool toAll, bool forward) {
    if (!RoomForTab()) return false;
    const zel::Settings& s = frmZel_.Settings;
    std::optional<zel::ReplyDraft> reply = zel::BuildReply(
        frmZel_.DM1, messageId, toAll, forward, s.Get(keys::TenpDir), s.Get(keys::TempDir));
    if (!reply) return false;
    AddTab(-1, reply->subject, false);
    EdtTo->setText(Q(reply->to));
    EdtCc->setText(Q(reply->cc));
    EdtBcc->clear();
    EdtFrom->setEditText(EdtFrom->itemText(0));
    EdtSubject->setText(Q(reply->subject));
    LoadBody(reply->body);
    Memo1->moveCursor(QTextCursor::Start);
    DraftTab& tab = Tabs[CurrentTab];
    tab.attachments = std::move(reply->attachments);
    tab.inReplyTo = reply->threading.inReplyTo;
    tab.references = reply->threading.references;
    BuildAttachmentMenu(-1);
    // Missing attachments are reported after the tab is open, so the reply still opens without
    // them.
    if (!reply->missing.empty())
        zel::ui::MessageBox(zel::text::AttachmentsMissingMessage(reply->missing),
                            zel::text::kAttachmentCaption, zel::ui::MsgButtons::Ok,
                            zel::ui::MsgIcon::Warning);
    return true;
}
