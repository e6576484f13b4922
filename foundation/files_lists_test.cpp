/*
 * Runs the file lists by age and date, and the file-type helpers, against real files in the
 * fixture's folder. Ages are differences from Now(), so a test that checks ages fixes the clock
 * first, then writes files and dates them back from that clock, and only then asks for lists. The
 * type helpers work on plain strings and need no folder, apart from FileTypeExists, which looks on
 * the disk.
 */
#include <filesystem>

#include "foundation/files_test_util.h"
#include "foundation/vx_files.h"
#include "platform/datetime/clock.h"
#include "platform/datetime/scoped_time_zone.h"
#include "testing/utf16_test_util.h"
#include "testing/list_test_util.h"

namespace {

using vx::test::u8;

using vx::test::items;

// Pins the zone to UTC for each test, so that the UTC time given to the fixed clock is also the
// local time that Now() and the write dates use.
class FileListTest : public FilesTest {
 protected:
  std::u16string p(const std::string& rel) const { return dir() + vx::utf8_to_utf16(rel); }
  // A file last written `minutes` before the (fixed) clock.
  void aged(const std::string& rel, double minutes) const {
    // The file has to exist before its date can be set. A TDateTime counts days, so minutes are
    // divided by 1440.
    write(rel, "x");
    ASSERT_TRUE(TvxFiles::SetFileLastWriteDate(p(rel), Now() - minutes / 1440));
  }
  vx::ScopedTimeZone tz_{"UTC"};
};

TEST_F(FileListTest, MinuteLimitIsInclusiveForYoungerAndOlder) {
  // Must stand before the first aged() call, which takes its dates from Now().
  vx::ScopedClock clock(vx::FixedClock::at_utc(EncodeDateTime(2024, 5, 10, 10, 30, 0, 0)));
  aged("nine.txt", 9);
  aged("ten.txt", 10);
  aged("eleven.txt", 11);
  // Old enough for the faOlder list and hidden by its leading dot: hidden files are listed too.
  aged(".hidden.txt", 30);
  // Matches the mask by name, yet no count below includes it, because folders are dropped.
  std::filesystem::create_directory(os_dir() + "folder.txt");

  TStringList younger;
  younger.Add(p("zz-kept.txt"));  // never cleared
  // Returns 2 although the list then holds three entries: the result counts what this call added,
  // not the entry that was there before. ten.txt, aged exactly 10, shows up here and in the older
  // list.
  EXPECT_EQ(TvxFiles::GetFileListByFileAgeInMinutes(p("*.txt"), 10, younger, faYounger, 511, 0), 2u);
  EXPECT_EQ(items(younger), (std::vector<std::u16string>{p("nine.txt"), p("ten.txt"), p("zz-kept.txt")}));

  TStringList older;
  EXPECT_EQ(TvxFiles::GetFileListByFileAgeInMinutes(p("*.txt"), 10, older, faOlder, 511, 0), 3u);
  EXPECT_EQ(items(older), (std::vector<std::u16string>{p(".hidden.txt"), p("eleven.txt"), p("ten.txt")}));
  EXPECT_TRUE(older.Sorted());

  TStringList all, limited, between, dated;
  // A limit of 0 minutes takes every file without looking at its age, even with faOlder.
  EXPECT_EQ(TvxFiles::GetFileListByFileAgeInMinutes(p("*.*"), 0, all, faOlder, 511, 0), 4u);
  // The limit of 2 is compared with the size of the list, so entries already in it would use it
  // up.
  EXPECT_EQ(TvxFiles::GetFileListByFileAgeInMinutes(p("*.*"), 0, limited, faOlder, 511, 2), 2u);
  EXPECT_EQ(TvxFiles::GetFileListByFileAgeBetweenInMinutes(p("*.txt"), 10, 11, between), 2u);
  EXPECT_EQ(items(between), (std::vector<std::u16string>{p("eleven.txt"), p("ten.txt")}));
  // The window reaches half a minute to each side of ten.txt, so rounding in the date arithmetic
  // cannot move the file out or a neighbour in.
  EXPECT_EQ(TvxFiles::GetFileListByFileAgeBetweenDate(p("*.txt"), Now() - 10.5 / 1440, Now() - 9.5 / 1440, dated),
            1u);
  EXPECT_EQ(items(dated), (std::vector<std::u16string>{p("ten.txt")}));
  TStringList none;
  EXPECT_EQ(TvxFiles::GetFileListByFileAgeInMinutes(p("*.pdf"), 0, none, faOlder, 511, 0), 0u);
  // A folder that does not exist gives 0 and no exception.
  EXPECT_EQ(TvxFiles::GetFileListByFileAgeInMinutes(p("nofolder/*.txt"), 0, none, faOlder, 511, 0), 0u);
}

TEST_F(FileListTest, OneDayMeansBeforeTodaysMidnightAtAnyTimeOfDay) {
  struct Case {
    int hour, minute;
  };
  // The earliest clock is 00:05 because today.txt is dated 00:02 and must not lie in the future.
  const Case cases[] = {{0, 5}, {10, 30}, {23, 58}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "clock " << c.hour << ":" << c.minute);
    vx::ScopedClock clock(vx::FixedClock::at_utc(EncodeDateTime(2024, 5, 10, c.hour, c.minute, 0, 0)));
    // The rounds share one fixture folder, so each starts with an empty subfolder.
    std::filesystem::remove_all(os_dir() + "d");
    std::filesystem::create_directory(os_dir() + "d");
    const TDateTime midnight = EncodeDateTime(2024, 5, 10, 0, 0, 0, 0);
    write("d/yesterday.txt", "x");
    write("d/today.txt", "x");
    write("d/two-days.txt", "x");
    ASSERT_TRUE(TvxFiles::SetFileLastWriteDate(p("d/yesterday.txt"), midnight - 2.0 / 1440));
    ASSERT_TRUE(TvxFiles::SetFileLastWriteDate(p("d/today.txt"), midnight + 2.0 / 1440));
    ASSERT_TRUE(TvxFiles::SetFileLastWriteDate(p("d/two-days.txt"), midnight - 1 - 2.0 / 1440));
    TStringList older, older2, younger, between;
    EXPECT_EQ(TvxFiles::GetFileListByFileAgeInDays(p("d/*.txt"), 1, older, faOlder, 511, 0), 2u);
    EXPECT_EQ(items(older), (std::vector<std::u16string>{p("d/two-days.txt"), p("d/yesterday.txt")}));
    EXPECT_EQ(TvxFiles::GetFileListByFileAgeInDays(p("d/*.txt"), 2, older2, faOlder, 511, 0), 1u);
    EXPECT_EQ(TvxFiles::GetFileListByFileAgeInDays(p("d/*.txt"), 1, younger, faYounger, 511, 0), 1u);
    EXPECT_EQ(items(younger), (std::vector<std::u16string>{p("d/today.txt")}));
    EXPECT_EQ(TvxFiles::GetFileListBetweenFileAgeInDays(p("d/*.txt"), 1, 2, between), 1u);
    EXPECT_EQ(items(between), (std::vector<std::u16string>{p("d/yesterday.txt")}));
  }
}

