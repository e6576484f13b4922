// TvxTableColumns: the owning dictionary of the table columns of a Dreva
// project by name (case-sensitive), with the zone of the table header.
// Owned by the compiler settings of a Dreva project; the project loader
// adds the columns. One thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "dreva/table_column.h"
#include "runtime/dictionary.h"

class TvxTableColumns : public TvxDictionary<std::u16string, std::unique_ptr<TvxTableColumn>> {
 public:
  TvxTableColumns() : TvxDictionary(100) {}

  // Adds a new column under Name. A present Name raises the dictionary's
  // EListError "duplicates not allowed"; the new column is then not kept.
  void AddColumn(const std::u16string& Name, TvxElementMainDataType DataType, bool AutoKeyWords);
  // Frees every column, then adds a copy of each column of Source (HeaderZone is not copied).
  void Assign(const TvxTableColumns& Source);

  // The number of columns whose PageItem is set.
  int32_t ColumnsFound() const;
  const TRect& HeaderZone() const { return FHeaderZone; }

 private:
  TRect FHeaderZone;
};
