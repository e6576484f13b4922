#include "einvoice/lookalike_html_to_text.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/text/text_convert.h"

namespace {

struct HtmlTextCase {
  const char* what;
  std::string html;  // Windows-1252 bytes
  std::u16string text;
};

TEST(HTMLToText, TagsContentReferencesAndBlanks) {
  const HtmlTextCase cases[] = {
      {"words before the first tag are tag text", "Hello <b>world</b> again", u"world again"},
      {"script content dropped, text after its end tag kept", "<p>a<script>x = 1 < 2;</script>after</p>", u"a after"},
      {"style content dropped", "<style>p { color: red }</style><i>b</i>", u"b"},
      {"every dropped element",
       "<p>0<iframe>1</iframe><applet>2</applet><object>3</object><param>4</param>"
       "<noembed>5</noembed><embed>6</embed>7",
       u"0 7"},
      {"a tag name is cut only at a blank", "<script\tsrc=x>kept</script>", u"kept"},
      {"upper-case tag names are dropped too", "<SCRIPT type=x>gone</SCRIPT>end", u"end"},
      {"&nbsp; in any case is a blank", "<p>x&nbsp;y&NBSP;z</p>", u"x y z"},
      {"&#160; is the code page's no-break space", "<p>x&#160;y</p>", u"x\u00A0y"},
      {"one-digit reference vanishes", "<p>a&#5;b</p>", u"ab"},
      {"hexadecimal reference below 32 vanishes", "<p>a&#x1F;b</p>", u"ab"},
      {"decimal and hexadecimal 65", "<p>&#65;&#x41;&#X41;</p>", u"AAA"},
      {"escaped ampersand completes a reference", "<p>&amp;#65;</p>", u"A"},
      {"&# without a semicolon loses its ampersand", "<p>a &# b</p>", u"a # b"},
      {"named references with exact case", "<p>&Auml;&auml;&lt;&gt;&quot;&amp;</p>", u"\u00C4\u00E4<>\"&"},
      {"case-insensitive pass takes the first row", "<p>&AUML;&Eacute;</p>", u"\u00C4\u00C9"},
      {"line break inside content is one blank", "<p>a\r\nb</p>", u"a b"},
      {"blanks around a line break stay", "<p>a \r\n b</p>", u"a   b"},
      {"runs of blanks fold", "<p>a    b</p>  <p> c </p>", u"a b c"},
      {"ANSI characters stay",
       "<p>Stra\xDF"
       "e \x80</p>",
       u"Stra\u00DFe \u20AC"},
      {"empty input", "", u""},
      {"tags only", "<a><b></b><br/>", u""},
      {"unclosed tag at the end", "<p>tail<b", u"tail"},
  };
  for (const HtmlTextCase& c : cases) EXPECT_EQ(HTMLToText(c.html), c.text) << c.what << ": " << c.html;
}

TEST(HTMLToText, UTF8DecodingOfTheWholeText) {
  const HtmlTextCase cases[] = {
      {"reference above 255", "<p>&#256;&#x20AC;</p>", u"\u0100\u20AC"},
      {"a named reference above 255", "<p>&euro;</p>", u"\u20AC"},
      // Once in UTF-8, a lone ANSI byte is no valid UTF-8: one U+FFFD a byte.
      {"ANSI bytes then become U+FFFD", "<p>\xE9\xE8&#8364;</p>", u"\uFFFD\uFFFD\u20AC"},
      {"the low 16 bits of a large value", "<p>&#65601;</p>", u"A"},
      {"meta declaring UTF-8", "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\"><p>\xC3\xA4</p>",
       u"\u00E4"},
      {"meta without utf-8 keeps ANSI", "<meta content=\"text/html\"><p>\xC3\xA4</p>", u"\u00C3\u00A4"},
  };
  for (const HtmlTextCase& c : cases) EXPECT_EQ(HTMLToText(c.html), c.text) << c.what << ": " << c.html;
}

}  // namespace
