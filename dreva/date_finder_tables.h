// The fixed data of TvxDateFinder (dreva/vx_date_finder.h): the month table
// of thirteen languages, the filler words, the pattern parts and the region
// patterns, written down in date_finder_tables.cpp exactly as the finder
// uses them. Internal to the date finder. Constant data; safe on any thread.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace vx::date_finder {

// How the words of a month line map to months.
enum class MonthGrouping {
  by_position,  // the n-th word is month n
  by_pair,      // words 2n-1 and 2n are month n
  listed,       // MonthLine::months gives the month of each word
};

struct MonthLine {
  std::u16string_view words;  // comma list
  MonthGrouping grouping;
  std::span<const uint8_t> months;  // one month (1..12) per word, for `listed`
};

// The 23 lines, in the order the month replacement walks them.
extern const std::array<MonthLine, 23> kMonthTable;

// Removed after the month replacement, in this order, wherever they occur.
extern const std::array<std::u16string_view, 11> kFillerWords;

// The pattern parts. kDelimiter holds "#1#", replaced by the delimiter
// before a pattern runs; CURYY is "(" + the current year's last two digits
// + ")" and made at run time.
inline constexpr std::u16string_view kDay2 = u"(([0-3]{1}[0-9]{1})|([ ]{0,1}[1-9]{1}))";
inline constexpr std::u16string_view kDay = u"([0-3]{0,1}[0-9]{1})";
inline constexpr std::u16string_view kDay13 = u"(([2-3]{1}[0-9]{1})|(1[3-9]{1}))";
inline constexpr std::u16string_view kMonth = u"(([0]{0,1}[1-9]{1})|(1[0-2]{1}))";
inline constexpr std::u16string_view kMonth0 = u"(([0 ]{1}[1-9]{1})|(1[0-2]{1}))";
inline constexpr std::u16string_view kMonthX = u"(([\\.0]{2}[1-9]{0,1})|(\\.1[0-2]{1}))";
inline constexpr std::u16string_view kYear4 = u"(18|19|20|21)[0-9]{2,2}";
inline constexpr std::u16string_view kYear2 = u"[0-27-9]{1}[0-9]{1}";
inline constexpr std::u16string_view kDelimiter = u"([#1#]{1})";
inline constexpr std::u16string_view kDelimiterPlaceholder = u"#1#";
inline constexpr std::u16string_view kBlank = u"[ ]{1}";

// One region's patterns as sequences of part names ("DAY2 D MONTH D YEAR4"),
// each expanded to "(" + the parts + ")". The main pair finds the dates; the
// strict pair, and for region 1 the third pair, decides the full-match flag.
struct RegionPatternSpec {
  std::u16string_view main1, main2;
  std::u16string_view strict1, strict2;
  std::u16string_view third1, third2;  // empty: none
};

// Regions 0 (day, month, year), 1 (month, day, year), 2 (year, month, day).
extern const std::array<RegionPatternSpec, 3> kRegionPatterns;

// The month-year forms of the fallback search.
extern const std::u16string_view kDotMonthYearPattern;
extern const std::u16string_view kYearMonthDotPattern;

// The delimiters searched, in this order.
inline constexpr std::array<std::u16string_view, 3> kDelimiters = {u".", u"-", u"/"};

}  // namespace vx::date_finder
