/*
 * Runs the analyser's tests and some list-building helpers of TvxStrings over tables of literal
 * texts. A row holds an input, often some options, and the expected outcome, and a loop walks the
 * table. Functions that rewrite their text are given a copy, so the original is still there for
 * the failure message. Where a function gives points, neighbouring limits such as 95 and 96 pin
 * the exact score. The date and calendar tests share a fixture that holds the clock still.
 */
#include "foundation/vx_string_analyser.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "foundation/vx_strings.h"
#include "platform/datetime/clock.h"
#include "platform/datetime/scoped_time_zone.h"
#include "platform/rtl/exception.h"
#include "platform/sysutils/date_time_format.h"
#include "platform/text/text_convert.h"
#include "testing/utf16_test_util.h"
#include "testing/list_test_util.h"

namespace {

using vx::test::u8;

using vx::test::items;

// Local time is UTC and "now" stands at 2024-05-10 10:30.
class AnalyserTest : public ::testing::Test {
 protected:
  // Declared before clock_, so the zone is in force when the clock is set and is destroyed after
  // it. gtest builds a new fixture for each TEST_F, so neither lasts beyond one test.
  vx::ScopedTimeZone tz_{"UTC"};
  vx::ScopedClock clock_{vx::FixedClock::at_utc(EncodeDateTime(2024, 5, 10, 10, 30, 0, 0))};
};

// "KW12" names no year: the expected Monday, 18 March 2024, follows from the fixed clock. With a
// blank, "KW 12" is no week and gets type 0. The id row expects the blanks that IsID leaves around
// its match.
TEST_F(AnalyserTest, FindTypeClassifiesAndNormalises) {
  struct Case {
    std::u16string content;
    int32_t type;
    std::u16string normal;
  };
  const Case cases[] = {
      {u"12.03.2021", 2, u"2021-03-12"},
      {u"1.234,50", 5, u"1234.50"},
      {u"4711", 1, u"4711"},
      {u"pro 100", 6, u"100"},
      {u"KW12", 2, DateToStr(EncodeDate(2024, 3, 18))},
      {u"KW 12", 0, u"KW 12"},
      {u"-5", 3, u"5"},
      {u"AB-12345", 4, u" AB-12345 "},
      {u"kg", 8, u"kg"},
      {u"Euro", 7, u"EUR"},
      {u"Hallo Welt", 0, u"Hallo Welt"},
  };
  for (const Case& c : cases) {
    std::u16string content = c.content;
    EXPECT_EQ(TvxStringAnalyser::FindType(content, false, false, 50, u"", 1), c.type) << u8(c.content);
    // Checked for type 0 as well: a text that fits no type has to come back unchanged, although
    // the tests tried on the way may rewrite what they are given.
    EXPECT_EQ(content, c.normal) << u8(c.content);
  }
  std::u16string spaced = u"1 234,50";
  EXPECT_EQ(TvxStringAnalyser::FindType(spaced, true, false, 50, u"", 1), 5);
  EXPECT_EQ(spaced, u"1234.50");
}

// Week 1 of 2024 starts on Monday 1 January, so week 12 starts 77 days later, on 18 March, and day
// 5 is Friday the 22nd. The year has 52 ISO weeks, and 53/2024 is refused.
TEST_F(AnalyserTest, CalendarWeeks) {
  struct Case {
    const char16_t* content;
    int32_t day_of_week;
    bool ok;
    TDateTime begin;
  };
  const Case cases[] = {
      {u"KW12", 1, true, EncodeDate(2024, 3, 18)},
      {u"Kw12", 5, true, EncodeDate(2024, 3, 22)},
      {u"KW12", 9, true, EncodeDate(2024, 3, 18)},  // outside 1..7 counts as Monday
      {u"12/2024", 1, true, EncodeDate(2024, 3, 18)},
      {u"2024/34", 1, true, EncodeDate(2024, 8, 19)},  // year and week swapped
      {u"2024/12", 1, true, EncodeDate(2012, 6, 11)},  // week 24 of 2012
      {u"KW 12", 1, false, 0},
      {u"53/2024", 1, false, 0},
      {u"12/2034", 1, false, 0},
      {u"12.45", 1, false, 0},
      {u"Hallo", 1, false, 0},
  };
  for (const Case& c : cases) {
    TDateTime begin = -1;
    EXPECT_EQ(TvxStringAnalyser::IsCalenderWeek(c.content, begin, c.day_of_week), c.ok) << u8(c.content);
    // The begin column of a refused row is a filler and is not compared.
    if (c.ok) {
      EXPECT_EQ(begin, c.begin) << u8(c.content);
    }
  }
}

// A row with a minimum of 0 that still fails shows a refusal by rule, not by points: no fraction,
// a forbidden leading zero, a minus in the middle or a foreign character.
TEST(IsAmount, ScoresAndNormalises) {
  struct Case {
    const char16_t* content;
    bool point;
    bool leading_nil;
    int32_t min;
    bool ok;
    const char16_t* normal;
  };
  const Case cases[] = {
      {u"1.234,50", false, false, 100, true, u"1234.50"},
      {u"1,234.50", true, false, 100, true, u"1234.50"},
      {u"1234", true, false, 0, false, nullptr},  // no fraction
      {u"0.50", true, false, 100, true, u"0.50"},
      {u"012.50", true, false, 0, false, nullptr},
      {u"012.50", true, true, 95, true, u"12.50"},
      {u"012.50", true, true, 96, false, nullptr},
      {u"12.50", false, false, 90, true, u"12.50"},  // wrong separator taken as decimal comma, 10 less
      {u"12.50", false, false, 91, false, nullptr},
      {u"12,50-", false, false, 100, true, u"-12.50"},
      {u"12-,50", false, false, 0, false, nullptr},
      {u"1O,5O", false, false, 80, true, u"10.50"},  // two look-alikes in five: 20 less
      {u"1O,5O", false, false, 81, false, nullptr},
      {u"12,50 x", false, false, 0, false, nullptr},
      {u".", true, false, 0, false, nullptr},
  };
  for (const Case& c : cases) {
    std::u16string content = c.content;
    EXPECT_EQ(TvxStringAnalyser::IsAmount(content, u"", c.min, c.point, true, c.leading_nil, true), c.ok)
        << u8(c.content);
    // Refused rows hold a null pointer in normal, which must not be compared with a string.
    if (c.ok) {
      EXPECT_EQ(content, c.normal) << u8(c.content);
    }
  }
}

// "EUR" alone is empty once the addition is removed and fails even with a minimum of 0. "US
// Dollar,EUR" has two elements by commas but three words, hence the 3/2 in the message, whose
// spelling is part of the expectation.
TEST(IsAmount, KnownAdditionsAreRemovedAndABlankInOneFails) {
  std::u16string content = u"EUR12,50€";
  EXPECT_TRUE(TvxStringAnalyser::IsAmount(content, u"EUR,€", 100, false, true, false, true));
  EXPECT_EQ(content, u"12.50");
  content = u"EUR";
  EXPECT_FALSE(TvxStringAnalyser::IsAmount(content, u"EUR", 0, false, true, false, true));
  content = u"12,50";
  try {
    TvxStringAnalyser::IsAmount(content, u"US Dollar,EUR", 0, false, true, false, true);
    ADD_FAILURE() << "no error for an addition with a blank";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), u"the two given listStrings has diverent counts... (3/2)");
  }
}

