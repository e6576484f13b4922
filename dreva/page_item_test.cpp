/*
 * Checks the page item model from the inside out: first which links a list keeps, then the values
 * an item derives from its text, rectangle, data type and height, and last the copy of a whole
 * item into another. Links are compared as plain value lists, so their order in the list is tested
 * along with their content. Several tests depend on the order of calls, because SetText reads
 * Confidence at the moment it runs and replaces Attributes.
 */
#include "dreva/page_item.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dreva/vx_string_tools.h"
#include "testing/utf16_test_util.h"

namespace {

using vx::test::u8;

// Value copy of a link. The defaulted comparison lets whole lists be compared with EXPECT_EQ,
// which the owning pointers in the list would not allow.
struct LinkData {
  int32_t item_id;
  TvxRelativePosition position;
  int32_t distance;
  bool operator==(const LinkData&) const = default;
};

// gtest uses this operator to print the lists when a comparison fails; the position appears as its
// enum number.
std::ostream& operator<<(std::ostream& os, const LinkData& l) {
  return os << "{" << l.item_id << "," << int(l.position) << "," << l.distance << "}";
}

// Reads the links in list order, so an expected list must name a replaced link at the end, where
// the list appends it.
std::vector<LinkData> links_of(const TvxPageItemLinks& links) {
  std::vector<LinkData> out;
  for (int32_t i = 0; i < links.Count(); ++i)
    out.push_back({links.Items(i)->ItemId, links.Items(i)->Position, links.Items(i)->Distance()});
  return out;
}

std::unique_ptr<TvxPageItemLink> link(int32_t item_id, TvxRelativePosition position, int32_t distance) {
  return std::make_unique<TvxPageItemLink>(item_id, position, distance);
}

TEST(PageItemLinks, AddOrSetKeepsOneLinkPerSideAndPerItem) {
  struct Case {
    const char* name;
    std::vector<LinkData> present;
    LinkData added;
    bool only_when_closer;
    std::vector<LinkData> expected;
  };
  // In "closer left replaces", 9 is below 10, so link 1 is erased and link 2 is appended behind
  // the Right link 3. In the first negative case -5 counts as 5, which is not below 4, so the
  // present link stays. The last case shows that side links compete by position alone: item 7 may
  // be linked on the left and on the right at once.
  const Case cases[] = {
      {"left tie stays", {{1, vxRP_Left, 10}}, {2, vxRP_Left, 10}, true, {{1, vxRP_Left, 10}}},
      {"left tie replaced when not only closer", {{1, vxRP_Left, 10}}, {2, vxRP_Left, 10}, false, {{2, vxRP_Left, 10}}},
      {"closer left replaces", {{1, vxRP_Left, 10}, {3, vxRP_Right, 4}}, {2, vxRP_Left, 9}, true,
       {{3, vxRP_Right, 4}, {2, vxRP_Left, 9}}},
      {"negative distance judged as absolute", {{1, vxRP_Right, 4}}, {2, vxRP_Right, -5}, true, {{1, vxRP_Right, 4}}},
      {"negative distance stored as absolute", {}, {2, vxRP_Right, -5}, true, {{2, vxRP_Right, 5}}},
      {"above replaces below of the same item", {{7, vxRP_Below, 3}}, {7, vxRP_Above, 8}, false, {{7, vxRP_Above, 8}}},
      {"closer above replaces below", {{7, vxRP_Below, 3}}, {7, vxRP_Above, 2}, true, {{7, vxRP_Above, 2}}},
      {"farther above is dropped", {{7, vxRP_Below, 3}}, {7, vxRP_Above, 8}, true, {{7, vxRP_Below, 3}}},
      {"another item is appended", {{7, vxRP_Below, 3}}, {8, vxRP_Above, 8}, true,
       {{7, vxRP_Below, 3}, {8, vxRP_Above, 8}}},
      {"left and right links do not count as the same item", {{7, vxRP_Left, 3}}, {7, vxRP_Right, 8}, true,
       {{7, vxRP_Left, 3}, {7, vxRP_Right, 8}}},
  };
  for (const Case& c : cases) {
    TvxPageItemLinks links;
    // The starting links go through AddOrSet too, with the distance check off. They must therefore
    // not compete with each other, or a case would start with fewer links than it lists.
    for (const LinkData& p : c.present) links.AddOrSet(link(p.item_id, p.position, p.distance), false);
    links.AddOrSet(link(c.added.item_id, c.added.position, c.added.distance), c.only_when_closer);
    EXPECT_EQ(links_of(links), c.expected) << c.name;
  }
}

TEST(PageItemLinks, SidesAndLookups) {
  TvxPageItemLinks links;
  EXPECT_EQ(links.LeftItem(), nullptr);
  links.SetLeftItem(link(1, vxRP_Left, 5));
  links.AddOrSet(link(2, vxRP_Above, 5), false);
  links.SetRightItem(link(3, vxRP_Right, 5));
  EXPECT_EQ(links.LeftItem()->ItemId, 1);
  EXPECT_EQ(links.RightItem()->ItemId, 3);
  EXPECT_EQ(links.GetLinkItemListId(2), 1);
  EXPECT_EQ(links.GetLinkItemListId(9), -1);
  // Null only removes: the Left link at index 0 goes, and the links to items 2 and 3 move up to
  // indices 0 and 1.
  links.SetLeftItem(nullptr);
  EXPECT_EQ(links.LeftItem(), nullptr);
  EXPECT_EQ(links_of(links), (std::vector<LinkData>{{2, vxRP_Above, 5}, {3, vxRP_Right, 5}}));

  TvxPageItemLink l(4, vxRP_None, 3);
  l.SetDistance(-12);
  EXPECT_EQ(l.Distance(), 12);
}

TEST(PageItem, ConstructionValues) {
  TvxPageItem item;
  EXPECT_EQ(item.ItemId(), -1);
  EXPECT_EQ(item.RedirectItemId(), -1);
  EXPECT_EQ(item.Line, -1);
  EXPECT_TRUE(item.Value.is_null());
  EXPECT_EQ(item.SourceType(), vxST_OCR);
  EXPECT_TRUE(item.Attributes.empty());
  EXPECT_TRUE(item.PageArea.empty());
  EXPECT_EQ(item.Links().Count(), 0);
}

TEST(PageItem, SetTextRepairsTextButDescribesTheRecognisedOne) {
  TvxPageItem item;
  // Has to be set before SetText, which picks the repair by the confidence the item has at that
  // moment.
  item.Confidence = 0;
  item.SetText(u"1O.5I");
  EXPECT_EQ(u8(item.Text()), "10.51");
  EXPECT_EQ(item.Attributes, TvxStringTools::GetAttributes(u"1O.5I", {vxPA_Undefined}, vxSG_Common));
  EXPECT_FALSE(item.IsNumeric());  // the letters count before the repair
  EXPECT_TRUE(TvxStringTools::IsNumeric(item.Text()));

  // Confidence is a plain field, so changing it leaves the stored text alone; the text must be set
  // again. Above 85 letters are no longer turned into digits.
  item.Confidence = 90;
  item.SetText(u"1O.5I");
  EXPECT_EQ(u8(item.Text()), "1O.5I");
}

TEST(PageItem, AttributePropertiesReadTheirBits) {
  TvxPageItem item;
  item.SetText(u"(");
  EXPECT_TRUE(item.IsOpeningBracket());
  EXPECT_TRUE(item.IsBracket());
  EXPECT_TRUE(item.ContainsOpeningBrackets());
  EXPECT_FALSE(item.IsClosingBracket());
  // Writing the field replaces the whole set that SetText derived from "(", and the properties
  // follow at once because they read the bits on each call.
  item.Attributes = TvxElementAttributes{vxEA_CurrencyId, vxEA_SingleChar};
  EXPECT_TRUE(item.IsCurrencyId());
  EXPECT_FALSE(item.IsText());
}

TEST(PageItem, GeometryFromRectangleAndText) {
  struct Case {
    TRect rect;
    std::u16string text;
    int32_t x_center, y_center, char_width;
  };
  // The third row has width -10 and height -5: the centres are 10 + (-5) = 5 and 20 + (-2) = 18,
  // and the character width is -10 / 3 = -3. The first row guards the division by the length of an
  // empty text.
  const Case cases[] = {
      {{0, 0, 5, 5}, u"", 2, 2, 0},
      {{10, 20, 110, 60}, u"abcd", 60, 40, 25},
      {{10, 20, 0, 15}, u"abc", 5, 18, -3},  // negative extents truncate toward zero
  };
  for (const Case& c : cases) {
    TvxPageItem item;
    item.Rect = c.rect;
    item.SetText(c.text);
    EXPECT_EQ(item.XCenter(), c.x_center) << c.rect.Left << "," << c.rect.Right;
    EXPECT_EQ(item.YCenter(), c.y_center) << c.rect.Top << "," << c.rect.Bottom;
    EXPECT_EQ(item.CharWidth(), c.char_width) << u8(c.text);
  }
}

TEST(PageItem, RedirectToItselfKeepsThePreviousRedirect) {
  TvxPageItem item;
  item.SetRedirectItemId(5);
  // A new item has ItemId -1, so this call passes -1 and the setter ignores it.
  item.SetRedirectItemId(item.ItemId());
  EXPECT_EQ(item.RedirectItemId(), 5);
}

TEST(PageItem, DataTypeSetsItsMainType) {
  TvxPageItem item;
  item.SetDataType(TvxElementSubDataType::vxDT_Identifier_IBAN);
  EXPECT_EQ(item.CommonDataType(), vxMT_Identifier);
}

TEST(PageItem, HeightGivesBottomAndUnroundedFontSize) {
  struct Case {
    int32_t height;
    double stored;
    int32_t size;
  };
  // Height 200 gives 200 / 1440 * 72 + 1.8 = 10 + 1.8 = 11.8, read as 12 through Size; 210 gives
  // 10.5 + 1.8 = 12.3, also 12; -100 gives -5 + 1.8 = -3.2, read as -3.
  for (const Case c : {Case{200, 11.8, 12}, Case{210, 12.3, 12}, Case{-100, -3.2, -3}}) {
    TvxPageItem item;
    // Top is 100 and Bottom starts at 0, so the expected Bottom can only come from Top plus the
    // height.
    item.Rect = {0, 100, 50, 0};
    item.SetHeightAndFontSize(c.height);
    EXPECT_EQ(item.Rect.Bottom, 100 + c.height);
    EXPECT_NEAR(item.Font().StoredSize(), c.stored, 1e-9) << c.height;
    EXPECT_EQ(item.Font().Size(), c.size) << c.height;
  }
  TvxPageItemFont font;
  font.SetSize(9);
  EXPECT_EQ(font.StoredSize(), 9.0);
}

TEST(PageItem, AssignCopiesIntoTheTargetThroughItsSetters) {
  TvxPageItem source;
  source.Rect = {1, 2, 3, 4};
  source.SetText(u"lBAN");  // at confidence 0: "IBAN"
  source.Value = Variant(int32_t{42});
  source.Confidence = 97;
  source.SetDataType(TvxElementSubDataType::vxDT_Number_Float);
  source.PageArea = TvxPageArea{vxPA_Header};
  source.Validated = true;
  source.Line = 3;
  source.RawSubSrcType = u"raw";
  source.UserDataType = u"user";
  source.Font().Name = u"Arial";
  source.Font().Style = TFontStyles{fsBold};
  source.Font().SizeGroup = vxSG_Large;
  // Replaces the Bottom of 4 set above by 2 + 200 = 202, the value expected in the target.
  source.SetHeightAndFontSize(200);
  source.Links().AddOrSet(link(7, vxRP_Left, 10), false);
  source.Links().AddOrSet(link(8, vxRP_Below, -4), false);

  TvxPageItem target;
  target.SetRedirectItemId(9);
  // Nearer than the source's Left link at distance 10. It is replaced all the same, because Assign
  // adds links without the distance check.
  target.Links().AddOrSet(link(7, vxRP_Left, 3), false);
  target.Links().AddOrSet(link(5, vxRP_Above, 1), false);
  target.Confidence = 99;  // the target's confidence repairs the text
  source.Assign(target);

  EXPECT_EQ(target.Rect, (TRect{1, 2, 3, 202}));
  EXPECT_EQ(u8(target.Text()), "IBAN");
  EXPECT_EQ(target.Value.to_int32(), 42);
  EXPECT_EQ(target.Confidence, 97);
  // The source's attributes describe "lBAN" as recognised, while the target's SetText receives the
  // repaired "IBAN". The target must end up with the source's set, not with one derived from the
  // repaired text.
  EXPECT_EQ(target.Attributes, source.Attributes);
  EXPECT_EQ(target.RedirectItemId(), 9);  // -1 is the target's own ItemId, so the setter keeps 9
  EXPECT_EQ(target.DataType(), TvxElementSubDataType::vxDT_Number_Float);
  EXPECT_EQ(target.CommonDataType(), vxMT_Number);
  EXPECT_EQ(target.PageArea, TvxPageArea{vxPA_Header});
  EXPECT_TRUE(target.Validated);
  EXPECT_EQ(target.Line, 3);
  EXPECT_EQ(u8(target.RawSubSrcType), "raw");
  EXPECT_EQ(u8(target.UserDataType), "");
  EXPECT_EQ(u8(target.Font().Name), "Arial");
  EXPECT_EQ(target.Font().Style, TFontStyles{fsBold});
  EXPECT_EQ(target.Font().SizeGroup, vxSG_Large);
  EXPECT_DOUBLE_EQ(target.Font().StoredSize(), source.Font().StoredSize());
  // The links are added with AddOrSet(link, false): the left one replaces the
  // target's own, the target's other links stay.
  EXPECT_EQ(links_of(target.Links()),
            (std::vector<LinkData>{{5, vxRP_Above, 1}, {7, vxRP_Left, 10}, {8, vxRP_Below, 4}}));
  // The target gets links of its own, so the source still holds both of its links after the copy.
  EXPECT_EQ(links_of(source.Links()), (std::vector<LinkData>{{7, vxRP_Left, 10}, {8, vxRP_Below, 4}}));
}

}  // namespace
