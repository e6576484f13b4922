// TvxSapParameters: the scalar parameters of a SAP request or response by
// name (exact), each a TvxNetWeaverParameter: the library's description and
// the value. Used by the function data, the client and scripts. One thread at
// a time; Trackable.
#pragma once

#include <string>

#include "data/sap/sap_rfc_api.h"
#include "platform/classes/object.h"
#include "platform/script/trackable.h"
#include "platform/variant/variant.h"
#include "runtime/dictionary.h"

// A parameter never described has an all-zero description (direction 0).
struct TvxNetWeaverParameter {
  RFC_PARAMETER_DESC Description{};
  Variant Value;
};

class TvxSapParameters : public TObject, public vx::script::Trackable {
 public:
  TvxSapParameters();

  void Clear() { FItems.Clear(); }
  // Sets the value and keeps the entry's description.
  void Add(const std::u16string& AName, const Variant& AValue);
  // Sets the description and keeps the entry's value.
  void SetDescription(const std::u16string& AName, const RFC_PARAMETER_DESC& ADescription);
  // The value; empty when there is no entry.
  Variant Items(const std::u16string& AItem) const;
  void SetItems(const std::u16string& AItem, const Variant& Value) { Add(AItem, Value); }

  // The entries in the order they were added.
  const TvxDictionary<std::u16string, TvxNetWeaverParameter>& Entries() const { return FItems; }

 private:
  TvxDictionary<std::u16string, TvxNetWeaverParameter> FItems;
};
