/*
 * Runs TvxJSON through loading, reading, node navigation and editing, and compares what it returns
 * or writes with literal texts. Comparing the written source pins member order and escaping along
 * with the values. Most tests build a document from a short text and then work on it step by step,
 * so later checks depend on the edits and open nodes left by earlier ones. The file loads use a
 * temporary folder, and the corpus test needs the suite's files under the working directory.
 */
#include "data/vx_json.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "data/json_test_util.h"
#include "platform/classes/classes_errors.h"
#include "platform/sysutils/format_settings.h"
#include "testing/basic_test_util.h"
#include "testing/process_settings_test_util.h"

namespace {

using vx::test::u8;

// A document loaded from `text`; the test fails when it does not load.
struct Doc {
  // A failed load is recorded and the test goes on, as gtest's ASSERT macros cannot be used in a
  // constructor.
  explicit Doc(const std::u16string& text) { EXPECT_TRUE(json.LoadFromString(text)) << u8(text); }
  TvxJSON json;
};

// Takes the document by plain reference because GetSource is not const. UTF-8 makes the
// comparisons and failure messages readable.
std::string source(TvxJSON& json) { return u8(json.GetSource()); }
std::string source(TvxJSON& json, const std::u16string& path) { return u8(json.GetSource(path)); }

// No document here contains this text, so getting it back shows that the lookup failed.
const Variant kDefault(u"default");

TEST(TvxJSONPaths, SeparatorsAtTheEndsAndBetweenSteps) {
  // Both a member b inside a and a member really named a/b exist. Reading 1 for "a/b" shows that
  // the path was split and not matched as a name.
  Doc doc(uR"({"a":{"b":1},"a/b":2})");
  const struct {
    std::u16string path;
    Variant expected;
  } cases[] = {
      {u"a/b", Variant(1.0)}, {u"/a/b/", Variant(1.0)}, {u"a//b", Variant(1.0)}, {u"a///b", kDefault},
      {u"A/b", kDefault},     {u"//a/b", kDefault},     {u"a/b/c", kDefault},    {u"a.b", kDefault},
  };
  for (const auto& c : cases) {
    const Variant value = doc.json.GetValue(c.path, kDefault);
    EXPECT_EQ(value, c.expected) << u8(c.path);
    // The type is compared on its own, so that a 1 of another numeric type does not pass.
    EXPECT_EQ(value.VarType(), c.expected.VarType()) << u8(c.path);
  }
  // An empty path is the start element itself.
  EXPECT_EQ(source(doc.json, u""), R"({"a":{"b":1},"a\/b":2})");
  // Dropping the one separator leaves an empty path, which is the root with its two members.
  EXPECT_EQ(doc.json.GetValueCount(u"/"), 2);
}

TEST(TvxJSONPaths, AnotherSeparatorIsUsedForReadingRemovingAndJoining) {
  Doc doc(uR"({"a":{"b":1},"a/b":2})");
  TvxJSON other;
  ASSERT_TRUE(other.LoadFromString(uR"({"x":1})"));
  // The separator affects how paths are read, not the loaded tree, so it can change after the
  // load.
  doc.json.SetJPathSeparator(u".");
  EXPECT_EQ(doc.json.GetValue(u"a.b", kDefault), Variant(1.0));
  EXPECT_EQ(doc.json.GetValue(u"a/b", kDefault), Variant(2.0));  // one member named a/b
  EXPECT_TRUE(doc.json.RemoveValue(u"b", u"a"));
  // The path "a." is joined to "a.b", the member that the line above has removed.
  EXPECT_FALSE(doc.json.RemoveValue(u"b", u"a."));
  // The second call finds the array through "a" + "." + "list".
  EXPECT_TRUE(doc.json.AddJsonObjValue(&other, u"list", u"", u"a"));
  // Here the joined path is "a..list", and the copy still lands in the same array instead of
  // starting a second one.
  EXPECT_TRUE(doc.json.AddJsonObjValue(&other, u"list", u"", u"a."));
  EXPECT_EQ(source(doc.json), R"({"a":{"list":[{"x":1},{"x":1}]},"a\/b":2})");
  EXPECT_EQ(u8(doc.json.GetJPathSeparator()), ".");
}

TEST(TvxJSONPaths, TheStartNodeIsWhereRelativePathsBegin) {
  Doc doc(uR"({"a":{"b":1,"s":"1"},"b":true,"list":[{"o":{"p":5}},7]})");
  EXPECT_EQ(source(doc.json, u"a/b"), "");  // a number has no source of its own
  EXPECT_EQ(source(doc.json, u"list"), R"([{"o":{"p":5}},7])");
  // From here on names are looked up in a, where b is the number 1; in the root b is true. The
  // same name thus shows which element is the start.
  ASSERT_TRUE(doc.json.OpenNode(u"a"));
  EXPECT_EQ(source(doc.json), R"({"b":1,"s":"1"})");
  EXPECT_EQ(doc.json.GetNodeValueByName(u"b"), Variant(1.0));
  EXPECT_EQ(doc.json.GetValue(u"s", kDefault), Variant(u"1"));  // a string stays text
  EXPECT_EQ(doc.json.GetNodeTypeOfChild(0), JSON_NUMBER);
  EXPECT_EQ(doc.json.GetNodeTypeOfChild(1), JSON_STRING);
  EXPECT_EQ(doc.json.GetNodeCount(), 2);
  EXPECT_FALSE(doc.json.OpenNode(u"b"));  // no object: nothing changes
  EXPECT_EQ(doc.json.GetNodeCount(), 2);
  EXPECT_TRUE(doc.json.ClearStartElement());
  // The name b now gives the root's value again.
  EXPECT_EQ(doc.json.GetNodeValueByName(u"b"), Variant(true));
  EXPECT_EQ(doc.json.GetNodeType(), JSON_OBJ);

  ASSERT_TRUE(doc.json.OpenNodeInArray(u"list", 0, u"o"));
  EXPECT_EQ(source(doc.json), R"({"p":5})");
  // The start element is still {"p":5}, which has no member list, so the array is not even found.
  // Clearing the start element brings it back within reach.
  EXPECT_FALSE(doc.json.OpenNodeInArray(u"list", 1, u"o"));
  doc.json.ClearStartElement();
  // An empty end path opens the array element itself, so its member o has position 0 for the next
  // call.
  ASSERT_TRUE(doc.json.OpenNodeInArray(u"list", 0, u""));
  EXPECT_EQ(source(doc.json), R"({"o":{"p":5}})");
  ASSERT_TRUE(doc.json.OpenNodeByIndex(0));
  EXPECT_EQ(source(doc.json), R"({"p":5})");
  EXPECT_EQ(doc.json.GetStartElement()->Size(), 1);
}

TEST(TvxJSONNodes, MembersOfTheStartElementByPosition) {
  // One member of each JSON type, in the same order as the table below; the loop relies on the
  // positions matching.
  Doc doc(uR"({"s":"x","n":2.5,"t":true,"z":null,"o":{"k":[1]},"a":[]})");
  const struct {
    JSON_TYPES type;
    const char16_t* name;
    Variant value;
  } members[] = {
      {JSON_STRING, u"s", Variant(u"x")},         {JSON_NUMBER, u"n", Variant(2.5)},
      {JSON_BOOL, u"t", Variant(true)},           {JSON_NULL, u"z", Variant::Null()},
      {JSON_OBJ, u"o", Variant(uR"({"k":[1]})")}, {JSON_ARRAY, u"a", Variant(u"[]")},
  };
  ASSERT_EQ(doc.json.GetNodeCount(), 6);
  for (int32_t i = 0; i < 6; ++i) {
    EXPECT_EQ(doc.json.GetNodeTypeOfChild(i), members[i].type) << i;
    EXPECT_EQ(u8(doc.json.GetNodeNameByIndex(i)), u8(members[i].name)) << i;
    // Null and empty are different here: the JSON null must give a Null variant, while positions
    // without a member give an empty one.
    EXPECT_EQ(doc.json.GetNodeValueByIndex(i), members[i].value) << i;
  }
  // Outside the members: as without a document.
  for (int32_t i : {-1, 6}) {
    // Position 6 is the first one past the six members, and -1 lies just before them.
    EXPECT_EQ(doc.json.GetNodeTypeOfChild(i), JSON_ERROR);
    EXPECT_EQ(doc.json.GetNodeNameByIndex(i), u"");
    EXPECT_TRUE(doc.json.GetNodeValueByIndex(i).is_empty());
    EXPECT_FALSE(doc.json.OpenNodeByIndex(i));
  }
  // Position 0 exists but holds a string, and a start node has to be an object.
  EXPECT_FALSE(doc.json.OpenNodeByIndex(0));
  EXPECT_TRUE(doc.json.GetNodeValueByName(u"missing").is_empty());
  // Position 1 is the member n; the pair is borrowed from the document.
  TJSONPair* pair = doc.json.GetStartElement()->Get(1);
  EXPECT_EQ(u8(doc.json.GetNodeNameByJsonValue(pair)), "n");
  EXPECT_EQ(u8(doc.json.GetNodeValueByJsonValue(pair)), "2.5");
  EXPECT_EQ(doc.json.GetNodeValueAsJsonElementByJsonValue(pair), pair->JsonValue());
  // Nil counts as a string, which is why GetNodeTypeOfChild has to test for a missing member
  // itself.
  EXPECT_EQ(doc.json.GetObjectType(nullptr), JSON_STRING);
}

TEST(TvxJSONReading, TypedReadersAndTheirDefaults) {
  // The format settings changed below apply to the whole process, so the saver has to exist before
  // the change.
  vx::test::ProcessSettingsSaver saver;
  SetDefaultFormatSettings(TFormatSettings::FromLocaleName(u"de-DE"));
  Doc doc(uR"({"n":2.5,"s":"7","t":true,"f":false,"z":null,"o":{},"big":1000000000e5})");
  EXPECT_EQ(doc.json.GetValue(u"n", kDefault), Variant(2.5));  // read back under the locale
  EXPECT_EQ(u8(doc.json.GetValueAsString(u"n", u"d")), "2,5");
  // The member exists, so the default is not used; a literal simply has no text.
  EXPECT_EQ(u8(doc.json.GetValueAsString(u"t", u"d")), "");
  EXPECT_EQ(u8(doc.json.GetValueAsString(u"x", u"d")), "d");
  EXPECT_EQ(doc.json.GetValueAsNumber(u"n", -1), 2.5);
  EXPECT_EQ(doc.json.GetValueAsNumber(u"s", -1), -1);  // a string is no number
  EXPECT_TRUE(doc.json.GetValueAsBoolean(u"t", false, true));
  EXPECT_FALSE(doc.json.GetValueAsBoolean(u"f", true, true));
  // The string "7" is no boolean, and without the error switch the default true comes back.
  EXPECT_TRUE(doc.json.GetValueAsBoolean(u"s", true, false));
  // A string, a missing member and a null: all three count as mismatches, and the default true
  // must not be returned for them.
  for (const char16_t* path : {u"s", u"x", u"z"}) {
    try {
      doc.json.GetValueAsBoolean(path, true, true);
      ADD_FAILURE() << u8(path) << " raised nothing";
    } catch (const Exception& e) {
      EXPECT_EQ(u8(e.Message()), "The type mismatched...");
    }
  }
  EXPECT_TRUE(doc.json.IsValueNull(u"z"));
  EXPECT_FALSE(doc.json.IsValueNull(u"x"));
  EXPECT_TRUE(doc.json.HasValueWithName(u"o"));
  // An empty object and a missing path both give 0; HasValueWithName is what tells them apart.
  EXPECT_EQ(doc.json.GetValueCount(u"o"), 0);
  EXPECT_EQ(doc.json.GetValueCount(u"x"), 0);
  EXPECT_EQ(doc.json.GetValueCount(u""), 7);
  // A number text too long for a double and no integer: the readers that
  // give a variant or a text raise, the number readers give their default.
  EXPECT_THROW(doc.json.GetValue(u"big", kDefault), EConvertError);
  EXPECT_THROW(doc.json.GetValueAsString(u"big", u""), EConvertError);
  EXPECT_EQ(doc.json.GetValueAsNumber(u"big", -1), -1);
}

TEST(TvxJSONReading, ThroughArrays) {
  // The array mixes two objects with a number and a null, so the counters and readers meet
  // elements with and without members.
  Doc doc(uR"({"a":[{"n":"x","o":{"p":true}},3,null,{"q":1}],"one":1})");
  // The array is one value for GetValueCount, while GetObjectCount looks inside and finds the two
  // objects.
  EXPECT_EQ(doc.json.GetValueCount(u"a"), 1);
  EXPECT_EQ(doc.json.GetObjectCount(u"a"), 2);
  // A path does not lead through an array, so nothing is found and the count is 0.
  EXPECT_EQ(doc.json.GetObjectCount(u"a/x"), 0);
  EXPECT_EQ(doc.json.GetObjectCount(u""), 1);
  EXPECT_EQ(doc.json.GetValueFromArray(u"a", -1, u""), nullptr);
  // The array has four elements, so 4 is the first index past its end.
  EXPECT_EQ(doc.json.GetValueFromArray(u"a", 4, u""), nullptr);
  EXPECT_EQ(doc.json.GetValueFromArray(u"one", 0, u""), nullptr);
  // A path of blanks counts as empty and gives the whole element.
  EXPECT_EQ(json_text(doc.json.GetValueFromArray(u"a", 0, u" ")), R"({"n":"x","o":{"p":true}})");
  EXPECT_EQ(u8(doc.json.GetValueFromArrayAsString(u"a", 0, u"n", u"d")), "x");
  EXPECT_EQ(u8(doc.json.GetValueFromArrayAsString(u"a", 1, u"n", u"d")), "3");  // no object: the element
  // This element is an object without n, so the default is used, unlike the number above, which is
  // returned itself.
  EXPECT_EQ(u8(doc.json.GetValueFromArrayAsString(u"a", 3, u"n", u"d")), "d");
  EXPECT_TRUE(doc.json.GetValueFromArrayAsBoolean(u"a", 0, u"o/p", false));
  EXPECT_FALSE(doc.json.GetValueFromArrayAsBoolean(u"a", 0, u"n", false));
  EXPECT_EQ(doc.json.GetValueFromArrayAsFloat(u"a", 1, u"", 0), 3);
  EXPECT_EQ(doc.json.GetValueFromArrayAsFloat(u"a", 0, u"n", -1), -1);
  // The element is a null and no object, so the end path x is ignored and the null itself is
  // tested.
  EXPECT_TRUE(doc.json.IsValueFromArrayNull(u"a", 2, u"x"));
  EXPECT_FALSE(doc.json.IsValueFromArrayNull(u"a", 3, u"q"));
}

// Each kind of load, and what a failed one leaves.
class TvxJSONLoading : public ::testing::Test {
 protected:
  // Writes the bytes unchanged, so a test can set up invalid or marked content, and returns the
  // path in the UTF-16 form that the loaders take.
  std::u16string file(const std::string& name, const std::string& bytes) {
    EXPECT_TRUE(vx::test::write_file(dir_ / name, bytes));
    return vx::utf8_to_utf16(dir_ / name);
  }
  // gtest builds a new fixture for each test, so the tests do not share files.
  vx::test::TempDir dir_;
};

TEST_F(TvxJSONLoading, FilesAsBytesOrAsUTF8) {
  TvxJSON json;
  // A byte order mark followed by an object whose text is ä€ in UTF-8.
  const std::u16string marked = file("bom.json", "\xEF\xBB\xBF{\"k\":\"\xC3\xA4\xE2\x82\xAC\"}");
  // Read byte by byte, the mark is three characters in front of the brace, and the parser gives
  // nil.
  EXPECT_FALSE(json.LoadFromFile(marked));
  ASSERT_TRUE(json.LoadFromUTF8File(marked));
  EXPECT_EQ(u8(json.GetValueAsString(u"k", u"")), "ä€");
  // Without UTF-8 mode every byte is one character.
  ASSERT_TRUE(json.LoadFromFile(file("plain.json", "{\"k\":\"\xC3\xA4\xE2\x82\xAC\"}")));
  // The two characters take five bytes in the file and so come back as five characters.
  EXPECT_EQ(json.GetValueAsString(u"k", u""), u"\u00C3\u00A4\u00E2\u0082\u00AC");
  // C3 opens a two-byte sequence, but a quote follows it, so the text is not valid UTF-8.
  EXPECT_THROW(json.LoadFromUTF8File(file("bad.json", "{\"k\":\"\xC3\"}")), TJSONException);
  // The earlier document was dropped before the parser raised, so there is nothing left to write.
  EXPECT_EQ(source(json), "");
}

TEST_F(TvxJSONLoading, FailedLoadsLeaveNoDocumentUntilClear) {
  TvxJSON json;
  ASSERT_TRUE(json.LoadFromString(uR"({"a":1})"));
  // The text is valid JSON, but its root is an array. That raises, whereas the broken texts below
  // give false.
  EXPECT_THROW(json.LoadFromString(u"[1]"), EInvalidCast);
  EXPECT_EQ(json.GetNodeCount(), 0);
  try {
    json.LoadFromFile(vx::utf8_to_utf16(dir_ / "missing.json"));
    ADD_FAILURE() << "no error";
  } catch (const EFOpenError& e) {
    EXPECT_NE(std::string(e.what()).find("missing.json"), std::string::npos) << e.what();
  }
  EXPECT_FALSE(json.LoadFromString(u"{\"a\":"));
  EXPECT_FALSE(json.LoadFromUTF8String("not json"));
  // Every path operation finds nothing.
  EXPECT_EQ(json.GetValue(u"a", kDefault), kDefault);
  // The nullptr selects the overload with a start object. Nil there stands for the root, and
  // without a document that is nil as well.
  EXPECT_EQ(json.GetValue(u"", nullptr), nullptr);
  EXPECT_EQ(source(json), "");
  EXPECT_EQ(json.GetSourceAsUTF8(u""), "");
  EXPECT_THROW(json.GetValueAsBoolean(u"a", false, true), Exception);
  EXPECT_FALSE(json.AddValueAsNumber(u"n", 1, u""));
  EXPECT_FALSE(json.OpenNode(u""));
  // An empty path normally finds the start element; here there is none, which is also why adding
  // and opening fail.
  EXPECT_EQ(json.GetStartElement(), nullptr);
  EXPECT_EQ(json.GetNodeTypeOfChild(0), JSON_ERROR);
  EXPECT_EQ(json.GetNodeNameByIndex(0), u"");
  EXPECT_TRUE(json.GetNodeValueByIndex(0).is_empty());
  EXPECT_FALSE(json.OpenNodeByIndex(0));
  TvxJSON target;
  // The target does have a document; it is the source that has none.
  EXPECT_FALSE(target.AddJsonObjValue(&json, u"", u"copy", u""));  // nothing to copy
  EXPECT_FALSE(target.AddJsonObjValue(nullptr, u"", u"copy", u""));
  const std::u16string saved = vx::utf8_to_utf16(dir_ / "saved.json");
  EXPECT_FALSE(json.SaveToFile(saved));
  // The save must fail before it creates the file.
  EXPECT_FALSE(std::filesystem::exists(dir_ / "saved.json"));
  // Clear puts an empty object in place, after which adding and saving work again.
  EXPECT_TRUE(json.Clear());
  EXPECT_EQ(source(json), "{}");
  EXPECT_TRUE(json.AddValueAsString(u"k", u"v\u00E4", u""));
  EXPECT_TRUE(json.SaveToFile(saved));
  // The ä is saved as an escape, so the file holds ASCII alone.
  EXPECT_EQ(vx::test::read_file(dir_ / "saved.json"), R"({"k":"v\u00E4"})");
}

TEST_F(TvxJSONLoading, TextsKeepEveryCharacter) {
  TvxJSON json;
  // p holds its characters directly and q as an escape. Both read back as characters, and both are
  // written as escapes.
  ASSERT_TRUE(json.LoadFromString(u"{\"p\":\"\u20AC\u0436\", \"q\":\"\\u00e4\"}"));
  EXPECT_EQ(json.GetValueAsString(u"p", u""), u"\u20AC\u0436");
  EXPECT_EQ(json.GetValueAsString(u"q", u""), u"\u00E4");
  EXPECT_EQ(source(json), R"({"p":"\u20AC\u0436","q":"\u00E4"})");
  // With everything outside ASCII escaped, the UTF-8 form is the same text as the converted
  // source.
  EXPECT_EQ(json.GetSourceAsUTF8(), source(json));
  ASSERT_TRUE(json.LoadFromUTF8String("{\"p\":\"\xC3\xA4\xC3\x9F\xE2\x82\xAC\"}"));
  EXPECT_EQ(u8(json.GetValueAsString(u"p", u"")), "äß€");
}

TEST(TvxJSONCorpus, EveryAcceptedSuiteFileLoadsWhenItsRootIsAnObject) {
  size_t objects = 0, others = 0;
  for (const auto& entry : std::filesystem::directory_iterator("testdata/json/JSONTestSuite/test_parsing")) {
    const std::string name = entry.path().filename().string();
    // The y_ files are the ones the suite expects a parser to accept, so a failure to load cannot
    // be put down to malformed text.
    if (name.rfind("y_", 0) != 0) continue;
    const std::string bytes = vx::test::read_file(entry.path().string());
    // The first byte that is not JSON white space shows the type of the root: a brace means an
    // object.
    const size_t first = bytes.find_first_not_of(" \t\r\n");
    TvxJSON json;
    const std::u16string path = vx::utf8_to_utf16(entry.path().string());
    if (first != std::string::npos && bytes[first] == '{') {
      ++objects;
      EXPECT_TRUE(json.LoadFromUTF8File(path)) << name;
    } else {
      ++others;
      // These files parse, but a root of another type cannot become the document.
      EXPECT_THROW(json.LoadFromUTF8File(path), EInvalidCast) << name;
      EXPECT_EQ(json.GetNodeCount(), 0) << name;
    }
  }
  // Without these lower bounds the test would pass even if the folder held no matching files.
  EXPECT_GT(objects, 10u);
  EXPECT_GT(others, 10u);
}

TEST(TvxJSONBuilding, AddValueByTheKindOfTheVariant) {
  // The members go into a, so the comparison also shows that the start path is used.
  Doc doc(uR"({"a":{}})");
  const struct {
    const char16_t* name;
    Variant value;
  } cases[] = {
      {u"t", Variant(true)},
      {u"f", Variant(false)},
      {u"i", Variant(int32_t{7})},
      {u"r", Variant(2.5)},
      {u"c", Variant::FromCurrency(1.25)},
      {u"n", Variant::Null()},
      {u"u", Variant()},
      {u"d", Variant::FromDate(45000)},
      {u"dt", Variant::FromDate(45000.5)},
      {u"s", Variant(u"x")},
  };
  // The order of the calls is the order of the members in the expected text.
  for (const auto& c : cases) EXPECT_TRUE(doc.json.AddValue(Variant(c.name), c.value, u"a")) << u8(c.name);
  EXPECT_EQ(source(doc.json, u"a"), R"({"t":true,"f":false,"i":7,"r":2.5,"c":1.25,"n":null,"u":null,"d":"2023-03-15",)"
                                    R"("dt":"2023-03-15T12:00:00.000Z","s":"x"})");
  // The existing true must stay; AddValue does not replace members.
  EXPECT_FALSE(doc.json.AddValue(Variant(u"t"), Variant(1), u"a"));  // the name is taken
  EXPECT_FALSE(doc.json.AddValue(Variant(u"x"), Variant(1), u"missing"));
}

TEST(TvxJSONBuilding, AddingAndChangingMembers) {
  Doc doc(uR"({"a":"1","b":"2"})");
  EXPECT_FALSE(doc.json.AddValueAsString(u"a", u"new", u""));
  // True is returned although the document stays the same, as the comparison two lines below
  // confirms.
  EXPECT_TRUE(doc.json.AddValueAsString(u"e", u"", u""));  // nothing added
  EXPECT_TRUE(doc.json.AddValueAsNull(u"", u""));          // nothing added
  EXPECT_EQ(source(doc.json), R"({"a":"1","b":"2"})");
  EXPECT_FALSE(doc.json.ChangeValue(u"missing", u"x", u""));
  EXPECT_TRUE(doc.json.ChangeValue(u"a", u"3", u""));  // moves behind b
  EXPECT_EQ(source(doc.json), R"({"b":"2","a":"3"})");
  // Each change moves its member to the end. From b, a the first call gives a, b and the second
  // gives b, a again, now with the new values.
  EXPECT_TRUE(doc.json.ChangeValueAsNumber(u"b", 2.5, u""));
  EXPECT_TRUE(doc.json.ChangeValueAsBool(u"a", true, u""));
  EXPECT_EQ(source(doc.json), R"({"b":2.5,"a":true})");
  EXPECT_TRUE(doc.json.ChangeValue(u"b", u"", u""));  // removes the member
  EXPECT_EQ(source(doc.json), R"({"a":true})");
  EXPECT_TRUE(doc.json.AddEmptyJsonObj(u"", u"o", u""));
  // Reaches o by path from the root; after OpenNode the empty path means o itself.
  EXPECT_TRUE(doc.json.AddValueAsBool(u"x", false, u"o"));
  ASSERT_TRUE(doc.json.OpenNode(u"o"));
  EXPECT_TRUE(doc.json.AddValueAsNumber(u"y", 1, u""));
  EXPECT_TRUE(doc.json.RemoveValue(u"x", u""));
  // The line above has already removed x, so there is nothing left to find.
  EXPECT_FALSE(doc.json.RemoveValue(u"x", u""));
  doc.json.ClearStartElement();
  EXPECT_EQ(source(doc.json), R"({"a":true,"o":{"y":1}})");
}

TEST(TvxJSONBuilding, CopiesOfAnotherDocument) {
  // The number under list is there to clash with the array name used further down.
  Doc doc(uR"({"t":{"list":5}})");
  Doc other(uR"({"x":1})");
  EXPECT_TRUE(doc.json.AddJsonObjValue(&other.json, u"items", u"one", u"t"));
  // The second call finds the array that the first one created and appends to it. Without an
  // instance name the element is not wrapped.
  EXPECT_TRUE(doc.json.AddJsonObjValue(&other.json, u"items", u"", u"t"));
  EXPECT_EQ(source(doc.json, u"t/items"), R"([{"one":{"x":1}},{"x":1}])");
  EXPECT_TRUE(doc.json.AddJsonObjValue(&other.json, u"", u"items", u"t"));  // the name is taken: no change
  EXPECT_TRUE(doc.json.AddJsonObjValue(&other.json, u"", u"", u"t"));       // an empty name adds nothing
  EXPECT_TRUE(doc.json.AddJsonObjValue(&other.json, u"list", u"", u"t"));   // a second member named list
  EXPECT_EQ(source(doc.json, u"t"), R"({"list":5,"items":[{"one":{"x":1}},{"x":1}],"list":[{"x":1}]})");
  // Source and target are the same document; the copy shows the state before the call and has no
  // member self.
  EXPECT_TRUE(doc.json.AddJsonObjValue(&doc.json, u"", u"self", u""));
  // Of the two members named list the first one is found, the number 5, and a number has no
  // source.
  EXPECT_EQ(source(doc.json, u"self/t/list"), "");
  // Both members named list count, together with items.
  EXPECT_EQ(doc.json.GetValueCount(u"self/t"), 3);
  // The start path leads to the number 5, and members can be added to objects alone.
  EXPECT_FALSE(doc.json.AddJsonObjValue(&other.json, u"", u"y", u"t/list"));
}

TEST(TvxJSONBuilding, SimpleArraysFromTextLists) {
  vx::test::ProcessSettingsSaver saver;
  SetDefaultFormatSettings(TFormatSettings::FromLocaleName(u"de-DE"));
  TStringList lines;
  // The decimal comma makes this a number under the German settings set above.
  lines.Add(u"2,5");
  lines.Add(u"0");
  TvxJSON json;
  EXPECT_TRUE(json.AddSimpleArray(u"n", &lines, JSON_NUMBER, u""));
  // As booleans the same lines are read by whether the number is zero: 2,5 gives true and 0 gives
  // false.
  EXPECT_TRUE(json.AddSimpleArray(u"b", &lines, JSON_BOOL, u""));
  EXPECT_TRUE(json.AddSimpleArray(u"s", &lines, JSON_STRING, u""));
  // The name s is taken by the array from the line above.
  EXPECT_FALSE(json.AddSimpleArray(u"s", &lines, JSON_STRING, u""));
  EXPECT_FALSE(json.AddSimpleArray(u"o", &lines, JSON_OBJ, u""));
  EXPECT_FALSE(json.AddSimpleArray(u"x", nullptr, JSON_STRING, u""));
  // This line is neither a number nor a boolean here, so one bad element at the end must sink the
  // whole array.
  lines.Add(u"yes");
  EXPECT_FALSE(json.AddSimpleArray(u"nb", &lines, JSON_BOOL, u""));
  EXPECT_FALSE(json.AddSimpleArray(u"nn", &lines, JSON_NUMBER, u""));
  // Neither nb nor nn appears, so the failed calls left no partial arrays. The number is written
  // with a point whatever the locale, while the string keeps its comma.
  EXPECT_EQ(source(json), R"({"n":[2.5,0],"b":[true,false],"s":["2,5","0"]})");
}

}  // namespace
