#include "codec/declared_charset.h"

#include "codec/charset.h"

namespace charset {

void ConvertLabelledToSjis(std::string& text, std::string_view /*label*/) {
    ConvertTextToSjis(text);
}

}  // namespace charset
