/*
 * Turns a date-time into text by walking a format string from left to right. A Formatter decodes
 * the value once; its append() then reads runs of equal letters, writes the matching part, and
 * calls itself where a run stands for one of the settings' own formats. The DateToStr, TimeToStr
 * and DateTimeToStr functions are fixed formats passed to FormatDateTime, and the overloads
 * without settings use the default ones.
 */
#include "platform/sysutils/date_time_format.h"

#include <cstdio>

#include "platform/sysutils/upper_ascii.h"

namespace {

using vx::upper_ascii;

bool starts_with_ignore_case(std::u16string_view text, size_t pos, std::u16string_view word) {
  // `pos` must not exceed the text's size, or the unsigned subtraction would wrap to a huge
  // length.
  if (text.size() - pos < word.size()) return false;
  for (size_t i = 0; i < word.size(); ++i)
    if (upper_ascii(text[pos + i]) != upper_ascii(word[i])) return false;
  return true;
}

// `digits` is a minimum width: 7 with 2 digits gives "07", but 2024 would still give "2024", so a
// two-digit year has to be reduced by the caller.
void append_number(std::u16string& out, int value, int digits) {
  char buf[16];
  int n = std::snprintf(buf, sizeof buf, "%0*d", digits, value);
  for (int i = 0; i < n; ++i) out += static_cast<char16_t>(buf[i]);
}

// The parts of the value, decoded once per call.
struct Parts {
  // `dow` counts from 1, so the day name tables are indexed with dow - 1.
  uint16_t year = 0, month = 0, day = 0, dow = 1;
  uint16_t hour = 0, minute = 0, second = 0, msec = 0;
};

// Keeps a reference to the settings, which must outlive it. Nested append() calls share the
// decoded parts.
class Formatter {
 public:
  Formatter(TDateTime value, const TFormatSettings& fs) : fs_(fs) {
    DecodeDateFully(value, p_.year, p_.month, p_.day, p_.dow);
    DecodeTime(value, p_.hour, p_.minute, p_.second, p_.msec);
  }

  void append(std::u16string_view format, int depth, std::u16string& out) {
    // A settings format that names itself, such as a ShortDateFormat holding "ddddd", ends here
    // too.
    if (depth >= 3) return;  // the settings' own formats nest at most twice
    // Kept per call, so a nested format starts afresh: an hour in the outer format does not turn
    // an "m" in the nested one into minutes.
    char16_t last = 0;
    bool use12 = false, use12_known = false;
    size_t i = 0;
    while (i < format.size()) {
      char16_t starter = format[i];
      char16_t token = upper_ascii(starter);
      if (token >= u'A' && token <= u'Z') {
        // An "m" whose preceding letter specifier is an hour means minutes. Separators and quoted
        // text leave `last` alone, so "hh:mm" gives hours and minutes; in "hh:mm:mm" the second
        // "mm" follows N and is the month.
        if (token == u'M' && last == u'H') token = u'N';
        last = token;
      }
      auto count_run = [&]() {
        // Compares the exact character, so "Dd" is two runs of one letter.
        size_t n = 1;
        while (i + n < format.size() && format[i + n] == starter) ++n;
        i += n;
        return static_cast<int>(n);
      };
      switch (token) {
        case u'Y': {
          int n = count_run();
          // For 2024, "y" and "yy" both give "24", and three or more letters give "2024".
          if (n <= 2)
            append_number(out, p_.year % 100, 2);
          else
            append_number(out, p_.year, 4);
          break;
        }
        case u'M': {
          int n = count_run();
          if (n <= 2)
            append_number(out, p_.month, n);
          else if (p_.month >= 1)
            out += n == 3 ? fs_.ShortMonthNames[p_.month - 1] : fs_.LongMonthNames[p_.month - 1];
          break;
        }
        case u'D': {
          int n = count_run();
          if (n <= 2)
            append_number(out, p_.day, n);
          else if (n == 3)
            out += fs_.ShortDayNames[p_.dow - 1];
          else if (n == 4)
            out += fs_.LongDayNames[p_.dow - 1];
          else if (n == 5)
            append(fs_.ShortDateFormat, depth + 1, out);
          else
            append(fs_.LongDateFormat, depth + 1, out);
          break;
        }
        case u'H': {
          int n = count_run();
          // The search starts behind the first hour run and its answer holds for later ones, so a
          // marker standing before the hour does not switch to 12 hours.
          if (!use12_known) {
            use12 = has_12_hour_marker(format, i);
            use12_known = true;
          }
          int h = p_.hour;
          if (use12) {
            // 0 and 12 both become 12, and 13 becomes 1.
            h %= 12;
            if (h == 0) h = 12;
          }
          append_number(out, h, n <= 1 ? 1 : 2);
          break;
        }
        case u'N': {
          int n = count_run();
          append_number(out, p_.minute, n <= 1 ? 1 : 2);
          break;
        }
        case u'S': {
          int n = count_run();
          append_number(out, p_.second, n <= 1 ? 1 : 2);
          break;
        }
        case u'Z': {
          int n = count_run();
          // 5 milliseconds give "5" for one or two letters and "005" for three or more.
          append_number(out, p_.msec, n <= 2 ? 1 : 3);
          break;
        }
        case u'T': {
          int n = count_run();
          append(n == 1 ? fs_.ShortTimeFormat : fs_.LongTimeFormat, depth + 1, out);
          break;
        }
        case u'C': {
          count_run();
          append(fs_.ShortDateFormat, depth + 1, out);
          // The time is left out at exactly midnight, so such a value prints as a date alone.
          if (p_.hour != 0 || p_.minute != 0 || p_.second != 0 || p_.msec != 0) {
            out += u' ';
            append(fs_.LongTimeFormat, depth + 1, out);
          }
          break;
        }
        case u'A': {
          bool pm = p_.hour >= 12;
          if (starts_with_ignore_case(format, i, u"AM/PM")) {
            const char16_t* word = pm ? u"pm" : u"am";
            for (size_t k = 0; k < 2; ++k) {
              // Each letter takes its case from the half of the marker that applies: "am/PM" gives
              // "am" in the morning and "PM" from 12:00 on.
              char16_t source = format[i + (pm ? 3 : 0) + k];
              bool lower = source >= u'a' && source <= u'z';
              out += lower ? word[k] : upper_ascii(word[k]);
            }
            i += 5;
          } else if (starts_with_ignore_case(format, i, u"A/P")) {
            char16_t source = format[i + (pm ? 2 : 0)];
            bool lower = source >= u'a' && source <= u'z';
            out += pm ? (lower ? u'p' : u'P') : (lower ? u'a' : u'A');
            i += 3;
          } else if (starts_with_ignore_case(format, i, u"AMPM")) {
            out += pm ? fs_.TimePMString : fs_.TimeAMString;
            i += 4;
          } else {
            out += starter;
            ++i;
          }
          break;
        }
        case u'/':
          if (fs_.DateSeparator != 0) out += fs_.DateSeparator;
          ++i;
          break;
        case u':':
          if (fs_.TimeSeparator != 0) out += fs_.TimeSeparator;
          ++i;
          break;
        case u'\'':
        case u'"': {
          // Text runs to the next quote of the same kind, so the other kind may stand inside it.
          // Without a closing quote, the rest of the format is literal.
          size_t end = format.find(starter, i + 1);
          if (end == std::u16string_view::npos) end = format.size();
          out.append(format.substr(i + 1, end - i - 1));
          i = end < format.size() ? end + 1 : end;
          break;
        }
        default:
          out += starter;
          ++i;
          break;
      }
    }
  }

