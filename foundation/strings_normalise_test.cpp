/*
 * Checks the text normalising and decoding functions against fixed input and output pairs, mostly
 * held in tables. The rows concentrate on places where the order of steps shows in the result,
 * such as a decoded "=" starting a new code. The two quoted-printable decoders get partly the same
 * inputs, so their differing answers can be compared row by row.
 */
#include <gtest/gtest.h>

#include <string>

#include "foundation/vx_strings.h"
#include "platform/text/text_convert.h"
#include "testing/utf16_test_util.h"

namespace {

using vx::test::u8;

TEST(FlatStringW, UmlautsWrittenOutEverythingElseButWordCharactersDelimited) {
  struct Case {
    std::u16string str;
    char16_t delimiter;
    bool umlauts;
    std::u16string expected;
  };
  // Comma, blank and "!" each give one delimiter, hence the double underscore. In the "caf" row
  // the accented letter has no written-out form, so it, the blank and the euro sign make three
  // dots.
  const Case cases[] = {
      {u"Gr\u00FC\u00DFe, Welt!", u'_', true, u"Gruesse__Welt_"},
      {u"Gr\u00FC\u00DFe, Welt!", u'_', false, u"Gr__e__Welt_"},
      {u"a_b", u'-', true, u"a_b"},
      {u"\u00D6l \u00C4rger \u00DCbel \u00E4\u00F6", u'-', true, u"OEl-AErger-UEbel-aeoe"},
      {u"caf\u00E9 \u20AC5", u'.', true, u"caf...5"},
      {u"a b", u'\u00F6', true, u"aoeb"},  // the delimiter goes through the umlaut step too
      {u"", u'_', true, u""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TvxStrings::FlatStringW(c.str, c.delimiter, c.umlauts), c.expected) << u8(c.str);
}

TEST(FlatString, AnsiBytesAsTheUtf16Form) {
  // The literal is split after \xDF because a hex escape takes in all hex digits that follow, and
  // "e" is one.
  EXPECT_EQ(TvxStrings::FlatString("Gr\xFC\xDF" "e, Welt!", '_', true), "Gruesse__Welt_");
  EXPECT_EQ(TvxStrings::FlatString("Gr\xFC\xDF" "e, Welt!", '_', false), "Gr__e__Welt_");
  EXPECT_EQ(TvxStrings::FlatString("\xD6l \x80", '-', true), "OEl--");
}

TEST(PrepareOCRText, KeepsWordsDropsLoneCharactersAndNoise) {
  struct Case {
    std::string str, expected;
  };
  // Eight equal characters give 8 / 4 + 0 = 2, five give 1 + 1 = 2. In "x a a y" the blank between
  // the two "a" is used up by the first match, so the second no longer has a blank before it in
  // that pass and stays.
  const Case cases[] = {
      {"Seite 1 von 2", "Seite von"},
      {"aaaaaaaa", "aa"},
      {"aaaaa", "aa"},
      {"\tfoo@bar", "foo bar"},
      {"x a a y", "a"},  // of two equal lone characters the second stays
      {"Gr\xFC\xDF" "e  an   alle", "Gr\xFC\xDF" "e an alle"},
      {"Preis: 12,50 \x80 gesamt", "Preis 12 50 gesamt"},
      {"", ""},
      {"a", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(TvxStrings::PrepareOCRText(c.str), c.expected) << "'" << c.str << "'";
}

TEST(StringToJScriptString, EscapesLikeAScriptLiteral) {
  struct Case {
    std::u16string value, expected;
  };
  // U+007F is the last code written without an escape. A character beyond U+FFFF is two UTF-16
  // units and gives two escapes.
  const Case cases[] = {
      {u"\n", u"\\n"},
      {u"\"", u"\\\""},
      {u"\u00E4", u"\\u00E4"},
      {u"\u007F", u"\u007F"},
      {u"a/b\\c", u"a\\/b\\\\c"},
      {u"\b\t\f\r", u"\\b\\t\\f\\r"},
      {std::u16string(u"\u0000\u000B\u001F", 3), u"\\u0000\\u000B\\u001F"},
      {u"\U0001F600", u"\\uD83D\\uDE00"},
      {u"plain text", u"plain text"},
  };
  for (const Case& c : cases) EXPECT_EQ(TvxStrings::StringToJScriptString(c.value), c.expected) << u8(c.value);
}

TEST(ReplaceQuotedPrintableSimple, TableCodesInOrderUnknownCodesKept) {
  struct Case {
    std::string content, expected;
  };
  // "=3D41" stops at "=41" because the table has no entry for 41, while 80 has one after 3D and is
  // decoded in turn. The codes 20, 2C and 09 decode to nothing.
  const Case cases[] = {
      {"K=E4se", "K\xE4se"},
      {"K=e4se", "K\xE4se"},
      {"=3D41", "=41"},
      {"=3D80", "\x80"},  // the "=" made by =3D starts a later code
      {"a=ZZb", "a=ZZb"},
      {"a=41b", "a=41b"},
      {"=DD=FD", "=DD=FD"},
      {"one=\r\ntwo", "onetwo"},
      {"x=3D\r\ny", "xy"},  // the decoded "=" forms a soft line break
      {"a=20b=2Cc=2Ed=09e=7E", "abc.de~"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TvxStrings::ReplaceQuotedPrintableSimple(c.content), c.expected) << "'" << c.content << "'";
}

TEST(ReplaceQuotedPrintable, EveryCodeDecodedInvalidOnesDropped) {
  struct Case {
    std::string content, expected;
  };
  // Decoded output is not scanned again, so "=3D41" stays "=41" here for any code. An invalid code
  // loses all three characters, a cut-off one whatever is left of it. The null byte row needs its
  // explicit length.
  const Case cases[] = {
      {"a=3Db", "a=b"},
      {"=3D41", "=41"},
      {"a=ZZb", "ab"},
      {"abc=", "abc"},
      {"abc=4", "abc"},
      {"K=e4se", "K\xE4se"},
      {"one=\r\ntwo=\nthree=\rfour", "onetwothreefour"},
      {"=00x", std::string("\0x", 2)},
      {"no codes", "no codes"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TvxStrings::ReplaceQuotedPrintable(c.content), c.expected) << "'" << c.content << "'";
}

TEST(HtmlToText, BodyTextAsABrowserShowsIt) {
  EXPECT_EQ(TvxStrings::HtmlToText(u"<p>Hello <b>World</b></p>"), u"Hello World");
  EXPECT_EQ(TvxStrings::HtmlToText(u""), u"");
  // The entity is decoded, and the script content does not appear in the text.
  EXPECT_EQ(TvxStrings::HtmlToText(u"<p>a &amp; b</p><script>x()</script>"), u"a & b");
}

}  // namespace
