// TvxStrings: dates found in free text (fixed expressions per language),
// their name-free forms, cleaning to date values or "yyyy-mm-dd" texts with
// past and future filters, and the newest and oldest date.
#include <algorithm>
#include <array>
#include <string_view>

#include "foundation/case_copy.h"
#include "foundation/vx_date_time.h"
#include "foundation/vx_strings.h"
#include "foundation/text_search.h"
#include "platform/datetime/clock.h"
#include "platform/regex/regex.h"
#include "platform/sysutils/number_convert.h"

namespace {

// The pieces the expressions are joined from. A backslash before "-" is
// part of each character class.
constexpr std::u16string_view kNumericDayFirst = u"([0-9]{1,2}[./\\-]{1,1}[0-9]{1,2}[./\\-]{1,1}(1|2)[0-9]{3,3})";
// The leading bar lets this piece follow another one. It stands behind a form with a four-digit
// year, so that alternatives tried from left to right do not cut 01.02.2023 down to 01.02.20.
constexpr std::u16string_view kNumericTwoDigitYear = u"|([0-9]{1,2}[./\\-]{1,1}[0-9]{1,2}[./\\-]{1,1}[0-9]{2,2})";
constexpr std::u16string_view kNumericYearFirst = u"((1|2)[0-9]{3,3}[./\\-]{1,1}[0-9]{1,2}[./\\-]{1,1}[0-9]{1,2})";
// Up to two separators, or none, may stand on each side of the month, so "3. märz 2020" and
// "3märz2020" both match.
constexpr std::u16string_view kGermanNames =
    u"|([0-9]{1,2}[./\\- ]{0,2}(januar|febuar|märz|april|mai|juni|juli|august|september|oktober|november|"
    u"dezember)[./\\- ]{0,2}(1|2)[0-9]{3,3})";
constexpr std::u16string_view kFrenchAbbreviations =
    u"|([0-9]{1,2}[./\\- ]{0,2}(jan|fév|mar|avr|mai|jui|jul|aoû|sep|oct|nov|déc)[./\\- ]{0,2}(1|2)[0-9]{3,3})";
// Exactly one separator is needed on each side of the month, and a blank is accepted only after
// it: "3.mars 2020" matches, "3 mars 2020" does not.
constexpr std::u16string_view kFrenchNames =
    u"([0-9]{1,2}[./\\-]{1,1}(janvier|février|mars|avril|mai|juin|juillet|août|septembre|octobre|novembre|"
    u"décembre)[./\\- ]{1,1}(1|2)[0-9]{3,3})";
constexpr std::u16string_view kEnglishNames =
    u"|([0-9]{1,2}[./\\-]{1,1}(january|febuary|marche|april|may|juni|juli|august|september|october|november|"
    u"december)[./\\- ]{1,1}(1|2)[0-9]{3,3})";
// The second separator may be one or two characters, which leaves room for the point of the
// abbreviation and a blank, as in "3.jan. 2020".
constexpr std::u16string_view kEnglishAbbreviations =
    u"|([0-9]{1,2}[./\\-]{1,1}(jan|feb|mar|apr|mar|jun|jul|aug|sep|oct|nov|dec)[./\\- ]{1,2}(1|2)[0-9]{3,3})";
constexpr std::u16string_view kItalianNames =
    u"([0-9]{1,2}[./\\-]{1,1}(gennaio|febbraio|marzo|aprile|maggio|giugno|luglio|agosto|settembre|ottobre|"
    u"novembre|dicembre)[./\\- ]{1,1}(1|2)[0-9]{3,3})";
constexpr std::u16string_view kSpanishNames =
    u"([0-9]{1,2}[./\\-]{1,1}(enero|febrero|marzo|abril|mayo|junio|julio|agosto|septiembre|octubre|noviembre|"
    u"diciembre)[./\\- ]{1,1}(1|2)[0-9]{3,3})";
constexpr std::u16string_view kSpanishAbbreviations =
    u"|([0-9]{1,2}[./\\-]{1,1}(ene|feb|mar|abr|may|jun|jul|ago|sep|oct|nov|dic)[./\\- ]{1,2}(1|2)[0-9]{3,3})";

std::u16string join(std::initializer_list<std::u16string_view> pieces) {
  std::u16string out;
  for (std::u16string_view p : pieces) out += p;
  return out;
}

// The French, Italian and Spanish names are stored without their leading
// bar; where they follow other pieces the bar is put back.
std::u16string bar(std::u16string_view piece) { return u"|" + std::u16string(piece); }

// The id is compared trimmed and without regard to case, so " DE " selects German. A known id
// gives a single joined expression.
std::vector<std::u16string> expressions_for(const std::u16string& CountryId) {
  auto is = [&](const char16_t* id) { return TvxStrings::EqualsW(CountryId, id, true, true); };
  const auto german = join({kNumericDayFirst, kNumericTwoDigitYear, kGermanNames, kFrenchAbbreviations});
  const auto english = join({kNumericDayFirst, kNumericTwoDigitYear, kEnglishNames, kEnglishAbbreviations});
  if (is(u"de")) return {german};
  if (is(u"fr")) return {join({kNumericDayFirst, kNumericTwoDigitYear, bar(kFrenchNames), kEnglishAbbreviations})};
  if (is(u"en")) return {english};
  if (is(u"us")) return {join({kNumericYearFirst, kNumericTwoDigitYear, kEnglishNames, kEnglishAbbreviations})};
  if (is(u"it")) return {join({kNumericDayFirst, kNumericTwoDigitYear, bar(kItalianNames), kSpanishAbbreviations})};
  if (is(u"es")) return {join({kNumericDayFirst, kNumericTwoDigitYear, bar(kSpanishNames), kSpanishAbbreviations})};
  // An unknown or empty id runs five expressions one after the other. The German and the English
  // one both hold the numeric forms, so a date such as 01.02.2023 is reported twice; callers that
  // need each date once must remove the repeats.
  return {german, english, join({kFrenchNames, kEnglishAbbreviations}), join({kItalianNames, kSpanishAbbreviations}),
          join({kSpanishNames, kSpanishAbbreviations})};
}

// The month words, January first, each group by its replacements: the
// first four groups with a point after the number, the others without.
struct MonthGroup {
  // The index is the month number minus one, so the order of the words must not change.
  std::array<std::u16string_view, 12> words;
  // The point takes the place of the separator that is lost when name_free erases the blanks:
  // without it "märz 2020" would run together as "032020".
  bool with_point;
};
// Earlier groups win: "april" occurs in both the German and the English group, and by the time the
// English one is tried the word has already become "04.". Moving a group can therefore change the
// result for words that several languages share.
constexpr MonthGroup kMonthGroups[] = {
    {{u"januar", u"febuar", u"märz", u"april", u"mai", u"juni", u"juli", u"august", u"september", u"oktober",
      u"november", u"dezember"},
     true},
    {{u"jan.", u"feb.", u"mär.", u"apr.", u"mai.", u"jun.", u"jul.", u"aug.", u"sep.", u"okt.", u"nov.", u"dez."},
     true},
    {{u"january", u"febuary", u"marche", u"april", u"may", u"juni", u"juli", u"august", u"september", u"october",
      u"november", u"december"},
     true},
    {{u"jan.", u"feb.", u"mar.", u"apr.", u"mar.", u"jun.", u"jul.", u"aug.", u"sep.", u"oct.", u"nov.", u"dec."},
     true},
    {{u"janvier", u"février", u"mars", u"avril", u"mai", u"juin", u"juillet", u"août", u"septembre", u"octobre",
      u"novembre", u"décembre"},
     false},
    {{u"jan.", u"fév.", u"mar.", u"avr.", u"mai.", u"jui.", u"jul.", u"aoû.", u"sep.", u"oct.", u"nov.", u"déc."},
     false},
    {{u"enero", u"febrero", u"marzo", u"abril", u"mayo", u"junio", u"julio", u"agosto", u"septiembre", u"octubre",
      u"noviembre", u"diciembre"},
     false},
    {{u"ene.", u"feb.", u"mar.", u"abr.", u"may.", u"jun.", u"jul.", u"ago.", u"sep.", u"oct.", u"nov.", u"dic."},
     false},
    {{u"gennaio", u"febbraio", u"marzo", u"aprile", u"maggio", u"giugno", u"luglio", u"agosto", u"settembre",
      u"ottobre", u"novembre", u"dicembre"},
     false},
    {{u"gen.", u"feb.", u"mar.", u"apr.", u"mag.", u"giu.", u"lug.", u"ago.", u"set.", u"ott.", u"nov.", u"dic."},
     false},
};

// The match with month words turned into numbers, word by word in table
// order, and without blanks.
std::u16string name_free(std::u16string_view match) {
  std::u16string text(match);
  for (const MonthGroup& group : kMonthGroups) {
    for (size_t m = 0; m < 12; ++m) {
      // Builds a two-digit number and a point, for example "01." for m = 0 and "10." for m = 9.
      // The length 3 or 2 passed on below keeps or drops the point.
      const char16_t number[] = {static_cast<char16_t>(u'0' + (m + 1) / 10), static_cast<char16_t>(u'0' + (m + 1) % 10),
                                 u'.'};
      vx::replace_all(text, group.words[m], std::u16string_view(number, group.with_point ? 3 : 2));
    }
  }
  // Closes the gaps left around the number: "3. märz 2020" is "3. 03. 2020" at this stage and ends
  // as "3.03.2020".
  std::erase(text, u' ');
  return text;
}

// Calls add(match) for every date the expressions of CountryId find.
template <class Add>
void find_dates(const std::u16string& Content, const std::u16string& CountryId, Add&& add) {
  // The expressions hold month names in lower case only, so the text is lowered first, and the
  // matches handed to add are in lower case too. The matcher works on this local copy, so add has
  // to copy a match that it wants to keep.
  const std::u16string lowered = LowerCaseCopy(Content);
  for (const std::u16string& expression : expressions_for(CountryId)) {
    vx::RegexMatcher matcher(vx::Regex::cached(expression), lowered);
    for (bool more = matcher.exec(1); more; more = matcher.exec_next()) add(matcher.match_view(0));
  }
}

// One found-date text taken apart: padded day and month, expanded year, and
// the date value (0 when the pieces form no date).
struct CleanDate {
  std::u16string day, month, year;
  TDateTime value = 0;
  // With day and month padded to two digits and a four-digit year, text order equals date order.
  // GetNewestDate and GetOldestDate rely on this when they take the last or first entry of a
  // sorted list.
  std::u16string iso() const { return year + u"-" + month + u"-" + day; }
};

// Cleans one text with the separator of the entry before when it has none
// of its own. False when the text does not have three pieces. Raises for a
// two-character year that is no number.
bool clean_date(const std::u16string& text, char16_t& separator, CleanDate& out) {
  // The order of this list decides when a text holds several of the characters: a point wins over
  // a slash, a backslash or a hyphen.
  for (char16_t c : {u'.', u'/', u'\\', u'-'}) {
    if (text.find(c) != std::u16string::npos) {
      separator = c;
      break;
    }
  }
  if (separator == 0 || std::count(text.begin(), text.end(), separator) != 2) return false;
  const size_t first = text.find(separator), second = text.find(separator, first + 1);
  // Padding turns "3" into "03", which the fixed-width pattern and the sorting of the iso texts
  // need.
  out.day = TvxStrings::FillStrNullW(text.substr(0, first), 2);
  out.month = TvxStrings::FillStrNullW(text.substr(first + 1, second - first - 1), 2);
  out.year = text.substr(second + 1);
  // Two-digit years from 71 up belong to the 1900s, the others to the 2000s: "71" becomes 1971,
  // "70" becomes 2070. The exception for a non-numeric year travels up to the callers and ends
  // their scan.
  if (out.year.size() == 2) out.year = (StrToInt64(out.year) > 70 ? u"19" : u"20") + out.year;
  out.value = TvxDateTime::StrToDateExt(out.day + u"-" + out.month + u"-" + out.year,
                                        std::vector<std::u16string>{u"dd-mm-yyyy"}, 0);
  return true;
}

// Whether a list variant keeps the value: before now for NOT_IN_FUTURE.
bool keep_in_list(TFUTURE_TYPE type, TDateTime value, TDateTime now) {
  // Both comparisons are strict, so a value equal to now is dropped by either filter.
  // GetCleanDates differs here: it keeps such a value for NOT_IN_FUTURE.
  switch (type) {
    case NOT_IN_FUTURE:
      return value < now;
    case IN_FUTURE:
      return value > now;
    default:
      return true;
  }
}

TDateTime read_iso(const std::u16string& text) {
  return TvxDateTime::StrToDateExt(text, std::vector<std::u16string>{u"yyyy-mm-dd"}, 0);
}

// Characters from..to (1-based, inclusive) of text, as far as they exist.
std::u16string_view chars(const std::u16string& text, size_t from, size_t to) {
  // substr throws when it starts beyond the end of the text, hence the test for short texts; a
  // range that merely runs over the end is clipped. The view points into text and must not outlive
  // it.
  if (text.size() < from) return {};
  return std::u16string_view(text).substr(from - 1, to - from + 1);
}

// The date of a "yyyy-mm-dd" text read back as day-month-year.
TDateTime read_reordered(const std::u16string& iso) {
  // Picks the pieces by their fixed places: "2020-03-05" gives "05" from 9 to 10, "03" from 6 to 7
  // and "2020" from 1 to 4, joined as "05-03-2020".
  std::u16string text;
  (((text += chars(iso, 9, 10)) += u'-') += chars(iso, 6, 7)) += u'-';
  text += chars(iso, 1, 4);
  return TvxDateTime::StrToDateExt(text, std::vector<std::u16string>{u"dd-mm-yyyy"}, 0);
}

// Duplicates are filtered only while a list is sorted, so the two settings belong together. The
// list passed in keeps both after the call.
void make_sorted(TStringList& list) {
  list.SetSorted(true);
  list.SetDuplicates(dupIgnore);
}

}  // namespace

