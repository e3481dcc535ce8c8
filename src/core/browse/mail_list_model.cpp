/*
 * Holds list rows in ListChunk blocks and shows them as a Qt table through two layers kept beside
 * the fetched rows: visible_ maps each shown position to a fetched position, and stateCleared_
 * marks fetched rows whose state name reads as empty. SetRows replaces everything and bumps
 * generation_, while AppendRows adds a chunk only for the current generation and extends visible_
 * and stateCleared_ in step. Bind must run whenever fields_ or columns_ change, so that
 * columnField_ and fixed_ hold field positions. Access by shown row goes Cell, then Fetched (a
 * binary search over chunkStart_), then ListChunk::Value.
 */
#include "core/browse/mail_list_model.h"

#include <QByteArray>
#include <QString>
#include <algorithm>
#include <charconv>

#include "core/qtext.h"
#include "core/settings/settings.h"
#include "core/store/tdm1.h"

namespace zel {

namespace {

QByteArray Bytes(std::string_view s) {
    return QByteArray(s.data(), static_cast<qsizetype>(s.size()));
}

}  // namespace

// Writes the length as a base-128 varint, low seven bits first, with the high bit set on every
// byte but the last: size 300 gives 0xAC then 0x02. Size 0 still writes one byte, 0x00.
void ListChunk::Put(const char* data, std::size_t size) {
    std::size_t n = size;
    do {
        const unsigned char low = n & 0x7F;
        n >>= 7;
        bytes_.push_back(static_cast<char>(n != 0 ? low | 0x80 : low));
    } while (n != 0);
    bytes_.append(data, size);
}

void ListChunk::Append(const char* const* values, const unsigned long* lengths, int count) {
    // The row's start is its byte offset stored in 32 bits, which is why SetRows spreads a large
    // result over several chunks.
    starts_.push_back(static_cast<std::uint32_t>(bytes_.size()));
    // A null value is written as an empty one, so NULL and "" read back alike.
    for (int i = 0; i < count; ++i) Put(values[i] ? values[i] : "", values[i] ? lengths[i] : 0);
}

void ListChunk::Append(const std::vector<std::string_view>& values) {
    starts_.push_back(static_cast<std::uint32_t>(bytes_.size()));
    for (std::string_view v : values) Put(v.data(), v.size());
}

// Walks the row's values from its start, decoding each length and skipping that many bytes until
// col is reached, so the cost grows with col. Nothing checks col against the row's value count,
// hence the header's requirement.
std::string_view ListChunk::Value(std::size_t row, int col) const noexcept {
    const char* p = bytes_.data() + starts_[row];
    for (int i = 0;; ++i) {
        std::size_t n = 0;
        int shift = 0;
        unsigned char b;
        do {
            b = static_cast<unsigned char>(*p++);
            // Bytes 0xAC 0x02 give 0x2C | (0x02 << 7) = 300.
            n |= static_cast<std::size_t>(b & 0x7F) << shift;
            shift += 7;
        } while (b & 0x80);
        if (i == col) return std::string_view(p, n);
        p += n;
    }
}

void ListChunk::Trim() {
    // Bytes() counts capacity, so trimming also lowers what it reports.
    bytes_.shrink_to_fit();
    starts_.shrink_to_fit();
}

MailListModel::MailListModel(QObject* parent) : QAbstractTableModel(parent) {}

void MailListModel::SetColumns(const std::vector<MailColumn>& columns) {
    // Binding inside the reset lets views see the new columnField_ only together with the new
    // column count.
    beginResetModel();
    columns_ = columns;
    Bind();
    endResetModel();
}

void MailListModel::Load(TDM1& dm, std::string_view query) {
    // Discarding first means that if OpenRowSet throws, the old rows stay as fetched with their
    // changes undone.
    DiscardChanges();
    RowSet fetched;
    // Filled before any model state changes, so an exception here leaves generation_ and the rows
    // as they were.
    dm.OpenRowSet(query, fetched);
    SetRows(std::move(fetched));
}

void MailListModel::SetRows(RowSet rows) {
    // A chunk addresses its rows with 32 bits: a result of many long values (bodies of the
    // editor's rows, say) goes into several.
    constexpr std::size_t kChunkBytes = std::size_t{1} << 30;
    // Starts with one chunk so front() exists even for an empty result.
    std::vector<ListChunk> chunks(1);
    std::vector<std::string_view> values(static_cast<std::size_t>(rows.ColumnCount()));
    for (std::size_t r = 0; r < rows.RowCount(); ++r) {
        for (int c = 0; c < rows.ColumnCount(); ++c)
            values[static_cast<std::size_t>(c)] = rows.Value(r, c);
        // The check comes before appending, so a chunk may exceed kChunkBytes by one row. A new
        // chunk starts only once the current one holds more than 1 GiB.
        if (chunks.back().Bytes() > kChunkBytes) chunks.emplace_back();
        chunks.back().Append(values);
    }
    for (ListChunk& c : chunks) c.Trim();
    SetRows(rows.ColumnNames(), std::move(chunks.front()));
    // Later chunks carry the generation that SetRows just set, so AppendRows always takes them.
    for (std::size_t i = 1; i < chunks.size(); ++i) AppendRows(generation_, std::move(chunks[i]));
}

void MailListModel::SetRows(std::vector<std::string> fields, ListChunk rows) {
    beginResetModel();
    // After this bump, AppendRows drops chunks meant for the earlier rows.
    ++generation_;
    fields_ = std::move(fields);
    chunks_.clear();
    chunkStart_.clear();
    total_ = rows.RowCount();
    // The first chunk starts at 0, so Fetched's upper_bound always lands after at least one start.
    chunkStart_.push_back(0);
    chunks_.push_back(std::move(rows));
    Bind();
    ShowAll();
    endResetModel();
}

bool MailListModel::AppendRows(std::uint64_t generation, ListChunk rows) {
    // An empty chunk is refused, so beginInsertRows never gets the range first..first-1.
    if (generation != generation_ || rows.RowCount() == 0) return false;
    const int first = RowCount();
    const int count = static_cast<int>(rows.RowCount());
    beginInsertRows({}, first, first + count - 1);
    // New rows go to the end of the shown list even when earlier rows were removed. With 10
    // fetched rows and 2 removed (RowCount 8), a chunk of 5 becomes fetched rows 10..14, shown at
    // positions 8..12.
    chunkStart_.push_back(total_);
    const std::size_t from = total_;
    total_ += rows.RowCount();
    chunks_.push_back(std::move(rows));
    visible_.reserve(visible_.size() + static_cast<std::size_t>(count));
    for (std::size_t i = from; i < total_; ++i) visible_.push_back(static_cast<std::uint32_t>(i));
    // New rows start with their state names shown, and the marks already set stay.
    stateCleared_.resize(total_, false);
    endInsertRows();
    return true;
}

std::vector<std::int64_t> MailListModel::FetchedIds() const {
    std::vector<std::int64_t> ids;
    ids.reserve(total_);
    // Fetched gives "" for a missing m_id field, so every id then reads 0.
    for (std::size_t i = 0; i < total_; ++i) ids.push_back(Number(Fetched(i, fixed_.mId)));
    return ids;
}

void MailListModel::ShowAll() {
    // visible_ becomes the identity 0..total_-1, listing every fetched row again.
    visible_.resize(total_);
    for (std::uint32_t i = 0; i < visible_.size(); ++i) visible_[i] = i;
    stateCleared_.assign(total_, false);
}

int MailListModel::FieldIndex(std::string_view name) const noexcept {
    // A qualified select item such as state.name is named by what follows the dot.
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        std::string_view f = fields_[i];
        const std::size_t dot = f.rfind('.');
        if (dot != std::string_view::npos) f = f.substr(dot + 1);
        if (NamesEqual(f, name)) return static_cast<int>(i);
    }
    return -1;
}

