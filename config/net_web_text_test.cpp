/*
 * Checks the text tools of TvxNet: the token search and quoting of XSSProtection, the template
 * filling of ApplyStyle, and the CSS and JavaScript compressors. Most tests run a table of inputs
 * against exact results and name the failing input. Styles that refer to themselves are the
 * exception: they run on a separate thread with a time limit, and only the bounds of the result
 * are compared.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "config/vx_net.h"
#include "testing/utf16_test_util.h"

namespace {

// The message XSSProtection raised, or "passed".
std::string outcome(const std::u16string& text, bool full_test, const std::u16string& flags) {
  // Quoting is switched off, so only the token search can raise the message.
  try {
    TvxNet::XSSProtection(text, false, false, u"", full_test, flags);
    return "passed";
  } catch (const Exception& e) {
    return e.what();
  }
}

TEST(XSSProtection, TokensOfTheNormalisedCopy) {
  struct Case {
    std::u16string text;
    bool full_test;
    std::u16string flags;
    std::string expected;
  };
  const std::string refused = "found possible XSS attack!";
  // The entity rows end as "<script" in the copy: "&#0060;" loses its zeros and punctuation,
  // becomes "#60" and then "<". The row with a blank, a tab and the flag "x" passes because a text
  // of white space alone is not searched.
  for (const Case& c : {
           Case{u"", false, u"", "passed"},
           Case{u"   ", true, u"", "passed"},
           Case{u" \t", false, u"x", "passed"},
           Case{u"JaVaScRiPt: alert(1)", false, u"", refused},
           Case{u"Java Scr ipt: alert(1)", false, u"", refused},
           Case{u"&#60;script", false, u"", refused},
           Case{u"&#x3C;script", false, u"", refused},
           Case{u"&#0060;script", false, u"", refused},
           Case{u"a <iframe> b", false, u"", "passed"},
           Case{u"a <iframe> b", true, u"", refused},
           Case{u"plain text, 100 % sure", true, u"", "passed"},
           // Zero runs go before the comparison: 2000 is 2 in the copy.
           Case{u"costs 2000", false, u"2000", "passed"},
           Case{u"costs 2000", false, u"2", refused},
           // Blanks go from the copy, not from the tokens.
           Case{u"say bad word", false, u"\"bad word\" other", "passed"},
           Case{u"say an other", false, u"\"bad word\" other", refused},
       }) {
    EXPECT_EQ(outcome(c.text, c.full_test, c.flags), c.expected) << vx::test::u8(c.text);
  }
}

// Allowed characters that are only blanks count as none, which is why the second check gives the
// same result as the first.
TEST(XSSProtection, QuotingWithAndWithoutAllowedCharacters) {
  EXPECT_EQ(TvxNet::XSSProtection(u"a\"b;c", true, false, u"", false, u""), u"a&quot;b&#59;c");
  EXPECT_EQ(TvxNet::XSSProtection(u"a\"b;c", true, false, u"  ", false, u""), u"a&quot;b&#59;c");
  EXPECT_EQ(TvxNet::XSSProtection(u"#&'()/<>", true, false, u"", false, u""),
            u"&#35;&amp;&#39;&#40;&#41;&#47;&lt;&gt;");
  // "#" stays because it is allowed; "%" would stay in either case, since it is not among the
  // quoted characters.
  EXPECT_EQ(TvxNet::XSSProtection(u"#1 <b> 50%", true, false, u"#%", false, u""), u"#1 &lt;b&gt; 50%");
  // The markers are always turned into entities, also when they stood in the input.
  EXPECT_EQ(TvxNet::XSSProtection(u"<XSS_AND>", true, false, u"<>", false, u""), u"&amp;");
  // ErrorWhenQuote has no effect without QuoteString: the text comes back unchanged and nothing is
  // thrown.
  EXPECT_EQ(TvxNet::XSSProtection(u"a\"b", false, true, u"", false, u""), u"a\"b");
  // Nothing needs quoting here, so the length stays the same and no error is raised; the last
  // check grows from 5 to 14 characters and throws.
  EXPECT_EQ(TvxNet::XSSProtection(u"plain", true, true, u"", false, u""), u"plain");
  EXPECT_THROW(TvxNet::XSSProtection(u"a\"b;c", true, true, u"", false, u""), Exception);
}

TEST(ApplyStyle, FillsTokensFromDefinitionOrDefault) {
  TvxDictionary<std::u16string, Variant> styles;
  styles.Add(u"COLOR", Variant(u"blue"));
  // The inserted value brings a token of its own. SIZE is not defined, so it is filled with its
  // default and the result reads "big 12px".
  styles.Add(u"NESTED", Variant(u"big [@SIZE(12px)]"));
  struct Case {
    std::string templ;
    std::string expected;
  };
  // The rows cover a defined name in either case, an undefined one with its default, a nested
  // token, a token without closing bracket and two adjacent tokens.
  for (const Case& c : {
           Case{"a{color:[@COLOR(red)]}", "a{color:blue}"},
           Case{"a{color:[@color(red)]}", "a{color:blue}"},
           Case{"a{background:[@BACK(red)]}", "a{background:red}"},
           Case{"a{font:[@NESTED(x)]}", "a{font:big 12px}"},
           Case{"[@COLOR(red) never closed", "[@COLOR(red) never closed"},
           Case{"[@A(1)][@B(2)]", "12"},
       }) {
    EXPECT_EQ(TvxNet::ApplyStyle(styles, c.templ), c.expected) << c.templ;
  }
}

// A style whose value holds its own token ends, with a text, within a few
// seconds (a hang cannot be caught, so the program ends on a time-out).
TEST(ApplyStyle, SelfReferencingStylesEnd) {
  struct Case {
    std::u16string value;
    std::string templ;
    // ApplyStyle tests the size before it replaces, so the limit is 16 times the template length,
    // or 4096 if that is larger, plus the length of one value. The last template has 10006
    // characters, hence 16 * 10006 + 8.
    size_t max_size;
  };
  // Both bounds are reached: the second row grows by one character a step and stops after 10000
  // replacements, while the third grows by seven and passes 65536 first, at 65541.
  for (const Case& c : {
           Case{u"[@A(y)]", "[@A(x)]", 16 * 4096 + 7},
           Case{u"x[@A(y)]", "a{[@A(x)]}", 16 * 4096 + 8},
           Case{u"[@A(y)][@A(z)]", "[@A(x)]", 16 * 4096 + 14},
           Case{u"<[@a()]>", std::string(10000, ' ') + "[@A()]", 16 * 10006 + 8},
       }) {
    // Styles and promise are shared with the thread, so they stay alive for it however this loop
    // body ends.
    auto styles = std::make_shared<TvxDictionary<std::u16string, Variant>>();
    styles->Add(u"A", Variant(c.value));
    auto filled = std::make_shared<std::promise<std::string>>();
    std::future<std::string> result = filled->get_future();
    // Detached, because joining a thread that hangs would block the test itself. The template is
    // copied into the lambda, as the thread must not depend on the loop variable.
    std::thread([filled, styles, templ = c.templ] { filled->set_value(TvxNet::ApplyStyle(*styles, templ)); }).detach();
    if (result.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
      std::fprintf(stderr, "ApplyStyle of %s did not end\n", c.templ.c_str());
      // Ends the process at once, without running destructors while the thread may still be
      // working.
      std::_Exit(1);
    }
    const std::string text = result.get();
    EXPECT_LE(text.size(), c.max_size) << c.templ;
    EXPECT_NE(text.find("[@"), std::string::npos) << c.templ;  // the last token stays unfilled
  }
}

TEST(CompressCSS, RemovesCommentsAndKeepsLicenceComments) {
  struct Case {
    std::u16string css;
    std::u16string expected;
  };
  for (const Case& c : {
           Case{u"/*! (c) us */\r\na {\r\n  color: red; /* note */\r\n}\r\n",
                u"\r\n/*! (c) us */\r\n a { color: red;  } "},
           Case{u"a {\n\n  b: c;\n}", u"a {  b: c; } "},
           Case{u"a { /* open\nb: c; }", u"a { /* open b: c; } "},
           Case{u"", u""},
       }) {
    EXPECT_EQ(TvxNet::CompressCSS(c.css), c.expected) << vx::test::u8(c.css);
  }
}

