// The rows of one query, fetched whole (a client-side cursor): column names
// and values by index or by name without regard to ASCII case (PostgreSQL
// gives unquoted names in lower case). Values are Variant: integers as
// 64-bit integers, reals as double, Booleans, date-times (date and time
// columns), UTF-16 texts, bytes, NULL as the null variant. Filled by the
// backends; a value object, one thread at a time. The cell buffer of a
// result set that ends is kept for the next one made on the same thread (a
// query of many columns would otherwise allocate a large block each time).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/variant/variant.h"

namespace vx {

class ResultSet {
 public:
  ResultSet() = default;
  explicit ResultSet(std::vector<std::string> column_names);
  // Shares the names with the backend's prepared statement.
  explicit ResultSet(std::shared_ptr<const std::vector<std::string>> column_names);
  ~ResultSet() { release_cells(); }
  ResultSet(const ResultSet&) = default;
  ResultSet(ResultSet&&) noexcept = default;
  ResultSet& operator=(const ResultSet&) = default;
  ResultSet& operator=(ResultSet&& other) noexcept;

  size_t column_count() const { return names_ ? names_->size() : 0; }
  size_t row_count() const { return column_count() == 0 ? 0 : cells_.size() / column_count(); }
  bool empty() const { return row_count() == 0; }
  const std::string& column_name(size_t column) const;
  // The index of the column, ASCII case ignored; -1 when there is none.
  int column_index(std::string_view name) const;

  // Raise EDatabaseError for a row, column or name out of range.
  const Variant& value(size_t row, size_t column) const;
  const Variant& value(size_t row, std::string_view column) const;
  bool is_null(size_t row, size_t column) const { return value(row, column).is_null(); }
  // The value as UTF-16 text by the variant's conversion; NULL gives "".
  std::u16string text(size_t row, std::string_view column) const;

  // Used by the backends: appends the next value, row by row.
  void append(Variant value) { cells_.push_back(std::move(value)); }
  void append_text(std::u16string text) { cells_.emplace_back(std::move(text)); }
  void reserve_rows(size_t rows);

 private:
  // Empties the cells and keeps their buffer for the thread's next result set.
  void release_cells() noexcept;

  std::shared_ptr<const std::vector<std::string>> names_;
  std::vector<Variant> cells_;
};

}  // namespace vx
