// The records of the remote query client (config/vx_remote_query.h): the
// HTTP layer choice, the field type codes of the class library's data
// access, one column, one row, the result set and the records sent for
// insert and update. Plain values; safe to copy between threads.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/variant/variant.h"

enum TvxComClass : uint8_t { vxCOM_HTTPIndy, vxCOM_HTTPWinInet };

// The class library's field types by ordinal; the ones with a meaning here
// are named, other codes travel as numbers.
enum TFieldType : int32_t {
  ftUnknown = 0,
  ftString = 1,
  ftDate = 9,
  ftTime = 10,
  ftDateTime = 11,
  ftBytes = 12,
  ftVarBytes = 13,
  ftBlob = 15,
  ftWideString = 24,
};

struct TvxRQField {
  bool Active = false;
  std::u16string Name;
  std::u16string SORTL;  // the upper-cased name
  int32_t DataSize = 0;
  TFieldType DataType = ftUnknown;
  bool Key = false;
  Variant Value;
};
using TvxRQFields = std::vector<TvxRQField>;

struct TvxRQRow {
  std::vector<Variant> Columns;  // one per field
};
using TvxRQRows = std::vector<TvxRQRow>;

struct TvxRQResultSet {
  TvxRQFields Fields;
  TvxRQRows Rows;
};

// One row to insert or update.
struct TvxRQRecord {
  TvxRQFields Fields;
};
using TvxRQRecords = std::vector<TvxRQRecord>;
