#pragma once
// Every message box and question of the program passes through MessageBox. The default
// handler shows a modal QMessageBox; a test installs its own handler to answer and record.

#include <functional>
#include <string>

namespace zel::ui {

enum class MsgButtons { Ok, OkCancel, YesNo, YesNoCancel };
enum class MsgIcon { None, Information, Warning, Error, Question };
enum class MsgResult { Ok, Cancel, Yes, No };

struct MessageRequest {
    std::string text;     // Shift_JIS
    std::string caption;  // Shift_JIS
    MsgButtons buttons = MsgButtons::Ok;
    MsgIcon icon = MsgIcon::None;
};

using MessageBoxHandler = std::function<MsgResult(const MessageRequest&)>;

// Shows text and caption (Shift_JIS) with the buttons and icon, and returns the button chosen.
// A box closed by its frame or Escape answers Cancel (No when there is no Cancel button).
MsgResult MessageBox(const std::string& text, const std::string& caption,
                     MsgButtons buttons = MsgButtons::Ok, MsgIcon icon = MsgIcon::None);

// Replaces the handler and returns the previous one; an empty handler restores the default.
MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler);

// The default handler: a modal QMessageBox over the active window.
MsgResult ShowQtMessageBox(const MessageRequest& request);

}  // namespace zel::ui
