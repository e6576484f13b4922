/*
 * Checks that lookups by name still find the right member after an object's list or names have
 * changed. The table test starts each case from keyed_object, whose lookups have already made the
 * keys, applies one change and lets expect_probes compare the positions found by Get, GetValue and
 * member_value with the expected ones. The other tests share one pair between two objects, and run
 * a repeatable random sequence of changes against a plain walk over the pairs.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "data/json_containers.h"
#include "data/json_document_values.h"
#include "data/json_test_util.h"
#include "data/json_tree_access.h"
#include "platform/text/text_convert.h"

using vx::json::TreeAccess;

namespace {

using Object = std::unique_ptr<TJSONObject>;

// Members a, b, c, d, b, dd holding 0 .. 5, with their keys made by a
// lookup, so that every change below meets keys that exist.
std::unique_ptr<TJSONObject> keyed_object() {
  auto o = std::make_unique<TJSONObject>();
  int32_t n = 0;
  // Six members are enough for keys, which start at four, and the name b at 1 and 4 shows whether
  // the first match wins.
  for (const char16_t* name : {u"a", u"b", u"c", u"d", u"b", u"dd"}) o->AddPair(name, new TJSONNumber(n++));
  EXPECT_EQ(o->Get(u"none"), nullptr);
  EXPECT_EQ(vx::json::member_value(*o, u"none"), nullptr);
  return o;
}

int32_t position_of(const TJSONObject& o, const TJSONPair* pair) {
  for (int32_t i = 0; i < o.Size(); ++i)
    if (o.Get(i) == pair) return i;
  return -1;
}

// No probe expects -2, so a value from outside the object fails the comparison instead of passing
// for a missing name.
int32_t position_of_value(const TJSONObject& o, const TJSONValue* value) {
  if (!value) return -1;
  for (int32_t i = 0; i < o.Size(); ++i)
    if (o.Get(i)->JsonValue() == value) return i;
  return -2;  // a value that is no member's
}

// Where Get (and RemovePair) find a name, which compares each name's
// Value, and where the path lookups find it, which compare the text.
struct Probe {
  std::u16string name;
  // Positions in the member list, -1 for no match. They differ where a number serves as name: 2.50
  // has the Value 2.5 but keeps its text 2.50.
  int32_t get, by_text;
};

void expect_probes(const TJSONObject& o, const std::vector<Probe>& probes, const std::string& label) {
  for (const Probe& p : probes) {
    const std::string where = label + ", name " + vx::utf16_to_utf8(p.name) + ", object " + json_text(&o);
    EXPECT_EQ(position_of(o, o.Get(p.name)), p.get) << where;
    EXPECT_EQ(position_of_value(o, o.GetValue(p.name)), p.get) << where;
    EXPECT_EQ(position_of_value(o, vx::json::member_value(o, p.name)), p.by_text) << where;
  }
}

// Renames member i and frees its old name, which the setter leaves to us.
void rename_member(TJSONObject& o, int32_t i, const std::u16string& name) {
  // Taken before the setter runs, because the pair no longer points to it afterwards; it is freed
  // on return, when the new name is in place.
  std::unique_ptr<TJSONString> old(o.Get(i)->JsonString());
  o.Get(i)->SetJsonString(new TJSONString(name));
}

}  // namespace

TEST(JsonMemberKeys, LookupsFollowEveryChange) {
  struct Case {
    std::string change;
    // Gets the owning pointer and not just the object, so that a case can put another object in
    // its place, as the copy case does.
    void (*apply)(Object&);
    std::vector<Probe> probes;
  };
  const Case cases[] = {
      {"no change", [](Object&) {}, {{u"a", 0, 0}, {u"b", 1, 1}, {u"dd", 5, 5}, {u"B", -1, -1}, {u"", -1, -1}}},
      {"a pair given another name", [](Object& o) { rename_member(*o, 2, u"x"); }, {{u"x", 2, 2}, {u"c", -1, -1}}},
      {"the first of two names changed", [](Object& o) { rename_member(*o, 1, u"z"); }, {{u"b", 4, 4}, {u"z", 1, 1}}},
      {"a name made equal to a later one", [](Object& o) { rename_member(*o, 0, u"dd"); }, {{u"dd", 0, 0}, {u"a", -1, -1}}},
      {"a character appended to a name",
       [](Object& o) { o->Get(3)->JsonString()->AddChar(u'd'); },
       {{u"dd", 3, 3}, {u"d", -1, -1}}},
      {"pairs appended by each AddPair",
       [](Object& o) {
         o->AddPair(u"f", u"v").AddPair(u"g", new TJSONTrue()).AddPair(new TJSONString(u"h"), new TJSONNull());
         // Lands at 9 behind the first b, so the probe for b still expects 1.
         o->AddPair(new TJSONPair(u"b", u"late"));
       },
       {{u"f", 6, 6}, {u"g", 7, 7}, {u"h", 8, 8}, {u"b", 1, 1}}},
      {"a pair without a name appended, then named as the parser names it",
       [](Object& o) {
         auto* pair = new TJSONPair();
         o->AddPair(pair);
         // The pair without a name keeps rebuild from making keys, so this lookup has to scan, and
         // it must pass over the missing name.
         EXPECT_EQ(o->Get(u"n"), nullptr);
         // The first string attached becomes the name and the next value the pair's value. The
         // object is not told, yet its next lookup must find n at 6.
         TreeAccess::attach(*pair, new TJSONString(u"n"));
         TreeAccess::attach(*pair, new TJSONNull());
       },
       {{u"n", 6, 6}, {u"b", 1, 1}}},
      {"a number as name: Get compares its Value, paths its text",
       [](Object& o) { o->AddPair(new TJSONPair(TreeAccess::new_number(u"2.50"), new TJSONNull())); },
       {{u"2.5", 6, -1}, {u"2.50", -1, 6}, {u"b", 1, 1}}},
      {"two names of the same key",  // FNV-1a of glbvs and yacxa is 0xA1BC9A4F
       [](Object& o) { o->AddPair(u"glbvs", u"1").AddPair(u"yacxa", u"2"); },
       {{u"glbvs", 6, 6}, {u"yacxa", 7, 7}, {u"c", 2, 2}}},
      {"pairs removed",
       [](Object& o) {
         // Takes the first b, at 1, and leaves a, c, d, b, dd; without a the rest is c, d, b, dd,
         // which puts the second b at 2.
         o->RemovePair(u"b");
         o->RemovePair(u"a");
       },
       {{u"b", 2, 2}, {u"c", 0, 0}, {u"dd", 3, 3}, {u"a", -1, -1}}},
      {"the member list replaced",
       [](Object& o) {
         std::vector<TJSONPair*> list(o->begin(), o->end());
         std::reverse(list.begin(), list.end());
         // Holds the same six pairs as before, so a comparison of counts cannot reveal the new
         // order. The b that stood at 4 is now the first, at 1.
         o->SetMemberList(list);
       },
       {{u"b", 1, 1}, {u"a", 5, 5}, {u"dd", 0, 0}}},
      {"an object text parsed into it",
       [](Object& o) {
         // Parsing adds to the members already there: the new c comes to 6 and q to 7, while the
         // lookup of c still gives the old one at 2.
         const std::vector<uint8_t> text = json_bytes(R"({"c":6,"q":7})");
         EXPECT_EQ(o->Parse(text, 0), static_cast<int32_t>(text.size()));
       },
       {{u"c", 2, 2}, {u"q", 7, 7}}},
      {"the list reordered through the tree access",
       [](Object& o) {
         auto& members = TreeAccess::members(*o);
         // The size stays six here too; keys kept from before the swap would still report a at 0.
         std::swap(members[0], members[5]);
       },
       {{u"a", 5, 5}, {u"dd", 0, 0}, {u"b", 1, 1}}},
      {"a copy with a name changed",
       [](Object& o) {
         std::unique_ptr<TJSONObject> copy = o->Clone();
         rename_member(*copy, 1, u"y");
         // The rename in the copy must not show in the original, whose b at 1 keeps its name.
         expect_probes(*o, {{u"b", 1, 1}, {u"y", -1, -1}}, "the original of the copy");
         // Frees the original, so the probes that follow also show that the copy stands without
         // it.
         o = std::move(copy);
       },
       {{u"y", 1, 1}, {u"b", 4, 4}}},
  };
  for (const Case& c : cases) {
    std::unique_ptr<TJSONObject> o = keyed_object();
    c.apply(o);
    expect_probes(*o, c.probes, c.change);
  }
}

TEST(JsonMemberKeys, ANameChangedThroughOneHolderIsSeenByEvery) {
  // Declared before the two objects and so destroyed after them, since both hold its address.
  TJSONPair shared(u"s", u"v");
  shared.SetOwned(false);  // held by both objects, freed by neither
  std::unique_ptr<TJSONObject> first = keyed_object(), second = keyed_object();
  first->AddPair(&shared);
  second->AddPair(&shared);
  // These lookups bring the keys of both objects up to date before the rename, so that each has
  // something outdated to discard.
  EXPECT_EQ(first->Get(u"s"), &shared);
  EXPECT_EQ(second->Get(u"s"), &shared);
  std::unique_ptr<TJSONString> old(shared.JsonString());
  shared.SetJsonString(new TJSONString(u"t"));
  for (const TJSONObject* o : {first.get(), second.get()}) {
    EXPECT_EQ(o->Get(u"t"), &shared);
    EXPECT_EQ(o->Get(u"s"), nullptr);
  }
}

// Random changes of every kind against the first match found by walking
// the pairs, on objects growing from empty to past where keys are kept.
TEST(JsonMemberKeys, RandomChangesMatchAWalkOfThePairs) {
  // Appending a or b can turn one listed name into another, a into ab for example. glbvs and yacxa
  // share a key, and Name and name differ in case only.
  const std::u16string names[] = {u"a", u"b", u"ab", u"ba", u"glbvs", u"yacxa", u"Name", u"name"};
  uint32_t seed = 49;
  auto pick = [&](size_t n) {  // a linear congruential sequence, the same on every run
    // The product wraps at 32 bits, as unsigned arithmetic does. The lowest bits of such a
    // sequence repeat quickly, the last one alternating, so pick shifts eight of them away.
    seed = seed * 1664525u + 1013904223u;
    return static_cast<size_t>((seed >> 8) % n);
  };
  auto any_name = [&] { return names[pick(std::size(names))]; };
  // The reference result: it visits the pairs in order and compares each Value, without using any
  // keys.
  auto walk = [](const TJSONObject& o, const std::u16string& name) -> const TJSONPair* {
    for (TJSONPairEnumerator e = o.GetEnumerator(); e.MoveNext();)
      if (e.Current()->JsonString() && e.Current()->JsonString()->Value() == name) return e.Current();
    return nullptr;
  };
  auto o = std::make_unique<TJSONObject>();
  for (int step = 0; step < 3000; ++step) {
    const size_t size = static_cast<size_t>(o->Size());
    std::string change;
    // Above 12 members a step can only remove, so the object never exceeds 13. Otherwise three of
    // the eight picks add and one removes, which lets it grow past the four members where keys
    // begin.
    switch (size > 12 ? 0 : pick(8)) {
      case 0:
        change = "remove";
        o->RemovePair(any_name());
        break;
      case 1:
        // pick(0) would take a remainder by zero.
        if (size == 0) break;
        change = "rename";
        rename_member(*o, static_cast<int32_t>(pick(size)), any_name());
        break;
      case 2:
        if (size == 0) break;
        change = "append a character";
        o->Get(static_cast<int32_t>(pick(size)))->JsonString()->AddChar(pick(2) ? u'a' : u'b');
        break;
      case 3: {
        change = "shuffle";
        std::vector<TJSONPair*> list(o->begin(), o->end());
        // Swaps each place, from the last down, with one at or before it, so no pair is lost or
        // doubled.
        for (size_t i = list.size(); i > 1; --i) std::swap(list[i - 1], list[pick(i)]);
        o->SetMemberList(list);
        break;
      }
      case 4:
        change = "clone";
        o = o->Clone();
        break;
      default:
        change = "add";
        o->AddPair(any_name(), new TJSONNumber(step));
        break;
    }
    // Besides checking, these lookups make the keys again once there are four members, so the next
    // change meets current ones.
    for (const std::u16string& name : names) {
      ASSERT_EQ(o->Get(name), walk(*o, name))
          << "step " << step << " after " << change << ", name " << vx::utf16_to_utf8(name) << " in " << json_text(o.get());
      ASSERT_EQ(vx::json::member_value(*o, name), o->GetValue(name)) << "step " << step;
    }
  }
}
