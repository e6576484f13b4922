// The rows of one query, fetched whole (a client-side cursor): column names
// and values by index or by name without regard to ASCII case (PostgreSQL
// gives unquoted names in lower case). Values come back as Variant, NULL as
// the null variant. Filled by the backends; a value object, one thread at a
// time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/variant/variant.h"

namespace vx {

// One cell as the backend delivered it; texts stay UTF-8 until asked for.
struct DbCell {
  enum class Kind : uint8_t { null, integer, real, boolean, date_time, text, bytes };
  Kind kind = Kind::null;
  int64_t integer = 0;
  double real = 0;  // also the date-time value
  std::string text;  // UTF-8 text or the bytes
};

class ResultSet {
 public:
  ResultSet() = default;
  explicit ResultSet(std::vector<std::string> column_names);

  size_t column_count() const { return names_.size(); }
  size_t row_count() const { return column_count() == 0 ? 0 : cells_.size() / column_count(); }
  bool empty() const { return row_count() == 0; }
  const std::string& column_name(size_t column) const { return names_.at(column); }
  // The index of the column, ASCII case ignored; -1 when there is none.
  int column_index(std::string_view name) const;

  // Raise EDatabaseError for a row, column or name out of range.
  Variant value(size_t row, size_t column) const;
  Variant value(size_t row, std::string_view column) const;
  const DbCell& cell(size_t row, size_t column) const;
  bool is_null(size_t row, size_t column) const { return cell(row, column).kind == DbCell::Kind::null; }
  // The value as UTF-16 text by the variant's conversion; NULL gives "".
  std::u16string text(size_t row, std::string_view column) const;

  // Used by the backends: appends the next cell, row by row.
  void append(DbCell cell) { cells_.push_back(std::move(cell)); }
  void reserve_rows(size_t rows) { cells_.reserve(rows * names_.size()); }

 private:
  std::vector<std::string> names_;
  std::vector<DbCell> cells_;
};

// The variant of a cell.
Variant cell_value(const DbCell& cell);

}  // namespace vx
