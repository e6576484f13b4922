/*
 * Stores a table column by column and reads, sorts, searches and converts it. A column given by
 * index or name is resolved through GetColumnId, and column() and cell() turn an index outside the
 * table into an exception. Sort first fills the gaps of a column, then orders it and sets the mark
 * without which Search refuses to run. Object shares sit beside the cell values; putting a value
 * or moving whole rows drops them. The conversions from a variant array and from bytes check their
 * input, size the table with ReDim and then fill it column by column.
 */
#include "queue/fast_array.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>

#include "foundation/vx_types.h"
#include "platform/classes/classes_errors.h"
#include "platform/rtl/exception.h"
#include "queue/variant_stream.h"

namespace {

// An interface counts as no value, just as empty and null do, so type detection skips such a cell
// and CorrectColumnValues overwrites it.
bool holds_value(const Variant& value) {
  const uint16_t code = value.VarType();
  return code != varEmpty && code != varNull && code != varUnknown;
}

bool is_text(const Variant& value) {
  const uint16_t code = value.VarType();
  return code == varOleStr || code == varStrArg || code == varUStrArg || code == varString || code == varUString;
}

// Reals count as equal within 1E-12, relative to the smaller magnitude
// above 1.
bool same_value(double a, double b) {
  // The tolerance never falls below 1E-12 and grows with the smaller magnitude: for numbers around
  // 1000000 it is about 1E-6, so 1000000 and 1000000.0000005 are equal.
  const double tolerance = std::max(1e-12, 1e-12 * std::min(std::fabs(a), std::fabs(b)));
  return std::fabs(a - b) <= tolerance;
}

// Values within the tolerance are not less in either direction, so 1.0 and 1.0 + 1E-13 tie and may
// end up in either order.
bool math_less(const Variant& a, const Variant& b) {
  const double x = a.to_double(), y = b.to_double();
  return x < y && !same_value(x, y);
}

// The variant comparison: texts (an empty value counts as the empty text)
// by UTF-16 code units, case-sensitive; everything else by value as reals,
// which raises the variant error for a text that is no number.
int variant_compare(const Variant& a, const Variant& b) {
  // Empty becomes text only beside a text; two empty values are compared as reals.
  const bool a_text = is_text(a) || (a.is_empty() && is_text(b));
  const bool b_text = is_text(b) || (b.is_empty() && is_text(a));
  if (a_text && b_text) {
    const std::u16string x = a.to_string(), y = b.to_string();
    return x < y ? -1 : x == y ? 0 : 1;
  }
  const double x = a.to_double(), y = b.to_double();
  return x < y ? -1 : x == y ? 0 : 1;
}

bool variant_less(const Variant& a, const Variant& b) { return variant_compare(a, b) < 0; }

// The ascending quicksort of the column table, exchanges counted (an
// element exchanged with itself counts too). value(e) gives the sort value
// of an element.
template <class T, class Value>
void quick_sort(std::vector<T>& items, int64_t lo, int64_t hi, bool (*less)(const Variant&, const Variant&),
                Value value, int32_t& exchanges) {
  int64_t i;
  do {
    i = lo;
    int64_t j = hi;
    // The pivot is a copy because the exchanges below may move the element it came from, and a
    // reference would then see another value.
    const Variant pivot = value(items[static_cast<size_t>((lo + hi) / 2)]);
    do {
      while (i < hi && less(value(items[static_cast<size_t>(i)]), pivot)) ++i;
      while (j > lo && less(pivot, value(items[static_cast<size_t>(j)]))) --j;
      // Equal elements stop both scans and are exchanged too, which keeps i and j moving. For 3,
      // 1, 2 the pivot is 1: 3 and 1 change places, then the pass over 3, 2 exchanges those,
      // giving 1, 2, 3 and a count of 2.
      if (i <= j) {
        std::swap(items[static_cast<size_t>(i)], items[static_cast<size_t>(j)]);
        ++exchanges;
        ++i;
        --j;
      }
    } while (i <= j);
    // The left part is sorted by recursion, the right part by the next turn of the outer loop,
    // which starts at i.
    if (lo < j) quick_sort(items, lo, j, less, value, exchanges);
    lo = i;
  } while (i < hi);
}

}  // namespace

TvxFastArray::~TvxFastArray() { Clear(); }

