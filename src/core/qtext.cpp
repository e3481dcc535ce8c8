/*
 * Converts between Shift_JIS bytes and QString through the code page 932 codec's UTF-16 functions.
 * CheckedS then works out which characters S could not carry.
 */
#include "core/qtext.h"

#include <QSet>

#include "codec/cp932.h"

namespace zel {

QString Q(std::string_view sjis) { return QString::fromStdU16String(cp932::ToUtf16(sjis)); }

std::string S(const QString& text) {
    return cp932::FromUtf16(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()),
                                                static_cast<size_t>(text.size())));
}

CheckedSjis CheckedS(const QString& text) {
    CheckedSjis out{S(text), {}};
    // Every lost character became "?": without one, nothing was lost.
    if (out.text.find('?') == std::string::npos) return out;
    const std::u16string_view units(reinterpret_cast<const char16_t*>(text.utf16()),
                                    static_cast<std::size_t>(text.size()));
    QSet<char32_t> seen;
    for (std::size_t i = 0; i < units.size();) {
        // A surrogate pair is tested and listed as one character; a lone surrogate is tested by
        // itself.
        const bool pair = QChar::isHighSurrogate(units[i]) && i + 1 < units.size() &&
                          QChar::isLowSurrogate(units[i + 1]);
        const std::u16string_view one = units.substr(i, pair ? 2 : 1);
        i += one.size();
        // A character counts as lost when converting it alone gives "?". A real "?" is skipped, so
        // in "a?" plus a character outside code page 932, only that character is listed.
        if (one == u"?" || cp932::FromUtf16(one) != "?") continue;
        const char32_t code = pair ? QChar::surrogateToUcs4(one[0], one[1]) : one[0];
        // seen holds code points, so each lost character is added to lost once.
        if (seen.contains(code)) continue;
        seen.insert(code);
        out.lost += QString::fromUtf16(one.data(), static_cast<qsizetype>(one.size()));
    }
    return out;
}

}  // namespace zel
