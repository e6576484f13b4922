/*
 * Checks that log lines and log files are read back into the values they were written from. The
 * first test runs a table of single lines through ParseLogLine, then sends a line made by
 * CreateLogTextW through ParseLogLineW, which ties the reader to the writer's layout. The second
 * writes a temporary file and reads it with different levels and maximums.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/rtl/exception.h"
#include "runtime/vx_console_tools.h"
#include "testing/basic_test_util.h"

namespace {

using vx::test::u8;

TEST(ParseLogLine, BothLayoutsGiveTheFiveParts) {
  struct Case {
    std::string line;
    TDateTime stamp;
    std::u16string address, type;
    TvxLogInfoType info;
    std::u16string text;
  } cases[] = {
      {"05.03.24 14:07:09-123 localhost       info......: abc", EncodeDateTime(2024, 3, 5, 14, 7, 9, 123),
       u"localhost", u"info", vxLog_Info, u"abc"},
      {"05.03.24 14:07:09-123 localhost       error.....: a: b: c ", EncodeDateTime(2024, 3, 5, 14, 7, 9, 123),
       u"localhost", u"error", vxLog_Error, u"a: b: c"},
      {"05.03.24 14:07:09-123 fe80::1234:5... importantl: x", EncodeDateTime(2024, 3, 5, 14, 7, 9, 123),
       u"fe80::1234:5...", u"importantl", vxLog_Unknown, u"x"},
      {"05.03.24 14:07:09-123 h               info......: \xc3\xa4", EncodeDateTime(2024, 3, 5, 14, 7, 9, 123), u"h",
       u"info", vxLog_Info, u"\u00e4"},
      {"05.03.2024 14:07:09-123 <10.0.0.1> Warning...: old: style", EncodeDateTime(2024, 3, 5, 14, 7, 9, 123),
       u"10.0.0.1", u"warning", vxLog_Warning, u"old: style"},
      {"", 0, u"", u"", vxLog_Unknown, u""},
  };
  for (const Case& c : cases) {
    const TvxLogRecord r = TvxConsoleTools::ParseLogLine(c.line);
    // The parsed stamp is a sum of a day and a time of day, so it is compared with the few units
    // of rounding that EXPECT_DOUBLE_EQ allows.
    EXPECT_DOUBLE_EQ(r.TimeStamp, c.stamp) << c.line;
    EXPECT_EQ(u8(r.Address), u8(c.address)) << c.line;
    EXPECT_EQ(u8(r.LogType), u8(c.type)) << c.line;
    EXPECT_EQ(r.LogInfoType, c.info) << c.line;
    EXPECT_EQ(u8(r.Text), u8(c.text)) << c.line;
  }
  // What the writer makes, the reader gives back.
  const TDateTime stamp = EncodeDateTime(2024, 3, 5, 14, 7, 9, 123);
  // The text has a colon of its own, so this also shows that only the colon after the type
  // separates.
  const TvxLogRecord back = TvxConsoleTools::ParseLogLineW(
      TvxConsoleTools::CreateLogTextW(u"note", u"x: y", stamp, u"127.0.0.1", true));
  EXPECT_EQ(back.LogInfoType, vxLog_Note);
  EXPECT_EQ(back.Text, u"x: y");
  // The hour "ab" is no number and must raise, not read as midnight.
  EXPECT_THROW(TvxConsoleTools::ParseLogLineW(u"05.03.24 ab:07:09-123 h info: x"), EConvertError);
}

TEST(ParseLogFile, LevelAndMaximumChooseTheTexts) {
  vx::test::TempDir dir;
  std::string content;
  // Fifteen info lines, then one note and one error make 17. They end in CR LF, so a carriage
  // return left behind would show in the compared texts.
  for (int i = 0; i < 15; ++i) content += "05.03.24 14:07:09-123 localhost       info......: i" + std::to_string(i) + "\r\n";
  content += "05.03.24 14:07:09-123 localhost       note......: the note\r\n";
  content += "05.03.24 14:07:09-123 localhost       error.....: the error\r\n";
  const std::string path = dir / "log.txt";
  vx::test::write_file(path, content);
  const std::u16string file = vx::utf8_to_utf16(path);
  // Levels 3 and 4 let all 17 lines through, and a maximum of 10 stops at "i9". At level 2 the
  // info and note lines, which need 3, drop out and only the error is left.
  struct Case {
    int32_t max, level, count;
    std::u16string last;
  } cases[] = {{0, 4, 17, u"the error"}, {10, 4, 10, u"i9"}, {0, 2, 1, u"the error"}, {0, 3, 17, u"the error"}};
  for (const Case& c : cases) {
    TStringList list;
    // An entry made beforehand shows that ParseLogFile appends; hence the count + 1 below.
    list.Add(u"kept");
    ASSERT_TRUE(TvxConsoleTools::ParseLogFile(file, list, c.max, c.level));
    EXPECT_EQ(list.Count(), c.count + 1) << c.max << " " << c.level;
    EXPECT_EQ(list.Get(0), u"kept");
    EXPECT_EQ(u8(list.Get(list.Count() - 1)), u8(c.last));
  }
  TStringList list;
  // A missing file is reported by the result, not by an exception, and leaves the list untouched.
  EXPECT_FALSE(TvxConsoleTools::ParseLogFile(vx::utf8_to_utf16(dir / "missing.txt"), list, 0, 5));
  EXPECT_EQ(list.Count(), 0);
}

}  // namespace
