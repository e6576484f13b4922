// TvxDrevaFormDefinition, one form of an extraction project, with its
// background form, training key fields and anchors. Plain values: copied by
// value, their arrays and texts owned; a new form is all empty, zero or
// false. Safe on any thread that has the record to itself.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dreva/dreva_field_records.h"
#include "foundation/records_basic.h"
#include "foundation/records_document.h"
#include "platform/rtl/types.h"

// The background form of a form: the file and its content.
struct TvxDrevaBackgroundForm {
  std::u16string FileName;
  std::string FormData;  // the bytes of FileName
  bool DeleteEmptyPDFFrames = false;
  int32_t ImageQuality = 0;  // 90 when a form is created or loaded without a value
};

struct TvxDrevaFormTraining {
  // The names of the form's fields whose TrainingKeyField is set, in field order.
  TWideStringArray KeyFields;
};

// An anchor text with its zone (integer coordinates).
struct TvxDrevaFormAnchor {
  std::u16string Text;
  TRect Zone;
};
using TvxDrevaFormAnchors = std::vector<TvxDrevaFormAnchor>;

struct TvxDrevaFormDefinition {
  bool Active = false;        // an inactive form is removed from the store when the project is saved
  TIdType Id;                 // 32 hexadecimal digits
  std::u16string Name;        // the name of the form's node
  std::u16string BackupName;  // the stored name; saving renames the node when it differs from Name
  std::u16string Description;
  std::u16string ParentFormDefinition;  // the form whose fields this form inherits
  TvxDrevaFields Fields;                // own fields first, inherited ones after them
  TvxMetaTableData Table;               // after loading: the header of the project's table, no rows
  std::u16string Script;
  TvxDrevaBackgroundForm BackgroundForm;
  bool Recognized = false;  // result
  double Relevance = 0;     // result
  double Accuracy = 0;      // result
  TvxDrevaFormTraining Training;
  TvxDrevaFormAnchors Anchors;
};
using TvxDrevaFormDefinitions = std::vector<TvxDrevaFormDefinition>;