// The index is signed and 64 bits wide so that the -1 of an unknown name arrives as -1 and appears
// so in the message.
TvxColumn& TvxFastArray::column(int64_t index) {
  if (index < 0 || index >= static_cast<int64_t>(FArray.size()))
    throw Exception("column index " + std::to_string(index) + " out of range");
  return FArray[static_cast<size_t>(index)];
}

// The row is checked against this column's own length, since columns can differ in length after
// ReDim with a column count alone.
TvxBaseVarArrayCell& TvxFastArray::cell(int64_t column_index, int64_t row) {
  TvxRows& rows = column(column_index).Rows;
  if (row < 0 || row >= static_cast<int64_t>(rows.size()))
    throw Exception("row index " + std::to_string(row) + " out of range");
  return rows[static_cast<size_t>(row)];
}

size_t TvxFastArray::existing_column(const Variant& Column) {
  const int64_t index = GetColumnId(Column);
  column(index);
  return static_cast<size_t>(index);
}

// A numeric value is returned without a range check; callers pass it to column() or cell() for
// that. When several columns share a name, the first one wins.
int32_t TvxFastArray::GetColumnId(const Variant& Column) {
  if (TvxTypes::IsNumericVariant(Column)) return static_cast<int32_t>(Column.to_int64());
  const std::u16string name = TvxTypes::VarToStr(Column);
  for (size_t i = 0; i < FArray.size(); ++i)
    if (FArray[i].Name == name) return static_cast<int32_t>(i);
  return -1;
}

uint16_t TvxFastArray::GetColumnVarType(const Variant& Column) {
  for (const TvxBaseVarArrayCell& c : FArray[existing_column(Column)].Rows)
    if (holds_value(c.Data)) return c.Data.VarType();
  return varUnknown;
}

bool TvxFastArray::IsColumnMathType(const Variant& Column) {
  for (const TvxBaseVarArrayCell& c : FArray[existing_column(Column)].Rows)
    if (holds_value(c.Data)) return TvxTypes::IsMathVariant(c.Data);
  return false;
}

void TvxFastArray::SetColumnName(int32_t Column, const std::u16string& Name) { column(Column).Name = Name; }

std::u16string TvxFastArray::GetColumnName(int32_t Column) { return column(Column).Name; }

void TvxFastArray::Clear() {
  // Objects are released from the last column to the first, and within a column from row 0
  // upwards.
  for (auto col = FArray.rbegin(); col != FArray.rend(); ++col) {
    for (TvxBaseVarArrayCell& c : col->Rows) {
      if (!c.IsObject) continue;
      c.Object.reset();
      c.IsObject = false;
      c.Data = Variant();
    }
    col->Rows.clear();
  }
  FArray.clear();
}

// Columns that remain keep their name, mark and cells. An added column has no rows, so reading it
// raises the row error until the two-argument form gives it some.
void TvxFastArray::ReDim(uint32_t Columns) { FArray.resize(Columns); }

void TvxFastArray::ReDim(uint32_t Columns, uint32_t Rows) {
  if (Columns != 0 && Rows == 0) Rows = 1;
  ReDim(Columns);
  for (TvxColumn& col : FArray) col.Rows.resize(Rows);
}

// The address must be stored before Obj is moved into the cell, because a moved-from pointer
// yields null. A bad index raises in cell() before anything changes.
void TvxFastArray::AddObject(uint32_t Column, uint32_t Row, std::shared_ptr<TObject> Obj) {
  TvxBaseVarArrayCell& c = cell(Column, Row);
  c.Data = TvxTypes::ObjectToVar(Obj.get());
  c.IsObject = true;
  c.Object = std::move(Obj);
}

TObject* TvxFastArray::CellObject(uint32_t Column, uint32_t Row) {
  const TvxBaseVarArrayCell& c = cell(Column, Row);
  return c.IsObject ? c.Object.get() : nullptr;
}

// The pointers carry no share of their own; one that only the table holds ends when its cell gives
// it up.
std::vector<TObject*> TvxFastArray::CellObjects() const {
  std::vector<TObject*> objects;
  for (const TvxColumn& col : FArray)
    for (const TvxBaseVarArrayCell& c : col.Rows)
      if (c.IsObject && c.Object) objects.push_back(c.Object.get());
  return objects;
}

