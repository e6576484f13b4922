/*
 * Pins down the character filters and validity tests of TvxStrings with literal inputs and
 * expected results. Functions with several options are driven by tables of cases, and a failing
 * row prints its input. Where a byte and a UTF-16 form exist side by side, both are mostly fed the
 * same text, so that the two cannot drift apart. The cases share no state and can run in any
 * order.
 */
#include <gtest/gtest.h>

#include <string>

#include "foundation/vx_strings.h"
#include "platform/rtl/exception.h"
#include "platform/text/text_convert.h"
#include "testing/utf16_test_util.h"

namespace {

using vx::test::u8;

TEST(DeleteControlChars, ControlCharactersBecomeBlanksLengthStays) {
  EXPECT_EQ(TvxStrings::DeleteControlChars(std::string("a\tb")), "a b");
  EXPECT_EQ(TvxStrings::DeleteControlChars(std::string("\x01\x1F \x7F\xE4", 5)), "   \x7F\xE4");
  EXPECT_EQ(TvxStrings::DeleteControlChars(std::u16string(u"a\tb\r\n")), u"a b  ");
  // The explicit length is needed because the text begins with a null character, at which a plain
  // literal would end.
  EXPECT_EQ(TvxStrings::DeleteControlCharsW(std::u16string(u"\u0000x\u001F\u00E4", 4)), u" x \u00E4");
}

TEST(Breaks2Blanks, PairsAndLineFeedsBecomeOneBlankLoneCarriageReturnsStay) {
  EXPECT_EQ(TvxStrings::Breaks2BlanksW(u"a\r\nb\nc\rd"), u"a b c\rd");
  EXPECT_EQ(TvxStrings::Breaks2Blanks("a\r\nb\nc\rd"), "a b c\rd");
  EXPECT_EQ(TvxStrings::Breaks2Blanks("\r\r\n\n"), "\r  ");
}

TEST(BlanksToUnderScore, BlanksAndTechnicalSeparators) {
  EXPECT_EQ(TvxStrings::BlanksToUnderScore(u"a b  c"), u"a_b__c");
  EXPECT_EQ(TvxStrings::FormatTechnicalName(u"Name, First/Last"), u"Name__First_Last");
}

TEST(VerifyCharset, EveryCharacterMustBeInTheSet) {
  // With no characters to check the answer is true, whatever the set; the empty set further down
  // rejects the first character it meets.
  EXPECT_TRUE(TvxStrings::VerifyCharset(u"0123456789", u""));
  EXPECT_TRUE(TvxStrings::VerifyCharset(u"0123456789", u"2024"));
  EXPECT_FALSE(TvxStrings::VerifyCharset(u"abc", u"abd"));
  EXPECT_FALSE(TvxStrings::VerifyCharset(u"", u"a"));
  EXPECT_FALSE(TvxStrings::VerifyCharset(u"abc", u"A"));
}

TEST(ApplyCharset, KeepsOnlyTheCharactersOfTheSet) {
  EXPECT_EQ(TvxStrings::ApplyCharset(u"0123456789", u"Tel. 1-2-3"), u"123");
  EXPECT_EQ(TvxStrings::ApplyCharset(u"", u"xyz"), u"xyz");
  EXPECT_EQ(TvxStrings::ApplyCharset(u"\u20AC", u"5 \u20AC"), u"\u20AC");

  TvxCharSet digits;
  for (char c = '0'; c <= '9'; ++c) digits.set(static_cast<unsigned char>(c));
  EXPECT_EQ(TvxStrings::ApplyTvxCharset(u"a1-b2", digits, false), u"12");
  EXPECT_EQ(TvxStrings::ApplyTvxCharset(u"a1-b2", digits, true), u"a-b");
  TvxCharSet latin1_e4;
  // The set holds only code 0xE4. The euro sign lies above 255 and so counts as outside: dropped
  // in the normal call, kept in the inverted one.
  latin1_e4.set(0xE4);
  EXPECT_EQ(TvxStrings::ApplyTvxCharset(u"\u00E4\u20AC", latin1_e4, false), u"\u00E4");
  EXPECT_EQ(TvxStrings::ApplyTvxCharset(u"\u00E4\u20AC", latin1_e4, true), u"\u20AC");
}

TEST(ApplyCharsetA, OutsideBytesBecomeBlanksThenBlanksCollapseOrGo) {
  struct Case {
    std::string str, charset;
    bool remove_control, remove_blanks;
    std::string expected;
  };
  // In the two tab rows "x" and the outer blanks fall away. The tabs are in the set, so they
  // survive as "1\t\t2"; with remove_control they turn into blanks first and collapse to "1 2".
  const Case cases[] = {
      {"a1 b2", "12", false, true, "12"},
      {"a1 b2", "12", false, false, "1 2"},
      {"  x1\t\t2  ", "12\t", false, false, "1\t\t2"},
      {"  x1\t\t2  ", "12\t", true, false, "1 2"},
      {"abc", "", false, false, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TvxStrings::ApplyCharsetA(c.str, c.charset, c.remove_control, c.remove_blanks), c.expected)
        << "'" << c.str << "' with '" << c.charset << "'";
}

TEST(VerifySimpleFormat, HashForDigitsDollarForAnything) {
  struct Case {
    std::string format, str;
    bool expected;
  };
  // "1.05.2024" fails on length alone, 9 characters against 10. "A-#" against "a-1" shows that
  // literal mask characters respect case.
  const Case cases[] = {
      {"##.##.####", "12.05.2024", true}, {"##.##.####", "1.05.2024", false}, {"#$#", "1x2", true},
      {"#", "#", true},                   {"", "", true},                     {"#", "a", false},
      {"A-#", "A-1", true},               {"A-#", "a-1", false},              {"$", "", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TvxStrings::VerifySimpleFormat(c.format, c.str), c.expected) << c.format << " / " << c.str;
    // The same row goes through the UTF-16 overload, which must agree with the byte form.
    EXPECT_EQ(TvxStrings::VerifySimpleFormat(vx::utf8_to_utf16(c.format), vx::utf8_to_utf16(c.str)), c.expected)
        << c.format << " / " << c.str;
  }
}

TEST(ContainHighAndLowChars, LetterShapes) {
  struct Case {
    std::u16string content;
    int32_t expected;
  };
  // Expected values are bit sums: 1 for high, 2 for low, 3 for both, as "j" gives by itself.
  const Case cases[] = {
      {u"ace", 0}, {u"Abc", 1}, {u"gq", 2}, {u"Ag", 3}, {u"j", 3}, {u"", 0}, {u"\u00E4", 1}, {u"a;", 2},
      {u"\u0100g", 2},  // above U+00FF: neither
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TvxStrings::ContainHighAndLowChars(c.content), c.expected) << u8(c.content);
    // The byte form can only be compared where the text fits single bytes. Looking at the first
    // character is enough for this table; a new row with a code above 0xFF further in would need a
    // wider check.
    if (c.content.empty() || c.content[0] < 0x100) {
      EXPECT_EQ(TvxStrings::ContainHighAndLowChars(vx::utf16_to_ansi(c.content)), c.expected) << u8(c.content);
    }
  }
}

TEST(ClearIfNotValid, ClearsContentFoundInTheList) {
  TStringList list;
  list.Add(u"a");
  // The blanks round this entry separate the trimming calls from the others: "X" equals " x " only
  // when both trimming and ignoring case are on.
  list.Add(u" x ");
  EXPECT_TRUE(TvxStrings::IsNotValid(u"X", list, true, true));
  EXPECT_FALSE(TvxStrings::IsNotValid(u"X", list, false, true));
  EXPECT_FALSE(TvxStrings::IsNotValid(u" x", list, false, false));
  EXPECT_TRUE(TvxStrings::IsNotValid(u" x", list, true, false));
  EXPECT_EQ(TvxStrings::ClearIfNotValid(u"A", list, false, true), u"");
  EXPECT_EQ(TvxStrings::ClearIfNotValid(u"A", list, false, false), u"A");

  EXPECT_EQ(TvxStrings::ClearIfNotValid(u"X", u"a;x", u";", false, true), u"");
  EXPECT_EQ(TvxStrings::ClearIfNotValid(u"b", u"a;x", u";", false, true), u"b");
  // An empty list text must leave "b" alone.
  EXPECT_EQ(TvxStrings::ClearIfNotValid(u"b", u"", u";", false, true), u"b");
  // Empty content gives an empty result whether it matches the empty middle element or not.
  EXPECT_EQ(TvxStrings::ClearIfNotValid(u"", u"a;;x", u";", false, true), u"");
}

TEST(GetLengthIgnoreLetters, LengthWithoutTheListedElements) {
  struct Case {
    std::u16string content, letters;
    bool trim;
    int32_t expected;
  };
  // " 1.2 " has five characters: trimmed and without the point 2 remain, untrimmed 4. In the last
  // row "--" is removed as a whole, so the single "-" stays and "ab-c" counts 4.
  const Case cases[] = {
      {u"12-34/56", u"-,/", false, 6},
      {u"abc", u"", false, 3},
      {u" 1.2 ", u".", true, 2},
      {u" 1.2 ", u".", false, 4},
      {u"a--b-c", u"--,x", false, 4},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TvxStrings::GetLengthIgnoreLetters(c.content, c.letters, c.trim), c.expected)
        << u8(c.content) << " without " << u8(c.letters);
  // "a b" has no comma and does not come out as exactly one element, so it reaches the general
  // replacement with an empty destination list, which is expected to throw.
  EXPECT_THROW(TvxStrings::GetLengthIgnoreLetters(u"a b", u"a b", false), Exception);
}

}  // namespace
