// TvxDateFinder: the date search over region types and delimiters, the
// choice of the region, the month-year fallback, the reading of one found
// date and the day and week arithmetic.
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "dreva/date_finder_tables.h"
#include "dreva/vx_date_finder.h"
#include "foundation/text_search.h"
#include "foundation/vx_date_time.h"
#include "foundation/vx_strings.h"
#include "platform/datetime/clock.h"
#include "platform/sysutils/date_time_format.h"
#include "platform/text/trim.h"
#include "platform/variant/variant.h"

namespace {

using vx::date_finder::kDelimiters;
using vx::date_finder::RegionPatternSpec;

// The pattern parts by the names the region patterns use.
std::u16string_view part_text(std::u16string_view name, std::u16string_view curyy) {
  using namespace vx::date_finder;
  // An unknown name gives an empty part, so it drops out of the pattern without an error.
  if (name == u"DAY2") return kDay2;
  if (name == u"DAY") return kDay;
  if (name == u"DAY13") return kDay13;
  if (name == u"MONTH") return kMonth;
  if (name == u"MONTH0") return kMonth0;
  if (name == u"MONTHX") return kMonthX;
  if (name == u"YEAR4") return kYear4;
  if (name == u"YEAR2") return kYear2;
  if (name == u"CURYY") return curyy;
  if (name == u"D") return kDelimiter;
  if (name == u"B") return kBlank;
  return {};
}

// "(" + the parts named in `spec` + ")"; empty for an empty spec. The
// delimiter stays "#1#" until the pattern runs.
std::u16string expand_pattern(std::u16string_view spec, std::u16string_view curyy) {
  // Stays empty rather than "()", because CollectRegExResults skips empty patterns, while "()"
  // would match at every position.
  if (spec.empty()) return {};
  std::u16string pattern = u"(";
  size_t start = 0;
  while (start < spec.size()) {
    size_t blank = spec.find(u' ', start);
    // The last name has no blank after it: for "DAY D" the second pass sets blank to 5, and start
    // = 6 then ends the loop.
    if (blank == std::u16string_view::npos) blank = spec.size();
    pattern += part_text(spec.substr(start, blank - start), curyy);
    start = blank + 1;
  }
  pattern += u")";
  return pattern;
}

// "(yy)" of the current year of the clock seam.
std::u16string current_year_part() {
  uint16_t year, month, day;
  DecodeDate(Date(), year, month, day);
  int yy = year % 100;
  return u"(" + std::u16string{static_cast<char16_t>(u'0' + yy / 10), static_cast<char16_t>(u'0' + yy % 10)} + u")";
}

// The patterns of a region type; any type other than 1 and 2 searches with
// those of region 0.
struct RegionPatterns {
  std::u16string main1, main2, strict1, strict2, third1, third2;
};

// Built anew at each call, so the year part follows the clock even when the process runs into a
// new year.
RegionPatterns region_patterns(int32_t region) {
  const RegionPatternSpec& spec = vx::date_finder::kRegionPatterns[(region == 1 || region == 2) ? region : 0];
  const std::u16string curyy = current_year_part();
  return {expand_pattern(spec.main1, curyy),   expand_pattern(spec.main2, curyy),  expand_pattern(spec.strict1, curyy),
          expand_pattern(spec.strict2, curyy), expand_pattern(spec.third1, curyy), expand_pattern(spec.third2, curyy)};
}

bool is_blank(const std::u16string& text) { return vx::trim_view(text).empty(); }

// Without line breaks, with a blank at both ends.
std::u16string joined_lines(const std::u16string& content) {
  // Breaks are dropped, not turned into blanks, so a date split over two lines joins: "12.03." and
  // "2024" become "12.03.2024". The outer blanks give a date at either end of the text a
  // neighbour.
  std::u16string text = u" ";
  text.reserve(content.size() + 2);
  for (char16_t c : content)
    if (c != u'\r' && c != u'\n') text += c;
  text += u' ';
  return text;
}

// One region's search result in GetDatesOfAllRegions.
struct RegionResult {
  TStringList lines;
  std::u16string best_delimiter;
  int32_t count = 0;
  bool full_match = false;
};

// The date of `text` read in `format`, false when the numbers form no date
// (the text always holds the format's separator here).
bool read_date(const std::u16string& text, const std::u16string& format, TDateTime& value) {
  // NaN marks the failure because an ordinary number, 0 included, can be a date value. It equals
  // nothing, not even itself, hence the isnan test.
  constexpr double kNoDate = std::numeric_limits<double>::quiet_NaN();
  value = TvxDateTime::StrToDateExt(text, std::vector<std::u16string>{format}, kNoDate);
  return !std::isnan(value);
}

std::u16string iso_date(TDateTime value) { return FormatDateTime(u"yyyy-mm-dd", value); }

}  // namespace

