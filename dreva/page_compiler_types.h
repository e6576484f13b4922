// The enumerations and sets of the page compiler: size groups, relative
// positions, priorities, definition modes, element sources, the main and sub
// data types of page elements, page areas, merge conditions and modifiers and
// the element attributes. Each enumeration carries its member names, so
// TvxTypes::EnumToStr / StrToEnum give and read them. Used by the text
// classification tools and the page-compiler model. Constants only; safe on
// any thread.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "foundation/enum_names.h"

// Each list macro applies X to every member in turn, so a list is written once and can be expanded
// for different purposes. The order gives the ordinals: vxSG_None is 0 and vxSG_VeryLarge is 5.
// Moving a member changes its ordinal and its bit in a set, and a different first member changes
// what a value-initialised variable holds. Stored definitions refer to members by name, so
// renaming one makes text already in the store unreadable for it.
#define VX_MEMBERS_TvxSizeGroup(X) X(vxSG_None) X(vxSG_VerySmall) X(vxSG_Small) X(vxSG_Common) X(vxSG_Large) \
   X(vxSG_VeryLarge)
// Passes the list macro by name: without parentheses after it, the preprocessor leaves it
// unexpanded, so VX_ENUM can apply it with an X of its own. The members of the enumerations made
// this way are used without qualification, for example vxSG_Common or vxPP_Low, so their names
// must not clash with each other; the prefix of each enumeration keeps them apart. A new
// enumeration needs its own list macro and a line like this one.
VX_ENUM(TvxSizeGroup, VX_MEMBERS_TvxSizeGroup)

#define VX_MEMBERS_TvxRelativePosition(X) X(vxRP_None) X(vxRP_Left) X(vxRP_Right) X(vxRP_Above) \
   X(vxRP_Below)
VX_ENUM(TvxRelativePosition, VX_MEMBERS_TvxRelativePosition)

#define VX_MEMBERS_TvxProcessPriority(X) X(vxPP_Highest) X(vxPP_High) X(vxPP_Normal) X(vxPP_Low) \
   X(vxPP_Lowest)
VX_ENUM(TvxProcessPriority, VX_MEMBERS_TvxProcessPriority)

#define VX_MEMBERS_TvxDefinitionMode(X) X(vxDM_Extend) X(vxDM_New)
VX_ENUM(TvxDefinitionMode, VX_MEMBERS_TvxDefinitionMode)

#define VX_MEMBERS_TvxElementSourceType(X) X(vxST_Undefined) X(vxST_OCR) X(vxST_OBR) X(vxST_Digital)
VX_ENUM(TvxElementSourceType, VX_MEMBERS_TvxElementSourceType)

#define VX_MEMBERS_TvxElementMainDataType(X) X(vxMT_Undefined) X(vxMT_Userdefined) X(vxMT_Number) \
   X(vxMT_Boolean) X(vxMT_Text) X(vxMT_DateTime) X(vxMT_Identifier) X(vxMT_Address) X(vxMT_Unit) \
   X(vxMT_CallNumber) X(vxMT_WWW)
VX_ENUM(TvxElementMainDataType, VX_MEMBERS_TvxElementMainDataType)

#define VX_MEMBERS_TvxPageAreaItem(X) X(vxPA_Undefined) X(vxPA_FullPage) X(vxPA_Header) X(vxPA_Body) \
   X(vxPA_Footer) X(vxPA_UpperThird) X(vxPA_MiddleThird) X(vxPA_LowerThird) X(vxPA_UpperQuarter) \
   X(vxPA_Middle) X(vxPA_LowerQuarter) X(vxPA_UpperHalf) X(vxPA_LowerHalf)
VX_ENUM(TvxPageAreaItem, VX_MEMBERS_TvxPageAreaItem)

#define VX_MEMBERS_TvxMergeCondition(X) X(vxMC_None) X(vxMC_IgnoreFinalSeparatorChars) \
   X(vxMC_StopAtSplitterChars) X(vxMC_StopAtBrackets) X(vxMC_Detached) X(vxMC_CompileElementsByRegEx) \
   X(vxMC_UppercaseRegExCheck) X(vxMC_IgnoreSeparators) X(vxMC_CompoundAttributeRequirementsOperatorOR) \
   X(vxMC_AllowDuplicateDistanceForDashes) X(vxMC_KeepSpaceBlanks) X(vxMC_RemoveBlanks)
