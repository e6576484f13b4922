// TvxStringAnalyser: decides what kind of value a short text is (integer,
// date or calendar week, discount, id, amount, price scale, currency, unit)
// and brings it into that kind's normal form; spots the keyword cells of
// order and invoice tables. Used by field recognition and table extraction.
// Stateless; safe on any thread. "Now" comes from the clock seam.
#pragma once

#include <cstdint>
#include <string>

#include "platform/datetime/date_time.h"

class TvxStringAnalyser {
 public:
  TvxStringAnalyser() = delete;

  // Every Is-test below except IsCalenderWeek and IsIntegerWithIgnoreChars
  // replaces Content by its normal form when it accepts; some also leave
  // their padding or removals in Content when they refuse (said at each).

  // 2 date ("yyyy-mm-dd", or a calendar week of this year as its day in the
  // short date format), 3 discount, 5 amount, 6 scale, 4 id, 8 unit,
  // 7 currency, 1 integer, tested in this order; else 0. Each test gets a
  // fresh copy; Content takes the accepting test's form (with DeleteBlanks
  // the text without blanks when none accepts).
  static int32_t FindType(std::u16string& Content, bool DeleteBlanks, bool IsPointDecimalSeparator, int32_t MinAccuracy,
                          const std::u16string& KnownAmountAdditions, int32_t DayOfWeek);
  // The keyword class of a table cell: -1 position (Content "Pos"), -2
  // percent (Content "%"), -1000 to -1008, -1100, -10001002; 0 for none.
  // Content keeps a blank added at each end otherwise.
  static int32_t FindSpecificStringType(std::u16string& Content);
  // An amount with exactly one decimal separator ("1.234,50" gives
  // "1234.50"), scored from 100 down. Raises the count error of
  // ReplaceEachElementW when an entry of KnownAdditions holds a blank.
  static bool IsAmount(std::u16string& Content, const std::u16string& KnownAdditions, int32_t MinAccuracy,
                       bool IsPointDecimalSeparator, bool WrongDecimalSeparatorIgnore, bool LeadingNilAllowed,
                       bool ReplaceTypicleErrorchars);
  // "KW12", "12/2024", "2024/34" ...: BeginWeek is day DayOfWeek (1 Monday
  // .. 7 Sunday, others count as 1) of that ISO week. Weeks 1..52, years
  // 1901..2033 (two digits: 71..99 are 19xx, below 30 20xx).
  static bool IsCalenderWeek(const std::u16string& Content, TDateTime& BeginWeek, int32_t DayOfWeek);
  // The first currency code GetAllCurrencies finds.
  static bool IsCurrency(std::u16string& Content);
  // The earliest numeric date of the text, after 1970-01-01 and before
  // 2030-01-01, as "yyyy-mm-dd".
  static bool IsDate(std::u16string& Content);
  // "-5", "- 10,5", "3,0 %" ...; Content keeps its padding and the removed
  // thousands signs also when refused.
  static bool IsDiscount(std::u16string& Content, int32_t Accuracy, bool IsPointDecimalSeparator);
  // Letters and digits with separators, not an integer, date or amount.
  static bool IsID(std::u16string& Content, int32_t Accuracy, bool IsPointDecimalSeparator);
  // Value is -1 unless accepted.
  static bool IsIntegerWithIgnoreChars(const std::u16string& Content, const std::u16string& IgnoreChars,
                                       bool ReplaceTypicleErrorchars, bool IsPointDecimalSeparator, int64_t& Value);
  // A price scale ("pro 100", "/1000") as its number; Content keeps its
  // padding and removals also when refused.
  static bool IsScale(std::u16string& Content, int32_t Accuracy, bool ReplaceTypicleErrorchars,
                      bool IsPointDecimalSeparator);
  // A unit word standing alone; Content keeps its padding, folding and
  // blanked signs also when refused.
  static bool IsUnit(std::u16string& Content, bool IgnoreCase, bool FalseIfMoreThenOne);
  // The text of a type code; "String" for unknown codes.
  static std::u16string TypeToStr(int32_t TypeID);
};
