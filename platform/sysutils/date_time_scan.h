// The class library's date and time scans: StrToDate, StrToTime and
// StrToDateTime with their Try... forms, under given format settings or the
// process default. The field order of a date comes from the settings' short
// date format (the first of d, m, y in either case), the separators and the
// two-digit-year window from the settings; the current year from the clock
// seam. Stateless apart from the default settings; safe on any thread.
// The Str... forms raise EConvertError, the Try... forms do not.
#pragma once

#include <string>

#include "platform/datetime/date_time.h"
#include "platform/sysutils/format_settings.h"

// Date scan: two or three numbers of at most four digits, separated by the
// date separator, blanks allowed before each number and separator, one more
// separator may end it; two numbers are day and month (or month and day) of
// the current year. The whole text must be a valid calendar date.
bool TryStrToDate(const std::u16string& S, TDateTime& Value, const TFormatSettings& FormatSettings);
bool TryStrToDate(const std::u16string& S, TDateTime& Value);
TDateTime StrToDate(const std::u16string& S, const TFormatSettings& FormatSettings);
TDateTime StrToDate(const std::u16string& S);

// Time scan: an optional AM/PM marker before or after hours[:minutes
// [:seconds[<decimal separator>milliseconds]]]; a fraction only when the
// settings' DecimalSeparator is not 0.
bool TryStrToTime(const std::u16string& S, TDateTime& Value, const TFormatSettings& FormatSettings);
bool TryStrToTime(const std::u16string& S, TDateTime& Value);
TDateTime StrToTime(const std::u16string& S, const TFormatSettings& FormatSettings);
TDateTime StrToTime(const std::u16string& S);

// Date-and-time scan: text before the first digit is skipped, a date is
// read, text up to the next digit is skipped and a time read there (unless
// that digit ends the text); text after them is not checked. Without a date
// at the start the whole text is read as a time.
bool TryStrToDateTime(const std::u16string& S, TDateTime& Value, const TFormatSettings& FormatSettings);
bool TryStrToDateTime(const std::u16string& S, TDateTime& Value);
TDateTime StrToDateTime(const std::u16string& S, const TFormatSettings& FormatSettings);
TDateTime StrToDateTime(const std::u16string& S);
