// The editor's attachments: files dropped on the window, the "添付(&T)" menu of a draft's
// files or of a stored message's attachments.

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>

#include "core/qtext.h"
#include "core/texts.h"
#include "ui/editor/frmmeg1.h"
#include "ui/main/frmzel.h"
#include "ui/shared/helpwindow.h"
#include "ui/shared/msgbox.h"

using zel::Q;
using zel::S;

// Adds each regular file's absolute path, in Shift_JIS form, to the shown tab's attachments, with
// no check for a path already in the list, so a file dropped twice is listed twice. Does nothing
// when no tab is shown.
void TFrmMeg1::AcceptDroppedFiles(const QStringList& paths) {
    if (CurrentTab < 0) return;
    zel::compose::DraftTab& tab = Tabs[CurrentTab];
    if (tab.readOnly) {
        zel::ui::MessageBox(zel::text::kReadOnlyRefusal, zel::text::kErrorCaption,
                            zel::ui::MsgButtons::Ok, zel::ui::MsgIcon::Error);
        return;
    }
    // Collects each path that has no Shift_JIS form, each preceded by a newline, so the error
    // lists them one per line after kPathNotSjis.
    std::string unnamed;
    for (const QString& path : paths) {
        const QFileInfo file(path);
        if (!file.isFile()) continue;  // folders and vanished paths are passed over
        const std::optional<std::string> sjis = zel::ui::SjisPath(file.absoluteFilePath());
        if (sjis)
            tab.attachments.push_back(*sjis);
        else
            unnamed += "\n" + S(file.absoluteFilePath());
    }
    // The menu is rebuilt before any error is shown, so the files that were accepted appear even
    // when some were refused.
    BuildAttachmentMenu(-1);
    if (!unnamed.empty())
        zel::ui::MessageBox(zel::text::kPathNotSjis + unnamed, zel::text::kErrorCaption,
                            zel::ui::MsgButtons::Ok, zel::ui::MsgIcon::Error);
}

// Each item's data tells AttachmentItemClick what a click means: -(i+1) for the draft's i-th file
// (the first is -1, the third -3), 0 for "ﾌｧｲﾙを添付...", and for a stored message the row's a_id.
void TFrmMeg1::BuildAttachmentMenu(long long messageId) {
    mnAttachment->clear();
    if (messageId == -1) {
        const std::vector<std::string> paths =
            CurrentTab >= 0 ? Tabs[CurrentTab].attachments : std::vector<std::string>();
        for (int i = 0; i < static_cast<int>(paths.size()); ++i) {
            QAction* item = mnAttachment->addAction(
                Q(zel::compose::AttachmentName(paths[static_cast<std::size_t>(i)])));
            item->setData(static_cast<qlonglong>(-(i + 1)));
        }
        const bool draft = CurrentTab >= 0 && !Tabs[CurrentTab].readOnly;
        if (draft) {
            if (!paths.empty()) mnAttachment->addSeparator();
            QAction* add = mnAttachment->addAction(Q(zel::text::kAttachFilesItem));
            add->setObjectName(QStringLiteral("AttachFiles1"));
            add->setData(static_cast<qlonglong>(0));
        }
        // An editable tab keeps the menu enabled even with no files so that "ﾌｧｲﾙを添付..." can be
        // reached; a read-only tab with no files disables it.
        mnAttachment->setEnabled(draft || !paths.empty());
        return;
    }
    zel::TDM1& dm = frmZel_.DM1;
    // The id is written by std::to_string, so only digits and a possible minus sign go into the
    // quoted SQL text.
    dm.OpenSql("select a_id,filename from attachment where m_id='" + std::to_string(messageId) +
               "'");
    zel::ScopedRelease release(dm);
    zel::SqlQuery& q = dm.SQLQuery2();
    int rows = 0;
    for (; !q.Eof(); q.Next(), ++rows) {
        QAction* item = mnAttachment->addAction(Q(q.Field(1)));
        item->setData(static_cast<qlonglong>(q.FieldAsInt(0)));
    }
    // A stored message with no attachment rows leaves the menu empty and disabled.
    mnAttachment->setEnabled(rows > 0);
}

// When the AskAttachFiles seam is set it replaces the file dialog. An empty list means cancelled.
// The files then go through AcceptDroppedFiles, so a read-only tab refuses them and paths without
// a Shift_JIS form are reported there.
void TFrmMeg1::AttachFilesClick() {
    if (CurrentTab < 0) return;
    const QStringList paths =
        AskAttachFiles ? AskAttachFiles()
                       : QFileDialog::getOpenFileNames(this, Q(zel::text::kAttachmentCaption),
                                                       zel::ui::FileDialogStart());
    if (paths.isEmpty()) return;
    zel::ui::RememberFileDialogPath(paths.front());
    AcceptDroppedFiles(paths);
}

void TFrmMeg1::AttachmentItemClick(QAction* item, bool ctrl) {
    const long long number = item->data().toLongLong();
    if (number == 0) {
        AttachFilesClick();
        return;
    }
    if (number > 0) {
        frmZel_.AttachmentButtonClick(number, ctrl);
        return;
    }
    if (CurrentTab < 0) return;
    const zel::ui::MsgResult answer = zel::ui::MessageBox(
        S(item->text()) + zel::text::kDetachQuestionTail, zel::text::kAttachmentCaption,
        zel::ui::MsgButtons::OkCancel, zel::ui::MsgIcon::Question);
    if (answer != zel::ui::MsgResult::Ok) return;
    // Reverses the encoding of BuildAttachmentMenu: data -3 gives index 2. The menu is rebuilt
    // afterwards because the later files shift down one index and need new data.
    zel::compose::RemoveAttachment(Tabs[CurrentTab].attachments, static_cast<int>(-number - 1));
    BuildAttachmentMenu(-1);
}
