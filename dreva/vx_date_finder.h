// TvxDateFinder: finds calendar dates in recognised page text whose order of
// day, month and year is not known beforehand. Month names of thirteen
// languages become numbers, the text is searched with day/month/year patterns
// of three orders (region types) and three delimiters, the order the text
// uses is chosen, and every date found comes back as "yyyy-mm-dd". Used by
// the date parsers of TvxDrevaTools. Class methods only, no state; safe on
// any thread. The current year (two-digit year patterns, two-digit year
// window, "now" of the nearest-date choice) comes from the clock seam.
#pragma once

#include <cstdint>
#include <string>

#include "platform/classes/string_list.h"
#include "platform/datetime/date_time.h"

// Region types: the order of day, month and year.
//   0  day, month, year    ("dd-mm-yyyy")
//   1  month, day, year    ("mm-tt-yyyy": only "m" before the year counts)
//   2  year, month, day    ("yyyy-mm-dd")
//   3  all orders searched, no date found (parsed as 0)
//   4  unknown: search all orders and choose
class TvxDateFinder {
 public:
  // Fills AllDatesList with every date of Content as "yyyy-mm-dd", one per
  // line in text order, and returns it. RegionId gives the order to use (4:
  // find it) and returns the order used. With GetWordDateFormatAndReplace
  // the month names in Content are replaced by numbers first (and Content
  // keeps that change). A text without dates gives no lines; nothing raises.
  static TStringList& GetAllDates(std::u16string& Content, int32_t& RegionId, bool GetWordDateFormatAndReplace,
                                  TStringList& AllDatesList);
  // Does nothing: returns AllDatesList as it is.
  static TStringList& GetAllDatesEx(std::u16string& Content, int32_t& RegionId, TStringList& AllDatesList);
  // The search of one region type with the delimiters ".", "-", "/": the
  // matches are appended to ResultList (returned); every delimiter that
  // found something is added to UsedDelimiterList. MaxCount, BestDelimiter
  // and Is100ProcentRuleTrue keep the caller's values unless a delimiter
  // finds more dates (or as many, with a full match); Is100ProcentRuleTrue
  // is never set back to false.
  static TStringList& GetDatesAboutRegExResult(const std::u16string& Content, int32_t RegionType,
                                               TStringList& UsedDelimiterList, std::u16string& BestDelimiter,
                                               int32_t& MaxCount, bool& Is100ProcentRuleTrue, TStringList& ResultList);
  // The month-year fallback: ".mm.yyyy" forms become "01.mm.yyyy" (region
  // type 0), "yyyy.mm." forms "yyyy.mm.01" (region type 2, also when
  // neither is found); appended to ResultList, which is returned.
  static TStringList& TestMonthDateValue(const std::u16string& Content, int32_t& RegionType, TStringList& ResultList);
  // One found date text as "yyyy-mm-dd" with Probability 100; the empty text
  // (Probability unchanged) when the text holds no date.
  static std::u16string CheckDate(const std::u16string& DateStr, int32_t RegionId, int32_t& Probability);
  // Month words to DateSeparator + "mm" + DateSeparator, also inside longer
  // words; Text is lower-cased (A to Z only) and its delimiters normalised
  // even when no month word is found. True when a month word was found. A
  // non-empty MonthLable uses no month table: only the lower-casing and the
  // delimiters change, and the result is false.
  static bool ReplaceMonthLables(std::u16string& Text, const std::u16string& DateSeparator,
                                 const std::u16string& MonthLable);
  // The same, where each month word is first looked for among the words of
  // Text with a fuzzy search (edit distance, accuracy 80), so that a word
  // misread by the recognition is replaced as well.
  static bool ReplaceMonthLablesEx(std::u16string& Text, const std::u16string& DateSeparator,
                                   const std::u16string& MonthLable);
  // Whole days between the two values: the absolute difference, truncated.
  static int32_t DaysBetween2(TDateTime Datetime1, TDateTime DateTime2);
  // The week number of a date: weeks run from Sunday to Saturday and are
  // counted in the year of their Wednesday (1 January 2024, a Monday: 1).
  static int32_t WeekOfDate(TDateTime ADateValue);

 protected:
  // The steps behind the public methods; protected so that tests can reach
  // them through a derived class.

  // Delimiters and blanks around them to D (see the .cpp for the order);
  // then one D off each end and runs of "-" to one.
  static std::u16string NormalizeDelimiters(const std::u16string& Text, const std::u16string& D, bool HandleBlanks);
  // OCR look-alikes to digits after the first KeepCount characters.
  static std::u16string FixDigitLookalikes(const std::u16string& Text, int32_t KeepCount);
  // Appends the found matches of Pattern1, then of Pattern2, with "#1#"
  // replaced by Delimiter in both.
  static TStringList& CollectRegExResults(const std::u16string& Pattern1, const std::u16string& Pattern2,
                                          const std::u16string& Content, const std::u16string& Delimiter,
                                          TStringList& List);
  // Region type 4: searches regions 0, 1 and 2 and keeps the lines of the
  // chosen one in List (region 3 and no lines when none finds a date).
  // UsedDelimiters returns the delimiters that found something as comma
  // text (".,-,/" when none did).
  static TStringList& GetDatesOfAllRegions(const std::u16string& Content, int32_t& Region,
                                           std::u16string& UsedDelimiters, std::u16string& BestDelimiter,
                                           int32_t& Count, bool& Is100ProcentRuleTrue, TStringList& List);
  // The first date of Text that the main patterns of Region find, trying
  // the delimiters of the comma text Delimiters in turn; empty when none.
  static std::u16string BuildDateRegEx(const std::u16string& Text, int32_t Region, const std::u16string& Delimiters);
  // "dd-mm-yyyy" for 0, "mm-tt-yyyy" for 1, "yyyy-mm-dd" for any other.
  static std::u16string GetDateFormatOfIndex(int32_t Index);
};
