#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dreva/dreva_tools_test_util.h"
#include "platform/rtl/exception.h"
#include "testing/list_test_util.h"
#include "testing/utf16_test_util.h"

namespace {

using vx::test::u8;
using Texts = std::vector<std::u16string>;

using DrevaRegexValues = DrevaToolsTest;

TEST_F(DrevaRegexValues, StringToListAndPreparedText) {
  TStringList list;
  list.Add(u"old");
  EXPECT_TRUE(tools().StringToList(u"a\r\n\r\nb  ", list));
  EXPECT_EQ(vx::test::items(list), (Texts{u"a ", u" ", u"b "}));
  EXPECT_TRUE(tools().StringToList(u"x \t\ny\r\n\r\n", list));
  EXPECT_EQ(vx::test::items(list), (Texts{u"x ", u"y "}));

  const struct {
    std::u16string source;
    std::u16string prepared;
  } cases[] = {
      {u"a\nb", u" a \r\n b \r\n"},
      {u"a\rb\r\nc", u" a \r\n b \r\n c \r\n"},
      {u"a\r\n\r\nb\r\n", u" a \r\n  \r\n b \r\n"},
      {u"", u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(u8(c.source));
    EXPECT_EQ(u8(tools().PrepareTextForRegularExpression(c.source)), u8(c.prepared));
  }
}

TEST_F(DrevaRegexValues, CollectsDistinctMatchesOfEachExpressionInOrder) {
  EXPECT_EQ(u8(tools().GetFromRegularExpression(u"No 4711 and 4711", uR"(\d+)")), "4711\r\n");
  // Expressions are CR LF lines, trimmed; the first one's matches come first.
  EXPECT_EQ(u8(tools().GetFromRegularExpression(u"ab 12 cd 34", u"  [a-d]+ \r\n\r\n \\d+\r\n")),
            "ab\r\ncd\r\n12\r\n34\r\n");
  // A bare LF does not separate expressions: "ab" LF "cd" is one that finds nothing.
  EXPECT_EQ(u8(tools().GetFromRegularExpression(u"ab cd", u"ab\ncd")), "");
  EXPECT_EQ(u8(tools().GetFromRegularExpression(u"ab cd", u"ab\r\ncd")), "ab\r\ncd\r\n");
  // The lines of the prepared text carry their blanks.
  EXPECT_EQ(u8(tools().GetFromRegularExpression(u"Total 12", uR"(\s\d+\s)")), " 12 \r\n");
  // A match already held anywhere in the result, with its line break, is left out.
  EXPECT_EQ(u8(tools().GetFromRegularExpression(u"11 1", uR"(\d+)")), "11\r\n");
}

TEST_F(DrevaRegexValues, ListCollectorKeepsOrEmptiesTheList) {
  TStringList list;
  list.Add(u"ZZ");
  EXPECT_TRUE(tools().GetListFromRegularExpression(u"ab zz ab 12", u"[a-z]+\r\n\\d+", list, true));
  // The list's own comparison ignores letter case: "zz" is already there.
  EXPECT_EQ(vx::test::items(list), (Texts{u"ZZ", u"ab", u"12"}));
  EXPECT_TRUE(tools().GetListFromRegularExpression(u"ab zz ab 12", u"\\d+", list, false));
  EXPECT_EQ(vx::test::items(list), (Texts{u"12"}));
}

TEST_F(DrevaRegexValues, FaultyExpressionRaises) {
  TStringList list;
  list.Add(u"kept");
  EXPECT_THROW(tools().GetFromRegularExpression(u"abc", u"(ab"), Exception);
  EXPECT_THROW(tools().GetFromRegularExpression(u"abc", u"b\r\n[x"), Exception);
  EXPECT_THROW(tools().GetListFromRegularExpression(u"abc", u"(ab", list, true), Exception);
  EXPECT_EQ(vx::test::items(list), (Texts{u"kept"}));
  // Only blank lines: nothing to apply.
  EXPECT_EQ(u8(tools().GetFromRegularExpression(u"abc", u" \r\n ")), "");
}

TEST(DrevaRects, InflateAndDeflateTakeRightAndBottomFromTheRectangle) {
  // Left + Width (15) disagrees with Right (30) on purpose.
  const TRelRect rect{10, 20, 30, 50, 5, 5};
  EXPECT_EQ(TvxDrevaTools::InflateRect(rect, 2), (TRelRect{8, 18, 32, 52, 24, 34}));
  EXPECT_EQ(TvxDrevaTools::DeflateRect(rect, 2), (TRelRect{12, 22, 28, 48, 16, 26}));
  // Deflating past the middle gives the absolute sizes.
  EXPECT_EQ(TvxDrevaTools::DeflateRect(TRelRect{0, 0, 2, 2, 2, 2}, 3), (TRelRect{3, 3, -1, -1, 4, 4}));
  EXPECT_EQ(TvxDrevaTools::InflateRect(TRelRect{0, 0, 2, 2, 2, 2}, -3), (TRelRect{3, 3, -1, -1, -4, -4}));
}

}  // namespace
