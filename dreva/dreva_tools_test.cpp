// The frame of the Dreva toolkit object: creation, messages, string arrays,
// classification folders and the document date.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "dreva/vx_dreva_tools.h"
#include "platform/datetime/clock.h"
#include "platform/datetime/scoped_time_zone.h"
#include "platform/text/text_convert.h"
#include "runtime/installed_layout_test_util.h"
#include "runtime/vx_console_tools.h"
#include "testing/process_settings_test_util.h"
#include "testing/utf16_test_util.h"

namespace {

using vx::test::u8;

// Drives TvxDrevaTools inside an installed layout whose time zone and clock are pinned, so paths,
// log lines and fallback dates can be compared exactly. SetUp puts the pinned state in place
// before install(), and TearDown takes it away in reverse. Tests of instance methods make their
// own tools object after that, while the document date is asked of the class itself, with pages
// built by page_of and zone_of.
class DrevaToolsFrame : public InstalledLayoutTest {
 protected:
  void SetUp() override {
    InstalledLayoutTest::SetUp();
    saver_ = std::make_unique<vx::test::ProcessSettingsSaver>();
    zone_ = std::make_unique<vx::ScopedTimeZone>("UTC");
    // With the zone at UTC, local time and UTC agree, so code that reads the clock gets exactly
    // kNow.
    clock_ = std::make_unique<vx::ScopedClock>(vx::FixedClock::at_utc(kNow));
    install();
  }
  void TearDown() override {
    // Undone in reverse order of SetUp and before the base class tears down; left to the members'
    // destructors, this would happen only after TearDown has finished.
    clock_.reset();
    zone_.reset();
    saver_.reset();
    InstalledLayoutTest::TearDown();
  }

  static bool folder_exists(const std::u16string& path) { return std::filesystem::is_directory(u8(path)); }

