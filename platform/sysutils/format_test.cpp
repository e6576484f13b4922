/*
 * Tests Format, FormatFloat and IntToHex with tables of inputs and exact expected texts. Most
 * cases use the invariant settings, so the results don't depend on the machine's locale; one block
 * swaps the separators. Results are converted to UTF-8 to compare with narrow literals and to
 * print readably on failure.
 */
#include "platform/sysutils/format.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/rtl/exception.h"
#include "platform/text/text_convert.h"

namespace {

std::string utf8(const std::u16string& s) { return vx::utf16_to_utf8(s); }

TEST(Format, SpecifiersWidthsPrecisionsAndIndexes) {
  TFormatSettings fs = TFormatSettings::Invariant();
  struct Case {
    const char16_t* format;
    std::vector<TFormatArg> args;
    const char* expected;
  };
  // Rounding goes away from zero at a half: 2.5 with "%.0f" gives 3, and -999.5 with "%.0n"
  // carries into a new group, "-1,000". A value that rounds to zero loses its sign, so -0.04 gives
  // "0.0". "%e" counts significant digits, so its default of 15 shows 14 decimals.
  // CurrencyScaled(-25000) is -25000 / 10000 = -2.50. After "%0:s" a plain "%s" goes on with
  // argument 1, hence "b a b"; each "*" uses up an argument before the value does.
  const Case cases[] = {
      {u"%d-%s-%.2f", {TFormatArg::Int(5), TFormatArg::Text(u"x"), TFormatArg::Real(2.5)}, "5-x-2.50"},
      {u"[%5d|%-5d|%.4d]", {TFormatArg::Int(-42), TFormatArg::Int(7), TFormatArg::Int(-7)}, "[  -42|7    |-0007]"},
      {u"%u %x %.4x", {TFormatArg::Int(-1), TFormatArg::Int(-1), TFormatArg::Int64(255)}, "4294967295 FFFFFFFF 00FF"},
      {u"%e", {TFormatArg::Real(1234.5)}, "1.23450000000000E+003"},
      {u"%.3e", {TFormatArg::Real(-0.000123)}, "-1.23E-004"},
      {u"%f %.0f %.1f", {TFormatArg::Int(3), TFormatArg::Real(2.5), TFormatArg::Real(-0.04)}, "3.00 3 0.0"},
      {u"%g|%g|%g|%g", {TFormatArg::Real(0.1), TFormatArg::Real(1e20), TFormatArg::Real(1.5e-7), TFormatArg::Real(123456)},
       "0.1|1E20|1.5E-7|123456"},
      {u"%n|%.0n", {TFormatArg::Real(1234567.891), TFormatArg::Real(-999.5)}, "1,234,567.89|-1,000"},
      {u"%m|%m", {TFormatArg::Real(1234.5), TFormatArg::CurrencyScaled(-25000)}, "$1,234.50|-$2.50"},
      {u"%.2s|%6s|%s|%s", {TFormatArg::Text(u"abcdef"), TFormatArg::Text(u"ab"), TFormatArg::Bool(true), TFormatArg::Real(2.5)},
       "ab|    ab|True|2.5"},
      {u"%1:s %0:s %s", {TFormatArg::Text(u"a"), TFormatArg::Text(u"b")}, "b a b"},
      {u"%*d|%-*.*f%%", {TFormatArg::Int(4), TFormatArg::Int(1), TFormatArg::Int(6), TFormatArg::Int(1), TFormatArg::Real(2.25)},
       "   1|2.3   %"},
  };
  for (const Case& c : cases) {
    // An unexpected exception is recorded against its row, and the remaining rows still run.
    try {
      EXPECT_EQ(utf8(Format(c.format, c.args, fs)), c.expected) << utf8(c.format);
    } catch (const Exception& e) {
      ADD_FAILURE() << utf8(c.format) << ": " << e.what();
    }
  }
  // Changes just the two separators, to show that they come from the settings passed in: "%n"
  // groups the thousands, "%f" does not.
  TFormatSettings de = fs;
  de.DecimalSeparator = u',';
  de.ThousandSeparator = u'.';
  std::vector<TFormatArg> real{TFormatArg::Real(1234.5)};
  EXPECT_EQ(utf8(Format(u"%.1n %.2f", std::vector<TFormatArg>{real[0], real[0]}, de)), "1.234,5 1234,50");

  struct Bad {
    const char16_t* format;
    std::vector<TFormatArg> args;
    const char* message;
  };
  // The message quotes the whole format string, not the failing specifier, as the "%s %s" row
  // shows. An unknown type letter gives the same text as an argument of the wrong kind.
  const Bad bad[] = {
      {u"%d", {TFormatArg::Text(u"1")}, "Format '%d' invalid or incompatible with argument"},
      {u"%f", {TFormatArg::Text(u"1")}, "Format '%f' invalid or incompatible with argument"},
      {u"%s %s", {TFormatArg::Text(u"1")}, "No argument for format '%s %s'"},
      {u"%q", {TFormatArg::Int(1)}, "Format '%q' invalid or incompatible with argument"},
  };
  for (const Bad& b : bad) {
    try {
      Format(b.format, b.args, fs);
      // Reached when Format returns normally, which is a failure for these rows.
      ADD_FAILURE() << utf8(b.format);
    } catch (const EConvertError& e) {
      EXPECT_STREQ(e.what(), b.message);
    }
  }
}

TEST(Format, FormatFloatPicturesAndIntToHex) {
  TFormatSettings fs = TFormatSettings::Invariant();
  struct Case {
    const char16_t* picture;
    double value;
    const char* expected;
  };
  // "#" drops digits that aren't significant, so 0.5 gives ".5" and the optional second decimal of
  // "0.0#" vanishes. The negative section is written without an added minus, giving "(2.50)",
  // while a single-section picture adds one: "-1,235". In "0.00E+00" 12345 is scaled to 1.23 with
  // exponent 4, padded to two digits.
  const Case cases[] = {
      {u"0.00", 2.5, "2.50"},
      {u"#.##", 0.5, ".5"},
      {u"#,##0.00", 1234567.891, "1,234,567.89"},
      {u"#,##0", -1234.5, "-1,235"},
      {u"000", 7, "007"},
      {u"0.###", 1.23456, "1.235"},
      {u"0.0#", -0.001, "0.0"},
      {u"0.00E+00", 12345, "1.23E+04"},
      {u"0.0e-0", 0.00015, "1.5e-4"},
      {u"0.00;(0.00);'zero'", -2.5, "(2.50)"},
      {u"0.00;(0.00);'zero'", 0, "zero"},
      {u"'Total: '0.0' EUR'", 3.25, "Total: 3.3 EUR"},
      {u"", 2.5, "2.5"},
  };
  for (const Case& c : cases) EXPECT_EQ(utf8(FormatFloat(c.picture, c.value, fs)), c.expected) << utf8(c.picture);
  EXPECT_EQ(utf8(IntToHex(int32_t{255}, 4)), "00FF");
  // Digits is a minimum, so 2 does not cut the eight digits of a negative 32-bit value. The braced
  // types choose the overload and with it the width: the same -1 gives sixteen digits as int64_t.
  EXPECT_EQ(utf8(IntToHex(int32_t{-1}, 2)), "FFFFFFFF");
  EXPECT_EQ(utf8(IntToHex(int64_t{-1}, 0)), "FFFFFFFFFFFFFFFF");
  EXPECT_EQ(utf8(IntToHex(int64_t{0x1F}, 0)), "1F");
}

}  // namespace
