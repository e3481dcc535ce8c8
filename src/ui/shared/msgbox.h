#pragma once
// Every message box and question of the program passes through MessageBox. The default
// handler shows a modal QMessageBox; a test installs its own handler to answer and record.

#include <QString>
#include <functional>
#include <optional>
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
    // Shown after text: characters that Shift_JIS has no form for, named to the user.
    QString unstorable;
};

using MessageBoxHandler = std::function<MsgResult(const MessageRequest&)>;

// Shows text and caption (Shift_JIS) with the buttons and icon, and returns the button chosen.
// A box closed by its frame or Escape answers Cancel (No when there is no Cancel button).
MsgResult MessageBox(const std::string& text, const std::string& caption,
                     MsgButtons buttons = MsgButtons::Ok, MsgIcon icon = MsgIcon::None,
                     const QString& unstorable = {});

// The Shift_JIS form of text typed to be stored. When some characters have none, names them and
// asks whether to store them as "?": nullopt when the user declines.
std::optional<std::string> StorableText(const QString& text);

// Whether the characters of lost (CheckedSjis::lost), which cannot be stored, may be stored as
// "?": asks when there are any; true at once when there are none.
bool AcceptUnstorable(const QString& lost);

// The Shift_JIS form of a text to search for; nullopt, after saying which characters cannot be
// searched for, when some have no Shift_JIS form (a "?" in their place would find other text).
std::optional<std::string> SearchableText(const QString& text);

// Replaces the handler and returns the previous one; an empty handler restores the default.
MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler);

// The default handler: a modal QMessageBox over the active window.
MsgResult ShowQtMessageBox(const MessageRequest& request);

}  // namespace zel::ui
