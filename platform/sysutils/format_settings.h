// The class library's format settings: separators, date and time formats,
// month and day names and the currency layout, as one value object that
// callers pass to the conversions. The process default comes from the
// process locale (en-US-like for C/POSIX) and is replaced by tests through
// SetDefaultFormatSettings. The default is internally locked; a
// TFormatSettings value itself is a plain value.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/rtl/process_setting.h"

struct TFormatSettings {
  char16_t DecimalSeparator = u'.';
  char16_t ThousandSeparator = u',';
  char16_t DateSeparator = u'/';
  char16_t TimeSeparator = u':';
  // Date and time formats in the class library's notation (d, dd, ddd, dddd,
  // M..MMMM, yy, yyyy, h, hh, mm, ss, AMPM; "/" and ":" stand for the
  // separators above when a format is used).
  std::u16string ShortDateFormat;
  std::u16string LongDateFormat;
  std::u16string ShortTimeFormat;
  std::u16string LongTimeFormat;
  // Index 0 is January / Sunday.
  std::array<std::u16string, 12> ShortMonthNames;
  std::array<std::u16string, 12> LongMonthNames;
  std::array<std::u16string, 7> ShortDayNames;
  std::array<std::u16string, 7> LongDayNames;
  // The 12-hour markers that the format specifier "ampm" writes and the
  // time scans accept besides the literal AM and PM.
  std::u16string TimeAMString = u"AM";
  std::u16string TimePMString = u"PM";
  // A one- or two-digit year is placed in the hundred years that begin this
  // many years before the current year; 0 places it in the current century.
  uint16_t TwoDigitYearCenturyWindow = 50;
  std::u16string CurrencyString = u"$";
  // 0 "$1", 1 "1$", 2 "$ 1", 3 "1 $".
  uint8_t CurrencyFormat = 0;
  uint8_t CurrencyDecimals = 2;

  // English (United States) settings; also what the C/POSIX locale gets.
  static TFormatSettings Invariant();
  // The settings of a locale given by its name ("de-DE", "de_DE", "fr");
  // an unknown name gives Invariant(). The date and time formats are the
  // Windows defaults of the locale where the built-in table knows them
  // (locale_patterns.h), else ICU's patterns with a four-digit year.
  static TFormatSettings FromLocaleName(const std::u16string& LocaleName);
  // The settings of a Windows locale identifier (0x0407 is de-DE). The
  // system and user default identifiers (0x0800, 0x0400, 0) give the process
  // default; an unknown identifier gives Invariant().
  static TFormatSettings FromLcid(uint32_t Lcid);
  // The locale name of a Windows locale identifier ("de-DE" for 0x0407), or
  // the empty text when there is none.
  static std::u16string LocaleNameOfLcid(uint32_t Lcid);
};

namespace vx {
// The process-wide default itself (get, set, scoped); the functions below
// read and replace it.
ProcessSetting<std::shared_ptr<const TFormatSettings>>& default_format_settings_setting();
}  // namespace vx

// The process-wide default, built from the process locale on first use.
// The pointer stays valid after a later SetDefaultFormatSettings.
std::shared_ptr<const TFormatSettings> DefaultFormatSettings();
// Replaces the process-wide default (tests, or a configured locale).
void SetDefaultFormatSettings(const TFormatSettings& Settings);
// Rebuilds the process-wide default from the process locale.
void ResetDefaultFormatSettings();
