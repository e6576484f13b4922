/*
 * Checks the text layout against hand-written pages: a table of inputs with the exact lines
 * expected on each page, then the refusals for too many pages and for bad sizes. The table
 * compares whole results, so a stray empty line or page fails its case.
 */
#include "platform/office/text_pages.h"

#include <gtest/gtest.h>

namespace vx::office {
namespace {

// Uses EXPECT because a function that returns a value cannot use ASSERT; a refused layout comes
// back with no pages.
std::vector<TextPage> pages_of(std::u16string_view text, int32_t columns, int32_t lines, int32_t max_pages = 100) {
  std::vector<TextPage> pages;
  EXPECT_TRUE(lay_out_text(text, columns, lines, max_pages, pages)) << "laying out failed";
  return pages;
}

TEST(TextPages, LaysOutLinesTabsWrapsAndPageBreaks) {
  // In the case of a tab at the margin, nine characters fill the width of 9, so the tab first ends
  // the line, then fills eight columns, and x takes the ninth.
  struct Case {
    const char* what;
    std::u16string text;
    int32_t columns;
    int32_t lines;
    std::vector<TextPage> expected;
  } cases[] = {
      {"empty text is one empty page", u"", 10, 3, {{}}},
      {"all three line breaks", u"a\r\nb\nc\rd", 10, 10, {{u"a", u"b", u"c", u"d"}}},
      {"empty lines stay", u"a\n\nb", 10, 10, {{u"a", u"", u"b"}}},
      {"tabs to every eighth column", u"a\tb\t\tc", 40, 3, {{u"a       b               c"}}},
      {"a tab at the margin wraps first", u"123456789\tx", 9, 3, {{u"123456789", u"        x"}}},
      {"long line wrapped at the margin", u"abcdefghij", 4, 10, {{u"abcd", u"efgh", u"ij"}}},
      {"a line as wide as the page adds no empty line", u"abcd\nef", 4, 10, {{u"abcd", u"ef"}}},
      {"full pages go on to the next", u"1\n2\n3\n4\n5", 4, 2, {{u"1", u"2"}, {u"3", u"4"}, {u"5"}}},
      {"a form feed starts a page", u"one\ftwo", 10, 10, {{u"one"}, {u"two"}}},
      {"two form feeds leave an empty page", u"one\f\ftwo", 10, 10, {{u"one"}, {}, {u"two"}}},
      {"a form feed on a full page adds none", u"1\n2\fx", 10, 2, {{u"1", u"2"}, {u"x"}}},
      {"a form feed at the end adds none", u"one\f\r\n", 10, 10, {{u"one"}}},
      {"a surrogate pair is one column", u"\U0001F600\U0001F600x", 2, 10, {{u"\U0001F600\U0001F600", u"x"}}},
      {"other control characters dropped", u"a\x01\x1B" u"b", 10, 10, {{u"ab"}}},
      {"umlauts kept", u"Gr\u00FC\u00DFe", 10, 10, {{u"Gr\u00FC\u00DFe"}}},
  };
  for (const Case& c : cases) EXPECT_EQ(pages_of(c.text, c.columns, c.lines), c.expected) << c.what;
}

TEST(TextPages, RefusesMoreThanTheCapAndBadGeometry) {
  std::vector<TextPage> pages;
  EXPECT_TRUE(lay_out_text(u"1\n2\n3\n4", 5, 2, 2, pages));
  EXPECT_EQ(pages.size(), 2u);
  EXPECT_FALSE(lay_out_text(u"1\n2\n3\n4\n5", 5, 2, 2, pages));
  EXPECT_TRUE(pages.empty());
  // The first form feed closes page one, the second makes an empty page two, and the third would
  // need a third page against a cap of 2.
  EXPECT_FALSE(lay_out_text(u"a\f\f\fb", 5, 2, 2, pages)) << "empty pages count as pages";
  EXPECT_FALSE(lay_out_text(u"x", 0, 2, 2, pages));
  EXPECT_FALSE(lay_out_text(u"x", 5, 0, 2, pages));
}

}  // namespace
}  // namespace vx::office