TEST(FileTypes, ExpansionAndSelection) {
  TStringList allowed;
  allowed.Add(u"pdf");
  allowed.Add(u"tif");
  struct Case {
    std::u16string path;
    bool result;
    std::vector<std::u16string> paths;
  };
  // The text from the last dot on is matched against each allowed type with "*" as wildcard, and
  // the type replaces it in the spelling of the list: "a.PDF" becomes "a.pdf". Without a match
  // nothing is added and the result is false.
  const Case cases[] = {
      {u"/in/*.*", true, {u"/in/*.pdf", u"/in/*.tif"}},
      {u"/in/a.PDF", true, {u"/in/a.pdf"}},
      {u"/in/*.p*", true, {u"/in/*.pdf"}},
      {u"/in/a.doc", false, {}},
      {u"/in/a.?df", false, {}},  // "?" is no wildcard here
  };
  for (const Case& c : cases) {
    TStringList result;
    EXPECT_EQ(TvxFiles::GetFilePathesWithTypesInList(c.path, allowed, result, false), c.result) << u8(c.path);
    EXPECT_EQ(items(result), c.paths) << u8(c.path);
  }

  TStringList types;
  types.Add(u".pdf");
  types.Add(u"*");
  types.Add(u"PDF");
  TStringList star, plain, dotted;
  // "*" has no dot, so it is taken whole as the type; with the star switch on, all entries are
  // selected.
  EXPECT_TRUE(TvxFiles::GetValidFileTypesInList(u"*", types, star, true));
  EXPECT_EQ(star.Count(), 3);
  // With the switch off the star is ordinary text and matches only the entry "*".
  EXPECT_TRUE(TvxFiles::GetValidFileTypesInList(u"*", types, plain, false));
  EXPECT_EQ(items(plain), (std::vector<std::u16string>{u"*"}));
  EXPECT_TRUE(TvxFiles::GetValidFileTypesInList(u"/in/a.PDF", types, dotted, true));
  EXPECT_EQ(items(dotted), (std::vector<std::u16string>{u".pdf"}));
  TStringList unknown;
  EXPECT_TRUE(TvxFiles::GetValidFileTypesInList(u"pdf", types, unknown, false));  // a bare type is taken whole
  EXPECT_EQ(items(unknown), (std::vector<std::u16string>{u"PDF"}));

  TStringList path_list, result;
  for (const char16_t* s : {u"/a/x.pdf", u"/b/y.pdf", u"/c/z.tif", u"/d/noext"}) path_list.Add(s);
  result.SetSorted(true);
  // The three types are ".pdf", ".tif" and the whole path "/d/noext", which has no dot. The
  // function itself only sets dupIgnore, so the test sorts the list beforehand.
  EXPECT_EQ(TvxFiles::GetFileTypesFromPathList(path_list, result), 3);
}

TEST_F(FileListTest, FileTypeExistsTriesEveryPattern) {
  write("a.pdf", "x");
  TStringList patterns;
  patterns.Add(p("none/*.x"));
  EXPECT_FALSE(TvxFiles::FileTypeExists(patterns));
  patterns.Add(p("*.pdf"));
  EXPECT_TRUE(TvxFiles::FileTypeExists(patterns));
  TStringList names;
  names.Add(u"*.tif");
  EXPECT_FALSE(TvxFiles::FileTypeExists(dir(), names));
  names.Add(u"A.PDF");  // without wildcards the name is looked up as it is
  EXPECT_FALSE(TvxFiles::FileTypeExists(dir(), names));
  // With a wildcard the comparison ignores case, so this finds a.pdf. One hit among the names is
  // enough.
  names.Add(u"?.PDF");
  EXPECT_TRUE(TvxFiles::FileTypeExists(dir(), names));
}

}  // namespace
