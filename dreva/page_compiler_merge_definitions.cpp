/*
 * Builds the owning list of merge definitions from the built-in records and copies one such list
 * into another. The constructor calls InitDefaultMergeDefinitions, which passes each record to
 * AddDefinition; Assign instead clones finished definitions through their own Assign. Both paths
 * append in source order, which keeps the order of the rules.
 */
#include "dreva/page_compiler_merge_definitions.h"

#include "dreva/merge_definition_defaults.h"
#include "dreva/vx_string_tools.h"

TvxPageCompilerMergeDefinitions::TvxPageCompilerMergeDefinitions() { InitDefaultMergeDefinitions(); }

TvxPageCompilerMergeDefinition* TvxPageCompilerMergeDefinitions::AddDefinition(
    const std::u16string& Name, TvxProcessPriority ProcessPriority, TvxElementAttributes AttributeRequirements,
    TvxElementAttributes FinalAttributeRequirements, TvxMergeConditions MergeConditions,
    TvxMergeModifiers MergeModifiers, TvxElementSubDataType DataType,
    std::span<const std::u16string_view> ValidationRegEx, std::span<const std::u16string_view> ExclusionRegEx,
    std::span<const std::u16string_view> KeyWords, TvxRelativePositions KeyWordPositions, double KeyWordAccurracy,
    bool AutoKeyWords, double MaxDistanceFactor, int32_t MinLength, int32_t MaxLength, TvxPageArea PageArea,
    const std::u16string& UserDataType, const std::u16string& Script, const std::u16string& Description) {
  // Owned locally until the append, so an exception while filling it frees the definition and
  // leaves the list unchanged.
  auto definition = std::make_unique<TvxPageCompilerMergeDefinition>();
  definition->Name = Name;
  definition->ProcessPriority = ProcessPriority;
  definition->AttributeRequirements = AttributeRequirements;
  definition->FinalAttributeRequirements = FinalAttributeRequirements;
  definition->MergeConditions = MergeConditions;
  definition->MergeModifiers = MergeModifiers;
  definition->DataType = DataType;
  TvxStringTools::ConstArrayToStringList(ValidationRegEx, *definition->ValidationRegEx, false, false);
  TvxStringTools::ConstArrayToStringList(ExclusionRegEx, *definition->ExclusionRegEx, false, false);
  TvxStringTools::ConstArrayToStringList(KeyWords, *definition->MasterKeyWords, false, false);
  definition->KeyWordPositions = KeyWordPositions;
  // Replaces the constructor's 80 even when the argument is 0, as it is for a record that leaves
  // key_word_accuracy at its default.
  definition->KeyWordAccurracy = KeyWordAccurracy;
  definition->AutoKeyWords = AutoKeyWords;
  definition->MaxCharDistanceFactor = MaxDistanceFactor;
  definition->MinLength = MinLength;
  definition->MaxLength = MaxLength;
  definition->PageArea = PageArea;
  definition->UserDataType = UserDataType;
  definition->Script = Script;
  definition->Description = Description;
  FItems.push_back(std::move(definition));
  // The local pointer is empty after the move, so the result is taken from the list. It stays
  // valid when the vector grows, but not once the definition is removed, as by Clear or Assign.
  return FItems.back().get();
}

void TvxPageCompilerMergeDefinitions::InitDefaultMergeDefinitions() {
  // Nothing is cleared first: a second call on a new list would leave 62 definitions, each
  // built-in one twice.
  for (const vx::BuiltInMergeDefinition& d : vx::built_in_merge_definitions())
    AddDefinition(std::u16string(d.name), d.priority, d.attribute_requirements, d.final_attribute_requirements,
                  d.merge_conditions, d.merge_modifiers, d.data_type, d.validation, d.exclusion, d.key_words,
                  d.key_word_positions, d.key_word_accuracy, d.auto_key_words, d.max_distance_factor, d.min_length,
                  d.max_length, d.page_area, u"", u"", u"");
}

void TvxPageCompilerMergeDefinitions::Assign(const TvxPageCompilerMergeDefinitions& Source) {
  // Without this test, clearing FItems would destroy the source before it is copied.
  if (&Source == this) return;
  // Frees the old definitions, so pointers obtained earlier from Items or AddDefinition dangle
  // from here on.
  FItems.clear();
  for (const auto& definition : Source.FItems) {
    auto copy = std::make_unique<TvxPageCompilerMergeDefinition>();
    copy->Assign(definition.get());
    FItems.push_back(std::move(copy));
  }
}
