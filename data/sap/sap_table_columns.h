// TvxSapTableColumns: the owned, ordered columns of a SAP table, found by
// position or by name (exact, first match). Used by TvxSapTable and scripts.
// One thread at a time; Trackable.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "data/sap/sap_table_column.h"
#include "platform/variant/variant.h"

class TvxSapTableColumns : public TObject, public vx::script::Trackable {
 public:
  TvxSapTableColumns() = default;
  ~TvxSapTableColumns();

  // Frees every column.
  void Clear();
  int32_t Count() const { return static_cast<int32_t>(FColumns.size()); }
  // An existing column of that name takes the description and keeps its
  // type; otherwise a new column of type 13 is appended.
  TvxSapTableColumn* Add(const std::u16string& AName, const RFC_FIELD_DESC& AFieldDesc);
  // An existing column of that name takes the type; otherwise a new column.
  TvxSapTableColumn* Add(const std::u16string& AName, uint16_t AVarType);
  // A number deletes by position (EListError outside the list), a text the
  // first column of that name ("column <name> not found").
  void Delete(const Variant& AItem);
  bool ContainsColumn(const std::u16string& AColumn) const;
  // The position of the first column of that name; -1 when there is none.
  int32_t IndexOf(const std::u16string& AName) const;

  // By position (EListError outside) or by name ("column <name> not found").
  TvxSapTableColumn* Items(const Variant& AItem) const;
  // Puts the column at that place and frees the one there before; the
  // column already there changes nothing.
  void SetItems(const Variant& AItem, std::unique_ptr<TvxSapTableColumn> AValue);

  TvxSapTableColumn* At(int32_t AIndex) const { return FColumns[static_cast<size_t>(AIndex)].get(); }

 private:
  size_t position_of(const Variant& AItem) const;

  std::vector<std::unique_ptr<TvxSapTableColumn>> FColumns;
};
