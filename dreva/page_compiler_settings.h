// TvxPageCompilerSettings: the page-compiler settings of an extraction
// project: the name of its compiler definition and the word lists, merge
// definitions and table columns it owns (created with the settings, freed
// with them). Setting Definition loads the lists and merge definitions of
// that compiler definition from the configuration store. One thread at a
// time.
#pragma once

#include <memory>
#include <string>

#include "dreva/page_compiler_lists.h"
#include "dreva/page_compiler_merge_definitions.h"
#include "dreva/table_columns.h"
#include "platform/classes/persistent.h"

class TvxPageCompilerSettings : public TPersistent {
 public:
  TvxPageCompilerSettings();
  ~TvxPageCompilerSettings() override;
  TvxPageCompilerSettings(const TvxPageCompilerSettings&) = delete;
  TvxPageCompilerSettings& operator=(const TvxPageCompilerSettings&) = delete;

  const std::u16string& Definition() const { return FDefinition; }
  // Stores Value, then loads Lists and MergeDefinitions from the compiler
  // definition of that name (an empty name loads nothing). A name without a
  // definition leaves the lists as they were and raises the merge
  // definitions' Exception "compiler definition <name> does not exists in V4".
  void SetDefinition(const std::u16string& Value);

  // From another settings object: Lists, MergeDefinitions and TableColumns
  // take copies of the source's (Definition is not copied). From any other
  // class: EConvertError "Cannot assign a ... to a ...".
  void Assign(const TPersistent* Source) override;

  std::unique_ptr<TvxPageCompilerLists> Lists;
  std::unique_ptr<TvxPageCompilerMergeDefinitions> MergeDefinitions;
  std::unique_ptr<TvxTableColumns> TableColumns;

 private:
  std::u16string FDefinition;
};