void TvxFastArray::CorrectColumnValues(const Variant& Column) {
  const size_t index = existing_column(Column);
  // The filler is chosen once, before the first gap is filled. A column without any value is not a
  // math column, so it is filled with empty texts.
  const Variant filler = IsColumnMathType(Column) ? Variant(uint8_t(0)) : Variant(std::u16string());
  for (TvxBaseVarArrayCell& c : FArray[index].Rows)
    if (!holds_value(c.Data)) c.Data = filler;
}

int32_t TvxFastArray::Sort(const Variant& Column, bool SingleColumnSort) {
  const size_t index = existing_column(Column);
  // This check comes before any change and applies to SingleColumnSort as well. A lone column
  // without rows passes and sorts with 0 exchanges.
  if (FArray.size() > 1 && FArray[index].Rows.empty()) throw Exception("row index 0 out of range");
  int32_t exchanges = 0;
  CorrectColumnValues(Column);
  // Choose the comparison after the gaps are filled, so that a gap sorts as 0 among numbers and as
  // the empty text among texts.
  const auto less = IsColumnMathType(Column) ? &math_less : &variant_less;
  TvxRows& sorted = FArray[index].Rows;
  const int64_t count = static_cast<int64_t>(sorted.size());

  if (FArray.size() == 1 || SingleColumnSort) {
    // Whole cells are exchanged here, so an object moves along with its value.
    if (count > 0)
      quick_sort(sorted, 0, count - 1, less, [](const TvxBaseVarArrayCell& c) -> const Variant& { return c.Data; },
                 exchanges);
  } else {
    // Sort (value, row) pairs once, then rebuild every column in one pass.
    std::vector<std::pair<Variant, size_t>> items;
    items.reserve(sorted.size());
    // Each value remembers its old row: keys 3, 1, 2 sort into the row order 1, 2, 0, and a second
    // column c, a, b is rebuilt as a, b, c.
    for (size_t row = 0; row < sorted.size(); ++row) items.emplace_back(sorted[row].Data, row);
    if (count > 0)
      quick_sort(items, 0, count - 1, less,
                 [](const std::pair<Variant, size_t>& item) -> const Variant& { return item.first; }, exchanges);
    for (size_t c = 0; c < FArray.size(); ++c) {
      // A fresh vector is needed because the old rows are still being read. Only Data is copied,
      // which is how the cells lose their objects. cell() raises for a column shorter than the
      // sorted one.
      TvxRows rows(items.size());
      for (size_t k = 0; k < items.size(); ++k) rows[k].Data = cell(c, items[k].second).Data;
      FArray[c].Rows = std::move(rows);
    }
  }
  // One column at most carries the mark, since ordering by one column says nothing about the
  // others.
  for (TvxColumn& col : FArray) col.Sorted = false;
  FArray[index].Sorted = true;
  return exchanges;
}

// Halves the range until a row matches. With duplicates the result is whichever matching row the
// halving meets first, not necessarily the lowest. A column without rows starts with hi at -1 and
// gives -1.
int32_t TvxFastArray::Search(const Variant& Column, const Variant& Value) {
  const TvxColumn& col = FArray[existing_column(Column)];
  if (!col.Sorted) throw Exception("column is not sorted");
  const bool math = TvxTypes::IsMathVariant(Value);
  const double number = math ? Value.to_double() : 0;
  int64_t lo = 0, hi = static_cast<int64_t>(col.Rows.size()) - 1;
  while (hi >= lo) {
    const int64_t mid = (lo + hi) / 2;
    const Variant& data = col.Rows[static_cast<size_t>(mid)].Data;
    // A number matches within the tolerance, so 2.0 + 1E-13 finds a 2; the direction of the next
    // step uses the exact comparison.
    if (math ? same_value(data.to_double(), number) : variant_compare(data, Value) == 0)
      return static_cast<int32_t>(mid);
    if (variant_compare(data, Value) > 0)
      hi = mid - 1;
    else
      lo = mid + 1;
  }
  return -1;
}

Variant TvxFastArray::Get1(uint32_t Column) { return Get2(Column, 0); }

void TvxFastArray::Put1(uint32_t Column, const Variant& Value) { Put2(Column, 0, Value); }

Variant TvxFastArray::Get2(uint32_t Column, uint32_t Row) { return cell(Column, Row).Data; }

// Releases the cell's share of an object: one held elsewhere lives on, one held by the table alone
// is destroyed here.
void TvxFastArray::Put2(uint32_t Column, uint32_t Row, const Variant& Value) {
  TvxBaseVarArrayCell& c = cell(Column, Row);
  c.Data = Value;
  c.IsObject = false;
  c.Object.reset();
}

