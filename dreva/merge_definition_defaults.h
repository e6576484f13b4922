// The 31 built-in merge definitions of the page compiler as constant
// records, in the order in which a new TvxPageCompilerMergeDefinitions
// list adds them (numbers, texts, separators, identifiers, e-mail
// addresses, URLs, telephone numbers, dates and times). Expressions are
// kept exactly as stored. Used by InitDefaultMergeDefinitions. Constants;
// safe on any thread.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "dreva/page_compiler_types.h"

namespace vx {

struct BuiltInMergeDefinition {
  std::u16string_view name;
  TvxProcessPriority priority = vxPP_Highest;
  TvxElementAttributes attribute_requirements;
  TvxElementAttributes final_attribute_requirements;
  TvxMergeConditions merge_conditions;
  TvxMergeModifiers merge_modifiers;
  TvxElementSubDataType data_type = TvxElementSubDataType::vxDT_Undefined;
  std::span<const std::u16string_view> validation;
  std::span<const std::u16string_view> exclusion;
  std::span<const std::u16string_view> key_words;
  TvxRelativePositions key_word_positions;
  double key_word_accuracy = 0;
  bool auto_key_words = false;
  double max_distance_factor = 1;
  int32_t min_length = 0;
  int32_t max_length = 0;
  TvxPageArea page_area;
};

std::span<const BuiltInMergeDefinition> built_in_merge_definitions();

}  // namespace vx
