/*
 * Checks the helpers that test, split and normalise number texts, and one that rounds a double.
 * Most tests send a table of rows through one function, and a failing row prints its input. The
 * numeric and leading-zero tests also pass rows through vx::utf16_to_ansi, which holds the byte
 * and UTF-16 overloads to the same answers. The split tests preset their outputs, so that a failed
 * call can be seen to leave them alone.
 */
#include <gtest/gtest.h>

#include <string>

#include "foundation/vx_strings.h"
#include "platform/text/text_convert.h"
#include "testing/utf16_test_util.h"

namespace {

using vx::test::u8;

// The two flags work together: "-1,5" fails with either one alone and passes with both. The empty
// text counts as numeric, so a true result does not promise a digit.
TEST(IsNumeric, DigitsWithOptionalBlanksAndNumberCharacters) {
  struct Case {
    std::u16string txt;
    bool blanks, related, expected;
  };
  const Case cases[] = {
      {u"", false, false, true},
      {u"0123456789", false, false, true},
      {u"12 3", false, false, false},
      {u"12 3", true, false, true},
      {u"-1,5", false, true, false},  // the number characters need AllowBlanks as well
      {u"-1,5", true, false, false},
      {u"-1,5", true, true, true},
      {u"+1.5 ", true, true, true},
      {u"1e5", true, true, false},
      {u"\uFF11", true, true, false},  // only the ASCII digits
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TvxStrings::IsNumeric(c.txt, c.blanks, c.related), c.expected)
        << u8(c.txt) << " blanks " << c.blanks << " related " << c.related;
    // The byte overload is called with the blanks flag only, so rows that set related have no
    // counterpart there.
    if (!c.related && c.txt.find(u'\uFF11') == std::u16string::npos) {
      EXPECT_EQ(TvxStrings::IsNumeric(vx::utf16_to_ansi(c.txt), c.blanks), c.expected) << u8(c.txt);
    }
  }
  EXPECT_FALSE(TvxStrings::IsNumeric(std::string("1\xB2"), true));  // superscript two is no digit
}

TEST(ContainsNumbers, AnyAsciiDigit) {
  EXPECT_TRUE(TvxStrings::ContainsNumbers(u"abc7"));
  EXPECT_FALSE(TvxStrings::ContainsNumbers(u"abc"));
  EXPECT_FALSE(TvxStrings::ContainsNumbers(u""));
}

// In " 01" the blank in front already stops the removal, and "000" keeps all three zeros instead
// of shrinking to one or none.
TEST(ClearLeadingZeros, ZerosOnlyAndEmptyStayUnchanged) {
  struct Case {
    std::u16string str, expected;
  };
  const Case cases[] = {
      {u"00120", u"120"}, {u"000", u"000"}, {u"", u""}, {u"0a0", u"a0"}, {u" 01", u" 01"}, {u"7", u"7"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TvxStrings::ClearLeadingZerosW(c.str), c.expected) << u8(c.str);
    EXPECT_EQ(TvxStrings::ClearLeadingZeros(vx::utf16_to_ansi(c.str)), vx::utf16_to_ansi(c.expected)) << u8(c.str);
  }
}

TEST(SplitBeforeFirstNumber, SplitsInFrontOfTheFirstDigitOrLeavesTheOutputs) {
  std::u16string before = u"x", behind = u"y";
  EXPECT_TRUE(TvxStrings::SplitBeforeFirstNumber(u"Main Street 12a", before, behind));
  EXPECT_EQ(before, u"Main Street ");
  EXPECT_EQ(behind, u"12a");
  EXPECT_TRUE(TvxStrings::SplitBeforeFirstNumber(u"7up", before, behind));
  EXPECT_EQ(before, u"");
  EXPECT_EQ(behind, u"7up");

  // Set again because the calls above overwrote both; the failing call must leave exactly these
  // values.
  before = u"x", behind = u"y";
  EXPECT_FALSE(TvxStrings::SplitBeforeFirstNumber(u"no digits", before, behind));
  EXPECT_EQ(before, u"x");
  EXPECT_EQ(behind, u"y");

  // One variable for the content and the first part.
  std::u16string text = u"Main Street 12a";
  // The same variable is input and first output. If "Main Street " were stored before the second
  // part is taken, "12a" would be lost.
  EXPECT_TRUE(TvxStrings::SplitBeforeFirstNumber(text, text, behind));
  EXPECT_EQ(text, u"Main Street ");
  EXPECT_EQ(behind, u"12a");
}