// Matches are appended in the order the expressions find them; entries already in the list stay.
TStringList& TvxStrings::GetAllDatesW(const std::u16string& Content, const std::u16string& CountryId,
                                      bool GetWithOutNames, TStringList& AllDatesList) {
  find_dates(Content, CountryId, [&](std::u16string_view match) {
    AllDatesList.Add(GetWithOutNames ? name_free(match) : std::u16string(match));
  });
  return AllDatesList;
}

// Each entry is a pair of the text as found and its date, for example "3. märz 2020=3.03.2020"
// with GetWithOutNames set. Without it both sides are the same. GetCleanDateHashedStringList
// relies on this form.
THashedStringList& TvxStrings::GetAllDatesW(const std::u16string& Content, const std::u16string& CountryId,
                                            bool GetWithOutNames, THashedStringList& AllDatesList) {
  find_dates(Content, CountryId, [&](std::u16string_view match) {
    std::u16string entry(match);
    entry += u'=';
    if (GetWithOutNames)
      entry += name_free(match);
    else
      entry += match;
    AllDatesList.Add(entry);
  });
  return AllDatesList;
}

// Returns the values in list order and keeps repeats, unlike the two list variants, which sort and
// drop them.
TDateTimes TvxStrings::GetCleanDates(TFUTURE_TYPE FutureType, const TStringList& AllDatesList) {
  TDateTimes result;
  result.reserve(static_cast<size_t>(AllDatesList.Count()));
  // Taken once, so that all entries are measured against the same moment.
  const TDateTime now = Now();
  char16_t separator = 0;
  CleanDate date;
  try {
    for (int32_t i = 0; i < AllDatesList.Count(); ++i) {
      if (!clean_date(AllDatesList[i], separator, date)) continue;
      // OLD_AND_FUTURE keeps everything, NOT_IN_FUTURE keeps values up to and including now, and
      // the remaining case keeps only values after now.
      bool keep = FutureType == OLD_AND_FUTURE || (FutureType == NOT_IN_FUTURE ? date.value <= now : date.value > now);
      if (keep) result.push_back(date.value);
    }
  } catch (...) {
    // The first entry that cannot be read ends the scan; what was kept stays.
  }
  return result;
}

