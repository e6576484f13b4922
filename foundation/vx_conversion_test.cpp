/*
 * Pins down the exact texts, values and errors of TvxConversion, mostly through tables of inputs
 * with their expected results. Where a reader takes a fallback value, the tables pass one that no
 * readable input in them yields, so a refusal can be told from a result. Errors whose wording
 * matters are caught by hand and their message compared, with ADD_FAILURE catching the case that
 * nothing is thrown. Only the locale tests touch shared state, the process default format
 * settings, and their fixture puts it back.
 */
#include "foundation/vx_conversion.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/rtl/exception.h"
#include "platform/rtl/math_error.h"
#include "platform/sysutils/format_settings.h"
#include "platform/text/text_convert.h"
#include "platform/variant/variant.h"
#include "testing/utf16_test_util.h"

namespace {

using vx::test::u8;

TEST(StrToInt, ReadsWholeNumbersHexAndWholeReals) {
  struct Case {
    std::u16string text;
    int64_t expected;
  };
  // The fallback is 5. A leading blank is accepted and a trailing one refused; "1,5" has no point
  // and is therefore read as an integer and refused, while "a.b" takes the real-number path and
  // gives 0. The long numbers are the two ends of the 64-bit range and the first value past the
  // upper end.
  const Case cases[] = {
      {u"", 0},      {u" 42", 42},   {u"42 ", 5},     {u"$1F", 31},      {u"0x1f", 31},       {u"X10", 16},
      {u"3.0", 3},   {u"3.5", 5},    {u"1.000,00", 1000}, {u"a.b", 0},   {u"1,5", 5},         {u"-17", -17},
      {u"+8", 8},    {u"--1", 5},    {u"$", 5},       {u"9223372036854775807", INT64_MAX},
      {u"-9223372036854775808", INT64_MIN}, {u"9223372036854775808", 5}, {u"-$10", -16},
  };
  for (const Case& c : cases) EXPECT_EQ(TvxConversion::StrToInt(c.text, 5), c.expected) << u8(c.text);
}

TEST(StrToInt, WholeRealBeyondTheIntegerRangeRaisesInvalidOp) {
  // The point in "1.0e30" is essential, because only texts with a point are read as reals and can
  // reach the range check.
  EXPECT_THROW(TvxConversion::StrToInt(u"1.0e30", 5), EInvalidOp);
  EXPECT_EQ(TvxConversion::HexToInt(u"1.0e30", 7), 0);  // "$1.0e30" does not read: 0
}

TEST(HexToInt, DigitsWithoutPrefix) {
  struct Case {
    std::u16string text;
    int64_t expected;
  };
  // "7fffffffffffffff" is the largest signed value; one more no longer fits and gives the fallback
  // 7. "1.5" gives 0 instead, since its point sends "$1.5" to the real-number reader, whose
  // default is 0.
  const Case cases[] = {{u"ff", 255}, {u"FF", 255}, {u"zz", 7}, {u"", 0}, {u"1.5", 0}, {u"7fffffffffffffff", INT64_MAX},
                        {u"8000000000000000", 7}};
  for (const Case& c : cases) EXPECT_EQ(TvxConversion::HexToInt(c.text, 7), c.expected) << u8(c.text);
}

TEST(IntToStr, WritesDecimalDigits) {
  EXPECT_EQ(TvxConversion::IntToStr(0), "0");
  EXPECT_EQ(TvxConversion::IntToStr(-42), "-42");
  EXPECT_EQ(TvxConversion::IntToStr(INT64_MIN), "-9223372036854775808");
}

TEST(StrToReal, DropsTheThousandSeparatorOnlyWhenTheDecimalOneIsUnique) {
  struct Case {
    std::u16string text;
    double expected;
  };
  // The fallback -1 marks the refused texts. In "1.234.567" and "1,234,567" a single kind of
  // separator is repeated, and in "1.2.3,4,5" the later kind is, so no decimal separator can be
  // determined.
  const Case cases[] = {
      {u"1.234,56", 1234.56}, {u"1,234.56", 1234.56}, {u"1,5", 1.5},       {u"1.234.567", -1},
      {u"1,234,567", -1},     {u"1.2.3,4,5", -1},     {u"  -3e2", -300},   {u"", -1},
      {u"1.5 ", -1},          {u".5", 0.5},           {u"5.", 5},          {u"1.234.567,8", 1234567.8},
  };
  for (const Case& c : cases) EXPECT_EQ(TvxConversion::StrToReal(c.text, false, -1), c.expected) << u8(c.text);
}

TEST(StrToReal, RaisesWithTheChangedTextQuoted) {
  try {
    TvxConversion::StrToReal(u"x", true, 0);
    ADD_FAILURE() << "no error";
  } catch (const EConvertError& e) {
    EXPECT_EQ(std::string(e.what()), "float string conversion exception for value \"x\"");
  }
  // The message shows points where the input had commas, because the separators are replaced
  // before the parse fails and the changed text is quoted.
  try {
    TvxConversion::StrToReal(u"1,234,567", true, 0);
    ADD_FAILURE() << "no error";
  } catch (const EConvertError& e) {
    EXPECT_EQ(std::string(e.what()), "float string conversion exception for value \"1.234.567\"");
  }
}

TEST(StrToFloat, ExponentTextsReadAsTheyAreOthersBySeparatorAnalysis) {
  EXPECT_EQ(TvxConversion::StrToFloat(u"1.5e3", false, 0), 1500);
  EXPECT_EQ(TvxConversion::StrToFloat(u"1,5e3", false, -1), -1);
  // StrToReal refuses this same text; here the converter takes repeated points as thousand
  // separators. A single comma, as in the next line, is still a decimal one.
  EXPECT_EQ(TvxConversion::StrToFloat(u"1.234.567", false, 0), 1234567);
  EXPECT_EQ(TvxConversion::StrToFloat(u"1,234", false, 0), 1.234);
  try {
    TvxConversion::StrToFloat(u"1,5e3", true, 0);
    ADD_FAILURE() << "no error";
  } catch (const Exception& e) {
    EXPECT_EQ(std::string(e.what()), "cannot convert 1,5e3 to float");
  }
  // "12%" contains no "e", so the error comes from TvxStrToFloatConverter with its own type and
  // wording, not from the "cannot convert" branch tested above.
  try {
    TvxConversion::StrToFloat(u"12%", true, 0);
    ADD_FAILURE() << "no error";
  } catch (const EConvertError& e) {
    EXPECT_EQ(std::string(e.what()), "Separation char is on the far right");
  }
}

// Makes the German settings the process default for each test and resets them afterwards; without
// the reset, later tests in the same process would read numbers by German rules.
class LocaleStrToFloatTest : public ::testing::Test {
 protected:
  void SetUp() override { SetDefaultFormatSettings(TFormatSettings::FromLocaleName(u"de-DE")); }
  void TearDown() override { ResetDefaultFormatSettings(); }
};

TEST_F(LocaleStrToFloatTest, ReadsWithTheDefaultSettingsAndFallsBack) {
  EXPECT_EQ(TvxConversion::LocaleStrToFloat(u" 1.234,5 ", false, 0, false), 1234.5);
  // The locale reader accepts a decimal comma together with an exponent, which StrToFloat refuses.
  EXPECT_EQ(TvxConversion::LocaleStrToFloat(u"1,5E2", false, 0, false), 150);
  EXPECT_EQ(TvxConversion::LocaleStrToFloat(u"1.5x", false, -1, false), -1);
  // "1.234.5" fails the locale reading; the separator analysis reads it.
  EXPECT_EQ(TvxConversion::LocaleStrToFloat(u"1'234.5", false, -1, true), 1234.5);
  try {
    TvxConversion::LocaleStrToFloat(u"abc", true, 0, false);
    ADD_FAILURE() << "no error";
  } catch (const Exception& e) {
    EXPECT_EQ(std::string(e.what()), "cannot convert abc to float");
  }
}

TEST(RealToStr, RoundsHalfAwayFromZeroThenWritesFixedPoint) {
  struct Case {
    double value;
    int8_t decimals;
    std::string expected;
  };
  // Decimals of -1 gives the long scientific form, while -2 gives the short one with a single
  // decimal. 1.005 becomes "1.00" because the nearest double lies just below 1.005. The 18-digit
  // value ends in 80 because that is the nearest double to the number written.
  const Case cases[] = {
      {2.5, 0, "3"},        {-2.5, 0, "-3"},  {2, 2, "2.00"},     {1.5, -1, " 1.50000000000000E+0000"},
      {-0.5, -1, "-5.00000000000000E-0001"},  {1234.5678, 2, "1234.57"}, {0, 3, "0.000"},
      {1e40, 2, " 1.0E+0040"},                {-2.5, -2, "-2.5E+0000"},   {123456789012345678.0, 1, "123456789012345680.0"},
      {1.005, 2, "1.00"},   {0.001, 1, "0.0"},
      // Too large to scale for rounding: written as it is, not as INT64_MIN / 100.
      {1e17, 2, "100000000000000000.00"},     {-1e18, 2, "-1000000000000000000.00"},
  };
  for (const Case& c : cases) EXPECT_EQ(TvxConversion::RealToStr(c.value, c.decimals), c.expected) << c.value;
}

TEST(FloatToStr, TrimsZerosDownToMinDecimals) {
  struct Case {
    double value;
    int32_t decimals;
    int8_t min_decimals;
    std::string expected;
  };
  // Asking for 12 decimals is cut to 7, so 0.123456789 rounds to "0.1234568". With MinDecimals 0
  // the point stays, as in "5." and "100.", but 0 decimals writes no point at all and the zero of
  // "50" is kept. The last two rows take the scientific form, one for its size and one for its
  // negative decimals, and are not trimmed.
  const Case cases[] = {
      {1.23, 7, 0, "1.23"},   {5, 7, 0, "5."},         {5, 7, 1, "5.0"},    {50, 0, 0, "50"},
      {5, 2, 4, "5.00"},      {0.125, 2, 0, "0.13"},   {0.123456789, 12, 2, "0.1234568"},
      {-0.125, 2, 0, "-0.13"}, {1.5, 7, 2, "1.50"},    {2, 7, 2, "2.00"},   {100, 3, 0, "100."},
      {1e40, 2, 0, " 1.0E+0040"},                       {5e10, -1, 0, " 5.0E+0010"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TvxConversion::FloatToStr(c.value, c.decimals, c.min_decimals), c.expected)
        << c.value << " " << c.decimals << " " << int(c.min_decimals);
}

TEST(FloatToStr, TaggedValuesByKind) {
  struct Case {
    Variant value;
    std::string expected;
  };
  // Values outside the integer kinds go through a double and so show at least two decimals, even
  // whole ones: true converts to -1, and an empty variant to 0.
  const Case cases[] = {
      {Variant(int32_t{5}), "5"},
      {Variant(int64_t{-12345678901}), "-12345678901"},
      {Variant(uint8_t{200}), "200"},
      {Variant(1.5), "1.50"},
      {Variant(2.0), "2.00"},
      {Variant(0.123456789), "0.1234568"},
      {Variant::FromCurrency(2.12345), "2.1234"},  // currency keeps four decimals
      {Variant::FromCurrency(3), "3.00"},
      {Variant(uint64_t{7}), "7.00"},  // not among the integer kinds
      {Variant(true), "-1.00"},
      {Variant(u"2.5"), "2.50"},
      {Variant(), "0.00"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TvxConversion::FloatToStr(c.value), c.expected) << testing::PrintToString(c.value);
  EXPECT_THROW(TvxConversion::FloatToStr(Variant(u"abc")), EVariantTypeCastError);
  // Null raises, unlike the empty variant in the table, which is written as zero.
  EXPECT_THROW(TvxConversion::FloatToStr(Variant::Null()), EVariantTypeCastError);
}

TEST(StrToBool, YesWordsAfterTrimmingAndUpperCasing) {
  // Tabs and line ends are trimmed as well as blanks.
  for (const char16_t* yes : {u" yes ", u"x", u"Ja", u"wahr", u"\tOK\n", u"yepp", u"1", u"y"})
    EXPECT_TRUE(TvxConversion::StrToBool(yes)) << u8(yes);
  // The whole word has to match: an extra letter, a punctuation mark or a blank inside makes it
  // false.
  for (const char16_t* no : {u"ja!", u"NEIN", u"", u"0", u"yess", u"j a"})
    EXPECT_FALSE(TvxConversion::StrToBool(no)) << u8(no);
}

TEST(StrToBoolExt, ComparesWithTheTrueTextUnlessBothTextsAreEqual) {
  EXPECT_TRUE(TvxConversion::StrToBoolExt(u"an", u"An", u"Aus"));
  EXPECT_TRUE(TvxConversion::StrToBoolExt(u" AN ", u"An", u"Aus"));
  EXPECT_FALSE(TvxConversion::StrToBoolExt(u"Aus", u"An", u"Aus"));
  EXPECT_FALSE(TvxConversion::StrToBoolExt(u"irgendwas", u"An", u"Aus"));
  // "yes" is false here because "An" and "Aus" differ, so the yes-words are not consulted. In the
  // next line "x" and "X" are equal once upper-cased, and the word list decides.
  EXPECT_FALSE(TvxConversion::StrToBoolExt(u"yes", u"An", u"Aus"));
  EXPECT_TRUE(TvxConversion::StrToBoolExt(u"yes", u"x", u"X"));
  // Needs upper-casing beyond ASCII, which StrToBool's own loop does not do.
  EXPECT_TRUE(TvxConversion::StrToBoolExt(u"äh", u"ÄH", u"nö"));
}

TEST(Booleans, TextsAndIntegers) {
  EXPECT_EQ(TvxConversion::BoolToStr(true), u"True");
  EXPECT_EQ(TvxConversion::BoolToStr(false), u"False");
  // Any integer other than 0 counts as true, negative ones included.
  EXPECT_EQ(TvxConversion::IntBoolToStr(-3), u"True");
  EXPECT_EQ(TvxConversion::IntBoolToStr(0), u"False");
  EXPECT_EQ(TvxConversion::BoolToStrExt(true, u"an", u"aus"), u"an");
  EXPECT_EQ(TvxConversion::BoolToStrExt(false, u"an", u"aus"), u"aus");
  EXPECT_EQ(TvxConversion::BoolToSingleByteStr(true), "1");
  EXPECT_EQ(TvxConversion::BoolToSingleByteStr(false), "0");
  EXPECT_EQ(TvxConversion::BoolToSingleByteStrX(true), "X");
  EXPECT_EQ(TvxConversion::BoolToSingleByteStrX(false), "");
  EXPECT_TRUE(TvxConversion::SingleByteStrToBool(u"x"));
  EXPECT_TRUE(TvxConversion::SingleByteStrToBool(u"X"));
  EXPECT_TRUE(TvxConversion::SingleByteStrToBool(u"1"));
  // Unlike StrToBool, this reader does not trim, so a leading blank makes "1" false.
  EXPECT_FALSE(TvxConversion::SingleByteStrToBool(u" 1"));
  EXPECT_FALSE(TvxConversion::SingleByteStrToBool(u"yes"));
  EXPECT_EQ(TvxConversion::BoolToInt(true), 1);
  EXPECT_EQ(TvxConversion::BoolToInt(false), 0);
  EXPECT_TRUE(TvxConversion::IntToBool(-1));
  EXPECT_FALSE(TvxConversion::IntToBool(0));
}

TEST(CodePages, OemAndAnsiRoundTripAndStopAtNul) {
  // 0x84 is "ä" in 850 and 0xE4 in 1252; 0xE1 is "ß" in 850, 0xDF in 1252.
  EXPECT_EQ(TvxConversion::AsciiToAnsi("\x84\xE1 a"), "\xE4\xDF a");
  EXPECT_EQ(TvxConversion::AnsiToAscii("\xE4\xDF a"), "\x84\xE1 a");
  // The length 5 is passed explicitly, since building the string from the literal alone would
  // already stop at the NUL and leave the function nothing to cut.
  EXPECT_EQ(TvxConversion::AsciiToAnsi(std::string("ab\0cd", 5)), "ab");
}

}  // namespace
