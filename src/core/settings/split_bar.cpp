/*
 * Cuts a text at a single separator character and joins pieces back; JoinBar(SplitBar(t, c), c)
 * gives t again.
 */
#include "core/settings/split_bar.h"

namespace zel {

std::vector<std::string> SplitBar(std::string_view text, char separator) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (std::size_t at; (at = text.find(separator, start)) != std::string_view::npos;
         start = at + 1)
        pieces.emplace_back(text.substr(start, at - start));
    // The text after the last separator is always added, even when it is empty, so the result is
    // never an empty vector.
    pieces.emplace_back(text.substr(start));
    return pieces;
}

std::string JoinBar(const std::vector<std::string>& pieces, char separator) {
    std::string out;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (i > 0) out += separator;
        out += pieces[i];
    }
    return out;
}

}  // namespace zel
