/*
 * Turns text into dates and times by moving one cursor over it under the given settings. The
 * strict scans let a Scanner read a date or a time and then require that nothing is left, while
 * the combined scan skips foreign text itself and falls back to the strict time scan. The
 * separator and word matchers put the cursor back when they fail, so that alternatives can be
 * tried in turn; number, date and time leave it where they stopped. The raising forms wrap the
 * trying ones.
 */
#include "platform/sysutils/date_time_scan.h"

#include "platform/datetime/clock.h"
#include "platform/rtl/exception.h"
#include "platform/sysutils/upper_ascii.h"

namespace {

enum class DateOrder { MDY, DMY, YMD };

using vx::upper_ascii;

// The first d, m or y decides, so dd.MM.yyyy gives DMY; a format with none of them counts as MDY.
DateOrder date_order(const std::u16string& format) {
  for (char16_t c : format) {
    switch (upper_ascii(c)) {
      case u'D': return DateOrder::DMY;
      case u'Y': return DateOrder::YMD;
      case u'M': return DateOrder::MDY;
      default: break;
    }
  }
  return DateOrder::MDY;
}

// Keeps a view of the text and a reference to the settings, so both must outlive it. Callers may
// move pos themselves but must keep it within the text length, since word subtracts it from the
// size.
class Scanner {
 public:
  Scanner(std::u16string_view s, const TFormatSettings& fs) : s_(s), fs_(fs) {}

  size_t pos = 0;

  bool at_end() const { return pos >= s_.size(); }

  void blanks() {
    while (pos < s_.size() && s_[pos] == u' ') ++pos;
  }

  // At most four digits; a fifth fails the number.
  bool number(int& value, int& digits) {
    blanks();
    size_t start = pos;
    int v = 0;
    while (pos < s_.size() && s_[pos] >= u'0' && s_[pos] <= u'9') {
      if (pos - start == 4) return false;
      v = v * 10 + (s_[pos] - u'0');
      ++pos;
    }
    digits = static_cast<int>(pos - start);
    if (digits == 0) return false;
    value = v;
    return true;
  }

  bool character(char16_t c) {
    if (c == 0) return false;
    // A blank separator is the run of blanks itself; skipping blanks first
    // would swallow it.
    if (c == u' ') {
      if (pos >= s_.size() || s_[pos] != u' ') return false;
      blanks();
      return true;
    }
    size_t keep = pos;
    blanks();
    if (pos < s_.size() && s_[pos] == c) {
      ++pos;
      return true;
    }
    pos = keep;
    return false;
  }

  bool word(const std::u16string& w) {
    // An empty marker string from the settings would otherwise match anywhere and be taken as a
    // marker.
    if (w.empty()) return false;
    size_t keep = pos;
    blanks();
    if (s_.size() - pos >= w.size()) {
      bool same = true;
      for (size_t i = 0; i < w.size() && same; ++i) same = upper_ascii(s_[pos + i]) == upper_ascii(w[i]);
      if (same) {
        pos += w.size();
        return true;
      }
    }
    pos = keep;
    return false;
  }

  // -1 no marker, 0 AM, 12 PM.
  int marker() {
    if (word(fs_.TimeAMString) || word(u"AM")) return 0;
    if (word(fs_.TimePMString) || word(u"PM")) return 12;
    return -1;
  }

  bool date(TDateTime& value) {
    int n1, n2, n3 = 0, l1, l2, l3 = 0;
    char16_t sep = fs_.DateSeparator;
    if (!(number(n1, l1) && character(sep) && number(n2, l2))) return false;
    bool three = false;
    if (character(sep)) {
      // The separator stays consumed when no number follows, so "31.12." is a complete date. With
      // "31.12.20231" the cursor returns to the 2, and the strict scan fails on the text left
      // over.
      size_t keep = pos;
      if (number(n3, l3)) {
        three = true;
        character(sep);  // one more separator may follow
      } else {
        pos = keep;
      }
    }
    blanks();
    uint16_t current_year, m_, d_;
    DecodeDate(Date(), current_year, m_, d_);
    int y, m, d, year_digits;
    DateOrder order = date_order(fs_.ShortDateFormat);
    if (three) {
      switch (order) {
        case DateOrder::MDY: m = n1; d = n2; y = n3; year_digits = l3; break;
        case DateOrder::DMY: d = n1; m = n2; y = n3; year_digits = l3; break;
        default: y = n1; m = n2; d = n3; year_digits = l1; break;
      }
      // Digits are counted, not the value, so 0023 stays the year 23. For 2025 and a window of 70
      // the lower bound is 1955: 23 becomes 1923 and then 2023, while 60 becomes 1960 and stays.
      if (year_digits <= 2) {
        int window = fs_.TwoDigitYearCenturyWindow;
        if (window > 0) {
          int century = current_year - window;
          y += century / 100 * 100;
          if (y < century) y += 100;
        } else {
          y += current_year / 100 * 100;
        }
      }
    } else {
      y = current_year;
      if (order == DateOrder::DMY) {
        d = n1;
        m = n2;
      } else {
        m = n1;
        d = n2;
      }
    }
    return TryEncodeDate(y, m, d, value);
  }

