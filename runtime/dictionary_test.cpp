/*
 * Pins down the behaviour callers rely on in the two dictionaries: exact key comparison, the
 * duplicate-key error, renaming and enumeration order for TvxDictionary, and object lifetime for
 * TvxObjectDictionary. The lifetime tests store Counted objects, whose destructor raises a
 * counter, and check that counter after each step to see who held the last reference.
 */
#include "runtime/dictionary.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/variant/variant.h"
#include "runtime/object_dictionary.h"

namespace {

using TextDictionary = TvxDictionary<std::u16string, std::u16string>;

TEST(TvxDictionary, GetValueComparesKeysExactly) {
  TextDictionary d(10);
  EXPECT_EQ(d.GetValue(u"a", u"d"), u"d");
  d.Add(u"A", u"x");
  EXPECT_EQ(d.GetValue(u"a", u"d"), u"d");
  EXPECT_EQ(d.GetValue(u"A", u"d"), u"x");
}

TEST(TvxDictionary, AddingPresentKeyRaisesAndKeepsValue) {
  TextDictionary d;
  d.Add(u"k", u"first");
  EXPECT_THROW(d.Add(u"k", u"second"), EListError);
  EXPECT_EQ(d.Items(u"k"), u"first");
  EXPECT_THROW(d.Items(u"missing"), EListError);
  d.AddOrSetValue(u"k", u"second");
  EXPECT_EQ(d.Items(u"k"), u"second");
  EXPECT_EQ(d.Count(), 1);
}

TEST(TvxDictionary, RenameKeyMovesValueOrAddsEmpty) {
  TvxDictionary<std::u16string, Variant> d;
  d.Add(u"a", Variant(int32_t{7}));
  d.RenameKey(u"a", u"b");
  EXPECT_FALSE(d.ContainsKey(u"a"));
  EXPECT_EQ(d.Items(u"b").VarType(), varInteger);

  // The missing x yields a default Variant, which is then added under y, so the rename creates an
  // entry instead of failing.
  d.RenameKey(u"x", u"y");
  ASSERT_TRUE(d.ContainsKey(u"y"));
  EXPECT_EQ(d.Items(u"y").VarType(), varEmpty);

  // The program takes the entry out before adding, so a refused rename loses it.
  EXPECT_THROW(d.RenameKey(u"b", u"y"), EListError);
  // b was taken out before adding under the present y was refused, so its value is in neither
  // place.
  EXPECT_FALSE(d.ContainsKey(u"b"));
}

TEST(TvxDictionary, EnumeratesInOrderOfFirstAdding) {
  TextDictionary d;
  for (const char16_t* k : {u"z", u"a", u"m"}) d.Add(k, k);
  d.AddOrSetValue(u"z", u"again");
  d.Remove(u"a");
  d.Add(u"a", u"back");
  // Overwriting z keeps its first place, while removing a and adding it again moves it to the end:
  // z, a, m becomes z, m, a.
  EXPECT_EQ(d.Keys(), (std::vector<std::u16string>{u"z", u"m", u"a"}));
  EXPECT_EQ(d.Values(), (std::vector<std::u16string>{u"again", u"m", u"back"}));
}

// Counts how often objects of this kind are destroyed.
struct Counted : TObject {
  // Keeps a reference to the counter, so the counter must outlive each object; the tests declare
  // it first.
  explicit Counted(int& counter) : counter_(counter) {}
  ~Counted() override { ++counter_; }
  int& counter_;
};

TEST(TvxObjectDictionary, OwningDictionaryFreesEachObjectOnce) {
  int freed = 0;
  {
    // The second argument makes the dictionary own its objects, that is, hold a shared reference
    // to each.
    TvxObjectDictionary<> d(0, true);
    for (const char16_t* k : {u"a", u"b", u"c", u"d"}) d.Add(k, std::make_shared<Counted>(freed));
    d.Remove(u"a");
    EXPECT_EQ(freed, 1);
    d.Remove(u"missing");
    // Extract hands the reference over instead of dropping it, so the count stays at 1 until kept
    // is reset.
    auto kept = d.Extract(u"b");
    EXPECT_EQ(freed, 1);
    kept.reset();
    EXPECT_EQ(freed, 2);
    // Frees c and d, taking the count from 2 to 4; e, added afterwards, goes with the dictionary
    // and makes it 5.
    d.Clear();
    EXPECT_EQ(freed, 4);
    d.Add(u"e", std::make_shared<Counted>(freed));
  }
  EXPECT_EQ(freed, 5);
}

// Owning means sharing here: Clear and the dictionary's end drop its own reference, and the object
// lives on through held.
TEST(TvxObjectDictionary, ObjectsHeldElsewhereOutliveTheDictionary) {
  int freed = 0;
  auto held = std::make_shared<Counted>(freed);
  {
    TvxObjectDictionary<> d(0, true);
    d.Add(u"a", held);
    d.Clear();
    d.Add(u"a", held);
  }
  EXPECT_EQ(freed, 0);
  held.reset();
  EXPECT_EQ(freed, 1);
}

TEST(TvxObjectDictionary, NonOwningDictionaryNeverFreesNorKeepsAlive) {
  int freed = 0;
  auto a = std::make_shared<Counted>(freed);
  auto b = std::make_shared<Counted>(freed);
  {
    TvxObjectDictionary<> d(0, false);
    d.Add(u"a", a);
    d.Add(u"b", b);
    d.Remove(u"a");
    d.Clear();
    d.Add(u"b", b);
    EXPECT_EQ(d.Items(u"b"), b);
    // The test held the only reference to b, so the object dies here although its entry is still
    // in the dictionary.
    b.reset();
    EXPECT_EQ(freed, 1);  // the caller let go; the entry reads as nil
    EXPECT_EQ(d.Items(u"b"), nullptr);
  }
  EXPECT_EQ(freed, 1);
  // The dictionary took no share in a, so the test's pointer is the sole one.
  EXPECT_EQ(a.use_count(), 1);
}

TEST(TvxObjectDictionary, ReplacingObjectLeavesOldOneToCaller) {
  int freed = 0;
  TvxObjectDictionary<Counted> d(0, true);
  d.Add(u"k", std::make_shared<Counted>(freed));
  // This extra reference keeps the first object alive when the next line replaces it.
  auto old = d.Items(u"k");
  d.AddOrSetValue(u"k", std::make_shared<Counted>(freed));
  EXPECT_EQ(freed, 0);
  EXPECT_NE(d.Items(u"k"), old);
  d.SetItems(u"k", old);
  EXPECT_EQ(freed, 1);  // the second object was held by nobody else
}

TEST(TvxObjectDictionary, SwitchingOwnershipTakesOrReleasesObjects) {
  int freed = 0;
  TvxObjectDictionary<Counted> d(0, false);
  auto a = std::make_shared<Counted>(freed);
  d.Add(u"a", a);
  // The dictionary now takes a reference of its own, so the object survives the reset of a.
  d.SetOwnObjects(true);
  a.reset();
  EXPECT_EQ(freed, 0);
  // Gives up what is by now the last reference, which destroys the object.
  d.SetOwnObjects(false);
  EXPECT_EQ(freed, 1);
}

}  // namespace
