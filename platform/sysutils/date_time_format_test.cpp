/*
 * Checks date formatting, date and time scanning and the locale patterns behind both against
 * literal results. The format cases sit in a table run over one moment, and a failing case prints
 * its own format string. The scan test pins the clock first, because dates without a full year
 * take theirs from it, and then changes the century window between checks, so the order of its
 * statements matters.
 */
#include "platform/sysutils/date_time_format.h"

#include <gtest/gtest.h>

#include "platform/datetime/clock.h"
#include "platform/rtl/exception.h"
#include "platform/sysutils/date_time_scan.h"
#include "platform/text/text_convert.h"

namespace {

TEST(FormatDateTime, SpecifiersUnderGivenSettings) {
  TFormatSettings us = TFormatSettings::Invariant();
  TFormatSettings de = TFormatSettings::FromLocaleName(u"de-DE");
  TDateTime v = EncodeDateTime(2023, 3, 5, 14, 7, 9, 45);  // a Sunday
  struct Case {
    const char16_t* format;
    const TFormatSettings* fs;
    std::u16string expected;
  };
  const Case cases[] = {
      {u"yyyy-mm-dd hh:nn:ss.zzz", &us, u"2023-03-05 14:07:09.045"},
      {u"d/m/yy", &de, u"5.3.23"},
      {u"hh:mm", &us, u"14:07"},
      {u"h:mm am/pm", &us, u"2:07 pm"},
      {u"h:mm A/P", &us, u"2:07 P"},
      {u"hh:nn ampm", &us, u"02:07 PM"},
      {u"ddd dddd mmm mmmm", &us, u"Sun Sunday Mar March"},
      {u"ddddd", &de, u"05.03.2023"},
      {u"dddddd", &de, u"Sonntag, 5. März 2023"},
      {u"c", &us, u"3/5/2023 2:07:09 PM"},
      {u"", &de, u"05.03.2023 14:07:09"},
      {u"t tt", &de, u"14:07 14:07:09"},
      {u"'d' \"y\" z", &us, u"d y 45"},
      {u"yyyymmddhhnnsszzz", &us, u"20230305140709045"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FormatDateTime(c.format, v, *c.fs), c.expected) << vx::utf16_to_utf8(c.format);
  EXPECT_EQ(DateTimeToStr(EncodeDate(2023, 3, 5), de), u"05.03.2023");
  EXPECT_EQ(DateToStr(v, us), u"3/5/2023");
  EXPECT_EQ(TimeToStr(v, de), u"14:07:09");
}

TEST(DateTimeScan, DatesTimesAndWindows) {
  // Mid-June at 10:00 UTC keeps the current year at 2025 in any time zone, which the two-number
  // date and the century window below depend on.
  vx::ScopedClock clock(vx::FixedClock::at_utc(EncodeDateTime(2025, 6, 15, 10, 0, 0, 0)));
  TFormatSettings de = TFormatSettings::FromLocaleName(u"de-DE");
  de.TwoDigitYearCenturyWindow = 70;
  TDateTime v;
  // 2025 - 70 gives 1955; 23 first becomes 1923, which lies below it, so it moves on to 2023.
  EXPECT_TRUE(TryStrToDate(u" 31 . 12 . 23", v, de));
  EXPECT_EQ(v, EncodeDate(2023, 12, 31));
  EXPECT_TRUE(TryStrToDate(u"31.12.", v, de));
  EXPECT_EQ(v, EncodeDate(2025, 12, 31));
  EXPECT_FALSE(TryStrToDate(u"31.12.20231", v, de));
  EXPECT_FALSE(TryStrToDate(u"31.12.2023x", v, de));
  de.TwoDigitYearCenturyWindow = 0;
  EXPECT_EQ(StrToDate(u"1.1.99", de), EncodeDate(2099, 1, 1));
  EXPECT_THROW(StrToDate(u"30.02.2023", de), EConvertError);
  TFormatSettings us = TFormatSettings::Invariant();
  EXPECT_EQ(StrToTime(u"12 AM", us), 0);
  EXPECT_EQ(StrToTime(u"PM 1:02:03", us), EncodeTime(13, 2, 3, 0));
  // The fraction is read as a count of milliseconds, so .5 is 5 ms and not 500.
  EXPECT_EQ(StrToTime(u"1:02:03.5", us), EncodeTime(1, 2, 3, 5));
  EXPECT_FALSE(TryStrToTime(u"13:00 PM", v, us));
  EXPECT_FALSE(TryStrToTime(u"24:00", v, us));
  EXPECT_EQ(StrToDateTime(u"12/31/2023 2:05 PM", us), EncodeDateTime(2023, 12, 31, 14, 5, 0, 0));
  EXPECT_EQ(StrToDateTime(u"on 12/31/2023 at 2:05:00 and more", us), EncodeDateTime(2023, 12, 31, 2, 5, 0, 0));
  // A single digit that ends the text is not read as a time, so the date comes back alone.
  EXPECT_EQ(StrToDateTime(u"12/31/2023 9", us), EncodeDate(2023, 12, 31));
  // The colon is not the date separator here, so the date scan fails and the whole text is read as
  // a time.
  EXPECT_EQ(StrToDateTime(u"14:05", us), EncodeTime(14, 5, 0, 0));
  EXPECT_THROW(StrToDateTime(u"nothing", us), EConvertError);
}

TEST(FormatSettings, WindowsPatternsByLanguageAndName) {
  EXPECT_EQ(TFormatSettings::FromLocaleName(u"de").ShortDateFormat, u"dd.MM.yyyy");
  EXPECT_EQ(TFormatSettings::FromLocaleName(u"en-GB").ShortDateFormat, u"dd/MM/yyyy");
  EXPECT_EQ(TFormatSettings::FromLocaleName(u"fr-FR").ShortDateFormat, u"dd/MM/yyyy");
  EXPECT_EQ(TFormatSettings::FromLocaleName(u"nl-NL").DateSeparator, u'-');
  EXPECT_EQ(TFormatSettings::FromLcid(0x0409).ShortDateFormat, u"M/d/yyyy");
  // Not in the table: ICU's pattern with a four-digit year.
  std::u16string fi = TFormatSettings::FromLocaleName(u"fi-FI").ShortDateFormat;
  EXPECT_NE(fi.find(u"yyyy"), std::u16string::npos) << vx::utf16_to_utf8(fi);
}

}  // namespace