TStringList& TvxStrings::GetCleanDateWideStringList(TFUTURE_TYPE FutureType, const TStringList& AllDatesList,
                                                    TStringList& ResultWideStringList) {
  const TDateTime now = Now();
  char16_t separator = 0;
  CleanDate date;
  try {
    for (int32_t i = 0; i < AllDatesList.Count(); ++i) {
      // The list is switched to sorted before the first Add, and only if there is input; an empty
      // AllDatesList leaves ResultWideStringList as it was. Since repeats are dropped, "3.3.2020"
      // and "03/03/2020" give a single "2020-03-03".
      if (i == 0) make_sorted(ResultWideStringList);
      if (!clean_date(AllDatesList[i], separator, date)) continue;
      if (keep_in_list(FutureType, date.value, now)) ResultWideStringList.Add(date.iso());
    }
  } catch (...) {
    // As in GetCleanDates.
  }
  return ResultWideStringList;
}

// Cleans only the value side and keeps the found text as the name. The sorting covers the whole
// "name=date" text, so the result is ordered by name and its last entry need not be the newest
// date.
THashedStringList& TvxStrings::GetCleanDateHashedStringList(TFUTURE_TYPE FutureType,
                                                            const THashedStringList& AllDatesList,
                                                            THashedStringList& ResultWideStringList) {
  const TDateTime now = Now();
  char16_t separator = 0;
  CleanDate date;
  try {
    for (int32_t i = 0; i < AllDatesList.Count(); ++i) {
      if (i == 0) make_sorted(ResultWideStringList);
      const std::u16string name = AllDatesList.Names(i);
      // The value is looked up by name and not by index, so entries with the same name all read
      // the same value.
      if (!clean_date(AllDatesList.Values(name), separator, date)) continue;
      if (keep_in_list(FutureType, date.value, now)) ResultWideStringList.Add(name + u"=" + date.iso());
    }
  } catch (...) {
    // As in GetCleanDates.
  }
  return ResultWideStringList;
}

