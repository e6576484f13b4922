// TMultiPart and TMultiParts: the parts of a multipart/form-data body as
// TvxNet::ParseMultiPartData reads them. Plain records.
#pragma once

#include <string>
#include <vector>

#include "foundation/records_basic.h"

struct TMultiPart {
  std::string Name;         // the form field's name from the disposition header
  std::string SORTL;        // Name upper-cased (ASCII): the key parts are found by
  std::string CType;        // the part's content type
  std::string Data;         // the part's body, without the line break before the next boundary
  std::u16string FileName;  // from the disposition header; empty when there is none
  TvxKeyValueList Header;   // every header line: Key upper-cased, Value trimmed
};
using TMultiParts = std::vector<TMultiPart>;