  // The time of day is not zero, so a result cut down to the bare date would not compare equal.
  static inline const TDateTime kNow = EncodeDateTime(2024, 3, 5, 14, 7, 9, 123);
  std::unique_ptr<vx::test::ProcessSettingsSaver> saver_;
  std::unique_ptr<vx::ScopedTimeZone> zone_;
  std::unique_ptr<vx::ScopedClock> clock_;
};

TEST_F(DrevaToolsFrame, CreateSetsVersionAndAnExistingTempFolder) {
  TvxDrevaTools tools;
  EXPECT_EQ(u8(tools.Version), "3.2.0");
  // root() is joined without a slash, so it has to end in one; TempPath is expected to end in one
  // as well.
  EXPECT_EQ(u8(tools.TempPath), u8(root()) + "sys/temp/");
  EXPECT_TRUE(folder_exists(tools.TempPath));
  EXPECT_TRUE(tools.Message.empty());
  EXPECT_EQ(tools.Messages, nullptr);
  EXPECT_EQ(tools.ConsoleTools, nullptr);
  EXPECT_FALSE(tools.BackupChanges);
  EXPECT_TRUE(tools.ProcessOptions.empty());
}

TEST_F(DrevaToolsFrame, AddMessageRecordsWhenListAndConsoleToolsAreSet) {
  TvxConsoleTools console(false);
  console.LogFile = vx::utf8_to_utf16(base_ + "/log/test");
  console.AsService = true;
  // Rendered with kNow, the instant of the pinned clock, so the time in the line AddMessage writes
  // can match.
  const std::u16string info_line = TvxConsoleTools::CreateLogTextW(vxLog_Info, u"loaded", kNow, u"localhost", false);
  const std::u16string debug_line = TvxConsoleTools::CreateLogTextW(vxLog_Debug, u"step", kNow, u"localhost", false);
  struct Case {
    const char* what;
    bool with_list, with_console, debug_option;
    TvxLogInfoType type;
    const char16_t* msg;
    std::u16string expected;  // empty: nothing added
  };
  // In the row without a message list the local list is never attached, so its count is 0 in any
  // case; that row checks that the call copes with a null Messages.
  const Case cases[] = {
      {"info line", true, true, false, vxLog_Info, u"loaded", info_line},
      {"debug without the option", true, true, false, vxLog_Debug, u"step", u""},
      {"debug with the option", true, true, true, vxLog_Debug, u"step", debug_line},
      {"no message list", false, true, true, vxLog_Info, u"loaded", u""},
      {"no console tools", true, false, true, vxLog_Info, u"loaded", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // New for each row, so options and lines do not carry over; only the console object is shared.
    TvxDrevaTools tools;
    TStringList messages;
    if (c.with_list) tools.Messages = &messages;
    if (c.with_console) tools.ConsoleTools = &console;
    if (c.debug_option) tools.ProcessOptions.include(vxRO_DebugMessages);
    // The result is true even when nothing is recorded.
    EXPECT_TRUE(tools.AddMessage(c.type, c.msg));
    if (c.expected.empty()) {
      EXPECT_EQ(messages.Count(), 0);
    } else {
      // Stops the test here if the line is missing, before Strings(0) reads an empty list.
      ASSERT_EQ(messages.Count(), 1);
      EXPECT_EQ(u8(messages.Strings(0)), u8(c.expected));
    }
  }
  // The line carries the address "localhost" unshortened.
  EXPECT_NE(u8(info_line).find("localhost"), std::string::npos);
}

TEST_F(DrevaToolsFrame, StringArrayFromStringListKeepsEveryLine) {
  TvxDrevaTools tools;
  TStringList list;
  EXPECT_TRUE(tools.GetStringArrayFromStringList(list).empty());
  // Unsorted and with a blank line in the middle, so sorting or dropping empty lines would show.
  list.Add(u"b");
  list.Add(u"");
  list.Add(u"a");
  EXPECT_EQ(tools.GetStringArrayFromStringList(list), (TStringArray{u"b", u"", u"a"}));
}

TEST_F(DrevaToolsFrame, ClassifyLearnFolderIsCreatedBelowTheInstallation) {
  TvxDrevaTools tools;
  const std::u16string project = u"0123456789ABCDEF0123456789ABCDEF";
  const std::u16string form = u"FEDCBA9876543210FEDCBA9876543210";
  const std::string base = u8(root()) + "data/classify/" + u8(project) + "/" + u8(form) + "/";
  struct Case {
    TvxClassifyLearnFolderType type;
    std::string expected;
  };
  for (const Case& c :
       {Case{vxCLF_Base, base}, Case{vxCLF_Samples, base + "samples/"}, Case{vxCLF_Templates, base + "templates/"}}) {
    SCOPED_TRACE(c.expected);
    // The call both returns the path and creates the folder.
    const std::u16string folder = tools.GetClassifyLearnFolder(project, form, c.type);
    EXPECT_EQ(u8(folder), c.expected);
    EXPECT_TRUE(folder_exists(folder));
  }
}

TEST_F(DrevaToolsFrame, ClassifyLearnFolderRefusesIdsThatLeaveTheFolder) {
  TvxDrevaTools tools;
  // Digits, lower-case letters, "-" and "_" only, so a refusal below is due to the other id.
  const std::u16string good = u"0123456789abcdef-_";
  for (const char16_t* bad : {u"..", u"a/b", u"", u".", u"a b", u"x\\y", u"\u00e4"}) {
    SCOPED_TRACE(u8(bad));
    // Each bad id is tried in both positions, since either one becomes a folder name in the path.
    EXPECT_EQ(u8(tools.GetClassifyLearnFolder(bad, good, vxCLF_Base)), "");
    EXPECT_EQ(u8(tools.GetClassifyLearnFolder(good, bad, vxCLF_Samples)), "");
  }
  // Looked at after all the calls: a refused id must not leave even the parent folder behind.
  EXPECT_FALSE(std::filesystem::exists(u8(root()) + "data/classify"));
}

// A recognised page with the given zones.
TvxDrevaPage page_of(std::initializer_list<TvxDrevaZone> zones) {
  TvxDrevaPage page;
  page.Zones = zones;
  return page;
}

// Type and value are set independently, so a test can pair a date type with a value that is no
// date, or the reverse.
TvxDrevaZone zone_of(TvxElementSubDataType type, Variant value) {
  TvxDrevaZone zone;
  zone.DataType = type;
  zone.Value = std::move(value);
  return zone;
}

TEST_F(DrevaToolsFrame, DocumentDateIsTheFirstDateZoneOfTheLastPageWithOne) {
  using enum TvxElementSubDataType;
  const TDateTime first = EncodeDate(2023, 1, 10);
  const TDateTime third = EncodeDate(2023, 2, 20);
  TvxElementSubDataType type = vxDT_Undefined;

  // The number zone holds a date's value, yet its type is not a date type, so it must not count.
  TvxDrevaPages none = {page_of({zone_of(vxDT_Text, Variant(u"x")), zone_of(vxDT_Number, Variant(first))}),
                        page_of({})};
  // With no date found the result is the current time, and type is still set.
  EXPECT_EQ(TvxDrevaTools::GetDocumentDate(none, type), kNow);
  EXPECT_EQ(type, vxDT_DateTime_Date_DMY);

  TvxDrevaPages pages = {
      page_of({zone_of(vxDT_DateTime_Date, Variant::FromDate(first))}),
      page_of({zone_of(vxDT_Text, Variant::FromDate(third))}),
      page_of({zone_of(vxDT_DateTime_Date_YMD, Variant(u"no date")),       // does not convert
               zone_of(vxDT_DateTime_Date_MDY, Variant::FromDate(third)),  // the first that qualifies
               zone_of(vxDT_DateTime_Date, Variant::FromDate(first))}),
  };
  // The last page is searched first: its text fails to convert, and the next zone gives 20
  // February 2023. Taking the first page, or the last zone, would give 10 January.
  EXPECT_EQ(TvxDrevaTools::GetDocumentDate(pages, type), third);
  // type still held the DMY value of the call above, so this also shows that it is overwritten.
  EXPECT_EQ(type, vxDT_DateTime_Date_MDY);
}

TEST_F(DrevaToolsFrame, DocumentDatePassesOverInitialValues) {
  using enum TvxElementSubDataType;
  const TDateTime day = EncodeDate(2022, 6, 1);
  // Each value sits in a date zone on the last page, where it would win if taken as a date; the
  // search has to go back to the page before.
  for (const Variant& initial : {Variant(), Variant::Null(), Variant(int32_t{0}), Variant(0.0), Variant(u""),
                                 Variant(false), Variant::FromDate(0)}) {
    SCOPED_TRACE(initial.VarType());
    TvxDrevaPages pages = {page_of({zone_of(vxDT_DateTime_Date_YMD, Variant::FromDate(day))}),
                           page_of({zone_of(vxDT_DateTime_Date, initial)})};
    TvxElementSubDataType type = vxDT_Undefined;
    EXPECT_EQ(TvxDrevaTools::GetDocumentDate(pages, type), day);
    // The type belongs to the zone that supplied the date, not to the one passed over.
    EXPECT_EQ(type, vxDT_DateTime_Date_YMD);
  }
}

}  // namespace
