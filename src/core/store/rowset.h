#pragma once
// An in-memory result: column names plus rows of byte strings, NULL kept apart from "".
// Rows fetched from the server are not copied: the cells point into the client library's
// stored result, which the row set keeps alive. Values set afterwards live in the row set's
// own blocks. Edits change this copy only; nothing is ever written back to the server.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zel {

class RowSet {
  public:
    RowSet();
    ~RowSet();
    RowSet(RowSet&&) noexcept;
    RowSet& operator=(RowSet&&) noexcept;
    RowSet(const RowSet&) = delete;
    RowSet& operator=(const RowSet&) = delete;

    int ColumnCount() const noexcept { return static_cast<int>(names_.size()); }
    const std::vector<std::string>& ColumnNames() const noexcept { return names_; }
    // Position of a column by name, compared without regard to ASCII case; -1 when the rows
    // have no such column. A qualified select item such as state.name is named "name".
    int ColumnIndex(std::string_view name) const noexcept;

    std::size_t RowCount() const noexcept { return rows_; }
    // REQUIRES: row < RowCount(), 0 <= col < ColumnCount().
    bool IsNull(std::size_t row, int col) const noexcept { return Cell(row, col).data == nullptr; }
    // The bytes of a value; NULL reads as "". Valid until the row set is changed or destroyed.
    std::string_view Value(std::size_t row, int col) const noexcept {
        const CellRef& c = Cell(row, col);
        return c.data ? std::string_view(c.data, c.size) : std::string_view();
    }

    // Replaces one value (a copy of bytes is kept). REQUIRES: valid row and col.
    void SetValue(std::size_t row, int col, std::string_view bytes);
    void SetNull(std::size_t row, int col);
    // Removes the rows at the given positions (any order; duplicates and positions past the
    // end are ignored); later rows move up.
    void RemoveRows(std::vector<std::size_t> rows);
    void Clear() noexcept;
    void swap(RowSet& other) noexcept;

    // Building. SetColumns clears the rows. AppendRow copies the values; a null pointer in
    // values stands for NULL. REQUIRES: both arrays hold ColumnCount() entries.
    void SetColumns(std::vector<std::string> names);
    void AppendRow(const char* const* values, const unsigned long* lengths);
    void AppendRow(const std::vector<std::string_view>& values);  // no NULLs

    // Used by the fetch code: a row whose bytes live in storage the row set keeps alive.
    struct CellRef {
        const char* data;  // nullptr: NULL
        std::uint32_t size;
    };
    void AdoptRow(const char* const* values, const unsigned long* lengths);
    void KeepAlive(std::shared_ptr<void> owner);
    void ReserveRows(std::size_t rows);

  private:
    const CellRef& Cell(std::size_t row, int col) const noexcept {
        return cells_[row * names_.size() + static_cast<std::size_t>(col)];
    }
    const char* Copy(std::string_view bytes);

    std::vector<std::string> names_;
    std::vector<CellRef> cells_;  // row-major, ColumnCount() per row
    std::size_t rows_ = 0;
    std::vector<std::unique_ptr<char[]>> blocks_;
    char* free_ = nullptr;
    std::size_t freeSize_ = 0;
    std::vector<std::shared_ptr<void>> owners_;
};

}  // namespace zel
