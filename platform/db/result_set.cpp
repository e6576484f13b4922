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

// The emptied cell buffer kept for the thread's next result set, up to a
// size. `gone` (trivially destructible, so readable until the thread ends)
// tells a result set that ends after the keeper (one held by another
// thread_local object) to free its cells itself.
constexpr size_t kMaxKeptCells = 4096;
thread_local bool kept_cells_gone = false;

struct KeptCells {
  std::vector<Variant> cells;
  ~KeptCells() { kept_cells_gone = true; }
};

std::vector<Variant>* kept_cells() noexcept {
  if (kept_cells_gone) return nullptr;
  thread_local KeptCells kept;
  return &kept.cells;
}

}  // namespace

ResultSet& ResultSet::operator=(ResultSet&& other) noexcept {
  if (this != &other) {
    release_cells();
    names_ = std::move(other.names_);
    cells_ = std::move(other.cells_);
  }
  return *this;
}

void ResultSet::release_cells() noexcept {
  if (cells_.capacity() == 0 || cells_.capacity() > kMaxKeptCells) return;
  cells_.clear();
  std::vector<Variant>* kept = kept_cells();
  if (kept && kept->capacity() < cells_.capacity()) kept->swap(cells_);
}

void ResultSet::reserve_rows(size_t rows) {
  const size_t wanted = rows * column_count();
  if (cells_.empty() && cells_.capacity() < wanted) {
    std::vector<Variant>* kept = kept_cells();
    if (kept && kept->capacity() >= wanted) kept->swap(cells_);
  }
  cells_.reserve(wanted);
}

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
  // No division: this runs for every value read.
  const size_t columns = column_count();
  if (column >= columns || row >= cells_.size() || row * columns + column >= cells_.size())
    throw EDatabaseError("result set index out of range");
  return cells_[row * columns + column];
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
