/*
 * Builds and drives the row of attachment buttons on ToolBar2. ShowAttachmentButtons reads a
 * mail's attachments and makes one fixed-width button for each, with a caption from
 * AttachmentCaption and the paper-clip icon drawn by AttachmentImage. A click goes to
 * AttachmentButtonClick, which checks the Ctrl state each button records from its own mouse and
 * key events. With Ctrl, ExtractAttachment writes the file into a new temporary folder and
 * OpenWithShell opens it. Without Ctrl, the user picks a path in a save dialog. The dialog and the
 * opening go through two replaceable handlers kept as function-local statics, and Qt's own
 * functions are used when a handler is empty.
 */
#include "ui/main/attachbuttons.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QToolBar>

#include "codec/sjis_bytes.h"
#include "core/qtext.h"
#include "core/receive/attachments.h"
#include "core/settings/settings_keys.h"
#include "core/texts.h"
#include "ui/main/frmzel.h"
#include "ui/main/toolimages.h"
#include "ui/shared/errors.h"
#include "ui/shared/helpwindow.h"

namespace keys = zel::keys;
using zel::Q;

namespace zel::ui {

namespace {

// One handler for the whole program, built on first use and empty until SetOpenUrlHandler installs
// one.
OpenUrlHandler& OpenUrl() {
    static OpenUrlHandler handler;
    return handler;
}

SaveFileHandler& SaveFile() {
    static SaveFileHandler handler;
    return handler;
}

}  // namespace

QIcon AttachmentImage() {
    QPixmap pixmap(kToolImageSize, kToolImageSize);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(60, 60, 80), 1.3));
    // A paper clip: two nested loops of wire.
    QPainterPath clip;
    clip.moveTo(10.5, 5);
    clip.lineTo(10.5, 11.5);
    // A negative sweep turns clockwise in Qt, so each arc bends the wire back in the opposite
    // direction.
    clip.arcTo(5.5, 9.5, 5, 5, 0, -180);
    clip.lineTo(5.5, 3.5);
    clip.arcTo(5.5, 1.5, 3.5, 4, 180, -180);
    clip.lineTo(9, 11);
    clip.arcTo(7, 10, 2, 2, 0, -180);
    clip.lineTo(7, 5);
    p.drawPath(clip);
    p.end();
    return QIcon(pixmap);
}

// For example, a 30-byte ASCII name keeps bytes 0 to 23 and gains "...". If byte 23 is a Shift_JIS
// lead byte, its step would reach 25, which is over 24, so the cut stops at 23 and the caption has
// 23 bytes before the dots.
std::string AttachmentCaption(std::string_view name) {
    constexpr std::size_t kLimit = 24;
    if (name.size() <= kLimit) return std::string(name);
    std::size_t cut = 0;
    while (cut < kLimit) {
        const std::size_t next =
            cut + (Jconvert::IsSjisLead(static_cast<unsigned char>(name[cut])) ? 2 : 1);
        if (next > kLimit) break;
        cut = next;
    }
    return std::string(name.substr(0, cut)) + "...";
}

AttachmentButton::AttachmentButton(std::int64_t attachmentId, QWidget* parent)
    : QToolButton(parent), tag_(attachmentId) {}

void AttachmentButton::mousePressEvent(QMouseEvent* event) {
    modifiers_ = event->modifiers();
    QToolButton::mousePressEvent(event);
}

void AttachmentButton::mouseReleaseEvent(QMouseEvent* event) {
    // Recorded at both press and release, so CtrlHeld reports the keys held at the moment the
    // click completes.
    modifiers_ = event->modifiers();  // clicked() is emitted from here
    QToolButton::mouseReleaseEvent(event);
}

// A focused button is also clicked from the keyboard, so key events record the modifiers too.
void AttachmentButton::keyPressEvent(QKeyEvent* event) {
    modifiers_ = event->modifiers();
    QToolButton::keyPressEvent(event);
}

void AttachmentButton::keyReleaseEvent(QKeyEvent* event) {
    modifiers_ = event->modifiers();
    QToolButton::keyReleaseEvent(event);
}

// The old handler is moved out before the new one goes in, so the caller can restore it later.
OpenUrlHandler SetOpenUrlHandler(OpenUrlHandler handler) {
    OpenUrlHandler previous = std::move(OpenUrl());
    OpenUrl() = std::move(handler);
    return previous;
}

SaveFileHandler SetSaveFileHandler(SaveFileHandler handler) {
    SaveFileHandler previous = std::move(SaveFile());
    SaveFile() = std::move(handler);
    return previous;
}

}  // namespace zel::ui