// "- 10,5" passes because one blank may stand between minus and digits. "12" has neither a minus
// nor a fraction and fits neither shape.
TEST(IsDiscount, NeedsMinusOrPercentAfterFraction) {
  struct Case {
    const char16_t* content;
    bool point;
    int32_t accuracy;
    bool ok;
    const char16_t* normal;
  };
  const Case cases[] = {
      {u"-5", false, 80, true, u"5"},      {u"-5", false, 81, false, nullptr}, {u"- 10,5", false, 80, true, u"10,5"},
      {u"3,0 %", false, 90, true, u"3,0"}, {u"3.5 %", true, 90, true, u"3.5"}, {u"3,5", false, 0, false, nullptr},
      {u"12", false, 0, false, nullptr},
  };
  for (const Case& c : cases) {
    std::u16string content = c.content;
    EXPECT_EQ(TvxStringAnalyser::IsDiscount(content, c.accuracy, c.point), c.ok) << u8(c.content);
    if (c.ok) {
      EXPECT_EQ(content, c.normal) << u8(c.content);
    }
  }
  std::u16string refused = u"1.234";
  EXPECT_FALSE(TvxStringAnalyser::IsDiscount(refused, 50, false));
  EXPECT_EQ(refused, u" 1234 ");  // padding and removed thousands signs stay
}

