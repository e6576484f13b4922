#include "config/vx_html.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/rtl/exception.h"

namespace {

// Goes through the overload with single texts and leaves the character set, meta tag, script and
// favicon empty, so a test names only what it varies.
std::string page(TvxHTMLSpec spec, const std::u16string& language, const std::u16string& style_sheet,
                 const std::string& body, const std::u16string& version) {
  return TvxHTML::RenderPage(u"T", u"A", u"P", u"D", u"K", u"", language, spec, u"", style_sheet, u"", u"", body,
                             version);
}

// The full comparison fixes the order of the head lines, the indent and the CR LF after every
// line, so a change to any of these shows up here.
TEST(RenderPage, Html5PageLineByLine) {
  TStringList meta, styles, scripts;
  meta.Add(u"<meta name=\"robots\" content=\"none\">");
  // One inline and one linked style sheet in the same list show that the choice is made per entry
  // and that the list order is kept.
  styles.Add(u"<style>b{}</style>");
  styles.Add(u"css/site.css");
  scripts.Add(u"js/app.js");
  // The title holds a character outside ASCII to check the encoding: U+00E4 has to come out as the
  // two UTF-8 bytes C3 A4. The empty Charset must turn into "UTF-8", and the empty keywords must
  // still give their meta line.
  std::string html =
      TvxHTML::RenderPage(u"Title \u00e4", u"Author", u"Publisher", u"Description", u"", u"", u"DE", vxHTML_5_1, meta,
                          styles, scripts, u"favicon.ico", "<p>a</p>\r\n<p>b</p>", u"1.2.3.4");
  EXPECT_EQ(html,
            "<!DOCTYPE html>\r\n"
            "<html lang=\"DE\" translate=\"no\">\r\n"
            "  <head>\r\n"
            "    <meta charset=\"UTF-8\">\r\n"
            "    <meta name=\"author\" content=\"Author\">\r\n"
            "    <meta name=\"publisher\" content=\"Publisher\">\r\n"
            "    <meta name=\"generator\" content=\"velmo TvxHTML page renderer\">\r\n"
            "    <meta name=\"description\" content=\"Description\">\r\n"
            "    <meta name=\"keywords\" content=\"\">\r\n"
            "    <meta name=\"robots\" content=\"none\">\r\n"
            "    <title>Title \xc3\xa4</title>\r\n"
            "    <style>b{}</style>\r\n"
            "    <link rel=\"stylesheet\" type=\"text/css\" href=\"css/site.css?v=1.2.3.4\">\r\n"
            "    <link rel=\"shortcut icon\" type=\"image/x-icon\" href=\"favicon.ico?v=1.2.3.4\">\r\n"
            "    <script src=\"js/app.js?v=1.2.3.4\"></script>\r\n"
            "  </head>\r\n"
            "  <body>\r\n"
            "    <p>a</p>\r\n"
            "    <p>b</p>\r\n"
            "  </body>\r\n"
            "</html>\r\n");
}

TEST(RenderPage, Html4HeadAndVersionSuffix) {
  std::string html = page(vxHTML_4_01, u"EN", u"css/site.css", "x", u"0.0.0.0");
  EXPECT_TRUE(html.starts_with(
      "<html>\r\n  <head>\r\n    <meta http-equiv=\"content-type\" content=\"text/html; charset=UTF-8\">\r\n"))
      << html;
  EXPECT_NE(html.find("href=\"css/site.css\">"), std::string::npos) << html;
  // Eight characters are the six of the html tag plus CR LF, so this also shows that no doctype
  // comes first.
  EXPECT_EQ(page(vxHTML_Unknown, u"", u"", "", u"").substr(0, 8), "<html>\r\n");
  // 9 lies outside the known versions and must reach the default branch of the switch.
  EXPECT_THROW(page(static_cast<TvxHTMLSpec>(9), u"", u"", "", u""), Exception);
}

TEST(RenderPage, BodyWithItsOwnBodyTags) {
  // The body mixes LF and CR as line breaks and has blanks around it, which covers the splitting
  // as well as the detection of the body tag.
  std::string html = page(vxHTML_5_0, u"EN", u"", "  <body class=\"x\">\n<p/>\r</body>  ", u"");
  // The page's own tag has no attributes, so this exact text can appear only if the page added
  // one.
  EXPECT_EQ(html.find("<body>"), std::string::npos) << html;
  // The first body line shows six blanks: four of indent and the two it brought along. The blanks
  // after the end tag stay too, since the body is not trimmed for output.
  EXPECT_NE(html.find("  </head>\r\n      <body class=\"x\">\r\n    <p/>\r\n    </body>  \r\n</html>\r\n"),
            std::string::npos)
      << html;
  // Case-sensitive: <BODY> is not recognised.
  EXPECT_NE(page(vxHTML_5_0, u"EN", u"", "<BODY>", u"").find("  <body>\r\n"), std::string::npos);
}

TEST(RenderPage, AttributeValuesAndTitleAreEscaped) {
  // Title, author, language and style sheet each carry characters that would end their element or
  // attribute if written unchanged.
  std::string html = TvxHTML::RenderPage(u"a</title><script>", u"x\" onload=\"y", u"", u"", u"", u"", u"de\"><script>",
                                         vxHTML_5_0, u"", u"a.css\"><x", u"", u"", "", u"");
  EXPECT_NE(html.find("<title>a&lt;/title&gt;&lt;script&gt;</title>"), std::string::npos) << html;
  // The quotes inside the value must appear as entities, so the whole text stays one content
  // attribute.
  EXPECT_NE(html.find("content=\"x&quot; onload=&quot;y\""), std::string::npos) << html;
  EXPECT_NE(html.find("lang=\"de&quot;&gt;&lt;script&gt;\""), std::string::npos) << html;
  EXPECT_NE(html.find("href=\"a.css&quot;&gt;&lt;x\""), std::string::npos) << html;
}

TEST(HtmlTags, AttributesFromStyleAndDomId) {
  struct Case {
    std::string produced;
    std::string expected;
  };
  // The cases cover each form of Style (class, id, empty, with and without a leading blank), then
  // the extra attributes of links and images, and last the escaping of both kinds of quotes in
  // DOMId.
  for (const Case& c : {
           Case{TvxHTML::tagDIV(u".box", "<b>x</b>", u"x"), "<div id=\"x\" class=\"box\"><b>x</b></div>\r\n"},
           Case{TvxHTML::tagSPAN(u"#title", u"t", u""), "<span id=\"title\">t</span>\r\n"},
           Case{TvxHTML::tagP(u"", u"p", u""), "<p>p</p>\r\n"},
           Case{TvxHTML::tagP(u" style=\"a\"", u"p", u""), "<p style=\"a\">p</p>\r\n"},
           Case{TvxHTML::tagP(u"style=\"a\"", u"\u00fc", u""), "<p style=\"a\">\xc3\xbc</p>\r\n"},
           Case{TvxHTML::tagA(u".l", u"go", u"/a?b=1&c=2", u""), "<a class=\"l\" href=\"/a?b=1&amp;c=2\">go</a>\r\n"},
           Case{TvxHTML::tagIMG(u"", u"i.png", u"logo"), "<img id=\"logo\" src=\"i.png\">\r\n"},
           Case{TvxHTML::tagDIV(u"", "", u"a\"b"), "<div id=\"a&quot;b\"></div>\r\n"},
           Case{TvxHTML::tagDIV(u"", "", u"a'b"), "<div id=\"a&apos;b\"></div>\r\n"},
       }) {
    // The texts are compared whole, so the CR LF at the end of each element is checked as well.
    EXPECT_EQ(c.produced, c.expected);
  }
}

TEST(HtmlVersion, TextsBothWays) {
  EXPECT_EQ(TvxHTML::GetHTMLSpecification(u"5.1"), vxHTML_5_1);
  EXPECT_EQ(TvxHTML::GetHTMLSpecification(u"5.0"), vxHTML_5_0);
  EXPECT_EQ(TvxHTML::GetHTMLSpecification(u"4.01"), vxHTML_4_01);
  // The match is exact: a single trailing blank already makes the version unknown.
  EXPECT_EQ(TvxHTML::GetHTMLSpecification(u"5.0 "), vxHTML_Unknown);
  // "Unknown" is not searched for; it gets its result the same way as any other unmatched text.
  EXPECT_EQ(TvxHTML::GetHTMLSpecification(u"Unknown"), vxHTML_Unknown);
  EXPECT_EQ(TvxHTML::GetHTMLSpecificationStr(vxHTML_4_01), u"4.01");
  EXPECT_EQ(TvxHTML::GetHTMLSpecificationStr(vxHTML_Unknown), u"Unknown");
}

}  // namespace

