/*
 * Checks the HTML-to-text converter on small pieces of markup and on one very large text. Most
 * tests hold a table of rows and loop over it, converting each input and comparing the UTF-16
 * result exactly. An expected value reflects the whole chain: tag scan, one pass over the named
 * references, the numeric references, blank folding, trimming, and last the choice between ANSI
 * and UTF-8 decoding. The rows are independent of each other, while those with bytes above 0x7F
 * also depend on the process's ANSI code page.
 */
#include "einvoice/lookalike_html_to_text.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/text/text_convert.h"
#include "testing/cpu_time_test_util.h"

namespace {

// One row of a table: `what` states the rule under test and appears only in the failure message,
// next to the input.
struct HtmlTextCase {
  const char* what;
  std::string html;  // Windows-1252 bytes
  std::u16string text;
};

// The text up to the first ">" counts as a tag, so inputs open with a tag such as "<p>" to get
// their content converted. In the script row the "<" of "1 < 2" starts a tag that runs through
// "</script>"; a blank follows that "<" at once, so the tag's name is empty and "after" is kept.
TEST(HTMLToText, TagsContentReferencesAndBlanks) {
  // A hexadecimal escape swallows every hex digit behind it, which is why the "\xDF" literal is
  // split before its "e".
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
  // EXPECT_EQ lets the loop go on, so one run reports every failing row.
  for (const HtmlTextCase& c : cases) EXPECT_EQ(HTMLToText(c.html), c.text) << c.what << ": " << c.html;
}

// The decoding is chosen once for the whole result, so a single reference above 255 also changes
// how the plain bytes around it are read. Only the low 16 bits of a value are written: 65601 is
// 0x10041, which leaves 0x41, "A". A meta tag switches to UTF-8 only when it holds both
// "content-type" and "utf-8", in any case.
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

// References that form further references once resolved, "&" that begin
// none, and the folding of blanks, as the converter gave them when it
// edited the whole text once for every reference.
TEST(HTMLToText, ReferencesResolvedAgainAndBlanksFolded) {
  // The named pass runs once and before the numeric one, so an "&" resolved from a number can
  // still complete "#65;" but no longer "auml;". A reference reaches to the next ";": "&#65&#66;"
  // is one reference whose text is no number, and nothing is left of it. Of the signed forms, -65
  // lies below 32 and goes, while +66 gives "B". The low 16 bits of 0x10000 are zero, and the
  // resulting zero byte at the end is trimmed away.
  const HtmlTextCase cases[] = {
      {"an escaped ampersand twice stays one reference", "<p>&amp;amp;#65;</p>", u"&amp;#65;"},
      {"an \"&\" before a resolved \"#\"", "<p>&&#35;65;</p>", u"A"},
      {"a chain of references to \"&\"", "<p>&#38;#38;#65;</p>", u"A"},
      {"hexadecimal \"&\" then \"#\"", "<p>&#x26;&#35;66;</p>", u"B"},
      {"a reference runs to the next semicolon", "<p>&#65 and later; text</p>", u"text"},
      {"an empty reference goes", "<p>a &#;b</p>", u"a b"},
      {"a reference that is no number goes", "<p>&#1%;x</p>", u"x"},
      {"a value too large goes", "<p>&#99999999999999999999;x</p>", u"x"},
      {"ampersands before a reference stay", "<p>&&&#x41;</p>", u"&&A"},
      {"an escaped &nbsp; stays", "<p>&amp;nbsp;</p>", u"&nbsp;"},
      {"&nbsp without its semicolon stays", "<p>&NbSp;&nbsp</p>", u"&nbsp"},
      {"named references in any case", "<p>&Amp;&AMP;&aMp;</p>", u"&&&"},
      {"exact case first, then the first row in any case", "<p>&eacute;&Eacute;&EACUTE;</p>", u"\u00E9\u00C9\u00C9"},
      {"a named reference without its semicolon stays", "<p>&auml&auml;</p>", u"&auml\u00E4"},
      {"a resolved \"&\" does not make a named reference", "<p>&#38;auml;</p>", u"&auml;"},
      {"a resolved semicolon ends no reference", "<p>&#59;#65;</p>", u";#65;"},
      {"blanks fold before line breaks become blanks", "<p>x \r\n y  z\r\n\r\n</p>", u"x   y z"},
      {"blanks from references fold and trim", "<p>&#32;&#32;a&nbsp;&nbsp; b</p>", u"a b"},
      {"signs in a reference", "<p>&#-65;&#+66;&#x-41;&#$41;</p>", u"BA"},
      {"leading zeros", "<p>&#0065;&#x0041;&#X0041;</p>", u"AAA"},
      {"a reference without a semicolon runs into the next", "<p>&#65&#66;</p>", u""},
      {"the code page's gaps", "<p>&#128;&#159;&#160;</p>", u"??\u00A0"},
      {"line breaks by reference vanish", "<p>a&#13;&#10;b</p>", u"ab"},
      {"U+FFFF and beyond", "<p>&#xFFFF;&#x10000;</p>", u"\uFFFF"},
  };
  for (const HtmlTextCase& c : cases) EXPECT_EQ(HTMLToText(c.html), c.text) << c.what << ": " << c.html;
}

// The value of a numeric reference at the limits of its digits (a reference
// of plain digits is read directly, every other form as a number text), and
// tags and contents holding the other bracket.
TEST(HTMLToText, ReferenceValuesAtTheirLimitsAndBracketsInsideTagsAndContent) {
  // The direct reading takes up to 18 decimal or 15 hexadecimal digits, so the rows with 19 and 16
  // digits check that the longer way gives the same value. 9223372036854775807 is the largest
  // signed 64-bit number, and its low 16 bits are 0xFFFF; sixteen "F" digits read as -1, which is
  // below 32 and goes.
  const HtmlTextCase cases[] = {
      {"18 decimal digits", "<p>&#000000000000000065;</p>", u"A"},
      {"19 decimal digits", "<p>&#0000000000000000065;</p>", u"A"},
      {"the largest decimal value keeps its low 16 bits", "<p>&#9223372036854775807;</p>", u"\uFFFF"},
      {"a decimal value beyond it goes", "<p>&#9223372036854775808;</p>", u""},
      {"15 and 16 hexadecimal digits", "<p>&#x000000000000041;&#x0000000000000041;</p>", u"AA"},
      {"hexadecimal digits in either case", "<p>&#xfF;&#XFf;</p>", u"\u00FF\u00FF"},
      {"\"0x\" after \"&#\" is hexadecimal", "<p>&#0x41;</p>", u"A"},
      {"\"$\" after \"&#x\" is no number", "<p>&#x$41;</p>", u""},
      {"all 64 bits set is negative and goes", "<p>&#xFFFFFFFFFFFFFFFF;</p>", u""},
      {"more than 64 bits go", "<p>&#x1FFFFFFFFFFFFFFFF;x</p>", u"x"},
      {"\">\" in content, \"<\" in a tag, the end after a dropped element",
       "a<b>c>d<e<f>g>h<script>x</script>y<style>z", u"c>d g>h y z"},
  };
  for (const HtmlTextCase& c : cases) EXPECT_EQ(HTMLToText(c.html), c.text) << c.what << ": " << c.html;
}

// An invoice note of 8 MB of escaped references converts in time that
// grows with the text (editing the whole text once for each reference took
// minutes); the bound is far beyond what it takes under the sanitizers on
// a busy machine.
TEST(HTMLToText, MegabytesOfReferencesInTimeLinearInTheText) {
  std::string html = "<xml>";
  // Each 10-byte piece needs two steps: "&amp;" becomes an "&", which then joins "#228;" to form a
  // new reference. This is the case where resolved text must be read again.
  for (int i = 0; i < 800000; ++i) html += "&amp;#228;";
  html += "</xml>";
  // CPU time of the thread is measured rather than elapsed time, so waiting for other processes
  // does not count against the bound.
  const double start = vx::test::thread_cpu_seconds();
  const std::u16string text = HTMLToText(html);
  EXPECT_LT(vx::test::thread_cpu_seconds() - start, 60.0);
  // 228 is 0xE4 and not above 255, so the text stays ANSI and each piece yields exactly one
  // character; the count shows that none was lost or doubled.
  EXPECT_EQ(text, std::u16string(800000, u'\u00E4'));
}

}  // namespace
