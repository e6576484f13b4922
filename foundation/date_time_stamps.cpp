// TvxDateTime: time-stamp texts, ISO 8601 and compact stamps, local time and
// UTC, week and quarter arithmetic and duration texts.
#include <cmath>
#include <cstdio>

#include "platform/text/trim.h"
#include "foundation/vx_conversion.h"
#include "foundation/vx_date_time.h"
#include "platform/datetime/clock.h"
#include "platform/datetime/time_zone.h"
#include "platform/rtl/exception.h"
#include "platform/sysutils/date_time_format.h"
#include "platform/sysutils/date_time_scan.h"
#include "platform/sysutils/number_convert.h"

namespace {

// The platform's 32-bit integer reading; hexadecimal texts may use all 32
// bits (FFFFFFFF is -1), as the stamps write negative values that way.
bool read_int32(const std::u16string& text, bool hex, int32_t& value) {
  int64_t v = 0;
  if (!TryStrToInt64(hex ? u"$" + text : text, v)) return false;
  if (hex && v >= 0 && v <= UINT32_MAX) {
    value = static_cast<int32_t>(static_cast<uint32_t>(v));
    return true;
  }
  if (v < INT32_MIN || v > INT32_MAX) return false;
  value = static_cast<int32_t>(v);
  return true;
}

// The date-time of a text that is no stamp: the date texts the system
// writes, in the order it tries them.
TDateTime fallback_value(const std::u16string& text) {
  TDateTime value = 0;
  if (text.find(u'#') != std::u16string::npos || text.find(u'h') != std::u16string::npos)
    value = TvxDateTime::TimeStampStrToDateTime(text);
  if (value == 0)
    value = TvxDateTime::StrToDateTimeExt(
        text, std::vector<std::u16string>{u"yyyy-mm-dd", TvxDateTime::ShortDateFormat(), u"dd.mm.yyyy"},
        std::vector<std::u16string>{u"hh:nn:ss", DefaultFormatSettings()->LongTimeFormat}, 0);
  return value;
}

// Left-pads with "0" to two characters; longer texts stay as they are.
std::string two_digits(int32_t v) {
  std::string s = std::to_string(v);
  return s.size() < 2 ? std::string(2 - s.size(), '0') + s : s;
}

[[noreturn]] void raise_iso(const std::u16string& text) {
  throw EConvertError(u"'" + text + u"' is not a valid ISO 8601 date and time");
}

// yyyy-mm-dd or yyyymmdd, "T", hh:nn[:ss[.f]] or hhnn[ss[.f]], then "Z",
// +hh[:mm], -hh[:mm] or nothing; the result in UTC.
bool read_iso8601_utc(std::u16string_view s, TDateTime& result) {
  size_t i = 0;
  auto digits = [&](size_t n, int& v) {
    if (s.size() - i < n) return false;
    v = 0;
    for (size_t k = 0; k < n; ++k) {
      char16_t c = s[i + k];
      if (c < u'0' || c > u'9') return false;
      v = v * 10 + (c - u'0');
    }
    i += n;
    return true;
  };
  auto skip = [&](char16_t c) {
    if (i < s.size() && s[i] == c) {
      ++i;
      return true;
    }
    return false;
  };
  int y, mo, d, h = 0, mi = 0, sec = 0;
  if (!digits(4, y)) return false;
  bool extended = skip(u'-');
  if (!digits(2, mo)) return false;
  if (extended && !skip(u'-')) return false;
  if (!digits(2, d) || !skip(u'T') || !digits(2, h)) return false;
  bool colon = skip(u':');
  if (!digits(2, mi)) return false;
  double fraction = 0;
  if (colon ? skip(u':') : (i < s.size() && s[i] >= u'0' && s[i] <= u'9')) {
    if (!digits(2, sec)) return false;
    if (skip(u'.') || skip(u',')) {
      double scale = 0.1;
      size_t start = i;
      while (i < s.size() && s[i] >= u'0' && s[i] <= u'9') {
        fraction += (s[i] - u'0') * scale;
        scale /= 10;
        ++i;
      }
      if (i == start) return false;
    }
  }
  int offset_minutes = 0;
  if (i < s.size()) {
    if (skip(u'Z')) {
    } else if (s[i] == u'+' || s[i] == u'-') {
      int sign = s[i] == u'+' ? 1 : -1;
      ++i;
      int oh, om = 0;
      if (!digits(2, oh)) return false;
      skip(u':');
      if (i < s.size() && !digits(2, om)) return false;
      if (oh > 23 || om > 59) return false;
      offset_minutes = sign * (oh * 60 + om);
    } else {
      return false;
    }
  }
  if (i != s.size()) return false;
  int msec = static_cast<int>(std::lround(fraction * 1000));
  if (msec > 999) msec = 999;
  TDateTime local;
  if (!TryEncodeDateTime(y, mo, d, h, mi, sec, msec, local)) return false;
  int64_t ms = vx::date_time_to_linear_msecs(local) - static_cast<int64_t>(offset_minutes) * 60000;
  result = vx::linear_msecs_to_date_time(ms);
  return true;
}

TDateTime iso8601_to_date_time(const std::u16string& text) {
  TFormatSettings fs;
  fs.DecimalSeparator = 0;
  fs.ThousandSeparator = 0;
  fs.DateSeparator = 0;
  fs.TimeAMString.clear();
  fs.TimePMString.clear();
  fs.TwoDigitYearCenturyWindow = 0;
  fs.TimeSeparator = u':';
  if (text.find(u':') != std::u16string::npos && text.find(u'-') == std::u16string::npos) {
    int64_t msec = 0;
    std::u16string time_text = text;
    size_t point = text.find(u'.');
    if (point != std::u16string::npos) {
      msec = TvxConversion::StrToInt(text.substr(point + 1), -1);
      time_text = text.substr(0, point);
    }
    TDateTime time;
    if (!TryStrToTime(time_text, time, fs)) raise_iso(text);
    return vx::linear_msecs_to_date_time(vx::date_time_to_linear_msecs(time) + msec);
  }
  if (text.find(u'T') == std::u16string::npos) {
    fs.DateSeparator = u'-';
    fs.ShortDateFormat = u"yyyy-mm-dd";
    fs.LongTimeFormat = u"hh:nn:ss";
    TDateTime value;
    if (!TryStrToDateTime(text, value, fs)) raise_iso(text);
    return value;
  }
  TDateTime value;
  if (!read_iso8601_utc(text, value)) raise_iso(text);
  return value;
}

}  // namespace

