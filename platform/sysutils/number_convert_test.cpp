/*
 * Checks number reading and writing with tables of inputs and expected results, and compares real
 * reading with the C library's strtod over many generated texts. Wherever format settings matter
 * they are built from the invariant set or the separator is passed directly, so the default
 * settings have no influence. The tables compare a value only where the reading is meant to
 * succeed.
 */
#include "platform/sysutils/number_convert.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/rtl/exception.h"
#include "platform/text/text_convert.h"
#include "testing/utf16_test_util.h"

namespace {

using vx::test::u8;

TFormatSettings with_decimal(char16_t decimal) {
  TFormatSettings fs = TFormatSettings::Invariant();
  fs.DecimalSeparator = decimal;
  return fs;
}

TEST(TryStrToFloat, UsesOnlyTheGivenDecimalSeparator) {
  struct Case {
    std::u16string text;
    char16_t decimal;
    bool ok;
    double value;
  };
  // The pairs show the limits of the syntax: "1.5" fails under ',' because the point is left over,
  // and "1e-400" underflows to 0 while "1e400" is refused.
  const Case cases[] = {
      {u"1.5", u'.', true, 1.5},      {u"1,5", u',', true, 1.5},   {u"1.5", u',', false, 0},
      {u" -2,5e1 ", u',', true, -25}, {u"1,000.5", u'.', false, 0}, {u"", u'.', false, 0},
      {u"e5", u'.', false, 0},        {u"5e", u'.', false, 0},     {u".5", u'.', true, 0.5},
      {u"5.", u'.', true, 5},         {u".", u'.', false, 0},      {u"1e-400", u'.', true, 0},
      {u"1e400", u'.', false, 0},     {u"+7", u'.', true, 7},      {u"0.1", u'.', true, 0.1},
  };
  for (const Case& c : cases) {
    double v = 0;
    EXPECT_EQ(TryStrToFloat(c.text, v, with_decimal(c.decimal)), c.ok) << u8(c.text);
    if (c.ok) {
      EXPECT_EQ(v, c.value) << u8(c.text);
    }
  }
  EXPECT_THROW(StrToFloat(u"abc", TFormatSettings::Invariant()), EConvertError);
}

// Short decimals take a way of their own; every text, short or long, reads
// as strtod reads it, bit for bit and with the sign of a zero.
TEST(TryStrToFloat, ReadsAsStrtod) {
  // Chosen around the edges of the short way: 15 digits against 16, and powers of ten of 22
  // against 23 in both directions. 9007199254740993 is 2^53 + 1, which no double holds, so it must
  // be rounded.
  std::vector<std::string> texts = {"0",     "-0",    "0.000", "9.95",     "19.90",    "0.1",  "123456789012345",
                                    "1234567890123456", "1e22", "1e23",    "1e-22",    "1e-23", "-7.5e-3",
                                    "0.30000000000000004", "9007199254740993", "2.2250738585072014e-308"};
  // The fixed seed gives the same texts on each run, so a failure can be repeated.
  std::mt19937_64 random(61);
  for (int i = 0; i < 20000; ++i) {
    // The remainder is taken before the shift: a number below 10^16 loses 0 to 39 bits, which
    // spreads the lengths from 16 digits down to five or fewer.
    std::string text = (i % 3 == 0 ? "-" : "") + std::to_string(random() % 10'000'000'000'000'000ULL >> (i % 40));
    // The min keeps the point from going before the first character, so a minus sign stays in
    // front; an offset of 0 puts the point at the end, as in "5.".
    if (i % 2) text.insert(text.size() - std::min<size_t>(text.size() - 1, i % 9), ".");
    if (i % 5 == 0) text += "e" + std::to_string(static_cast<int>(random() % 60) - 30);
    texts.push_back(text);
  }
  for (const std::string& text : texts) {
    double value = 0;
    ASSERT_TRUE(vx::try_text_to_float(vx::utf8_to_utf16(text), u'.', value)) << text;
    // strtod follows the process locale, so this comparison needs one whose decimal point is '.'.
    const double expected = std::strtod(text.c_str(), nullptr);
    // Compares the bytes because == would take 0.0 and -0.0 as equal.
    EXPECT_EQ(std::memcmp(&value, &expected, sizeof value), 0) << text << ": " << value << " / " << expected;
  }
}

TEST(TryStrToCurr, RoundsToFourDecimalsTiesToEven) {
  struct Case {
    std::u16string text;
    bool ok;
    int64_t scaled;
  };
  // "0.00015" is 1.5 units of the last place and ties up to 2, "-0.00005" ties down to 0, and
  // "0.000051" lies just above the half and gives 1. The long values sit at and one past the ends
  // of int64_t.
  const Case cases[] = {
      {u"1.5", true, 15000},          {u"-0.00005", true, 0},       {u"0.00015", true, 2},
      {u"0.000051", true, 1},         {u"1e2", true, 1000000},      {u"922337203685477.5807", true, INT64_MAX},
      {u"-922337203685477.5808", true, INT64_MIN}, {u"922337203685477.5808", false, 0}, {u"x", false, 0},
      {u"0.00000001", true, 0},
  };
  for (const Case& c : cases) {
    Currency v;
    EXPECT_EQ(TryStrToCurr(c.text, v, TFormatSettings::Invariant()), c.ok) << u8(c.text);
    if (c.ok) {
      EXPECT_EQ(v.Scaled, c.scaled) << u8(c.text);
    }
  }
}

TEST(FloatToStr, ShortestTextOfFifteenDigits) {
  struct Case {
    double value;
    std::u16string text;
  };
  // Both switches of notation are covered: 0.0001 is still written out and 0.00001 is not,
  // 123456789012345 is and 1e15 is not.
  const Case cases[] = {{0, u"0"},          {1.5, u"1.5"},     {-1.5, u"-1.5"},      {100, u"100"},
                        {0.0001, u"0.0001"}, {0.00001, u"1E-5"}, {1e20, u"1E20"},      {1.5e-7, u"1.5E-7"},
                        {0.1, u"0.1"},      {1.0 / 3, u"0.333333333333333"}, {123456789012345.0, u"123456789012345"},
                        {1e15, u"1E15"},    {NAN, u"NAN"},     {-INFINITY, u"-INF"}};
  for (const Case& c : cases) EXPECT_EQ(FloatToStr(c.value, TFormatSettings::Invariant()), c.text) << c.value;
  EXPECT_EQ(FloatToStr(2.25, with_decimal(u',')), u"2,25");
}

TEST(TryStrToInt64, DecimalAndHexForms) {
  struct Case {
    std::u16string text;
    bool ok;
    int64_t value;
  };
  // Hexadecimal digits are a magnitude, not a bit pattern: "$8000000000000000" is 2^63 and fails
  // instead of reading as INT64_MIN. A prefix or sign without digits fails too.
  const Case cases[] = {
      {u"42", true, 42},        {u"  -42", true, -42},  {u"42 ", false, 0},   {u"$ff", true, 255},
      {u"0xFF", true, 255},     {u"x1a", true, 26},     {u"-$10", true, -16}, {u"$", false, 0},
      {u"0x", false, 0},        {u"", false, 0},        {u"+", false, 0},     {u"1g", false, 0},
      {u"9223372036854775807", true, INT64_MAX},        {u"9223372036854775808", false, 0},
      {u"-9223372036854775808", true, INT64_MIN},       {u"$7FFFFFFFFFFFFFFF", true, INT64_MAX},
      {u"$8000000000000000", false, 0},                 {u"0", true, 0},
  };
  for (const Case& c : cases) {
    int64_t v = 0;
    EXPECT_EQ(TryStrToInt64(c.text, v), c.ok) << u8(c.text);
    if (c.ok) {
      EXPECT_EQ(v, c.value) << u8(c.text);
    }
  }
  EXPECT_THROW(StrToInt64(u"12a"), EConvertError);
}

}  // namespace
