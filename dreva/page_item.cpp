/*
 * Keeps the derived fields of a page item in step with their sources: the text setter also
 * computes attributes, the data type setter the common type, and the height setter the bottom edge
 * and font size.
 */
#include "dreva/page_item.h"

#include <memory>

#include "dreva/vx_page_compiler_classes.h"
#include "dreva/vx_page_elements_compiler_tools.h"
#include "dreva/vx_string_tools.h"

namespace {

// Sums and differences of 32-bit coordinates wrap around as the 32-bit
// arithmetic of the stored records does.
int32_t wrap(int64_t value) { return static_cast<int32_t>(static_cast<uint32_t>(value)); }

}  // namespace

// A redirect to the item itself is ignored, and the earlier target stays.
void TvxPageItem::SetRedirectItemId(int32_t Value) {
  if (Value != FItemId) FRedirectItemId = Value;
}

void TvxPageItem::SetText(const std::u16string& Value) {
  FText = TvxStringTools::FixTypicalOCRRecognitionFaults(Value, Confidence);
  Attributes = TvxStringTools::GetAttributes(Value, TvxPageArea{vxPA_Undefined}, vxSG_Common);
}

void TvxPageItem::SetDataType(TvxElementSubDataType Value) {
  FDataType = Value;
  FCommonDataType = TvxPageCompilerClasses::GetCommonDataTypeFromSubDataType(Value);
}

void TvxPageItem::SetHeightAndFontSize(int32_t Height) {
  Rect.Bottom = wrap(int64_t{Rect.Top} + Height);
  FFont.FSize = TvxPageElementsCompilerTools::GetFontSizeFromHeight(Height);
}

// Copies from this item into the argument. FItemId is not copied, and each link is rebuilt as a
// new object handed to the target.
void TvxPageItem::Assign(TvxPageItem& Item) const {
  Item.Rect = Rect;
  Item.SetText(FText);
  Item.Value = Value;
  Item.Confidence = Confidence;
  Item.Attributes = Attributes;
  Item.SetRedirectItemId(-1);
  Item.SetDataType(FDataType);
  Item.PageArea = PageArea;
  Item.Validated = Validated;
  Item.SetDataType(FDataType);
  Item.Line = Line;
  Item.FSourceType = FSourceType;
  Item.RawSubSrcType = RawSubSrcType;
  FFont.Assign(Item.FFont);
  for (int32_t i = 0; i < FItemLinks.Count(); ++i) {
    const TvxPageItemLink* link = FItemLinks.Items(i);
    Item.FItemLinks.AddOrSet(std::make_unique<TvxPageItemLink>(link->ItemId, link->Position, link->Distance()), false);
  }
}

// The halved width is truncated: Left 10 and Right 15 give 10 + 2 = 12.
int32_t TvxPageItem::XCenter() const {
  return wrap(int64_t{Rect.Left} + wrap(int64_t{Rect.Right} - Rect.Left) / 2);
}

int32_t TvxPageItem::YCenter() const {
  return wrap(int64_t{Rect.Top} + wrap(int64_t{Rect.Bottom} - Rect.Top) / 2);
}

// Empty text would divide by zero. The cast keeps the division signed.
int32_t TvxPageItem::CharWidth() const {
  if (FText.empty()) return 0;
  return wrap(wrap(int64_t{Rect.Right} - Rect.Left) / static_cast<int64_t>(FText.size()));
}
