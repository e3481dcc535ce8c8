/*
 * Shows exceptions in an error box at two levels: RunCommand for a single call, and
 * ZelApplication::notify for any event handler that throws a std::exception.
 */
#include "ui/errors.h"

#include "ui/msgbox.h"
#include "core/texts.h"

namespace zel::ui {

void ShowError(const std::exception& error) {
    MessageBox(error.what(), text::kErrorCaption, MsgButtons::Ok, MsgIcon::Error);
}

void RunCommand(const std::function<void()>& command) {
    try {
        command();
    } catch (const std::exception& error) {
        ShowError(error);
    }
}

ZelApplication::ZelApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool ZelApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        ShowError(error);
    }
    // An event whose handler threw counts as not handled.
    return false;
}

}  // namespace zel::ui
