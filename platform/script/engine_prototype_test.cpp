// Engines made from a prototype: they find its classes, names, class types
// and records, keep what they define or change to themselves, and start
// from the prototype as it was built, on any threads at once.
#include "platform/script/engine_prototype.h"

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
using testing::items_text;

struct ProtoBox {
  int32_t value = 7;
};
struct ProtoPair {
  std::u16string Name;
  int32_t Count = 0;
};

void proto_give(CallContext& ctx, Variant value) { ctx.ReturnOutputArg(std::move(value)); }

// TBase (Who, Make, Hidden, Value) with TDerived under it, the unpublished
// THidden (Secret), the record TPair, a global routine and a constant.
// Make and Hidden hand out objects of the entries they were defined with,
// as library constructors do.
void define_proto_library(Engine& engine) {
  ClassEntry& base = engine.DefineClass(u"TBase");
  engine.SetClassType(base, typeid(ProtoBox));
  ClassEntry& hidden = engine.DefineUnpublishedClass(u"THidden");
  hidden.DefineMethod(u"Secret", 0, ResultKind::String, nullptr, [](CallContext& c) { proto_give(c, Variant(u"s")); });
  base.DefineMethod(
      u"Who", 0, ResultKind::String, nullptr, [](CallContext& c) { proto_give(c, Variant(u"base")); }, true);
  // Class methods handing out a new box with the prototype's entry they
  // captured.
  const auto define_maker = [&base](const char16_t* name, ClassEntry* entry) {
    base.DefineMethod(
        name, 0, ResultKind::Object, nullptr,
        [entry](CallContext& c) {
          c.ReturnOutputArg(c.ObjectValue(new ProtoBox, *entry, true, [](void* p) { delete static_cast<ProtoBox*>(p); }));
        },
        true);
  };
  define_maker(u"Make", &base);
  define_maker(u"Hidden", &hidden);
  base.DefineProp(
      u"Value", ResultKind::Integer, [](CallContext& c) { proto_give(c, Variant(c.CurrentObject<ProtoBox>()->value)); }, nullptr);
  engine.DefineClass(u"TDerived", u"TBase");
  engine.DefineRoutine(u"Lib", 0, [](CallContext& c) { proto_give(c, Variant(u"lib")); });
  engine.AddConstant(u"LibConst", Variant(1));
  engine.DefineRoutine(u"BoxClass", 0, [](CallContext& c) { proto_give(c, Variant(c.ClassOf(typeid(ProtoBox))->Name())); });
  BindRecord<ProtoPair>(engine, u"TPair").Field(u"Name", &ProtoPair::Name).Field(u"Count", &ProtoPair::Count);
}

const std::shared_ptr<const EnginePrototype>& proto_library() {
  static const std::shared_ptr<const EnginePrototype> prototype = EnginePrototype::Build(define_proto_library);
  return prototype;
}

// Uses every kind of name the prototype has; gives them as a list.
constexpr const char16_t* kUseAll =
    u"var P: TPair;\n"
    u"B := TBase.Make; D := TDerived.Make; H := TBase.Hidden; P.Name := 'n';\n"
    u"Result := [TBase.Who, TDerived.Who, B.Value, D.Value, H.Secret, Lib, LibConst, P.Name, IntToStr(2),\n"
    u"  B.ClassName, D.ClassName, BoxClass];\n"
    u"B.Free; D.Free; H.Free;";
constexpr const char* kAsBuilt = "base,base,7,7,s,lib,1,n,2,TBase,TBase,TBase";

TEST(EnginePrototype, EnginesFindWhatThePrototypeRegistered) {
  Engine engine(proto_library());
  engine.SetSourceCode(kUseAll);
  EXPECT_EQ(items_text(engine.Execute()), kAsBuilt);
  EXPECT_NE(engine.FindClass(u"TDerived"), nullptr);
  EXPECT_EQ(engine.FindClass(u"THidden"), nullptr);
  EXPECT_NE(engine.FindUnpublishedClass(u"THidden"), nullptr);
  // Scripts cannot name the unpublished class.
  engine.SetSourceCode(u"X := THidden.Create;");
  EXPECT_EQ(vx::utf16_to_utf8(error_of(engine)), "object expected for member Create");
}

