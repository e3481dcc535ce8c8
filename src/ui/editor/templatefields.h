#pragma once
// Filling in a template's fields in the windows: prompt fields are asked with FrmInput.

#include <string>

class QWidget;

namespace zel {

class TDM1;

// Expands the fields of text (Shift_JIS) in place. Each prompt field opens the one-line
// prompt FrmInput modally with the prompt as its caption and an empty field; the field's
// text is the answer however the prompt was closed. A start marker without an end marker
// shows "<#に対応する#>がない" (caption "ｴﾗｰ") and leaves the rest of the text as it is. An
// expression the store rejects throws ZelError (the server's text); the caller then opens
// nothing. parent: the window the prompt belongs to when FrmInput does not exist.
// foreign (a template the user did not write, WrittenInEditor): before any expression runs,
// the question kForeignTemplateQuestion lists every statement; OK runs them, Cancel leaves the
// expression fields as they are.
void ExpandTemplateFields(TDM1& dm, std::string& text, QWidget* parent, bool foreign = false);

}  // namespace zel
