// TFrmZel: the commands on listed mail, on the trash and on the body pane, the state menu,
// the application button and the version box. The store side of each is in
// core/browse/mail_commands.h; a command changes the store first and lists the folder again
// after, so the list shows what is stored.

#include <QAction>
#include <QClipboard>
#include <QFileDialog>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QTableView>
#include <QToolButton>
#include <algorithm>

#include "core/browse/header_view.h"
#include "core/browse/mail_commands.h"
#include "core/browse/mail_list_model.h"
#include "core/browse/message_source.h"
#include "core/compose/hikyak_jobs.h"
#include "core/qtext.h"
#include "core/receive/attachments.h"
#include "core/settings/settings_keys.h"
#include "core/store/sources.h"
#include "core/texts.h"
#include "core/zelerror.h"
#include "ui/main/attachbuttons.h"
#include "ui/main/frmsource.h"
#include "ui/main/frmzel.h"
#include "ui/main/startup.h"
#include "ui/shared/errors.h"
#include "ui/shared/helpwindow.h"
#include "ui/shared/msgbox.h"

namespace keys = zel::keys;
using zel::Q;
using zel::S;
using zel::ui::Guarded;

namespace {

// The save dialog through the seam of the attachment buttons (a test answers it there).
QString AskSaveFileName(QWidget* parent, const QString& name) {
    zel::ui::SaveFileHandler ask = zel::ui::SetSaveFileHandler({});
    zel::ui::SetSaveFileHandler(ask);
    const QString start = zel::ui::FileDialogStart(name);
    const QString chosen = ask ? ask(parent, start, QString())
                               : QFileDialog::getSaveFileName(parent, QString(), start);
    zel::ui::RememberFileDialogPath(chosen);
    return chosen;
}

// Writes the file or throws the error the command shows.
void WriteOrThrow(const QString& path, const std::string& bytes) {
    QString error;
    if (!zel::WriteFileReplacing(path, bytes, error))
        throw zel::ZelError(zel::text::FileWriteFailedMessage(S(path), S(error)));
}

// False when the desktop plainly has no program for web pages: xdg-mime names none for
// text/html and BROWSER is not set. True when that cannot be told (no xdg-mime).
bool DesktopHasBrowser() {
    if (!qEnvironmentVariableIsEmpty("BROWSER")) return true;
    const QString mime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (mime.isEmpty()) return true;
    QProcess query;
    query.start(mime,
                {QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("text/html")});
    if (!query.waitForFinished(3000)) {
        query.kill();
        query.waitForFinished(1000);
        return true;
    }
    return !query.readAllStandardOutput().trimmed().isEmpty();
}

// Whether a test answers the desktop's open action (then nothing is asked of the desktop).
bool OpenActionAnswered() {
    zel::ui::OpenUrlHandler open = zel::ui::SetOpenUrlHandler({});
    const bool answered = static_cast<bool>(open);
    zel::ui::SetOpenUrlHandler(std::move(open));
    return answered;
}

}  // namespace

void TFrmZel::ConnectMailCommands() {
    const auto bind = [this](QAction* action, void (TFrmZel::*handler)()) {
        action->setEnabled(true);
        connect(action, &QAction::triggered, this,
                Guarded([this, handler] { (this->*handler)(); }));
    };
    bind(popDelmail, &TFrmZel::popDelmailClick);
    bind(mnEnptyTrush, &TFrmZel::mnEnptyTrushClick);
    bind(popCut, &TFrmZel::popCutClick);
    bind(popPaste, &TFrmZel::popPasteClick);
    bind(popPaste2, &TFrmZel::popPasteClick);
    bind(popMailHead, &TFrmZel::popMailHeadClick);
    bind(popSource, &TFrmZel::popSourceClick);
    bind(popSaveEml, &TFrmZel::popSaveEmlClick);
    bind(popCopySubject, &TFrmZel::popCopySubjectClick);
    bind(mnQuickSave, &TFrmZel::mnQuickSaveClick);
    bind(popOpenWeb, &TFrmZel::popOpenWebClick);
    bind(mnSelectall, &TFrmZel::mnSelectallClick);
    bind(C1, &TFrmZel::C1Click);
    bind(popMailSelAll, &TFrmZel::popMailSelAllClick);
    bind(popWrap, &TFrmZel::popWrapClick);
    bind(A1, &TFrmZel::A1Click);
    // The paste items are enabled exactly while a cut is held.
    popPaste->setEnabled(false);
    popPaste2->setEnabled(false);
    for (auto [button, handler] :
         {std::pair<QToolButton*, void (TFrmZel::*)()>{ToolButton5, &TFrmZel::ToolButton5Click},
          {ToolButton6, &TFrmZel::ToolButton6Click}}) {
        button->setEnabled(true);
        connect(button, &QToolButton::clicked, this,
                Guarded([this, handler = handler] { (this->*handler)(); }));
    }
}

// ---- Rows of the list ----