Variant TvxFastArray::Get3(const std::u16string& Column, uint32_t Row) {
  return cell(GetColumnId(Variant(Column)), Row).Data;
}

void TvxFastArray::Put3(const std::u16string& Column, uint32_t Row, const Variant& Value) {
  const int64_t index = GetColumnId(Variant(Column));
  // Called only for its range check: cast to unsigned, the -1 of an unknown name would be reported
  // as 4294967295.
  cell(index, Row);
  Put2(static_cast<uint32_t>(index), Row, Value);
}

Variant TvxFastArray::AsOleVarArray() {
  if (FArray.empty()) return Variant();
  // Upper bounds are inclusive. The row bound comes from the first column, so cell() raises if a
  // later column is shorter.
  const std::pair<int32_t, int32_t> bounds[] = {{0, static_cast<int32_t>(Columns()) - 1},
                                                {0, static_cast<int32_t>(Rows()) - 1}};
  Variant result = Variant::FromArrayBounds(bounds);
  for (int32_t c = 0; c <= bounds[0].second; ++c)
    for (int32_t r = 0; r <= bounds[1].second; ++r) {
      const int32_t at[] = {c, r};
      result.array_element_mut(at) = cell(c, r).Data;
    }
  return result;
}

void TvxFastArray::SetAsOleVarArray(const Variant& Value) {
  // A variant that refers to another one is followed to the array itself.
  const Variant& array = Value.deref();
  if (!array.is_array())
    throw EVariantInvalidOpError("invalid variant operation");
  if (array.array_dim_count() != 2) throw EVariantBadIndexError("variant array index out of bounds");
  const auto [low1, high1] = array.array_bounds(1);
  const auto [low2, high2] = array.array_bounds(2);
  if (low1 != 0 || low2 != 0) throw Exception("dimension lowbound must be 0");
  // All checks are done by now, so a refused value leaves the table as it was. An empty second
  // dimension has the upper bound -1 and still leaves one row, because ReDim makes at least one.
  ReDim(static_cast<uint32_t>(high1 + 1), static_cast<uint32_t>(high2 + 1));
  for (int32_t c = 0; c <= high1; ++c)
    for (int32_t r = 0; r <= high2; ++r) {
      const int32_t at[] = {c, r};
      Put2(static_cast<uint32_t>(c), static_cast<uint32_t>(r), array.array_element(at));
    }
}

// The row count written is that of the first column, and the reader takes that many cells for
// every column, so the columns must be of equal length.
std::string TvxFastArray::AsRawByteString() {
  TvxVariantStream stream;
  stream.Add(Variant(Columns()));
  stream.Add(Variant(Rows()));
  for (TvxColumn& col : FArray) {
    stream.Add(Variant(col.Name));
    stream.Add(Variant(col.Sorted));
    for (TvxBaseVarArrayCell& c : col.Rows) stream.AddByRef(c.Data);
  }
  return stream.AsRawByteString();
}

void TvxFastArray::SetAsRawByteString(const std::string& Value) {
  TvxVariantStream stream;
  stream.SetAsRawByteString(Value);
  const auto columns = static_cast<uint32_t>(stream.Get().to_int64());
  const auto rows = static_cast<uint32_t>(stream.Get().to_int64());
  // Every column takes a name, a mark and one value per row, two bytes each
  // at the least: counts the bytes cannot hold are the short read they lead
  // to, found before the table is sized for them.
  const uint64_t cells = uint64_t(columns) * std::max<uint64_t>(rows, columns != 0 ? 1 : 0);
  // One column with one row needs at least (2 + 1) * 2 = 6 bytes after the counts. A row count of
  // 0 is reckoned as 1 because ReDim creates that row and the loop below reads it.
  if ((uint64_t(columns) * 2 + cells) * 2 > static_cast<uint64_t>(stream.Size() - stream.Position()))
    throw EReadError("stream read error");
  ReDim(columns, rows);
  for (TvxColumn& col : FArray) {
    col.Name = stream.Get().to_string();
    col.Sorted = stream.Get().to_bool();
    for (TvxBaseVarArrayCell& c : col.Rows) {
      c.Data = stream.Get();
      // ReDim keeps existing cells, so one may still hold an object from the table's earlier
      // content.
      c.IsObject = false;
      c.Object.reset();
    }
  }
}
