#include "platform/script/taken_object.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/script/engine.h"
#include "platform/script/script_test_util.h"

namespace vx::script {
namespace {

using testing::error_of;

// Objects that count their destructions.
struct Counted {
  static inline int destroyed = 0;
  int value = 7;
  ~Counted() { ++destroyed; }
};

// A host library with one keeper slot: Keep takes the object over, Held
// gives it back as a value, Release drops the handle (the object returns to
// the script) and Destroy destroys it. Made puts an object the host made
// into the slot, Shown shows the host's own object borrowed and KeepShown
// puts that one into the slot. A second slot watches: Watch, Watched,
// WatchAlive, Unwatch.
class KeeperLibrary : public ScriptLibrary {
 public:
  std::unique_ptr<TakenObject> kept;
  std::unique_ptr<TakenObject> watched;
  std::unique_ptr<Counted> shown = std::make_unique<Counted>();

  void Init(Engine& engine) override {
    ClassEntry& cls = engine.DefineClass(u"TCounted");
    engine.SetClassType(cls, typeid(Counted));
    cls.DefineMethod(
        u"Create", 0, ResultKind::Object, &cls,
        [&cls](CallContext& c) {
          c.ReturnOutputArg(c.ObjectValue(new Counted(), cls, true, [](void* p) { delete static_cast<Counted*>(p); }));
        },
        true);
    cls.DefineProp(u"Value", ResultKind::Integer,
                   [](CallContext& c) { c.ReturnOutputArg(Variant(c.CurrentObject<Counted>()->value)); }, {});
    ClassEntry& g = engine.DefineClass();
    g.DefineMethod(u"Keep", 1, ResultKind::None, nullptr, [this](CallContext& c) { kept = c.TakeObject(0); });
    g.DefineMethod(u"Held", 0, ResultKind::Variant, nullptr,
                   [this](CallContext& c) { c.ReturnOutputArg(kept->value()); });
    g.DefineMethod(u"Release", 0, ResultKind::None, nullptr, [this](CallContext&) { kept.reset(); });
    g.DefineMethod(u"Destroy", 0, ResultKind::None, nullptr, [this](CallContext&) { kept->Destroy(); });
    auto deleter = [](void* p) { delete static_cast<Counted*>(p); };
    g.DefineMethod(u"Made", 0, ResultKind::Variant, nullptr, [this, &cls, deleter](CallContext& c) {
      kept = c.KeepObject(new Counted(), cls, deleter);
      c.ReturnOutputArg(kept->value());
    });
    g.DefineMethod(u"Shown", 0, ResultKind::Variant, nullptr,
                   [this, &cls](CallContext& c) { c.ReturnOutputArg(c.ObjectValue(shown.get(), cls, false)); });
    g.DefineMethod(u"KeepShown", 0, ResultKind::None, nullptr,
                   [this, &cls, deleter](CallContext& c) { kept = c.KeepObject(shown.release(), cls, deleter); });
    g.DefineMethod(u"Watch", 1, ResultKind::None, nullptr, [this](CallContext& c) { watched = c.WatchObject(0); });
    g.DefineMethod(u"Watched", 0, ResultKind::Variant, nullptr,
                   [this](CallContext& c) { c.ReturnOutputArg(watched->value()); });
    g.DefineMethod(u"WatchAlive", 0, ResultKind::Boolean, nullptr,
                   [this](CallContext& c) { c.ReturnOutputArg(Variant(watched->alive())); });
    g.DefineMethod(u"Unwatch", 0, ResultKind::None, nullptr, [this](CallContext&) { watched.reset(); });
  }
};

class TakenObjects : public ::testing::Test {
 protected:
  void SetUp() override { Counted::destroyed = 0; }
  // Runs `source` on an engine of its own; the engine goes at the end.
  std::u16string run(const std::u16string& source) {
    Engine engine;
    engine.AddLibrary(library_);
    engine.SetSourceCode(source);
    try {
      return engine.Execute().to_string();
    } catch (const ScriptError& e) {
      return e.ErrorMessage;
    }
  }
  KeeperLibrary library_;
};

TEST_F(TakenObjects, HeldObjectsCannotBeFreedByTheScript) {
  EXPECT_EQ(testing::u("cannot free TCounted: the object is not owned by the script"),
            run(u"O := TCounted.Create; Keep(O); O.Free;"));
  EXPECT_EQ(run(u"O := TCounted.Create; Keep(O); Result := IntToStr(O.Value) + IntToStr(Held.Value);"), u"77");
  // The first run's object went when its handle was replaced after its
  // engine had gone; the second one is still held.
  EXPECT_EQ(Counted::destroyed, 1);
  library_.kept.reset();  // its engine is gone too: returning destroys it
  EXPECT_EQ(Counted::destroyed, 2);
}

TEST_F(TakenObjects, DroppedHandleReturnsTheObjectToTheScript) {
  // The script frees it again ...
  EXPECT_EQ(run(u"O := TCounted.Create; Keep(O); Release; O.Free; Result := 'freed';"), u"freed");
  EXPECT_EQ(Counted::destroyed, 1);
  // ... or the engine destroys it, also when the script kept no reference.
  EXPECT_EQ(run(u"Keep(TCounted.Create); Release; Result := 'kept';"), u"kept");
  EXPECT_EQ(Counted::destroyed, 2);
  // A returned object can be handed over again.
  EXPECT_EQ(run(u"O := TCounted.Create; Keep(O); Release; Keep(O); Release; Result := IntToStr(O.Value);"), u"7");
  EXPECT_EQ(Counted::destroyed, 3);
}

TEST_F(TakenObjects, DestroyedObjectsRaiseInTheScript) {
  EXPECT_EQ(run(u"O := TCounted.Create; Keep(O); Destroy; Result := O.Value;"),
            testing::u("access to a freed object of class TCounted"));
  EXPECT_EQ(Counted::destroyed, 1);
  library_.kept.reset();
  EXPECT_EQ(Counted::destroyed, 1);
}

TEST_F(TakenObjects, OnlyOwnedObjectsCanBeTaken) {
  EXPECT_EQ(run(u"O := TCounted.Create; Keep(O); Keep(Held);"),
            testing::u("cannot hand over TCounted: the object is not owned by the script"));
  EXPECT_EQ(run(u"Keep(nil); Result := 'nil';"), u"nil");
  EXPECT_EQ(library_.kept, nullptr);
}

TEST_F(TakenObjects, WatchedObjectsStayWithTheScript) {
  // Freed by the script: the handle sees it gone and reads nil.
  EXPECT_EQ(run(u"O := TCounted.Create; Watch(O); B := WatchAlive; O.Free; "
                u"Result := VarToStr(B) + VarToStr(WatchAlive) + VarToStr(Watched = nil);"),
            u"TrueFalseTrue");
  EXPECT_EQ(Counted::destroyed, 1);
  // Dropping a watch does nothing to the object, also while another handle
  // holds it; the watch sees it destroyed through that one.
  EXPECT_EQ(run(u"O := TCounted.Create; Watch(O); Unwatch; Watch(O); Keep(O); Unwatch; O.Free;"),
            testing::u("cannot free TCounted: the object is not owned by the script"));
  EXPECT_EQ(run(u"O := TCounted.Create; Watch(O); Keep(O); Destroy; Result := WatchAlive;"), u"False");
  EXPECT_EQ(Counted::destroyed, 3);
  library_.kept.reset();
  library_.watched.reset();
  EXPECT_EQ(Counted::destroyed, 3);
}

TEST_F(TakenObjects, KeptHostObjectsGoToTheScriptWhenLetGo) {
  // Held by the host: the script uses it but cannot free or hand it over.
  EXPECT_EQ(run(u"M := Made; Result := IntToStr(M.Value); M.Free;"),
            testing::u("cannot free TCounted: the object is not owned by the script"));
  EXPECT_EQ(run(u"M := Made; Keep(M);"),
            testing::u("cannot hand over TCounted: the object is not owned by the script"));
  EXPECT_EQ(run(u"M := Made; Destroy; Result := M.Value;"), testing::u("access to a freed object of class TCounted"));
  EXPECT_EQ(Counted::destroyed, 3);  // the first two when their handles were replaced
  // Let go: the script owns it, also when it never kept a reference.
  EXPECT_EQ(run(u"M := Made; Release; M.Free; Result := Made <> nil;"), u"True");
  EXPECT_EQ(Counted::destroyed, 4);
  library_.kept.reset();  // its engine is gone: the object goes with the handle
  EXPECT_EQ(Counted::destroyed, 5);
  EXPECT_EQ(run(u"Made; Release;"), u"");
  EXPECT_EQ(Counted::destroyed, 6);
}

TEST_F(TakenObjects, BorrowedObjectsKeptByTheHostBecomeTheScripts) {
  EXPECT_EQ(run(u"S := Shown; KeepShown; S.Free;"),
            testing::u("cannot free TCounted: the object is not owned by the script"));
  library_.kept.reset();
  EXPECT_EQ(Counted::destroyed, 1);
  library_.shown = std::make_unique<Counted>();
  EXPECT_EQ(run(u"S := Shown; KeepShown; Release; Result := IntToStr(S.Value); S.Free;"), u"7");
  EXPECT_EQ(Counted::destroyed, 2);
}

}  // namespace
}  // namespace vx::script
