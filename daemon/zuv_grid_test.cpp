#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "daemon/zuv_tools.h"
#include "platform/text/text_convert.h"
#include "testing/cpu_time_test_util.h"
#include "testing/utf16_test_util.h"

namespace {

using vx::test::u8;

// The grid as "name=value" cells, one string per row, for whole-value
// comparisons.
std::vector<std::string> rows_of(const TvxZUVGrid& grid) {
  std::vector<std::string> rows;
  for (const TvxZUVGridRow& row : grid) {
    std::string text;
    for (const TvxZUVField& cell : row.Fields)
      text += (text.empty() ? "" : "|") + u8(cell.NodeName) + "=" + u8(cell.Value);
    rows.push_back(text);
  }
  return rows;
}

TEST(ZUVGridHtml, ReadsCellsByTheirTitleAndDecodesTheirValues) {
  struct Case {
    const char* name;
    std::u16string table;
    std::vector<std::string> rows;
  };
  const Case cases[] = {
      {"plain",
       u"<table>\r\n  <tr>\r\n    <td title=\"pos\">1</td>\r\n    <td title=\" text \"> a &lt;b&gt; &amp; &quot;c&quot;"
       u"&nbsp;</td>\r\n  </tr>\r\n  <tr><td title=\"pos\">2</td></tr>\r\n</table>\r\n",
       {"pos=1|text=a <b> & \"c\" ", "pos=2"}},  // "&nbsp;" is decoded after the trim
      {"line breaks",
       u"<TABLE><table><tr><td title=\"t\">a<br>b\nc</td><td title=\"u\">x\ny</td></tr></table>",
       {"t=a\r\nb\nc|u=x\r\ny"}},
      {"self-closing cells",
       u"<table><tr><td title=\"a\"/><td title=\"b\" /><td title=\"c\">3</td></tr></table>",
       {"a=|b=|c=3"}},
      {"upper-case tags", u"<TABLE><TR><TD title=\"a\">1</TD></TR></TABLE>", {}},
      {"row without cells", u"<table><tr></tr><tr><td title=\"a\">1</td></tr></table>", {"", "a=1"}},
      {"cell without title", u"<table><tr><td>1</td></tr></table>", {"=1"}},
      // Without a lower-case "<table>" the first six characters are passed over.
      {"upper-case table, lower-case rows", u"<TABLE><tr><td title=\"a\">1</td></tr>", {"a=1"}},
      // A row runs to the next "</tr>"; one without it is empty.
      {"row inside a row", u"<table><tr><td title=\"a\">1</td><tr><td title=\"b\">2</td></tr></table>", {"a=1|b=2"}},
      {"last row unclosed", u"<table><tr><td title=\"a\">1</td></tr><tr><td title=\"b\">2</td>", {"a=1", ""}},
      {"text after the last cell", u"<table><tr><td title=\"a\">1</td> rest </tr></table>", {"a=1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TvxZUVTools tools;
    EXPECT_TRUE(tools.ParseGridField(u"", c.table));
    EXPECT_EQ(rows_of(tools.Grid), c.rows);
    for (const TvxZUVGridRow& row : tools.Grid)
      for (const TvxZUVField& cell : row.Fields) EXPECT_EQ(cell.VarValue.to_string(), cell.Value);
  }
}

// A large grid reads whole and in order (the reading moves one position
// through the text; it used to cut the text from the front for each cell).
TEST(ZUVGridHtml, ManyRowsReadInOrder) {
  std::u16string table = u"<table>\r\n";
  for (int row = 0; row < 10000; ++row) {
    const std::u16string n = vx::utf8_to_utf16(std::to_string(row));
    table += u"  <tr>\r\n    <td title=\"pos\">" + n + u"</td>\r\n    <td title=\"text\">a &amp; " + n +
             u"</td>\r\n  </tr>\r\n";
  }
  table += u"</table>\r\n";
  TvxZUVTools tools;
  ASSERT_TRUE(tools.ParseGridField(u"", table));
  ASSERT_EQ(tools.GetGridRowCount(), 10000);
  EXPECT_EQ(rows_of({tools.Grid.front()}), std::vector<std::string>{"pos=0|text=a & 0"});
  EXPECT_EQ(rows_of({tools.Grid.back()}), std::vector<std::string>{"pos=9999|text=a & 9999"});
}

// A wide row of self-closing cells closed by one "</td>", and many rows
// without "</tr>", read in time that grows with the text: each mark is
// searched for once through the text, not once for every cell or row (the
// bound is far beyond what the reading takes, even under the sanitizers on
// a busy machine; the searching again took minutes).
TEST(ZUVGridHtml, WideRowsAndUnclosedRowsReadInTimeLinearInTheText) {
  constexpr int kCells = 30000, kRows = 30000;
  std::u16string wide = u"<table><tr>";
  for (int i = 0; i < kCells; ++i) wide += u"<td title=\"c" + vx::utf8_to_utf16(std::to_string(i)) + u"\"/>";
  wide += u"<td title=\"last\">x</td></tr></table>";
  std::u16string unclosed = u"<table>";
  for (int i = 0; i < kRows; ++i) unclosed += u"<tr><td title=\"a\">1</td>";
  const struct {
    const char* name;
    const std::u16string& table;
    size_t rows, cells_in_last_row;
    const char* last_cell;
  } cases[] = {{"wide row", wide, 1, kCells + 1, "last=x"}, {"unclosed rows", unclosed, kRows, 0, ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TvxZUVTools tools;
    const double start = vx::test::thread_cpu_seconds();
    ASSERT_TRUE(tools.ParseGridField(u"", c.table));
    EXPECT_LT(vx::test::thread_cpu_seconds() - start, 10.0);
    ASSERT_EQ(tools.Grid.size(), c.rows);
    const TvxZUVFields& last = tools.Grid.back().Fields;
    ASSERT_EQ(last.size(), c.cells_in_last_row);
    if (!last.empty()) {
      EXPECT_EQ(rows_of({tools.Grid.back()}).front().substr(0, 9), "c0=|c1=|c");
      EXPECT_EQ(u8(last.back().NodeName) + "=" + u8(last.back().Value), c.last_cell);
    }
  }
}

TEST(ZUVGridJson, ReadsOneRowPerObjectWithTypedCells) {
  TvxZUVTools tools;
  ASSERT_TRUE(tools.ParseGridField(u"", u"[{\"a\":1,\"b\":\"x\"},{\"a\":2},{\"c\":2.5,\"d\":true,\"e\":null}]"))
      << u8(tools.Message);
  EXPECT_EQ(rows_of(tools.Grid), (std::vector<std::string>{"a=1|b=x", "a=2", "c=2.50|d=True|e="}));
  EXPECT_EQ(tools.Grid[0].Fields[0].VarValue.VarType(), varInteger);
  EXPECT_EQ(tools.Grid[0].Fields[1].VarValue.VarType(), varUString);
  EXPECT_EQ(tools.Grid[2].Fields[0].VarValue.VarType(), varDouble);
  EXPECT_FALSE(tools.Grid[0].Changed);
  EXPECT_FALSE(tools.Grid[0].Fields[0].Changed);
}

TEST(ZUVGridJson, TableTextCanComeFromAField) {
  TvxZUVTools tools;
  tools.SetFieldValue(u"Positions", u"[{\"a\":1}]");
  ASSERT_TRUE(tools.ParseGridField(u"positions", u""));
  EXPECT_EQ(rows_of(tools.Grid), std::vector<std::string>{"a=1"});
}

TEST(ZUVGridJson, TextsThatAreNoArrayOfObjectsFailWithTheParsersReason) {
  struct Case {
    std::u16string table;
    std::string class_name;
  };
  const Case cases[] = {
      {u"[{\"a\":1},", "EgoJsonParserError"},
      {u"{\"a\":1}", "EgoJsonParserError"},
      {u"[{\"a\":1},2]", "EInvalidCast"},
      {u"", "EgoJsonParserError"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(u8(c.table));
    TvxZUVTools tools;
    tools.Grid.resize(3);
    EXPECT_FALSE(tools.ParseGridField(u"", c.table));
    const std::string message = u8(tools.Message);
    EXPECT_EQ(message.rfind("grid parser exception (", 0), 0u) << message;
    EXPECT_NE(message.find("," + c.class_name + ")"), std::string::npos) << message;
    EXPECT_EQ(tools.GetGridRowCount(), 0);
  }
}

// Reading finds a column without regard to case; writing only by its exact
// name, so POS next to pos is a second cell.
TEST(ZUVGridCells, ReadWithoutCaseAndWriteByExactName) {
  TvxZUVTools tools;
  ASSERT_TRUE(tools.ParseGridField(u"", u"[{\"pos\":\"1\"}]"));
  EXPECT_EQ(tools.GetGridFieldValue(0, u"POS", u""), u"1");
  EXPECT_EQ(tools.GetGridFieldValue(0, u"", u"d"), u"d");
  EXPECT_EQ(tools.GetGridFieldValue(1, u"pos", u"d"), u"d");
  EXPECT_EQ(tools.GetGridFieldValue(-1, u"pos", u"d"), u"d");

  EXPECT_TRUE(tools.SetGridFieldValue(0, u"POS", u"v"));
  EXPECT_EQ(rows_of(tools.Grid), std::vector<std::string>{"pos=1|POS=v"});
  EXPECT_TRUE(tools.Grid[0].Changed);
  EXPECT_FALSE(tools.Grid[0].Fields[0].Changed);
  EXPECT_TRUE(tools.Grid[0].Fields[1].Changed);
  EXPECT_TRUE(tools.SetGridFieldValue(0, u"pos", u"2"));
  EXPECT_EQ(rows_of(tools.Grid), std::vector<std::string>{"pos=2|POS=v"});

  EXPECT_TRUE(tools.SetGridFieldValue(2, u"x", u"y"));
  EXPECT_EQ(rows_of(tools.Grid), (std::vector<std::string>{"pos=2|POS=v", "", "x=y"}));
  EXPECT_FALSE(tools.Grid[1].Changed);
  EXPECT_FALSE(tools.SetGridFieldValue(-1, u"x", u"y"));
  EXPECT_EQ(tools.GetGridRowCount(), 3);
  EXPECT_TRUE(tools.ClearGrid());
  EXPECT_EQ(tools.GetGridRowCount(), 0);
}

TEST(ZUVGridCells, GridStringIsAnHtmlTableThatReadsBack) {
  TvxZUVTools tools;
  EXPECT_EQ(tools.GetGridString(), u"<table>\r\n</table>\r\n");
  tools.SetGridFieldValue(0, u"pos", u"1");
  tools.SetGridFieldValue(0, u"text", u"a<b> & \"c\"");
  tools.SetGridFieldValue(1, u"pos", u"2");
  const std::u16string html = tools.GetGridString();
  EXPECT_EQ(u8(html),
            "<table>\r\n"
            "  <tr>\r\n"
            "    <td title=\"pos\">1</td>\r\n"
            "    <td title=\"text\">a&lt;b&gt; &amp; &quot;c&quot;</td>\r\n"
            "  </tr>\r\n"
            "  <tr>\r\n"
            "    <td title=\"pos\">2</td>\r\n"
            "  </tr>\r\n"
            "</table>\r\n");
  TvxZUVTools reader;
  ASSERT_TRUE(reader.ParseGridField(u"", html));
  EXPECT_EQ(rows_of(reader.Grid), rows_of(tools.Grid));
}

}  // namespace
