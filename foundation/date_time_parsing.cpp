// TvxDateTime: reading dates and times against candidate formats, the
// locale's short date pattern, fixed-position readers and day names.
#include <cstdlib>

#include "foundation/case_copy.h"
#include "foundation/constant_tables.h"
#include "foundation/date_time_internal.h"
#include "platform/text/trim.h"
#include "foundation/vx_conversion.h"
#include "foundation/vx_date_time.h"
#include "platform/datetime/clock.h"
#include "platform/rtl/exception.h"
#include "platform/sysutils/date_time_scan.h"
#include "platform/sysutils/number_convert.h"
#include "platform/text/text_convert.h"

namespace vx::date_core {
namespace {

// A settings record with nothing set: no separators, no AM/PM words, no
// decimal separator, window 0. Each attempt fills in what it uses.
TFormatSettings empty_settings() {
  TFormatSettings fs;
  fs.DecimalSeparator = 0;
  fs.ThousandSeparator = 0;
  fs.DateSeparator = 0;
  fs.TimeSeparator = 0;
  fs.TimeAMString.clear();
  fs.TimePMString.clear();
  fs.CurrencyString.clear();
  fs.TwoDigitYearCenturyWindow = 0;
  return fs;
}

char16_t lower_ascii(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c; }

// The first character of the lower-cased format that is none of `letters`.
char16_t separator_of(const std::u16string& format, std::u16string_view letters, char16_t fallback) {
  // Just the first separator counts: "dd.mm.yyyy" gives the full stop, while "yyyymmdd" with
  // letters "dmy" has none and gives the fallback.
  for (char16_t c : format) {
    char16_t l = lower_ascii(c);
    if (letters.find(l) == std::u16string_view::npos) return l;
  }
  return fallback;
}

}  // namespace

std::vector<std::u16string> widen_formats(const std::vector<std::string>& formats) {
  std::vector<std::u16string> out;
  out.reserve(formats.size());
  for (const std::string& f : formats) out.push_back(vx::ansi_to_utf16(f));
  return out;
}

TDate str_to_date_ext(const std::u16string& str, const std::vector<std::u16string>& formats, TDate fallback,
                      bool special_formats) {
  std::u16string text(vx::trim_view(str));
  TFormatSettings fs = empty_settings();
  fs.TwoDigitYearCenturyWindow = 70;
  for (const std::u16string& original : formats) {
    std::u16string format = original;
    char16_t sep = separator_of(format, u"dmy", 0);
    if (sep == 0) {
      // A format without separator counts as one with full stops, so it is tried just when the
      // text holds one.
      sep = u'.';
      // For "20240131" the later stop goes in first, because inserting at 4 would shift position
      // 6; the result is "2024.01.31". The format is compared exactly, so "YYYYMMDD" does not get
      // this treatment, and the rewritten text also serves the formats after it.
      if (special_formats && format == u"yyyymmdd" && text.size() == 8) {
        format = u"yyyy.mm.dd";
        text.insert(6, 1, u'.');
        text.insert(4, 1, u'.');
      }
    }
    // Passes over formats of another style: "2024-01-31" skips "dd.mm.yyyy" and waits for a format
    // with hyphens.
    if (text.find(sep) == std::u16string::npos) continue;
    fs.DateSeparator = sep;
    fs.ShortDateFormat = format;
    TDateTime value;
    // The first success wins, so the list order decides between "dd/mm/yyyy" and "mm/dd/yyyy" for
    // "03/04/2024".
    if (::TryStrToDate(text, value, fs)) return value;
  }
  return fallback;
}

TTime str_to_time_ext(const std::u16string& str, const std::vector<std::u16string>& formats, TTime fallback,
                      bool special_formats) {
  std::u16string text(vx::trim_view(str));
  TFormatSettings fs = empty_settings();
  for (const std::u16string& format : formats) {
    // The format supplies nothing but the separator; the order of its letters never reaches
    // TryStrToTime.
    char16_t sep = separator_of(format, u"hnsz", 0);
    if (sep == 0) {
      sep = u':';
      if (special_formats && format == u"hhnnss" && text.size() == 6) {
        // "134502" becomes "13:45:02", again from the back.
        text.insert(4, 1, u':');
        text.insert(2, 1, u':');
      }
    }
    if (text.find(sep) == std::u16string::npos) continue;
    fs.TimeSeparator = sep;
    TDateTime value;
    if (::TryStrToTime(text, value, fs)) return value;
  }
  return fallback;
}

TDateTime str_to_yyyymmddhhnnss(const std::u16string& str, bool strict) {
  auto part = [&](size_t pos, size_t len) -> int32_t {
    // substr throws when pos lies beyond the end, so a short text yields an empty part here; the
    // time of "20240131" is then three empty parts.
    std::u16string p = pos < str.size() ? str.substr(pos, len) : std::u16string();
    if (!strict) return static_cast<int32_t>(TvxConversion::StrToInt(p, 0));
    int64_t v = 0;
    if (!TryStrToInt64(p, v) || v < INT32_MIN || v > INT32_MAX)
      throw EConvertError(u"'" + p + u"' is not a valid integer value");
    return static_cast<int32_t>(v);
  };
  // Separate initialisers run left to right, so in strict mode the first bad part is the one
  // reported; in call arguments the order would be open. "20240131134502" gives 2024, 1, 31, 13,
  // 45 and 2.
  int32_t y = part(0, 4), mo = part(4, 2), d = part(6, 2);
  int32_t h = part(8, 2), mi = part(10, 2), s = part(12, 2);
  return EncodeDateTime(y, mo, d, h, mi, s, 0);
}

}  // namespace vx::date_core

