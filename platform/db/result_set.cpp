// Result sets: see result_set.h.
#include "platform/db/result_set.h"

#include "platform/db/db_error.h"
#include "platform/text/text_convert.h"

namespace vx {
namespace {

bool same_ascii_case_ignored(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

}  // namespace

ResultSet::ResultSet(std::vector<std::string> column_names) : names_(std::move(column_names)) {}

int ResultSet::column_index(std::string_view name) const {
  for (size_t i = 0; i < names_.size(); ++i)
    if (same_ascii_case_ignored(names_[i], name)) return static_cast<int>(i);
  return -1;
}

const DbCell& ResultSet::cell(size_t row, size_t column) const {
  if (column >= names_.size() || row >= row_count()) throw EDatabaseError("result set index out of range");
  return cells_[row * names_.size() + column];
}

Variant ResultSet::value(size_t row, size_t column) const { return cell_value(cell(row, column)); }

Variant ResultSet::value(size_t row, std::string_view column) const {
  int index = column_index(column);
  if (index < 0) throw EDatabaseError("column not found (" + std::string(column) + ")");
  return value(row, static_cast<size_t>(index));
}

std::u16string ResultSet::text(size_t row, std::string_view column) const {
  Variant v = value(row, column);
  return v.is_null() ? std::u16string() : v.to_string();
}

Variant cell_value(const DbCell& cell) {
  switch (cell.kind) {
    case DbCell::Kind::null: return Variant::Null();
    case DbCell::Kind::integer: return Variant(cell.integer);
    case DbCell::Kind::real: return Variant(cell.real);
    case DbCell::Kind::boolean: return Variant(cell.integer != 0);
    case DbCell::Kind::date_time: return Variant::FromDate(cell.real);
    case DbCell::Kind::text: return Variant(utf8_to_utf16(cell.text));
    case DbCell::Kind::bytes: return Variant::FromBytes(cell.text);
  }
  return Variant::Null();
}

}  // namespace vx
