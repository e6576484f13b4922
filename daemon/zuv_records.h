// The records of a ZUV export as TvxZUVTools holds them: a field (also a
// cell of the grid), a row of the grid and a document file. Plain values.
#pragma once

#include <string>
#include <vector>

#include "platform/variant/variant.h"

struct TvxZUVField {
  std::u16string NodeName;
  std::u16string Value;
  Variant VarValue;
  bool Changed = false;
};
using TvxZUVFields = std::vector<TvxZUVField>;

struct TvxZUVGridRow {
  TvxZUVFields Fields;  // the cells of the row
  bool Changed = false;
};
using TvxZUVGrid = std::vector<TvxZUVGridRow>;

struct TvxZUVBlob {
  std::u16string FileName;  // full path
  std::u16string BlobName;
  std::u16string OrgFile;  // the path the file had when it was added
  bool Changed = false;
};
using TvxZUVBlobs = std::vector<TvxZUVBlob>;
