// TvxSapTableColumn: one named, typed column of a SAP table, with the RFC
// field description it was read from. Used by the SAP tables and scripts.
// One thread at a time; Trackable, so a script that keeps a column its
// table freed gets an error, not a dangling object.
#pragma once

#include <cstdint>
#include <string>

#include "data/sap/sap_rfc_api.h"
#include "platform/classes/object.h"
#include "platform/script/trackable.h"

class TvxSapTableColumn : public TObject, public vx::script::Trackable {
 public:
  TvxSapTableColumn(const std::u16string& AName, uint16_t AVarType);
  // Variant type 13 (unknown) until a response sets the real one.
  TvxSapTableColumn(const std::u16string& AName, const RFC_FIELD_DESC& AFieldDesc);

  const std::u16string& Name() const { return FName; }
  void SetName(const std::u16string& Value) { FName = Value; }
  uint16_t VarType() const { return FVarType; }
  void SetVarType(uint16_t Value) { FVarType = Value; }
  const RFC_FIELD_DESC& FieldDesc() const { return FFieldDesc; }
  void SetFieldDesc(const RFC_FIELD_DESC& Value) { FFieldDesc = Value; }

 private:
  std::u16string FName;
  uint16_t FVarType = 0;
  RFC_FIELD_DESC FFieldDesc{};
};
