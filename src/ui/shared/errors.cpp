/*
 * Turns an escaping std::exception into an error message box, whether it comes from a wrapped
 * command or from event delivery; store errors are formatted through StoreErrorMessage with their
 * code.
 */
#include "ui/shared/errors.h"

#include "core/store/tdm1.h"
#include "core/texts.h"
#include "ui/shared/msgbox.h"

namespace zel::ui {

void ShowError(const std::exception& error) {
    // The store server speaks English: its text comes below a Japanese line.
    const auto* store = dynamic_cast<const DbError*>(&error);
    MessageBox(store ? text::StoreErrorMessage(store->Code(), store->what()) : error.what(),
               text::kErrorCaption, MsgButtons::Ok, MsgIcon::Error);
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
    // Reached only after an exception, so the event counts as not handled.
    return false;
}

}  // namespace zel::ui