// RegionId goes in as the wanted region and comes out as the one used: with 4, the search over all
// regions replaces it by 0 to 3, and the month-year fallback sets 0 or 2. CheckDate then reads
// each hit in the order of that region. With a region other than 4, lines already in AllDatesList
// stay and are read as well.
TStringList& TvxDateFinder::GetAllDates(std::u16string& Content, int32_t& RegionId, bool GetWordDateFormatAndReplace,
                                        TStringList& AllDatesList) {
  if (GetWordDateFormatAndReplace) ReplaceMonthLablesEx(Content, u".", u"");
  if (RegionId == 4) {
    std::u16string used_delimiters, best_delimiter;
    int32_t count = 0;
    bool full_match = false;
    GetDatesOfAllRegions(Content, RegionId, used_delimiters, best_delimiter, count, full_match, AllDatesList);
  } else {
    TStringList used_delimiters;
    std::u16string best_delimiter;
    int32_t count = 0;
    bool full_match = false;
    GetDatesAboutRegExResult(Content, RegionId, used_delimiters, best_delimiter, count, full_match, AllDatesList);
  }
  if (AllDatesList.Count() == 0) TestMonthDateValue(Content, RegionId, AllDatesList);
  // Runs backwards so that Delete(i) does not move lines still to be visited. Blank lines and
  // lines CheckDate cannot read both leave the list.
  for (int32_t i = AllDatesList.Count() - 1; i >= 0; --i) {
    std::u16string line(vx::trim_view(AllDatesList[i]));
    if (!line.empty()) {
      int32_t probability = 0;
      AllDatesList.Put(i, CheckDate(line, RegionId, probability));
    }
    if (is_blank(AllDatesList[i])) AllDatesList.Delete(i);
  }
  return AllDatesList;
}

TStringList& TvxDateFinder::GetAllDatesEx(std::u16string& /*Content*/, int32_t& /*RegionId*/,
                                          TStringList& AllDatesList) {
  return AllDatesList;
}

// MaxCount is only raised and Is100ProcentRuleTrue only set to true, so the caller has to start
// them at 0 and false. ResultList takes the hits of all delimiters, not just those of
// BestDelimiter.
TStringList& TvxDateFinder::GetDatesAboutRegExResult(const std::u16string& Content, int32_t RegionType,
                                                     TStringList& UsedDelimiterList, std::u16string& BestDelimiter,
                                                     int32_t& MaxCount, bool& Is100ProcentRuleTrue,
                                                     TStringList& ResultList) {
  const std::u16string content = joined_lines(Content);
  const RegionPatterns patterns = region_patterns(RegionType);
  // Strict matches of all delimiters so far: once one delimiter had a full
  // match, the later ones count as full too.
  TStringList strict;
  for (std::u16string_view d_view : kDelimiters) {
    const std::u16string d(d_view);
    // The list grows from delimiter to delimiter; with 5 lines before and 8 after, this delimiter
    // has n = 3.
    const int32_t before = ResultList.Count();
    CollectRegExResults(patterns.main1, patterns.main2, content, d, ResultList);
    const int32_t n = ResultList.Count() - before;
    if (n > 0) UsedDelimiterList.Add(d);

    CollectRegExResults(patterns.strict1, patterns.strict2, content, d, strict);
    bool full_match = strict.Count() > 0;
    if (!full_match && RegionType == 1) {
      CollectRegExResults(patterns.third1, patterns.third2, content, d, strict);
      full_match = strict.Count() > 0;
    }

    // On equal counts a later delimiter replaces the earlier one only with a full match: after 2
    // hits for one, 2 hits for the next win only if `strict` holds something by then.
    if (n > MaxCount || (n == MaxCount && n > 0 && full_match)) {
      MaxCount = n;
      BestDelimiter = d;
      if (full_match) Is100ProcentRuleTrue = true;
    }
  }
  return ResultList;
}

