#pragma once
// The one crossing between the system's Shift_JIS text and the widgets' QString.
// Every caption, label, cell and message goes through Q on the way in and S on the way out.

#include <QString>
#include <string>

namespace zel::ui {

// Shift_JIS bytes -> widget text (code page 932 rules; undefined bytes become U+FFFD).
QString Q(const std::string& sjis);

// Widget text -> Shift_JIS bytes (characters without a code page 932 form become "?").
std::string S(const QString& text);

}  // namespace zel::ui
