// Class entries that start from members shared between engines: the run-time
// library's and those of class tables.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/script/engine.h"
#include "platform/script/script_binder.h"
#include "platform/script/script_test_util.h"
#include "platform/text/text_convert.h"

namespace vx::script {
namespace {

using testing::error_of;

// The ways a name is defined on an entry; each definition carries a tag
// (1 to 3) that shows which definition a lookup finds.
enum class Def { Method, Prop, IndexedProp, Constant, Variable, DefaultProp };
constexpr Def kDefs[] = {Def::Method, Def::Prop, Def::IndexedProp, Def::Constant, Def::Variable, Def::DefaultProp};
// What members stacked on shared ones may hold.
constexpr Def kStackable[] = {Def::Method, Def::Constant, Def::Variable};

ResultKind kind_of(int tag) {
  return tag == 1 ? ResultKind::Integer : tag == 2 ? ResultKind::String : ResultKind::Float;
}

void define(ClassEntry& entry, Def def, int tag) {
  const ResultKind kind = kind_of(tag);
  switch (def) {
    case Def::Method: entry.DefineMethod(u"Name", tag, kind, nullptr, {}); break;
    case Def::Prop: entry.DefineProp(u"Name", kind, {}, {}, 0); break;
    case Def::IndexedProp: entry.DefineProp(u"Name", kind, {}, {}, 1); break;
    case Def::Constant: entry.AddConstant(u"Name", Variant(tag)); break;
    case Def::Variable: entry.AddVariable(u"Name", VariableBinding([tag] { return Variant(tag); }, {})); break;
    case Def::DefaultProp:
      entry.DefineProp(u"Other", kind, {}, {}, 0);
      entry.SetDefaultProperty(u"Other");
      break;
  }
}

// What the lookups of the entry find, as text.
std::string lookups(const ClassEntry& entry) {
  auto props_text = [](const std::vector<PropEntry>* props) {
    std::string out;
    for (const PropEntry& p : props ? *props : std::vector<PropEntry>())
      for (int tag = 1; tag <= 3; ++tag)
        if (p.Kind == kind_of(tag)) out += "[" + std::to_string(p.IndexCount) + ":" + std::to_string(tag) + "]";
    return out;
  };
  std::string out;
  if (const auto* methods = entry.find_methods(u"name")) out += " method " + std::to_string(methods->front().ArgCount);
  if (const auto* props = entry.find_props(u"name")) out += " props " + props_text(props);
  if (const Variant* constant = entry.find_constant(u"name")) out += " constant " + std::to_string(constant->to_int32());
  if (const VariableBinding* variable = entry.find_variable(u"name"))
    out += " variable " + std::to_string(variable->get().to_int32());
  if (const auto* props = entry.default_props()) out += " default " + props_text(props);
  if (const auto* methods = entry.find_methods(u"kept")) out += " kept " + std::to_string(methods->front().ArgCount);
  return out;
}

TEST(SharedMembers, DefinitionsOverSharedMembersFollowTheRedefinitionRules) {
  // Every pair of definitions of one name: the first in the shared members,
  // the second on the entry that adopted them, finds what the same two
  // definitions find on a plain entry.
  for (Def first : kDefs)
    for (Def second : kDefs) {
      ClassEntry plain(u"T", nullptr);
      plain.DefineMethod(u"Kept", 7, ResultKind::None, nullptr, {});
      define(plain, first, 1);
      define(plain, second, 2);

      ClassEntry builder(u"T", nullptr);
      builder.DefineMethod(u"Kept", 7, ResultKind::None, nullptr, {});
      define(builder, first, 1);
      auto members = std::make_shared<const ClassMembers>(builder.take_members());
      ClassEntry layered(u"T", nullptr);
      layered.adopt(members);
      const std::string shared_before = lookups(layered);
      define(layered, second, 2);
      SCOPED_TRACE(static_cast<int>(first) * 10 + static_cast<int>(second));
      EXPECT_EQ(lookups(layered), lookups(plain));

      // The shared members themselves stay as they were.
      ClassEntry other(u"T", nullptr);
      other.adopt(members);
      EXPECT_EQ(lookups(other), shared_before);
    }
}

// Members built on an entry of their own from the definitions.
std::shared_ptr<const ClassMembers> built(std::initializer_list<std::pair<Def, int>> defs) {
  ClassEntry builder(u"T", nullptr);
  for (const auto& [def, tag] : defs) define(builder, def, tag);
  return std::make_shared<const ClassMembers>(builder.take_members());
}

TEST(SharedMembers, StackedMembersActAsTheirDefinitionsRunOnTop) {
  // A name defined in the lowest shared members, again in members stacked
  // on them, and a third time on the entry: the lookups find what the
  // three definitions in a row find on a plain entry.
  for (Def first : kDefs)
    for (Def second : kStackable)
      for (Def third : kDefs) {
        ClassEntry plain(u"T", nullptr);
        plain.DefineMethod(u"Kept", 7, ResultKind::None, nullptr, {});
        define(plain, first, 1);
        define(plain, second, 2);
        ClassEntry layered(u"T", nullptr);
        layered.adopt(built({{first, 1}}));
        layered.DefineMethod(u"Kept", 7, ResultKind::None, nullptr, {});
        // Stacking needs an entry without definitions of its own.
        EXPECT_FALSE(layered.stack(built({{second, 2}})));
        ClassEntry stacked(u"T", nullptr);
        stacked.adopt(built({{first, 1}}));
        ASSERT_TRUE(stacked.stack(built({{second, 2}})));
        plain.DefineMethod(u"Kept", 8, ResultKind::None, nullptr, {});
        stacked.DefineMethod(u"Kept", 8, ResultKind::None, nullptr, {});
        SCOPED_TRACE(static_cast<int>(first) * 100 + static_cast<int>(second) * 10 + static_cast<int>(third));
        EXPECT_EQ(lookups(stacked), lookups(plain));
        define(plain, third, 3);
        define(stacked, third, 3);
        EXPECT_EQ(lookups(stacked), lookups(plain));
      }
  // Properties cannot be stacked: their overloads add to the shared ones.
  ClassEntry entry(u"T", nullptr);
  entry.adopt(built({{Def::Method, 1}}));
  EXPECT_FALSE(entry.stack(built({{Def::Prop, 2}})));
  EXPECT_FALSE(entry.stack(built({{Def::DefaultProp, 2}})));
}

TEST(SharedMembers, AnEngineRedefiningLibraryNamesLeavesOtherEnginesAlone) {
  {
    Engine engine;
    engine.DefineRoutine(u"IntToStr", 1, [](CallContext& ctx) { ctx.ReturnOutputArg(Variant(u"mine")); });
    engine.AddConstant(u"mrOk", Variant(99));
    engine.DefineClass(u"TStringList").DefineMethod(u"Add", 1, ResultKind::Variant, nullptr,
                                                   [](CallContext& ctx) { ctx.ReturnOutputArg(Variant(-1)); });
    engine.SetSourceCode(u"L := TStringList.Create; Result := IntToStr(5) + IntToStr(mrOk) + IntToStr(L.Add('a')); L.Free;");
    EXPECT_EQ(engine.Execute().to_string(), u"mineminemine");
  }
  Engine engine;
  engine.SetSourceCode(u"L := TStringList.Create; Result := IntToStr(5) + IntToStr(mrOk) + IntToStr(L.Add('a')); L.Free;");
  EXPECT_EQ(engine.Execute().to_string(), u"510");
}

struct Counter {
  int32_t value = 0;
  int32_t Add(int32_t n) { return value += n; }
};

std::shared_ptr<const ClassTable> counter_table() {
  static const auto table = MakeClassTable<Counter>(u"TCounter", {}, [](ClassBinder<Counter>& c) {
    c.Constructor().Method(u"Add", &Counter::Add).Field(u"Value", &Counter::value);
  });
  return table;
}

TEST(SharedMembers, ClassTableMembersRedefinedInOneEngineStayInIt) {
  Engine changed;
  counter_table()->DefineIn(changed);
  changed.FindClass(u"TCounter")->DefineMethod(u"Add", 1, ResultKind::Variant, nullptr,
                                               [](CallContext& ctx) { ctx.ReturnOutputArg(Variant(u"changed")); });
  changed.SetSourceCode(u"C := TCounter.Create; Result := C.Add(2); C.Free;");
  EXPECT_EQ(changed.Execute().to_string(), u"changed");

  Engine engine;
  counter_table()->DefineIn(engine);
  engine.SetSourceCode(u"C := TCounter.Create; C.Add(2); Result := C.Add(3) + C.Value; C.Free;");
  EXPECT_EQ(engine.Execute().to_int32(), 10);
  // Defining on the class while the engine runs is refused as before.
  engine.SetSourceCode(u"Redefine;");
  engine.DefineRoutine(u"Redefine", 0, [&engine](CallContext&) {
    engine.FindClass(u"TCounter")->DefineMethod(u"Add", 1, ResultKind::Variant, nullptr, {});
  });
  EXPECT_NE(vx::utf16_to_utf8(error_of(engine)).find("cannot register while the engine runs"), std::string::npos);
}

TEST(SharedMembers, EnginesOnManyThreadsStartFromTheSameMembers) {
  // String lists keep the values stored in their Objects per engine; the
  // engines share the library's and the table's members.
  std::vector<std::thread> threads;
  std::vector<std::u16string> results(4);
  for (size_t t = 0; t < results.size(); ++t)
    threads.emplace_back([t, &results] {
      for (int i = 0; i < 20; ++i) {
        Engine engine;
        counter_table()->DefineIn(engine);
        engine.SetSourceCode(
            u"L := TStringList.Create; C := TCounter.Create; C.Add(" + vx::utf8_to_utf16(std::to_string(t)) +
            u"); L.AddObject('a', C.Value); Result := IntToStr(L.Objects[0]) + Format('%d', [mrOk]); C.Free; L.Free;");
        results[t] = engine.Execute().to_string();
      }
    });
  for (std::thread& thread : threads) thread.join();
  for (size_t t = 0; t < results.size(); ++t) EXPECT_EQ(results[t], vx::utf8_to_utf16(std::to_string(t)) + u"1");
}

}  // namespace
}  // namespace vx::script