// With separators allowed, the cut moves past a sign that fits the type: type 2 takes the last "/"
// of "12/05/ x". Such a sign is enough even without a digit, as "abc." with type 5 shows.
TEST(SplitAfterLastNumber, SplitsAfterTheLastNumberCharacterOfTheType) {
  struct Case {
    std::u16string content;
    bool separators;
    int32_t type;
    bool ok;
    std::u16string before, behind;
    bool aliased = false;  // Content passed as StringBefore too
  };
  const Case cases[] = {
      {u"Art 4711 blue", false, 0, true, u"Art 4711", u" blue"},
      {u"Art 4711 blue", false, 0, true, u"Art 4711", u" blue", true},
      {u"12/05/2024 x", true, 2, true, u"12/05/2024", u" x"},
      {u"12/05/ x", true, 2, true, u"12/05/", u" x"},
      {u"12/05/ x", false, 2, true, u"12/05", u"/ x"},   // separators only when allowed
      {u"9.50, EUR", true, 5, true, u"9.50,", u" EUR"},
      {u"9.50- EUR", true, 5, true, u"9.50", u"- EUR"},  // "-" is no currency separator
      {u"1-2- x", true, 3, true, u"1-2", u"- x"},     // other types add nothing
      {u"abc.", true, 5, true, u"abc.", u""},
      {u"abc", true, 2, false, u"", u""},
  };
  for (const Case& c : cases) {
    // An aliased row starts with the content in before, and the call then reads and writes that
    // one variable. Other rows start with marker texts, which must survive a failed call.
    std::u16string before = c.aliased ? c.content : u"old before", behind = u"old behind";
    bool ok = TvxStrings::SplitAfterLastNumber(c.aliased ? before : c.content, before, behind, c.separators, c.type);
    EXPECT_EQ(ok, c.ok) << u8(c.content);
    EXPECT_EQ(before, c.ok ? c.before : u"old before") << u8(c.content);
    EXPECT_EQ(behind, c.ok ? c.behind : u"old behind") << u8(c.content);
  }
}

// A minus at one or both ends becomes a single one at the requested end. One that remains inside,
// as in "1-2" or "--5", makes the call fail.
TEST(StandardizeMinusInNumeric, MovesOneMinusToItsPlace) {
  struct Case {
    std::u16string content;
    TSEARCH_TYPE position;
    bool ok;
    std::u16string after;
  };
  const Case cases[] = {
      {u" 12,50- ", FIRST_POS, true, u"-12,50"},
      {u"-12,50", LAST_POS, true, u"12,50-"},
      {u"-5-", LAST_POS, true, u"5-"},   // a minus at each end becomes one
      {u"-5-", FIRST_POS, true, u"-5"},
      {u" -5 ", EACH_POS, true, u"-5"},  // only trimmed
      {u" 12 ", FIRST_POS, true, u"12"},
      {u"1-2", FIRST_POS, false, u"1-2"},
      {u" 1-2 ", FIRST_POS, false, u"1-2"},  // the trimming stays on failure
      {u"--5", FIRST_POS, false, u"--5"},
      {u"", FIRST_POS, true, u""},
  };
  for (const Case& c : cases) {
    std::u16string content = c.content;
    EXPECT_EQ(TvxStrings::StandardizeMinusInNumeric(content, c.position), c.ok) << u8(c.content);
    EXPECT_EQ(content, c.after) << u8(c.content);
  }
}

// Two digits behind the sign weigh more than one, so "3.50" beats "4,2". The comma also answers
// when nothing votes, so the rows expecting a point are the ones that show a number was read.
TEST(GetDezimalSign, VotesForTheSeparatorTheNumbersUse) {
  struct Case {
    std::u16string content;
    bool replaceO, replacel;
    std::u16string expected;
  };
  const Case cases[] = {
      {u"Total 1.234,56 EUR", false, false, u","},
      {u"Total 1,234.56", false, false, u"."},
      {u"no numbers here", false, false, u","},
      {u"", true, true, u","},
      {u"3.5 and 4,25", false, false, u","},     // 1 point vote against 2 comma votes
      {u"3.50 and 4,2", false, false, u"."},     // 2 point votes against 1
      {u"1.5 2,5", false, false, u","},          // a tie gives the comma
      {u"12 . 50", false, false, u","},          // the neither-form takes no blanks
      {u"12 . 50", true, true, u"."},            // the repairing forms join " . " to "."
      {u"l2O,5O", true, true, u","},
      {u"l2O.5O", true, true, u"."},
      {u"2O.5O", true, false, u"."},
      {u"l2O,5O", true, false, u","},
      {u"O O OO l ll", true, true, u","},       // lone letters are no numbers
  };
  for (const Case& c : cases)
    EXPECT_EQ(TvxStrings::GetDezimalSign(c.content, c.replaceO, c.replacel, false), c.expected)
        << u8(c.content) << " O " << c.replaceO << " l " << c.replacel;
}

TEST(RoundToDigits, RoundsHalfAwayFromZero) {
  EXPECT_DOUBLE_EQ(RoundToDigits(2.345, 1), 2.3);
  EXPECT_DOUBLE_EQ(RoundToDigits(2.25, 1), 2.3);
  EXPECT_DOUBLE_EQ(RoundToDigits(-2.25, 1), -2.3);
  EXPECT_DOUBLE_EQ(RoundToDigits(2.5, 0), 3.0);
}

}  // namespace