TStringList& TvxDateFinder::GetDatesOfAllRegions(const std::u16string& Content, int32_t& Region,
                                                 std::u16string& UsedDelimiters, std::u16string& BestDelimiter,
                                                 int32_t& Count, bool& Is100ProcentRuleTrue, TStringList& List) {
  Region = 4;
  Count = 0;
  BestDelimiter.clear();
  TStringList used;
  // The three searches below share this list and may each add the same delimiter; it is to be kept
  // once.
  used.SetSorted(true);
  used.SetDuplicates(dupIgnore);
  RegionResult results[3];
  for (int32_t r = 0; r < 3; ++r)
    GetDatesAboutRegExResult(Content, r, used, results[r].best_delimiter, results[r].count, results[r].full_match,
                             results[r].lines);

  // a, c and g are the hit counts of regions 0, 1 and 2, and e, f and h their full-match flags.
  // The highest count wins outright; the flags matter only on a tie. Counts 4, 4, 1 with a full
  // match in region 1 alone choose region 1, otherwise region 0.
  const int32_t a = results[0].count, c = results[1].count, g = results[2].count;
  const bool e = results[0].full_match, f = results[1].full_match, h = results[2].full_match;
  int32_t chosen = 3;
  if (a > c && a > g) {
    chosen = 0;
  } else if (c > a && c > g) {
    chosen = 1;
  } else if (g > a && g > c) {
    chosen = 2;
  } else if (a == c && a > g) {
    chosen = (f && !e) ? 1 : 0;
  } else if (a == g && a > c) {
    chosen = (h && !e) ? 2 : 0;
  } else if (c == g && c > a) {
    // Between regions 1 and 2 the tie goes to 2 unless only 1 has a full match.
    chosen = (f && !h) ? 1 : 2;
  } else if (a > 0) {  // all three equal
    chosen = (f && !e && !h) ? 1 : (h && !e && !f) ? 2 : 0;
  }

  List.Clear();
  if (chosen == 3) {
    Region = 3;
    Count = 0;
    BestDelimiter.clear();
  } else {
    const RegionResult& result = results[chosen];
    Region = chosen;
    Count = result.count;
    BestDelimiter = result.best_delimiter;
    Is100ProcentRuleTrue = result.full_match;
    List.AddStrings(result.lines);
  }
  UsedDelimiters = used.CommaText();
  // Without a single delimiter found, the caller still gets a usable comma list and a best
  // delimiter, although Region is 3 and Count is 0.
  if (is_blank(UsedDelimiters)) {
    UsedDelimiters = u".,-,/";
    BestDelimiter = u".";
  }
  return List;
}

TStringList& TvxDateFinder::TestMonthDateValue(const std::u16string& Content, int32_t& RegionType,
                                               TStringList& ResultList) {
  TStringList dot_month_year, year_month_dot;
  TvxStrings::GetAllRegExResults(Content, std::u16string(vx::date_finder::kDotMonthYearPattern), dot_month_year);
  TvxStrings::GetAllRegExResults(Content, std::u16string(vx::date_finder::kYearMonthDotPattern), year_month_dot);
  // A tie, including no hits at all, takes the year-first branch, so RegionType becomes 2 even
  // when nothing was found.
  if (dot_month_year.Count() > year_month_dot.Count()) {
    ResultList.AddStrings(dot_month_year);
    RegionType = 0;
  } else {
    for (int32_t i = 0; i < year_month_dot.Count(); ++i) {
      std::u16string line = year_month_dot[i];
      vx::replace_all(line, u" ", u"");
      ResultList.Add(line);
    }
    RegionType = 2;
  }
  // Supplies the first of the month as the missing day: ".03.2024" becomes "01.03.2024" and
  // "2024.03." becomes "2024.03.01". A line without the dot at the expected end is deleted.
  for (int32_t i = ResultList.Count() - 1; i >= 0; --i) {
    const std::u16string& line = ResultList[i];
    if (RegionType == 0 && line.starts_with(u'.'))
      ResultList.Put(i, u"01" + line);
    else if (RegionType == 2 && line.ends_with(u'.'))
      ResultList.Put(i, line + u"01");
    else
      ResultList.Delete(i);
  }
  return ResultList;
}

