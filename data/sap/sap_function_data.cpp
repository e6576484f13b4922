/*
 * Keeps the tables, structures and scalar parameters of one call in three separate stores, so the
 * same name may occur in each. A structure is a table of which the accessors here use only row 0.
 * Pointers handed out stay owned by the maps and end with Clear or a replacement.
 */
#include "data/sap/sap_function_data.h"

namespace {

TvxSapTable* get_or_add(TvxSapFunctionData::TableMap& map, const std::u16string& name) {
  if (!map.ContainsKey(name)) map.Add(name, std::make_unique<TvxSapTable>());
  return map.Items(name).get();
}

TvxSapTable* find(const TvxSapFunctionData::TableMap& map, const std::u16string& name) {
  return map.ContainsKey(name) ? map.Items(name).get() : nullptr;
}

void store(TvxSapFunctionData::TableMap& map, const std::u16string& name,
           std::unique_ptr<TvxSapTable> table) {
  // Storing the table already held would otherwise leave two owners of one object. A null table
  // under an absent name also matches, and no entry is made.
  if (find(map, name) == table.get()) {
    (void)table.release();  // already owned here
    return;
  }
  map.AddOrSetValue(name, std::move(table));
}

}  // namespace

TvxSapFunctionData::TvxSapFunctionData()
    : FTables(10), FStructures(10), FParameters(std::make_unique<TvxSapParameters>()) {}

TvxSapFunctionData::~TvxSapFunctionData() = default;

void TvxSapFunctionData::Clear() {
  FTables.Clear();
  FParameters->Clear();
  FStructures.Clear();
}

TvxSapTable* TvxSapFunctionData::Tables(const std::u16string& AItem) { return get_or_add(FTables, AItem); }

TvxSapTable* TvxSapFunctionData::Structures(const std::u16string& AItem) {
  return get_or_add(FStructures, AItem);
}

void TvxSapFunctionData::SetTables(const std::u16string& AItem, std::unique_ptr<TvxSapTable> Value) {
  store(FTables, AItem, std::move(Value));
}

void TvxSapFunctionData::SetStructures(const std::u16string& AItem,
                                       std::unique_ptr<TvxSapTable> Value) {
  store(FStructures, AItem, std::move(Value));
}

TvxSapTable* TvxSapFunctionData::FindTable(const std::u16string& AItem) const { return find(FTables, AItem); }

TvxSapTable* TvxSapFunctionData::FindStructure(const std::u16string& AItem) const {
  return find(FStructures, AItem);
}

Variant TvxSapFunctionData::Parameter(const std::u16string& AParamName) const {
  return FParameters->Items(AParamName);
}

void TvxSapFunctionData::SetParameter(const std::u16string& AParamName, const Variant& Value) {
  FParameters->Add(AParamName, Value);
}

Variant TvxSapFunctionData::Parameter(const std::u16string& AStructName,
                                      const std::u16string& AColumnName) {
  // Looked up without creating, so that reading a response does not add structures to it.
  TvxSapTable* structure = FindStructure(AStructName);
  return structure ? structure->Cells(Variant(AColumnName), 0) : Variant();
}

void TvxSapFunctionData::SetParameter(const std::u16string& AStructureName,
                                      const std::u16string& AColumnName, const Variant& Value) {
  Structures(AStructureName)->SetCells(Variant(AColumnName), 0, Value);
}

Variant TvxSapFunctionData::Parameter(const std::u16string& ATableName,
                                      const std::u16string& AColumnName, int32_t ARow) {
  // Unlike the structure form, this adds a missing table first; the read then raises because the
  // new table has no such column.
  return Tables(ATableName)->Cells(Variant(AColumnName), ARow);
}

void TvxSapFunctionData::SetParameter(const std::u16string& ATableName,
                                      const std::u16string& AColumnName, int32_t ARow,
                                      const Variant& Value) {
  TvxSapTable* table = Tables(ATableName);
  // Must come before SetCells, which would add a missing column with the value's type. An existing
  // column is kept, but its type is set back to varUnknown.
  table->Columns()->Add(AColumnName, varUnknown);
  // Grows to ARow rows only, since SetCells adds the last one: for row 3 of an empty table, 3 rows
  // here and 4 after the write. The sign test keeps -1 from turning into a huge unsigned count.
  if (ARow >= 0 && table->RowCount() < static_cast<uint32_t>(ARow)) table->SetRowCount(uint32_t(ARow));
  table->SetCells(Variant(AColumnName), ARow, Value);
}
