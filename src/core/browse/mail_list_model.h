#pragma once
// The mail list: the rows of the last list query as a table model (Qt Core only).
//
// The model holds the fetched rows unchanged and keeps the list's in-memory changes (rows
// taken out of the list, state names cleared by the read mark) beside them, so that
// DiscardChanges gives back exactly the rows as fetched without asking the server. Nothing
// is ever written back through the model.
//
// The rows are held compactly (ListChunk: each row's values one after another, a few bytes of
// bookkeeping a row), so a list of a million messages takes a little more than its shown
// text. They may arrive in parts: the first screen from Load, the rest appended by
// AppendRows while the user already works with the list (rows, selection and in-memory
// changes stay).
//
// Columns are the list columns (field names from ColMail); a column bound to a field the
// rows do not have shows empty cells. Values are Shift_JIS bytes; DisplayRole gives them as
// text, the other roles give raw data for the delegate and the commands.

#include <QAbstractTableModel>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/browse/mail_columns.h"
#include "core/store/rowset.h"

namespace zel {

class TDM1;

// Listed rows in compact form: each row's values one after another, each a length (7 bits a
// byte, low bits first) and the bytes. NULL reads as "".
class ListChunk {
  public:
    void Append(const char* const* values, const unsigned long* lengths, int count);
    void Append(const std::vector<std::string_view>& values);
    std::size_t RowCount() const noexcept { return starts_.size(); }
    // REQUIRES: row < RowCount(), 0 <= col < the values' count of that row.
    std::string_view Value(std::size_t row, int col) const noexcept;
    // Gives back the memory reserved beyond what the rows take.
    void Trim();
    std::size_t Bytes() const noexcept { return bytes_.capacity() + 4 * starts_.capacity(); }

  private:
    void Put(const char* data, std::size_t size);
    std::string bytes_;
    std::vector<std::uint32_t> starts_;
};

class MailListModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    enum Role {
        SjisRole = Qt::UserRole + 1,  // QByteArray: the cell's bytes
        StateNameRole,                // QByteArray: the row's state name ("" after a read mark)
        StateIdRole,                  // int: s_id
        FlagRole,                     // int: flag (1: the message has attachments)
        MailIdRole,                   // qlonglong: m_id
        SubjectRole,                  // QByteArray: subject
        FieldRole,                    // header data, QByteArray: the column's field name
    };

    explicit MailListModel(QObject* parent = nullptr);

    // Rebinds the columns; the rows stay.
    void SetColumns(const std::vector<MailColumn>& columns);
    const std::vector<MailColumn>& Columns() const noexcept { return columns_; }

    // Discards the in-memory changes, then runs query on the main connection and replaces
    // the rows with its result. On an error (ZelError with the server's text) the rows
    // stay as they were fetched before, changes undone, and the error propagates.
    void Load(TDM1& dm, std::string_view query);
    // Takes rows fetched elsewhere (a RowSet with the list query's columns).
    void SetRows(RowSet rows);
    // Takes rows in compact form whose values are of the fields named (in order).
    void SetRows(std::vector<std::string> fields, ListChunk rows);

    // Each Load and SetRows starts a new generation of rows.
    std::uint64_t Generation() const noexcept { return generation_; }
    // Appends rows of the same fields after the last, when generation is still the model's
    // (rows meant for a list that was replaced meanwhile are dropped). Gives whether it took
    // them.
    bool AppendRows(std::uint64_t generation, ListChunk rows);
    // The ids of the rows as fetched (not the ones the list shows), in order.
    std::vector<std::int64_t> FetchedIds() const;
    // The field names the rows hold.
    const std::vector<std::string>& Fields() const noexcept { return fields_; }
    // Whether the rows hold that field (state.name is "name").
    bool HasField(std::string_view name) const noexcept { return FieldIndex(name) >= 0; }
    // Rows as fetched, shown or not.
    std::size_t FetchedCount() const noexcept { return total_; }

    // Back to the rows as fetched: removed rows return, cleared state names come back.
    void DiscardChanges();
    // In-memory changes. REQUIRES: valid row numbers (positions in the list as shown).
    void ClearStateName(int row);
    void RemoveListedRows(std::vector<int> rows);

    // Row access by position in the list as shown. Text values are Shift_JIS; a field the
    // rows do not have reads as "" (numbers as 0).
    int RowCount() const noexcept { return static_cast<int>(visible_.size()); }
    std::string_view Value(int row, std::string_view field) const;
    std::string_view ValueAt(int row, int column) const;  // by list column
    std::string_view StateName(int row) const;
    std::string_view Subject(int row) const;
    std::string_view MailIdText(int row) const;
    std::int64_t MailId(int row) const;
    int StateId(int row) const;
    int Flag(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

  private:
    struct Fixed {  // positions of the fields the model itself reads; -1 when absent
        int mId = -1, flag = -1, name = -1, subject = -1, sId = -1;
    };
    void Bind();
    int FieldIndex(std::string_view name) const noexcept;
    std::string_view Fetched(std::size_t row, int field) const noexcept;
    std::string_view Cell(int row, int field) const;
    static std::int64_t Number(std::string_view text);
    void ShowAll();

    std::vector<std::string> fields_;
    std::vector<ListChunk> chunks_;
    std::vector<std::size_t> chunkStart_;  // first row of each chunk
    std::size_t total_ = 0;
    std::uint64_t generation_ = 0;
    std::vector<MailColumn> columns_;
    std::vector<int> columnField_;  // list column -> field, -1 when absent
    Fixed fixed_;
    std::vector<std::uint32_t> visible_;  // listed rows, as positions in rows_
    std::vector<bool> stateCleared_;      // by position in rows_
};

}  // namespace zel
