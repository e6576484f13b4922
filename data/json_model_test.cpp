/*
 * Checks the JSON tree by building values through its API or parsing them, then writing, copying,
 * changing and freeing them. write sends one value through ToBytes and ToString, and the tests
 * compare the two outputs with each other or with expected texts. The estimate tests spell out
 * their sums, since ToBytes demands a buffer of the estimated size and not of the size it really
 * fills. Number tests that depend on the decimal separator change the default format settings
 * through ScopedFormatSettings, which resets them when the test ends.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "data/json_containers.h"
#include "data/json_test_util.h"
#include "platform/sysutils/format_settings.h"

namespace {

// Both writers of one value: the bytes of ToBytes and the text of ToString.
struct Written {
  std::string bytes;
  std::string text;
};

Written write(const TJSONAncestor& value) {
  std::vector<uint8_t> buffer(static_cast<size_t>(value.EstimatedByteSize()));
  // Writing starts at 0, so the returned end offset is also the count of bytes used; the rest of
  // the estimated buffer is cut off.
  const int32_t end = value.ToBytes(buffer, 0);
  return {std::string(buffer.begin(), buffer.begin() + end), json_text(&value)};
}

}  // namespace

TEST(JsonWriters, StringsAndLiterals) {
  struct Case {
    std::unique_ptr<TJSONValue> value;
    std::string bytes, text;
  };
  // Bytes and text have columns of their own because a null string sets them apart: ToBytes writes
  // null and ToString nothing. An empty string gives two quotes in both.
  Case cases[] = {
      {std::make_unique<TJSONString>(u"\u00E9/"), "\"\\u00E9\\/\"", "\"\\u00E9\\/\""},
      {std::make_unique<TJSONString>(u"\x7F"), "\"\x7F\"", "\"\x7F\""},
      {std::make_unique<TJSONString>(u"\"\\\b\t\n\f\r\x01\x0B"), "\"\\\"\\\\\\b\\t\\n\\f\\r\\u0001\\u000B\"",
       "\"\\\"\\\\\\b\\t\\n\\f\\r\\u0001\\u000B\""},
      {std::make_unique<TJSONString>(), "null", ""},  // a null string
      {std::make_unique<TJSONString>(u""), "\"\"", "\"\""},
      {std::make_unique<TJSONTrue>(), "true", "true"},
      {std::make_unique<TJSONFalse>(), "false", "false"},
      {std::make_unique<TJSONNull>(), "null", "null"},
  };
  for (const Case& c : cases) {
    const Written w = write(*c.value);
    EXPECT_EQ(w.bytes, c.bytes) << c.text;
    EXPECT_EQ(w.text, c.text) << c.bytes;
  }
}

TEST(JsonWriters, BytesAndTextAgreeOnEveryCodeUnit) {
  // The counter is wider than a code unit: a 16-bit one would wrap from 0xFFFF to 0 and never end
  // the loop. The range includes surrogates, which stand alone here.
  for (uint32_t unit = 0; unit <= 0xFFFF; ++unit) {
    const TJSONString s(std::u16string(1, static_cast<char16_t>(unit)));
    const Written w = write(s);
    ASSERT_EQ(w.bytes, w.text) << "code unit " << unit;
  }
}

TEST(JsonWriters, EstimateIsAnUpperBound) {
  TJSONObject empty;
  EXPECT_EQ(empty.EstimatedByteSize(), 2);
  EXPECT_EQ(write(empty).bytes, "{}");

  TJSONObject one;
  one.AddPair(u"a", new TJSONNumber(1));
  EXPECT_EQ(one.EstimatedByteSize(), 12);
  EXPECT_EQ(write(one).bytes, "{\"a\":1}");

  TJSONArray mixed;
  mixed.Add(u"x").Add(1.5).Add(true).Add(false).Add(static_cast<TJSONObject*>(nullptr)).Add(new TJSONArray());
  // One opening bracket, then a comma or the closing bracket after each of six elements, then the
  // elements: 33 in all against 28 written. Only the string is overestimated, at 8 instead of 3.
  EXPECT_EQ(mixed.EstimatedByteSize(), 1 + 6 + (8 + 3 + 4 + 5 + 4 + 2));
  EXPECT_EQ(write(mixed).bytes, "[\"x\",1.5,true,false,null,[]]");

  // Pairs: one without a value writes nothing between its commas; a pair on
  // its own writes name and value.
  TJSONObject pairs;
  pairs.AddPair(u"a", new TJSONArray()).AddPair(new TJSONPair()).AddPair(u"b", u"c");
  pairs.AddPair(new TJSONPair(new TJSONString(u"d"), nullptr));
  // Two braces and three commas between four pairs, then the pairs a and b. The empty pair and the
  // one with a name but no value add nothing beyond their commas.
  EXPECT_EQ(pairs.EstimatedByteSize(), 2 + 3 + (8 + 1 + 2) + (8 + 1 + 8));
  EXPECT_EQ(write(pairs).bytes, "{\"a\":[],,\"b\":\"c\",}");
  TJSONPair alone(u"k", new TJSONArray());
  EXPECT_EQ(alone.EstimatedByteSize(), 8 + 1 + 2);
  EXPECT_EQ(write(alone).bytes, "\"k\":[]");
}

TEST(JsonWriters, ToBytesChecksItsBuffer) {
  TJSONObject one;
  one.AddPair(u"a", new TJSONNumber(1));
  std::vector<uint8_t> buffer(3 + 12, '#');
  // The result is the end offset and not a length: 3 skipped bytes and 7 written ones.
  EXPECT_EQ(one.ToBytes(buffer, 3), 10);
  EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + 10), "###{\"a\":1}");

  std::vector<uint8_t> short_buffer(14, '#');  // one byte short of offset + estimate
  EXPECT_THROW(one.ToBytes(short_buffer, 3), TJSONException);
  // The 7 bytes would have fitted, yet the call goes by the estimate of 12 and raises before it
  // writes anything.
  EXPECT_EQ(std::string(short_buffer.begin(), short_buffer.end()), std::string(14, '#'));
  EXPECT_THROW(one.ToBytes(buffer, -1), TJSONException);

  // An estimate beyond the 32-bit offsets raises instead of wrapping: one
  // string of 1 Mi characters, held 400 times without being owned.
  TJSONString big(std::u16string(1 << 20, u'x'));
  // Without this the array would delete an object on the stack, and once for each of its 400
  // entries.
  big.SetOwned(false);
  TJSONArray many;
  for (int i = 0; i < 400; ++i) many.AddElement(&big);
  // Each entry counts 6 * 1048576 + 2 = 6291458 bytes, so 400 of them pass 2516000000, while the
  // 32-bit limit is 2147483647.
  EXPECT_GT(many.EstimatedByteSize(), std::numeric_limits<int32_t>::max());
  EXPECT_THROW(many.ToBytes(buffer, 0), TJSONException);
}

TEST(JsonObject, AddPairGetAndRemove) {
  TJSONObject o;
  TJSONNumber kept(1);
  o.AddPair(u"a", u"");            // empty text: nothing
  o.AddPair(u"", &kept);           // empty name: nothing, the caller keeps the value
  o.AddPair(static_cast<TJSONPair*>(nullptr));
  TJSONString name(u"b");
  // A name without a value is refused as well, so both stack objects stay with the test; an object
  // that kept them would free them at its end.
  o.AddPair(&name, nullptr);
  EXPECT_EQ(o.Size(), 0);

  o.AddPair(u"b", u"first").AddPair(u"a", new TJSONNumber(2)).AddPair(u"b", u"second");
  o.AddPair(new TJSONPair(new TJSONString(u"c"), new TJSONTrue()));
  EXPECT_EQ(json_text(&o), "{\"b\":\"first\",\"a\":2,\"b\":\"second\",\"c\":true}");
  EXPECT_EQ(o.Get(u"b")->JsonValue()->Value(), u"first");
  EXPECT_EQ(o.GetValue(u"B"), nullptr);  // case-sensitive
  EXPECT_EQ(o.Get(3)->JsonString()->Value(), u"c");
  // A position outside the list gives nil at either end and does not raise.
  EXPECT_EQ(o.Get(4), nullptr);
  EXPECT_EQ(o.Get(-1), nullptr);

  EXPECT_EQ(o.RemovePair(u"x"), nullptr);
  // Of the two pairs named b the first is taken, and the order of the others stays.
  std::unique_ptr<TJSONPair> removed = o.RemovePair(u"b");  // ours now; freed once
  EXPECT_EQ(removed->JsonValue()->Value(), u"first");
  EXPECT_EQ(json_text(&o), "{\"a\":2,\"b\":\"second\",\"c\":true}");
}

TEST(JsonObject, OrderSurvivesClone) {
  TJSONObject o;
  o.AddPair(u"b", u"1").AddPair(u"a", new TJSONArray(new TJSONNull(), new TJSONNumber(int64_t{1} << 40)));
  std::unique_ptr<TJSONObject> copy = o.Clone();
  EXPECT_EQ(json_text(copy.get()), "{\"b\":\"1\",\"a\":[null,1099511627776]}");
  EXPECT_TRUE(copy->GetOwned());
  EXPECT_NE(copy->Get(0), o.Get(0));
  // The source is a temporary that is gone after this statement, so the copy has to carry the null
  // state itself, which is not the same as an empty text.
  std::unique_ptr<TJSONValue> null_copy = TJSONString().Clone();
  EXPECT_TRUE(null_copy->Null());
}

TEST(JsonArray, AddGetRemoveAndEnumerate) {
  TJSONArray a(u"x", u"y");
  // The casts choose the overload. A nil object is stored as a JSON null, while a nil array and a
  // nil element add nothing, hence four elements and not six.
  a.Add(static_cast<TJSONObject*>(nullptr)).Add(static_cast<TJSONArray*>(nullptr)).Add(int32_t{7});
  a.AddElement(nullptr);
  EXPECT_EQ(json_text(&a), "[\"x\",\"y\",null,7]");
  EXPECT_EQ(a.Get(4), nullptr);
  EXPECT_EQ(a.Remove(4), nullptr);
  EXPECT_EQ(a.Remove(1)->Value(), u"y");

  std::vector<std::string> seen;
  for (TJSONArrayEnumerator e = a.GetEnumerator(); e.MoveNext();) seen.push_back(json_text(e.Current()));
  EXPECT_EQ(seen, (std::vector<std::string>{"\"x\"", "null", "7"}));
  seen.clear();
  for (TJSONValue* v : a) seen.push_back(json_text(v));
  EXPECT_EQ(seen, (std::vector<std::string>{"\"x\"", "null", "7"}));

  TJSONObject o;
  o.AddPair(u"a", u"1").AddPair(u"b", u"2").AddPair(u"c", u"3");
  std::u16string names;
  // The enumerator starts before the first pair, so MoveNext has to come before Current. Once at
  // the end it keeps answering false.
  TJSONPairEnumerator e = o.GetEnumerator();
  while (e.MoveNext()) names += e.Current()->JsonString()->Value();
  EXPECT_FALSE(e.MoveNext());
  EXPECT_EQ(names, u"abc");
  EXPECT_FALSE(TJSONObject().GetEnumerator().MoveNext());
}

TEST(JsonOwnership, UnownedChildrenOutliveTheirContainer) {
  TJSONString kept(u"kept");
  kept.SetOwned(false);
  TJSONPair kept_pair(u"p", u"v");
  kept_pair.SetOwned(false);
  {
    TJSONArray a;
    a.AddElement(&kept);
    TJSONObject o;
    o.AddPair(&kept_pair);
    // The pair is owned and dies with o, but its value is kept, which the array holds too. Neither
    // may free it when the block ends.
    auto* inner = new TJSONPair(u"q", &kept);
    o.AddPair(inner);
  }
  EXPECT_EQ(kept.Value(), u"kept");
  EXPECT_EQ(json_text(&kept_pair), "\"p\":\"v\"");

  // The setters ignore nil and leave what they replace to the caller.
  TJSONPair pair(u"n", u"v");
  // Until the second SetJsonString call, the pair and old_name point to the same string. After it
  // the pair has let go and old_name alone frees it.
  std::unique_ptr<TJSONString> old_name(pair.JsonString());
  pair.SetJsonString(nullptr);
  EXPECT_EQ(pair.JsonString(), old_name.get());
  pair.SetJsonString(new TJSONString(u"m"));
  EXPECT_EQ(json_text(&pair), "\"m\":\"v\"");
}

TEST(JsonTree, DeepTreesBuiltThroughTheApi) {
  // Far deeper than any parse allows: written, sized, copied and freed
  // without recursion.
  constexpr int kDepth = 100000;
  auto root = std::make_unique<TJSONArray>();
  TJSONArray* innermost = root.get();
  // Starts at 1 because root is the first of the kDepth arrays.
  for (int i = 1; i < kDepth; ++i) {
    auto* next = new TJSONArray();
    innermost->AddElement(next);
    innermost = next;
  }
  innermost->Add(u"end");
  const std::string expected = std::string(kDepth, '[') + "\"end\"" + std::string(kDepth, ']');
  // Two brackets per level and 20 for the string end, three characters at six bytes plus quotes:
  // 200020.
  EXPECT_EQ(root->EstimatedByteSize(), 2 * kDepth + 6 * 3 + 2);
  const Written w = write(*root);
  EXPECT_EQ(w.bytes, expected);
  EXPECT_EQ(w.text, expected);
  std::unique_ptr<TJSONArray> copy = root->Clone();
  // The original goes before the copy is read, which shows that the two share no node.
  root.reset();
  EXPECT_EQ(json_text(copy.get()), expected);

  TJSONObject objects;
  TJSONObject* last = &objects;
  for (int i = 0; i < kDepth; ++i) {
    auto* next = new TJSONObject();
    last->AddPair(u"a", next);
    last = next;
  }
  EXPECT_EQ(objects.Clone()->EstimatedByteSize(), objects.EstimatedByteSize());
}

TEST(JsonPair, MissingPartsWriteNothing) {
  TJSONObject o;
  o.AddPair(new TJSONPair());
  o.AddPair(u"a", u"1");
  // The comma depends on a pair's place and not on its content, so the empty first pair still has
  // one after it.
  EXPECT_EQ(write(o).bytes, "{,\"a\":\"1\"}");
  EXPECT_EQ(write(o).text, "{,\"a\":\"1\"}");
}

namespace {

// Replaces the default format settings for one test.
struct ScopedFormatSettings {
  explicit ScopedFormatSettings(const std::u16string& locale) {
    SetDefaultFormatSettings(TFormatSettings::FromLocaleName(locale));
  }
  // Nothing is saved on entry, so the settings go back to the reset state and not to those of an
  // enclosing scope.
  ~ScopedFormatSettings() { ResetDefaultFormatSettings(); }
};

// The reference points into the value passed in. With as_number(parse_json(text)).Value() the
// temporary lasts until the whole expression ends. A value of another kind throws, which fails the
// test instead of following a nil pointer.
TJSONNumber& as_number(const std::unique_ptr<TJSONValue>& value) {
  auto* number = dynamic_cast<TJSONNumber*>(value.get());
  if (!number) throw std::runtime_error("no number");
  return *number;
}

}  // namespace

TEST(JsonNumber, CreatedTexts) {
  EXPECT_EQ(TJSONNumber(42).ToString(), u"42");
  EXPECT_EQ(TJSONNumber(42).Value(), u"42");
  // Written as a subtraction because 9223372036854775808 without its sign does not fit 64 bits.
  EXPECT_EQ(TJSONNumber(int64_t{-9223372036854775807} - 1).ToString(), u"-9223372036854775808");
  EXPECT_EQ(TJSONNumber(1.5).ToString(), u"1.5");
  EXPECT_EQ(TJSONNumber(0.1 + 0.2).ToString(), u"0.3");  // 15 significant digits
  EXPECT_EQ(TJSONNumber(1e20).ToString(), u"1E20");
  EXPECT_EQ(TJSONNumber().ToString(), u"");
  // A number without text writes nothing, yet it does not count as a JSON null.
  EXPECT_FALSE(TJSONNumber().Null());
}

TEST(JsonNumber, ValueFollowsTheTextRules) {
  // The decimal comma tells the two readings apart: the JSON text stays 1.5 while Value gives 1,5.
  ScopedFormatSettings german(u"de-DE");
  struct Case {
    std::string text;
    std::u16string value;
  };
  const std::vector<Case> cases = {
      {"1.5", u"1,5"},
      {"2.50", u"2,5"},
      {"12345678901", u"12345678901"},     // 11 characters: read as a double, 15 digits suffice
      {"123456789012", u"123456789012"},   // 12 characters: read as a 64-bit integer
      {"-9223372036854775808", u"-9223372036854775808"},
      {"1.5e-3", u"0,0015"},
      {"-0", u"0"},
  };
  for (const Case& c : cases) EXPECT_EQ(as_number(parse_json(c.text)).Value(), c.value) << c.text;
  // The first two texts have 12 or more characters and are read as 64-bit integers: one is too
  // large, the other has an exponent. The third is a lone minus sign inside an array.
  for (const char* text : {"100000000000000000000", "12345678901e3", "[-]"}) {
    auto value = parse_json(text);
    TJSONValue* number = dynamic_cast<TJSONArray*>(value.get()) ? static_cast<TJSONArray&>(*value).Get(0) : value.get();
    EXPECT_THROW(number->Value(), EConvertError) << text;
  }
  // Value raises for this text, but AsDouble reads it directly and has the range.
  EXPECT_EQ(as_number(parse_json("100000000000000000000")).AsDouble(), 1e20);
}

TEST(JsonNumber, IntegerAndFloatReaders) {
  EXPECT_EQ(as_number(parse_json("-2147483648")).AsInt(), std::numeric_limits<int32_t>::min());
  // One above the largest 32-bit integer; it raises and does not wrap to a negative number.
  EXPECT_THROW(as_number(parse_json("2147483648")).AsInt(), EConvertError);
  EXPECT_EQ(as_number(parse_json("2147483648")).AsInt64(), 2147483648);
  EXPECT_THROW(as_number(parse_json("1.5")).AsInt64(), EConvertError);
  EXPECT_EQ(as_number(parse_json("2E+10")).AsDouble(), 2e10);
  // The largest double is about 1.8e308; beyond it the reader raises and does not return infinity.
  EXPECT_THROW(as_number(parse_json("1e999")).AsDouble(), EConvertError);
}

TEST(JsonNumber, NotFiniteWritesNull) {
  for (double value : {std::nan(""), std::numeric_limits<double>::infinity(),
                       -std::numeric_limits<double>::infinity()}) {
    TJSONArray a;
    a.Add(value);
    const Written w = write(a);
    EXPECT_EQ(w.bytes, "[null]");
    EXPECT_EQ(w.text, "[null]");
    // Only the written form is null. In memory the element remains a number, whose Value and
    // AsDouble raise.
    EXPECT_FALSE(a.Get(0)->Null());
    EXPECT_THROW(a.Get(0)->Value(), EConvertError);
    EXPECT_THROW(static_cast<TJSONNumber*>(a.Get(0))->AsDouble(), EConvertError);
    // Written and loaded again, the place holds a JSON null.
    EXPECT_TRUE(static_cast<TJSONArray&>(*parse_json(w.bytes)).Get(0)->Null());
  }
}
