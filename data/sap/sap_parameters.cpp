/*
 * Keeps the value and the description of a named parameter in one dictionary entry, so either can
 * be set first and the other filled in later.
 */
#include "data/sap/sap_parameters.h"

TvxSapParameters::TvxSapParameters() : FItems(50) {}

void TvxSapParameters::Add(const std::u16string& AName, const Variant& AValue) {
  if (FItems.ContainsKey(AName)) {
    // The entry is copied, changed and put back whole, which carries its description over to the
    // new value.
    TvxNetWeaverParameter entry = FItems.Items(AName);
    entry.Value = AValue;
    FItems.SetItems(AName, std::move(entry));
  } else {
    FItems.Add(AName, TvxNetWeaverParameter{RFC_PARAMETER_DESC{}, AValue});
  }
}

void TvxSapParameters::SetDescription(const std::u16string& AName,
                                      const RFC_PARAMETER_DESC& ADescription) {
  if (FItems.ContainsKey(AName)) {
    TvxNetWeaverParameter entry = FItems.Items(AName);
    entry.Description = ADescription;
    FItems.SetItems(AName, std::move(entry));
  } else {
    FItems.Add(AName, TvxNetWeaverParameter{ADescription, Variant()});
  }
}

Variant TvxSapParameters::Items(const std::u16string& AItem) const {
  return FItems.ContainsKey(AItem) ? FItems.Items(AItem).Value : Variant();
}