  // base_hour is 0 or 12 when the caller already knows the marker, and -1 to look for one before
  // the hour and, failing that, after the last field.
  bool time(TDateTime& value, int base_hour) {
    if (base_hour < 0) base_hour = marker();
    int hour, minute = 0, second = 0, msec = 0, digits;
    if (!number(hour, digits)) return false;
    char16_t sep = fs_.TimeSeparator;
    // Once a separator is taken a number must follow, so "14:" fails.
    if (character(sep)) {
      if (!number(minute, digits)) return false;
      if (character(sep)) {
        if (!number(second, digits)) return false;
        if (character(fs_.DecimalSeparator) && !number(msec, digits)) return false;
      }
    }
    if (base_hour < 0) base_hour = marker();
    if (base_hour >= 0) {
      // A marker demands an hour from 1 to 12. Twelve counts as zero before the base is added, so
      // 12 AM gives 0, 12 PM gives 12 and 1 PM gives 13.
      if (hour == 0 || hour > 12) return false;
      if (hour == 12) hour = 0;
      hour += base_hour;
    }
    blanks();
    return TryEncodeTime(hour, minute, second, msec, value);
  }

  bool is_digit_at(size_t p) const { return p < s_.size() && s_[p] >= u'0' && s_[p] <= u'9'; }
  size_t size() const { return s_.size(); }
  std::u16string_view slice(size_t from, size_t to) const { return s_.substr(from, to - from); }

 private:
  std::u16string_view s_;
  const TFormatSettings& fs_;
};

// The marker that a skipped text between a date and a time ends with.
int trailing_marker(std::u16string_view skipped, const TFormatSettings& fs) {
  while (!skipped.empty() && skipped.back() == u' ') skipped.remove_suffix(1);
  auto ends_with = [&](const std::u16string& w) {
    if (w.empty() || skipped.size() < w.size()) return false;
    std::u16string_view tail = skipped.substr(skipped.size() - w.size());
    for (size_t i = 0; i < w.size(); ++i)
      if (upper_ascii(tail[i]) != upper_ascii(w[i])) return false;
    return true;
  };
  if (ends_with(fs.TimeAMString) || ends_with(u"AM")) return 0;
  if (ends_with(fs.TimePMString) || ends_with(u"PM")) return 12;
  return -1;
}

[[noreturn]] void raise_not_valid(const std::u16string& s, const char16_t* what) {
  throw EConvertError(u"'" + s + u"' is not a valid " + what);
}

}  // namespace

// Value is written only after the whole text has matched, so a failed call leaves it as it was.
bool TryStrToDate(const std::u16string& S, TDateTime& Value, const TFormatSettings& FormatSettings) {
  Scanner sc(S, FormatSettings);
  TDateTime v;
  if (!sc.date(v) || !sc.at_end()) return false;
  Value = v;
  return true;
}
bool TryStrToDate(const std::u16string& S, TDateTime& Value) {
  return TryStrToDate(S, Value, *DefaultFormatSettings());
}
TDateTime StrToDate(const std::u16string& S, const TFormatSettings& FormatSettings) {
  TDateTime v;
  if (!TryStrToDate(S, v, FormatSettings)) raise_not_valid(S, u"date");
  return v;
}
TDateTime StrToDate(const std::u16string& S) { return StrToDate(S, *DefaultFormatSettings()); }

bool TryStrToTime(const std::u16string& S, TDateTime& Value, const TFormatSettings& FormatSettings) {
  Scanner sc(S, FormatSettings);
  TDateTime v;
  if (!sc.time(v, -1) || !sc.at_end()) return false;
  Value = v;
  return true;
}
bool TryStrToTime(const std::u16string& S, TDateTime& Value) {
  return TryStrToTime(S, Value, *DefaultFormatSettings());
}
TDateTime StrToTime(const std::u16string& S, const TFormatSettings& FormatSettings) {
  TDateTime v;
  if (!TryStrToTime(S, v, FormatSettings)) raise_not_valid(S, u"time");
  return v;
}
TDateTime StrToTime(const std::u16string& S) { return StrToTime(S, *DefaultFormatSettings()); }

bool TryStrToDateTime(const std::u16string& S, TDateTime& Value, const TFormatSettings& FormatSettings) {
  Scanner sc(S, FormatSettings);
  while (!sc.at_end() && !sc.is_digit_at(sc.pos)) ++sc.pos;
  TDateTime date = 0, time = 0;
  bool ok = !sc.at_end() && sc.date(date);
  if (ok) {
    size_t after_date = sc.pos;
    while (!sc.at_end() && !sc.is_digit_at(sc.pos)) ++sc.pos;
    // The digit must not be the last character: in "12/31/2023 9" the 9 is ignored and the date
    // stands by itself.
    if (!sc.at_end() && sc.pos + 1 < sc.size()) {
      // Skipping to the digit has passed over a marker such as the PM in "12/31/2023 PM 2:05", so
      // it is recovered from the skipped text and handed to time.
      int base = trailing_marker(sc.slice(after_date, sc.pos), FormatSettings);
      ok = sc.time(time, base);
    }
  }
  if (ok) {
    // A negative date holds its time of day in the absolute fraction.
    Value = date < 0 ? date - time : date + time;
    return true;
  }
  // Reached when no date starts at the first digit or the time after it is invalid; the scan
  // restarts at the beginning of S and must now use up the whole text.
  return TryStrToTime(S, Value, FormatSettings);
}
bool TryStrToDateTime(const std::u16string& S, TDateTime& Value) {
  return TryStrToDateTime(S, Value, *DefaultFormatSettings());
}
TDateTime StrToDateTime(const std::u16string& S, const TFormatSettings& FormatSettings) {
  TDateTime v;
  if (!TryStrToDateTime(S, v, FormatSettings)) raise_not_valid(S, u"date and time");
  return v;
}
TDateTime StrToDateTime(const std::u16string& S) { return StrToDateTime(S, *DefaultFormatSettings()); }