TEST(EnginePrototype, WhatAnEngineChangesStaysInIt) {
  // Each change is made on an engine of its own, run there, and must not
  // be seen by an engine made afterwards.
  struct Case {
    const char* name;
    void (*change)(Engine&);
    const char16_t* source;
    const char* changed;
  };
  const Case cases[] = {
      {"method of a class", [](Engine& e) {
         e.DefineClass(u"TBase").DefineMethod(u"Who", 0, ResultKind::String, nullptr,
                                              [](CallContext& c) { proto_give(c, Variant(u"mine")); }, true);
       },
       u"Result := TBase.Who;", "mine"},
      {"method of a parent, through a derived class", [](Engine& e) {
         e.FindClass(u"TDerived");  // the derived entry made first
         e.DefineClass(u"TBase").DefineMethod(u"Who", 0, ResultKind::String, nullptr,
                                              [](CallContext& c) { proto_give(c, Variant(u"mine")); }, true);
       },
       u"Result := TDerived.Who;", "mine"},
      {"member added to the class of objects handed out", [](Engine& e) {
         e.DefineClass(u"TBase").DefineMethod(u"Who", 0, ResultKind::String, nullptr,
                                              [](CallContext& c) { proto_give(c, Variant(u"mine")); });
       },
       u"B := TBase.Make; Result := B.Who; B.Free;", "mine"},
      {"member of an unpublished class", [](Engine& e) {
         e.DefineUnpublishedClass(u"THidden").DefineMethod(u"Secret", 0, ResultKind::String, nullptr,
                                                           [](CallContext& c) { proto_give(c, Variant(u"mine")); });
       },
       u"H := TBase.Hidden; Result := H.Secret; H.Free;", "mine"},
      {"global routine", [](Engine& e) {
         e.DefineRoutine(u"Lib", 0, [](CallContext& c) { proto_give(c, Variant(u"mine")); });
       },
       u"Result := Lib;", "mine"},
      {"constant", [](Engine& e) { e.AddConstant(u"LibConst", Variant(u"mine")); }, u"Result := LibConst;", "mine"},
      {"run-time library routine", [](Engine& e) {
         e.DefineRoutine(u"IntToStr", 1, [](CallContext& c) { proto_give(c, Variant(u"mine")); });
       },
       u"Result := IntToStr(2);", "mine"},
      {"new class", [](Engine& e) {
         e.DefineClass(u"TBase2").DefineMethod(u"Who", 0, ResultKind::String, nullptr,
                                               [](CallContext& c) { proto_give(c, Variant(u"mine")); }, true);
       },
       u"Result := TBase2.Who;", "mine"},
      {"record of the same name", [](Engine& e) { BindRecord<ProtoBox>(e, u"TPair").Field(u"Other", &ProtoBox::value); },
       u"var P: TPair;\nResult := P.Other;", "7"},
      {"class type", [](Engine& e) { e.SetClassType(*e.FindClass(u"TDerived"), typeid(ProtoBox)); },
       u"Result := BoxClass;", "TDerived"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      Engine changed(proto_library());
      c.change(changed);
      changed.SetSourceCode(c.source);
      EXPECT_EQ(vx::utf16_to_utf8(changed.Execute().to_string()), c.changed);
    }
    Engine next(proto_library());
    next.SetSourceCode(kUseAll);
    EXPECT_EQ(items_text(next.Execute()), kAsBuilt);
    EXPECT_EQ(next.FindClass(u"TBase2"), nullptr);
  }
}

TEST(EnginePrototype, ObjectsOfAPrototypeEntryGetTheEnginesEntry) {
  // Make hands out objects of the entry it was defined with, the
  // prototype's: the engine's class checks and members see its own entry.
  Engine engine(proto_library());
  ClassEntry& base = *engine.FindClass(u"TBase");
  base.DefineMethod(u"Twice", 0, ResultKind::Integer, nullptr,
                    [](CallContext& c) { proto_give(c, Variant(c.CurrentObject<ProtoBox>()->value * 2)); });
  engine.DefineRoutine(u"Check", 1, [&base](CallContext& c) {
    c.GetInputArgAsObject<ProtoBox>(0);
    proto_give(c, Variant(c.ClassOf(typeid(ProtoBox)) == &base));
  });
  engine.SetSourceCode(u"B := TBase.Make; Result := [B.Twice, Check(B), B is TBase]; B.Free;");
  EXPECT_EQ(items_text(engine.Execute()), "14,True,True");
}

TEST(EnginePrototype, GlobalsOfARunStayWithItsEngine) {
  const std::u16string source = u"var G; begin G := G + 1; Result := G; end.";
  Engine first(proto_library());
  first.SetSourceCode(source);
  first.Execute();
  EXPECT_EQ(first.Execute().to_int32(), 2);  // globals keep their values across runs of one engine
  Engine second(proto_library());
  second.SetSourceCode(source);
  EXPECT_EQ(second.Execute().to_int32(), 1);
}

TEST(EnginePrototype, PrototypesRefuseStateOfOneEngine) {
  ProtoBox box;
  EXPECT_THROW(EnginePrototype::Build([&box](Engine& e) { e.AddObject(u"ProtoBox", &box, e.DefineClass(u"TBox")); }),
               EScriptError);
  EXPECT_THROW(EnginePrototype::Build([](Engine& e) { e.KeepWithEngine(std::make_shared<int>(1)); }), EScriptError);
}

TEST(EnginePrototype, EnginesOnManyThreadsStartFromOnePrototype) {
  // Every thread changes its engines and runs them beside the others.
  std::vector<std::thread> threads;
  std::vector<std::string> results(4);
  for (size_t t = 0; t < results.size(); ++t)
    threads.emplace_back([t, &results] {
      const std::u16string mine = vx::utf8_to_utf16(std::to_string(t));
      for (int i = 0; i < 20; ++i) {
        Engine engine(proto_library());
        engine.DefineClass(u"TBase").DefineMethod(u"Mine", 0, ResultKind::String, nullptr,
                                                  [mine](CallContext& c) { proto_give(c, Variant(mine)); });
        engine.SetSourceCode(u"D := TDerived.Make; Result := [D.Mine, D.Value, TBase.Who]; D.Free;");
        results[t] = items_text(engine.Execute());
      }
    });
  for (std::thread& thread : threads) thread.join();
  for (size_t t = 0; t < results.size(); ++t) EXPECT_EQ(results[t], std::to_string(t) + ",7,base");
}

}  // namespace
}  // namespace vx::script
