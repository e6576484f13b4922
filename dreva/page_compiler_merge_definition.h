// TvxPageCompilerMergeDefinition: one rule of the page compiler for merging
// neighbouring page elements into a typed value: the attributes the
// elements and the result must have, conditions and modifiers, validation
// and exclusion expressions, key words and where they stand, limits of
// distance and length, the page area and the priority. The four text lists
// are sorted and hold each entry once. Owned by a
// TvxPageCompilerMergeDefinitions list. One thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "dreva/page_compiler_types.h"
#include "platform/classes/persistent.h"
#include "platform/classes/string_list.h"

class TvxPageCompilerMergeDefinition : public TPersistent {
 public:
  // KeyWordAccurracy 80 and MaxCharDistanceFactor 1; everything else zero,
  // empty or false (MaxLength 0, ProcessPriority vxPP_Highest).
  TvxPageCompilerMergeDefinition();
  TvxPageCompilerMergeDefinition(const TvxPageCompilerMergeDefinition&) = delete;
  TvxPageCompilerMergeDefinition& operator=(const TvxPageCompilerMergeDefinition&) = delete;

  // From another definition: every field, the lists as copies. From any
  // other class: EConvertError "Cannot assign a ... to a ...".
  void Assign(const TPersistent* Source) override;

  std::u16string Name;
  std::u16string Description;
  TvxElementAttributes AttributeRequirements;
  TvxElementAttributes FinalAttributeRequirements;
  TvxMergeConditions MergeConditions;
  TvxMergeModifiers MergeModifiers;
  std::unique_ptr<TStringList> ValidationRegEx;
  std::unique_ptr<TStringList> ExclusionRegEx;
  std::unique_ptr<TStringList> MasterKeyWords;
  std::unique_ptr<TStringList> KeyWords;
  TvxRelativePositions KeyWordPositions;
  double KeyWordAccurracy = 80.0;
  bool AutoKeyWords = false;
  // Stored as "MaxDistanceFactor".
  double MaxCharDistanceFactor = 1.0;
  std::u16string Script;
  TvxElementSubDataType DataType = TvxElementSubDataType::vxDT_Undefined;
  std::u16string UserDataType;
  int32_t MinLength = 0;
  int32_t MaxLength = 0;
  TvxPageArea PageArea;
  TvxProcessPriority ProcessPriority = vxPP_Highest;
};