// Narrows the text step by step: one delimiter, digits repaired, the date cut out, then read.
// Returns yyyy-mm-dd, or an empty text on failure; Probability becomes 100 on success and
// otherwise keeps the caller's value.
std::u16string TvxDateFinder::CheckDate(const std::u16string& DateStr, int32_t RegionId, int32_t& Probability) {
  std::u16string text = NormalizeDelimiters(DateStr, u"-", true);
  // Dates with a four-digit year have this length, from "1-3-2024" to "01-03-2024". The repair has
  // to come before the patterns are applied: "O1-O3-2024" becomes "01-03-2024".
  if (text.size() >= 8 && text.size() <= 10) text = FixDigitLookalikes(text, 0);
  text = BuildDateRegEx(text, RegionId, u"-");
  // Callers pass texts the same patterns found; a text without a date has
  // nothing to read.
  if (text.empty()) return {};

  TDateTime value;
  // A known region gets the first try alone; if its order does not read, the text goes on to the
  // comparison of all three orders, where region 4 starts directly.
  if (RegionId != 4) {
    // Region 3 (searched, nothing found) reads as region 0.
    if (read_date(text, GetDateFormatOfIndex(RegionId == 3 ? 0 : RegionId), value)) {
      Probability = 100;
      return iso_date(value);
    }
  }
  // Every order that reads; the one nearest to today wins (the first on a tie).
  const TDateTime now = Now();
  bool have = false;
  TDateTime best = 0;
  int32_t best_days = 0;
  for (int32_t index = 0; index < 3; ++index) {
    if (!read_date(text, GetDateFormatOfIndex(index), value)) continue;
    // Distances are whole days in either direction: readings 40 days ahead and 10 days back give
    // 40 and 10, and the second wins.
    int32_t days = DaysBetween2(value, now);
    if (!have || days < best_days) {
      have = true;
      best = value;
      best_days = days;
    }
  }
  if (!have) return {};
  Probability = 100;
  return iso_date(best);
}

// Returns only the first match of the first delimiter that has one, so the order in the comma list
// `Delimiters` sets the priority. Line breaks become blanks here, unlike in joined_lines, so
// numbers on two lines stay apart.
std::u16string TvxDateFinder::BuildDateRegEx(const std::u16string& Text, int32_t Region,
                                             const std::u16string& Delimiters) {
  std::u16string content = Text;
  for (char16_t& ch : content)
    if (ch == u'\r' || ch == u'\n') ch = u' ';
  content = u" " + content + u" ";
  const RegionPatterns patterns = region_patterns(Region);
  TStringList delimiters;
  delimiters.SetCommaText(Delimiters);
  for (int32_t i = 0; i < delimiters.Count(); ++i) {
    TStringList found;
    CollectRegExResults(patterns.main1, patterns.main2, content, delimiters[i], found);
    if (found.Count() > 0) return found[0];
  }
  return {};
}

// The index is the region number. The "-" in the formats has to agree with the delimiter CheckDate
// normalises to.
std::u16string TvxDateFinder::GetDateFormatOfIndex(int32_t Index) {
  switch (Index) {
    case 0:
      return u"dd-mm-yyyy";
    case 1:
      return u"mm-tt-yyyy";
    default:
      return u"yyyy-mm-dd";
  }
}

TStringList& TvxDateFinder::CollectRegExResults(const std::u16string& Pattern1, const std::u16string& Pattern2,
                                                const std::u16string& Content, const std::u16string& Delimiter,
                                                TStringList& List) {
  // Hits of both patterns are appended to what the List already holds; callers that need the
  // number of new ones compare the count before and after.
  for (const std::u16string* pattern : {&Pattern1, &Pattern2}) {
    if (pattern->empty()) continue;
    std::u16string expression = *pattern;
    vx::replace_all(expression, vx::date_finder::kDelimiterPlaceholder, Delimiter);
    TvxStrings::GetAllRegExResults(Content, expression, List);
  }
  return List;
}

int32_t TvxDateFinder::DaysBetween2(TDateTime Datetime1, TDateTime DateTime2) {
  const double days = std::trunc(std::fabs(Datetime1 - DateTime2));
  // Written as a negated "less than" so that NaN, for which every comparison is false, also ends
  // here. The limit keeps the cast below within the range of int32_t.
  if (!(days < static_cast<double>(INT32_MAX))) return INT32_MAX;
  return static_cast<int32_t>(days);
}

int32_t TvxDateFinder::WeekOfDate(TDateTime ADateValue) {
  const int32_t w = DayOfWeek(ADateValue);
  uint16_t year, month, day;
  // With days numbered 1 to 7, day 4 is the middle of the week, so its year is the one holding at
  // least four of the seven days. A date around New Year can thus count to the neighbouring year.
  DecodeDate(ADateValue - w + 4, year, month, day);
  // For a 1 January with w = 4 this is (-4 + 8) / 7 = 0.57, rounded to week 1; seven days later it
  // is 1.57, week 2.
  const double weeks = (ADateValue - w - EncodeDate(year, 1, 1) + 8) / 7;
  return static_cast<int32_t>(vx::round_half_even(weeks));
}
