/*
 * Checks which names TvxDataObject accepts, what its entries read as, and who ends the objects
 * stored in it. The ownership tests give the container a FakeHeldObject tied to a HeldEnds record,
 * drop the test's own share where the container's must be the last, end the entry and then read
 * the counters. Freed means FreeObject ran on a live object; let go means the holder was destroyed
 * while its object was still alive.
 */
#include "data/data_object.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "data/held_object_test_util.h"
#include "testing/basic_test_util.h"
#include "testing/list_test_util.h"

namespace {

using vx::test::FakeHeldObject;
using vx::test::HeldEnds;
using vx::test::items;

// Folding applies on writing and on reading, so "Name" is found as "NAME", "name" and "nAmE". The
// letter ß stays as it is and is not widened to SS.
TEST(TvxDataObject, NamesAreFoldedToUpperCase) {
  TvxDataObject d;
  d.SetProperties(u"Name", Variant(5));
  d.SetProperties(u"straße", Variant(u"x"));
  EXPECT_EQ(d.Properties(u"NAME").to_int32(), 5);
  EXPECT_EQ(d.GetValue(u"name", Variant(0)).to_int32(), 5);
  EXPECT_TRUE(d.PropertyExists(u"nAmE"));
  TStringList list;
  // The list starts with an entry to show that GetPropertyList replaces the contents: two names
  // are expected, not three.
  list.Add(u"old");
  d.GetPropertyList(list);
  EXPECT_EQ(items(list), (std::vector<std::u16string>{u"NAME", u"STRAßE"}));
  EXPECT_EQ(d.Count(), 2);
}

TEST(TvxDataObject, ObjectAndMissingEntriesReadAsTheirDefaults) {
  HeldEnds ends;
  TvxDataObject d;
  d.AddObject(u"o", std::make_shared<FakeHeldObject>(ends), false);
  d.SetObjects(u"nil", nullptr);
  d.SetProperties(u"v", Variant(1));
  EXPECT_TRUE(d.Properties(u"o").is_null());
  // The default stands in only for a name that is absent. An object entry exists, so it reads as
  // null and not as 7.
  EXPECT_TRUE(d.GetValue(u"o", Variant(7)).is_null());
  EXPECT_EQ(d.GetValue(u"missing", Variant(7)).to_int32(), 7);
  EXPECT_TRUE(d.Properties(u"missing").is_null());
  EXPECT_EQ(d.Objects(u"v"), nullptr);
  EXPECT_EQ(d.Objects(u"missing"), nullptr);
  EXPECT_TRUE(d.IsObjectAssigned(u"O"));
  for (const char16_t* name : {u"v", u"missing", u"nil"}) EXPECT_FALSE(d.IsObjectAssigned(name)) << vx::test::u8(name);
}

TEST(TvxDataObject, ObjectGoneElsewhereReadsAsNilAndIsNotFreedAgain) {
  HeldEnds ends;
  TvxDataObject d;
  auto held = std::make_shared<FakeHeldObject>(ends);
  d.AddObject(u"o", held, true);
  held->alive = false;
  EXPECT_EQ(d.Objects(u"o"), nullptr);
  EXPECT_FALSE(d.IsObjectAssigned(u"o"));
  EXPECT_TRUE(d.PropertyExists(u"o"));
  // From here the container holds the last share, so removing the entry destroys the holder. Its
  // object is already gone, so neither counter may move.
  held.reset();
  d.RemoveProperty(u"o");
  EXPECT_EQ(ends.freed, 0);
  EXPECT_EQ(ends.let_go, 0);
}

// How an object entry was stored and how it ended: the ownership rule.
TEST(TvxDataObject, EntriesEndUnderTheOwnershipRule) {
  enum Store { AddOwned, AddNotOwned, WriteObjects };
  enum End { Remove, Clear, Destroy, WriteProperties, AddOver, WriteObjectsOver };
  struct Case {
    Store store;
    bool own_objects;  // at the end
    End end;
    bool freed;
  };
  // An entry added through AddObject follows the flag given there, whatever SetOwnObjects says
  // later. One written through SetObjects follows the container's setting at the end. Overwriting
  // an entry lets the object go even when it is owned.
  const Case cases[] = {
      {AddOwned, true, Remove, true},          {AddOwned, false, Clear, true},
      {AddOwned, false, Destroy, true},        {AddNotOwned, true, Remove, false},
      {AddNotOwned, true, Clear, false},       {AddNotOwned, true, Destroy, false},
      {WriteObjects, true, Remove, true},      {WriteObjects, true, Clear, true},
      {WriteObjects, true, Destroy, true},     {WriteObjects, false, Remove, false},
      {WriteObjects, false, Clear, false},     {WriteObjects, false, Destroy, false},
      {AddOwned, true, WriteProperties, false}, {AddOwned, true, AddOver, false},
      {WriteObjects, true, WriteObjectsOver, false},
  };
  for (const Case& c : cases) {
    HeldEnds ends;
    {
      auto d = std::make_unique<TvxDataObject>();
      auto held = std::make_shared<FakeHeldObject>(ends);
      if (c.store == WriteObjects) d->SetObjects(u"x", held);
      else d->AddObject(u"x", held, c.store == AddOwned);
      // Without this reset the test's share would outlive the container's, and the holder's
      // destructor would not run when the entry goes.
      held.reset();
      d->SetOwnObjects(c.own_objects);
      switch (c.end) {
        case Remove: d->RemoveProperty(u"X"); break;
        case Clear: d->Clear(); break;
        case Destroy: d.reset(); break;
        case WriteProperties: d->SetProperties(u"x", Variant(1)); break;
        case AddOver: d->AddObject(u"x", nullptr, true); break;
        case WriteObjectsOver: d->SetObjects(u"x", nullptr); break;
      }
      if (d) {
        EXPECT_EQ(d->Count(), c.end == Remove || c.end == Clear ? 0 : 1);
      }
    }
    // The counters are read after the inner block, when the container and every share in the
    // holder are gone.
    SCOPED_TRACE(::testing::Message() << "store " << c.store << ", own " << c.own_objects << ", end " << c.end);
    EXPECT_EQ(ends.freed, c.freed ? 1 : 0);
    EXPECT_EQ(ends.let_go, c.freed ? 0 : 1);
  }
}

}  // namespace