// A candidate that passes the rules has at least 50 points for digits and 5 at the end, so with a
// limit of 50 each refusal here comes from a rule, not from the score.
TEST(IsID, ScoresLettersDigitsAndSeparators) {
  struct Case {
    const char16_t* content;
    bool ok;
  };
  const Case cases[] = {
      {u"AB-12345", true},    {u"A1234567", false},  // exactly seven digits
      {u"-AB123", false},     {u"AB123-", false},    // begins / ends with its separator
      {u"AB--123", false},    {u"4711", false},      // an integer
      {u"12.03.2021", false},                        // a date
      {u"ABC", false},                               // no digits
  };
  for (const Case& c : cases) {
    std::u16string content = c.content;
    EXPECT_EQ(TvxStringAnalyser::IsID(content, 50, false), c.ok) << u8(c.content);
  }
  // The colon becomes a blank, and "Nr" cannot match because of its small r, so the search goes on
  // to " X12/34 ".
  std::u16string content = u"Nr: X12/34";
  EXPECT_TRUE(TvxStringAnalyser::IsID(content, 50, false));
  EXPECT_EQ(content, u" X12/34 ");
}

TEST(IsIntegerWithIgnoreChars, ReadsIntegersWithSeparatorsAndLookAlikes) {
  struct Case {
    const char16_t* content;
    const char16_t* ignore;
    bool replace;
    bool point;
    bool ok;
    int64_t value;
  };
  const Case cases[] = {
      {u"4711", u"", false, false, true, 4711}, {u"1.234", u"", false, false, true, 1234},
      {u"1,234", u"", false, true, true, 1234}, {u"12,00", u"", false, false, true, 12},
      {u"12.00", u"", false, true, true, 12},   {u"0042", u"", false, false, true, 42},
      {u"42-", u"", false, false, true, -42},   {u"4-2", u"", false, false, false, -1},
      {u"(42)", u"()", false, false, true, 42}, {u"4O1l", u"", true, false, true, 4011},
      {u"4O1l", u"", false, false, false, -1},  {u"12,5", u"", false, false, false, -1},
      {u"", u"", false, false, false, -1},      {u"99999999999999999999", u"", false, false, false, -1},
  };
  for (const Case& c : cases) {
    // Starts at 7, a value no row expects, so the -1 of the failing rows must have been written by
    // the call.
    int64_t value = 7;
    EXPECT_EQ(TvxStringAnalyser::IsIntegerWithIgnoreChars(c.content, c.ignore, c.replace, c.point, value), c.ok)
        << u8(c.content);
    EXPECT_EQ(value, c.value) << u8(c.content);
  }
}

// "pro lOO" is not a listed number as it stands and goes through the look-alike branch. 106 and
// 107 pin its score; "4711" has no scale word, gets 0 and fails even at a limit of 1.
TEST(IsScale, PriceScales) {
  struct Case {
    const char16_t* content;
    int32_t accuracy;
    bool ok;
    const char16_t* normal;
  };
  const Case cases[] = {
      {u"pro 100", 100, true, u"100"},       {u"/1000", 100, true, u"1000"}, {u"je 1.000", 100, true, u"1000"},
      {u"pro 100 Stück", 100, true, u"100"}, {u"je 7", 80, true, u"7"},      {u"je 7", 81, false, nullptr},
      {u"pro lOO", 107, false, nullptr},     {u"pro lOO", 106, true, u"100"}, {u"4711", 1, false, nullptr},
  };
  for (const Case& c : cases) {
    std::u16string content = c.content;
    EXPECT_EQ(TvxStringAnalyser::IsScale(content, c.accuracy, true, false), c.ok) << u8(c.content);
    if (c.ok) {
      EXPECT_EQ(content, c.normal) << u8(c.content);
    }
  }
}

