/*
 * Binds small C++ types to script classes, runs scripts against them and compares results, error
 * texts and recorded method entries. Most tests create an Engine, bind a class, set the source,
 * then join the resulting array into comma-separated text or read the error of a failing run. Two
 * go further: one defines a shared ClassTable in several engines, the other inspects parameter
 * kinds without running a script.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/classes/object.h"
#include "platform/classes/string_list.h"
#include "platform/script/engine.h"
#include "platform/script/lexer.h"
#include "platform/script/script_binder.h"
#include "platform/script/script_test_util.h"
#include "platform/text/text_convert.h"

// A type of a "higher layer" with a conversion of its own: a code of at most
// four letters, seen by scripts as text.
struct ShortCode {
  std::string letters;
};
template <>
struct vx::script::ScriptConversion<ShortCode> {
  static constexpr ScriptConversionKind kind = ScriptConversionKind::Text;
  // substr stops at the end of a shorter text, so short and empty codes pass unchanged; 'abcdef'
  // is cut to 'abcd' before the bound function sees it.
  static ShortCode FromVariant(const Variant& value) { return ShortCode{value.deref().to_ansi_string().substr(0, 4)}; }
  static Variant ToVariant(const ShortCode& value) { return Variant(value.letters); }
};

namespace vx::script {
namespace {

using testing::error_of;
using testing::items_text;


// ModeA is 0 and ModeB is 1, so the script call Pick('s', 1) arrives as ModeB.
enum Mode { ModeA, ModeB };

struct Conversions {
  static ShortCode Code(const ShortCode& c) { return ShortCode{c.letters + "!"}; }
  // Overloads told apart by kind: a text picks the code, a number the integer.
  static std::u16string Kind(const ShortCode&) { return u"code"; }
  static std::u16string Kind(int32_t) { return u"int"; }
  // The expected results show 'a' giving 'b' and an empty text arriving as character 0, which
  // comes back as character 1.
  static char16_t Next(char16_t c) { return static_cast<char16_t>(c + 1); }
  // Only the first character of 'xy' is used, so a count of 3 yields 'xxx'. A negative count would
  // become a huge length in the cast.
  static std::string Wide(char c, int32_t n) { return std::string(static_cast<size_t>(n), c); }
  // An enumeration scores as an integer, so a number reaches this form.
  static std::u16string Pick(const std::u16string&, Mode m) { return m == ModeB ? u"mode B" : u"mode A"; }
  static std::u16string Pick(const std::u16string&, const std::u16string&) { return u"text"; }
  static std::vector<double> Days() { return {45000.0, 45001.5}; }
};

// The static_cast picks one signature of an overloaded function; binding the same name twice adds
// an overload instead of replacing the first. ResultIsDate marks the member bound just before it,
// here Days, so VarType(D[1]) is 7, the type of a date.
TEST(ScriptBinder, ConversionsOfHigherLayersCharactersEnumerationsAndDateArrays) {
  Engine engine;
  BindClass<Conversions>(engine, u"TConv")
      .Method(u"Code", &Conversions::Code)
      .Method(u"Kind", static_cast<std::u16string (*)(const ShortCode&)>(&Conversions::Kind))
      .Method(u"Kind", static_cast<std::u16string (*)(int32_t)>(&Conversions::Kind))
      .Method(u"Next", &Conversions::Next)
      .Method(u"Wide", &Conversions::Wide)
      .Method(u"Pick", static_cast<std::u16string (*)(const std::u16string&, Mode)>(&Conversions::Pick))
      .Method(u"Pick", static_cast<std::u16string (*)(const std::u16string&, const std::u16string&)>(&Conversions::Pick))
      .Method(u"Days", &Conversions::Days)
      .ResultIsDate();
  engine.SetSourceCode(
      u"D := TConv.Days;\n"
      u"Result := [TConv.Code('abcdef'), TConv.Kind('x'), TConv.Kind(3), TConv.Next('a'), TConv.Next(''),\n"
      u"           TConv.Wide('xy', 3), TConv.Pick('s', 1), TConv.Pick('s', 't'), VarType(D[1]), D[1] - D[0]];");
  EXPECT_EQ(items_text(engine.Execute()), "abcd!,code,int,b,\x01,xxx,mode B,text,7,1.5");

  // An integer parameter takes a real only when the rounded value fits it.
  engine.SetSourceCode(u"Result := TConv.Wide('x', 2.6);");
  EXPECT_EQ(engine.Execute(), Variant("xxx"));
  // 4294967296 is 2 to the power of 32, beyond the 2147483647 an int32_t can hold, so the
  // conversion of the argument fails.
  engine.SetSourceCode(u"Result := TConv.Wide('x', 4294967296.0);");
  EXPECT_EQ(error_of(engine), u"Overflow while converting variant of type (Double) into type (Integer)");
}

// A class with date-time values behind a getter and a field, each once with
// the date marker and once without.
struct Stamped : TObject {
  double due = 45000.5;
  double days = 2.5;
  double Due() const { return due; }
  void SetDue(double value) { due = value; }
};

// Due and DueReal read the same getter, so only the marker can make their types differ: 7 for a
// date, 5 for a double. Each ResultIsDate applies to the binding directly above it.
TEST(ScriptBinder, DateMarkerOnPropertiesAndFields) {
  Engine engine;
  BindClass<Stamped>(engine, u"TStamped")
      .Constructor()
      .Property(u"Due", &Stamped::Due, &Stamped::SetDue)
      .ResultIsDate()
      .Property(u"DueReal", &Stamped::Due)
      .Field(u"DueField", &Stamped::due)
      .ResultIsDate()
      .Field(u"Days", &Stamped::days);
  // Due goes from 45000.5 to 45001.5, and DueField must show that too because it reads the same
  // member. Days goes from 2.5 to 5.
  engine.SetSourceCode(
      u"S := TStamped.Create; S.Due := S.Due + 1; S.Days := S.Days * 2;\n"
      u"Result := [VarType(S.Due), VarType(S.DueReal), VarType(S.DueField), VarType(S.Days), S.DueField, S.Days];\n"
      u"S.Free;");
  EXPECT_EQ(items_text(engine.Execute()), "7,5,7,5," + vx::utf16_to_utf8(Variant::FromDate(45001.5).to_string()) + ",5");
}

// A Trackable owner that hands out a reference to a plain member list and a
// Trackable child, and a dictionary-like owner of shared parts.
struct Part : TObject {
  std::u16string name;
};
struct Owner : TObject, Trackable {
  TStringList list;
  Part part;  // not Trackable: lives as long as its owner for scripts
  std::shared_ptr<Part> shared = std::make_shared<Part>();
  TStringList& List() { return list; }
  Part& Child() { return part; }
  std::shared_ptr<Part> Shared() { return shared; }
  void Drop() { shared.reset(); }
  std::u16string Title;
};
struct Unpublished : TObject {};
struct Taker {
  static std::u16string Take(Unpublished*) { return u"taken"; }
};

TEST(ScriptBinder, ObjectResultsLiveAsLongAsTheirOwnerOrTheScriptsShare) {
  Engine engine;
  BindClass<Part>(engine, u"TPart").Field(u"Name", &Part::name);
  BindClass<Owner>(engine, u"TOwner")
      .Constructor()
      .Method(u"List", &Owner::List)
      .Method(u"Child", &Owner::Child)
      .Method(u"Shared", &Owner::Shared)
      .Method(u"Drop", &Owner::Drop)
      .Field(u"Title", &Owner::Title)
      .NotSupported(u"Window", false);
  BindClass<Taker>(engine, u"TTaker").Method(u"Take", &Taker::Take);
  engine.SetSourceCode(
      u"O := TOwner.Create; O.Title := 't'; L := O.List; L.Add('x'); S := O.Shared; S.Name := 'kept'; O.Drop;\n"
      u"C := O.Child; C.Name := 'c';\n"
      u"R := [O.Title, O.List.Count, S.Name, O.Child.Name];\n"
      u"O.Free; S.Free; Result := R;");
  EXPECT_EQ(items_text(engine.Execute()), "t,1,kept,c");
  // The last statement of each script must fail. L and C are objects inside the owner, so O.Free
  // ends them too, and the error names the member's class, not the owner's.
  const std::pair<const char16_t*, const char16_t*> errors[] = {
      {u"O := TOwner.Create; L := O.List; O.Free; L.Add('x');", u"access to a freed object of class TStringList"},
      {u"O := TOwner.Create; C := O.Child; O.Free; C.Name := 'x';", u"access to a freed object of class TPart"},
      {u"O := TOwner.Create; O.Window(1, 2);", u"TOwner.Window is not supported on this platform"},
  };
  for (const auto& [script, error] : errors) {
    engine.SetSourceCode(script);
    EXPECT_EQ(error_of(engine), error) << vx::utf16_to_utf8(script);
  }
  // An object of a class the engine has no script class for cannot be checked.
  Unpublished object;
  // DefineClass gets only a name here, so TUnchecked says nothing about the C++ type behind the
  // pointer, and Take must refuse the object.
  engine.AddObject(u"U", &object, engine.DefineClass(u"TUnchecked"));
  engine.SetSourceCode(u"Result := TTaker.Take(U);");
  EXPECT_EQ(error_of(engine),
            u"an object of this class cannot be passed here: its class is not published to scripts");
}

struct Point {
  int32_t X = 0;
  int32_t Y = 0;
};
struct Geometry {
  static Point Move(Point p, int32_t d) { return Point{p.X + d, p.Y + d}; }
};

// The static is initialised on the first call only; later calls return the same table, and each
// DefineIn reuses it for another engine.
std::shared_ptr<const ClassTable> geometry_table() {
  static const auto table = MakeClassTable<Geometry>(u"TGeometry", {}, [](ClassBinder<Geometry>& c) {
    c.Record<Point>(u"TPoint").Field(u"X", &Point::X).Field(u"Y", &Point::Y);
    c.Method(u"Move", &Geometry::Move);
  });
  return table;
}

TEST(ScriptBinder, OneTableDefinesTheClassAndItsRecordsInManyEngines) {
  uint64_t before = ClassTable::BuiltCount();
  auto table = geometry_table();
  // At most one, not exactly one: an earlier call in the same process, such as a repeated test
  // run, may have built the static table already.
  EXPECT_LE(ClassTable::BuiltCount() - before, 1u);
  before = ClassTable::BuiltCount();
  for (int i = 0; i < 3; ++i) {
    Engine engine;
    geometry_table()->DefineIn(engine);
    engine.SetSourceCode(u"var P: TPoint; P.X := 1; P.Y := 2; Q := TGeometry.Move(P, 10); Result := [Q.X, Q.Y];");
    EXPECT_EQ(items_text(engine.Execute()), "11,12");
  }
  EXPECT_EQ(ClassTable::BuiltCount(), before);

  // A class of that name defined before stays as it is.
  Engine engine;
  // This TGeometry has no members and DefineIn leaves it alone, so no move method appears, yet the
  // record TPoint is still defined. Lookups take the key form of a name, hence the lower case.
  engine.DefineClass(u"TGeometry");
  table->DefineIn(engine);
  EXPECT_EQ(engine.FindClass(u"TGeometry")->find_methods(u"move"), nullptr);
  EXPECT_NE(engine.FindClass(u"TPoint"), nullptr);
}

// Parameters of every kind the binder tells apart.
struct KindSamples {
  static Variant Mixed(const Variant& v, Currency c, double& out, TStringList& list, TObject* object,
                       std::vector<int32_t> numbers, const Point& p) {
    out = c.ToDouble() + static_cast<double>(numbers.size() + p.X) + (object ? 0 : 1);
    list.Add(u"x");
    return v;
  }
  static std::shared_ptr<TStringList> Shared() { return std::make_shared<TStringList>(); }
  static void Nothing() {}
};

// Functions of KindSamples are bound to TConv beside those of Conversions; being static, they need
// no object of the class.
TEST(ScriptBinder, MethodEntriesKeepTheKindsOfEachOverload) {
  Engine engine;
  BindClass<Conversions>(engine, u"TConv")
      .Method(u"Kind", static_cast<std::u16string (*)(const ShortCode&)>(&Conversions::Kind))
      .Method(u"Kind", static_cast<std::u16string (*)(int32_t)>(&Conversions::Kind))
      .Method(u"Wide", &Conversions::Wide)
      .Method(u"Pick", static_cast<std::u16string (*)(const std::u16string&, Mode)>(&Conversions::Pick))
      .Method(u"Days", &Conversions::Days)
      .Method(u"Mixed", &KindSamples::Mixed)
      .Method(u"Shared", &KindSamples::Shared)
      .Method(u"Nothing", &KindSamples::Nothing)
      .NotSupported(u"Window");
  using K = ParamKind;
  // In the table below, {{}} means one overload without parameters; a plain {} would mean no
  // overloads and fail the size check.
  struct Case {
    const char16_t* name;
    std::vector<std::vector<K>> kinds;  // per overload in binding order
    std::vector<K> results;
  };
  // ShortCode and char count as String and the enumeration as Integer, which decides the overloads
  // in the first test. Currency is filed under Float with double.
  const Case cases[] = {
      {u"Kind", {{K::String}, {K::Integer}}, {K::String, K::String}},
      {u"Wide", {{K::String, K::Integer}}, {K::String}},
      {u"Pick", {{K::String, K::Integer}}, {K::String}},
      {u"Days", {{}}, {K::Array}},
      {u"Mixed", {{K::Variant, K::Float, K::Float, K::Object, K::Object, K::Array, K::Record}}, {K::Variant}},
      {u"Shared", {{}}, {K::Object}},
      {u"Nothing", {{}}, {K::None}},
  };
  ClassEntry* cls = engine.FindClass(u"TConv");
  ASSERT_NE(cls, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(vx::utf16_to_utf8(c.name));
    // The overloads of a name sit together in one MethodEntry, so front() is enough. The ASSERT
    // checks stop the test before a null pointer is followed.
    const auto* methods = cls->find_methods(name_key(c.name));
    ASSERT_NE(methods, nullptr);
    ASSERT_NE(methods->front().Overloads, nullptr);
    const std::vector<BoundOverload>& overloads = *methods->front().Overloads;
    ASSERT_EQ(overloads.size(), c.kinds.size());
    for (size_t i = 0; i < overloads.size(); ++i) {
      EXPECT_EQ(overloads[i].kinds, c.kinds[i]) << i;
      EXPECT_EQ(overloads[i].result, c.results[i]) << i;
    }
  }
  // Only the double taken by reference is a var parameter; the list and the
  // object are worked on in place.
  const std::vector<bool> mixed_by_ref = {false, false, true, false, false, false, false};
  EXPECT_EQ(cls->find_methods(u"mixed")->front().Overloads->front().by_ref, mixed_by_ref);
  // An unsupported name still has an entry of its own, but one without overloads.
  EXPECT_EQ(cls->find_methods(u"window")->front().Overloads, nullptr);
}

}  // namespace
}  // namespace vx::script
