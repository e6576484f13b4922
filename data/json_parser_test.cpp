/*
 * Feeds short JSON texts to the parsing entry points and to the byte reader, and checks the
 * resulting tree, the returned offset or the raised message. Tables of input and expected text go
 * through one helper that compares the text form of the parsed tree, while offsets are checked by
 * calling Parse on an object directly. Several expectations pin leniencies of the parser, such as
 * missing commas and unchecked hex digits, so making the parser stricter breaks them. The tests
 * share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/json_byte_reader.h"
#include "data/json_containers.h"
#include "data/json_test_util.h"

namespace {

struct Case {
  std::string input;
  std::string expected;  // the text form of the result, "<nil>" for none
};

// EXPECT_EQ does not stop the loop, so one run reports each failing case. The parsed tree is a
// temporary that lives until the comparison is done.
void expect_parses(const std::vector<Case>& cases) {
  for (const Case& c : cases) EXPECT_EQ(json_text(parse_json(c.input).get()), c.expected) << "input: " << c.input;
}

// Wraps inner in depth pairs of open and close: "[" and "]" around an empty inner at depth 2 give
// [[]].
std::string nested(const std::string& open, const std::string& inner, const std::string& close, int depth) {
  std::string text;
  for (int i = 0; i < depth; ++i) text += open;
  text += inner;
  for (int i = 0; i < depth; ++i) text += close;
  return text;
}

}  // namespace

// A missing comma passes in objects because the member loop simply starts again on anything but
// "}". An array demands a comma or "]" after each value, so [1 2] fails at the 2.
TEST(JsonParser, ContainersAndSeparators) {
  expect_parses({
      {"{}", "{}"},
      {"{ }", "{}"},
      {"[]", "[]"},
      {"[ ]", "<nil>"},  // blanks between the brackets make the value step fail
      {"{\"a\":1 \"b\":2}", "{\"a\":1,\"b\":2}"},  // members need no comma
      {"{\"a\":1,}", "<nil>"},
      {"{,\"a\":1}", "<nil>"},
      {"[1 2]", "<nil>"},
      {"[1,]", "<nil>"},
      {"[1,,2]", "<nil>"},
      {" \t{ \"a\" : [ true , false,null ] }", "{\"a\":[true,false,null]}"},
      {"{\"a\":1,\"a\":2}", "{\"a\":1,\"a\":2}"},  // duplicate names are kept
      {"{\"a\":{}}", "{\"a\":{}}"},
      {"[[],{}]", "[[],{}]"},
  });
}

// Containers consume the blanks behind their closing bracket, scalars stop right behind their last
// character. So "1 " yields offset 1 against an end of 2 and is refused. Leading blanks are
// skipped before the value step and suit both.
TEST(JsonParser, OnlyContainersTakeTrailingBlanks) {
  expect_parses({
      {"{} \r\n", "{}"},
      {"[1]\n\n", "[1]"},
      {"\"x\" ", "<nil>"},
      {"1 ", "<nil>"},
      {"true ", "<nil>"},
      {"  \"x\"", "\"x\""},
  });
}

// The literals stop at the length check: "tru" has three units left, but "true" needs more than
// three.
TEST(JsonParser, UnfinishedInputGivesNil) {
  // Each buffer ends exactly with the data; the sanitizers catch reads behind it.
  for (const char* input : {"[", "{", "{\"a\"", "{\"a\":", "{\"a\":1,", "[1,", "\"abc", "\"ab\\", "\"\\u00",
                            "tru", "nul", "fals", "", "   "})
    EXPECT_EQ(parse_json(input), nullptr) << input;
}

// The comparison is case-sensitive. In "truex" the literal itself succeeds at offset 4, and the
// value is dropped because the input ends at 5.
TEST(JsonParser, LiteralsMustBeSpelledOut) {
  expect_parses({
      {"true", "true"},
      {"false", "false"},
      {"null", "null"},
      {"[true,false,null]", "[true,false,null]"},
      {"trUe", "<nil>"},
      {"nulL", "<nil>"},
      {"[falsE]", "<nil>"},
      {"truex", "<nil>"},
  });
}

// A minus sign at the very end fails, but in [-] the reader still holds the bracket, so the number
// step runs through its optional parts and keeps "-" as the text.
TEST(JsonParser, NumbersKeepTheirText) {
  expect_parses({
      {"0", "0"},
      {"-0", "-0"},
      {"10", "10"},
      {"1.5e-3", "1.5e-3"},
      {"2E+10", "2E+10"},
      {"[-12.50E7]", "[-12.50E7]"},
      {"007", "<nil>"},
      {"1.", "<nil>"},
      {"1.e3", "<nil>"},
      {"1e", "<nil>"},
      {"1e+", "<nil>"},
      {"-", "<nil>"},
      {".5", "<nil>"},
      // The integer digits may be missing after a minus sign.
      {"[-]", "[-]"},
      {"[-.123]", "[-.123]"},
      {"[-e5]", "[-e5]"},
  });
}

// The number step returns a fixed -1 here instead of the negated offset, which would be -6, and
// the member and object steps pass it on unchanged.
TEST(JsonParser, LoneMinusStepReturnsMinusOne) {
  TJSONObject object;
  const std::vector<uint8_t> data = json_bytes("{\"a\":-");
  EXPECT_EQ(object.Parse(data, 0), -1);
}

TEST(JsonParser, StringEscapes) {
  struct Escape {
    std::string input;
    std::u16string value;
  };
  const std::vector<Escape> cases = {
      {"\"\\u0041\"", u"A"},
      {"\"\\\"\\\\\\/\\b\\f\\n\\r\\t\"", u"\"\\/\b\f\n\r\t"},
      {"\"\\uqqqq\"", u"\uBBBA"},  // the digits are not validated
      {"\"\\uD83D\\uDE00\"", u"\U0001F600"},
      {"\"a\tb\"", u"a\tb"},  // unescaped control characters stand for themselves
  };
  for (const Escape& c : cases) {
    auto value = parse_json(c.input);
    // Ends the test on a null result, since the next line dereferences it.
    ASSERT_NE(value, nullptr) << c.input;
    EXPECT_EQ(value->Value(), c.value) << c.input;
  }
  EXPECT_EQ(parse_json("\"\\x\""), nullptr);
  // Behind the u only 1, 2 and the quotation mark remain, and the step needs at least four units.
  EXPECT_EQ(parse_json("\"\\u12\""), nullptr);
}

// Characters above "F" fall under the lower-case rule, so "G" gives 71 - 87 = -16. A blank takes
// the digit rule, 32 - 48 = -16.
TEST(JsonParser, HexToDecimalDoesNotValidate) {
  const std::vector<std::pair<uint8_t, int32_t>> cases = {
      {'0', 0}, {'9', 9}, {'A', 10}, {'F', 15}, {'a', 10}, {'f', 15}, {'q', 26}, {'G', -16}, {' ', -16}};
  for (auto [digit, value] : cases) EXPECT_EQ(TJSONObject::HexToDecimal(digit), value) << digit;
}

TEST(JsonParser, NestingIsLimitedTo512Levels) {
  EXPECT_NE(parse_json(nested("[", "", "]", 512)), nullptr);
  EXPECT_EQ(parse_json(nested("[", "", "]", 513)), nullptr);
  EXPECT_NE(parse_json(nested("{\"a\":", "1", "}", 512)), nullptr);
  EXPECT_EQ(parse_json(nested("{\"a\":", "1", "}", 513)), nullptr);
  EXPECT_EQ(parse_json(nested("[", "{}", "]", 512)), nullptr);  // the object is level 513
  // The parse gives up at the 513th bracket, so the recursion depth does not grow with the input.
  EXPECT_EQ(parse_json(std::string(100000, '[')), nullptr);

  // The object that Parse fills is level 1; the error is at the 513th level's bracket.
  const std::string ok = nested("{\"a\":", "1", "}", 512);
  const std::string deep = "{\"a\":" + nested("[", "", "]", 512) + "}";
  TJSONObject first, second;
  EXPECT_EQ(first.Parse(json_bytes(ok), 0), static_cast<int32_t>(ok.size()));
  // The first bracket is at offset 5 and opens level 2, so the 512th one, 511 bytes further on,
  // would open level 513.
  EXPECT_EQ(second.Parse(json_bytes(deep), 0), -(5 + 511));
}

TEST(JsonParser, ParseFillsTheObject) {
  TJSONObject object;
  object.AddPair(u"first", u"x");
  const std::vector<uint8_t> data = json_bytes("{\"a\":1}");
  // Parse adds to the object instead of clearing it, so the pair added before comes first in the
  // text below.
  EXPECT_EQ(object.Parse(data, 0), 7);
  EXPECT_EQ(json_text(&object), "{\"first\":\"x\",\"a\":1}");

  TJSONObject trailing;
  EXPECT_EQ(trailing.Parse(json_bytes("{\"a\":1}x"), 0), -7);
  // The range ends before the x, and the overload with a Count returns the plain end offset
  // without judging what follows.
  EXPECT_EQ(trailing.Parse(json_bytes("{\"a\":1}  x"), 0, 9), 9);  // blanks behind the object are consumed

  TJSONObject refused;
  EXPECT_EQ(refused.Parse({}, 0), -1);
  EXPECT_EQ(refused.Parse(data, -1), -1);
  // A start equal to the end is refused up front, before a reader is made.
  EXPECT_EQ(refused.Parse(data, 7, 7), -1);
  EXPECT_EQ(refused.Parse(json_bytes("[1]"), 0), 0);  // no object at offset 0
  // The name ends at 4 and the blank is skipped, so the missing colon is noticed at 5.
  EXPECT_EQ(refused.Parse(json_bytes("{\"a\" 1}"), 0), -5);
}

// A multi-byte character after a complete value is trailing text, as an
// ASCII one is; the UTF-8 reader must not count it as read.
TEST(JsonParser, TrailingMultiByteCharacterIsTrailingText) {
  // The tails take one to four bytes. The expected -7 is the same for all of them because the
  // offset must stay at the tail's first byte.
  for (const std::string tail : {"a", "\xC3\xA4", "\xE2\x82\xAC", "\xCD\xBA", "\xF0\x9F\x98\x80"}) {
    for (const std::string value : {"-", "-1", "1.5", "{}", "[1]", "\"s\"", "true"}) {
      SCOPED_TRACE(value + tail);
      EXPECT_EQ(parse_json(value + tail), nullptr);
    }
    EXPECT_EQ(parse_json("[-" + tail + "]"), nullptr);
    TJSONObject object;
    EXPECT_EQ(object.Parse(json_bytes("{\"a\":1}" + tail), 0), -7) << tail;
  }
  // Inside strings and before a closing bracket the characters are read.
  expect_parses({{"[\"\xC3\xA4\"]", "[\"\\u00E4\"]"}, {"{\"\xE2\x82\xAC\":-1}", "{\"\\u20AC\":-1}"}});
}

namespace {

std::u16string utf8_string_value(const std::string& inner, bool utf8) {
  auto value = parse_json("\"" + inner + "\"", utf8);
  return value ? value->Value() : u"<nil>";
}

// No closing quotation mark is added, so a case can end in the middle of a sequence. Exceptions of
// other types pass through and fail the test.
std::u16string reader_error(const std::string& inner) {
  try {
    parse_json("\"" + inner, true);
  } catch (const TJSONException& e) {
    return e.Message();
  }
  return u"<no error>";
}

}  // namespace

TEST(JsonByteReader, TranslatesUtf8IntoEscapes) {
  EXPECT_EQ(utf8_string_value("\xC3\xA9", true), u"\u00E9");
  EXPECT_EQ(utf8_string_value("\xF0\x9F\x98\x80", true), u"\xD83D\xDE00");
  // The literal is split because a hex escape takes in all hex digits that follow, so the b would
  // become part of it.
  EXPECT_EQ(utf8_string_value("a\xE2\x82\xAC" "b", true), u"a\u20ACb");
  // Outside UTF-8 mode each byte becomes one unit of its own.
  EXPECT_EQ(utf8_string_value("\xC3\xA9", false), u"\u00C3\u00A9");
  // Overlong forms and encoded surrogates pass.
  EXPECT_EQ(utf8_string_value("\xC0\xAF", true), u"/");
  // The payload bits are 0xD, 0x20 and 0, which make 0xD000 + 0x800 = 0xD800.
  EXPECT_EQ(utf8_string_value("\xED\xA0\x80", true), u"\xD800");
}

TEST(JsonByteReader, InvalidUtf8Raises) {
  const std::u16string too_short = u"UTF8: Auf ein Start-Byte folgen nicht gen\u00FCgend Fortsetzungs-Bytes";
  const std::u16string header = u"UTF8: Typ kann aus dem Header-Byte nicht ermittelt werden";
  // Messages are compared in full, so a change of wording breaks these cases. Those without a
  // closing quotation mark end inside the sequence and get the "too short" text.
  const std::vector<std::pair<std::string, std::u16string>> cases = {
      {"\xC3" "A\"", u"UTF8: Unerwartetes Fortsetzungs-Byte in 2-Byte UTF8"},
      {"\xE2\x82" "A\"", u"UTF8: Unerwartetes Fortsetzungs-Byte in 3-Byte UTF8"},
      {"\xF0\x9F\x98" "A\"", u"UTF8: Unerwartetes Fortsetzungs-Byte in 4-Byte UTF8"},
      {"\xC3", too_short},
      {"\xE2\x82", too_short},
      {"\xF0\x9F\x98", too_short},
      {"\x80\"", header},
      {"\xF8\x80\x80\x80\x80\"", header},
  };
  for (const auto& [inner, message] : cases) EXPECT_EQ(reader_error(inner), message) << inner.size();
  // A lone continuation byte outside a string, and nothing checked outside UTF-8 mode.
  EXPECT_THROW(parse_json("\x80", true), TJSONException);
  EXPECT_EQ(parse_json("\x80", false), nullptr);
}

TEST(JsonByteReader, ByteOrderMark) {
  const std::string bom = "\xEF\xBB\xBF";
  EXPECT_EQ(parse_json(bom + "{}", false), nullptr);
  EXPECT_EQ(json_text(parse_json(bom + "{}", true).get()), "{}");

  // Parse switches UTF-8 mode on behind a mark.
  TJSONObject object;
  // Offsets count input bytes, not translated units: 3 for the mark, 6 up to the opening quotation
  // mark of the value, 2 for the character and 2 to close.
  EXPECT_EQ(object.Parse(json_bytes(bom + "{\"a\":\"\xC3\xA9\"}"), 0), 13);
  EXPECT_EQ(object.GetValue(u"a")->Value(), u"\u00E9");

  // The mark alone is not skipped.
  const std::vector<uint8_t> mark_only = json_bytes(bom);
  EXPECT_EQ(TJSONByteReader(mark_only, 0, 3).Offset(), 0);
  // One byte behind the mark is enough for the reader to skip it. The temporary buffer lives to
  // the end of the expression, so the reader's view of it holds.
  EXPECT_EQ(TJSONByteReader(json_bytes(bom + " "), 0, 4).Offset(), 3);
  EXPECT_EQ(TJSONByteReader(json_bytes(bom + " "), 0, 4, false).Offset(), 0);
}

// The parse steps peek right after consuming a bracket without asking Empty first. They rely on an
// exhausted reader giving 0, which no step accepts, and keeping its offset.
TEST(JsonByteReader, EmptyReaderNeverReadsBehindTheRange) {
  const std::vector<uint8_t> data = json_bytes("[\xC3\xA9");
  TJSONByteReader reader(data, 0, 1, true);  // the range ends before the sequence
  EXPECT_EQ(reader.ConsumeByte(), '[');
  EXPECT_TRUE(reader.Empty());
  EXPECT_EQ(reader.PeekByte(), 0);
  EXPECT_EQ(reader.ConsumeByte(), 0);
  EXPECT_EQ(reader.Offset(), 1);
  EXPECT_FALSE(reader.HasMore(0));
}

TEST(JsonParser, EntryPointsAndRanges) {
  const std::vector<uint8_t> data = json_bytes("xx[1] ");
  EXPECT_EQ(json_text(TJSONObject::ParseJSONValue(data, 2, 5, false).get()), "[1]");
  // Without a Count the range runs to the end of the data, and the array step consumes the last
  // blank, reaching 6.
  EXPECT_EQ(json_text(TJSONObject::ParseJSONValue(data, 2, true).get()), "[1]");
  EXPECT_EQ(json_text(TJSONObject::ParseJSONValueUTF8(data, 2, 5).get()), "[1]");
  EXPECT_EQ(json_text(TJSONObject::ParseJSONValueUTF8(data, 2).get()), "[1]");
  EXPECT_EQ(json_text(TJSONObject::ParseJSONValue(std::string("\"\xC3\xA9\"")).get()), "\"\\u00E9\"");
  EXPECT_EQ(json_text(TJSONObject::ParseJSONValue(std::u16string(u"[\"\u00E9\"]")).get()), "[\"\\u00E9\"]");
  // Ranges outside the data give nil.
  EXPECT_EQ(TJSONObject::ParseJSONValue(data, -1, 5, false), nullptr);
  // The data has six bytes, so an end of 7 lies outside it.
  EXPECT_EQ(TJSONObject::ParseJSONValue(data, 2, 7, false), nullptr);
  EXPECT_EQ(TJSONObject::ParseJSONValue(data, 5, 2, false), nullptr);
}