// ignore_case widens the match but not the result: "KILOGRAMM" comes back as it was written. With
// only_one off, a text with two units yields the first one.
TEST(IsUnit, OneUnitWordStandingAlone) {
  struct Case {
    const char16_t* content;
    bool ignore_case;
    bool only_one;
    bool ok;
    const char16_t* normal;
  };
  const Case cases[] = {
      {u"kg", false, true, true, u"kg"},
      {u"10 Stück", false, true, true, u"Stück"},
      {u"(m2)", false, true, true, u"m2"},
      {u"kg und Liter", false, true, false, nullptr},
      {u"kg und Liter", false, false, true, u"kg"},
      {u"KILOGRAMM", false, true, false, nullptr},
      {u"KILOGRAMM", true, true, true, u"KILOGRAMM"},
      {u"Karton", false, true, true, u"Karton"},
      {u"Kartons", false, true, false, nullptr},
  };
  for (const Case& c : cases) {
    std::u16string content = c.content;
    EXPECT_EQ(TvxStringAnalyser::IsUnit(content, c.ignore_case, c.only_one), c.ok) << u8(c.content);
    if (c.ok) {
      EXPECT_EQ(content, c.normal) << u8(c.content);
    }
  }
}

// Earliest means by calendar, not by place in the text: the 2020 date stands second and still wins
// over the one of 2021.
TEST_F(AnalyserTest, IsDateTakesEarliestNumericDateInRange) {
  struct Case {
    const char16_t* content;
    bool ok;
    const char16_t* normal;
  };
  const Case cases[] = {
      {u"vom 12.03.2021 bis 1.2.2020", true, u"2020-02-01"},
      {u"1.1.2031", false, nullptr},
      {u"1.1.1969", false, nullptr},
      {u"12. März 2021", false, nullptr},  // names kept: does not clean
      {u"Hallo", false, nullptr},
  };
  for (const Case& c : cases) {
    std::u16string content = c.content;
    EXPECT_EQ(TvxStringAnalyser::IsDate(content), c.ok) << u8(c.content);
    if (c.ok) {
      EXPECT_EQ(content, c.normal) << u8(c.content);
    }
  }
}

// The text left behind is compared in each row, also for type 0: most come back with a blank at
// both ends, "Pos" stays bare and "Prozent" turns into "%".
TEST(FindSpecificStringType, TableKeywords) {
  struct Case {
    const char16_t* content;
    int32_t type;
    const char16_t* after;
  };
  const Case cases[] = {
      {u"Pos", -1, u"Pos"},
      {u"Prozent", -2, u"%"},
      {u"Ihre Bestellung", -1000, u" Ihre Bestellung "},
      {u"Wunschtermin", -1000, u" Wunschtermin "},  // "Wunsch" of -1000 comes first
      {u"Terminwunsch", -10001002, u" Terminwunsch "},
      {u"Art.-Nr.", -1001, u" Art.-Nr. "},
      {u"Lieferdatum:", -1002, u" Lieferdatum: "},
      {u"Bestellnummer", -1003, u" Bestellnummer "},
      {u"Frachtkosten", -1005, u" Frachtkosten "},
      {u"Rabatt", -1004, u" Rabatt "},
      {u"KW", -1100, u" KW "},
      {u"IBAN: DE12", -1008, u" IBAN: DE12 "},
      {u"Zwischensumme", -1007, u" Zwischensumme "},
      {u"Menge", 0, u" Menge "},
  };
  for (const Case& c : cases) {
    std::u16string content = c.content;
    EXPECT_EQ(TvxStringAnalyser::FindSpecificStringType(content), c.type) << u8(c.content);
    EXPECT_EQ(content, c.after) << u8(c.content);
  }
}

