#pragma once
// The splitter for "|"-separated values (lists, account records, font strings, columns).

#include <string>
#include <string_view>
#include <vector>

namespace zel {

// Cuts text at every occurrence of separator and gives the pieces in order. Every separator
// ends a piece, so "a|b|" gives "a", "b", ""; "" gives one empty piece; "||||" gives five
// empty pieces; a text without the separator gives itself.
std::vector<std::string> SplitBar(std::string_view text, char separator);

// The reverse: pieces joined with separator.
std::string JoinBar(const std::vector<std::string>& pieces, char separator);

}  // namespace zel
