/*
 * Creates and copies the columns the dictionary owns, and counts those whose header item was
 * found.
 */
#include "dreva/table_columns.h"

void TvxTableColumns::AddColumn(const std::u16string& Name, TvxElementMainDataType DataType, bool AutoKeyWords) {
  auto column = std::make_unique<TvxTableColumn>(Name);
  column->DataType = DataType;
  column->AutoKeyWords = AutoKeyWords;
  Add(Name, std::move(column));
}

void TvxTableColumns::Assign(const TvxTableColumns& Source) {
  // Clear would otherwise destroy the columns before the loop could copy them.
  if (&Source == this) return;
  Clear();
  for (const auto& pair : Source) {
    auto column = std::make_unique<TvxTableColumn>(pair.Key);
    column->Assign(pair.Value.get());
    // Ownership moves to the dictionary; the copy shares only the PageItem reference.
    Add(pair.Key, std::move(column));
  }
}

int32_t TvxTableColumns::ColumnsFound() const {
  int32_t found = 0;
  for (const auto& pair : *this)
    if (pair.Value->PageItem != nullptr) ++found;
  return found;
}