std::vector<int> TFrmZel::SelectedMailRows() const {
    std::vector<int> rows;
    for (const QModelIndex& index : DBGrid1->selectionModel()->selectedRows())
        if (index.row() < ClientDataSet1->RowCount()) rows.push_back(index.row());
    return rows;
}

int TFrmZel::CurrentMailRow() const {
    const int row = DBGrid1->currentIndex().row();
    return row >= 0 && row < ClientDataSet1->RowCount() ? row : -1;
}

namespace {

zel::MailIds IdsOf(const zel::MailListModel& model, const std::vector<int>& rows) {
    zel::MailIds ids;
    ids.reserve(rows.size());
    for (int row : rows) ids.push_back(model.MailId(row));
    return ids;
}

}  // namespace

// ---- Delete, empty trash, cut and paste ----

void TFrmZel::popDelmailClick() {
    const std::vector<int> rows = SelectedMailRows();
    if (rows.empty()) return;
    if (zel::DeleteMail(DM1, IdsOf(*ClientDataSet1, rows), SelectedFolderId(), ShownCondition) ==
        zel::DeleteResult::Nothing)
        return;
    // Stored: now they leave the list, which is then read again.
    ClientDataSet1->RemoveListedRows(rows);
    RefreshMailList(false);
}

void TFrmZel::mnEnptyTrushClick() {
    const zel::MailIds ids = zel::TrashMailIds(DM1);
    if (ids.empty()) return;
    if (zel::ui::MessageBox(zel::text::kEmptyTrashQuestion, zel::text::kConfirmCaption,
                            zel::ui::MsgButtons::OkCancel) != zel::ui::MsgResult::Ok)
        return;
    const zel::EmptyTrashOutcome out = zel::EmptyTrash(DM1, ids, Settings.Get(keys::TenpDir));
    if (SelectedFolderId() == zel::kTrashFolderId) RefreshMailList(false);
    if (!out.keptFiles.empty())
        zel::ui::MessageBox(zel::text::TrashFilesKeptMessage(out.keptFiles),
                            zel::text::kErrorCaption, zel::ui::MsgButtons::Ok,
                            zel::ui::MsgIcon::Warning);
}

void TFrmZel::popCutClick() {
    const std::vector<int> rows = SelectedMailRows();
    if (rows.empty()) return;
    // Nothing is stored until the paste: a refresh before it lists them where they are.
    CutList = IdsOf(*ClientDataSet1, rows);
    CutCondition = ShownCondition;
    ClientDataSet1->RemoveListedRows(rows);
    SetStatusText(zel::text::CutStatus(CutList.size()));
    popPaste->setEnabled(true);
    popPaste2->setEnabled(true);
}

void TFrmZel::popPasteClick() {
    const long long folder = SelectedFolderId();
    if (folder == 0 || CutList.empty()) return;
    zel::PasteMail(DM1, CutList, folder, CutCondition);
    CutList.clear();
    popPaste->setEnabled(false);
    popPaste2->setEnabled(false);
    RefreshMailList(false);
}

// ---- States ----

void TFrmZel::BuildStateMenu() {
    for (QAction* action : popState->actions()) {
        popState->removeAction(action);
        delete action;
    }
    for (const zel::StateRow& state : zel::ReadStates(DM1)) {
        // Only the end of a hikyak send sets it.
        if (state.id == zel::kStateSending) continue;
        QString caption = Q(state.name);
        caption.replace(QLatin1Char('&'), QStringLiteral("&&"));  // no mnemonic of its own
        auto* item = popState->addAction(caption);
        item->setData(static_cast<qlonglong>(state.id));
        connect(item, &QAction::triggered, this,
                Guarded([this, id = state.id] { ChangeState(id); }));
    }
    popState->setEnabled(!popState->actions().isEmpty());
}

