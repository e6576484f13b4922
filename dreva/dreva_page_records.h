// The records of recognised pages: a page with its text, zones, block
// groups and table description, as the document compiler client reads them
// and the extraction works on them. Plain values: copied by value, their
// arrays and texts owned; a new record is all empty, zero or false (an empty
// page as InitPage makes it differs: DocumentId 1, SourceBlobId -1). Safe on
// any thread that has the record to itself.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dreva/dreva_enums.h"
#include "dreva/page_compiler_types.h"
#include "foundation/enumerations.h"
#include "foundation/records_basic.h"
#include "platform/rtl/types.h"
#include "platform/variant/variant.h"

// One recognised zone of a page.
struct TvxDrevaZone {
  // User-provided, so that a zone made in place in an array (emplace_back,
  // resize) is not first zeroed as a whole: every member has its initialiser.
  TvxDrevaZone() {}

  TRelRect Rect;
  TvxDrevaZoneType ZoneType{};
  std::string SubType;  // at most 10 characters, ANSI code page
  std::u16string Text;
  Variant Value;
  int32_t Font = 0;  // index into the font table of the pages; -1 when none
  std::u16string FontName;
  TFontStyles FontStyle;
  double Size = 0;  // font size
  uint16_t Line = 0;
  TvxDrevaZoneAttributes Attributes;
  double Confidence = 0;  // 0 to 100
  TvxElementSubDataType DataType{};
  std::u16string UserDataType;
  bool UsedByTraining = false;
};
using TvxDrevaZones = std::vector<TvxDrevaZone>;

// One text block of a block group.
struct TvxDrevaBlock {
  int32_t Id = 0;
  TRelRect Rect;
  TvxAlignment Alignment{};
  std::u16string Text;
};
using TvxDrevaBlocks = std::vector<TvxDrevaBlock>;

struct TvxDrevaBlockGroup {
  int32_t Id = 0;
  TRelRect Rect;
  TvxDrevaBlocks Blocks;
};
using TvxDrevaBlockGroups = std::vector<TvxDrevaBlockGroup>;

// One column of the table found on a page.
struct TvxDrevaColumn {
  std::u16string Name;
  TRect ColumnHeaderZone;
  TRect ColumnZone;
};
using TvxDrevaColumns = std::vector<TvxDrevaColumn>;

struct TvxDrevaPageTable {
  TRect HeaderZone;
  TvxDrevaColumns Columns;
};

// One recognised page.
struct TvxDrevaPage {
  std::u16string PageContent;  // the whole page text, lines separated by CR LF
  TvxDrevaZones Zones;
  TvxDrevaBlockGroups BlockGroups;
  TvxDrevaUnits Units{};
  int32_t PageHeight = 0;  // in Units
  int32_t PageWidth = 0;   // in Units
  int32_t DocumentId = 0;
  int32_t SourceBlobId = 0;
  std::u16string Language;
  double LangConfidence = 0;
  bool Separator = false;  // the page is a separator page
  TvxDrevaPageTable Table;
};
using TvxDrevaPages = std::vector<TvxDrevaPage>;
