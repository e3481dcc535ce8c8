#pragma once
// The address list: the entries of the last list query as a table model (Qt Core only).
//
// The model keeps the entries as fetched, the entries taken out of the list on screen (cut or
// deleted) and the incremental filter; the rows shown are the fetched entries, in their order,
// that are neither taken out nor filtered away. Loading again brings back every entry taken
// out; the filter stays until it is changed. Nothing is ever written back through the model.
//
// Columns are the list columns (field names from ColAddress); a column bound to a field that
// is not an entry field shows empty cells. Values are Shift_JIS; DisplayRole gives them as
// text.

#include <QAbstractTableModel>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/address/address_book.h"
#include "core/address/address_filter.h"
#include "core/browse/mail_columns.h"

namespace zel {

class AddressListModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    explicit AddressListModel(QObject* parent = nullptr);

    // Columns from the two "|"-separated settings (one per position present in both); each
    // titled by AddressColumnTitle. Throws ZelError for a width that is not a whole number.
    void SetColumns(std::string_view colAddress, std::string_view colAddressSize);
    const std::vector<MailColumn>& Columns() const noexcept { return columns_; }

    // Replaces the entries; every entry taken out comes back.
    void SetEntries(std::vector<AddressEntry> entries);
    // The filter field's text (Shift_JIS); empty shows every entry.
    void SetFilter(std::string_view typed);
    // Takes the shown rows out of the list on screen. REQUIRES: valid row numbers.
    void TakeOut(const std::vector<int>& rows);

    int RowCount() const noexcept { return static_cast<int>(visible_.size()); }
    int EntryCount() const noexcept { return static_cast<int>(entries_.size()); }
    // The entry shown at row. REQUIRES: 0 <= row < RowCount().
    const AddressEntry& Entry(int row) const {
        return entries_[static_cast<std::size_t>(visible_[static_cast<std::size_t>(row)])];
    }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

  private:
    void Refilter();

    std::vector<MailColumn> columns_;
    std::vector<AddressEntry> entries_;
    std::unordered_set<std::int64_t> takenOut_;  // u_id
    AddressFilter filter_;
    std::vector<int> visible_;  // positions in entries_
};

}  // namespace zel
