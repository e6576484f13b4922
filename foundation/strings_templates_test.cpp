#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/vx_strings.h"
#include "platform/rtl/exception.h"
#include "platform/text/text_convert.h"
#include "testing/utf16_test_util.h"

namespace {

using vx::test::u8;

std::unique_ptr<TStringList> list_of(std::initializer_list<std::u16string> items) {
  auto list = std::make_unique<TStringList>();
  for (const auto& s : items) list->Add(s);
  return list;
}

TEST(ReplaceElementWhenInQuotationMarks, OnlyBetweenQuotesAndOnToTheEndWhenUnclosed) {
  EXPECT_EQ(TvxStrings::ReplaceElementWhenInQuotationMarks(u"a,\"b,c\",d", u',', u';'), u"a,\"b;c\",d");
  EXPECT_EQ(TvxStrings::ReplaceElementWhenInQuotationMarks(u"a,\"b,c,d", u',', u';'), u"a,\"b;c;d");
  EXPECT_EQ(TvxStrings::ReplaceElementWhenInQuotationMarks(u"\"a,\"\",b\"", u',', u';'), u"\"a;\"\";b\"");
}

TEST(CheckStringTemplate, SelectedOccurrencesMustSitInsideTheTemplate) {
  const std::u16string content = u"Sum: 5 Total: 3 Total 4";
  EXPECT_TRUE(TvxStrings::CheckStringTemplate(content, u"", u"Total", u":", FIRST_POS));
  EXPECT_FALSE(TvxStrings::CheckStringTemplate(content, u"", u"Total", u":", LAST_POS));
  EXPECT_FALSE(TvxStrings::CheckStringTemplate(content, u"", u"Total", u":", EACH_POS));
  EXPECT_TRUE(TvxStrings::CheckStringTemplate(content, u"3 ", u"Total", u" 4", LAST_POS));
  EXPECT_TRUE(TvxStrings::CheckStringTemplate(content, u"", u"Missing", u":", EACH_POS));
  EXPECT_FALSE(TvxStrings::CheckStringTemplate(u"Total", u"Sub ", u"Total", u"", FIRST_POS));
}

TEST(CheckSearchStringWithStringTemplates, NumberOfTheFirstUncoveredOccurrence) {
  const std::u16string content = u"Total: 5 Sub Total: 3";
  auto one = list_of({u"Sub %SEARCH_STRING%"});
  EXPECT_EQ(TvxStrings::CheckSearchStringWithStringTemplates(content, u"Total", *one), 1);
  auto two = list_of({u"Sub %SEARCH_STRING%", u"%SEARCH_STRING%:"});
  EXPECT_EQ(TvxStrings::CheckSearchStringWithStringTemplates(content, u"Total", *two), 0);
  auto colon = list_of({u"Total: 5"});
  EXPECT_EQ(TvxStrings::CheckSearchStringWithStringTemplates(content, u"Total", *colon), 1);
  EXPECT_EQ(TvxStrings::CheckSearchStringWithStringTemplates(u"Sub Total, Total", u"Total", *one), 2);
  EXPECT_EQ(TvxStrings::CheckSearchStringWithStringTemplates(content, u"Missing", *one), 0);
  EXPECT_EQ(TvxStrings::CheckSearchStringWithStringTemplates(content, u"Total", TStringList()), 1);
}

TEST(PosIgnoreTemplateW, SkipsOccurrencesInsideExclusionTemplates) {
  struct Case {
    std::u16string content, search;
    int32_t from, to;
    std::vector<std::string> templates;
    bool ignore_case;
    int32_t expected;
  };
  const Case cases[] = {
      {u"net total and total", u"total", 1, 100, {"net %SEARCH_STRING%"}, false, 15},
      {u"net total and total", u"total", 1, 100, {}, false, 5},
      {u"NET TOTAL and Total", u"total", 1, 100, {"net %SEARCH_STRING%"}, true, 15},
      {u"NET TOTAL and Total", u"total", 1, 100, {"net %SEARCH_STRING%"}, false, 0},
      {u"net total and total", u"total", 1, 14, {"net %SEARCH_STRING%"}, false, 0},
      {u"total net total", u"total", 1, 100, {"%SEARCH_STRING% net"}, false, 11},
      {u"net total", u"total", 1, 100, {"x %SEARCH_STRING%", "net %SEARCH_STRING%"}, false, 0},
      {u"abc", u"", 1, 100, {}, false, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TvxStrings::PosIgnoreTemplateW(c.content, c.search, c.from, c.to, c.templates, c.ignore_case),
              c.expected)
        << u8(c.content) << " / " << u8(c.search);
    EXPECT_EQ(TvxStrings::ContainsBetweenIgnoreTemplates(c.content, c.search, c.from, c.to, c.templates,
                                                         c.ignore_case),
              c.expected != 0)
        << u8(c.content);
  }
}

TEST(RemoveBlankBetween, OneBlankNextToTheMarkers) {
  EXPECT_EQ(TvxStrings::RemoveBlankBetween(u"EUR 100", u"EUR", u"%ALL%"), u"EUR100");
  EXPECT_EQ(TvxStrings::RemoveBlankBetween(u"19 % and 7 %", u"%ALL%", u"%"), u"19% and 7%");
  EXPECT_EQ(TvxStrings::RemoveBlankBetween(u"EUR  100", u"EUR", u"%ALL%"), u"EUR 100");
  EXPECT_EQ(TvxStrings::RemoveBlankBetween(u"a - b, a  -b", u"a", u"-"), u"a- b, a  -b");
}

TEST(ReplaceAfterElement, FirstSourceAfterEachMarker) {
  EXPECT_EQ(TvxStrings::ReplaceAfterElement(u"a=1;b=1", u"b=", u"1", u"2"), u"a=1;b=2");
  EXPECT_EQ(TvxStrings::ReplaceAfterElement(u"a=1;c=1", u"b=", u"1", u"2"), u"a=1;c=1");
  EXPECT_EQ(TvxStrings::ReplaceAfterElement(u"x:1 x:x:1 1", u"x:", u"1", u"9"), u"x:9 x:x:9 1");
  EXPECT_EQ(TvxStrings::ReplaceAfterElement(u"x:1 x:2", u"x:", u"1", u"9"), u"x:9 x:2");
}

TEST(RuleReplace, StartRuleOnlyAtPositionOne) {
  const std::vector<std::string> rules = {"%SEARCH_STRING% "};
  EXPECT_EQ(TvxStrings::RuleReplace(u"AB AB AB", u"AB", u"X", rules, 0), u"X AB AB");
  EXPECT_EQ(TvxStrings::RuleReplace(u"AB AB AB", u"AB", u"X", rules, -1), u"X X AB");
  EXPECT_EQ(TvxStrings::RuleReplace(u" AB AB", u"AB", u"X", rules, 0), u" AB AB");
  // The rules run in order and stop once the search text is gone.
  const std::vector<std::string> two = {"%SEARCH_STRING% ", " %SEARCH_STRING%"};
  EXPECT_EQ(TvxStrings::RuleReplace(u"AB AB AB", u"AB", u"X", two, -1), u"X X X");
  EXPECT_EQ(TvxStrings::RuleReplace(u"AB-AB", u"AB", u"X", two, -1), u"AB-AB");
}

TEST(ReplaceWithoutPos, KeepsTheSelectedOccurrences) {
  EXPECT_EQ(TvxStrings::ReplaceWithoutPos(u"a.b.c.d", u".", u"-", FIRST_POS), u"a.b-c-d");
  EXPECT_EQ(TvxStrings::ReplaceWithoutPos(u"a.b.c.d", u".", u"-", LAST_POS), u"a-b-c.d");
  EXPECT_EQ(TvxStrings::ReplaceWithoutPos(u"a.b.c.d", u".", u"-", EACH_POS), u"a.b-c.d");
  EXPECT_EQ(TvxStrings::ReplaceWithoutPos(u"a.b", u".", u"-", FIRST_POS), u"a.b");
  EXPECT_EQ(TvxStrings::ReplaceWithoutPos(u"abc", u".", u"-", EACH_POS), u"abc");
}

TEST(ReplaceEachElementW, ElementByElementInOrder) {
  EXPECT_EQ(TvxStrings::ReplaceEachElementW(u"a1b2", u"a,b", u"x,y", false), u"x1y2");
  EXPECT_EQ(TvxStrings::ReplaceEachElementW(u"A1b2", u"a,b", u"x,y", true), u"x1y2");
  EXPECT_EQ(TvxStrings::ReplaceEachElementW(u"A1b2", u"a,b", u"x,y", false), u"A1y2");
  // Later elements act on what earlier ones left.
  EXPECT_EQ(TvxStrings::ReplaceEachElementW(u"ab", u"a,xb", u"x,Z", false), u"Z");
  EXPECT_EQ(TvxStrings::ReplaceEachElement("a1b2", "a,b", "x,y", false), "x1y2");
  EXPECT_EQ(TvxStrings::ReplaceEachElement("A1b2", "a,b", "x,y", true), "x1y2");
}

TEST(ReplaceEachElementW, DifferentCountsRaiseTheCountMessage) {
  try {
    TvxStrings::ReplaceEachElementW(u"abc", u"a,b", u"x", false);
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), u"the two given listStrings has diverent counts... (2/1)");
  }
  try {
    TvxStrings::ReplaceEachElement("abc", "a", "x,y,z", false);
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), u"the two given listStrings has diverent counts... (1/3)");
  }
  // The UTF-16 comma text splits at blanks as well.
  EXPECT_THROW(TvxStrings::ReplaceEachElementW(u"abc", u"a b", u"x", false), Exception);
}

TEST(ReplaceEachElementWEx, NamesReplacedByValuesInListOrder) {
  auto pairs = list_of({u"a=b", u"b=c", u"x=", u"noequals"});
  EXPECT_EQ(TvxStrings::ReplaceEachElementWEx(u"axA", *pairs, false), u"cA");
  EXPECT_EQ(TvxStrings::ReplaceEachElementWEx(u"axA", *pairs, true), u"cc");
}

TEST(GetReplacerStringForReplaceEachElement, OneSignPerCommaSeparatedElement) {
  EXPECT_EQ(TvxStrings::GetReplacerStringForReplaceEachElement(u"a,b,c", u"x"), u"x,x,x");
  EXPECT_EQ(TvxStrings::GetReplacerStringForReplaceEachElement(u"a,b,c", u""), u",,");
  EXPECT_EQ(TvxStrings::GetReplacerStringForReplaceEachElement(u"a", u"x"), u"x");
  EXPECT_EQ(TvxStrings::ReplaceEachElementW(u"a-b-c", u"a,b",
                                            TvxStrings::GetReplacerStringForReplaceEachElement(u"a,b", u"#"), false),
            u"#-#-c");
}

}  // namespace