VX_ENUM(TvxMergeCondition, VX_MEMBERS_TvxMergeCondition)

#define VX_MEMBERS_TvxMergeModifier(X) X(vxMM_UpperCase) X(vxMM_LowerCase) X(vxMM_KeepBlanks) \
   X(vxMM_RemoveDashes)
VX_ENUM(TvxMergeModifier, VX_MEMBERS_TvxMergeModifier)

#define VX_MEMBERS_TvxElementAttribute(X) X(vxEA_Text) X(vxEA_Numeric) X(vxEA_SimpleNumeric) \
   X(vxEA_AlphaNumeric) X(vxEA_StrictInteger) X(vxEA_Float) X(vxEA_StrictText) X(vxEA_ValidNumeric) \
   X(vxEA_StrictFloat) X(vxEA_Identifier) X(vxEA_LowerCase) X(vxEA_UpperCase) X(vxEA_ContainsSublineChars) \
   X(vxEA_ContainsOnlyLowChars) X(vxEA_Separator) X(vxEA_SeparatorGroup) X(vxEA_Dash) X(vxEA_StartsWithDash) \
   X(vxEA_EndsWithDash) X(vxEA_Line) X(vxEA_Splitter) X(vxEA_ContainsOpeningBracket) \
   X(vxEA_ContainsClosingBracket) X(vxEA_OpeningBracket) X(vxEA_ClosingBracket) X(vxEA_Bracket) \
   X(vxEA_Acronym) X(vxEA_CurrencyId) X(vxEA_SingleChar)
VX_ENUM(TvxElementAttribute, VX_MEMBERS_TvxElementAttribute)