using namespace vx::date_core;

TDate TvxDateTime::StrToDate(const std::u16string& Str, TDate Default) {
  TDateTime value;
  return ::TryStrToDate(Str, value, *DefaultFormatSettings()) ? value : Default;
}

TDate TvxDateTime::StrToDateExt(const std::u16string& Str, const std::vector<std::u16string>& Formats,
                                TDate Default) {
  return str_to_date_ext(Str, Formats, Default, true);
}

TDate TvxDateTime::StrToDateExt(const std::u16string& Str, const std::vector<std::string>& Formats,
                                TDate Default) {
  return str_to_date_ext(Str, widen_formats(Formats), Default, true);
}

TTime TvxDateTime::StrToTimeExt(const std::u16string& Str, const std::vector<std::u16string>& Formats,
                                TTime Default) {
  return str_to_time_ext(Str, Formats, Default, true);
}

TDateTime TvxDateTime::StrToDateTimeExt(const std::u16string& Str, const std::vector<std::u16string>& DateFormats,
                                        const std::vector<std::u16string>& TimeFormats, TDateTime Default) {
  std::u16string text(vx::trim_view(Str));
  TFormatSettings fs = empty_settings();
  fs.TwoDigitYearCenturyWindow = 70;
  // Pairings are tried with all time formats for one date format before the next date format, and
  // the first that parses wins.
  for (const std::u16string& date_format : DateFormats) {
    for (const std::u16string& time_format : TimeFormats) {
      // Unlike in the single readers, compact text is not split up here; a format without
      // separators just takes the default ones.
      char16_t date_sep = separator_of(date_format, u"dmy", u'.');
      char16_t time_sep = separator_of(time_format, u"hns", u':');
      // One of the two separators is enough, so a date without a time still gets its attempt.
      if (text.find(date_sep) == std::u16string::npos && text.find(time_sep) == std::u16string::npos) continue;
      fs.DateSeparator = date_sep;
      fs.TimeSeparator = time_sep;
      fs.ShortDateFormat = date_format;
      TDateTime value;
      if (::TryStrToDateTime(text, value, fs)) return value;
    }
  }
  return Default;
}

TDateTime TvxDateTime::StrToDateTimeExt(const std::u16string& Str, const std::vector<std::string>& DateFormats,
                                        const std::vector<std::string>& TimeFormats, TDateTime Default) {
  return StrToDateTimeExt(Str, widen_formats(DateFormats), widen_formats(TimeFormats), Default);
}

std::u16string TvxDateTime::ShortDateFormat(TFormatSettings& LocaleFormat) {
  std::u16string pattern = LocaleFormat.ShortDateFormat;
  // In a pattern the slash is a placeholder: "dd/mm/yyyy" with separator "." comes out as
  // "dd.mm.yyyy". The work is on a copy, so LocaleFormat stays as it was.
  for (char16_t& c : pattern)
    if (c == u'/') c = LocaleFormat.DateSeparator;
  return pattern;
}

std::u16string TvxDateTime::ShortDateFormat() {
  TFormatSettings fs = *DefaultFormatSettings();
  return ShortDateFormat(fs);
}

