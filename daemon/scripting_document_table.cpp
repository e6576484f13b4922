// TvxScriptingDocumentHandler: the table members of scripts, on the
// record's MetaTableData (see scripting_document_handler.h). A column index
// beyond the header or a row's cells addresses nothing: reading gives the
// empty text and writing false, and the lists are not grown for it.
#include <string>

#include "daemon/scripting_document_handler.h"
#include "foundation/vx_types.h"
#include "platform/rtl/exception.h"

std::u16string TvxScriptingDocumentHandler::GetTableFieldValue(const Variant& ColumnKey, int32_t Row) const {
  const TvxMetaTableDataRows& rows = Document.MetaTableData.Rows;
  if (Row < 0 || static_cast<size_t>(Row) >= rows.size()) return {};
  const int32_t column = IndexOfTableColumn(ColumnKey);
  // The column is checked against this row's own cells and not the header, because a row can have
  // fewer: rows that SetTableFieldValue adds as filler have none.
  const TvxMetaTableDataColumn& cells = rows[static_cast<size_t>(Row)].Columns;
  if (column < 0 || static_cast<size_t>(column) >= cells.size()) return {};
  return TvxTypes::VarToStr(cells[static_cast<size_t>(column)].Value);
}

// Writes one cell and makes room for it. An unknown column name adds a column, while an unknown
// numeric key never does; rows are added up to the one asked for.
bool TvxScriptingDocumentHandler::SetTableFieldValue(const Variant& ColumnKey, int32_t Row, const Variant& Value) {
  TvxMetaTableData& table = Document.MetaTableData;
  const Variant& key = ColumnKey.deref();
  const Variant& value = Value.deref();
  int32_t column = IndexOfTableColumn(key);
  if (column < 0 && !TvxTypes::IsNumericVariant(key)) {
    TvxMetaTableDataHeaderField& header = table.Header.emplace_back();
    header.Name = TvxTypes::VarToStr(key);
    header.ExtName = header.Name;
    header.VarType = value.VarType();
    // Existing rows get the new cell at once; a row left shorter would be refused by the cell
    // check below.
    for (TvxMetaTableDataRow& row : table.Rows) row.Columns.resize(table.Header.size());
    column = IndexOfTableColumn(key);
  }
  if (Row < 0 || column < 0 || static_cast<size_t>(column) >= table.Header.size()) return false;
  // Writing row 4 of a table with 2 rows gives 5 rows. Rows 2 and 3 stay without cells, as only
  // the written row is filled next.
  if (static_cast<size_t>(Row) >= table.Rows.size()) table.Rows.resize(static_cast<size_t>(Row) + 1);
  TvxMetaTableDataColumn& cells = table.Rows[static_cast<size_t>(Row)].Columns;
  if (cells.empty()) cells.resize(table.Header.size());
  if (static_cast<size_t>(column) >= cells.size()) return false;
  cells[static_cast<size_t>(column)].Value = value;
  // The column's type follows the value written last, whatever the other rows hold.
  table.Header[static_cast<size_t>(column)].VarType = value.VarType();
  return true;
}

bool TvxScriptingDocumentHandler::ClearTable() {
  Document.MetaTableData.Rows.clear();
  Document.MetaTableData.Header.clear();
  return true;
}

bool TvxScriptingDocumentHandler::PrepareTable(int32_t ColumnCount, int32_t RowCount) {
  // Must come before the casts, which would turn a negative count into a huge size.
  if (ColumnCount < 0 || RowCount < 0) throw Exception("invalid table size");
  TvxMetaTableData& table = Document.MetaTableData;
  // Resizing keeps the names and values that fit the new size; call ClearTable first for an empty
  // table.
  table.Header.resize(static_cast<size_t>(ColumnCount));
  table.Rows.resize(static_cast<size_t>(RowCount));
  for (TvxMetaTableDataRow& row : table.Rows) row.Columns.resize(static_cast<size_t>(ColumnCount));
  return true;
}

// Empties the scripts' lists and the table; the record's own metadata and blobs stay.
bool TvxScriptingDocumentHandler::Clear() {
  ProcBlobList.clear();
  ProcIndexList.clear();
  return ClearTable();
}