// The sub data types share their prefix with the data-object types of the
// data layer, so they stay in their own scope (`using enum` where a file
// needs them unqualified).
#define VX_MEMBERS_TvxElementSubDataType(X) X(vxDT_Undefined) X(vxDT_Userdefined) X(vxDT_Text) \
   X(vxDT_Text_UpperCase) X(vxDT_Text_Separator) X(vxDT_Text_SeparatorGroup) X(vxDT_Text_Splitter) \
   X(vxDT_Text_Bracket) X(vxDT_Text_Abbreviation) X(vxDT_Text_Acronym) X(vxDT_Text_KeyWord) \
   X(vxDT_Text_KeyWord_Exposed) X(vxDT_Text_DocumentType) X(vxDT_Text_DocumentType_Exposed) X(vxDT_Boolean) \
   X(vxDT_Number) X(vxDT_Number_Float) X(vxDT_Number_Integer) X(vxDT_DateTime_Date) \
   X(vxDT_DateTime_Date_YMD) X(vxDT_DateTime_Date_DMY) X(vxDT_DateTime_Date_MDY) X(vxDT_DateTime_Time) \
   X(vxDT_DateTime_Week) X(vxDT_DateTime_Month) X(vxDT_DateTime_Day) X(vxDT_DateTime_Year) \
   X(vxDT_Identifier) X(vxDT_Identifier_SWIFT) X(vxDT_Identifier_IBAN) X(vxDT_Identifier_BAN) \
   X(vxDT_Identifier_BLZ) X(vxDT_Identifier_TAX) X(vxDT_Identifier_VAT) X(vxDT_Identifier_TIN) \
   X(vxDT_Identifier_ETIN) X(vxDT_Identifier_AGS) X(vxDT_Identifier_PIN) X(vxDT_Identifier_TAN) \
   X(vxDT_Identifier_UID) X(vxDT_Identifier_UUID) X(vxDT_Identifier_SSN) X(vxDT_Identifier_IDENTITY) \
   X(vxDT_Identifier_MID) X(vxDT_Identifier_AIN) X(vxDT_Identifier_EIN) X(vxDT_Identifier_ISIN) \
   X(vxDT_Identifier_WKN) X(vxDT_Identifier_ISBN) X(vxDT_Identifier_WEEE) X(vxDT_Identifier_VIN) \
   X(vxDT_Identifier_IMDB) X(vxDT_Identifier_IMEI) X(vxDT_Identifier_GINC) X(vxDT_Identifier_COMREG) \
   X(vxDT_Identifier_CCN) X(vxDT_Identifier_GLN) X(vxDT_Identifier_EAN) X(vxDT_Identifier_GTIN) \
   X(vxDT_Identifier_ISMN) X(vxDT_Identifier_ISRC) X(vxDT_Identifier_ISSN) X(vxDT_Identifier_PZN) \
   X(vxDT_Identifier_EPC) X(vxDT_Identifier_WMI) X(vxDT_Identifier_WPMI) X(vxDT_Identifier_Document) \
   X(vxDT_Identifier_Customer) X(vxDT_Identifier_Creditor) X(vxDT_Identifier_Debitor) \
   X(vxDT_Identifier_Order) X(vxDT_Identifier_OrderConfirmation) X(vxDT_Identifier_Invoice) \
   X(vxDT_Identifier_DeliveryNote) X(vxDT_Identifier_Article) X(vxDT_Identifier_Offer) \
   X(vxDT_Identifier_Contract) X(vxDT_Identifier_License) X(vxDT_Address_FirstName) X(vxDT_Address_LastName) \
   X(vxDT_Address_Title) X(vxDT_Address_Company) X(vxDT_Address_Country) X(vxDT_Address_StreetName) \
   X(vxDT_Address_StreetNumber) X(vxDT_Address_PostCode) X(vxDT_Address_City) X(vxDT_Address_State) \
   X(vxDT_Address_PObox) X(vxDT_Address_Department) X(vxDT_Unit) X(vxDT_Unit_Length) X(vxDT_Unit_Weight) \
   X(vxDT_Unit_Area) X(vxDT_Unit_Volume) X(vxDT_Unit_Piece) X(vxDT_Unit_Ratio) X(vxDT_Unit_Currency) \
   X(vxDT_Unit_Electricity) X(vxDT_CallNumber) X(vxDT_CallNumber_Phone) X(vxDT_CallNumber_Fax) \
   X(vxDT_CallNumber_Mobile) X(vxDT_WWW) X(vxDT_WWW_EMail) X(vxDT_WWW_URL)
enum class TvxElementSubDataType : uint8_t { VX_MEMBERS_TvxElementSubDataType(VX_ENUM_MEMBER_) };
// Expands the same list a second time, now into names, so entry i belongs to the member at
// position i: vxDT_Undefined is entry 0 and vxDT_Userdefined entry 1. Adding a member to the list
// extends the enumeration and this table together, and neither should be edited by hand. The
// underlying uint8_t allows ordinals up to 255, which limits how far the list can grow. Being
// inline, the table may be defined in a header that several source files include.
inline constexpr std::string_view vx_member_names_TvxElementSubDataType[] = {
    VX_MEMBERS_TvxElementSubDataType(VX_ENUM_NAME_)};
// The parameter has no name because only its type matters: it selects this overload among those
// for other enumerations. Function and enumeration share the global namespace, so a template in
// another namespace can find it through argument-dependent lookup when it passes a value of the
// type. It must therefore stay beside the enumeration. The span takes its length from the array,
// so it equals the number of members, and it stays valid for the whole run because the table has
// static storage.
constexpr std::span<const std::string_view> enum_member_names(TvxElementSubDataType) {
  return vx_member_names_TvxElementSubDataType;
}

using TvxRelativePositions = vx::enum_set<TvxRelativePosition>;
// TvxPageArea is the set; its members are the page areas vxPA_...
using TvxPageArea = vx::enum_set<TvxPageAreaItem>;
using TvxMergeConditions = vx::enum_set<TvxMergeCondition>;
using TvxMergeModifiers = vx::enum_set<TvxMergeModifier>;
// Bit i of the set is member i.
using TvxElementAttributes = vx::enum_set<TvxElementAttribute>;