 private:
  // Whether a 12-hour marker follows in the format (outside quoted text).
  static bool has_12_hour_marker(std::u16string_view format, size_t from) {
    for (size_t k = from; k < format.size(); ++k) {
      char16_t c = format[k];
      if (c == u'\'' || c == u'"') {
        size_t end = format.find(c, k + 1);
        // An unclosed quote makes the rest literal, so no marker can follow.
        if (end == std::u16string_view::npos) return false;
        k = end;
        continue;
      }
      if (upper_ascii(c) == u'A' &&
          (starts_with_ignore_case(format, k, u"AM/PM") || starts_with_ignore_case(format, k, u"A/P") ||
           starts_with_ignore_case(format, k, u"AMPM")))
        return true;
    }
    return false;
  }

  const TFormatSettings& fs_;
  Parts p_;
};

}  // namespace

std::u16string FormatDateTime(const std::u16string& Format, TDateTime DateTime,
                              const TFormatSettings& FormatSettings) {
  std::u16string out;
  Formatter f(DateTime, FormatSettings);
  // An empty format acts as "c": the short date, plus the long time unless it is midnight.
  f.append(Format.empty() ? std::u16string_view(u"c") : std::u16string_view(Format), 0, out);
  return out;
}

std::u16string FormatDateTime(const std::u16string& Format, TDateTime DateTime) {
  return FormatDateTime(Format, DateTime, *DefaultFormatSettings());
}

std::u16string DateToStr(TDateTime DateTime, const TFormatSettings& FormatSettings) {
  return FormatDateTime(u"ddddd", DateTime, FormatSettings);
}
std::u16string DateToStr(TDateTime DateTime) { return DateToStr(DateTime, *DefaultFormatSettings()); }

std::u16string TimeToStr(TDateTime DateTime, const TFormatSettings& FormatSettings) {
  return FormatDateTime(u"tt", DateTime, FormatSettings);
}
std::u16string TimeToStr(TDateTime DateTime) { return TimeToStr(DateTime, *DefaultFormatSettings()); }

std::u16string DateTimeToStr(TDateTime DateTime, const TFormatSettings& FormatSettings) {
  return FormatDateTime(u"c", DateTime, FormatSettings);
}
std::u16string DateTimeToStr(TDateTime DateTime) { return DateTimeToStr(DateTime, *DefaultFormatSettings()); }
