#pragma once
// The mail list: the rows of the last list query as a table model (Qt Core only).
//
// The model holds the fetched rows unchanged and keeps the list's in-memory changes (rows
// taken out of the list, state names cleared by the read mark) beside them, so that
// DiscardChanges gives back exactly the rows as fetched without asking the server. Nothing
// is ever written back through the model.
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
    std::string_view Cell(int row, int rowSetColumn) const;
    static std::int64_t Number(std::string_view text);

    RowSet rows_;
    std::vector<MailColumn> columns_;
    std::vector<int> columnField_;  // list column -> row-set column, -1 when absent
    Fixed fixed_;
    std::vector<std::uint32_t> visible_;  // listed rows, as positions in rows_
    std::vector<bool> stateCleared_;      // by position in rows_
};

}  // namespace zel
