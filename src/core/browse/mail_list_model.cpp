#include "core/browse/mail_list_model.h"

#include <QByteArray>
#include <QString>
#include <algorithm>
#include <charconv>

#include "core/qtext.h"
#include "core/store/tdm1.h"

namespace zel {

namespace {

QByteArray Bytes(std::string_view s) {
    return QByteArray(s.data(), static_cast<qsizetype>(s.size()));
}

}  // namespace

MailListModel::MailListModel(QObject* parent) : QAbstractTableModel(parent) {}

void MailListModel::SetColumns(const std::vector<MailColumn>& columns) {
    beginResetModel();
    columns_ = columns;
    Bind();
    endResetModel();
}

void MailListModel::Load(TDM1& dm, std::string_view query) {
    DiscardChanges();
    RowSet fetched;
    dm.OpenRowSet(query, fetched);
    SetRows(std::move(fetched));
}

void MailListModel::SetRows(RowSet rows) {
    beginResetModel();
    rows_ = std::move(rows);
    Bind();
    visible_.resize(rows_.RowCount());
    for (std::uint32_t i = 0; i < visible_.size(); ++i) visible_[i] = i;
    stateCleared_.assign(rows_.RowCount(), false);
    endResetModel();
}

void MailListModel::Bind() {
    columnField_.clear();
    for (const MailColumn& c : columns_) columnField_.push_back(rows_.ColumnIndex(c.field));
    fixed_.mId = rows_.ColumnIndex("m_id");
    fixed_.flag = rows_.ColumnIndex("flag");
    fixed_.name = rows_.ColumnIndex("name");
    fixed_.subject = rows_.ColumnIndex("subject");
    fixed_.sId = rows_.ColumnIndex("s_id");
}

void MailListModel::DiscardChanges() {
    bool changed =
        visible_.size() != rows_.RowCount() ||
        std::find(stateCleared_.begin(), stateCleared_.end(), true) != stateCleared_.end();
    if (!changed) return;
    beginResetModel();
    visible_.resize(rows_.RowCount());
    for (std::uint32_t i = 0; i < visible_.size(); ++i) visible_[i] = i;
    stateCleared_.assign(rows_.RowCount(), false);
    endResetModel();
}

void MailListModel::ClearStateName(int row) {
    stateCleared_[visible_[row]] = true;
    emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

void MailListModel::RemoveListedRows(std::vector<int> rows) {
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    // From the bottom up, so each position still names the row it named on entry.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        int row = *it;
        if (row < 0 || row >= RowCount()) continue;
        beginRemoveRows({}, row, row);
        visible_.erase(visible_.begin() + row);
        endRemoveRows();
    }
}

std::string_view MailListModel::Cell(int row, int rowSetColumn) const {
    if (rowSetColumn < 0) return {};
    return rows_.Value(visible_[row], rowSetColumn);
}

std::int64_t MailListModel::Number(std::string_view text) {
    std::int64_t n = 0;
    std::from_chars(text.data(), text.data() + text.size(), n);
    return n;
}

std::string_view MailListModel::Value(int row, std::string_view field) const {
    if (fixed_.name >= 0 && rows_.ColumnIndex(field) == fixed_.name) return StateName(row);
    return Cell(row, rows_.ColumnIndex(field));
}

std::string_view MailListModel::ValueAt(int row, int column) const {
    int field = columnField_[column];
    if (field >= 0 && field == fixed_.name) return StateName(row);
    return Cell(row, field);
}

std::string_view MailListModel::StateName(int row) const {
    if (stateCleared_[visible_[row]]) return {};
    return Cell(row, fixed_.name);
}

std::string_view MailListModel::Subject(int row) const { return Cell(row, fixed_.subject); }
std::string_view MailListModel::MailIdText(int row) const { return Cell(row, fixed_.mId); }
std::int64_t MailListModel::MailId(int row) const { return Number(MailIdText(row)); }
int MailListModel::StateId(int row) const {
    return static_cast<int>(Number(Cell(row, fixed_.sId)));
}
int MailListModel::Flag(int row) const { return static_cast<int>(Number(Cell(row, fixed_.flag))); }

int MailListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : RowCount();
}

int MailListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

QVariant MailListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= RowCount() || index.column() >= columnCount()) return {};
    int row = index.row();
    switch (role) {
        case Qt::DisplayRole:
            return Q(ValueAt(row, index.column()));
        case SjisRole:
            return Bytes(ValueAt(row, index.column()));
        case StateNameRole:
            return Bytes(StateName(row));
        case StateIdRole:
            return StateId(row);
        case FlagRole:
            return Flag(row);
        case MailIdRole:
            return static_cast<qlonglong>(MailId(row));
        case SubjectRole:
            return Bytes(Subject(row));
        default:
            return {};
    }
}

QVariant MailListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount()) return {};
    if (role == Qt::DisplayRole) return Q(columns_[section].title);
    if (role == FieldRole) return Bytes(columns_[section].field);
    return {};
}

}  // namespace zel
