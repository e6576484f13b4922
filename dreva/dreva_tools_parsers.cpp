// TvxDrevaTools: the value parsers that read a number, several numbers, a
// yes-value or a calendar week out of a text (see vx_dreva_tools.h).
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dreva/vx_dreva_tools.h"
#include "foundation/vx_conversion.h"
#include "foundation/vx_date_time.h"
#include "foundation/vx_string_analyser.h"
#include "foundation/vx_strings.h"
#include "platform/datetime/clock.h"
#include "platform/rtl/exception.h"
#include "platform/text/text_convert.h"

namespace {

// With separators, "1.234,56" is one run; without them it falls into "1", "234" and "56".
bool is_number_character(char16_t c, bool with_separators) {
  return (c >= u'0' && c <= u'9') || (with_separators && (c == u',' || c == u'.'));
}

bool has_separator(std::u16string_view run) { return run.find_first_of(u",.") != std::u16string_view::npos; }

// A maximal sequence of number characters and where it ends (0-based, past
// its last character).
struct Run {
  std::u16string text;
  size_t end = 0;
};

// In "a12,5b7" with separators the runs are "12,5" ending at 5 and "7" ending at 7, the length of
// the text. Without separators they are "12", "5" and "7".
std::vector<Run> number_runs(std::u16string_view text, bool with_separators) {
  std::vector<Run> runs;
  size_t i = 0;
  while (i < text.size()) {
    if (!is_number_character(text[i], with_separators)) {
      ++i;
      continue;
    }
    const size_t start = i;
    while (i < text.size() && is_number_character(text[i], with_separators)) ++i;
    runs.push_back(Run{std::u16string(text.substr(start, i - start)), i});
  }
  return runs;
}

// Digits that can't be converted give -1 here and 0 for a real, not Null.
Variant integer_of(const std::u16string& run) { return Variant(TvxConversion::StrToInt(run, -1)); }
Variant real_of(const std::u16string& run) { return Variant(TvxConversion::StrToReal(run, false, 0)); }

int32_t count_matches(const std::u16string& text, const std::u16string& expression, TStringList& matches) {
  matches.Clear();
  TvxStrings::GetAllRegExResults(text, expression, matches);
  return matches.Count();
}

// -1 stands for a match that can't be converted.
int32_t number_of(const TStringList& matches, int32_t index) {
  return static_cast<int32_t>(TvxConversion::StrToInt(matches.Strings(index), -1));
}

// The year must lie from one before to five after the reference year.
void check_year(int32_t year, int32_t reference) {
  // The caller may pass full or two-digit years, as long as both are of the same kind. For 2024
  // the years 2023 to 2029 pass; for 24 it is 23 to 29.
  if (year < reference - 1 || year > reference + 5) throw Exception(u"invalid year");
}

void check_week(int32_t week) {
  // Only the upper end is tested. Week 0 passes and makes calendar_week_of return 0.
  if (week > 53) throw Exception(u"invalid calender week number");
}

// The calendar week of the numbers that stand alone in the text; 0 when
// they name none.
TDateTime calendar_week_of(const std::u16string& Text, TDateTime DocumentDate, TvxElementSubDataType DateType) {
  using enum TvxElementSubDataType;
  // A date of 0 means that none is known, and today's year becomes the reference.
  if (DocumentDate == 0) DocumentDate = Now();
  uint16_t y = 0, m = 0, d = 0;
  DecodeDate(DocumentDate, y, m, d);
  const int32_t this_year = y;
  const int32_t yy = this_year % 100;

  TStringList ones, twos, fours;
  // The word boundaries keep the three counts apart: "KW 12/2024" gives one two-digit and one
  // four-digit number, and 2024 isn't taken as 20 and 24. In "KW12" nothing is counted, as a
  // letter touches the digits.
  const int32_t n1 = count_matches(Text, uR"(\b(\d{1}\b))", ones);
  const int32_t n2 = count_matches(Text, uR"(\b(\d{2}\b))", twos);
  const int32_t n4 = count_matches(Text, uR"(\b(\d{4}\b))", fours);
  int32_t week = 0;
  int32_t year = this_year;
  // A four-digit number is surely the year, so these cases come first: "KW 12/2024" gives week 12
  // of 2024.
  if (n2 == 1 && n4 == 1) {
    year = number_of(fours, 0);
    check_year(year, this_year);
    week = number_of(twos, 0);
    check_week(week);
  } else if (n1 == 1 && n4 == 1) {
    year = number_of(fours, 0);
    check_year(year, this_year);
    week = number_of(ones, 0);
    check_week(week);
  } else if (n1 == 1 && n2 == 1) {
    // The two-digit number is the year and is compared with the reference year's last two digits:
    // "5/24" in 2024 is week 5.
    year = number_of(twos, 0);
    check_year(year, yy);
    week = number_of(ones, 0);
  } else if (n2 == 2) {
    // With two two-digit numbers only the date type tells which one is the year.
    if (DateType == vxDT_DateTime_Date_YMD) {
      year = number_of(twos, 0);
      week = number_of(twos, 1);
    } else if (DateType == vxDT_DateTime_Date_DMY || DateType == vxDT_DateTime_Date_MDY) {
      week = number_of(twos, 0);
      year = number_of(twos, 1);
    }
    // Corrects an order that can't fit. In 2024, "24 12" read as day first gives week 24 and year
    // 12; as 24 equals the current year and 12 is less, they are swapped to week 12 of 24.
    if (week > 53 || (week == yy && year < yy) || year > yy + 1) std::swap(week, year);
  }
  if (week > 53 && year > 53) throw Exception(u"invalid calender week");
  // The integer division keeps only the thousands: 2024 / 1000 * 1000 is 2000, so 24 becomes 2024.
  if (year < 100) year += this_year / 1000 * 1000;
  return week >= 1 && week <= 53 ? TvxDateTime::WeekToDate(week, year) : 0;
}

}  // namespace

