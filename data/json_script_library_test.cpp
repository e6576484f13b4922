/*
 * Checks the published JSON class by running small scripts in a real engine and comparing their
 * results or error texts. JsonScript wraps each script body so that it starts with a fresh
 * document J and frees it at the end; the tests mostly differ in the body they pass. The first two
 * tests also look at the method table, the engine's class entry and the type translation directly
 * from C++.
 */
#include "data/json_script_library.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/script/engine.h"
#include "platform/script/script_test_util.h"
#include "platform/sysutils/format_settings.h"
#include "testing/process_settings_test_util.h"
#include "testing/utf16_test_util.h"

namespace {

using vx::script::Engine;
using vx::script::testing::error_of;
using vx::script::testing::items_text;
using vx::test::u8;

// An engine with the library; J is a document the script owns, TF(V) gives
// a Boolean as 'True' or 'False'.
struct JsonScript {
  JsonScript() { AddJsonScriptLibrary(engine); }
  // The engine is kept between calls but J is not, so every body has to load its own data.
  Variant run(const std::u16string& body) {
    engine.SetSourceCode(script(body));
    return engine.Execute();
  }
  // Runs the body for its error text; a body that raises nothing gives "(no error)", which some
  // tests compare against.
  std::string error(const std::u16string& body) {
    engine.SetSourceCode(script(body));
    return u8(error_of(engine));
  }
  static std::u16string script(const std::u16string& body) {
    // TF exists because results are often joined into one text. The try and finally free J even
    // when the body raises, which the error tests rely on.
    return u"function TF(V); begin if V then Result := 'True' else Result := 'False'; end;\n"
           u"J := TvxJSON.Create; try " +
           body + u" finally J.Free; end;";
  }
  Engine engine;
};

TEST(TvxJsonScriptLibrary, RegistersTheMethodsInTheirOrderWithTheirCounts) {
  // A separate copy of names and counts, so that an accidental change to the table shows up here;
  // both must be edited together.
  const struct {
    const char16_t* name;
    int min, max;
  } expected[] = {
      {u"Create", 0, 0},
      {u"LoadFromFile", 1, 1},
      {u"LoadFromUTF8File", 1, 1},
      {u"LoadFromString", 1, 1},
      {u"LoadFromUTF8String", 1, 1},
      {u"Clear", 0, 0},
      {u"OpenNode", 1, 1},
      {u"OpenNodeInArray", 2, 3},
      {u"OpenNodeByIndex", 1, 1},
      {u"GetNodeCount", 0, 0},
      {u"GetNodeType", 0, 0},
      {u"GetNodeTypeOfChild", 1, 1},
      {u"GetNodeNameByIndex", 1, 1},
      {u"GetNodeValueByIndex", 1, 1},
      {u"GetNodeValueByName", 1, 1},
      {u"ClearStartElement", 0, 0},
      {u"GetValueCount", 0, 1},
      {u"GetObjectCount", 0, 1},
      {u"GetValue", 2, 2},
      {u"GetValueAsString", 2, 2},
      {u"GetValueAsNumber", 2, 2},
      {u"GetValueAsBoolean", 2, 3},
      {u"IsValueNull", 1, 1},
      {u"HasValueWithName", 1, 1},
      {u"GetValueFromArray", 3, 3},
      {u"GetValueFromArrayAsString", 4, 4},
      {u"GetValueFromArrayAsBoolean", 4, 4},
      {u"GetValueFromArrayAsFloat", 4, 4},
      {u"IsValueFromArrayNull", 3, 3},
      {u"AddValue", 2, 3},
      {u"AddValueAsString", 2, 3},
      {u"AddSimpleArray", 3, 4},
      {u"AddValueAsNull", 1, 2},
      {u"AddValueAsBool", 2, 3},
      {u"AddValueAsNumber", 2, 3},
      {u"AddJsonObjValue", 1, 4},
      {u"RemoveValue", 1, 2},
      {u"ChangeValue", 2, 3},
      {u"ChangeValueAsBool", 2, 3},
      {u"ChangeValueAsNumber", 2, 3},
      {u"GetSource", 0, 0},
      {u"GetSourceFromPath", 1, 1},
      {u"GetSourceAsUTF8", 0, 0},
      {u"GetSourceFromPathAsUTF8", 1, 1},
      {u"SaveToFile", 1, 1},
  };
  const auto rows = vx::json::json_script_methods();
  // This has to stop the test on a mismatch, because the loop below uses the row index for
  // expected as well. The 45 rows are Create and the 44 methods.
  ASSERT_EQ(rows.size(), 45u);
  Engine engine;
  AddJsonScriptLibrary(engine);
  vx::script::ClassEntry* cls = engine.FindClass(u"TvxJSON");
  ASSERT_NE(cls, nullptr);
  for (size_t i = 0; i < rows.size(); ++i) {
    const std::string name = u8(expected[i].name);
    EXPECT_EQ(u8(rows[i].Name), name) << i;
    std::u16string key = expected[i].name;  // entries are kept by lower-case name
    // Adding 32 turns an ASCII capital into its small letter, as 'A' (65) into 'a' (97).
    for (char16_t& ch : key) ch = static_cast<char16_t>(ch >= u'A' && ch <= u'Z' ? ch + 32 : ch);
    const auto* methods = cls->find_methods(key);
    ASSERT_NE(methods, nullptr) << name;
    const vx::script::MethodEntry& m = methods->front();
    EXPECT_EQ(m.ArgCount, expected[i].max) << name;
    // The minimum is not stored by Init directly but follows from DefArgCount: AddJsonObjValue has
    // 4 arguments, 3 of them optional, which leaves 1.
    EXPECT_EQ(m.min_args(), expected[i].min) << name;
    // This holds for every row, not just for Create.
    EXPECT_TRUE(m.IsClassMethod) << name;
  }
  EXPECT_NE(cls->find_props(u"jpathseparator"), nullptr);
  EXPECT_EQ(u8(TvxJsonScriptLibrary::LibraryName()), "TvxJsonScriptLibrary");

  engine.SetSourceCode(
      u"Result := [vxJS_STRING, vxJS_NUMBER, vxJS_BOOLEAN, vxJS_ARRAY, vxJS_OBJECT, vxJS_ERROR, vxJS_NULL];");
  EXPECT_EQ(items_text(engine.Execute()), "0,1,2,3,4,5,6");
}

TEST(TvxJsonScriptLibrary, TypeConstantsTranslateBothWays) {
  const JSON_TYPES types[] = {JSON_NULL, JSON_STRING, JSON_BOOL, JSON_ARRAY, JSON_NUMBER, JSON_OBJ, JSON_ERROR};
  // Paired by index with types above: the script numbers follow their own order, so JSON_NULL
  // gives 6 and JSON_STRING gives 0.
  const int32_t constants[] = {6, 0, 2, 3, 1, 4, 5};
  for (size_t i = 0; i < 7; ++i) EXPECT_EQ(vx::json::script_type_of(types[i]), constants[i]) << i;
  EXPECT_EQ(vx::json::array_type_of(1), JSON_NUMBER);
  EXPECT_EQ(vx::json::array_type_of(2), JSON_BOOL);
  // Only 1 and 2 have a meaning of their own here; arrays, objects and unknown numbers ask for
  // strings.
  for (int32_t other : {0, 3, 4, 6, 99}) EXPECT_EQ(vx::json::array_type_of(other), JSON_STRING) << other;
}

TEST(TvxJsonScriptLibrary, CountsAreCheckedBeforeAnyCallback) {
  JsonScript s;
  // GetNodeCount takes no argument, so one is already too many.
  EXPECT_NE(s.error(u"Result := J.GetNodeCount(1);"), "(no error)");
  // A refused OpenNode leaves the start node where it was.
  EXPECT_EQ(s.run(u"J.LoadFromString('{\"a\":{\"b\":1}}'); "
                  u"try J.OpenNode('a', 1); except end; Result := J.GetSource;"),
            Variant(uR"({"a":{"b":1}})"));
  // Set without the wrapper, since the call must go to the class itself and not to a document.
  s.engine.SetSourceCode(u"Result := TvxJSON.GetNodeCount;");
  EXPECT_EQ(u8(error_of(s.engine)), "TvxJSON.GetNodeCount needs an object");
}

TEST(TvxJsonScriptLibrary, OptionalArgumentsAndTypeResults) {
  JsonScript s;
  // The members have the indexes 0 (n), 1 (s) and 2 (arr); arr holds one object and one number.
  const std::u16string load = uR"(J.LoadFromString('{"n":1,"s":"x","arr":[{"o":{"p":2}},5]}'); )";
  // The last five results are types: the root is an object (4), then come number (1), string (0)
  // and array (3), and index 3 is past the last member, which gives 5.
  EXPECT_EQ(items_text(s.run(load + u"Result := [J.GetValueCount, J.GetValueCount('arr'), J.GetObjectCount('arr'), "
                                    u"J.GetObjectCount, J.GetNodeType, J.GetNodeTypeOfChild(0), "
                                    u"J.GetNodeTypeOfChild(1), J.GetNodeTypeOfChild(2), J.GetNodeTypeOfChild(3)];")),
            "3,1,1,1,4,1,0,3,5");
  // Opening moves the start node, so GetSource writes only the part below it.
  EXPECT_EQ(s.run(load + u"J.OpenNodeInArray('arr', 0); Result := J.GetSource;"), Variant(uR"({"o":{"p":2}})"));
  EXPECT_EQ(s.run(load + u"J.OpenNodeInArray('arr', 0, 'o'); Result := J.GetSource;"), Variant(uR"({"p":2})"));
  // Element 1 is the number 5 and member 2 is the array; neither can be opened, and the call
  // reports this with False instead of an error.
  EXPECT_EQ(s.run(load + u"Result := TF(J.OpenNodeInArray('arr', 1)) + TF(J.OpenNodeByIndex(2));"),
            Variant(u"FalseFalse"));
  // Defaults come back where the kind does not fit: s holds "x", so asking for a number gives -1
  // and asking for a Boolean gives True. The path o/p leads through the object in element 0 to the
  // value 2.
  EXPECT_EQ(items_text(s.run(load + u"Result := [J.GetValue('n', 0) + 1, J.GetValueAsString('s', ''), "
                                    u"J.GetValueAsNumber('s', -1), TF(J.GetValueAsBoolean('s', True)), "
                                    u"TF(J.IsValueNull('n')), TF(J.HasValueWithName('arr')), "
                                    u"J.GetNodeNameByIndex(1), J.GetNodeValueByIndex(0), J.GetNodeValueByName('s'), "
                                    u"J.GetValueFromArrayAsString('arr', 0, 'o/p', 'd'), "
                                    u"TF(J.GetValueFromArrayAsBoolean('arr', 1, '', True)), "
                                    u"J.GetValueFromArrayAsFloat('arr', 1, '', 0), "
                                    u"TF(J.IsValueFromArrayNull('arr', 0, 'x'))];")),
            "2,x,-1,True,False,True,s,1,x,2,True,5,False");
  // The same call as above with the third argument True: the mismatch now raises instead of giving
  // the default.
  EXPECT_EQ(s.error(load + u"J.GetValueAsBoolean('s', True, True);"), "The type mismatched...");
  // An array as the root of a document is refused, although it is valid JSON.
  EXPECT_NE(s.error(u"J.LoadFromString('[1]');").find("invalid class typecast"), std::string::npos);
}

TEST(TvxJsonScriptLibrary, BuildingFromScripts) {
  // The default format settings belong to the process, so the saver must come before the change to
  // put the old ones back for other tests.
  vx::test::ProcessSettingsSaver saver;
  SetDefaultFormatSettings(TFormatSettings::FromLocaleName(u"de-DE"));
  JsonScript s;
  // With the German decimal comma '2,5' is read as 2.5, while the JSON has a point. The string
  // array keeps "2,5" as it is, and the path 'missing' adds nothing. A changed member moves to the
  // end: r, f and t stand in the order of their changes, not of their adding.
  EXPECT_EQ(s.run(uR"(L := TStringList.Create; try L.Add('2,5'); L.Add('1');
      J.AddSimpleArray('n', L, vxJS_NUMBER); J.AddSimpleArray('s', L, vxJS_ARRAY);
      J.AddSimpleArray('b', L, vxJS_BOOLEAN); J.AddSimpleArray('x', L, vxJS_BOOLEAN, 'missing');
      finally L.Free; end;
      J.AddValue('v', True); J.AddValueAsString('t', 'x'); J.AddValueAsNull('z'); J.AddValueAsBool('f', False);
      J.AddValueAsNumber('r', 1.5); J.ChangeValueAsNumber('r', 2.5); J.ChangeValueAsBool('f', True);
      J.ChangeValue('t', 'y'); J.RemoveValue('z'); Result := J.GetSource;)"),
            Variant(uR"({"n":[2.5,1],"s":["2,5","1"],"b":[true,true],"v":true,"r":2.5,"f":true,"t":"y"})"));
  // With the object alone the call returns True but J stays {"a":1}. The two calls for 'list'
  // first create the array and then append to it; a name wraps the added object in one more
  // object.
  EXPECT_EQ(s.run(uR"(J.AddValue('a', 1); O := TvxJSON.Create; try O.AddValue('x', 'y');
      Result := TF(J.AddJsonObjValue(O)) + J.GetSource + TF(J.AddJsonObjValue(O, '', 'o'));
      J.AddJsonObjValue(O, 'list'); J.AddJsonObjValue(O, 'list', 'named', '');
      Result := Result + J.GetSourceFromPath('list') + J.GetSourceFromPathAsUTF8('o');
      finally O.Free; end;)"),
            Variant(uR"(True{"a":1}True[{"x":"y"},{"named":{"x":"y"}}]{"x":"y"})"));
  // The result is the separator read back, followed by the value 2 found under a.b.
  EXPECT_EQ(s.run(u"J.LoadFromString('{\"a\":{\"b\":2}}'); J.JPathSeparator := '.'; Result := J.JPathSeparator + "
                  u"J.GetValueAsString('a.b', 'd');"),
            Variant(u".2"));
  // This name has no row in the table, so scripts cannot reach it.
  EXPECT_NE(s.error(u"J.AddEmptyJsonObj('', 'a');").find("unknown member"), std::string::npos);
  // Non-ASCII script text survives the way through UTF-8, both ways.
  const Variant utf8 = s.run(
      u"J.LoadFromUTF8String('{\"p\":\"\u00E4\u00DF\u20AC\"}'); "
      u"Result := J.GetValueAsString('p', '') + J.GetSourceAsUTF8;");
  EXPECT_EQ(u8(utf8.to_string()), "äß€{\"p\":\"\\u00E4\\u00DF\\u20AC\"}");
}

TEST(TvxJsonScriptLibrary, ArrayValuesAreBorrowedFromTheDocument) {
  JsonScript s;
  const std::u16string load = uR"(J.LoadFromString('{"a":[{"n":1},2]}'); )";
  EXPECT_EQ(s.run(load + u"V := J.GetValueFromArray('a', 0, ''); Result := V.ClassName;"), Variant(u"TJSONValue"));
  // The array has the indexes 0 and 1, so 2 finds nothing.
  EXPECT_EQ(s.run(load + u"Result := VarIsEmpty(J.GetValueFromArray('a', 2, ''));"), Variant(true));
  // Removing a frees the element V refers to; the engine notices this and raises an error on the
  // next use.
  EXPECT_EQ(s.error(load + u"V := J.GetValueFromArray('a', 0, 'n'); J.RemoveValue('a'); Result := V.ClassName;"),
            "access to a freed object of class TJSONValue");
  // Scripts may not free a value that belongs to the document.
  EXPECT_NE(s.error(load + u"V := J.GetValueFromArray('a', 1, ''); V.Free;"), "(no error)");
  EXPECT_EQ(s.error(load + u"J.AddJsonObjValue(J.GetValueFromArray('a', 0, ''));"),
            "object of class TvxJSON expected, not TJSONValue");
  // A document the script does not free goes with the engine.
  s.engine.SetSourceCode(u"K := TvxJSON.Create; K.AddValue('x', 1); Result := K.GetSource;");
  EXPECT_EQ(s.engine.Execute(), Variant(uR"({"x":1})"));
}

}  // namespace
