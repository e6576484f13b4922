/*
 * Runs the file copy, move, delete, sync and trash calls of TvxFiles against real files in a test
 * folder and checks what is left on disk as well as what each call returns. Tests lay out small
 * files whose contents are short marker strings, so reading a file back tells which source it came
 * from. Paths go in through helpers that join a relative name to the folder, as UTF-16 for the
 * calls under test and as narrow strings for direct file system work. Steps inside a test build on
 * each other: later expectations, above all the "-2", "-3" numbering, depend on files that earlier
 * steps left behind.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>

#include "foundation/case_copy.h"
#include "foundation/files_test_util.h"
#include "foundation/vx_files.h"
#include "platform/datetime/clock.h"
#include "platform/rtl/exception.h"
#include "testing/utf16_test_util.h"

namespace {

using vx::test::u8;

class CopyTest : public FilesTest {
 protected:
  // Joins without adding a separator, so it relies on dir() ending in one.
  std::u16string p(const std::string& rel) const { return dir() + vx::utf8_to_utf16(rel); }
  // ASSERT_TRUE in a void helper leaves only the helper: a failed time stamp is reported, but the
  // calling test runs on.
  void set_time(const std::string& rel, TDateTime t) const { ASSERT_TRUE(TvxFiles::SetFileLastWriteDate(p(rel), t)); }
  TDateTime time_of(const std::string& rel) const { return TvxFiles::GetFileDateTime(p(rel)); }
  void mkdirs(const std::string& rel) const { std::filesystem::create_directories(os_dir() + rel); }
};

// The even second matters to the sync test, which compares times in 2-second steps: 5:06:08 and
// 5:06:09 share a step, while an odd start such as 5:06:07 would not share one with the second
// after it.
const TDateTime kPast = EncodeDateTime(2020, 3, 4, 5, 6, 8, 0);

TEST_F(CopyTest, PlainCopyFailsOnAnExistingFileFlagsZeroReplacesAndTheTimeIsKept) {
  write("src.txt", "new");
  set_time("src.txt", kPast);
  write("dst.txt", "old");
  EXPECT_FALSE(TvxFiles::CopyFile32(p("src.txt"), p("dst.txt")));
  EXPECT_EQ(read("dst.txt"), "old");
  // The type of the third argument selects the overload: uint32_t is flags, TvxEXISTS_MODE is a
  // mode, and bool belongs to the mask copy that returns a count. The cast keeps a bare 0 from
  // being taken for something else.
  EXPECT_TRUE(TvxFiles::CopyFile32(p("src.txt"), p("dst.txt"), uint32_t(0)));
  EXPECT_EQ(read("dst.txt"), "new");
  EXPECT_EQ(time_of("dst.txt"), kPast);
  EXPECT_TRUE(TvxFiles::CopyFile32(p("src.txt"), p("fresh.txt")));
  EXPECT_EQ(read("fresh.txt"), "new");
  EXPECT_FALSE(TvxFiles::CopyFile32(p("missing.txt"), p("x.txt")));
  mkdirs("folder");
  EXPECT_FALSE(TvxFiles::CopyFile32(p("folder"), p("x.txt")));
  // No temp file is left behind.
  int entries = 0;
  // The comparison adds 1 for each name that starts with a dot, so this check sees only dot-named
  // leftovers.
  for (const auto& e : std::filesystem::directory_iterator(os_dir())) entries += e.path().filename().string()[0] == '.';
  EXPECT_EQ(entries, 0);
}

TEST_F(CopyTest, CopyModeTable) {
  struct Case {
    TvxEXISTS_MODE mode;
    std::optional<std::string> existing;  // the destination's content before
    bool result;
    std::string dst_after;                 // "" = no destination
    std::optional<std::string> second;     // the "-2" file afterwards
  };
  // IF_SAME_DO_NOTHING copies in no row; its result just says whether the destination already held
  // the same content. UNIQE_FILENAME makes a "-2" file even beside an identical one, whereas
  // IF_NOT_SAME_USE_UNIQUE_FILE_NAME reports success there without a second file.
  const Case cases[] = {
      {IF_SAME_DO_NOTHING, "data", true, "data", {}},
      {IF_SAME_DO_NOTHING, "other", false, "other", {}},
      {IF_SAME_DO_NOTHING, {}, false, "", {}},
      {OVERWRITE, "other", true, "data", {}},
      {OVERWRITE, {}, true, "data", {}},
      {UNIQE_FILENAME, "data", true, "data", "data"},
      {UNIQE_FILENAME, "other", true, "other", "data"},
      {UNIQE_FILENAME, {}, true, "data", {}},
      {IF_NOT_SAME_USE_UNIQUE_FILE_NAME, "data", true, "data", {}},
      {IF_NOT_SAME_USE_UNIQUE_FILE_NAME, "other", true, "other", "data"},
      {IF_NOT_SAME_USE_UNIQUE_FILE_NAME, {}, true, "data", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << int(c.mode) << " existing " << c.existing.value_or("(none)"));
    // Each row needs an empty folder: a "-2" file left from the row before would push the next
    // unique name to "-3".
    std::filesystem::remove_all(os_dir() + "m");
    mkdirs("m");
    write("m/src.pdf", "data");
    if (c.existing) write("m/dst.pdf", *c.existing);
    EXPECT_EQ(TvxFiles::CopyFile32(p("m/src.pdf"), p("m/dst.pdf"), c.mode), c.result);
    EXPECT_EQ(exists("m/dst.pdf") ? read("m/dst.pdf") : "", c.dst_after);
    // Checked in both directions, so a row without a second file also fails if one turns up.
    EXPECT_EQ(exists("m/dst-2.pdf"), c.second.has_value());
    if (c.second) {
      EXPECT_EQ(read("m/dst-2.pdf"), *c.second);
    }
  }
}

// Unlike CopyFile32, the stream copy writes over a destination with other
// content in UNIQE_FILENAME, and IF_NOT_SAME_USE_UNIQUE_FILE_NAME decides
// by the file names alone (case ignored).
TEST_F(CopyTest, StreamCopyFollowsItsOwnModeTable) {
  struct Case {
    TvxEXISTS_MODE mode;
    std::string dst_name;
    std::optional<std::string> existing;
    std::string dst_after;
    std::optional<std::string> second;
  };
  // Sameness here needs both name and content for UNIQE_FILENAME: "a.txt" with "data" gets a "-2"
  // file, but "a.txt" with "other" is overwritten. For IF_NOT_SAME_USE_UNIQUE_FILE_NAME the name
  // is enough, so "A.txt" with "other" is spared and the copy goes to "A-2.txt", while "b.txt" is
  // overwritten.
  const Case cases[] = {
      {IF_SAME_DO_NOTHING, "a.txt", "data", "data", {}},  // the same file: nothing copied
      {IF_SAME_DO_NOTHING, "a.txt", "other", "data", {}},
      {IF_SAME_DO_NOTHING, "b.txt", "data", "data", {}},  // another name counts as different
      {IF_SAME_DO_NOTHING, "a.txt", {}, "data", {}},
      {OVERWRITE, "a.txt", "data", "data", {}},
      {OVERWRITE, "a.txt", "other", "data", {}},
      {UNIQE_FILENAME, "a.txt", "data", "data", "data"},
      {UNIQE_FILENAME, "a.txt", "other", "data", {}},
      {UNIQE_FILENAME, "b.txt", "other", "data", {}},
      {UNIQE_FILENAME, "a.txt", {}, "data", {}},
      {IF_NOT_SAME_USE_UNIQUE_FILE_NAME, "a.txt", "data", "data", "data"},
      {IF_NOT_SAME_USE_UNIQUE_FILE_NAME, "a.txt", "other", "other", "data"},
      {IF_NOT_SAME_USE_UNIQUE_FILE_NAME, "A.txt", "other", "other", "data"},
      {IF_NOT_SAME_USE_UNIQUE_FILE_NAME, "a.txt", {}, "data", {}},
      {IF_NOT_SAME_USE_UNIQUE_FILE_NAME, "b.txt", "data", "data", {}},
      {IF_NOT_SAME_USE_UNIQUE_FILE_NAME, "b.txt", "other", "data", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << int(c.mode) << " to " << c.dst_name << " existing "
                                    << c.existing.value_or("(none)"));
    std::filesystem::remove_all(os_dir() + "s");
    mkdirs("s/out");
    write("s/a.txt", "data");
    const std::string dst = "s/out/" + c.dst_name;
    if (c.existing) write(dst, *c.existing);
    // True in every row, including the one where nothing is copied, so the result cannot be used
    // to tell whether data was written.
    EXPECT_TRUE(TvxFiles::StreamCopyFile(p("s/a.txt"), p(dst), c.mode));
    EXPECT_EQ(read(dst), c.dst_after);
    // Works because every dst_name in the table has a one-letter stem: "A.txt" gives "A-2.txt".
    const std::string second = "s/out/" + c.dst_name.substr(0, 1) + "-2.txt";
    EXPECT_EQ(exists(second), c.second.has_value());
    if (c.second) {
      EXPECT_EQ(read(second), *c.second);
    }
  }
  // The last row leaves "s/out" in place, so the missing source is the only reason to fail, and no
  // empty destination may be left behind.
  EXPECT_FALSE(TvxFiles::StreamCopyFile(p("s/none.txt"), p("s/out/x.txt"), IF_SAME_DO_NOTHING));
  EXPECT_FALSE(exists("s/out/x.txt"));
}

TEST_F(CopyTest, ForceMoveWithModes) {
  // Unique: the "-2" name with the source's last-write time.
  write("a.txt", "data");
  set_time("a.txt", kPast);
  mkdirs("out");
  write("out/a.txt", "taken");
  // The return value is the name really used, which callers need because it can differ from the
  // one they asked for.
  EXPECT_EQ(TvxFiles::ForceMoveFile32(p("a.txt"), p("out/a.txt"), UNIQE_FILENAME), p("out/a-2.txt"));
  EXPECT_FALSE(exists("a.txt"));
  EXPECT_EQ(read("out/a-2.txt"), "data");
  EXPECT_EQ(time_of("out/a-2.txt"), kPast);
  EXPECT_EQ(read("out/a.txt"), "taken");

  // If not same, identical destination: the source goes, the destination is named.
  write("b.txt", "taken");
  EXPECT_EQ(TvxFiles::ForceMoveFile32(p("b.txt"), p("out/a.txt"), IF_NOT_SAME_USE_UNIQUE_FILE_NAME), p("out/a.txt"));
  EXPECT_FALSE(exists("b.txt"));
  // "a-2.txt" is already taken by the first step, so a wrongly made unique name would be
  // "a-3.txt".
  EXPECT_FALSE(exists("out/a-3.txt"));

  // If same do nothing, identical destination: the source stays.
  write("c.txt", "taken");
  // An empty name means only that nothing was moved; here it is a deliberate refusal and not an
  // error.
  EXPECT_EQ(TvxFiles::ForceMoveFile32(p("c.txt"), p("out/a.txt"), IF_SAME_DO_NOTHING), u"");
  EXPECT_TRUE(exists("c.txt"));

  // Overwrite replaces.
  EXPECT_EQ(TvxFiles::ForceMoveFile32(p("c.txt"), p("out/a-2.txt"), OVERWRITE), p("out/a-2.txt"));
  EXPECT_EQ(read("out/a-2.txt"), "taken");

  // A move that fails names nothing and touches nothing.
  write("d.txt", "data");
  // The target folder is not created on demand, so both modes fail and the source has to survive.
  EXPECT_EQ(TvxFiles::ForceMoveFile32(p("d.txt"), p("nofolder/d.txt"), UNIQE_FILENAME), u"");
  EXPECT_EQ(TvxFiles::ForceMoveFile32(p("d.txt"), p("nofolder/d.txt"), OVERWRITE), u"");
  EXPECT_TRUE(exists("d.txt"));
  EXPECT_FALSE(exists("nofolder"));

  // A missing source raises, unlike a missing target folder, which gives an empty name.
  EXPECT_THROW(TvxFiles::ForceMoveFile32(p("none.txt"), p("out/x.txt"), OVERWRITE), Exception);
}

TEST_F(CopyTest, UniqueNameMovesAndCopies) {
  write("a.txt", "1");
  write("b.txt", "2");
  mkdirs("out");
  write("out/x.txt", "0");
  EXPECT_EQ(TvxFiles::MoveAndGetFileWithUniqueFileName(p("a.txt"), p("out/x.txt")), p("out/x-2.txt"));
  EXPECT_TRUE(TvxFiles::MoveFileWithUniqueFileName(p("b.txt"), p("out/x.txt")));
  EXPECT_EQ(read("out/x-3.txt"), "2");
  // This call answers a missing source with an empty name, where ForceMoveFile32 with a mode
  // raises.
  EXPECT_EQ(TvxFiles::MoveAndGetFileWithUniqueFileName(p("gone.txt"), p("out/x.txt")), u"");
  // Source and requested target are the same path. Since the name is taken, the copy lands beside
  // the original under the next free number, 4.
  EXPECT_TRUE(TvxFiles::CopyFileWithUniqueFileName(p("out/x.txt"), p("out/x.txt")));
  EXPECT_EQ(read("out/x-4.txt"), "0");
  // The plain move never replaces; the force move takes a free name and
  // clears read-only.
  EXPECT_FALSE(TvxFiles::MoveFile32(p("out/x-2.txt"), p("out/x.txt")));
  ASSERT_EQ(chmod((os_dir() + "out/x-2.txt").c_str(), 0444), 0);
  EXPECT_TRUE(TvxFiles::ForceMoveFile32(p("out/x-2.txt"), p("out/x.txt")));
  struct stat st {};
  // The source itself still holds "x-2.txt" while the free name is sought, and 3 and 4 are taken,
  // so the file ends up as "x-5.txt".
  ASSERT_EQ(stat((os_dir() + "out/x-5.txt").c_str(), &st), 0);
  EXPECT_TRUE(st.st_mode & S_IWUSR);
}

TEST_F(CopyTest, DeleteByAgeKeepsExecutablesAndYoungFiles) {
  // With the clock frozen, Now() gives the same value when the times are set and when ages are
  // measured, so files one minute either side of the limit cannot drift across it.
  vx::ScopedClock clock(vx::FixedClock::at_utc(EncodeDateTime(2024, 5, 10, 8, 30, 0, 0)));
  write("x.DLL", "1");
  write("x.dll.bak", "2");
  write("young.txt", "3");
  write("old.txt", "4");
  mkdirs("sub");
  write("sub/old.txt", "5");
  // A TDateTime counts days and a day has 1440 minutes, so this makes the files 61 minutes old
  // against a limit of 60.
  for (const char* f : {"x.DLL", "x.dll.bak", "old.txt", "sub/old.txt"}) set_time(f, Now() - 61.0 / 1440);
  set_time("young.txt", Now() - 59.0 / 1440);
  // The two deleted are "x.dll.bak" and "old.txt". "x.DLL" is old enough but kept by the last
  // argument, which looks at the final extension and ignores case; "sub/old.txt" stays because the
  // third argument leaves subfolders out.
  EXPECT_EQ(TvxFiles::DeleteFile32(p("*.*"), 60, false, true), 2u);
  EXPECT_TRUE(exists("x.DLL"));
  EXPECT_FALSE(exists("x.dll.bak"));
  EXPECT_TRUE(exists("young.txt"));
  EXPECT_FALSE(exists("old.txt"));
  EXPECT_TRUE(exists("sub/old.txt"));
  // Age 0 sets no minimum, subfolders are included and executables are no longer spared, so all
  // three remaining files go.
  EXPECT_EQ(TvxFiles::DeleteFile32(p("*.*"), 0, true, false), 3u);
  EXPECT_FALSE(exists("x.DLL"));
  EXPECT_FALSE(exists("sub/old.txt"));
}

TEST_F(CopyTest, ForceDeleteTakesReadOnlyFilesAndReportsMissingOnesGone) {
  write("ro.txt", "x");
  ASSERT_EQ(chmod((os_dir() + "ro.txt").c_str(), 0444), 0);
  EXPECT_TRUE(TvxFiles::ForceDeleteFile(p("ro.txt")));
  EXPECT_FALSE(exists("ro.txt"));
  EXPECT_TRUE(TvxFiles::ForceDeleteFile(p("missing.txt")));
}

// The answer says whether the name is gone as a file look-up sees it: a
// name with "*" or "?" still matches other files as a mask.
TEST_F(CopyTest, ForceDeleteOfAMaskNameAnswersAsTheLookUpSeesIt) {
  write("a*.txt", "x");
  write("ab.txt", "y");
  // The file with the literal star is deleted, yet the name read as a mask still finds "ab.txt",
  // so the answer is false although the deletion worked.
  EXPECT_FALSE(TvxFiles::ForceDeleteFile(p("a*.txt")));
  EXPECT_FALSE(exists("a*.txt"));
  EXPECT_TRUE(exists("ab.txt"));
  EXPECT_TRUE(TvxFiles::ForceDeleteFile(p("c?.txt")));
}

TEST_F(CopyTest, TreeCopyAndMoveKeepRelativeFoldersAndNeverFollowLinks) {
  mkdirs("src/a/b");
  mkdirs("outside");
  write("src/1.pdf", "1");
  write("src/a/2.pdf", "2");
  write("src/a/b/3.pdf", "3");
  write("src/a/skip.txt", "x");
  write("outside/secret.pdf", "s");
  // One link to a folder and one to a file, both leading out of the tree; following either would
  // bring the content of "secret.pdf" into the copy.
  std::filesystem::create_directory_symlink(os_dir() + "outside", os_dir() + "src/link");
  std::filesystem::create_symlink(os_dir() + "outside/secret.pdf", os_dir() + "src/a/linked.pdf");

  // Three real files match. The file link matches the mask too, but is neither copied nor counted.
  EXPECT_EQ(TvxFiles::CopyFile32(p("src/*.pdf"), p("copy/"), true), 3u);
  EXPECT_EQ(read("copy/a/b/3.pdf"), "3");
  EXPECT_FALSE(exists("copy/a/skip.txt"));
  EXPECT_FALSE(exists("copy/link"));
  EXPECT_FALSE(exists("copy/a/linked.pdf"));
  // Without subfolders only "1.pdf" matches, and the mask copy replaces the existing file where
  // the plain copy would refuse.
  EXPECT_EQ(TvxFiles::CopyFile32(p("src/*.pdf"), p("copy/"), false), 1u);  // replaces

  ASSERT_EQ(chmod((os_dir() + "src/a/2.pdf").c_str(), 0444), 0);
  // One more than the copy counted, because a move takes the file link along as a link. The
  // read-only "2.pdf" must move too.
  EXPECT_EQ(TvxFiles::MoveFile32(p("src/*.pdf"), p("moved/"), true, true, true), 4u);  // the link itself moves
  struct stat st {};
  ASSERT_EQ(stat((os_dir() + "moved/a/2.pdf").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0444u);  // attributes given back at the new place
  EXPECT_TRUE(exists("moved/a/linked.pdf"));
  EXPECT_FALSE(exists("src/a/b"));  // emptied folders removed
  EXPECT_TRUE(exists("src/a/skip.txt"));
  EXPECT_EQ(read("outside/secret.pdf"), "s");
}

TEST_F(CopyTest, SyncSkipsEqualTimesAndRemovesWhatTheSourceLost) {
  mkdirs("src/sub");
  mkdirs("src/excluded");
  write("src/a.txt", "a");
  write("src/sub/b.txt", "b");
  write("src/excluded/c.txt", "c");
  set_time("src/a.txt", kPast);
  set_time("src/sub/b.txt", kPast);
  TStringList exclusions;
  // The list is changed in place: the sync upper-cases the caller's entries, which the check on
  // exclusions[0] pins down. Pass a copy if the original spelling is still needed.
  exclusions.Add(p("src/excluded/"));
  EXPECT_EQ(TvxFiles::SyncCopyFile32(p("src/*.txt"), p("dst"), true, false, false, &exclusions), 2u);
  EXPECT_EQ(exclusions[0], UpperCaseCopy(p("src/excluded/")));
  EXPECT_EQ(read("dst/sub/b.txt"), "b");
  EXPECT_FALSE(exists("dst/excluded/c.txt"));

  // Equal 2-second time stamps: skipped even with other content.
  write("dst/a.txt", "changed at the destination");
  // 5:06:08 and 5:06:09 both fall in the step that starts at second 8, so the file counts as
  // unchanged.
  set_time("dst/a.txt", kPast + 1.0 / 86400);  // the same 2-second stamp
  set_time("src/sub/b.txt", kPast + 10.0 / 86400);
  EXPECT_EQ(TvxFiles::SyncCopyFile32(p("src/*.txt"), p("dst"), true, false, false, nullptr), 2u);  // b and excluded/c
  EXPECT_EQ(read("dst/a.txt"), "changed at the destination");
  // The fourth argument turns the time comparison off, so all three files are copied and the
  // changed destination is overwritten.
  EXPECT_EQ(TvxFiles::SyncCopyFile32(p("src/*.txt"), p("dst"), true, true, false, nullptr), 3u);
  EXPECT_EQ(read("dst/a.txt"), "a");

  // What the source lost goes at the destination.
  std::filesystem::remove(os_dir() + "src/a.txt");
  std::filesystem::remove_all(os_dir() + "src/sub");
  // The result counts copies only; the removals at the destination do not show in it.
  // "excluded/c.txt" stays because the source still has it.
  EXPECT_EQ(TvxFiles::SyncCopyFile32(p("src/*.txt"), p("dst"), true, false, false, nullptr), 0u);
  EXPECT_FALSE(exists("dst/a.txt"));
  EXPECT_FALSE(exists("dst/sub"));
  EXPECT_TRUE(exists("dst/excluded/c.txt"));
}

TEST_F(CopyTest, SyncRaisesTheCopyFailureWhenAsked) {
  mkdirs("src");
  mkdirs("dst/a.txt");  // a folder where the file should go
  write("src/a.txt", "a");
  // With the fifth argument false a failed copy only goes uncounted, so the caller sees 0 and no
  // exception.
  EXPECT_EQ(TvxFiles::SyncCopyFile32(p("src/*.txt"), p("dst"), false, true, false, nullptr), 0u);
  try {
    TvxFiles::SyncCopyFile32(p("src/*.txt"), p("dst"), false, true, true, nullptr);
    ADD_FAILURE() << "no exception";
  } catch (const Exception& e) {
    // rfind with position 0 is a prefix test; the reason inside the brackets is left out of the
    // comparison.
    EXPECT_EQ(e.Message().rfind(u"copy file " + p("src/a.txt") + u" to " + p("dst/a.txt") + u" failed (", 0), 0u)
        << u8(e.Message());
  }
}

TEST_F(CopyTest, KeepingPathCopies) {
  mkdirs("in");
  write("in/a.pdf", "a");
  EXPECT_TRUE(TvxFiles::CopyFileKeepingPath32(p("in/a.pdf"), p("backup/"), true, OVERWRITE));
  // The whole source path is rebuilt under the backup folder, and os_dir() supplies the slash
  // after "backup".
  EXPECT_EQ(read("backup" + os_dir() + "in/a.pdf"), "a");
  // The copy from the step above has the same name and content, which is the case where the stream
  // copy picks a "-2" name. The target folder is given without its final slash here and works as
  // well.
  EXPECT_TRUE(TvxFiles::StreamCopyFileKeepingPath(p("in/a.pdf"), p("backup"), true, UNIQE_FILENAME));
  EXPECT_TRUE(TvxFiles::FileExists(p("backup") + p("in/a-2.pdf")));

  // Beyond 254 characters: raised, or copied only when the target is free.
  const std::string deep = "in/" + std::string(120, 'd') + "/" + std::string(120, 'e');
  mkdirs(deep);
  write(deep + "/a.pdf", "a");
  EXPECT_THROW(TvxFiles::CopyFileKeepingPath32(p(deep + "/a.pdf"), p("long/"), true, OVERWRITE), Exception);
  EXPECT_TRUE(TvxFiles::CopyFileKeepingPath32(p(deep + "/a.pdf"), p("long/"), false, OVERWRITE));
  // The same call as the one before, but now the target exists, so it is refused even though the
  // mode is OVERWRITE.
  EXPECT_FALSE(TvxFiles::CopyFileKeepingPath32(p(deep + "/a.pdf"), p("long/"), false, OVERWRITE));
}

TEST_F(CopyTest, RecycleBinIsTheFreedesktopTrash) {
  const char* old = std::getenv("XDG_DATA_HOME");
  // Copied into a string because setenv may invalidate the pointer that getenv returned.
  std::optional<std::string> previous = old ? std::optional<std::string>(old) : std::nullopt;
  setenv("XDG_DATA_HOME", (root_ + "data").c_str(), 1);
  write("my file.txt", "1");
  EXPECT_TRUE(TvxFiles::MoveFileToRecycleBin(p("my file.txt")));
  write("my file.txt", "2");
  EXPECT_TRUE(TvxFiles::MoveFileToRecycleBin(p("my file.txt")));
  // The file went to the trash in the call before, so there is nothing left to move.
  EXPECT_FALSE(TvxFiles::MoveFileToRecycleBin(p("my file.txt")));
  // Restored before the contents are checked, and the steps above use only EXPECT, so a failed
  // expectation cannot skip it and leak the setting into other tests.
  if (previous) setenv("XDG_DATA_HOME", previous->c_str(), 1);
  else unsetenv("XDG_DATA_HOME");

  auto slurp = [](const std::string& path) { return vx::test::read_file(path); };
  const std::string trash = root_ + "data/Trash/";
  EXPECT_FALSE(exists("my file.txt"));
  EXPECT_EQ(slurp(trash + "files/my file.txt"), "1");
  EXPECT_EQ(slurp(trash + "files/my file-2.txt"), "2");
  const std::string info = slurp(trash + "info/my file.txt.trashinfo");
  // The space is percent-encoded in Path. Only the start is compared, as the deletion date changes
  // from run to run.
  EXPECT_EQ(info.rfind("[Trash Info]\nPath=" + os_dir() + "my%20file.txt\nDeletionDate=", 0), 0u) << info;
  // The info file takes the number of the trashed file, so the two stay a pair when the same name
  // is trashed twice.
  EXPECT_TRUE(std::filesystem::exists(trash + "info/my file-2.txt.trashinfo"));
}

}  // namespace
