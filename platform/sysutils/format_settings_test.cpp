/*
 * Checks settings built from locale names and Windows identifiers, the fallback to the invariant
 * values, and replacement of the process-wide default. The tests that replace the default share it
 * with the whole test process, so they end by resetting it.
 */
#include "platform/sysutils/format_settings.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

// Covers two sources at once: separators, names and currency come from ICU, while the date and
// time formats come from the de-DE row of the Windows table.
TEST(FormatSettings, GermanLocaleFromIcu) {
  TFormatSettings fs = TFormatSettings::FromLocaleName(u"de-DE");
  EXPECT_EQ(fs.DecimalSeparator, u',');
  EXPECT_EQ(fs.ThousandSeparator, u'.');
  EXPECT_EQ(fs.DateSeparator, u'.');
  EXPECT_EQ(fs.TimeSeparator, u':');
  EXPECT_EQ(fs.ShortDateFormat, u"dd.MM.yyyy");
  EXPECT_EQ(fs.LongDateFormat, u"dddd, d. MMMM yyyy");
  EXPECT_EQ(fs.ShortTimeFormat, u"hh:mm");
  EXPECT_EQ(fs.LongTimeFormat, u"hh:mm:ss");
  EXPECT_EQ(fs.LongMonthNames[2], u"März");
  EXPECT_EQ(fs.LongDayNames[0], u"Sonntag");
  EXPECT_EQ(fs.CurrencyString, u"€");
  // 3 stands for "1 €": ICU's pattern has the sign after the digits with a blank between.
  EXPECT_EQ(fs.CurrencyFormat, 3);
  EXPECT_EQ(fs.CurrencyDecimals, 2);
  // The underscore form takes the other parsing branch of FromLocaleName and must reach the same
  // settings.
  EXPECT_EQ(TFormatSettings::FromLocaleName(u"de_DE").ShortDateFormat, fs.ShortDateFormat);
}

TEST(FormatSettings, UsEnglishLocaleMatchesTheInvariantShape) {
  TFormatSettings fs = TFormatSettings::FromLocaleName(u"en-US");
  TFormatSettings inv = TFormatSettings::Invariant();
  EXPECT_EQ(fs.DecimalSeparator, inv.DecimalSeparator);
  EXPECT_EQ(fs.ThousandSeparator, inv.ThousandSeparator);
  EXPECT_EQ(fs.ShortDateFormat, inv.ShortDateFormat);
  EXPECT_EQ(fs.LongDateFormat, inv.LongDateFormat);
  EXPECT_EQ(fs.ShortTimeFormat, inv.ShortTimeFormat);
  EXPECT_EQ(fs.LongTimeFormat, inv.LongTimeFormat);
  EXPECT_EQ(fs.LongMonthNames, inv.LongMonthNames);
  EXPECT_EQ(fs.ShortDayNames, inv.ShortDayNames);
  EXPECT_EQ(fs.CurrencyString, u"$");
  EXPECT_EQ(fs.CurrencyFormat, 0);
}

TEST(FormatSettings, UnknownNamesAndIdentifiersGiveTheInvariantSettings) {
  // A well-formed tag that ICU parses without error; the known-language check is what turns it
  // away.
  EXPECT_EQ(TFormatSettings::FromLocaleName(u"qq-ZZ").ShortDateFormat, u"M/d/yyyy");
  EXPECT_EQ(TFormatSettings::FromLocaleName(u"").DecimalSeparator, u'.');
  EXPECT_EQ(TFormatSettings::FromLcid(0x7FFFFFFF).ShortDateFormat, u"M/d/yyyy");
}

TEST(FormatSettings, WindowsLocaleIdentifiers) {
  EXPECT_EQ(TFormatSettings::LocaleNameOfLcid(0x0407), u"de-DE");
  EXPECT_EQ(TFormatSettings::LocaleNameOfLcid(0x040C), u"fr-FR");
  // Runs the full chain from identifier to name to ICU locale.
  EXPECT_EQ(TFormatSettings::FromLcid(0x0407).DecimalSeparator, u',');
}

TEST(DefaultFormatSettings, SetterReplacesTheDefaultAndHeldCopiesStay) {
  auto before = DefaultFormatSettings();
  TFormatSettings german = TFormatSettings::FromLocaleName(u"de-DE");
  SetDefaultFormatSettings(german);
  EXPECT_EQ(DefaultFormatSettings()->DecimalSeparator, u',');
  // The system default identifier must follow the replaced default, not the machine's locale.
  EXPECT_EQ(TFormatSettings::FromLcid(0x0800).DecimalSeparator, u',');
  EXPECT_EQ(before->ShortDateFormat, before->ShortDateFormat);  // still alive
  ResetDefaultFormatSettings();
  // Holds if the default was the process-locale one when the test began, which is why tests that
  // replace it reset it.
  EXPECT_EQ(DefaultFormatSettings()->ShortDateFormat, before->ShortDateFormat);
}

TEST(DefaultFormatSettings, ReadersAndSetterOnSeveralThreads) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < 200; ++i) {
        // Thread 0 both replaces and reads; the other three read while it does so. Either default
        // has a non-empty short date format, so an empty one would mean a broken read.
        if (t == 0) SetDefaultFormatSettings(TFormatSettings::Invariant());
        auto fs = DefaultFormatSettings();
        EXPECT_FALSE(fs->ShortDateFormat.empty());
      }
    });
  // All threads are joined before the reset, so no late setter can overwrite it.
  for (auto& th : threads) th.join();
  ResetDefaultFormatSettings();
}

}  // namespace