Variant TvxDrevaTools::TryGetNumeralFromText(const std::u16string& Text, bool Float) {
  const std::vector<Run> runs = number_runs(Text, Float);
  if (runs.empty()) return Variant::Null();
  // Without Float the first run wins: "12,5" gives 12.
  if (!Float) return integer_of(runs.front().text);
  // The first run with a separator that doesn't end the text is taken, otherwise the last run: "2
  // x 12,50 EUR" gives 12,50 and not 2.
  for (const Run& run : runs) {
    if (run.end < Text.size() && has_separator(run.text)) return real_of(run.text);
  }
  return real_of(runs.back().text);
}

TVariantArray TvxDrevaTools::TryGetNumeralsFromText(const std::u16string& Text, bool Float) {
  TVariantArray result;
  for (const Run& run : number_runs(Text, Float)) {
    // With Float, whole numbers and runs that begin with a separator are skipped, so "7 x 2,50"
    // gives only 2,50.
    if (!Float)
      result.push_back(integer_of(run.text));
    else if (run.text.front() >= u'0' && run.text.front() <= u'9' && has_separator(run.text))
      result.push_back(real_of(run.text));
  }
  return result;
}

Variant TvxDrevaTools::TryGetBooleanFromText(const std::u16string& Text) {
  // A text that isn't a yes-value gives Null, not false, unlike the overload with its own
  // yes-text.
  return TvxConversion::StrToBool(Text) ? Variant(true) : Variant::Null();
}

Variant TvxDrevaTools::TryGetBooleanFromText(const std::u16string& Text, const std::u16string& BoolTrue) {
  if (BoolTrue.empty()) return TryGetBooleanFromText(Text);
  return Variant(TvxConversion::StrToBoolExt(Text, BoolTrue, u""));
}

TDateTime TvxDrevaTools::TryGetCalendarWeekFromText(const std::u16string& Text, TDateTime DocumentDate,
                                                    TvxElementSubDataType DateType) {
  try {
    TDateTime result = calendar_week_of(Text, DocumentDate, DateType);
    // The analyser is asked only if the numbers gave no week, for example when the week is written
    // together with letters.
    if (result == 0) {
      TDateTime begin_week = 0;
      if (TvxStringAnalyser::IsCalenderWeek(Text, begin_week, 1)) result = begin_week;
    }
    return result;
  } catch (const Exception& e) {
    // Exception has to be caught before std::exception, its base, so that its UTF-16 message is
    // used without conversion.
    throw Exception(u"compiling calendar week exception (" + e.Message() + u")");
  } catch (const std::exception& e) {
    throw Exception(u"compiling calendar week exception (" + vx::utf8_to_utf16(e.what()) + u")");
  }
}
