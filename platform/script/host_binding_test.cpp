#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/classes/string_list.h"
#include "platform/datetime/date_time.h"
#include "platform/script/engine.h"
#include "platform/script/script_binder.h"
#include "platform/script/script_test_util.h"

namespace vx::script {
namespace {

using testing::error_of;
using testing::items_text;
using testing::u;


// Routines shaped like the common library's: optional and by-reference arguments.
class TestLibrary : public ScriptLibrary {
 public:
  std::vector<int> exec_counts;
  std::vector<bool> put_third_null;

  void Init(Engine& engine) override {
    ClassEntry& g = engine.DefineClass();
    g.DefineMethod(u"Exec4", 4, ResultKind::Integer, nullptr, [this](CallContext& ctx) {
      exec_counts.push_back(ctx.InputArgCount());
    }).DefArgCount = 3;
    auto& get4 = g.DefineMethod(u"Get4", 4, ResultKind::String, nullptr, [](CallContext& ctx) {
      ctx.SetInputArg(1, Variant(u"hdr"));
      ctx.ReturnOutputArg(Variant(u"body"));
    });
    get4.DefArgCount = 2;
    get4.SetVarArgs({1});
    auto& put6 = g.DefineMethod(u"Put6", 6, ResultKind::Boolean, nullptr, [this](CallContext& ctx) {
      put_third_null.push_back(ctx.GetInputArg(2).is_null());
      ctx.SetInputArg(4, Variant(u"written"));
    });
    put6.DefArgCount = 4;
    put6.SetVarArgs({4});
    g.DefineMethod(u"RawType", 1, ResultKind::Integer, nullptr, [](CallContext& ctx) {
      // The target's type word, with the by-reference bit when the argument is one.
      const Variant& raw = ctx.RawInputArg(0);
      uint16_t type = raw.is_ref() ? (raw.deref().VarType() | varByRef) : raw.VarType();
      ctx.ReturnOutputArg(Variant(static_cast<int32_t>(type)));
    });
    g.DefineMethod(u"VarArrayCreate0", 1, ResultKind::Variant, nullptr, [](CallContext& ctx) {
      std::pair<int32_t, int32_t> b{0, ctx.GetInputArgAsInteger(0)};
      ctx.ReturnOutputArg(Variant::FromArrayBounds(std::span(&b, 1)));
    });
  }
};

TEST(HostBinding, OptionalAndByReferenceArguments) {
  TestLibrary lib;
  Engine engine;
  engine.AddLibrary(lib);
  engine.SetSourceCode(u"Exec4(1); Exec4(1, 2); Exec4(1, 2, 3); Exec4(1, 2, 3, 4);\n"
                       u"R := Get4('u', H); Put6('u', 'd'); Put6('u', 'd', 't', nil, P);\n"
                       u"Result := [R, H, P];");
  EXPECT_EQ(items_text(engine.Execute()), "body,hdr,written");
  EXPECT_EQ(lib.exec_counts, (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(lib.put_third_null, (std::vector<bool>{true, false}));

  struct Case {
    const char16_t* source;
    const char16_t* error;
  };
  const Case errors[] = {
      {u"Exec4();", u"wrong number of arguments for Exec4"},
      {u"Exec4(1, 2, 3, 4, 5);", u"wrong number of arguments for Exec4"},
      {u"Get4('u', 'x');", u"variable required for argument 2 of Get4"},
      {u"Get4('u');", u"wrong number of arguments for Get4"},
  };
  for (const Case& c : errors) {
    TestLibrary l;
    Engine e;
    e.AddLibrary(l);
    e.SetSourceCode(c.source);
    try {
      e.Execute();
      ADD_FAILURE() << "no error";
    } catch (const ScriptCompileError& err) {
      EXPECT_EQ(err.ErrorMessage, c.error);
    }
    EXPECT_TRUE(l.exec_counts.empty());
  }

  Engine raw;
  raw.AddLibrary(lib);
  raw.SetSourceCode(u"procedure P(var A); begin R := RawType(A); end;\n"
                    u"X := VarArrayCreate0(2); P(X); Result := [R, RawType(X)];");
  EXPECT_EQ(items_text(raw.Execute()), "24588,8204");
}

TEST(HostBinding, VariablesConstantsAndObjects) {
  std::atomic<int32_t> timeout{1800000}, other{1800000};
  Engine a, b;
  a.AddVariable(u"HTTPTIMEOUT", VariableBinding(timeout));
  b.AddVariable(u"HTTPTIMEOUT", VariableBinding(other));
  a.SetSourceCode(u"R := HTTPTIMEOUT; HTTPTIMEOUT := 5000; Result := R;");
  EXPECT_EQ(a.Execute(), Variant(1800000));
  EXPECT_EQ(timeout.load(), 5000);
  b.SetSourceCode(u"Result := HTTPTIMEOUT;");
  EXPECT_EQ(b.Execute(), Variant(1800000));

  std::u16string first = u"1", second = u"2", reco = u"abc";
  bool stop = false;
  Engine e;
  e.AddVariable(u"P", VariableBinding(first));
  e.AddVariable(u"P", VariableBinding(second));
  e.AddVariable(u"StopReco", VariableBinding(stop));
  e.AddVariable(u"RecoResult", VariableBinding(reco));
  e.AddConstant(u"vxTM_Move", Variant(1));
  e.SetSourceCode(u"P := 'new'; StopReco := 1; RecoResult := RecoResult + '!';");
  e.Execute();
  EXPECT_EQ(first, u"1");
  EXPECT_EQ(second, u"new");
  EXPECT_TRUE(stop);
  EXPECT_EQ(reco, u"abc!");
  e.SetSourceCode(u"vxTM_Move := 2;");
  EXPECT_EQ(error_of(e), u"cannot assign to constant vxTM_Move");

  // A library added later replaces a routine of the same name.
  Engine later;
  later.DefineRoutine(u"VarToStr", 1, [](CallContext& ctx) { ctx.ReturnOutputArg(Variant(u"rtl")); });
  later.DefineRoutine(u"VarToStr", 1, [](CallContext& ctx) { ctx.ReturnOutputArg(Variant(u"system")); });
  later.SetSourceCode(u"Result := VarToStr(1);");
  EXPECT_EQ(later.Execute(), Variant(u"system"));
}

struct Handler {
  std::u16string EngineVersion() { return u"6.0.0"; }
};

TEST(HostBinding, PublishedObjectReadsLikePropertiesAndIsNotFreed) {
  Handler handler;
  Engine engine;
  auto cls = BindClass<Handler>(engine, u"TvxScriptEngineHandler");
  cls.Method(u"EngineVersion", &Handler::EngineVersion);
  engine.AddObject(u"vxScriptEngine", &handler, cls.entry());
  engine.SetSourceCode(u"V := vxScriptEngine.EngineVersion; try vxScriptEngine.Free; except on E: Exception do R := E.Message; end;"
                       u" Result := [V, R, vxScriptEngine.EngineVersion];");
  EXPECT_EQ(items_text(engine.Execute()),
            "6.0.0,cannot free TvxScriptEngineHandler: the object is not owned by the script,6.0.0");
}

// A set with a Count declared with one (unused) index.
struct TestSet {
  std::vector<std::u16string> items;
  static int destroyed;
  ~TestSet() { ++destroyed; }
  void Add(const std::u16string& s) { items.push_back(s); }
  int32_t GetCount(int32_t) { return static_cast<int32_t>(items.size()); }
};
int TestSet::destroyed = 0;

struct Grid {
  Variant last;
  int32_t Data(const Variant& row, const Variant&) { return row.VarType(); }
  void SetData(const Variant&, const Variant&, const Variant& value) { last = value; }
  bool GetColumnId(int32_t) { return true; }
};

TEST(HostBinding, ClassesPropertiesAndDefaultProperties) {
  TestSet::destroyed = 0;
  {
    Engine engine;
    BindClass<TestSet>(engine, u"TTestSet").Constructor().Method(u"Add", &TestSet::Add).Property(u"Count", &TestSet::GetCount);
    engine.SetSourceCode(u"T := TTestSet.Create; T.Add('a'); T.Add('b'); Result := [T.Count[0], T.Count[5]];");
    EXPECT_EQ(items_text(engine.Execute()), "2,2");
    engine.SetSourceCode(u"T := TTestSet.Create; X := T.Count;");
    EXPECT_EQ(error_of(engine), u"property Count needs 1 index");
    EXPECT_EQ(TestSet::destroyed, 0);  // owned objects live as long as the engine
  }
  EXPECT_EQ(TestSet::destroyed, 2);

  Grid grid;
  Engine engine;
  auto cls = BindClass<Grid>(engine, u"TGrid");
  cls.Default(u"Data", &Grid::Data, &Grid::SetData);
  engine.AddObject(u"A", &grid, cls.entry());
  ClassEntry& entry = cls.entry();
  entry.DefineMethod(u"GetColumnId", 1, ResultKind::Boolean, nullptr,
                     [](CallContext& ctx) { ctx.ReturnOutputArg(Variant(5)); });
  engine.DefineRoutine(u"VarType", 1, [](CallContext& ctx) { ctx.ReturnOutputArg(Variant(static_cast<int32_t>(ctx.GetInputArg(0).VarType()))); });
  engine.SetSourceCode(u"A[0, 1] := 'v'; Result := [A[1, 0], A['1', 0], A.Data[1, 0], VarType(A.GetColumnId(5))];");
  EXPECT_EQ(items_text(engine.Execute()), "3,258,3,3");
  EXPECT_EQ(grid.last, Variant(u"v"));
}

struct Json {
  int32_t nodes = 3;
};

TEST(HostBinding, ClassMethodsActOnTheObjectTheyAreCalledOn) {
  Json json;
  Engine engine;
  ClassEntry& cls = engine.DefineClass(u"TTestJSON");
  engine.SetClassType(cls, typeid(Json));
  cls.DefineMethod(u"GetNodeCount", 0, ResultKind::Integer, nullptr,
                   [](CallContext& ctx) { ctx.ReturnOutputArg(Variant(ctx.CurrentObject<Json>()->nodes)); }, true);
  engine.AddObject(u"J", &json, cls);
  engine.SetSourceCode(u"Result := J.GetNodeCount;");
  EXPECT_EQ(engine.Execute(), Variant(3));
  engine.SetSourceCode(u"Result := TTestJSON.GetNodeCount;");
  EXPECT_EQ(error_of(engine), u"TTestJSON.GetNodeCount needs an object");
}

struct Doc;
struct Child : Trackable {
  std::u16string Name() { return u"child"; }
};
struct Doc {
  std::unique_ptr<Child> child = std::make_unique<Child>();
  Child* GetChild() { return child.get(); }
  void DropChild() { child.reset(); }
};

struct Table {
  std::vector<std::unique_ptr<TestSet>> kept;
  void Take(TestSet* s) { kept.emplace_back(s); }
};

TEST(HostBinding, ObjectLifetime) {
  TestSet::destroyed = 0;
  Doc doc;
  Table table;
  {
    Engine engine;
    BindClass<TestSet>(engine, u"TTestSet").Constructor().Method(u"Add", &TestSet::Add);
    auto doc_cls = BindClass<Doc>(engine, u"TDoc");
    doc_cls.Method(u"DropChild", &Doc::DropChild).Property(u"Child", &Doc::GetChild);
    BindClass<Child>(engine, u"TChild").Method(u"Name", &Child::Name);
    auto table_cls = BindClass<Table>(engine, u"TTable");
    table_cls.Method(u"Take", &Table::Take).TakesOwnership(0);
    engine.AddObject(u"Doc", &doc, doc_cls.entry());
    engine.AddObject(u"Tab", &table, table_cls.entry());
    engine.SetSourceCode(
        u"L := TTestSet.Create; L.Free;\n"
        u"try L.Add('c'); except on E: Exception do R := E.Message; end;\n"
        u"try L.Free; except on E: Exception do R2 := E.Message; end;\n"
        u"O := TTestSet.Create; Tab.Take(O);\n"
        u"try O.Free; except on E: Exception do R3 := E.Message; end;\n"
        u"K := TTestSet.Create;\n"
        u"V := Doc.Child; N := V.Name; Doc.DropChild;\n"
        u"try S := V.Name; except on E: Exception do R4 := E.Message; end;\n"
        u"Result := [R, R2, R3, N, R4];");
    EXPECT_EQ(items_text(engine.Execute()),
              "access to a freed object of class TTestSet,access to a freed object of class TTestSet,"
              "cannot free TTestSet: the object is not owned by the script,child,"
              "access to a freed object of class TChild");
    EXPECT_EQ(TestSet::destroyed, 1);  // L
  }
  EXPECT_EQ(TestSet::destroyed, 2);  // K went with the engine, O lives in the table
  EXPECT_EQ(table.kept.size(), 1u);
}

TEST(HostBinding, ObjectReadInPlaceOutlivesAByReferenceArgumentThatReplacesIt) {
  Doc doc;
  Engine engine;
  auto doc_cls = BindClass<Doc>(engine, u"TDoc");
  doc_cls.Property(u"Child", &Doc::GetChild);
  auto child_cls = BindClass<Child>(engine, u"TChild");
  // Empties its by-reference argument, then uses the object it was called on.
  child_cls.entry().DefineMethod(u"Release", 1, ResultKind::String, nullptr, [](CallContext& ctx) {
    ctx.SetInputArg(0, Variant());
    ctx.ReturnOutputArg(Variant(ctx.CurrentObject<Child>()->Name()));
  }).SetVarArgs({0});
  engine.AddObject(u"Doc", &doc, doc_cls.entry());
  engine.SetSourceCode(
      u"function P(var W); begin Result := W.Release(W); end;\n"
      u"V := Doc.Child; R := V.Release(V); W := Doc.Child; P(W);\n"
      u"Result := [R, VarIsEmpty(V), VarIsEmpty(W)];");
  EXPECT_EQ(items_text(engine.Execute()), "child,True,True");
}

// A table that stores what it is given, then may fail: from the call on the
// object is the table's, whatever the call's outcome.
struct StrictTable {
  std::vector<std::unique_ptr<TestSet>> kept;
  void Put(TestSet* s, bool fail) {
    kept.emplace_back(s);
    if (fail) throw std::runtime_error("table full");
  }
};

TEST(HostBinding, HandedOverObjectsBelongToTheHostEvenWhenTheCallFails) {
  TestSet::destroyed = 0;
  StrictTable table;
  {
    Engine engine;
    BindClass<TestSet>(engine, u"TTestSet").Constructor().Method(u"Add", &TestSet::Add);
    auto table_cls = BindClass<StrictTable>(engine, u"TTable");
    table_cls.Method(u"Put", &StrictTable::Put).TakesOwnership(0);
    engine.AddObject(u"Tab", &table, table_cls.entry());
    engine.SetSourceCode(
        u"O := TTestSet.Create; Tab.Put(O, False); O.Add('a');\n"
        u"try O.Free; except on E: Exception do R := E.Message; end;\n"
        u"P := TTestSet.Create;\n"
        u"try Tab.Put(P, True); except on E: Exception do R2 := E.Message; end;\n"
        u"try P.Free; except on E: Exception do R3 := E.Message; end;\n"
        u"Q := TTestSet.Create;\n"  // a refused call leaves Q with the script
        u"try Tab.Put(Q, 'x', 1); except on E: Exception do R4 := 'refused'; end;\n"
        u"Result := [R, R2, R3, R4];");
    EXPECT_EQ(items_text(engine.Execute()),
              "cannot free TTestSet: the object is not owned by the script,table full,"
              "cannot free TTestSet: the object is not owned by the script,refused");
    EXPECT_EQ(TestSet::destroyed, 0);
  }
  EXPECT_EQ(TestSet::destroyed, 1);  // Q went with the engine
  ASSERT_EQ(table.kept.size(), 2u);
  table.kept.clear();  // the table frees O and P itself, once
  EXPECT_EQ(TestSet::destroyed, 3);
}

struct Matcher {
  static bool EqualsExW(const std::u16string&, const std::u16string&, bool, bool, const std::u16string&,
                        const std::u16string&, int32_t& Percent) {
    Percent = 77;
    return true;
  }
  static int32_t Second(const std::u16string&, const std::u16string&, bool, bool, const std::u16string&,
                        const std::u16string&) {
    return 2;
  }
  static int32_t Third(const std::u16string&, const std::u16string&, bool, bool, bool, bool) { return 3; }
  static std::vector<std::u16string> Pair(bool empty) {
    return empty ? std::vector<std::u16string>{} : std::vector<std::u16string>{u"a", u"b"};
  }
  static int64_t Sum(const std::vector<int64_t>& v) {
    int64_t s = 0;
    for (int64_t x : v) s += x;
    return s;
  }
  static std::u16string Opt(const std::u16string& a, bool flag) { return a + (flag ? u"+" : u"-"); }
};

TEST(HostBinding, BinderOverloadsDefaultsAndVectors) {
  Engine engine;
  auto cls = BindClass<Matcher>(engine, u"TvxStrings");
  cls.Method(u"EqualsExW", &Matcher::EqualsExW).Method(u"EqualsExW", &Matcher::Second).Method(u"EqualsExW", &Matcher::Third);
  cls.Method(u"Pair", &Matcher::Pair).Method(u"Sum", &Matcher::Sum);
  cls.Method(u"Opt", &Matcher::Opt).Defaults(false);
  engine.SetSourceCode(
      u"A := TvxStrings.EqualsExW('a.pdf', '*.pdf', True, True, '*', '?');\n"
      u"B := TvxStrings.EqualsExW('a.pdf', '*.pdf', True, True, True, False);\n"
      u"C := TvxStrings.EqualsExW('a.pdf', '*.pdf', True, True, '*', '?', P);\n"
      u"V := TvxStrings.Pair(False); W := TvxStrings.Pair(True);\n"
      u"Result := [A, B, C, P, VarArrayHighBound1(V), VarArrayHighBound1(W), TvxStrings.Sum([1, 2, 3]), TvxStrings.Opt('x')];");
  engine.DefineRoutine(u"VarArrayHighBound1", 1, [](CallContext& ctx) { ctx.ReturnOutputArg(Variant(ctx.GetInputArg(0).array_high_bound())); });
  EXPECT_EQ(items_text(engine.Execute()), "2,3,True,77,1,-1,6,x-");
  engine.SetSourceCode(u"A := TvxStrings.EqualsExW('a', 'b', True, True, 'x');");
  EXPECT_EQ(error_of(engine), u"no overload of EqualsExW takes 5 arguments");
}

struct Filler {
  static void Fill(TStrings& list, const std::u16string& prefix) {
    list.Add(prefix + u"1");
    list.Add(prefix + u"2");
  }
  static Currency Half(Currency c) { return Currency::FromScaled(c.Scaled / 2); }
  static TDateTime Day(int32_t d) { return 45000.0 + d; }
};

TEST(HostBinding, BinderConvertsStringListsCurrencyAndDates) {
  Engine engine;
  BindClass<Filler>(engine, u"TFiller")
      .Method(u"Fill", &Filler::Fill)
      .Method(u"Half", &Filler::Half)
      .Method(u"Day", &Filler::Day)
      .ResultIsDate();
  engine.SetSourceCode(
      u"L := TStringList.Create; TFiller.Fill(L, 'x'); C := TFiller.Half(5.5); D := TFiller.Day(1);\n"
      u"try TFiller.Fill(nil, 'y'); except on E: Exception do R := E.Message; end;\n"
      u"Result := [L.CommaText, C, VarType(C), VarType(D), Trunc(D) - 45000, R];");
  EXPECT_EQ(items_text(engine.Execute()), "x1,x2,2.75,6,7,1,object expected, not nil");
}

struct Conn {
  std::u16string Host;
  int32_t Port = 0;
};
struct Sap {
  static std::u16string Open(Conn c) { return c.Host + u":" + vx::utf8_to_utf16(std::to_string(c.Port)); }
  static Conn Default() { return Conn{u"d", 1}; }
};

TEST(HostBinding, RecordsAreValues) {
  Engine engine;
  BindRecord<Conn>(engine, u"TTestConn").Field(u"Host", &Conn::Host).Field(u"Port", &Conn::Port);
  BindClass<Sap>(engine, u"TTestSap").Method(u"Open", &Sap::Open).Method(u"Default", &Sap::Default);
  engine.SetSourceCode(
      u"function Touch(X: TTestConn); begin X.Host := 'in'; Result := X.Host; end;\n"
      u"var P: TTestConn;\n"
      u"P.Host := 'h'; P.Port := '7'; Q := P; Q.Host := 'x'; R := TTestSap.Open(P); T := Touch(P);\n"
      u"P2 := TTestConn.Create; P2.Free; D := TTestSap.Default;\n"
      u"Result := [R, P.Host, Q.Host, T, P2.Host, P2.Port, D.Host, D.ClassName];");
  EXPECT_EQ(items_text(engine.Execute()), "h:7,h,x,in,,0,d,TTestConn");
}

TEST(HostBinding, MembersOfTypedVariablesAreCheckedWhenLinking) {
  struct Case {
    const char16_t* source;
    const char16_t* error;
    int line, column;
  };
  const Case cases[] = {
      {u"var T: TTestSet;\nT := TTestSet.Create; X := T.Count;", u"property Count needs 1 index", 2, 30},
      {u"var T: TTestSet;\nT := TTestSet.Create; X := T.Count[1, 2];", u"property Count takes no 2 indexes", 2, 30},
      {u"var T: TTestSet;\nT.Add();", u"wrong number of arguments for Add", 2, 3},
      {u"var T: TTestSet;\nT.Nope;", u"unknown member TTestSet.Nope", 2, 3},
      {u"procedure P; var L: TStringList; begin L.Find('a', 'b'); end;", u"variable required for argument 2 of Find", 1, 52},
      {u"procedure P(T: TTestSet); begin X := T.Count; end;", u"property Count needs 1 index", 1, 40},
      {u"var T: TTestSet;\nX := T[0];", u"class TTestSet has no default property", 2, 7},
      {u"procedure P(const L: TStringList); begin X := L[1, 2]; end;", u"property Strings takes no 2 indexes", 1, 48},
      {u"C := TStringList;", u"a class name is not a value", 1, 6},
      {u"procedure MyProc(Sender); begin end;\nL := TStringList.Create; L.OnChange := MyProc;",
       u"event handlers are not supported", 2, 40},
  };
  for (const Case& c : cases) {
    Engine engine;
    BindClass<TestSet>(engine, u"TTestSet").Constructor().Method(u"Add", &TestSet::Add).Property(u"Count", &TestSet::GetCount);
    engine.SetSourceCode(c.source);
    try {
      engine.Compile();
      engine.Execute();
      ADD_FAILURE() << "no error: " << vx::utf16_to_utf8(c.source);
    } catch (const ScriptCompileError& e) {
      EXPECT_EQ(e.ErrorMessage, c.error);
      EXPECT_EQ(e.Line, c.line) << vx::utf16_to_utf8(c.error);
      EXPECT_EQ(e.Column, c.column) << vx::utf16_to_utf8(c.error);
    } catch (const ScriptError& e) {
      ADD_FAILURE() << "run-time error " << e.what() << ": " << vx::utf16_to_utf8(c.source);
    }
  }
  // Without a declared class the same mistakes are found when the access runs;
  // "is", "as" and "on" take class names.
  Engine engine;
  BindClass<TestSet>(engine, u"TTestSet").Constructor().Property(u"Count", &TestSet::GetCount);
  engine.SetSourceCode(
      u"T := TTestSet.Create; try X := T.Count; except on E: Exception do R := E.Message; end;\n"
      u"Result := [R, T is TTestSet, (T as TObject).ClassName];");
  EXPECT_EQ(items_text(engine.Execute()), "property Count needs 1 index,True,TTestSet");
}

// A property without indexes whose value has a default property.
struct Letters {
  std::vector<std::u16string> items{u"a", u"b", u"c"};
  std::u16string Get(int32_t i) { return items.at(static_cast<size_t>(i)); }
  void Set(int32_t i, const std::u16string& s) { items.at(static_cast<size_t>(i)) = s; }
};
struct Plain {
  int32_t N() { return 1; }
};
// The parts live apart from the holder: the engine knows an object by its address.
struct Holder {
  std::unique_ptr<Letters> letters = std::make_unique<Letters>();
  std::unique_ptr<Plain> plain = std::make_unique<Plain>();
  Letters* List() { return letters.get(); }
  Plain* Other() { return plain.get(); }
  Variant Numbers() { return Variant::FromArray({Variant(7), Variant(8)}); }
};

void bind_holder(Engine& engine, Holder& holder) {
  BindClass<Letters>(engine, u"TLetters").Default(u"Items", &Letters::Get, &Letters::Set);
  BindClass<Plain>(engine, u"TPlain").Method(u"N", &Plain::N);
  auto cls = BindClass<Holder>(engine, u"THolder");
  cls.Property(u"List", &Holder::List).Property(u"Other", &Holder::Other).Property(u"Numbers", &Holder::Numbers);
  engine.AddObject(u"Held", &holder, cls.entry());
}

TEST(HostBinding, BracketsAfterAPropertyWithoutIndexesGoToItsValue) {
  for (const char16_t* declaration : {u"var H: THolder;\n", u""}) {
    SCOPED_TRACE(vx::utf16_to_utf8(declaration));
    Holder holder;
    Engine engine;
    bind_holder(engine, holder);
    engine.SetSourceCode(std::u16string(declaration) +
                         u"H := Held; H.List[2] := 'z'; Result := [H.List[0], H.List[2], H.Numbers[1]];");
    EXPECT_EQ(items_text(engine.Execute()), "a,z,8");
    EXPECT_EQ(vx::utf16_to_utf8(holder.letters->items[2]), "z");
  }
  // The index count and the default property: checked when linking for a
  // declared class, when the access runs otherwise.
  struct Case {
    const char16_t* source;
    const char16_t* error;
  };
  const Case cases[] = {
      {u"X := H.List[1, 2];", u"property Items takes no 2 indexes"},
      {u"X := H.Other[0];", u"class TPlain has no default property"},
  };
  for (const Case& c : cases) {
    for (bool declared : {true, false}) {
      Holder holder;
      Engine engine;
      bind_holder(engine, holder);
      engine.SetSourceCode(std::u16string(declared ? u"var H: THolder;\n" : u"") + u"H := Held; " + c.source);
      try {
        if (declared) engine.Compile();
        engine.Execute();
        ADD_FAILURE() << "no error: " << vx::utf16_to_utf8(c.source);
      } catch (const ScriptCompileError& e) {
        EXPECT_TRUE(declared) << e.what();
        EXPECT_EQ(e.ErrorMessage, c.error);
      } catch (const ScriptRuntimeError& e) {
        EXPECT_FALSE(declared) << e.what();
        EXPECT_EQ(e.ErrorMessage, c.error);
      }
    }
  }
}

}  // namespace
}  // namespace vx::script
