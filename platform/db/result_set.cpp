// Result sets: see result_set.h.
#include "platform/db/result_set.h"

#include "platform/db/db_error.h"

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

ResultSet::ResultSet(std::vector<std::string> column_names)
    : names_(std::make_shared<const std::vector<std::string>>(std::move(column_names))) {}

ResultSet::ResultSet(std::shared_ptr<const std::vector<std::string>> column_names)
    : names_(std::move(column_names)) {}

const std::string& ResultSet::column_name(size_t column) const {
  if (column >= column_count()) throw EDatabaseError("result set index out of range");
  return (*names_)[column];
}

int ResultSet::column_index(std::string_view name) const {
  for (size_t i = 0; i < column_count(); ++i)
    if (same_ascii_case_ignored((*names_)[i], name)) return static_cast<int>(i);
  return -1;
}

const Variant& ResultSet::value(size_t row, size_t column) const {
  if (column >= column_count() || row >= row_count()) throw EDatabaseError("result set index out of range");
  return cells_[row * column_count() + column];
}

const Variant& ResultSet::value(size_t row, std::string_view column) const {
  int index = column_index(column);
  if (index < 0) throw EDatabaseError("column not found (" + std::string(column) + ")");
  return value(row, static_cast<size_t>(index));
}

std::u16string ResultSet::text(size_t row, std::string_view column) const {
  const Variant& v = value(row, column);
  return v.is_null() ? std::u16string() : v.to_string();
}

}  // namespace vx
