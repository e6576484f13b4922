/*
 * Builds TFormatSettings values from ICU locale data and keeps the process-wide default. A Windows
 * identifier is turned into a locale name and the name into an ICU locale; one that passes the
 * C-locale and known-language checks goes to from_icu_locale, the rest get Invariant().
 * from_icu_locale starts from the invariant values, overwrites what ICU supplies, lets the Windows
 * pattern table replace the date and time formats, and derives the date and time separators from
 * the formats that won. The default is a shared pointer to a constant object that is exchanged
 * whole, so a caller keeps reading the object it fetched.
 */
#include "platform/sysutils/format_settings.h"

#include <string>

#include <unicode/datefmt.h>
#include <unicode/dcfmtsym.h>
#include <unicode/decimfmt.h>
#include <unicode/dtfmtsym.h>
#include <unicode/locid.h>
#include <unicode/numfmt.h>
#include <unicode/smpdtfmt.h>
#include <unicode/uloc.h>

#include "platform/sysutils/locale_patterns.h"
#include "platform/text/text_convert.h"

namespace {

std::u16string to_u16(const icu::UnicodeString& s) {
  return std::u16string(s.getBuffer(), static_cast<size_t>(s.length()));
}

bool is_ascii_letter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

// ICU date/time pattern -> the class library's format notation. Fields the
// class library has no letter for (era, time zone, week numbers) are dropped.
std::u16string convert_pattern(const std::u16string& pattern, bool widen_year) {
  // Consumes quoted text, single non-letters and runs of one repeated letter, where the run length
  // picks the form. With widen_year "dd.MM.yy" becomes "dd.MM.yyyy".
  std::u16string out;
  size_t i = 0;
  while (i < pattern.size()) {
    char16_t c = pattern[i];
    if (c == u'\'') {
      size_t end = pattern.find(u'\'', i + 1);
      if (end == i + 1) {  // '' is a literal quote
        out += u'\'';
        i += 2;
        continue;
      }
      if (end == std::u16string::npos) end = pattern.size() - 1;
      out += u'"';
      out.append(pattern, i + 1, end - i - 1);
      out += u'"';
      i = end + 1;
      continue;
    }
    if (!is_ascii_letter(c)) {
      // No-break blanks become plain ones, so that the tidy loop below can merge them and
      // first_separator skips them.
      out += (c == u'\u202F' || c == u'\u00A0') ? u' ' : c;
      ++i;
      continue;
    }
    size_t run = 1;
    while (i + run < pattern.size() && pattern[i + run] == c) ++run;
    i += run;
    switch (c) {
      case u'y':
      case u'Y':
      case u'u':
        // Just a run of exactly two can stay short; a single "y" means the full year in ICU and
        // becomes "yyyy".
        out += (run == 2 && !widen_year) ? u"yy" : u"yyyy";
        break;
      case u'M':
      case u'L':
        out += run == 1 ? u"M" : run == 2 ? u"MM" : run == 3 ? u"MMM" : u"MMMM";
        break;
      case u'd':
        out += run == 1 ? u"d" : u"dd";
        break;
      case u'E':
      case u'c':
      case u'e':
        out += run <= 3 ? u"ddd" : u"dddd";
        break;
      case u'H':
      case u'h':
      case u'k':
      case u'K':
        // 12-hour and 24-hour letters fall together here, so "HH:mm" gives "hh:mm"; what still
        // tells the two clocks apart is whether AMPM is in the result.
        out += run == 1 ? u"h" : u"hh";
        break;
      case u'm':
        out += run == 1 ? u"m" : u"mm";
        break;
      case u's':
        out += run == 1 ? u"s" : u"ss";
        break;
      case u'S':
        out += u"zzz";
        break;
      case u'a':
      case u'b':
      case u'B':
        out += u"AMPM";
        break;
      // An unmapped letter run writes nothing, but the blanks around it were copied: "y G" leaves
      // "yyyy " for the tidy loop to trim.
      default:
        break;
    }
  }
  // Dropped fields may leave doubled or edge blanks behind.
  std::u16string tidy;
  for (char16_t ch : out) {
    if (ch == u' ' && (tidy.empty() || tidy.back() == u' ')) continue;
    tidy += ch;
  }
  while (!tidy.empty() && tidy.back() == u' ') tidy.pop_back();
  return tidy;
}

char16_t first_separator(const std::u16string& format, char16_t fallback) {
  bool quoted = false;
  for (char16_t c : format) {
    if (c == u'"') quoted = !quoted;
    // The quote mark needs its own test because a closing quote has already set quoted back to
    // false. "dd.MM.yyyy" gives ".", "h:mm AMPM" gives ":", and a format of letters, blanks and
    // quoted text gives the fallback.
    if (quoted || c == u'"' || is_ascii_letter(c) || c == u' ') continue;
    return c;
  }
  return fallback;
}

std::u16string date_pattern(icu::DateFormat* f) {
  auto* simple = dynamic_cast<icu::SimpleDateFormat*>(f);
  // Also covers a null f, since dynamic_cast of null is null. The empty result tells
  // from_icu_locale to keep the pattern it already has.
  if (!simple) return {};
  icu::UnicodeString p;
  simple->toPattern(p);
  return to_u16(p);
}

bool is_c_locale(const icu::Locale& locale) {
  std::string language = locale.getLanguage();
  std::string variant = locale.getVariant();
  // ICU represents the C and POSIX locales as en_US_POSIX, so the variant has to be tested as well
  // as the language.
  return variant == "POSIX" || language.empty() || language == "c";
}

TFormatSettings from_icu_locale(const icu::Locale& locale) {
  // Every field has a usable English value from here on, so each ICU step below may fail without
  // leaving a gap.
  TFormatSettings fs = TFormatSettings::Invariant();
  UErrorCode status = U_ZERO_ERROR;
  icu::DecimalFormatSymbols symbols(locale, status);
  if (U_SUCCESS(status)) {
    icu::UnicodeString dec = symbols.getSymbol(icu::DecimalFormatSymbols::kDecimalSeparatorSymbol);
    icu::UnicodeString grp = symbols.getSymbol(icu::DecimalFormatSymbols::kGroupingSeparatorSymbol);
    icu::UnicodeString cur = symbols.getSymbol(icu::DecimalFormatSymbols::kCurrencySymbol);
    // The field holds one UTF-16 unit, so the first unit of ICU's symbol is taken.
    if (dec.length() > 0) fs.DecimalSeparator = dec.charAt(0);
    if (grp.length() > 0) fs.ThousandSeparator = grp.charAt(0);
    if (cur.length() > 0) fs.CurrencyString = to_u16(cur);
  }

  // ICU calls do nothing when handed a failed status, so it is reset before each independent step;
  // otherwise one failure would disable all later ones.
  status = U_ZERO_ERROR;
  std::unique_ptr<icu::NumberFormat> currency(icu::NumberFormat::createCurrencyInstance(locale, status));
  if (U_SUCCESS(status)) {
    if (auto* df = dynamic_cast<icu::DecimalFormat*>(currency.get())) {
      icu::UnicodeString up;
      df->toPattern(up);
      std::u16string p = to_u16(up);
      size_t semi = p.find(u';');
      // Drops the negative subpattern, so the positions below refer to the positive layout.
      if (semi != std::u16string::npos) p.resize(semi);
      size_t sign = p.find(u'\u00A4');
      size_t digit = p.find_first_of(u"#0");
      if (sign != std::u16string::npos && digit != std::u16string::npos) {
        bool before = sign < digit;
        bool blank = before ? (sign + 1 < p.size() && (p[sign + 1] == u' ' || p[sign + 1] == u'\u00A0'))
                            : (sign > 0 && (p[sign - 1] == u' ' || p[sign - 1] == u'\u00A0'));
        // "¤#,##0.00" has the sign directly before the digits and gives 0; "#,##0.00 ¤" has it
        // after them with a blank between and gives 3.
        fs.CurrencyFormat = static_cast<uint8_t>(before ? (blank ? 2 : 0) : (blank ? 3 : 1));
      }
      size_t point = p.find(u'.');
      // Stays 0 for a pattern without a decimal point, such as "¤#,##0". toPattern writes the
      // point as "." whatever the locale's own separator is.
      uint8_t decimals = 0;
      if (point != std::u16string::npos)
        for (size_t i = point + 1; i < p.size() && (p[i] == u'0' || p[i] == u'#'); ++i) ++decimals;
      fs.CurrencyDecimals = decimals;
    }
  }

  status = U_ZERO_ERROR;
  icu::DateFormatSymbols dfs(locale, status);
  if (U_SUCCESS(status)) {
    int32_t n = 0;
    const icu::UnicodeString* m =
        dfs.getMonths(n, icu::DateFormatSymbols::STANDALONE, icu::DateFormatSymbols::ABBREVIATED);
    // Two bounds apply: n for ICU's array and 12 for the fixed array in the settings. Short names
    // use the standalone form, long names the form used inside a date, which differs in languages
    // such as Russian.
    for (int32_t i = 0; i < n && i < 12; ++i) fs.ShortMonthNames[i] = to_u16(m[i]);
    m = dfs.getMonths(n, icu::DateFormatSymbols::FORMAT, icu::DateFormatSymbols::WIDE);
    for (int32_t i = 0; i < n && i < 12; ++i) fs.LongMonthNames[i] = to_u16(m[i]);
    // ICU's weekday arrays start with an empty entry; 1 is Sunday.
    const icu::UnicodeString* d =
        dfs.getWeekdays(n, icu::DateFormatSymbols::STANDALONE, icu::DateFormatSymbols::ABBREVIATED);
    for (int32_t i = 1; i < n && i <= 7; ++i) fs.ShortDayNames[i - 1] = to_u16(d[i]);
    d = dfs.getWeekdays(n, icu::DateFormatSymbols::FORMAT, icu::DateFormatSymbols::WIDE);
    for (int32_t i = 1; i < n && i <= 7; ++i) fs.LongDayNames[i - 1] = to_u16(d[i]);
  }

  std::unique_ptr<icu::DateFormat> f(icu::DateFormat::createDateInstance(icu::DateFormat::kShort, locale));
  // Date formats widen a two-digit year; the time formats further down pass false.
  if (std::u16string p = date_pattern(f.get()); !p.empty()) fs.ShortDateFormat = convert_pattern(p, true);
  f.reset(icu::DateFormat::createDateInstance(icu::DateFormat::kFull, locale));
  if (std::u16string p = date_pattern(f.get()); !p.empty()) fs.LongDateFormat = convert_pattern(p, true);
  f.reset(icu::DateFormat::createTimeInstance(icu::DateFormat::kShort, locale));
  if (std::u16string p = date_pattern(f.get()); !p.empty()) fs.ShortTimeFormat = convert_pattern(p, false);
  // Medium is the ICU style that has seconds but no time zone.
  f.reset(icu::DateFormat::createTimeInstance(icu::DateFormat::kMedium, locale));
  if (std::u16string p = date_pattern(f.get()); !p.empty()) fs.LongTimeFormat = convert_pattern(p, false);
  status = U_ZERO_ERROR;
  std::string tag = locale.toLanguageTag<std::string>(status);
  // The table wins over the ICU patterns set above. A region it lacks, such as de-LU, takes the
  // first row of its language; null keeps ICU's patterns.
  if (const vx::LocalePatterns* windows = U_SUCCESS(status) ? vx::find_windows_date_patterns(tag) : nullptr) {
    fs.ShortDateFormat = windows->ShortDate;
    if (!windows->LongDate.empty()) fs.LongDateFormat = windows->LongDate;
    fs.ShortTimeFormat = windows->ShortTime;
    fs.LongTimeFormat = windows->LongTime;
  }
  // Must follow the table step, or the separators could disagree with the formats: nl-NL ends with
  // "d-M-yyyy" and therefore "-".
  fs.DateSeparator = first_separator(fs.ShortDateFormat, u'/');
  fs.TimeSeparator = first_separator(fs.ShortTimeFormat, u':');
  status = U_ZERO_ERROR;
  icu::DateFormatSymbols markers(locale, status);
  if (U_SUCCESS(status)) {
    int32_t n = 0;
    const icu::UnicodeString* ampm = markers.getAmPmStrings(n);
    // With fewer than two markers the invariant AM and PM stay.
    if (n >= 2) {
      fs.TimeAMString = to_u16(ampm[0]);
      fs.TimePMString = to_u16(ampm[1]);
    }
  }
  return fs;
}

bool is_known_language(const icu::Locale& locale) {
  std::string language = locale.getLanguage();
  if (language.empty()) return false;
  int32_t count = 0;
  const icu::Locale* all = icu::Locale::getAvailableLocales(count);
  // ICU builds a locale object from well-formed but unknown names such as "qq-ZZ", so the language
  // is looked up in its list. Regions are not compared: a known language with an odd region
  // passes.
  for (int32_t i = 0; i < count; ++i)
    if (language == all[i].getLanguage()) return true;
  return false;
}

TFormatSettings process_locale_settings() {
  icu::Locale locale = icu::Locale::getDefault();
  if (is_c_locale(locale) || !is_known_language(locale)) return TFormatSettings::Invariant();
  return from_icu_locale(locale);
}

}  // namespace

