// The page-compiler settings of an extraction project.
#include "dreva/page_compiler_settings.h"

TvxPageCompilerSettings::TvxPageCompilerSettings()
    : Lists(std::make_unique<TvxPageCompilerLists>()),
      MergeDefinitions(std::make_unique<TvxPageCompilerMergeDefinitions>()),
      TableColumns(std::make_unique<TvxTableColumns>()) {}

TvxPageCompilerSettings::~TvxPageCompilerSettings() = default;

// FDefinition is set before the loads, so it holds the new name even when one of them raises.
void TvxPageCompilerSettings::SetDefinition(const std::u16string& Value) {
  FDefinition = Value;
  Lists->LoadFromV4(Value);
  MergeDefinitions->LoadFromV4(Value);
}

// A null or foreign Source fails the cast and goes to the base class, which raises the conversion
// error. Assigning an object to itself returns before the owned parts are copied.
void TvxPageCompilerSettings::Assign(const TPersistent* Source) {
  const auto* source = dynamic_cast<const TvxPageCompilerSettings*>(Source);
  if (source == nullptr) {
    TPersistent::Assign(Source);
    return;
  }
  if (source == this) return;
  Lists->Assign(source->Lists.get());
  MergeDefinitions->Assign(*source->MergeDefinitions);
  TableColumns->Assign(*source->TableColumns);
}
