// The class library's date-time formatting: FormatDateTime with its format
// specifiers and DateToStr / TimeToStr / DateTimeToStr, under given format
// settings or the process default. Stateless apart from the default settings
// it may read; safe on any thread.
//
// Specifiers (letters in either case): c (short date, and the long time when
// the time is not 00:00:00), d dd ddd dddd ddddd (short date) dddddd (long
// date), m mm mmm mmmm (minutes right after an h), yy yyyy, h hh, n nn, s ss,
// z zzz, t (short time) tt (long time), am/pm a/p ampm (12-hour clock for the
// h before them), "..." and '...' literal text, "/" the date separator and
// ":" the time separator; any other character stands for itself.
#pragma once

#include <string>

#include "platform/datetime/date_time.h"
#include "platform/sysutils/format_settings.h"

// An empty Format formats as "c".
std::u16string FormatDateTime(const std::u16string& Format, TDateTime DateTime,
                              const TFormatSettings& FormatSettings);
std::u16string FormatDateTime(const std::u16string& Format, TDateTime DateTime);

std::u16string DateToStr(TDateTime DateTime, const TFormatSettings& FormatSettings);
std::u16string DateToStr(TDateTime DateTime);
std::u16string TimeToStr(TDateTime DateTime, const TFormatSettings& FormatSettings);
std::u16string TimeToStr(TDateTime DateTime);
std::u16string DateTimeToStr(TDateTime DateTime, const TFormatSettings& FormatSettings);
std::u16string DateTimeToStr(TDateTime DateTime);