namespace {

TEST(GetVelmoServiceStatusPage, NameVersionUpTimeAndContent) {
  // 90061 seconds are 86400 + 3600 + 60 + 1, one of each unit, which checks the singular forms in
  // the up-time text.
  std::string html = TvxHTML::GetVelmoServiceStatusPage(90061, u"VELMO kesp daemon", "<p>extra</p>");
  // The title must show the plain name, while the headline below has the family word in bold.
  EXPECT_NE(html.find("<title>VELMO kesp daemon Service Status</title>"), std::string::npos) << html;
  EXPECT_NE(html.find("<div id=\"splashbox\"><div id=\"splashcontent\"><b>VELMO</b> kesp daemon</div>"),
            std::string::npos)
      << html;
  EXPECT_NE(html.find("<div id=\"infobox\"><span class=\"splashinfotext\">VELMO kesp daemon version "),
            std::string::npos)
      << html;
  EXPECT_NE(html.find(" is up and running for 1 day, 1 hour, 1 minute and 1 second<br>"), std::string::npos) << html;
  // The four blanks come from the page, which indents every body line; the end tag follows the
  // content directly because nothing is put between them.
  EXPECT_NE(html.find("</span>\r\n    <p>extra</p></div>"), std::string::npos) << html;
  EXPECT_NE(html.find("<meta name=\"author\" content=\"velmo\">"), std::string::npos) << html;
  // The closing quote right after ".css" shows that the status page links its style sheet without
  // a version.
  EXPECT_NE(html.find("href=\"/pub/vxmosrelsrv.css\">"), std::string::npos) << html;
  EXPECT_TRUE(html.starts_with("<!DOCTYPE html>\r\n<html lang=\"EN\" translate=\"no\">\r\n")) << html;
}

TEST(GetVelmoServiceStatusPage, NameWithoutUpperCaseFamilyWordShowsNoBold) {
  std::string html = TvxHTML::GetVelmoServiceStatusPage(5, u"velmo tulm daemon", "");
  // Searches the whole page, which works because the content passed in is empty and brings no bold
  // text of its own.
  EXPECT_EQ(html.find("<b>"), std::string::npos) << html;
  EXPECT_NE(html.find("<div id=\"splashcontent\">velmo tulm daemon</div>"), std::string::npos) << html;
}

TEST(GetVelmoServiceStatusPage, VersionAndCopyrightComeFromTheRunningProgram) {
  // The test program carries an unreleased build's version block.
  std::string html = TvxHTML::GetVelmoServiceStatusPage(5, u"x", "");
  EXPECT_NE(html.find("x version 5.2.0.17 (x64) development build is up and running for 5 seconds<br>"
                      "Copyright (C) velmo</span>"),
            std::string::npos)
      << html;
}

}  // namespace