TFormatSettings TFormatSettings::Invariant() {
  // Sets the fields that have no initializer in the class; separators, markers and currency layout
  // come from the member defaults. It must not depend on ICU or the process default, because both
  // construction paths fall back to it.
  TFormatSettings fs;
  fs.ShortDateFormat = u"M/d/yyyy";
  fs.LongDateFormat = u"dddd, MMMM d, yyyy";
  fs.ShortTimeFormat = u"h:mm AMPM";
  fs.LongTimeFormat = u"h:mm:ss AMPM";
  fs.ShortMonthNames = {u"Jan", u"Feb", u"Mar", u"Apr", u"May", u"Jun",
                        u"Jul", u"Aug", u"Sep", u"Oct", u"Nov", u"Dec"};
  fs.LongMonthNames = {u"January", u"February", u"March",     u"April",   u"May",      u"June",
                       u"July",    u"August",   u"September", u"October", u"November", u"December"};
  fs.ShortDayNames = {u"Sun", u"Mon", u"Tue", u"Wed", u"Thu", u"Fri", u"Sat"};
  fs.LongDayNames = {u"Sunday", u"Monday", u"Tuesday", u"Wednesday", u"Thursday", u"Friday", u"Saturday"};
  return fs;
}

TFormatSettings TFormatSettings::FromLocaleName(const std::u16string& LocaleName) {
  std::string name = vx::utf16_to_utf8(LocaleName);
  icu::Locale locale;
  // A hyphen marks a language tag ("de-DE"), which ICU parses with its own function; "de_DE" and
  // "fr" go to the plain constructor.
  if (name.find('-') != std::string::npos) {
    UErrorCode status = U_ZERO_ERROR;
    locale = icu::Locale::forLanguageTag(name, status);
    if (U_FAILURE(status)) return Invariant();
  } else {
    locale = icu::Locale(name.c_str());
  }
  // The same gate as for the process locale, plus the bogus state that a rejected name can leave.
  if (locale.isBogus() || is_c_locale(locale) || !is_known_language(locale)) return Invariant();
  return from_icu_locale(locale);
}