void MailListModel::Bind() {
    columnField_.clear();
    for (const MailColumn& c : columns_) columnField_.push_back(FieldIndex(c.field));
    fixed_.mId = FieldIndex("m_id");
    fixed_.flag = FieldIndex("flag");
    fixed_.name = FieldIndex("name");
    fixed_.subject = FieldIndex("subject");
    fixed_.sId = FieldIndex("s_id");
}

void MailListModel::DiscardChanges() {
    // Without removed rows or cleared names it returns without a model reset.
    bool changed =
        visible_.size() != total_ ||
        std::find(stateCleared_.begin(), stateCleared_.end(), true) != stateCleared_.end();
    if (!changed) return;
    beginResetModel();
    ShowAll();
    endResetModel();
}

void MailListModel::ClearStateName(int row) {
    // The shown position is mapped through visible_, so the mark stays with the fetched row when
    // rows above it are removed later.
    stateCleared_[visible_[row]] = true;
    emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

void MailListModel::RemoveListedRows(std::vector<int> rows) {
    std::sort(rows.begin(), rows.end());
    // Duplicates are dropped so no row is removed twice.
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    // From the bottom up, so each position still names the row it named on entry.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        int row = *it;
        // Positions out of range are skipped rather than removed.
        if (row < 0 || row >= RowCount()) continue;
        beginRemoveRows({}, row, row);
        visible_.erase(visible_.begin() + row);
        endRemoveRows();
    }
}

std::string_view MailListModel::Fetched(std::size_t row, int field) const noexcept {
    if (field < 0) return {};
    // upper_bound finds the first chunk starting after row, and the one before it holds row. With
    // starts {0, 10000, 20000}, row 15000 gives next at 20000, so chunk 1 and local row 5000.
    const auto next = std::upper_bound(chunkStart_.begin(), chunkStart_.end(), row);
    const std::size_t chunk = static_cast<std::size_t>(next - chunkStart_.begin()) - 1;
    return chunks_[chunk].Value(row - chunkStart_[chunk], field);
}

std::string_view MailListModel::Cell(int row, int field) const {
    return Fetched(visible_[row], field);
}

std::int64_t MailListModel::Number(std::string_view text) {
    std::int64_t n = 0;
    // from_chars leaves n at 0 when text does not begin with a number, so an absent or non-numeric
    // field reads 0. Trailing characters are ignored.
    std::from_chars(text.data(), text.data() + text.size(), n);
    return n;
}

std::string_view MailListModel::Value(int row, std::string_view field) const {
    const int index = FieldIndex(field);
    // The fixed_.name >= 0 test keeps a missing field (index -1) from matching an absent name
    // field, which is also -1. A present name goes through StateName, so a cleared mark hides it
    // here too.
    if (fixed_.name >= 0 && index == fixed_.name) return StateName(row);
    return Cell(row, index);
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
    // Stale or out-of-range indexes get an empty variant instead of touching visible_.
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
            // Widened to qlonglong so the full 64-bit id fits in the QVariant.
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
    // Gives the column's field name as raw bytes, for the role that addresses columns by field.
    if (role == FieldRole) return Bytes(columns_[section].field);
    return {};
}

}  // namespace zel
