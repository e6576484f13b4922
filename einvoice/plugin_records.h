// The exchange records of a capture run that the e-invoice model is filled
// from (TvxEINVOICEMarshaller::FillGrundDataFromCCFields and
// FillLineItemsFromPluginTable): captured header fields and the captured
// position table, one record per column. Plain values without operations;
// nothing exchanges them as bytes. One thread at a time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/records_basic.h"
#include "platform/variant/variant.h"

// One captured header field.
struct TvxPluginField {
  bool Active = false;    // not read by the fill
  std::u16string Name;    // such as "h_invoicenumber"
  Variant Value;          // text, number or date; Null or empty when nothing was captured
  uint16_t DataType = 0;  // not read by the fill
  double Confidence = 0;  // not read
  TRelRect Zone;          // not read
  int32_t Page = 0;       // not read
};
using TvxPluginFields = std::vector<TvxPluginField>;

// Where one cell's value was found (not read by the fill).
struct TvxCellRecord {
  double Confidence = 0;
  TRelRect Zone;
  int32_t Page = 0;
};
using TvxCellRecords = std::vector<TvxCellRecord>;

// One column of the captured position table.
struct TvxTableRecord {
  std::u16string Column;        // a PField name such as "p_number", in any case
  uint16_t DataType = 0;        // passed on to fillFieldByName
  std::vector<Variant> Values;  // row 0 first
  TvxCellRecords Cells;         // per row; not read
  int32_t Tag = 0;              // not read
};
using TvxPluginTable = std::vector<TvxTableRecord>;
