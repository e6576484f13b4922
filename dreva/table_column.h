// TvxTableColumn: one column of a table the page compiler looks for: its
// name, main data type and key words, the page item found as its header,
// its zones and, per line, the items that may belong to it (TvxLineHit
// records). The page compiler fills the item, the zones and the hits.
// Owned by a TvxTableColumns dictionary. One thread at a time.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "dreva/page_compiler_types.h"
#include "platform/classes/persistent.h"
#include "platform/classes/string_list.h"
#include "platform/rtl/types.h"

class TvxPageItem;

class TvxTableColumn : public TPersistent {
 public:
  // An item that may belong to a column in one line.
  struct TvxLineHit {
    TvxTableColumn* Column = nullptr;  // not owned
    int32_t ItemId = 0;
  };
  using TvxLineHits = std::vector<TvxLineHit>;

  explicit TvxTableColumn(const std::u16string& Name) : FName(Name) {}
  TvxTableColumn(const TvxTableColumn&) = delete;
  TvxTableColumn& operator=(const TvxTableColumn&) = delete;

  const std::u16string& Name() const { return FName; }

  // From another column: Name, DataType, AutoKeyWords, the PageItem
  // reference and the contents of MasterKeyWords (not KeyWords, the zones or
  // the hits). From any other class: EConvertError "Cannot assign a ... to a ...".
  void Assign(const TPersistent* Source) override;

  TvxElementMainDataType DataType = vxMT_Undefined;
  TStringList KeyWords;
  TStringList MasterKeyWords;
  bool AutoKeyWords = false;
  TvxPageItem* PageItem = nullptr;  // not owned
  TRect ColumnZone;
  TRect ColumnHeaderZone;
  // The possible items by line number.
  std::map<int32_t, TvxLineHits> PossibleItemHits;

 private:
  std::u16string FName;
};