// The cleaned list is in ascending date order, so the newest date is its last entry. 0 means that
// no date was left after filtering.
TDateTime TvxStrings::GetNewestDate(TFUTURE_TYPE FutureType, const TStringList& AllDatesList) {
  TStringList cleaned;
  GetCleanDateWideStringList(FutureType, AllDatesList, cleaned);
  if (cleaned.Count() == 0) return 0;
  return read_reordered(cleaned[cleaned.Count() - 1]);
}

// The counterpart of GetNewestDate: same cleaning, but the first entry is read.
TDateTime TvxStrings::GetOldestDate(TFUTURE_TYPE FutureType, const TStringList& AllDatesList) {
  TStringList cleaned;
  GetCleanDateWideStringList(FutureType, AllDatesList, cleaned);
  if (cleaned.Count() == 0) return 0;
  return read_reordered(cleaned[0]);
}

// With IsCleanlist the values are taken to be "yyyy-mm-dd" already and are read directly;
// otherwise they are cleaned and filtered first. Either way 0 is returned when there is no entry
// to read.
TDateTime TvxStrings::GetNewestDate(TFUTURE_TYPE FutureType, bool IsCleanlist, const THashedStringList& AllDatesList) {
  if (IsCleanlist) {
    const TDateTime now = Now();
    TDateTime best = 0;
    for (int32_t i = 0; i < AllDatesList.Count(); ++i) {
      // The try stands inside the loop, so one unreadable entry costs only itself and does not end
      // the scan as it does in the cleaning functions.
      try {
        TDateTime value = read_iso(AllDatesList.GetValueFromIndex(i));
        if (FutureType == NOT_IN_FUTURE && value > now) continue;
        if (value > best) best = value;
      } catch (...) {
        // An entry that cannot be read is passed over.
      }
    }
    return best;
  }
  THashedStringList cleaned;
  GetCleanDateHashedStringList(FutureType, AllDatesList, cleaned);
  if (cleaned.Count() == 0) return 0;
  // The list is sorted by name, so every value has to be compared. The first one serves as the
  // start, which the test for an empty list above makes possible.
  TDateTime best = read_iso(cleaned.GetValueFromIndex(0));
  for (int32_t i = 1; i < cleaned.Count(); ++i) best = std::max(best, read_iso(cleaned.GetValueFromIndex(i)));
  return best;
}
