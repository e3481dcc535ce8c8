#pragma once
// The one crossing between the system's Shift_JIS text and Qt's QString.
// Every caption, label, cell and message goes through Q on the way in and S on the way out.

#include <QString>
#include <string>
#include <string_view>

namespace zel {

// Shift_JIS bytes -> Qt text (code page 932 rules; undefined bytes become U+FFFD).
QString Q(std::string_view sjis);

// Qt text -> Shift_JIS bytes (characters without a code page 932 form become "?").
std::string S(const QString& text);

// Qt text -> Shift_JIS as S gives it, and the characters that have no code page 932 form (each
// once, in the order met; a character beyond the BMP whole). lost is empty when nothing was
// replaced by "?".
struct CheckedSjis {
    std::string text;
    QString lost;
};
CheckedSjis CheckedS(const QString& text);

}  // namespace zel