std::u16string TFormatSettings::LocaleNameOfLcid(uint32_t Lcid) {
  char buffer[ULOC_FULLNAME_CAPACITY] = {};
  UErrorCode status = U_ZERO_ERROR;
  int32_t n = uloc_getLocaleForLCID(Lcid, buffer, sizeof buffer, &status);
  if (U_FAILURE(status) || n <= 0) return {};
  // Takes the length from n, not from a terminator: a name that exactly fills the buffer is just a
  // warning in ICU and has no terminating zero.
  std::string name(buffer, static_cast<size_t>(n));
  // ICU returns "de_DE"; with the hyphen, FromLocaleName takes its language-tag branch.
  for (char& c : name)
    if (c == '_') c = '-';
  return vx::utf8_to_utf16(name);
}

TFormatSettings TFormatSettings::FromLcid(uint32_t Lcid) {
  // Returns a copy of the current default, including one installed by SetDefaultFormatSettings,
  // not a fresh reading of the process locale.
  if (Lcid == 0 || Lcid == 0x0400 || Lcid == 0x0800) return *DefaultFormatSettings();
  std::u16string name = LocaleNameOfLcid(Lcid);
  if (name.empty()) return Invariant();
  return FromLocaleName(name);
}

namespace vx {

// Made from the process locale on first use, as the class library reads the
// locale at start-up.
ProcessSetting<std::shared_ptr<const TFormatSettings>>& default_format_settings_setting() {
  // A function-local static is initialized once, even when several threads arrive first together,
  // and no ICU call is made here during static initialization unless something asks for the
  // default.
  static ProcessSetting<std::shared_ptr<const TFormatSettings>> setting(
      std::make_shared<const TFormatSettings>(process_locale_settings()));
  return setting;
}

}  // namespace vx

std::shared_ptr<const TFormatSettings> DefaultFormatSettings() {
  return vx::default_format_settings_setting().get();
}

void SetDefaultFormatSettings(const TFormatSettings& Settings) {
  // Stores a new object instead of changing the old one, which is what keeps pointers from earlier
  // DefaultFormatSettings calls valid and unchanged.
  vx::default_format_settings_setting().set(std::make_shared<const TFormatSettings>(Settings));
}

void ResetDefaultFormatSettings() {
  // Reads the process locale again; settings installed before the last replacement are not
  // restored.
  vx::default_format_settings_setting().set(std::make_shared<const TFormatSettings>(process_locale_settings()));
}
