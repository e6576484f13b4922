/*
 * Checks the byte form in both directions against fixed byte strings, then the reader alone on
 * four-byte sequences and malformed input.
 */
#include "platform/text/code_unit_utf8.h"

#include <gtest/gtest.h>

#include "platform/text/text_convert.h"

namespace {

TEST(CodeUnitUtf8, EachUnitByItselfAndBack) {
  struct Case {
    std::u16string text;
    std::string bytes;
  };
  const Case cases[] = {
      {u"aä€", "a\xC3\xA4\xE2\x82\xAC"},
      {u"\U0001F600", "\xED\xA0\xBD\xED\xB8\x80"},        // a pair: two three-byte halves
      {std::u16string(1, char16_t(0xD800)), "\xED\xA0\x80"},  // a lone half
      {u"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(vx::utf16_units_to_utf8(c.text), c.bytes);
    EXPECT_EQ(vx::utf8_units_to_utf16(c.bytes), c.text);
  }
}

TEST(CodeUnitUtf8, ReaderTakesOrdinaryUtf8AndReplacesBadBytes) {
  EXPECT_EQ(vx::utf8_units_to_utf16("\xF0\x9F\x98\x80"), u"\U0001F600");
  EXPECT_EQ(vx::utf8_units_to_utf16(vx::utf16_to_utf8(u"x\U00010348y")), u"x\U00010348y");
  // FF cannot start a sequence, C0 80 is overlong and E2 82 is cut short, so five bytes give five
  // replacements. The literal is split because "b" would otherwise be read as part of the hex
  // escape.
  EXPECT_EQ(vx::utf8_units_to_utf16("a\xFF" "b\xC0\x80" "\xE2\x82"), u"a\uFFFDb\uFFFD\uFFFD\uFFFD\uFFFD");
}

}  // namespace
