/*
 * Implements the address list table model. The fetched entries, the set of taken-out u_ids and the
 * filter feed Refilter, which rebuilds visible_, the positions of the entries actually shown.
 * Every setter changes its state between beginResetModel and endResetModel, so views reload the
 * whole table. data, headerData and Entry read through visible_ and columns_.
 */
#include "core/address/address_list_model.h"

#include "core/qtext.h"
#include "core/settings/settings.h"
#include "core/settings/settings_keys.h"
#include "core/settings/split_bar.h"

namespace zel {

AddressListModel::AddressListModel(QObject* parent) : QAbstractTableModel(parent) {}

void AddressListModel::SetColumns(std::string_view colAddress, std::string_view colAddressSize) {
    std::vector<MailColumn> columns;
    if (!colAddress.empty()) {  // every column removed: none, not one nameless column
        const std::vector<std::string> names = SplitBar(colAddress, '|');
        const std::vector<std::string> widths = SplitBar(colAddressSize, '|');
        // Names and widths pair by position, and surplus items are dropped. For example,
        // "name|email" with "120" gives one column.
        for (std::size_t i = 0; i < names.size() && i < widths.size(); ++i)
            columns.push_back({names[i], ParseSettingInt(keys::ColAddressSize, widths[i]),
                               AddressColumnTitle(names[i])});
    }
    beginResetModel();
    // Assigned only after every width parses, so a throwing parse leaves the old columns and
    // starts no reset.
    columns_ = std::move(columns);
    endResetModel();
}

void AddressListModel::SetEntries(std::vector<AddressEntry> entries) {
    beginResetModel();
    entries_ = std::move(entries);
    // New entries bring back every row that was taken out.
    takenOut_.clear();
    Refilter();
    endResetModel();
}

void AddressListModel::SetFilter(std::string_view typed) {
    beginResetModel();
    // takenOut_ is kept, so a cut entry stays hidden while the filter changes.
    filter_ = AddressFilter(typed);
    Refilter();
    endResetModel();
}

void AddressListModel::TakeOut(const std::vector<int>& rows) {
    if (rows.empty()) return;
    beginResetModel();
    // Rows are mapped to u_ids before Refilter rebuilds visible_, so every row number refers to
    // the list as shown. Any other entry sharing that u_id is hidden too.
    for (int row : rows) takenOut_.insert(Entry(row).u_id);
    Refilter();
    endResetModel();
}

void AddressListModel::Refilter() {
    visible_.clear();
    for (std::size_t i = 0; i < entries_.size(); ++i)
        if (takenOut_.count(entries_[i].u_id) == 0 && filter_.Matches(entries_[i]))
            visible_.push_back(static_cast<int>(i));
}

int AddressListModel::rowCount(const QModelIndex& parent) const {
    // A valid parent has no children in this flat table.
    return parent.isValid() ? 0 : RowCount();
}

int AddressListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

QVariant AddressListModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= RowCount() ||
        index.column() >= static_cast<int>(columns_.size()))
        return {};
    const auto field = AddressFieldOf(columns_[static_cast<std::size_t>(index.column())].field);
    // A column that is not an entry field shows an empty string rather than an invalid value.
    if (!field) return QString();
    return Q(Entry(index.row()).Get(*field));
}

QVariant AddressListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= static_cast<int>(columns_.size()))
        return QAbstractTableModel::headerData(section, orientation, role);
    return Q(columns_[static_cast<std::size_t>(section)].title);
}

}  // namespace zel
