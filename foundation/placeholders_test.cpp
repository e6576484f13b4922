/*
 * Checks placeholder expansion and path building against exact texts. The fixture pins the time
 * zone, the clock and the default date formats, all process-wide state, so that the date rows have
 * one right answer, and undoes them after each test. User and host names are passed in as fixed
 * values, except where a test wants the system's own names and compares with the lookup functions
 * instead. Ids differ on each run, so only their shape and their difference are checked.
 */
#include <gtest/gtest.h>

#include <memory>

#include "foundation/vx_files.h"
#include "foundation/vx_strings.h"
#include "foundation/vx_tools.h"
#include "platform/datetime/clock.h"
#include "platform/datetime/scoped_time_zone.h"
#include "platform/sysutils/format_settings.h"
#include "platform/text/text_convert.h"

namespace {

// The clock stands at Tuesday 2024-05-07 09:05:03.045 in UTC, with German
// date formats as the process default.
class Placeholders : public ::testing::Test {
 protected:
  void SetUp() override {
    zone_ = std::make_unique<vx::ScopedTimeZone>("UTC");
    clock_ = std::make_unique<vx::ScopedClock>(vx::FixedClock::at_utc(EncodeDateTime(2024, 5, 7, 9, 5, 3, 45)));
    TFormatSettings settings = TFormatSettings::Invariant();
    // The "/" in a date format stands for this separator, which is why "dd/mm/yyyy" yields
    // 07.05.2024.
    settings.DateSeparator = u'.';
    settings.ShortDateFormat = u"dd/mm/yyyy";
    // Day and month names are left as the invariant settings have them, so %longdate is expected
    // with English names: "Tuesday, 7. May 2024".
    settings.LongDateFormat = u"dddd, d. mmmm yyyy";
    settings.ShortTimeFormat = u"hh:nn";
    settings.LongTimeFormat = u"hh:nn:ss";
    SetDefaultFormatSettings(settings);
  }
  // Takes the settings down in the reverse order of SetUp, so the clock goes before the zone it
  // was installed under.
  void TearDown() override {
    ResetDefaultFormatSettings();
    clock_.reset();
    zone_.reset();
  }
  // Both names are non-empty, so %user and %host never reach the system lookup through this
  // helper.
  static std::u16string expand(const std::u16string& text) {
    return TvxStrings::CheckDefaultPlaceHolders(text, u"bob", u"box");
  }
  std::unique_ptr<vx::ScopedTimeZone> zone_;
  std::unique_ptr<vx::ScopedClock> clock_;
};

// Adjacent and overlapping placeholders are the point of many cases: "%ddd %mmm %m" comes out
// right only if the longer rows run before %d and %m.
TEST_F(Placeholders, DateTimeAndNameRows) {
  struct Case {
    std::u16string text, expected;
  } cases[] = {
      {u"no placeholder here", u"no placeholder here"},
      {u"%yyyy%mm%dd", u"20240507"},
      {u"%hh%nn%ss", u"090503"},
      {u"%timestamp", u"20240507090503045"},
      {u"%date", u"07.05.2024"},
      {u"%DATE", u"07.05.2024"},
      {u"%Date", u"7ate"},  // "%D" is the upper-case "%d"
      {u"%%date", u"%07.05.2024"},
      {u"%longdate", u"Tuesday, 7. May 2024"},
      {u"%time|%shorttime|%longtime", u"09:05:03|09:05|09:05:03"},
      {u"%dayname %day", u"Tuesday Tuesday"},
      {u"%month %year %hour %minute", u"May 2024 09 05"},
      {u"%ddd %mmm %m %yy %zzz", u"Tue May 5 24 045"},
      {u"%quarter", u"2"},
      {u"%user/%USERNAME", u"bob/bob"},
      {u"%computer %computername %host", u"box box box"},
      {u"C:\\out\\%user\\%yyyy", u"C:\\out\\bob\\2024"},
  };
  for (const Case& c : cases) EXPECT_EQ(expand(c.text), c.expected) << vx::utf16_to_utf8(c.text);
}

TEST_F(Placeholders, EmptyNamesTakeTheSystemNames) {
  EXPECT_EQ(TvxStrings::CheckDefaultPlaceHolders(u"%username@%host", u"", u""),
            TvxTools::GetUserName() + u"@" + TvxTools::GetComputerName());
  // The host name "box" is passed here, yet the system's full name is expected, because this row
  // ignores the argument.
  EXPECT_EQ(expand(u"%hostdnsfullqualified"), TvxTools::GetComputerNameEx(3));
}

// Reduces each result to a pattern, since the digits cannot be predicted. Lower-case hexadecimal
// digits are left as they are and so fail the comparison.
TEST_F(Placeholders, IdsAreNewOnEveryCall) {
  // "h" stands for an upper-case hexadecimal digit.
  auto shape = [](const std::string& text) {
    std::string s = text;
    for (char& c : s)
      if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')) c = 'h';
    return s;
  };
  std::string first = vx::utf16_to_utf8(expand(u"%id")), second = vx::utf16_to_utf8(expand(u"%ID"));
  EXPECT_EQ(shape(first), std::string(32, 'h')) << first;
  EXPECT_EQ(shape(second), std::string(32, 'h')) << second;
  // The ids come from two separate calls; within one call both spellings would share a value.
  EXPECT_NE(first, second);
  std::string g = vx::utf16_to_utf8(expand(u"%guid"));
  EXPECT_EQ(shape(g), "{hhhhhhhh-hhhh-hhhh-hhhh-hhhhhhhhhhhh}") << g;
}

// Covers the suffix step switched on, switched off, and on an empty path, which must not turn into
// a bare separator.
TEST_F(Placeholders, BuildPathStrExpandsAndEndsFolders) {
  EXPECT_EQ(TvxFiles::BuildPathStr(u" /data/%user/%yyyy ", true, u"bob", u""), u"/data/bob/2024/");
  EXPECT_EQ(TvxFiles::BuildPathStr(u"/data/%user", false, u"bob", u""), u"/data/bob");
  EXPECT_EQ(TvxFiles::BuildPathStr(u"", true, u"bob", u""), u"");
}

}  // namespace