void TFrmZel::ChangeState(std::int64_t stateId) {
    const std::vector<int> rows = SelectedMailRows();
    if (rows.empty()) return;
    const zel::MailIds ids = IdsOf(*ClientDataSet1, rows);
    zel::ChangeMailState(DM1, ids, stateId, ShownCondition);
    RefreshMailList(false);
    // The changed messages stay selected where the folder still lists them.
    QItemSelection selection;
    int first = -1;
    for (int row = 0; row < ClientDataSet1->RowCount(); ++row) {
        if (std::find(ids.begin(), ids.end(), ClientDataSet1->MailId(row)) == ids.end()) continue;
        if (first < 0) first = row;
        selection.select(ClientDataSet1->index(row, 0), ClientDataSet1->index(row, 0));
    }
    if (first < 0) return;
    DBGrid1->selectionModel()->setCurrentIndex(ClientDataSet1->index(first, 0),
                                               QItemSelectionModel::NoUpdate);
    DBGrid1->selectionModel()->select(
        selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    DBGrid1CellClick();
}

// ---- The current row ----

void TFrmZel::popMailHeadClick() {
    const int row = CurrentMailRow();
    if (row < 0 || ::FrmMemo == nullptr) return;
    // The header stored with the message itself; a message deleted meanwhile shows nothing.
    const std::optional<std::string> text = zel::ReadMailHeader(DM1, ClientDataSet1->MailId(row));
    MemoMode = zel::MemoMode::HeaderView;
    ::FrmMemo->Open(zel::text::kMemoHeaderCaption, text.value_or(std::string()));
}

std::optional<std::string> TFrmZel::CurrentSource() {
    const int row = CurrentMailRow();
    if (row < 0) return std::nullopt;
    std::optional<std::string> source =
        zel::ReadSource(DM1, zel::Conn::Main, ClientDataSet1->MailId(row));
    if (!source)
        zel::ui::MessageBox(zel::text::kNoSourceMessage, zel::text::kSourceCaption,
                            zel::ui::MsgButtons::Ok, zel::ui::MsgIcon::Information);
    return source;
}

void TFrmZel::popSourceClick() {
    const int row = CurrentMailRow();
    const std::optional<std::string> source = CurrentSource();
    if (!source) return;
    if (FrmSource == nullptr) FrmSource = new TFrmSource(this);
    FrmSource->Open(
        std::string(zel::text::kSourceCaption) + " - " + std::string(ClientDataSet1->Subject(row)),
        zel::SourceViewText(*source));
}

void TFrmZel::popSaveEmlClick() {
    const int row = CurrentMailRow();
    const std::optional<std::string> source = CurrentSource();
    if (!source) return;
    const QString target = AskSaveFileName(this, Q(zel::EmlFileName(ClientDataSet1->Subject(row))));
    if (target.isEmpty()) return;
    WriteOrThrow(target, *source);
}

void TFrmZel::popCopySubjectClick() {
    const int row = CurrentMailRow();
    if (row < 0) return;
    QGuiApplication::clipboard()->setText(Q(ClientDataSet1->Subject(row)));
}

void TFrmZel::mnQuickSaveClick() {
    const int row = CurrentMailRow();
    if (row < 0) return;
    const QString target =
        AskSaveFileName(this, Q(zel::SaveBodyFileName(ClientDataSet1->Subject(row))));
    if (target.isEmpty()) return;
    WriteOrThrow(target, zel::BodyFileText(S(DBMemo1->toPlainText())));
}

void TFrmZel::popOpenWebClick() {
    const QString path = zel::JoinPath(Settings.Get(keys::TempDir), "temp.html");
    // UTF-8 with a byte order mark: the browser reads it so whatever charset a meta tag in
    // the text declares (a mail's HTML most often says UTF-8).
    const QByteArray page =
        "\xEF\xBB\xBF" + Q(zel::BodyFileText(S(DBMemo1->toPlainText()))).toUtf8();
    WriteOrThrow(path, page.toStdString());
    if (!(OpenActionAnswered() || DesktopHasBrowser()) || !OpenWithShell(path))
        zel::ui::MessageBox(zel::text::kNoWebBrowser + S(path), zel::text::kErrorCaption,
                            zel::ui::MsgButtons::Ok, zel::ui::MsgIcon::Error);
}

// ---- Selecting rows ----

void TFrmZel::mnSelectallClick() {
    if (ClientDataSet1->RowCount() == 0) return;
    DBGrid1->selectionModel()->setCurrentIndex(ClientDataSet1->index(0, 0),
                                               QItemSelectionModel::NoUpdate);
    DBGrid1->selectAll();
}

void TFrmZel::ToolButton6Click() {
    const int row = CurrentMailRow();
    if (row < 0) return;
    QItemSelectionModel* selection = DBGrid1->selectionModel();
    const auto rowsFlag = QItemSelectionModel::Select | QItemSelectionModel::Rows;
    selection->select(ClientDataSet1->index(row, 0), rowsFlag);
    if (row + 1 < ClientDataSet1->RowCount())
        selection->setCurrentIndex(ClientDataSet1->index(row + 1, 0), rowsFlag);
}

// ---- Body pane ----

void TFrmZel::C1Click() { DBMemo1->copy(); }

void TFrmZel::popMailSelAllClick() { DBMemo1->selectAll(); }

void TFrmZel::popWrapClick() { SetBodyWrap(popWrap->isChecked()); }

// ---- Window commands ----

void TFrmZel::ToolButton5Click() {
    const std::string line = Settings.Get(keys::Apps1);
    const std::optional<zel::AppCommand> command = zel::SplitAppCommand(line);
    if (!command) return;
    if (!QProcess::startDetached(command->program, command->arguments))
        zel::ui::MessageBox(zel::text::AppStartFailedMessage(line), zel::text::kErrorCaption,
                            zel::ui::MsgButtons::Ok, zel::ui::MsgIcon::Error);
}

void TFrmZel::A1Click() {
    zel::ui::MessageBox(zel::VersionText(), zel::text::kVersionCaption, zel::ui::MsgButtons::Ok,
                        zel::ui::MsgIcon::Information);
}