std::u16string TvxDateTime::ShortDateFormat(const std::u16string& Locale) {
  TFormatSettings fs;
  size_t trimmed = vx::trim_view(Locale).size();
  // Two or three characters are taken as a language code and go through LanguageTable, anything
  // else, such as "de-DE", as a locale name.
  if (trimmed == 2 || trimmed == 3) {
    std::u16string code = UpperCaseCopy(Locale);
    std::u16string_view lcid;
    for (const TLanguageRow& row : LanguageTable) {
      // Skipping these rows lets an empty lcid mean that nothing was found. The first fitting row
      // wins, so "EN" leads to 0809.
      if (row.LanguageId.empty()) continue;
      if (row.Iso639_1 == code || row.Iso639_2B == code || row.Iso639_2T == code || row.WindowsCode == code) {
        lcid = row.LanguageId;
        break;
      }
    }
    if (lcid.empty()) throw Exception(u"LCID for locale " + code + u" not found!");
    std::string digits = vx::utf16_to_utf8(lcid);
    // "0407" is hexadecimal and gives 1031.
    uint32_t id = static_cast<uint32_t>(std::strtoul(digits.c_str(), nullptr, 16));
    // A locale the system does not know gives the current one.
    fs = TFormatSettings::LocaleNameOfLcid(id).empty() ? *DefaultFormatSettings() : TFormatSettings::FromLcid(id);
  } else {
    fs = TFormatSettings::FromLocaleName(Locale);
  }
  return ShortDateFormat(fs);
}

TDateTime TvxDateTime::StrToDateTime_YYYYMMDDHHNNSS(const std::u16string& Str) {
  return str_to_yyyymmddhhnnss(Str, false);
}

TDate TvxDateTime::StrToDateTime_YYYYMMDD(const std::u16string& Str) {
  auto part = [&](size_t pos, size_t len) -> int32_t {
    // Same cut as in str_to_yyyymmddhhnnss, but always strict: a part that is no integer raises
    // EConvertError.
    std::u16string p = pos < Str.size() ? Str.substr(pos, len) : std::u16string();
    int64_t v = 0;
    if (!TryStrToInt64(p, v) || v < INT32_MIN || v > INT32_MAX)
      throw EConvertError(u"'" + p + u"' is not a valid integer value");
    return static_cast<int32_t>(v);
  };
  int32_t y = part(0, 4), m = part(4, 2), d = part(6, 2);
  return EncodeDate(y, m, d);
}

TDate TvxDateTime::StrToDate_ISO(const std::u16string& Str) {
  // The fallback 0 is also a valid TDate, so a caller cannot tell it from a failed reading.
  return StrToDateExt(Str, std::vector<std::u16string>{u"yyyy-mm-dd"}, 0);
}

TDateTime TvxDateTime::StrToDateTime_ISO(const std::u16string& Str) {
  return StrToDateTimeExt(Str, std::vector<std::u16string>{u"yyyy-mm-dd"}, std::vector<std::u16string>{u"hh:nn:ss"}, 0);
}

int32_t TvxDateTime::GetDayNumberFromStr(const std::string& DayName) {
  // An empty name is a prefix of every weekday and would come out as Sunday.
  if (DayName.empty()) return 0;
  auto upper = [](char16_t c) { return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c; };
  std::u16string name = vx::ansi_to_utf16(DayName);
  for (char16_t& c : name) c = upper(c);
  auto begins = [&](std::u16string_view table_name) {
    if (table_name.size() < name.size()) return false;
    for (size_t i = 0; i < name.size(); ++i)
      if (upper(table_name[i]) != name[i]) return false;
    return true;
  };
  // Row 0 is Sunday, hence row + 1 for 1 to 7. Short prefixes go to the earliest row: "S" gives
  // Sunday, 1, never Saturday, and "Di" gives 3 through German.
  for (size_t row = 0; row < WeekdayNameTable.size(); ++row)
    if (begins(WeekdayNameTable[row].English) || begins(WeekdayNameTable[row].German))
      return static_cast<int32_t>(row + 1);
  return 0;
}

bool TvxDateTime::StrIsToday(const std::string& DayName) {
  // An unknown name gives 0, which no weekday number equals, so the answer is false.
  return GetDayNumberFromStr(DayName) == DayOfWeek(Date());
}
