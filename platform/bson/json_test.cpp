/*
 * Checks JSON in both directions: built values against the exact text they are written as, and
 * parsed text against the expected kinds, values and error positions. Several tests are tables run
 * through one loop, with the JSON text added to the failure message so that the failing row can be
 * found. Round trips join the two halves by parsing written text and comparing the result with the
 * source. ASCII input is widened to UTF-16 where both Parse overloads should agree. The last test
 * goes through files in a temporary directory of its own.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>

#include "platform/bson/bson_print_test_util.h"
#include "platform/bson/bson_value.h"

namespace {

std::u16string widen(std::string_view s) { return std::u16string(s.begin(), s.end()); }

// Covers the spacing, the empty forms and member order in one exact comparison. 5000000000 does
// not fit an Int32, so it takes the 64-bit path.
TEST(JsonWriter, CompactStrictForm) {
  TgoBsonDocument inner;
  TgoBsonDocument d;
  d.Add(u"Id", u"A1").Add(u"n", 42).Add(u"big", int64_t{5000000000}).Add(u"f", 2.5);
  d.Add(u"t", true).Add(u"z", TgoBsonValue()).Add(u"e", inner).Add(u"a", TgoBsonArray{1, 2}).Add(u"ea", TgoBsonArray());
  EXPECT_EQ(d.ToJsonUtf8(),
            "{ \"Id\" : \"A1\", \"n\" : 42, \"big\" : 5000000000, \"f\" : 2.5, \"t\" : true, \"z\" : null, "
            "\"e\" : { }, \"a\" : [1, 2], \"ea\" : [] }");
  // Holds because the written text is pure ASCII, where widening char by char is exact.
  EXPECT_EQ(d.ToJson(), widen(d.ToJsonUtf8()));
  EXPECT_EQ(TgoBsonDocument().ToJsonUtf8(), "{ }");
}

TEST(JsonWriter, StringEscapesGiveAscii) {
  struct Case {
    std::u16string text;
    std::string json;
  };
  // The control character row gives its length, 4, because its text starts with a zero unit that
  // would otherwise end it at once. 0x7f is expected unescaped, and a lone surrogate as a single
  // escape.
  const Case cases[] = {
      {u"plain / slash", "\"plain / slash\""},
      {u"q\"b\\", "\"q\\\"b\\\\\""},
      {u"\b\t\n\f\r", "\"\\b\\t\\n\\f\\r\""},
      {std::u16string(u"\x00\x01\x1f\x7f", 4), "\"\\u0000\\u0001\\u001f\x7f\""},
      {u"\u00e9\u00C4\u20AC", "\"\\u00e9\\u00c4\\u20ac\""},
      {u"\U0001F600", "\"\\ud83d\\ude00\""},
      {u"\xDC00 lone", "\"\\udc00 lone\""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TgoBsonValue(c.text).ToJsonUtf8(), c.json) << c.json;
    // Names take the same escapes, and the text reads back unchanged.
    TgoBsonDocument d;
    d.Add(c.text, c.text);
    EXPECT_EQ(d.ToJsonUtf8(), "{ " + c.json + " : " + c.json + " }");
    EXPECT_EQ(TgoBsonDocument::Parse(d.ToJsonUtf8()), d) << c.json;
    // The same inside longer plain runs, at every offset of the writer's
    // four-unit steps.
    const std::string inner = c.json.substr(1, c.json.size() - 2);
    // With k = 4 the tested text starts on the first unit of the second step of four, with k = 5
    // on its second unit, and so on, so each lane gets a turn.
    for (size_t k = 0; k < 8; ++k) {
      const std::string prefix = std::string("abcdefgh").substr(0, k);
      const std::u16string text = std::u16string(prefix.begin(), prefix.end()) + c.text + u"tail12";
      EXPECT_EQ(TgoBsonValue(text).ToJsonUtf8(), "\"" + prefix + inner + "tail12\"") << c.json << " after " << k;
    }
  }
}

TEST(JsonWriter, Numbers) {
  struct Case {
    TgoBsonValue value;
    std::string json;
  };
  // The smallest int32_t is spelled as a subtraction because the literal 2147483648 does not fit
  // an int. 0.1 + 0.2 is 0.30000000000000004 as a double, which rounds to 0.3 at 15 digits.
  const Case cases[] = {
      {TgoBsonValue(int32_t{-2147483647 - 1}), "-2147483648"},
      {TgoBsonValue(std::numeric_limits<int64_t>::min()), "-9223372036854775808"},
      {TgoBsonValue(1.0), "1.0"},
      {TgoBsonValue(-0.0), "-0.0"},
      {TgoBsonValue(0.1), "0.1"},
      {TgoBsonValue(0.1 + 0.2), "0.3"},  // 15 significant digits
      {TgoBsonValue(123456789012345.0), "123456789012345.0"},
      {TgoBsonValue(1e20), "1e+20"},
      {TgoBsonValue(1.5e-7), "1.5e-07"},
      {TgoBsonValue(std::numeric_limits<double>::quiet_NaN()), "NaN"},
      {TgoBsonValue(std::numeric_limits<double>::infinity()), "Infinity"},
      {TgoBsonValue(-std::numeric_limits<double>::infinity()), "-Infinity"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.value.ToJsonUtf8(), c.json);
    if (c.json != "0.3") {  // the only case whose 15 digits lose the value
      // The NaN row passes only if comparing two TgoBsonValue objects treats NaN as equal to NaN,
      // unlike plain doubles.
      EXPECT_EQ(TgoBsonValue::Parse(c.json), c.value) << c.json;
    }
  }
}

// The bytes ff 00 01 split into the six-bit groups 63, 48, 0 and 1, which base64 writes as "/wAB".
// The string is given its length, 3, because of the zero byte inside. The subtype 0x80 appears as
// two hexadecimal digits.
TEST(JsonWriter, ExtendedForms) {
  TgoBsonDocument d;
  d.Add(u"d", TgoBsonDateTime(int64_t{1719835200250}));
  d.Add(u"o", TgoObjectId::Parse(u"5f3a0000000000000000abcd"));
  d.Add(u"b", TgoBsonBinaryData(std::string("\xff\x00\x01", 3), 0x80));
  d.Add(u"t", TgoBsonTimestamp(7, 9));
  EXPECT_EQ(d.ToJsonUtf8(),
            "{ \"d\" : { \"$date\" : 1719835200250 }, \"o\" : { \"$oid\" : \"5f3a0000000000000000abcd\" }, "
            "\"b\" : { \"$binary\" : \"/wAB\", \"$type\" : \"80\" }, "
            "\"t\" : { \"$timestamp\" : { \"t\" : 7, \"i\" : 9 } } }");
}

TEST(JsonReader, NumberKinds) {
  struct Case {
    std::string json;
    TgoBsonType type;
    double value;
  };
  // The rows sit on both sides of each limit: 2147483647 is the last Int32 and 2147483648 the
  // first Int64, and one past the largest Int64 turns into a Double. The last rows leave the range
  // of a double in both directions.
  const Case cases[] = {
      {"0", TgoBsonType::Int32, 0},
      {"-0", TgoBsonType::Int32, 0},
      {"2147483647", TgoBsonType::Int32, 2147483647.0},
      {"-2147483648", TgoBsonType::Int32, -2147483648.0},
      {"2147483648", TgoBsonType::Int64, 2147483648.0},
      {"-2147483649", TgoBsonType::Int64, -2147483649.0},
      {"9223372036854775807", TgoBsonType::Int64, 9223372036854775807.0},
      {"9223372036854775808", TgoBsonType::Double, 9223372036854775808.0},
      {"1.0", TgoBsonType::Double, 1.0},
      {"1e2", TgoBsonType::Double, 100.0},
      {"-1.5E-3", TgoBsonType::Double, -0.0015},
      {"0.1", TgoBsonType::Double, 0.1},
      {"2.2250738585072014e-308", TgoBsonType::Double, 2.2250738585072014e-308},
      {"1e400", TgoBsonType::Double, std::numeric_limits<double>::infinity()},
      {"-1e400", TgoBsonType::Double, -std::numeric_limits<double>::infinity()},
      {"1e-400", TgoBsonType::Double, 0.0},
  };
  for (const Case& c : cases) {
    const TgoBsonValue v = TgoBsonValue::Parse(c.json);
    EXPECT_EQ(v.BsonType(), c.type) << c.json;
    EXPECT_EQ(v.ToDouble(), c.value) << c.json;
    EXPECT_EQ(TgoBsonValue::Parse(widen(c.json)), v) << c.json;
  }
  // The table compares as doubles, where 9223372036854775807 and 9223372036854775808 are the same
  // number, so the 64-bit limits are compared exactly here.
  EXPECT_EQ(TgoBsonValue::Parse("9223372036854775807").AsInt64(), std::numeric_limits<int64_t>::max());
  EXPECT_EQ(TgoBsonValue::Parse("-9223372036854775808").AsInt64(), std::numeric_limits<int64_t>::min());
}

TEST(JsonReader, StringsFromUtf16AndUtf8) {
  const std::u16string expected = u"a\"\\/\b\f\n\r\t\u00e9\u20ac\U0001F600\xD800x";
  const std::string escaped = R"("a\"\\\/\b\f\n\r\t\u00E9\u20ac\ud83d\ude00\ud800x")";
  EXPECT_EQ(TgoBsonValue::Parse(escaped).AsString(), expected);
  EXPECT_EQ(TgoBsonValue::Parse(widen(escaped)).AsString(), expected);
  // Raw characters: UTF-8 bytes and UTF-16 code units give the same text.
  EXPECT_EQ(TgoBsonValue::Parse("\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\"").AsString(), u"\u00e9\u20ac\U0001F600");
  EXPECT_EQ(TgoBsonValue::Parse(std::u16string(u"\"\u00e9\U0001F600\"")).AsString(), u"\u00e9\U0001F600");
  // Invalid UTF-8 inside a string becomes U+FFFD.
  EXPECT_EQ(TgoBsonValue::Parse("\"a\xFF" "b\"").AsString(), u"a\uFFFDb");
}

TEST(JsonReader, KeepsOrderAndRefusesDuplicateNames) {
  const TgoBsonDocument d = TgoBsonDocument::Parse(R"({"b":1,"a":{"y":[true,false,null],"x":"s"},"B":2.5})");
  // An ASSERT, because the lines below index the elements and make no sense with another count.
  ASSERT_EQ(d.Count(), 3);
  EXPECT_EQ(d.Elements(0).Name, u"b");
  EXPECT_EQ(d.Elements(1).Name, u"a");
  EXPECT_EQ(d.Elements(2).Name, u"B");
  EXPECT_EQ(d[u"a"].AsBsonDocument().Elements(0).Name, u"y");
  EXPECT_EQ(d.ToJsonUtf8(), R"({ "b" : 1, "a" : { "y" : [true, false, null], "x" : "s" }, "B" : 2.5 })");

  // Also in a large object, whose names are looked up through the index.
  std::string big = "{";
  // Leaves the object open after a comma, so that each use can add one last member: k100 is new,
  // while k57 is already among k0 to k99.
  for (int i = 0; i < 100; ++i) big += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
  EXPECT_NO_THROW(TgoBsonDocument::Parse(big + "\"k100\":0}"));
  for (const std::string& dup : {std::string(R"({"a":1,"b":2,"a":3})"), std::string(R"([{"x":{"q":1,"q":1}}])"),
                                 big + "\"k57\":0}"}) {
    try {
      TgoBsonValue::Parse(dup);
      ADD_FAILURE() << dup;
    } catch (const EgoJsonParserError& e) {
      // Any syntax error throws this same type, so the message is checked to show that the
      // duplicate was the cause.
      EXPECT_NE(std::string(e.what()).find("duplicate member name"), std::string::npos) << e.what();
    }
  }
  // Names are case-sensitive: these are not duplicates.
  EXPECT_EQ(TgoBsonDocument::Parse(R"({"a":1,"A":2})").Count(), 2);
}

TEST(JsonReader, ErrorsNameThePosition) {
  struct Case {
    std::string json;
    int32_t line, column;
  };
  const Case cases[] = {
      {"", 1, 1},
      {"   ", 1, 4},
      {"{", 1, 2},
      {"{\"a\":1,}", 1, 8},
      {"[1,]", 1, 4},
      {"[1 2]", 1, 4},
      {"{\"a\" 1}", 1, 6},
      {"{a:1}", 1, 2},
      {"{'a':1}", 1, 2},
      {"01", 1, 2},
      {"1.", 1, 3},
      {".5", 1, 1},
      {"+1", 1, 1},
      {"1e", 1, 3},
      {"-", 1, 2},
      {"tru", 1, 1},
      {"nul", 1, 1},
      {"\"abc", 1, 1},
      {"\"a\\x\"", 1, 4},
      {"\"\\u12\"", 1, 4},
      {"\"\\u12G4\"", 1, 6},
      {"\"a\nb\"", 1, 3},
      {"[1]\n x", 2, 2},
      {"{\"a\":\n  [1,\n   }", 3, 4},
  };
  for (const Case& c : cases) {
    // The rows are ASCII, so bytes and UTF-16 units give the same columns and one expectation
    // serves both.
    for (bool utf16 : {false, true}) {
      try {
        if (utf16)
          TgoBsonValue::Parse(widen(c.json));
        else
          TgoBsonValue::Parse(c.json);
        // Reached only when Parse did not throw, which makes the row a failure.
        ADD_FAILURE() << "parsed: " << c.json;
      } catch (const EgoJsonParserError& e) {
        EXPECT_EQ(e.LineNumber, c.line) << c.json << " -> " << e.what();
        EXPECT_EQ(e.ColumnNumber, c.column) << c.json << " -> " << e.what();
        EXPECT_NE(std::string(e.what()).find("line " + std::to_string(c.line)), std::string::npos) << e.what();
      }
    }
    TgoBsonValue v;
    EXPECT_FALSE(TgoBsonValue::TryParse(c.json, v)) << c.json;
  }
}

TEST(JsonReader, RootKinds) {
  TgoBsonDocument d;
  TgoBsonArray a;
  // Both texts are valid JSON; they are refused only because the root has the wrong kind.
  EXPECT_FALSE(TgoBsonDocument::TryParse("[1]", d));
  EXPECT_FALSE(TgoBsonArray::TryParse("{}", a));
  EXPECT_THROW(TgoBsonDocument::Parse(u"\"x\""), EgoJsonParserError);
  EXPECT_TRUE(TgoBsonArray::TryParse(u" [ 1 , {} ] ", a));
  EXPECT_EQ(a.Count(), 2);
  EXPECT_TRUE(TgoBsonDocument::TryParse(" \r\n\t{ } ", d));
  EXPECT_EQ(TgoBsonValue::Parse(" 17 ").AsInteger(), 17);
  // NaN differs from itself, so an equality check on the double could not pass.
  EXPECT_TRUE(std::isnan(TgoBsonValue::Parse("NaN").AsDouble()));
}

TEST(JsonReader, NestingLimit) {
  for (const char* pair : {"[]", "{}"}) {
    // Builds depth containers around a 1: depth 2 gives "[[1]]" or {"k":{"k":1}}. The pair
    // supplies the closing character.
    auto nested = [&](int depth) {
      std::string s;
      for (int i = 0; i < depth; ++i) s += pair[0] == '[' ? "[" : "{\"k\":";
      s += "1";
      for (int i = 0; i < depth; ++i) s += pair[1];
      return s;
    };
    // The limit itself is still allowed; only one level more is refused.
    EXPECT_NO_THROW(TgoBsonValue::Parse(nested(vx::bson_max_depth))) << pair;
    EXPECT_THROW(TgoBsonValue::Parse(nested(vx::bson_max_depth + 1)), EgoJsonParserError) << pair;
    // Hostile depth fails cleanly instead of exhausting the stack.
    EXPECT_THROW(TgoBsonValue::Parse(std::string(1000000, pair[0])), EgoJsonParserError) << pair;
  }
}

TEST(JsonReader, RoundTripOfBuiltDocument) {
  TgoBsonDocument root;
  root.Add(u"Id", u"0123456789abcdef0123456789abcdef").Add(u"Priority", 5);
  TgoBsonArray fields;
  for (int i = 0; i < 50; ++i) {
    TgoBsonDocument f;
    f.Add(u"Name", u"Feld \u00c4" + std::u16string(1, char16_t(u'a' + i % 26)));
    // The three kinds take turns. The shift by 33 lifts the integers out of the Int32 range, with
    // i = 1 giving 8589934592, so they read back as Int64 and not as a smaller kind.
    f.Add(u"Value", i % 3 == 0 ? TgoBsonValue(i * 1.25) : i % 3 == 1 ? TgoBsonValue(int64_t{i} << 33) : TgoBsonValue(u"x\ty"));
    f.Add(u"Zone", TgoBsonArray{2, 10, 20, 30, 40});
    fields.Add(f);
  }
  root.Add(u"Fields", fields).Add(u"Rows", TgoBsonArray()).Add(u"Blobs", TgoBsonArray());
  const std::string json = root.ToJsonUtf8();
  // The unsigned char matters: with a signed char, bytes from 0x80 up would be negative and pass.
  for (unsigned char c : json) ASSERT_LT(c, 128);
  EXPECT_EQ(TgoBsonDocument::Parse(json), root);
  // Takes the UTF-16 way in and compares text, so the second writing must match the first byte for
  // byte.
  EXPECT_EQ(TgoBsonDocument::Parse(root.ToJson()).ToJsonUtf8(), json);
}

TEST(TgoBsonDocument, LoadFromJsonFile) {
  // The process id in the name keeps test runs going on at the same time out of each other's
  // files.
  const auto dir = std::filesystem::temp_directory_path() / ("vx_bson_test_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto file = dir / "doc.json";
  {
    // The inner block closes the stream, so the text is on disk before the file is loaded.
    std::ofstream out(file, std::ios::binary);
    // The file starts with a UTF-8 byte order mark, which the JSON grammar does not allow, so
    // loading must drop it before parsing.
    out << "\xEF\xBB\xBF{\"name\":\"M\xC3\xBCller\",\"n\":[1]}";
  }
  const TgoBsonDocument d = TgoBsonDocument::LoadFromJsonFile(widen(file.string()));
  EXPECT_EQ(d[u"name"].AsString(), u"M\u00fcller");
  {
    // Opening the same file again empties it, leaving only the cut-off object.
    std::ofstream out(file, std::ios::binary);
    out << "{\"name\":";
  }
  EXPECT_THROW(TgoBsonDocument::LoadFromJsonFile(widen(file.string())), EgoJsonParserError);
  EXPECT_THROW(TgoBsonDocument::LoadFromJsonFile(widen((dir / "missing.json").string())), Exception);
  std::filesystem::remove_all(dir);
}

}  // namespace
