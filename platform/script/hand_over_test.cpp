// Objects a script hands over to a host container for good, the freed-object
// check on them, classes defined without publishing their names, and record
// fields kept in a form of their own.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "platform/script/engine.h"
#include "platform/script/script_binder.h"
#include "platform/script/script_test_util.h"

namespace vx::script {
namespace {

using testing::u;

struct Box : Trackable {
  static inline int destroyed = 0;
  int value = 0;
  explicit Box(int v = 7) : value(v) {}
  ~Box() { ++destroyed; }
  int Value() const { return value; }
  static Box* Make(int v) { return new Box(v); }
};

// Handed out by the shelf only; scripts cannot name its class.
struct Label : Trackable {
  std::u16string text = u"shelf";
  std::u16string Text() const { return text; }
};

// A container with one slot that owns its box, the way the system's
// containers own the tables a script stores in them.
struct Shelf {
  std::unique_ptr<Box> slot;
  Label label;
  Box* Item() const { return slot.get(); }
  void Clear() { slot.reset(); }
  Label* Tag() { return &label; }
  std::u16string Read(Label* l) const { return l ? l->text : u"nil"; }
};

struct Named {
  char16_t name[8] = {};
  int32_t size = 0;
};

void bind_box(ClassBinder<Box>& c) {
  c.Constructor().Method(u"Make", &Box::Make).ReturnsOwned().Property(u"Value", &Box::Value);
}
void bind_label(ClassBinder<Label>& c) { c.Unpublished().Property(u"Text", &Label::Text); }
void bind_shelf(ClassBinder<Shelf>& c) {
  c.Constructor()
      .Property(u"Item", &Shelf::Item)
      .Method(u"Clear", &Shelf::Clear)
      .Method(u"Tag", &Shelf::Tag)
      .Method(u"Read", &Shelf::Read);
  c.Record<Named>(u"TNamed")
      .Field(
          u"Name", [](const Named& n) { return Variant(std::u16string(n.name)); },
          [](Named& n, const Variant& v) {
            std::u16string text = v.to_string().substr(0, 7);
            std::memset(n.name, 0, sizeof n.name);
            text.copy(n.name, text.size());
          })
      .Field(u"Size", &Named::size);
}

class HandOver : public ::testing::Test {
 protected:
  void SetUp() override {
    Box::destroyed = 0;
    static const auto boxes = MakeClassTable<Box>(u"TBox", {}, bind_box);
    static const auto labels = MakeClassTable<Label>(u"TLabel", {}, bind_label);
    static const auto shelves = MakeClassTable<Shelf>(u"TShelf", {}, bind_shelf);
    boxes->DefineIn(engine_);
    labels->DefineIn(engine_);
    labels->DefineIn(engine_);
    shelves->DefineIn(engine_);
    // Put compares first and hands over only a box it does not hold yet.
    engine_.FindClass(u"TShelf")->DefineMethod(u"Put", 1, ResultKind::None, nullptr, [](CallContext& c) {
      Shelf* shelf = c.CurrentObject<Shelf>();
      Box* box = c.GetInputArgAsObject<Box>(0);
      if (box == shelf->slot.get()) return;
      c.HandOverObject(0);
      shelf->slot.reset(box);
    });
    engine_.FindClass(u"TShelf")->DefineMethod(u"Filled", 0, ResultKind::Boolean, nullptr, [](CallContext& c) {
      c.ReturnOutputArg(Variant(c.CurrentObject<Shelf>()->slot != nullptr));
    });
  }
  std::u16string run(const std::u16string& source) {
    engine_.SetSourceCode(source);
    try {
      return engine_.Execute().to_string();
    } catch (const ScriptError& e) {
      return e.ErrorMessage;
    }
  }
  Engine engine_;
};

TEST_F(HandOver, HandedOverObjectsBelongToTheHost) {
  EXPECT_EQ(run(u"S := TShelf.Create; B := TBox.Create; S.Put(B); Result := IntToStr(S.Item.Value); B.Free;"),
            u("cannot free TBox: the object is not owned by the script"));
  EXPECT_EQ(Box::destroyed, 0);
  // The host frees it: made by a constructor or returned owned, the
  // script's reference gives the freed-object error.
  for (const char16_t* make : {u"TBox.Create", u"TBox.Make(5)"}) {
    EXPECT_EQ(run(u"S := TShelf.Create; B := " + std::u16string(make) + u"; S.Put(B); S.Clear; Result := B.Value;"),
              u("access to a freed object of class TBox"));
  }
  // Putting the box the shelf holds already changes nothing.
  EXPECT_EQ(run(u"S := TShelf.Create; S.Put(TBox.Make(3)); S.Put(S.Item); S.Put(S.Item); "
                u"Result := IntToStr(S.Item.Value);"),
            u"3");
  EXPECT_EQ(run(u"S := TShelf.Create; S.Put(nil); Result := S.Filled;"), u"False");
}

TEST_F(HandOver, ObjectsTheScriptDoesNotOwnAreRefused) {
  // Borrowed from another shelf: refused, both shelves as they were.
  EXPECT_EQ(run(u"A := TShelf.Create; A.Put(TBox.Create); C := TShelf.Create; C.Put(A.Item);"),
            u("cannot hand over TBox: the object is not owned by the script"));
  EXPECT_EQ(run(u"A := TShelf.Create; A.Put(TBox.Create); C := TShelf.Create; "
                u"try C.Put(A.Item); except end; if C.Filled then Result := 'full' else Result := 'empty'; "
                u"Result := Result + IntToStr(A.Item.Value);"),
            u"empty7");
  // Handed over already.
  EXPECT_EQ(run(u"A := TShelf.Create; B := TBox.Create; A.Put(B); C := TShelf.Create; C.Put(B);"),
            u("cannot hand over TBox: the object is not owned by the script"));
}

TEST_F(HandOver, UnpublishedClassesServeTheirObjectsOnly) {
  EXPECT_EQ(run(u"S := TShelf.Create; Result := S.Tag.Text + S.Read(S.Tag);"), u"shelfshelf");
  // Its name is unknown to scripts: an implicit variable, or undeclared.
  EXPECT_EQ(run(u"L := TLabel.Create; Result := 'made';"), u"object expected for member Create");
  engine_.Options.OptionExplicit = true;
  EXPECT_EQ(run(u"var L; begin L := TLabel.Create; end;"), u"undeclared identifier: TLabel");
  engine_.Options.OptionExplicit = false;
  EXPECT_EQ(engine_.FindClass(u"TLabel"), nullptr);
  ASSERT_NE(engine_.FindUnpublishedClass(u"TLabel"), nullptr);
  EXPECT_EQ(&engine_.DefineUnpublishedClass(u"TLabel"), engine_.FindUnpublishedClass(u"tlabel"));
  // Its objects are still checked as parameters.
  EXPECT_EQ(run(u"S := TShelf.Create; Result := S.Read(TBox.Create);"),
            u("object of class TLabel expected, not TBox"));
}

TEST_F(HandOver, RecordFieldsThroughAccessors) {
  EXPECT_EQ(run(u"var N: TNamed; N.Name := 'ABCDEFGHIJ'; N.Size := 4; Result := N.Name + IntToStr(N.Size);"),
            u"ABCDEFG4");
}

}  // namespace
}  // namespace vx::script
