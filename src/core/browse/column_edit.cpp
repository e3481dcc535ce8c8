/*
 * Holds the column editor's state: the offer of columns a list may show, and the chosen columns,
 * seeded from the list's current ones. The dialog calls index-based steps that each return the row
 * to select next, and reads titles for its two boxes. On OK, Lists turns the choice into
 * "|"-joined field and width texts. Titles come from the offer's own entries or, when it has none,
 * from ColumnCaption.
 */
#include "core/browse/column_edit.h"

#include <utility>

#include "core/settings/split_bar.h"
#include "core/texts.h"

namespace zel {

// These entries carry no titles, so Title uses ColumnCaption for each mail column. Their widths
// replace any current width in Lists.
const std::vector<ColumnChoice>& MailColumnChoices() {
    static const std::vector<ColumnChoice> kChoices = {
        {"name", 30, {}}, {"mailfrom", 132, {}}, {"recipients", 132, {}}, {"cc", 132, {}},
        {"bcc", 132, {}}, {"date", 112, {}},     {"subject", 354, {}},    {"priority", 30, {}},
        {"size", 38, {}}, {"regdate", 112, {}},
    };
    return kChoices;
}

const std::vector<ColumnChoice>& AddressColumnChoices() {
    static const std::vector<ColumnChoice> kChoices = {
        {"name", 60, text::kAddressTitleName},
        {"kana", 60, text::kAddressTitleKana},
        {"company", 60, text::kAddressTitleCompany},
        {"belong", 60, text::kAddressTitleBelong},
        {"zip", 50, text::kAddressTitleZip},
        {"address", 100, text::kAddressTitleAddress},
        {"tel", 80, "TEL"},
        {"fax", 80, "FAX"},
        {"email", 140, text::kAddressTitleEmail},
        {"homepage", 140, text::kAddressTitleHomepage},
        {"memo", 100, text::kAddressTitleMemo},
    };
    return kChoices;
}

ColumnListEdit::ColumnListEdit(const std::vector<ColumnChoice>& choices,
                               const std::vector<MailColumn>& current)
    : choices_(choices) {
    // A column with no field is matched by title against the offer, and the first match wins. A
    // column whose title matches nothing keeps an empty field.
    for (const MailColumn& column : current) {
        Entry entry{column.field, column.width};
        if (entry.field.empty()) {
            for (const ColumnChoice& choice : choices_)
                if (Title(choice.field) == column.title) {
                    entry.field = std::string(choice.field);
                    break;
                }
        }
        columns_.push_back(std::move(entry));
    }
}

std::vector<std::string> ColumnListEdit::ChoiceTitles() const {
    std::vector<std::string> titles;
    for (const ColumnChoice& choice : choices_) titles.push_back(Title(choice.field));
    return titles;
}

std::vector<std::string> ColumnListEdit::Titles() const {
    std::vector<std::string> titles;
    for (const Entry& entry : columns_) titles.push_back(Title(entry.field));
    return titles;
}

int ColumnListEdit::Add(int choice, int selected) {
    // An out-of-range choice, such as -1 with nothing picked, appends nothing. Either way the
    // selection comes back as it was, so the new column is not selected.
    if (choice < 0 || choice >= static_cast<int>(choices_.size())) return selected;
    const ColumnChoice& c = choices_[static_cast<size_t>(choice)];
    columns_.push_back({std::string(c.field), c.width});
    return selected;
}

int ColumnListEdit::MoveUp(int selected) {
    if (selected < 1 || selected >= Count()) return selected;
    std::swap(columns_[static_cast<size_t>(selected)], columns_[static_cast<size_t>(selected - 1)]);
    return selected - 1;
}

int ColumnListEdit::MoveDown(int selected) {
    if (selected < 0 || selected >= Count() - 1) return selected;
    std::swap(columns_[static_cast<size_t>(selected)], columns_[static_cast<size_t>(selected + 1)]);
    return selected + 1;
}

int ColumnListEdit::Remove(int selected) {
    if (selected < 0 || selected >= Count()) return selected;
    columns_.erase(columns_.begin() + selected);
    // After the erase, the old index names the next row or nothing, so no row stays selected.
    return -1;
}

const ColumnChoice* ColumnListEdit::Offered(std::string_view field) const {
    for (const ColumnChoice& choice : choices_)
        if (choice.field == field) return &choice;
    return nullptr;
}

std::string ColumnListEdit::Title(std::string_view field) const {
    // Only the first entry is checked, so an offer must have titles in all of its entries or in
    // none.
    const bool titled = !choices_.empty() && !choices_.front().title.empty();
    if (!titled) return ColumnCaption(field);
    const ColumnChoice* choice = Offered(field);
    return std::string(choice ? choice->title : field);
}

ColumnLists ColumnListEdit::Lists() const {
    std::vector<std::string> fields, widths;
    for (const Entry& entry : columns_) {
        // For example, with the mail offer, date shown 90 wide and foo (not offered, width
        // unknown) give fields "date|foo" and widths "112|64". The offer's width wins over the
        // current one.
        int width = entry.currentWidth > 0 ? entry.currentWidth : kUnknownColumnWidth;
        if (const ColumnChoice* choice = Offered(entry.field)) width = choice->width;
        fields.push_back(entry.field);
        widths.push_back(std::to_string(width));
    }
    // No columns gives two empty texts, whatever JoinBar would make of an empty list.
    if (fields.empty()) return {};
    return {JoinBar(fields, '|'), JoinBar(widths, '|')};
}

}  // namespace zel