// -1100 is a code that FindSpecificStringType returns for "KW", yet it has no name of its own here
// and reads "String", like the unknown 42.
TEST(TypeToStr, KnownAndUnknownCodes) {
  EXPECT_EQ(TvxStringAnalyser::TypeToStr(5), u"Float");
  EXPECT_EQ(TvxStringAnalyser::TypeToStr(-2011), u"HEADER CURRENCY");
  EXPECT_EQ(TvxStringAnalyser::TypeToStr(-1100), u"String");
  EXPECT_EQ(TvxStringAnalyser::TypeToStr(42), u"String");
}

TEST(GetAllCurrencies, CodesOfCurrencyWordsAndSigns) {
  struct Case {
    const char16_t* content;
    std::vector<std::u16string> expected;
  };
  const Case cases[] = {
      {u"100 Euro", {u"EUR"}},
      {u"10 US$", {u"USD"}},
      {u"5 € und 3 $ und 2 CHF", {u"EUR", u"USD", u"CHF"}},
      {u"Yen oder Rubel", {u"RUB", u"JPY"}},  // grouped per currency
      {u"nichts", {}},
  };
  for (const Case& c : cases) {
    TStringList list;
    TvxStrings::GetAllCurrencies(c.content, list);
    EXPECT_EQ(items(list), c.expected) << u8(c.content);
  }
  // Codes are appended: the entry already in the list stays in front and is not turned into a code
  // itself.
  TStringList list;
  list.Add(u"Euro");
  TvxStrings::GetAllCurrencies(u"Yuan", list);
  EXPECT_EQ(items(list), (std::vector<std::u16string>{u"Euro", u"CNY"}));

  // The code replaces the whole text, so the amount beside the currency is lost to the caller.
  std::u16string content = u"10 US$";
  EXPECT_TRUE(TvxStringAnalyser::IsCurrency(content));
  EXPECT_EQ(content, u"USD");
}

TEST(GetAbbreviationList, PrefixesTransliterationsAndConsonantForm) {
  TStringList list;
  list.Add(u"kept");
  // Prefixes run from long to short, down to the two letters asked for, with the transliterated
  // form ahead of the umlaut form. "Bckr." stands among those of four letters, and "kept" shows
  // that the list is extended, not cleared.
  TvxStrings::GetAbbreviationList(u"Bäcker", 2, true, list);
  EXPECT_EQ(items(list), (std::vector<std::u16string>{u"kept", u"Baeck.", u"Bäcke.", u"Baec.", u"Bäck.", u"Bckr.",
                                                      u"Bae.", u"Bäc.", u"Ba.", u"Bä."}));
  TStringList consonants;
  TvxStrings::GetAbbreviationList(u"Str", 1, false, consonants);
  EXPECT_EQ(items(consonants), (std::vector<std::u16string>{u"Str", u"St", u"S"}));
  TStringList empty;
  TvxStrings::GetAbbreviationList(u"", 1, true, empty);
  EXPECT_EQ(empty.Count(), 0);
}

TEST(StringAnalyser, LongGarbageReturnsPromptly) {
  // 6400 pieces of 16 characters give 102,400 digits and points that nearly form numbers and
  // dates, the kind of text on which a backtracking pattern can run very long.
  std::u16string garbage;
  while (garbage.size() < 100 * 1024) garbage += u"1234.56..7.8901.";
  auto start = std::chrono::steady_clock::now();
  std::u16string content = garbage;
  TvxStringAnalyser::FindType(content, false, false, 50, u"", 1);
  content = garbage;
  TvxStringAnalyser::FindSpecificStringType(content);
  // One limit covers both calls. What they return is not checked, only that they come back in
  // time.
  auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_LT(seconds, 10.0);
}

}  // namespace