TEST(CompressJavaScript, KeepsStringsAndRegularExpressions) {
  struct Case {
    std::u16string js;
    std::u16string expected;
  };
  // A slash may open a comment, a regular expression or a division, and "//" inside a string is
  // none of these. The escaped slash in /a\/b/ must not end the expression. A removed block
  // comment between statements leaves one blank, which makes three with its neighbours.
  for (const Case& c : {
           Case{u"var u = \"http://x\";\r\n", u"var u = \"http://x\";"},
           Case{u"a = 1; // note\r\nb = 2;", u"a = 1; b = 2;"},
           Case{u"var r = /a\\/b/; // c\nx();", u"var r = /a\\/b/; x();"},
           Case{u"x = a / b / c; // d", u"x = a / b / c;"},
           Case{u"/* block\n still */ y = 1;\n  z = 2;", u"y = 1; z = 2;"},
           Case{u"a(); /* one */ b();", u"a();   b();"},
           Case{u"return /x/.test(s); // r", u"return /x/.test(s);"},
       }) {
    EXPECT_EQ(TvxNet::CompressJavaScript(c.js), c.expected) << vx::test::u8(c.js);
  }
}

// The input has no line break; the one behind the kept comment is added. Unlike in CSS, none is
// put in front.
TEST(CompressJavaScript, KeptCommentStandsOnItsOwnLine) {
  EXPECT_EQ(TvxNet::CompressJavaScript(u"/*! licence */ code();"), u"/*! licence */\r\n  code();");
}

}  // namespace
