// TvxPageCompilerMergeDefinitions: the owning, ordered list of the merge
// definitions of the page compiler (the order is the order in which the
// compiler applies them). A new list holds the 31 built-in definitions;
// LoadFromV4 extends or replaces them with the definitions of a compiler
// definition in the configuration store, parents first. Owned by the
// compiler settings of a Dreva project. One thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dreva/page_compiler_merge_definition.h"
#include "dreva/page_compiler_types.h"
#include "platform/classes/object.h"

class TvxPageCompilerMergeDefinitions : public TObject {
 public:
  // Holds the built-in definitions (InitDefaultMergeDefinitions).
  TvxPageCompilerMergeDefinitions();
  TvxPageCompilerMergeDefinitions(const TvxPageCompilerMergeDefinitions&) = delete;
  TvxPageCompilerMergeDefinitions& operator=(const TvxPageCompilerMergeDefinitions&) = delete;

  int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
  // The definition at Index (0-based); Index must be below Count.
  TvxPageCompilerMergeDefinition* Items(int32_t Index) const { return FItems.at(static_cast<size_t>(Index)).get(); }
  // Frees every definition.
  void Clear() { FItems.clear(); }

  // Appends a definition made from the arguments and returns it. The
  // expressions go into ValidationRegEx and ExclusionRegEx, the key words
  // into MasterKeyWords (each sorted and without duplicates); KeyWords
  // stays empty; MaxDistanceFactor becomes MaxCharDistanceFactor.
  TvxPageCompilerMergeDefinition* AddDefinition(
      const std::u16string& Name, TvxProcessPriority ProcessPriority, TvxElementAttributes AttributeRequirements,
      TvxElementAttributes FinalAttributeRequirements, TvxMergeConditions MergeConditions,
      TvxMergeModifiers MergeModifiers, TvxElementSubDataType DataType,
      std::span<const std::u16string_view> ValidationRegEx, std::span<const std::u16string_view> ExclusionRegEx,
      std::span<const std::u16string_view> KeyWords, TvxRelativePositions KeyWordPositions, double KeyWordAccurracy,
      bool AutoKeyWords, double MaxDistanceFactor, int32_t MinLength, int32_t MaxLength, TvxPageArea PageArea,
      const std::u16string& UserDataType, const std::u16string& Script, const std::u16string& Description);

  // Appends the 31 built-in definitions to whatever the list holds.
  void InitDefaultMergeDefinitions();

  // Empties this list, then appends a copy of every definition of Source.
  void Assign(const TvxPageCompilerMergeDefinitions& Source);

  // Loads the definitions of the node "/velmo/Software/velmo Dreva/
  // Compiler/<Definition>": first those of its "Parent" (recursively), then
  // the active child nodes of its "Merge" node in name order; "Mode"
  // "vxDM_New" on a definition without a parent first empties the list.
  // An empty Definition does nothing. Raises Exception "compiler definition
  // <name> does not exists in V4" for a missing node, "merge definition
  // exception - infinite loop in nesting" when a parent chain comes back to
  // a definition, and "unable to load merge definition(s) ... from V4" when
  // the store cannot list or read them; definitions added before the error
  // stay in the list.
  void LoadFromV4(const std::u16string& Definition);

 private:
  void load_definition(const std::u16string& name, std::vector<std::u16string>& visited);

  std::vector<std::unique_ptr<TvxPageCompilerMergeDefinition>> FItems;
};
