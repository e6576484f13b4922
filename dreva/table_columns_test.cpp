/*
 * Checks how the column dictionary adds, counts and copies its columns. The copy test fills a
 * source column with both copied and skipped members, assigns the dictionary and then looks at
 * each side. It ends with an assignment from a foreign class, which must raise the conversion
 * error.
 */
#include "dreva/table_columns.h"

#include <gtest/gtest.h>

#include "dreva/page_compiler_merge_definition.h"
#include "dreva/page_item.h"
#include "platform/rtl/exception.h"
#include "testing/list_test_util.h"
#include "testing/utf16_test_util.h"

namespace {

using vx::test::items;
using vx::test::u8;

TEST(TableColumns, AddColumnKeepsTheFirstOfAName) {
  TvxTableColumns columns;
  EXPECT_EQ(columns.ColumnsFound(), 0);
  EXPECT_EQ(columns.HeaderZone(), TRect{});
  columns.AddColumn(u"Amount", vxMT_Number, true);
  // The values checked below must be those of the first call, so the failed one may not replace
  // anything.
  EXPECT_THROW(columns.AddColumn(u"Amount", vxMT_Text, false), EListError);
  columns.AddColumn(u"amount", vxMT_Text, false);  // names are case-sensitive
  ASSERT_EQ(columns.Count(), 2);
  const TvxTableColumn& amount = *columns.Items(u"Amount");
  EXPECT_EQ(amount.DataType, vxMT_Number);
  EXPECT_TRUE(amount.AutoKeyWords);
  EXPECT_EQ(u8(amount.Name()), "Amount");
  EXPECT_EQ(amount.PageItem, nullptr);
  EXPECT_EQ(amount.ColumnZone, TRect{});
}

TEST(TableColumns, ColumnsFoundCountsColumnsWithAnItem) {
  TvxTableColumns columns;
  TvxPageItem item;
  columns.AddColumn(u"A", vxMT_Text, false);
  columns.AddColumn(u"B", vxMT_Text, false);
  // Setting the item on one of two columns is all that the count reacts to.
  columns.Items(u"B")->PageItem = &item;
  EXPECT_EQ(columns.ColumnsFound(), 1);
}

TEST(TableColumns, AssignCopiesColumnsWithoutKeyWordsZonesAndHits) {
  TvxPageItem item;
  TvxTableColumns source;
  source.AddColumn(u"Qty", vxMT_Number, true);
  source.AddColumn(u"Name", vxMT_Text, false);
  TvxTableColumn& qty = *source.Items(u"Qty");
  qty.PageItem = &item;
  qty.MasterKeyWords.Add(u"MENGE");
  qty.KeyWords.Add(u"QTY");
  qty.ColumnZone = {1, 2, 3, 4};
  qty.PossibleItemHits[3].push_back({&qty, 12});

  TvxTableColumns copy;
  // This column must vanish, as Assign replaces the contents.
  copy.AddColumn(u"Old", vxMT_Text, false);
  copy.Assign(source);
  // The keys also keep the order in which the source got them.
  EXPECT_EQ(copy.Keys(), (std::vector<std::u16string>{u"Qty", u"Name"}));
  const TvxTableColumn& copied = *copy.Items(u"Qty");
  EXPECT_NE(&copied, &qty);
  EXPECT_EQ(copied.DataType, vxMT_Number);
  EXPECT_TRUE(copied.AutoKeyWords);
  // Both columns point to the same item, which neither owns.
  EXPECT_EQ(copied.PageItem, &item);
  EXPECT_EQ(items(copied.MasterKeyWords), (std::vector<std::u16string>{u"MENGE"}));
  EXPECT_EQ(copied.KeyWords.Count(), 0);
  EXPECT_EQ(copied.ColumnZone, TRect{});
  EXPECT_TRUE(copied.PossibleItemHits.empty());
  EXPECT_EQ(copy.ColumnsFound(), 1);

  // Clearing the copy's list must leave the source's entry, so the lists are separate.
  copy.Items(u"Qty")->MasterKeyWords.Clear();
  EXPECT_EQ(qty.MasterKeyWords.Count(), 1);

  TvxPageCompilerMergeDefinition other;
  try {
    qty.Assign(&other);
    // Reached only when nothing was thrown; without it a missing error would pass unnoticed.
    ADD_FAILURE() << "no error";
  } catch (const EConvertError& e) {
    EXPECT_EQ(u8(e.Message()), "Cannot assign a TvxPageCompilerMergeDefinition to a TvxTableColumn");
  }
}

}  // namespace
