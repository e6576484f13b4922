// TvxSapTable: a grid of variant cells under named columns, the form of SAP
// tables and structures (a structure is a table of one row) in requests and
// responses. Rows may hold more cells than there are columns; reading and
// writing a cell grows the grid to hold it. Used by the function data, the
// client, the table reader and scripts. One thread at a time; Trackable.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "data/sap/sap_table_columns.h"
#include "platform/variant/variant.h"

class TvxSapTable : public TObject, public vx::script::Trackable {
 public:
  TvxSapTable();
  ~TvxSapTable();

  // Frees the columns and removes the rows.
  void Clear();

  TvxSapTableColumns* Columns() const { return FColumns.get(); }
  uint32_t ColCount() const { return static_cast<uint32_t>(FColumns->Count()); }
  uint32_t RowCount() const { return static_cast<uint32_t>(FCells.size()); }
  // A different count sets the rows and gives each exactly ColCount cells.
  void SetRowCount(uint32_t Value);

  // The column is a position when AColumn holds a number, else the first
  // column of that name. Reading an unknown name or a negative position
  // raises "invalid column id"; writing an unknown name adds the column,
  // typed by the value. Both grow the grid to hold the cell.
  Variant Cells(const Variant& AColumn, int32_t ARow);
  void SetCells(const Variant& AColumn, int32_t ARow, const Variant& Value);
  // The cell at that position, or nullptr where the grid has none (no growth).
  const Variant* FindCell(size_t AColumn, size_t ARow) const {
    return ARow < FCells.size() && AColumn < FCells[ARow].size() ? &FCells[ARow][AColumn] : nullptr;
  }
  // Replaces every row with `Rows`, taken as they are (the table reader's
  // results, which it builds whole).
  void SetRows(std::vector<std::vector<Variant>> Rows) { FCells = std::move(Rows); }

  // The file's bytes in pieces of 1024 (ARowSize) bytes, one per row, as
  // 8-bit text at position 0 under the column "LINE" (AColName); a file that
  // cannot be read, or a piece size below 1, raises "loading file exception".
  void LoadFromFile(const std::u16string& AFileName);
  void LoadFromFileExt(const std::u16string& AFileName, const std::u16string& AColName,
                       int32_t ARowSize);

 private:
  size_t column_position(const Variant& AColumn, const Variant* value_to_add);
  Variant& cell(size_t column, int32_t row);

  std::unique_ptr<TvxSapTableColumns> FColumns;
  std::vector<std::vector<Variant>> FCells;
};