std::string TvxDateTime::TimeStampToStr(TTimeStamp Stamp, bool CompMode) {
  char buf[32];
  if (CompMode)
    std::snprintf(buf, sizeof buf, "#%d#%d", Stamp.Date, Stamp.Time);
  else
    std::snprintf(buf, sizeof buf, "%08Xh%08Xh", static_cast<uint32_t>(Stamp.Date), static_cast<uint32_t>(Stamp.Time));
  return buf;
}

bool TvxDateTime::StrToTimeStamp(const std::u16string& StampStr, TTimeStamp& TimeStamp) {
  std::u16string text(vx::trim_view(StampStr));
  bool converted = false;
  if (text.find(u'#') != std::u16string::npos) {
    text.erase(0, text.find(u'#') + 1);
    size_t next = text.find(u'#');
    std::u16string date_part = next == std::u16string::npos ? std::u16string() : text.substr(0, next);
    if (next != std::u16string::npos) text.erase(0, next + 1);
    int32_t time, date;
    if (read_int32(text, false, time)) {
      TimeStamp.Time = time;
      if (read_int32(date_part, false, date)) {
        TimeStamp.Date = date;
        converted = true;
      }
    }
  } else {
    size_t first = text.find(u'h');
    std::u16string date_part = first == std::u16string::npos ? std::u16string() : text.substr(0, first);
    if (first != std::u16string::npos) text.erase(0, first + 1);
    size_t second = text.find(u'h');
    std::u16string time_part = second == std::u16string::npos ? std::u16string() : text.substr(0, second);
    int32_t time, date;
    if (read_int32(time_part, true, time)) {
      TimeStamp.Time = time;
      if (read_int32(date_part, true, date)) {
        TimeStamp.Date = date;
        converted = true;
      }
    }
  }
  if (converted) return true;
  try {
    TimeStamp = DateTimeToTimeStamp(fallback_value(text));
    return true;
  } catch (const std::exception&) {
    TimeStamp = TTimeStamp{0, 0};
    return false;
  }
}

TDateTime TvxDateTime::TimeStampStrToDateTime(const std::u16string& StampStr) {
  TTimeStamp stamp;
  StrToTimeStamp(std::u16string(vx::trim_view(StampStr)), stamp);
  return TimeStampToDateTime(stamp);
}

