// TvxSapHelper: the texts that cross the RFC library for variant values, in
// both directions (VarToSapStr, SapStrToVar); TvxNwSapHelper: the variant
// type that a field of an RFC type reads into. Used by the SAP client and the
// table reader. Stateless; safe on any thread.
#pragma once

#include <cstdint>
#include <string>

#include "platform/variant/variant.h"

class TvxSapHelper {
 public:
  // Integers in decimal, reals with two to four decimals, dates as
  // "yyyymmdd", true as "X" and false as the empty text, anything else in
  // its standard text form (empty for empty and null values).
  static std::u16string VarToSapStr(const Variant& AValue);
  // The value of a received text for a variant type; the RFC type tells a
  // date from a time. Trailing characters below 33 are cut first; texts that
  // do not convert give -1, 0 or null, never an exception: integers -1
  // (also beyond 64 bits), reals and currency 0 (also beyond the currency's
  // range), dates and BCD null.
  static Variant SapStrToVar(const std::u16string& AValue, uint16_t AVarType, int32_t ARfcType);
};

class TvxNwSapHelper {
 public:
  // Dates and times 7, packed and decimal floating point the BCD type, raw
  // bytes 17, floating point 5, the integers 3, 2, 2 (one byte, unsigned)
  // and 20; every other RFC type 258.
  static uint16_t GetVarTypeFromNwSapClientType(int32_t ARfcType);
};
