/*
 * Feeds HTML to html_to_text and compares the plain text with what a browser would show. A table
 * of short inputs pins blanks, line breaks, tables, entities and hidden parts; the other tests
 * cover outside entities and very deep nesting.
 */
#include "platform/html/html_text.h"

#include <gtest/gtest.h>

#include "platform/text/text_convert.h"

namespace vx {
namespace {

// Breaks asked for by blocks merge to the larger number: between two paragraphs both sides ask for
// 2, and 2 are written, not 4. A <br> is written at once, so it survives even at the very start.
TEST(HtmlToText, RendersAsABrowserShowsIt) {
  struct Case {
    std::u16string html;
    std::u16string expected;
  } cases[] = {
      {u"<p>Hello <b>World</b></p>", u"Hello World"},
      {u"", u""},
      {u"   ", u""},
      {u"plain text", u"plain text"},
      {u"<html><head><title>T</title><style>p{}</style></head><body>x<script>var a=1;</script>y</body></html>",
       u"xy"},
      {u"  a \r\n\t b  <i> c </i> d ", u"a b c d"},
      {u"<p>one</p><p>two</p>", u"one\r\n\r\ntwo"},
      {u"<div>a</div><div>b</div>\n<div> c </div>", u"a\r\nb\r\nc"},
      {u"<div><div><p>deep</p></div></div>after", u"deep\r\n\r\nafter"},
      {u"a <br> b<br/><br>c", u"a\r\nb\r\n\r\nc"},
      {u"<br>a", u"\r\na"},
      {u"<ul><li>one</li><li>two <b>2</b></li></ul>tail", u"one\r\ntwo 2\r\ntail"},
      {u"<table><tr><td>a</td><td> b </td></tr><tr><th>c</th><td>d</td></tr></table>",
       u"a\tb\r\nc\td"},
      {u"<h1>Title</h1>text", u"Title\r\ntext"},
      {u"&lt;tag&gt; &amp; &auml;&#252;&#x00DF; &euro;", u"<tag> & \u00E4\u00FC\u00DF \u20AC"},
      {u"a&nbsp;&nbsp;b", u"a\u00A0\u00A0b"},
      {u"<pre>  x\n    y\r\nz</pre>", u"  x\r\n    y\r\nz"},
      {u"a<!-- hidden --> b<span hidden>no</span>", u"a b"},
      {u"<p>unclosed <b>bold<p>next", u"unclosed bold\r\n\r\nnext"},
      {u"Gr\u00FC\u00DFe \U0001F600 \u4E2D", u"Gr\u00FC\u00DFe \U0001F600 \u4E2D"},
      {u"<meta charset=\"iso-8859-1\"><p>\u00E4</p>", u"\u00E4"},
      {u"<title>only a title</title>", u""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(html_to_text(c.html), c.expected) << "html: " << utf16_to_utf8(c.html);
}

TEST(HtmlToText, NoOutsideEntitiesOrDeepNestingTrouble) {
  // An external DTD and entity must not be fetched or expanded.
  std::u16string dtd =
      u"<!DOCTYPE html SYSTEM \"http://127.0.0.1:1/x.dtd\" [<!ENTITY e SYSTEM \"file:///etc/passwd\">]>"
      u"<p>a&e;b</p>";
  std::u16string text = html_to_text(dtd);
  // An expanded entity would bring in the system's account file, which normally names root.
  EXPECT_EQ(text.find(u"root"), std::u16string::npos);
  // Deep nesting renders whole without exhausting the stack, also beyond
  // the parser's own default depth limit (256).
  for (int depth : {200, 100000}) {
    // The breaks of the nested blocks do not add up, and they vanish at both ends, so just the
    // word remains.
    std::u16string deep;
    for (int i = 0; i < depth; ++i) deep += u"<div>";
    deep += u"core";
    EXPECT_EQ(html_to_text(deep), u"core") << depth;
  }
}

// Generated mail leaves its tags open: every line stays, the last one too.
TEST(HtmlToText, KeepsTheTextBelowHundredsOfOpenElements) {
  std::u16string html = u"<html><body>", expected;
  for (int line = 1; line <= 400; ++line) {
    const std::u16string text = u"line " + utf8_to_utf16(std::to_string(line));
    html += (line > 1 ? u"<br>" : u"") + (u"<font>" + text) + u"\n";
    expected += (line > 1 ? u"\r\n" : u"") + text;
  }
  EXPECT_EQ(html_to_text(html), expected);
}

}  // namespace
}  // namespace vx
