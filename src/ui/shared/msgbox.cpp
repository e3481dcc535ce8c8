/*
 * Routes every message box through one replaceable handler; when none is installed, a QMessageBox
 * over the active window is shown and its button mapped back to MsgResult. StorableText,
 * AcceptUnstorable and SearchableText convert text to Shift_JIS and, when characters are lost, ask
 * or warn through that same path.
 */
#include "ui/shared/msgbox.h"

#include <QApplication>
#include <QMessageBox>

#include "core/qtext.h"
#include "core/texts.h"

namespace zel::ui {

namespace {

MessageBoxHandler& Handler() {
    // Empty until SetMessageBoxHandler installs one; an empty handler means the default box.
    static MessageBoxHandler handler;
    return handler;
}

QMessageBox::Icon ToQt(MsgIcon icon) {
    switch (icon) {
        case MsgIcon::Information:
            return QMessageBox::Information;
        case MsgIcon::Warning:
            return QMessageBox::Warning;
        case MsgIcon::Error:
            return QMessageBox::Critical;
        case MsgIcon::Question:
            return QMessageBox::Question;
        case MsgIcon::None:
            break;
    }
    // None, and any value the switch does not list, shows no icon.
    return QMessageBox::NoIcon;
}

QMessageBox::StandardButtons ToQt(MsgButtons buttons) {
    switch (buttons) {
        case MsgButtons::OkCancel:
            return QMessageBox::Ok | QMessageBox::Cancel;
        case MsgButtons::YesNo:
            return QMessageBox::Yes | QMessageBox::No;
        case MsgButtons::YesNoCancel:
            return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
        case MsgButtons::Ok:
            break;
    }
    return QMessageBox::Ok;
}

}  // namespace

MsgResult ShowQtMessageBox(const MessageRequest& request) {
    // The unstorable characters follow the text directly, with no separator added here.
    QMessageBox box(ToQt(request.icon), Q(request.caption), Q(request.text) + request.unstorable,
                    ToQt(request.buttons), QApplication::activeWindow());
    // A Yes/No box has no Cancel, so Escape is made to answer No.
    if (request.buttons == MsgButtons::YesNo) box.setEscapeButton(QMessageBox::No);
    switch (box.exec()) {
        case QMessageBox::Ok:
            return MsgResult::Ok;
        case QMessageBox::Yes:
            return MsgResult::Yes;
        case QMessageBox::No:
            return MsgResult::No;
        default:
            // Cancel, and also a close by Escape or the frame when the box has a Cancel button.
            return MsgResult::Cancel;
    }
}

MsgResult MessageBox(const std::string& text, const std::string& caption, MsgButtons buttons,
                     MsgIcon icon, const QString& unstorable) {
    MessageRequest request{text, caption, buttons, icon, unstorable};
    // Checked at each call, so a handler swapped in later takes effect at once.
    if (Handler()) return Handler()(request);
    return ShowQtMessageBox(request);
}

bool AcceptUnstorable(const QString& lost) {
    if (lost.isEmpty()) return true;
    return MessageBox(text::kUnstorableQuestion, text::kConfirmCaption, MsgButtons::OkCancel,
                      MsgIcon::Warning, lost) == MsgResult::Ok;
}

std::optional<std::string> StorableText(const QString& text) {
    CheckedSjis checked = CheckedS(text);
    if (!AcceptUnstorable(checked.lost)) return std::nullopt;
    return std::move(checked.text);
}

std::optional<std::string> SearchableText(const QString& text) {
    CheckedSjis checked = CheckedS(text);
    if (checked.lost.isEmpty()) return std::move(checked.text);
    // Unlike StorableText, nothing is asked: a search with "?" in place of a character is refused
    // outright.
    MessageBox(text::kUnsearchable, text::kErrorCaption, MsgButtons::Ok, MsgIcon::Warning,
               checked.lost);
    return std::nullopt;
}

MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler) {
    // Moving out leaves the stored handler empty only until the next line replaces it.
    MessageBoxHandler previous = std::move(Handler());
    Handler() = std::move(handler);
    return previous;
}

}  // namespace zel::ui
