/*
 * Keeps a result as a row-major array of CellRef pointers. Each cell points into storage held
 * alive through owners_ (AdoptRow with KeepAlive), into the row set's own blocks (Copy, used by
 * AppendRow and SetValue), or at the shared kEmpty byte. NULL is a null pointer and "" is kEmpty,
 * so the two stay apart. Replaced values are never freed one by one: their bytes stay until Clear
 * drops cells, blocks and owners together.
 */
#include "core/store/rowset.h"

#include <algorithm>
#include <cstring>

#include "core/settings/settings.h"

namespace zel {

namespace {

// Values longer than a quarter of this (64 KiB) get a block of their own instead of filling most
// of a shared one.
constexpr std::size_t kBlockSize = 256 * 1024;
// A non-null pointer for every empty value, so IsNull gives false for "".
const char kEmpty[1] = {0};

}  // namespace

RowSet::RowSet() = default;
RowSet::~RowSet() = default;
RowSet::RowSet(RowSet&&) noexcept = default;
RowSet& RowSet::operator=(RowSet&&) noexcept = default;

int RowSet::ColumnIndex(std::string_view name) const noexcept {
    for (std::size_t i = 0; i < names_.size(); ++i)
        if (NamesEqual(names_[i], name)) return static_cast<int>(i);
    return -1;
}

const char* RowSet::Copy(std::string_view bytes) {
    // Empty values take no block space.
    if (bytes.empty()) return kEmpty;
    if (bytes.size() > kBlockSize / 4) {
        blocks_.push_back(std::make_unique_for_overwrite<char[]>(bytes.size()));
        std::memcpy(blocks_.back().get(), bytes.data(), bytes.size());
        return blocks_.back().get();
    }
    // The rest of the old block is left unused. For example, 40 KiB left and a 50 KiB value: a new
    // 256 KiB block is taken and those 40 KiB stay empty until Clear.
    if (freeSize_ < bytes.size()) {
        blocks_.push_back(std::make_unique_for_overwrite<char[]>(kBlockSize));
        free_ = blocks_.back().get();
        freeSize_ = kBlockSize;
    }
    char* p = free_;
    std::memcpy(p, bytes.data(), bytes.size());
    free_ += bytes.size();
    freeSize_ -= bytes.size();
    return p;
}

void RowSet::SetValue(std::size_t row, int col, std::string_view bytes) {
    CellRef& c = cells_[row * names_.size() + static_cast<std::size_t>(col)];
    c.data = Copy(bytes);
    c.size = static_cast<std::uint32_t>(bytes.size());
}

void RowSet::SetNull(std::size_t row, int col) {
    cells_[row * names_.size() + static_cast<std::size_t>(col)] = CellRef{nullptr, 0};
}

// Example: rows {3,1,1,9} with 5 rows give {1,3} once sorted, deduplicated and trimmed. Rows 2 and
// 4 move to 1 and 2, leaving 3 rows. Rows before the first removed one are not touched, and the
// bytes of removed rows stay in their blocks.
void RowSet::RemoveRows(std::vector<std::size_t> rows) {
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    while (!rows.empty() && rows.back() >= rows_) rows.pop_back();
    if (rows.empty()) return;
    const std::size_t n = names_.size();
    std::size_t to = rows.front();
    std::size_t next = 0;  // index into rows
    for (std::size_t from = rows.front(); from < rows_; ++from) {
        if (next < rows.size() && rows[next] == from) {
            ++next;
            continue;
        }
        std::copy_n(cells_.begin() + static_cast<std::ptrdiff_t>(from * n), n,
                    cells_.begin() + static_cast<std::ptrdiff_t>(to * n));
        ++to;
    }
    rows_ = to;
    cells_.resize(rows_ * n);
}

void RowSet::Clear() noexcept {
    cells_.clear();
    rows_ = 0;
    blocks_.clear();
    free_ = nullptr;
    freeSize_ = 0;
    owners_.clear();
}

void RowSet::swap(RowSet& other) noexcept {
    names_.swap(other.names_);
    cells_.swap(other.cells_);
    std::swap(rows_, other.rows_);
    blocks_.swap(other.blocks_);
    std::swap(free_, other.free_);
    std::swap(freeSize_, other.freeSize_);
    owners_.swap(other.owners_);
}

void RowSet::SetColumns(std::vector<std::string> names) {
    // Clears first: the cell array is laid out by the column count, so rows built for the old
    // columns would be misread.
    Clear();
    names_ = std::move(names);
}

void RowSet::AppendRow(const char* const* values, const unsigned long* lengths) {
    const std::size_t n = names_.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (!values[i]) {
            cells_.push_back(CellRef{nullptr, 0});
        } else {
            cells_.push_back(CellRef{Copy(std::string_view(values[i], lengths[i])),
                                     static_cast<std::uint32_t>(lengths[i])});
        }
    }
    ++rows_;
}

void RowSet::AppendRow(const std::vector<std::string_view>& values) {
    for (std::size_t i = 0; i < names_.size(); ++i)
        cells_.push_back(CellRef{Copy(values[i]), static_cast<std::uint32_t>(values[i].size())});
    ++rows_;
}

// Nothing is copied. A null value pointer stays null and reads as NULL. The caller must pass the
// storage's owner to KeepAlive.
void RowSet::AdoptRow(const char* const* values, const unsigned long* lengths) {
    const std::size_t n = names_.size();
    for (std::size_t i = 0; i < n; ++i)
        cells_.push_back(CellRef{values[i], static_cast<std::uint32_t>(lengths[i])});
    ++rows_;
}

void RowSet::KeepAlive(std::shared_ptr<void> owner) { owners_.push_back(std::move(owner)); }

void RowSet::ReserveRows(std::size_t rows) { cells_.reserve(rows * names_.size()); }

}  // namespace zel
