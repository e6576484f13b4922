// TvxFastArray: a two-dimensional table of variants held column by column,
// with named columns, cells that may own objects, a sort by one column
// (optionally carrying the other columns along), a binary search in the
// sorted column, and conversions to and from a two-dimensional variant
// array and the variant-stream byte form. Published to scripts, so member
// names, overloads and parameter lists are a script interface.
// One table belongs to one script or caller at a time; no lock.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/classes/object.h"
#include "platform/variant/variant.h"

// One cell. A cell with IsObject holds the 64-bit address of an object
// (TvxTypes::ObjectToVar) in Data and the table's share of that object.
struct TvxBaseVarArrayCell {
  Variant Data;
  bool IsObject = false;
  std::shared_ptr<TObject> Object;  // the table's share while IsObject
};
using TvxRows = std::vector<TvxBaseVarArrayCell>;

struct TvxColumn {
  std::u16string Name;
  bool Sorted = false;  // set on the column last sorted
  TvxRows Rows;
};
using TvxBaseVarArray = std::vector<TvxColumn>;

// Indexes outside the table (a column or row that does not exist, a column
// name that is not found) raise Exception "column index <n> out of range"
// or "row index <n> out of range".
class TvxFastArray : public TObject {
 public:
  TvxFastArray() = default;
  ~TvxFastArray() override;
  TvxFastArray(const TvxFastArray&) = delete;
  TvxFastArray& operator=(const TvxFastArray&) = delete;

  // An integer Column is the index itself; any other value is compared with
  // the column names (exact UTF-16 text); -1 when no name matches.
  int32_t GetColumnId(const Variant& Column);
  // The type code of the first cell holding a value (not empty, null or an
  // interface); 13 when none does.
  uint16_t GetColumnVarType(const Variant& Column);
  // Whether that first value is a number or a date; false when none.
  bool IsColumnMathType(const Variant& Column);
  void SetColumnName(int32_t Column, const std::u16string& Name);
  std::u16string GetColumnName(int32_t Column);

  // Drops the table's objects (destroyed unless someone else holds them)
  // and all columns.
  void Clear();
  // Sets the column count; new columns have no rows.
  void ReDim(uint32_t Columns);
  // Sets the column count and gives every column Rows cells (at least one
  // when there are columns). Dropped cells give up their objects.
  void ReDim(uint32_t Columns, uint32_t Rows);
  // Stores Obj's address in the cell and keeps a share of it.
  void AddObject(uint32_t Column, uint32_t Row, std::shared_ptr<TObject> Obj);
  // The object a cell keeps (AddObject); nullptr for a cell without one.
  TObject* CellObject(uint32_t Column, uint32_t Row);
  // Every object the cells keep, column by column.
  std::vector<TObject*> CellObjects() const;
  // Cells without value become the byte 0 in a math column, else the empty
  // UTF-16 text.
  void CorrectColumnValues(const Variant& Column);
  // Ascending quicksort by Column; with one column or SingleColumnSort only
  // that column moves, otherwise whole rows (and every cell gives up its
  // object). Marks Column as the sorted one; the number of exchanges. A
  // table of several columns without rows raises "row index 0 out of range".
  int32_t Sort(const Variant& Column, bool SingleColumnSort = false);
  // A row of the sorted Column holding Value, -1 when none; raises
  // "column is not sorted" for any other column.
  int32_t Search(const Variant& Column, const Variant& Value);

  // The property Data: [Column] (row 0), [Column, Row], [column name, Row].
  // Put replaces the value; the cell gives up its object without destroying it.
  Variant Get1(uint32_t Column);
  void Put1(uint32_t Column, const Variant& Value);
  Variant Get2(uint32_t Column, uint32_t Row);
  void Put2(uint32_t Column, uint32_t Row, const Variant& Value);
  Variant Get3(const std::u16string& Column, uint32_t Row);
  void Put3(const std::u16string& Column, uint32_t Row, const Variant& Value);

  uint32_t Columns() const { return static_cast<uint32_t>(FArray.size()); }
  // The row count of the first column; 0 without columns.
  uint32_t Rows() const { return FArray.empty() ? 0 : static_cast<uint32_t>(FArray[0].Rows.size()); }

  // The table as a variant array [0..Columns-1, 0..Rows-1]; unassigned for
  // a table without columns.
  Variant AsOleVarArray();
  // Takes a two-dimensional array whose lower bounds are 0 (else raises
  // "dimension lowbound must be 0"); names and sort marks are kept.
  void SetAsOleVarArray(const Variant& Value);
  // The variant-stream form: column count, row count (type 19), then per
  // column its name (258), its sort mark (11) and its cells.
  std::string AsRawByteString();
  // Raises "unsupported variant type" or the stream read error for bytes
  // that are no such form.
  void SetAsRawByteString(const std::string& Value);

 private:
  TvxColumn& column(int64_t index);
  TvxBaseVarArrayCell& cell(int64_t column_index, int64_t row);
  // The index of a column that exists.
  size_t existing_column(const Variant& Column);

  TvxBaseVarArray FArray;
};
