/*
 * Turns the ColMail and ColMailSize settings into titled list columns and keeps the sort order
 * that title clicks change. BuildMailColumns pairs names with widths by position and gets each
 * title from ColumnCaption.
 */
#include "core/browse/mail_columns.h"

#include "core/settings/settings.h"
#include "core/settings/settings_keys.h"
#include "core/settings/split_bar.h"

namespace zel {

std::string ColumnCaption(std::string_view field) {
    struct Title {
        std::string_view field, title;
    };
    static constexpr Title kTitles[] = {
        {"name", "\x8F\xF3\x91\xD4"},              // 状態
        {"mailfrom", "\x8D\xB7\x8F\x6F\x90\x6C"},  // 差出人
        {"recipients", "\x88\xB6\x90\xE6"},        // 宛先
        {"cc", "Cc"},
        {"bcc", "Bcc"},
        {"date", "\x93\xFA\x95\x74"},              // 日付
        {"subject", "\x8C\x8F\x96\xBC"},           // 件名
        {"priority", "\x8F\x64\x97\x76\x93\x78"},  // 重要度
        {"size", "\xBB\xB2\xBD\xDE"},              // ｻｲｽﾞ
        {"regdate", "\x8E\xF3\x90\x4D\x93\xFA"},   // 受信日
    };
    // A linear search over the fixed table; a field not in it, such as "body", falls through and
    // is its own title.
    for (const Title& t : kTitles)
        if (t.field == field) return std::string(t.title);
    return std::string(field);
}

MailColumns BuildMailColumns(std::string_view colMail, std::string_view colMailSize) {
    if (colMail.empty()) return {};  // every column removed: no columns, not one nameless one
    std::vector<std::string> names = SplitBar(colMail, '|');
    std::vector<std::string> widths = SplitBar(colMailSize, '|');
    MailColumns result;
    // Entries beyond the shorter list are dropped: names "a|b|c" with widths "10|20" give two
    // columns.
    for (size_t i = 0; i < names.size() && i < widths.size(); ++i) {
        result.columns.push_back(MailColumn{names[i], ParseSettingInt(keys::ColMailSize, widths[i]),
                                            ColumnCaption(names[i])});
        // When "name" appears more than once, the last position wins.
        if (names[i] == "name") result.stateColumn = static_cast<int>(i);
    }
    return result;
}

void SortOrder::Toggle(std::string_view clicked) {
    if (clicked == field) {
        // Clicking the same title again flips between +1 and -1.
        direction = -direction;
    } else {
        field = std::string(clicked);
        direction = 1;
    }
}

}  // namespace zel
