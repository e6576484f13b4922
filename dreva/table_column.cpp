/*
 * Copies a column's definition; a null source or one of another class fails the cast and goes to
 * TPersistent::Assign.
 */
#include "dreva/table_column.h"

void TvxTableColumn::Assign(const TPersistent* Source) {
  const auto* source = dynamic_cast<const TvxTableColumn*>(Source);
  if (source == nullptr) return TPersistent::Assign(Source);
  if (source == this) return;
  FName = source->FName;
  DataType = source->DataType;
  AutoKeyWords = source->AutoKeyWords;
  PageItem = source->PageItem;
  MasterKeyWords.Assign(source->MasterKeyWords);
}
