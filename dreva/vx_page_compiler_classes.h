// TvxPageCompilerClasses: the main data type of a page element from its sub
// data type or from a variant type, the match of two sub data types and
// the member names of the sub data types both ways. Used by the page-compiler
// model and the project loading. Class methods only; safe on any thread.
#pragma once

#include <cstdint>
#include <string>

#include "dreva/page_compiler_types.h"

class TvxPageCompilerClasses {
 public:
  static TvxElementMainDataType GetCommonDataTypeFromSubDataType(TvxElementSubDataType DataType);
  // True when both are equal, or when CompareDataType heads a group (vxDT_Text,
  // vxDT_Number, vxDT_DateTime_Date, vxDT_Identifier, vxDT_Unit,
  // vxDT_CallNumber, vxDT_WWW) that CheckDataType belongs to.
  static bool CheckSubDataTypeMatch(TvxElementSubDataType CheckDataType, TvxElementSubDataType CompareDataType);
  // Numbers (2-6, 16-20), dates (7) and Booleans (11); vxMT_Undefined else.
  static TvxElementMainDataType GetCommonDataTypeFromVarType(uint16_t VarType);
  // The member's full name, e.g. "vxDT_Text".
  static std::u16string GetElementDataTypeStr(TvxElementSubDataType DataType);
  // The member of that name without "[" and "]", ignoring case. A name that
  // is no member gives the value 255, which is no member and must not be
  // used as one.
  static TvxElementSubDataType GetElementDataTypeFromStr(const std::u16string& DataType);
};
