#pragma once
// The mail list's columns as named by the settings ColMail (field names) and ColMailSize
// (widths in pixels), and the sort order shared by every listing.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zel {

// Title of the list column bound to `field`: "状態" for name, "差出人" for mailfrom and so
// on; a field without a title of its own is its own title. Shift_JIS in and out.
std::string ColumnCaption(std::string_view field);

struct MailColumn {
    std::string field;
    int width = 0;
    std::string title;
};

struct MailColumns {
    std::vector<MailColumn> columns;
    // Position of the column bound to the state name ("name"); unset when no column is.
    std::optional<int> stateColumn;
};

// One column per position present in both "|"-separated lists, in order. Throws ZelError
// when a width at such a position is not a whole number.
MailColumns BuildMailColumns(std::string_view colMail, std::string_view colMailSize);

// SortField and SortDirection: initially date, descending.
struct SortOrder {
    std::string field = "date";
    int direction = -1;  // +1 ascending, -1 descending

    // A click on the title of `clicked`: the current field turns round, another field
    // sorts ascending.
    void Toggle(std::string_view clicked);
};

}  // namespace zel
