#pragma once
// The column editor's list: the columns a list may show, the columns it shows now, and the
// editing steps of the dialog (add, up, down, delete) down to the ColMail and ColMailSize
// texts that OK writes.

#include <string>
#include <string_view>
#include <vector>

#include "core/browse/mail_columns.h"

namespace zel {

// A column the editor offers: the field it shows, the width it starts with and, for a list
// with titles of its own, its title (Shift_JIS). Without a title the column is titled
// ColumnCaption(field).
struct ColumnChoice {
    std::string_view field;
    int width = 0;
    std::string_view title;
};

// The mail list's offer, in the order of the drop-down list: 状態, 差出人, 宛先, Cc, Bcc,
// 日付, 件名, 重要度, ｻｲｽﾞ, 受信日. Titles are ColumnCaption(field).
const std::vector<ColumnChoice>& MailColumnChoices();

// The address list's offer, in the order of the address table: 名前, ふりがな, 会社, 所属, 〒,
// 住所, TEL, FAX, ﾒｰﾙｱﾄﾞﾚｽ, ﾎｰﾑﾍﾟｰｼﾞ, ﾒﾓ, each with its own title. A field not offered is
// titled with its own name.
const std::vector<ColumnChoice>& AddressColumnChoices();

// Width given to a column the offer does not hold and whose current width is not known.
inline constexpr int kUnknownColumnWidth = 64;

// The two "|"-joined setting values of a column list.
struct ColumnLists {
    std::string fields;  // ColMail
    std::string widths;  // ColMailSize
};

class ColumnListEdit {
  public:
    // current: the list's columns left to right. A column bound to no field (the list before
    // the first connection) stands for the offered column whose title it carries.
    ColumnListEdit(const std::vector<ColumnChoice>& choices,
                   const std::vector<MailColumn>& current);

    // Titles of the offer, in its order (Shift_JIS).
    std::vector<std::string> ChoiceTitles() const;
    // Titles of the chosen columns, in column order (Shift_JIS). A field the offer does not
    // hold shows under its own name.
    std::vector<std::string> Titles() const;
    int Count() const { return static_cast<int>(columns_.size()); }

    // Each step gives the position to select afterwards (-1: none). An index out of range
    // (nothing chosen or selected) changes nothing and gives the selection back unchanged.
    // Appends the offered column choice at the end; the same column may be chosen twice.
    int Add(int choice, int selected);
    // Swaps selected with its neighbour above (below); not for the first (last) item.
    int MoveUp(int selected);
    int MoveDown(int selected);
    // Removes selected; nothing stays selected.
    int Remove(int selected);

    // Fields and widths for OK: an offered column takes the offer's width, a column the
    // offer does not hold keeps its field and its current width (kUnknownColumnWidth when
    // that is not known). No columns: two empty texts.
    ColumnLists Lists() const;

  private:
    struct Entry {
        std::string field;
        int currentWidth = 0;
    };
    const ColumnChoice* Offered(std::string_view field) const;
    // The title of a column bound to field: the offer's own title when the offer has titles
    // (the field's name for a field it does not hold), else ColumnCaption(field).
    std::string Title(std::string_view field) const;

    std::vector<ColumnChoice> choices_;
    std::vector<Entry> columns_;
};

}  // namespace zel