void TFrmZel::ShowAttachmentButtons(std::int64_t mailId) {
    using zel::ui::AttachmentButton;
    // Appends clip icons until index kAttachmentImage exists; on an empty list, every entry from 0
    // to 7 becomes the clip.
    while (ImageList1.size() <= zel::ui::kAttachmentImage)
        ImageList1.append(zel::ui::AttachmentImage());
    for (QAction* action : ToolBar2->actions()) {
        ToolBar2->removeAction(action);
        delete action;  // and the button it holds
    }
    // The buttons sit edge to edge, so the bar is as wide as they are together.
    ToolBar2->layout()->setContentsMargins(0, 0, 0, 0);
    ToolBar2->layout()->setSpacing(0);
    // The bar stays zero wide when the mail is 0 or has no attachments.
    ToolBar2->setFixedWidth(0);
    if (mailId == 0) return;

    DM1.OpenSql("select a_id,filename from attachment where m_id = '" + std::to_string(mailId) +
                "'");
    zel::ScopedRelease release(DM1);
    zel::SqlQuery& q = DM1.SQLQuery2();
    int width = 0;
    for (; !q.Eof(); q.Next()) {
        const std::string name = q.FieldByName("filename");
        auto* b = new AttachmentButton(q.FieldAsIntByName("a_id"));
        b->setObjectName(QStringLiteral("Attachment") + QString::number(b->Tag()));
        b->setText(Q(zel::ui::AttachmentCaption(name)));
        b->setToolTip(Q(name));
        b->setIcon(ImageList1.at(zel::ui::kAttachmentImage));
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        b->setAutoRaise(true);
        b->setFixedWidth(zel::ui::kAttachmentButtonWidth);
        connect(b, &QToolButton::clicked, this,
                zel::ui::Guarded([this, b] { AttachmentButtonClick(b->Tag(), b->CtrlHeld()); }));
        ToolBar2->addWidget(b);
        // After setFixedWidth each button is kAttachmentButtonWidth wide, so three attachments
        // give a bar 384 pixels wide.
        width += b->width();
    }
    ToolBar2->setFixedWidth(width);
}

void TFrmZel::AttachmentButtonClick(std::int64_t attachmentId, bool ctrl) {
    if (ctrl) {
        // The file opens only when writing it succeeded; the path was left in LastAttachmentPath
        // by ExtractAttachment.
        if (ExtractAttachment(attachmentId, zel::ExtractMode::Temporary))
            OpenWithShell(LastAttachmentPath);
    } else {
        ExtractAttachment(attachmentId, zel::ExtractMode::Dialog);
    }
}

bool TFrmZel::ExtractAttachment(std::int64_t attachmentId, zel::ExtractMode mode) {
    const std::optional<zel::StoredAttachment> a =
        zel::ReadStoredAttachment(DM1, Settings.Get(keys::TenpDir), attachmentId);
    // No stored attachment for this id: nothing is shown or written.
    if (!a) return false;
    SetStatusText(zel::text::AttachmentStatus(attachmentId, a->name, a->encoding));
    QString target;
    if (mode == zel::ExtractMode::Temporary) {
        // Each opening in a folder of its own: the name comes from the mail.
        const QString folder = zel::NewExtractionFolder(Settings.Get(keys::TempDir), "open");
        if (folder.isEmpty()) return false;
        target = folder + QLatin1Char('/') + Q(zel::TempFileName(a->name));
        // Set before writing, so it names the file even when writing fails; the caller opens it
        // only on success.
        LastAttachmentPath = target;
        if (zel::WriteAttachment(*a, target)) return true;
        QDir().rmdir(folder);  // nothing in it: it goes too
        return false;
    } else {
        const QString name = Q(zel::SafeFileName(a->name));
        const QString filter = QStringLiteral("  (") + name + QLatin1Char(')');
        const zel::ui::SaveFileHandler& ask = zel::ui::SaveFile();
        const QString start = zel::ui::FileDialogStart(name);
        // A set handler replaces the dialog. An empty answer from either one means the user
        // cancelled, so nothing is written.
        target = ask ? ask(this, start, filter)
                     : QFileDialog::getSaveFileName(this, QString(), start, filter);
        if (target.isEmpty()) return false;
        // Kept so the next save dialog starts from the same place.
        zel::ui::RememberFileDialogPath(target);
    }
    return zel::WriteAttachment(*a, target);
}

bool TFrmZel::OpenWithShell(const QString& path) {
    const QUrl url = QUrl::fromLocalFile(path);
    // A set handler gives no result, so success is reported without checking.
    if (const zel::ui::OpenUrlHandler& open = zel::ui::OpenUrl()) {
        open(url);
        return true;
    }
    return QDesktopServices::openUrl(url);
}
