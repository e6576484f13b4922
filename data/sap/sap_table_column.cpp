/*
 * A column starts with either a variant type and a zeroed field description, or a description and
 * varUnknown.
 */
#include "data/sap/sap_table_column.h"

#include "platform/variant/variant.h"

TvxSapTableColumn::TvxSapTableColumn(const std::u16string& AName, uint16_t AVarType)
    : FName(AName), FVarType(AVarType) {}

TvxSapTableColumn::TvxSapTableColumn(const std::u16string& AName, const RFC_FIELD_DESC& AFieldDesc)
    : FName(AName), FVarType(varUnknown), FFieldDesc(AFieldDesc) {}
