// TvxPageItem: one recognised element of a page for the page compiler: its
// rectangle in twips, its text (repaired for typical OCR faults) with the
// attributes of the text as recognised, its value, font, links to
// neighbouring items, page area, line and data types. The derived
// properties read the rectangle, the text and single attribute bits.
// Owns its font and links. One thread at a time.
#pragma once

#include <cstdint>
#include <string>

#include "dreva/page_compiler_types.h"
#include "dreva/page_item_font.h"
#include "dreva/page_item_links.h"
#include "platform/classes/object.h"
#include "platform/rtl/types.h"
#include "platform/variant/variant.h"

class TvxPageItem : public TObject {
 public:
  TvxPageItem() = default;
  TvxPageItem(const TvxPageItem&) = delete;
  TvxPageItem& operator=(const TvxPageItem&) = delete;

  int32_t ItemId() const { return FItemId; }
  int32_t RedirectItemId() const { return FRedirectItemId; }
  // Stores Value unless it equals the item's own ItemId; then the old value stays.
  void SetRedirectItemId(int32_t Value);

  const std::u16string& Text() const { return FText; }
  // Text becomes Value repaired at the item's current Confidence; Attributes
  // describe Value as given, before the repair.
  void SetText(const std::u16string& Value);

  TvxPageItemFont& Font() { return FFont; }
  const TvxPageItemFont& Font() const { return FFont; }
  TvxPageItemLinks& Links() { return FItemLinks; }
  const TvxPageItemLinks& Links() const { return FItemLinks; }

  TvxElementSourceType SourceType() const { return FSourceType; }
  // Always the main data type of DataType.
  TvxElementMainDataType CommonDataType() const { return FCommonDataType; }
  TvxElementSubDataType DataType() const { return FDataType; }
  void SetDataType(TvxElementSubDataType Value);

  // Bottom becomes Top + Height, the font's stored size Height in points
  // (Height / 1440 * 72 + 1.8, not rounded).
  void SetHeightAndFontSize(int32_t Height);

  // Copies this item into Item: rectangle, text (through Item's SetText, at
  // Item's confidence), value, confidence, attributes, RedirectItemId -1
  // (through the setter), data type, page area, validation, line, source
  // type, RawSubSrcType, font, and every link as a new link added with
  // AddOrSet(link, false). ItemId, UserDataType and Item's own links stay.
  void Assign(TvxPageItem& Item) const;

  // ---- Derived, read-only
  // Left + width / 2, Top + height / 2 (division truncating toward zero).
  int32_t XCenter() const;
  int32_t YCenter() const;
  // Width / length of Text; 0 for an empty Text.
  int32_t CharWidth() const;

  // One property per attribute bit of Attributes.
  bool IsText() const { return Attributes.contains(vxEA_Text); }
  bool IsNumeric() const { return Attributes.contains(vxEA_Numeric); }
  bool IsSimpleNumeric() const { return Attributes.contains(vxEA_SimpleNumeric); }
  bool IsAlphaNumeric() const { return Attributes.contains(vxEA_AlphaNumeric); }
  bool IsStrictInteger() const { return Attributes.contains(vxEA_StrictInteger); }
  bool IsFloat() const { return Attributes.contains(vxEA_Float); }
  bool IsStrictText() const { return Attributes.contains(vxEA_StrictText); }
  bool IsValidNumeric() const { return Attributes.contains(vxEA_ValidNumeric); }
  bool IsStrictFloat() const { return Attributes.contains(vxEA_StrictFloat); }
  bool IsIdentifier() const { return Attributes.contains(vxEA_Identifier); }
  bool IsLowerCase() const { return Attributes.contains(vxEA_LowerCase); }
  bool IsUpperCase() const { return Attributes.contains(vxEA_UpperCase); }
  bool ContainsSublineChars() const { return Attributes.contains(vxEA_ContainsSublineChars); }
  bool ContainsOnlyLowChars() const { return Attributes.contains(vxEA_ContainsOnlyLowChars); }
  bool IsSeparator() const { return Attributes.contains(vxEA_Separator); }
  bool IsSeparatorGroup() const { return Attributes.contains(vxEA_SeparatorGroup); }
  bool IsDash() const { return Attributes.contains(vxEA_Dash); }
  bool StartsWithDash() const { return Attributes.contains(vxEA_StartsWithDash); }
  bool EndsWithDash() const { return Attributes.contains(vxEA_EndsWithDash); }
  bool IsLine() const { return Attributes.contains(vxEA_Line); }
  bool IsSplitter() const { return Attributes.contains(vxEA_Splitter); }
  bool ContainsOpeningBrackets() const { return Attributes.contains(vxEA_ContainsOpeningBracket); }
  bool ContainsClosingBrackets() const { return Attributes.contains(vxEA_ContainsClosingBracket); }
  bool IsOpeningBracket() const { return Attributes.contains(vxEA_OpeningBracket); }
  bool IsClosingBracket() const { return Attributes.contains(vxEA_ClosingBracket); }
  bool IsBracket() const { return Attributes.contains(vxEA_Bracket); }
  bool IsAcronym() const { return Attributes.contains(vxEA_Acronym); }
  bool IsCurrencyId() const { return Attributes.contains(vxEA_CurrencyId); }

  // ---- Plain fields
  TRect Rect;
  Variant Value = Variant::Null();
  double Confidence = 0;
  TvxElementAttributes Attributes;
  TvxPageArea PageArea;
  int32_t Line = -1;
  std::u16string RawSubSrcType;
  std::u16string UserDataType;
  bool Validated = false;

 private:
  int32_t FItemId = -1;
  int32_t FRedirectItemId = -1;
  std::u16string FText;
  TvxPageItemFont FFont;
  TvxPageItemLinks FItemLinks;
  TvxElementSourceType FSourceType = vxST_OCR;
  TvxElementMainDataType FCommonDataType = vxMT_Undefined;
  TvxElementSubDataType FDataType = TvxElementSubDataType::vxDT_Undefined;
};
