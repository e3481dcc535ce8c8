#include "core/qtext.h"

#include "codec/cp932.h"

namespace zel {

QString Q(std::string_view sjis) { return QString::fromStdU16String(cp932::ToUtf16(sjis)); }

std::string S(const QString& text) {
    return cp932::FromUtf16(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()),
                                                static_cast<size_t>(text.size())));
}

}  // namespace zel
