#include "foundation/vx_hash_lists.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/rtl/exception.h"
#include "platform/sysutils/format_settings.h"
#include "testing/list_test_util.h"

namespace {

// An object that counts its destruction.
struct Tracked : TObject {
  explicit Tracked(int* deaths) : deaths_(deaths) {}
  ~Tracked() override { ++*deaths_; }
  int* deaths_;
};

using vx::test::items;

TEST(TvxObjectHashList, DuplicateKeysFindTheFirstAndIgnoreCase) {
  TvxObjectHashList list;
  TObject a, b;
  list.Put(u"a", &a, false);
  list.Put(u"A", &b, false);
  EXPECT_EQ(list.Count(), 2);
  EXPECT_EQ(list.Get(u"a"), &a);
  EXPECT_EQ(list.Remove(u"a"), &a);
  EXPECT_EQ(list.Get(u"a"), &b);
  EXPECT_TRUE(list.Contains(u"A"));
  EXPECT_FALSE(list.IsValueNotNil(u"missing"));
  EXPECT_EQ(list.Remove(u"missing"), nullptr);
  EXPECT_EQ(list.Clear(), 1);
  EXPECT_EQ(list.Count(), 0);
}

TEST(TvxObjectHashList, OwningListFreesWhatItDeletes) {
  int deaths = 0;
  {
    TvxObjectHashList list(true);
    list.Put(u"k", new Tracked(&deaths), false);
    list.Put(u"k", new Tracked(&deaths), true);  // frees the first
    EXPECT_EQ(deaths, 1);
    EXPECT_EQ(list.Count(), 1);
    list.Put(u"x", new Tracked(&deaths), false);
    EXPECT_EQ(list.Remove(u"x"), nullptr);
    EXPECT_EQ(deaths, 2);
    list.Put(u"y", new Tracked(&deaths), false);
  }
  EXPECT_EQ(deaths, 4);
}

TEST(TvxObjectHashList, FuzzyLookupReturnsTheFirstEntryReachingTheThreshold) {
  TvxObjectHashList list;
  TObject total, totals;
  list.Put(u"TOTAL", &total, false);
  list.Put(u"TOTALS", &totals, false);
  double real = -1;
  EXPECT_EQ(list.GetFirstAboutDistance(u"TOTALX", false, false, 80.0, real), &total);
  EXPECT_DOUBLE_EQ(real, 80.0);
  EXPECT_EQ(list.GetFirstAboutDistance(u" totalx ", true, true, 90.0, real), nullptr);
  EXPECT_NEAR(real, 83.33, 0.01);
  TvxObjectHashList empty;
  real = -1;
  EXPECT_EQ(empty.GetFirstAboutDistance(u"X", false, false, 0.0, real), nullptr);
  EXPECT_EQ(real, -1);
}

TEST(TvxObjectHashList, SortOrdersMoveObjectsWithTheirKeys) {
  struct Case {
    TSORT_TYPE type;
    std::vector<std::u16string> expected;
  };
  const Case cases[] = {
      {NUMBER, {u"9", u"10", u"100"}},
      {ALPHA_NUM, {u"10", u"100", u"9"}},
      {ALPHA_NUM_DESC, {u"9", u"100", u"10"}},
  };
  for (const Case& c : cases) {
    TvxObjectHashList list;
    TObject o10, o9, o100;
    list.Put(u"10", &o10, false);
    list.Put(u"9", &o9, false);
    list.Put(u"100", &o100, false);
    EXPECT_TRUE(list.SortW(c.type));
    EXPECT_EQ(items(list), c.expected) << int(c.type);
    EXPECT_EQ(list.Get(u"9"), &o9);  // hashes follow the new order
    EXPECT_EQ(list.Objects(list.Items().IndexOf(u"100")), &o100);
  }
  TvxObjectHashList list;
  list.Put(u"b", nullptr, false);
  list.Put(u"a", nullptr, false);
  EXPECT_FALSE(list.SortW(static_cast<TSORT_TYPE>(7)));
  EXPECT_EQ(items(list), (std::vector<std::u16string>{u"b", u"a"}));
}

TEST(TvxObjectHashList, CaseAndTrimSortsAndDates) {
  TvxObjectHashList list;
  for (const char16_t* k : {u" b", u"a", u"C "}) list.Put(k, nullptr, false);
  EXPECT_TRUE(list.SortW(ALPHA_NUM_TRIM_UPPER_DESC));
  EXPECT_EQ(items(list), (std::vector<std::u16string>{u"C ", u" b", u"a"}));
  SetDefaultFormatSettings(TFormatSettings::Invariant());
  TvxObjectHashList dates;
  for (const char16_t* k : {u"12/31/2023", u"1/2/2020", u"6/15/2021"}) dates.Put(k, nullptr, false);
  EXPECT_TRUE(dates.SortW(DATE));
  EXPECT_EQ(items(dates), (std::vector<std::u16string>{u"1/2/2020", u"6/15/2021", u"12/31/2023"}));
  dates.Put(u"no date", nullptr, false);
  EXPECT_THROW(dates.SortW(DATE), EConvertError);
  ResetDefaultFormatSettings();
}

TEST(TvxSimpleHashMap, DuplicateKeysAndRemove) {
  TvxSimpleHashMap map;
  map.Put(u"k", u"1");
  map.Put(u"K", u"2");
  EXPECT_EQ(map.Count(), 2);
  EXPECT_EQ(map.Get(u"k"), u"1");
  map.Remove(u"k");
  EXPECT_EQ(map.Get(u"k"), u"2");
  EXPECT_FALSE(map.Contains(u"other"));
  EXPECT_EQ(map.Get(u"other"), u"");
  map.Put(u"a", u"z");
  EXPECT_TRUE(map.SortW(ALPHA_NUM_UPPER));
  EXPECT_EQ(map.Strings(0), u"a=z");
  EXPECT_EQ(map.Get(u"K"), u"2");
}

}  // namespace
