/*
 * Pins down how number texts with unknown separators are read, through the converter's public
 * methods alone. Two tables hold texts that read and texts that fail, and their rows go through
 * both StrToFloat and CheckFloatString. The default of -99 used there is not among the expected
 * numbers, so a fallback cannot pass for a result. Further tests cover negative zero, the range
 * limit and exact currency amounts.
 */
#include "foundation/vx_str_to_float_converter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "platform/rtl/exception.h"
#include "platform/text/text_convert.h"
#include "testing/utf16_test_util.h"

namespace {

using vx::test::u8;

// The reason the analysis gives, or "" when the text reads.
std::u16string reason(const std::u16string& text, bool replace = false) {
  try {
    // The default of 0 plays no part, since a failure raises here.
    TvxStrToFloatConverter::StrToFloat(text, 0, true, replace);
  } catch (const EConvertError& e) {
    return e.Message();
  }
  return u"";
}

TEST(StrToFloatConverter, DecidesTheDecimalSeparatorFromThePositions) {
  struct Case {
    std::u16string text;
    double expected;
    bool replace;
  };
  // 1.234 has one separator and is a fraction, while 1.234.567 repeats it in groups of three and
  // is a whole number. In 1,234.567.89 the repeated dot groups the digits and the comma is the
  // decimal separator.
  const Case cases[] = {
      {u"1.234,56", 1234.56, false},     {u"1,234.56", 1234.56, false},   {u"1 234 567,89", 1234567.89, false},
      {u"1\u2019234.5", 1234.5, false},  {u"1.234", 1.234, false},        {u"1,234", 1.234, false},
      {u"1,2345", 1.2345, false},        {u"1.234.567", 1234567, false},  {u"1,234,567", 1234567, false},
      {u"100.000.000", 100000000, false}, {u"1.234.5", 1234.5, false},    {u"1,234,5", 1234.5, false},
      {u".5", 0.5, false},               {u",5", 0.5, false},             {u"1.234,5-", -1234.5, false},
      {u"-1.234,5", -1234.5, false},     {u"+5", 5, false},               {u"5+", 5, false},
      {u"1,234.567.89", 1.23456789, false}, {u"1.234,567,8", 1.2345678, false}, {u"1O,5", 10.5, true},       {u"S", 5, true},
      {u"  42  ", 42, false},            {u"1'234'567.5", 1234567.5, false}, {u"- 12", -12, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TvxStrToFloatConverter::StrToFloat(c.text, -99, false, c.replace), c.expected) << u8(c.text);
    EXPECT_TRUE(TvxStrToFloatConverter::CheckFloatString(c.text, c.replace)) << u8(c.text);
  }
}

TEST(StrToFloatConverter, LoneMinusIsNegativeZero) {
  // The sign is taken off, the empty rest gets ,0 and the sign returns, so -,0 is converted.
  double v = TvxStrToFloatConverter::StrToFloat(u"-", 7, false, false);
  EXPECT_EQ(v, 0);
  // Negative zero equals 0, so only the sign bit tells them apart.
  EXPECT_TRUE(std::signbit(v));
}

TEST(StrToFloatConverter, SaysWhyATextIsNoNumber) {
  struct Case {
    std::u16string text;
    std::u16string message;
    bool replace;
  };
  // 1,23.45 fails because its distances 2 and 5 differ by 3 and not by 4. In 1O,5 the letter
  // counts as a separator without replacement and stands directly beside the comma.
  const Case cases[] = {
      {u"1.2.3", u"Distance between separators invalid", false},
      {u"1,23.45", u"Distance between separators invalid", false},
      {u"1.", u"Separation char is on the far right", false},
      {u"12%", u"Separation char is on the far right", false},
      {u"1 000", u"Invalid decimal separator:   in FloatStr", false},
      {u"1a2", u"Invalid decimal separator: a in FloatStr", false},
      {u"1_234,5", u"Invalid thousand separator: _ in FloatStr", false},
      {u"", u"FloatStr is empty", false},
      {u"   ", u"FloatStr is empty", false},
      {u"1O,5", u"Distance between separators invalid", false},
      {u"S", u"Separation char is on the far right", false},
      {u"1.234,567.890,5", u"Thousand separator differs from previous thousand separator", false},
      {u",234.5", u"Separation char is on the far left", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(reason(c.text, c.replace), c.message) << u8(c.text);
    EXPECT_EQ(TvxStrToFloatConverter::StrToFloat(c.text, -99, false, c.replace), -99) << u8(c.text);
    EXPECT_FALSE(TvxStrToFloatConverter::CheckFloatString(c.text, c.replace)) << u8(c.text);
  }
}

TEST(StrToFloatConverter, NumberBeyondTheRangeFailsTheConversion) {
  // One comma with a digit after it is a valid layout, so the failure comes from the size: a
  // double ends near 1.8e308.
  std::u16string huge = u"1" + std::u16string(400, u'0') + u",5";
  EXPECT_EQ(TvxStrToFloatConverter::StrToFloat(huge, 3, false, false), 3);
  EXPECT_EQ(reason(huge), u"Failed to convert String To Extended");
}

TEST(StrToFloatConverter, CurrencyKeepsFourDecimalsExactly) {
  // Currency counts ten-thousandths, so 1234.5678 is 12345678.
  EXPECT_EQ(TvxStrToFloatConverter::StrToCurrency(u"1.234,5678", Currency{}, false, false), Currency{12345678});
  // 0.00015 is 1.5 units and is rounded to 2.
  EXPECT_EQ(TvxStrToFloatConverter::StrToCurrency(u"-0,00015", Currency{}, false, false), Currency{-2});
  // A lone x is a separator at the far right, so the analysis fails and the default comes back.
  EXPECT_EQ(TvxStrToFloatConverter::StrToCurrency(u"x", Currency{7}, false, false), Currency{7});
  EXPECT_EQ(TvxStrToFloatConverter::StrToCurrency(u"922.337.203.685.477,5807", Currency{}, false, false),
            Currency{INT64_MAX});
  // Dots alone in groups of three make this a whole number, and times 10000 it exceeds INT64_MAX.
  EXPECT_EQ(TvxStrToFloatConverter::StrToCurrency(u"922.337.203.685.478", Currency{5}, false, false), Currency{5});
  try {
    TvxStrToFloatConverter::StrToCurrency(u"922.337.203.685.478", Currency{5}, true, false);
    ADD_FAILURE() << "no error";
  } catch (const EConvertError& e) {
    EXPECT_EQ(std::string(e.what()), "Failed to convert String To Currency");
  }
}

}  // namespace