std::string TvxDateTime::DateTimeToTimeStampStr(TDateTime MyDateTime, bool CompMode) {
  return TimeStampToStr(DateTimeToTimeStamp(MyDateTime), CompMode);
}

std::u16string TvxDateTime::CreateTimeStampStr() { return FormatDateTime(u"yyyymmddhhnnsszzz", Now()); }

std::u16string TvxDateTime::CreateGMTTimeStampStr() { return FormatDateTime(u"yyyymmddhhnnsszzz", GMTNow()); }

std::u16string TvxDateTime::DateTimeToISO8601Str(TDateTime MyDateTime) {
  double whole = std::trunc(MyDateTime);
  if (MyDateTime - whole == 0) return FormatDateTime(u"yyyy-mm-dd", MyDateTime);
  if (whole == 0) return FormatDateTime(u"hh:nn:ss", MyDateTime);
  return FormatDateTime(u"yyyy-mm-dd", MyDateTime) + u"T" + FormatDateTime(u"hh:nn:ss.zzz", MyDateTime) + u"Z";
}

TDateTime TvxDateTime::ISO8601ToDateTime(const std::u16string& ADateTime, bool ARaiseExceptions) {
  try {
    return iso8601_to_date_time(ADateTime);
  } catch (const std::exception&) {
    if (ARaiseExceptions) throw;
    return 0;
  }
}

std::u16string TvxDateTime::DateTimeToISOStr(TDateTime MyDateTime) {
  return FormatDateTime(u"yyyy-mm-dd hh:nn:ss", MyDateTime);
}

int32_t TvxDateTime::GetQuarter() {
  int64_t month = TvxConversion::StrToInt(FormatDateTime(u"m", Date()), 0);
  return static_cast<int32_t>((month - 1) / 3 + 1);
}

std::string TvxDateTime::SecToTimeExt(int32_t S) {
  int32_t m = S / 60, seconds = S - 60 * m;
  int32_t h = m / 60, minutes = m - 60 * h;
  int32_t days = h / 24, hours = h - 24 * days;
  std::string time = two_digits(hours) + ":" + two_digits(minutes) + ":" + two_digits(seconds);
  if (days <= 0) return time;
  if (days == 1) return "1 day " + time;
  return std::to_string(days) + " days " + time;
}

std::string TvxDateTime::SecToLangTime(uint32_t S) {
  const uint32_t counts[] = {S / 86400, (S / 3600) % 24, (S / 60) % 60, S % 60};
  const char* units[] = {" day", " hour", " minute", " second"};
  std::string result;
  for (int k = 0; k < 4; ++k) {
    if (counts[k] == 0) continue;
    result += std::to_string(counts[k]) + units[k] + (counts[k] == 1 ? "" : "s") + "# ";
  }
  if (result.size() >= 2) result.resize(result.size() - 2);
  size_t last = result.rfind('#');
  if (last != std::string::npos) {
    result.replace(last, 1, " and");
    for (char& c : result)
      if (c == '#') c = ',';
  }
  return result;
}

TDateTime TvxDateTime::LocaleDateTimeToGMT(TDateTime AValue) {
  return AValue + vx::current_utc_bias_minutes() / 1440.0;
}

TDateTime TvxDateTime::GMTToLocaleDateTime(TDateTime AValue) {
  return AValue - vx::current_utc_bias_minutes() / 1440.0;
}

TDateTime TvxDateTime::GMTNow() { return LocaleDateTimeToGMT(Now()); }

TDateTime TvxDateTime::WeekToDate(int32_t Week, int32_t Year) {
  TDateTime date = EncodeDate(Year, 1, 1);
  date = date - DayOfTheWeek(date) + 1;
  if (Week < 1 || Week > 53) return date;
  // Week 53 of a year without one is found in a later year; stop at the
  // calendar's end instead of running past it.
  const TDateTime last = EncodeDate(9999, 12, 31);
  while (WeekOfTheYear(date) != Week) {
    date += 7;
    if (date > last) throw EConvertError("Invalid argument to date encode");
  }
  return date;
}

TDateTime TvxDateTime::UnixTimeToDateTime(int64_t UnixTime) {
  if (UnixTime > 999999999999LL) return static_cast<double>(UnixTime) / 86400000.0 + UnixDateDelta;
  return static_cast<double>(UnixTime) / 86400.0 + UnixDateDelta;
}
