/*
 * Holds a table as rows of variants beside a list of columns. Reads and writes both turn the
 * column, a number or a name, into a position and then go through cell, which grows the rows as
 * needed. Loading a file cuts its bytes into rows of a fixed size.
 */
#include "data/sap/sap_table.h"

#include <algorithm>

#include "foundation/vx_files.h"
#include "foundation/vx_types.h"
#include "platform/rtl/exception.h"

TvxSapTable::TvxSapTable() : FColumns(std::make_unique<TvxSapTableColumns>()) {}

TvxSapTable::~TvxSapTable() = default;

void TvxSapTable::Clear() {
  FColumns->Clear();
  FCells.clear();
}

void TvxSapTable::SetRowCount(uint32_t Value) {
  if (Value == RowCount()) return;
  FCells.resize(Value);
  for (auto& row : FCells) row.resize(ColCount());
}

size_t TvxSapTable::column_position(const Variant& AColumn, const Variant* value_to_add) {
  int32_t position;
  if (TvxTypes::IsNumericVariant(AColumn)) {
    position = TvxTypes::VarToInteger(AColumn);
  } else {
    std::u16string name = AColumn.to_string();
    position = FColumns->IndexOf(name);
    // Only a write passes a value, so a read of an unknown name raises instead of adding a column.
    // The first value written sets the new column's type.
    if (position < 0 && value_to_add) {
      FColumns->Add(name, TvxTypes::GetVarType(*value_to_add));
      position = FColumns->Count() - 1;
    }
  }
  if (position < 0) throw Exception("invalid column id");
  return static_cast<size_t>(position);
}

Variant& TvxSapTable::cell(size_t column, int32_t row) {
  if (row < 0) throw EListError("List index out of bounds (" + std::to_string(row) + ")");
  // A reference from an earlier call may dangle after this, as growing moves the rows.
  if (FCells.size() < size_t(row) + 1) FCells.resize(size_t(row) + 1);
  std::vector<Variant>& cells = FCells[size_t(row)];
  size_t wanted = std::max<size_t>(column + 1, ColCount());
  if (cells.size() < wanted) cells.resize(wanted);
  return cells[column];
}

Variant TvxSapTable::Cells(const Variant& AColumn, int32_t ARow) {
  return cell(column_position(AColumn, nullptr), ARow);
}

void TvxSapTable::SetCells(const Variant& AColumn, int32_t ARow, const Variant& Value) {
  cell(column_position(AColumn, &Value), ARow) = Value;
}

void TvxSapTable::LoadFromFile(const std::u16string& AFileName) {
  LoadFromFileExt(AFileName, u"LINE", 1024);
}

void TvxSapTable::LoadFromFileExt(const std::u16string& AFileName, const std::u16string& AColName,
                                  int32_t ARowSize) {
  std::string data;
  if (ARowSize < 1 || !TvxFiles::LoadFileToString(AFileName, data))
    throw Exception("loading file exception");
  FColumns->Add(AColName, varString);
  const size_t size = static_cast<size_t>(ARowSize);
  // Rounds up, so a shorter last piece gets its own row: 2500 bytes at 1024 give 3523 / 1024 = 3
  // rows, the last with 452 bytes.
  SetRowCount(static_cast<uint32_t>((data.size() + size - 1) / size));
  for (size_t k = 0; k * size < data.size(); ++k)
    cell(0, static_cast<int32_t>(k)) = Variant(data.substr(k * size, size));
}
