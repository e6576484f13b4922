// The script conversion of TIdType (an id of at most 32 characters): scripts
// see it as 8-bit text; a longer text is cut to 32 characters. Include it
// (after the binder) in every binding file whose members use TIdType.
#pragma once

#include "foundation/records_basic.h"
#include "platform/script/script_binder.h"

template <>
struct vx::script::ScriptConversion<TIdType> {
  static constexpr ScriptConversionKind kind = ScriptConversionKind::Text;
  static TIdType FromVariant(const Variant& value) {
    const Variant& v = value.deref();
    return v.is_empty() || v.is_null() ? TIdType() : TIdType(v.to_ansi_string());
  }
  static Variant ToVariant(const TIdType& value) { return Variant(value.str()); }
};
