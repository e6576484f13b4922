// TvxPageCompilerClasses: main data types and sub data type names.
#include "dreva/vx_page_compiler_classes.h"

#include "foundation/vx_types.h"
#include "platform/text/text_convert.h"

using enum TvxElementSubDataType;

namespace {

// Both ends count as inside. The result rests on the declaration order of TvxElementSubDataType,
// so reordering its enumerators changes which family a value falls into.
bool between(TvxElementSubDataType value, TvxElementSubDataType first, TvxElementSubDataType last) {
  return value >= first && value <= last;
}

}  // namespace

// Works by ranges of enumerators: a new sub type must be declared between the first and last
// member of its family, as one placed outside the ranges ends as vxMT_Undefined.
TvxElementMainDataType TvxPageCompilerClasses::GetCommonDataTypeFromSubDataType(TvxElementSubDataType DataType) {
  if (DataType == vxDT_Userdefined) return vxMT_Userdefined;
  if (between(DataType, vxDT_Text, vxDT_Text_DocumentType_Exposed)) return vxMT_Text;
  if (DataType == vxDT_Boolean) return vxMT_Boolean;
  if (between(DataType, vxDT_Number, vxDT_Number_Integer)) return vxMT_Number;
  if (between(DataType, vxDT_DateTime_Date, vxDT_DateTime_Year)) return vxMT_DateTime;
  if (between(DataType, vxDT_Identifier, vxDT_Identifier_License)) return vxMT_Identifier;
  if (between(DataType, vxDT_Address_FirstName, vxDT_Address_Department)) return vxMT_Address;
  if (between(DataType, vxDT_Unit, vxDT_Unit_Electricity)) return vxMT_Unit;
  if (between(DataType, vxDT_CallNumber, vxDT_CallNumber_Mobile)) return vxMT_CallNumber;
  if (between(DataType, vxDT_WWW, vxDT_WWW_URL)) return vxMT_WWW;
  return vxMT_Undefined;
}

// The match runs one way. Checking vxDT_Number_Integer against vxDT_Number succeeds, while
// vxDT_Number against vxDT_Number_Integer reaches the default branch and fails.
bool TvxPageCompilerClasses::CheckSubDataTypeMatch(TvxElementSubDataType CheckDataType,
                                                   TvxElementSubDataType CompareDataType) {
  if (CheckDataType == CompareDataType) return true;
  switch (CompareDataType) {
    case vxDT_Text:
    case vxDT_Number:
    // Dates have no general member in this switch, so vxDT_DateTime_Date stands for the family:
    // vxDT_DateTime_Year matches it too.
    case vxDT_DateTime_Date:
    case vxDT_Identifier:
    case vxDT_Unit:
    case vxDT_CallNumber:
    case vxDT_WWW:
      return GetCommonDataTypeFromSubDataType(CheckDataType) == GetCommonDataTypeFromSubDataType(CompareDataType);
    default:
      return false;
  }
}

TvxElementMainDataType TvxPageCompilerClasses::GetCommonDataTypeFromVarType(uint16_t VarType) {
  // Compares the whole code, so one with extra high bits, such as 0x2003, gives vxMT_Undefined
  // although 3 alone gives vxMT_Number.
  if ((VarType >= 2 && VarType <= 6) || (VarType >= 16 && VarType <= 20)) return vxMT_Number;
  if (VarType == 7) return vxMT_DateTime;
  if (VarType == 11) return vxMT_Boolean;
  return vxMT_Undefined;
}

std::u16string TvxPageCompilerClasses::GetElementDataTypeStr(TvxElementSubDataType DataType) {
  return vx::utf8_to_utf16(TvxTypes::EnumToStr(DataType, false, false));
}

TvxElementSubDataType TvxPageCompilerClasses::GetElementDataTypeFromStr(const std::u16string& DataType) {
  return TvxTypes::StrToEnum<TvxElementSubDataType>(DataType, u"");
}
