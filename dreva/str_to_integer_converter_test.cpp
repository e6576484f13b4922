/*
 * Runs integer texts through the check and the conversion and expects both to agree on what is
 * valid. Rejected texts are converted once more with exceptions enabled to compare the message. A
 * second test covers texts that pass the check but yield the default, and the caller's text
 * staying unchanged.
 */
#include <gtest/gtest.h>

#include "dreva/vx_str_to_integer_converter.h"
#include "platform/rtl/exception.h"
#include "testing/utf16_test_util.h"

namespace {

using vx::test::u8;

TEST(StrToIntegerConverter, ValidatesAndConvertsAsTheTableSays) {
  struct Case {
    std::u16string text;
    bool replace;
    bool valid;
    int64_t value;              // when valid
    std::string message;        // when not
  };
  // ".234" passes because its separator has three characters behind it and no digit is required in
  // front. "1.234,56" fails at the comma, the first separator from the right, with only two behind
  // it.
  const Case cases[] = {
      {u"1.234.567", false, true, 1234567, ""},
      {u"1 234", false, true, 1234, ""},
      {u"12,345-", false, true, -12345, ""},
      {u"+42", false, true, 42, ""},
      {u"  -7 ", false, true, -7, ""},
      {u"1\u2019234", false, true, 1234, ""},
      {u".234", false, true, 234, ""},
      {u"1O.OOO", true, true, 10000, ""},
      {u"1,234.567", false, false, 0, "Thousand separator differs from previous thousand separator"},
      {u"12.34", false, false, 0, "First separation char is no thousand separator"},
      {u"1.234,56", false, false, 0, "First separation char is no thousand separator"},
      {u"1.23.456", false, false, 0, "Distance between Separators invalid"},
      {u"1_234", false, false, 0, "Invalid thousand separator: _ in IntStr"},
      {u" \t", false, false, 0, "IntStr is empty"},
      {u"1O.OOO", false, false, 0, "First separation char is no thousand separator"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(u8(c.text));
    EXPECT_EQ(TvxStrToIntegerConverter::CheckIntegerString(c.text, c.replace), c.valid);
    // 99 is the default here and the value of no valid row, so a fallback cannot pass for a
    // conversion.
    EXPECT_EQ(TvxStrToIntegerConverter::StrToInteger(c.text, 99, false, c.replace), c.valid ? c.value : 99);
    if (!c.valid) {
      try {
        TvxStrToIntegerConverter::StrToInteger(c.text, 0, true, c.replace);
        // Without this line a call that does not throw would let the row pass.
        ADD_FAILURE() << "no exception";
      } catch (const EConvertError& e) {
        EXPECT_EQ(std::string(e.what()), c.message);
      }
    }
  }
}

TEST(StrToIntegerConverter, LoneSignPassesButIsNoNumber) {
  EXPECT_TRUE(TvxStrToIntegerConverter::CheckIntegerString(u"-", false));
  EXPECT_EQ(TvxStrToIntegerConverter::StrToInteger(u"-", 7, false, false), 7);
  // Valid but beyond 64 bits.
  EXPECT_EQ(TvxStrToIntegerConverter::StrToInteger(u"99999999999999999999", 5, false, false), 5);
  // The caller's text stays as it was.
  const std::u16string text = u"1O.OOO";
  TvxStrToIntegerConverter::StrToInteger(text, 0, false, true);
  EXPECT_EQ(text, u"1O.OOO");
}

}  // namespace
