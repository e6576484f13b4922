/*
 * Creates the four text lists of a merge definition and copies one definition into another. Assign
 * names the fields one by one, so a field added to the class must be added there too, or the
 * copies made by TvxPageCompilerMergeDefinitions::Assign keep its default value.
 */
#include "dreva/page_compiler_merge_definition.h"

#include "dreva/vx_string_tools.h"

TvxPageCompilerMergeDefinition::TvxPageCompilerMergeDefinition()
    : ValidationRegEx(TvxStringTools::CreateSortedList()),
      ExclusionRegEx(TvxStringTools::CreateSortedList()),
      MasterKeyWords(TvxStringTools::CreateSortedList()),
      KeyWords(TvxStringTools::CreateSortedList()) {}

void TvxPageCompilerMergeDefinition::Assign(const TPersistent* Source) {
  const auto* source = dynamic_cast<const TvxPageCompilerMergeDefinition*>(Source);
  // Reached for a foreign class and also for a null Source, since the cast gives null in both
  // cases.
  if (source == nullptr) return TPersistent::Assign(Source);
  if (source == this) return;
  Name = source->Name;
  Description = source->Description;
  AttributeRequirements = source->AttributeRequirements;
  FinalAttributeRequirements = source->FinalAttributeRequirements;
  MergeConditions = source->MergeConditions;
  MergeModifiers = source->MergeModifiers;
  // Copies the entries, not the pointer: each definition keeps sole ownership of its lists, and
  // later edits stay separate.
  ValidationRegEx->Assign(*source->ValidationRegEx);
  ExclusionRegEx->Assign(*source->ExclusionRegEx);
  MasterKeyWords->Assign(*source->MasterKeyWords);
  KeyWords->Assign(*source->KeyWords);
  KeyWordPositions = source->KeyWordPositions;
  KeyWordAccurracy = source->KeyWordAccurracy;
  AutoKeyWords = source->AutoKeyWords;
  MaxCharDistanceFactor = source->MaxCharDistanceFactor;
  Script = source->Script;
  DataType = source->DataType;
  UserDataType = source->UserDataType;
  MinLength = source->MinLength;
  MaxLength = source->MaxLength;
  PageArea = source->PageArea;
  ProcessPriority = source->ProcessPriority;
}
