/*
 * Checks the container's naming, lookup, ownership and data object creation. Fake held objects
 * report their end into a HeldEnds, which counts those freed explicitly apart from those whose
 * reference was just let go. Most expectations compare these two counters after an operation, and
 * message_of turns an expected exception into text that can be compared.
 */
#include "data/object_container.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "data/held_object_test_util.h"
#include "platform/rtl/exception.h"
#include "testing/basic_test_util.h"
#include "testing/list_test_util.h"

namespace {

using vx::test::FakeHeldObject;
using vx::test::HeldEnds;
using vx::test::items;

std::string message_of(const std::function<void()>& call) {
  try {
    call();
  } catch (const std::exception& e) {
    return e.what();
  }
  // Returned when nothing was thrown, so a missing exception shows up as a text mismatch.
  return "(no error)";
}

TEST(TvxObjectContainer, NamesAreNewIdsOrUniqueAndCaseSensitive) {
  // Declared before the container, so it outlives the objects that the container's destructor
  // ends.
  HeldEnds ends;
  TvxObjectContainer c;
  const std::u16string id = c.Add(u"", std::make_shared<FakeHeldObject>(ends));
  EXPECT_TRUE(id.size() == 32 && id.find_first_not_of(u"0123456789ABCDEF") == std::u16string::npos) << vx::test::u8(id);
  auto first = std::make_shared<FakeHeldObject>(ends);
  EXPECT_EQ(c.Add(u"a", first), u"a");
  EXPECT_EQ(message_of([&] { c.Add(u"a", std::make_shared<FakeHeldObject>(ends)); }), "object a already exists");
  EXPECT_EQ(message_of([&] { c.AddDataObject(u"a"); }), "object a already exists");
  EXPECT_EQ(c.Items(u"a"), first);
  EXPECT_TRUE(c.Exists(u"a"));
  EXPECT_FALSE(c.Exists(u"A"));
  // A space is a name like any other, since only the empty text asks for a new id; a null object
  // still takes an entry and counts.
  c.Add(u" ", nullptr);
  TStringList list;
  // This entry must be gone afterwards, which shows that GetItemList clears the list first.
  list.Add(u"old");
  c.GetItemList(list);
  EXPECT_EQ(items(list), (std::vector<std::u16string>{id, u"a", u" "}));
  EXPECT_EQ(c.Count(), 3);
}

TEST(TvxObjectContainer, ItemsOfMissingNamesReadNilAndRaiseOnWrite) {
  HeldEnds ends;
  TvxObjectContainer c;
  EXPECT_EQ(c.Items(u"x"), nullptr);
  EXPECT_EQ(message_of([&] { c.SetItems(u"x", std::make_shared<FakeHeldObject>(ends)); }), "item not found");
  EXPECT_FALSE(c.Exists(u"x"));
  // Replacing lets go of the old object without freeing it.
  c.Add(u"x", std::make_shared<FakeHeldObject>(ends));
  auto second = std::make_shared<FakeHeldObject>(ends);
  c.SetItems(u"x", second);
  EXPECT_EQ(ends.let_go, 2);  // the refused one and the replaced one
  EXPECT_EQ(c.Items(u"x"), second);
  second->alive = false;  // gone elsewhere
  EXPECT_EQ(c.Items(u"x"), nullptr);
  EXPECT_EQ(ends.freed, 0);
}

TEST(TvxObjectContainer, OwnObjectsDecidesAboutFreeing) {
  enum End { Remove, Clear, Destroy };
  for (const bool own : {true, false}) {
    for (const End end : {Remove, Clear, Destroy}) {
      HeldEnds ends;
      auto c = std::make_unique<TvxObjectContainer>();
      c->Add(u"a", std::make_shared<FakeHeldObject>(ends));
      // Set after Add: the flag counts at the time an object is removed, not when it is stored.
      c->SetOwnObjects(own);
      if (end == Remove) c->Remove(u"a");
      else if (end == Clear) c->Clear();
      else c.reset();
      SCOPED_TRACE(::testing::Message() << "own " << own << ", end " << end);
      // After Destroy the pointer is null, and only the counters can be checked.
      if (c) {
        EXPECT_EQ(c->Count(), 0);
      }
      EXPECT_EQ(ends.freed, own ? 1 : 0);
      EXPECT_EQ(ends.let_go, own ? 0 : 1);
    }
  }
}

// A holder whose freeing fails.
struct FailingHeld : TvxHeldObject {
  bool Alive() const override { return true; }
  void FreeObject() override { throw Exception(u"cannot free"); }
};

TEST(TvxObjectContainer, RemoveSwallowsFailuresWhileFreeing) {
  TvxObjectContainer c;
  c.Add(u"a", std::make_shared<FailingHeld>());
  // Called without a guard, so an exception escaping Remove would fail the test.
  c.Remove(u"a");
  EXPECT_FALSE(c.Exists(u"a"));
}

TEST(TvxObjectContainer, DataObjectsAreMadeInTheContainer) {
  TvxObjectContainer c;
  TvxDataObject* d = c.AddDataObject(u"d");
  d->SetProperties(u"p", Variant(1));
  EXPECT_EQ(c.Items(u"d").get(), d);
  // The holder keeps what the dictionary holds; it is not asked for a name in use.
  HeldEnds ends;
  int made = 0;
  auto hold = [&](std::unique_ptr<TvxDataObject> object) -> std::shared_ptr<TObject> {
    ++made;
    // The data object dies here, so the pointer that AddDataObject returns for "e" dangles and is
    // ignored below.
    object.reset();
    return std::make_shared<FakeHeldObject>(ends);
  };
  EXPECT_EQ(message_of([&] { c.AddDataObject(u"d", hold); }), "object d already exists");
  EXPECT_EQ(made, 0);
  c.AddDataObject(u"e", hold);
  EXPECT_EQ(made, 1);
  c.Clear();
  // Only the fake stored under "e" reports to ends; "d" is a plain data object.
  EXPECT_EQ(ends.freed, 1);
}

}  // namespace
