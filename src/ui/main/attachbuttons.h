#pragma once
// The attachment buttons of the main window's ToolBar2 and the two seams of writing an
// attachment out: the save dialog and the desktop's "open" action. Tests replace both, so
// that no dialog waits and no program is started. The TFrmZel methods ShowAttachmentButtons,
// AttachmentButtonClick, ExtractAttachment and OpenWithShell live in attachbuttons.cpp.

#include <QIcon>
#include <QString>
#include <QToolButton>
#include <QUrl>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace zel::ui {

// Image 7 of the main window's image list: the attachment buttons' paper clip.
inline constexpr int kAttachmentImage = 7;
QIcon AttachmentImage();

// Width of every attachment button, in pixels.
inline constexpr int kAttachmentButtonWidth = 128;

// A button's caption: the name when it is at most 24 bytes, otherwise its first 24 bytes and
// "...". A double-byte character that would be cut in two is left out whole.
std::string AttachmentCaption(std::string_view name);

// A button of ToolBar2 for one attachment. It remembers the keyboard modifiers of the click
// that triggers it, so that a Ctrl-click is told apart from a plain one.
class AttachmentButton : public QToolButton {
    Q_OBJECT
  public:
    explicit AttachmentButton(std::int64_t attachmentId, QWidget* parent = nullptr);
    std::int64_t Tag() const { return tag_; }
    // Whether Ctrl was held by the click (or key press) that is being handled.
    bool CtrlHeld() const { return modifiers_.testFlag(Qt::ControlModifier); }

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

  private:
    std::int64_t tag_;
    Qt::KeyboardModifiers modifiers_;
};

// The desktop's "open" action; the default is QDesktopServices::openUrl. Returns the
// previous handler; an empty handler restores the default.
using OpenUrlHandler = std::function<void(const QUrl&)>;
OpenUrlHandler SetOpenUrlHandler(OpenUrlHandler handler);

// The save dialog: gives the chosen path, or an empty text when the user cancels. The
// default is QFileDialog::getSaveFileName, which asks before replacing a file.
using SaveFileHandler =
    std::function<QString(QWidget* parent, const QString& fileName, const QString& filter)>;
SaveFileHandler SetSaveFileHandler(SaveFileHandler handler);

}  // namespace zel::ui
