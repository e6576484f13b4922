/*
 * Runs TvxFiles against real files and folders and compares the results with the disk. The
 * file-based tests share a fixture whose dir() and os_dir() name the same working folder, the
 * first as UTF-16 for the calls under test and the second for the standard library and system
 * calls that prepare and inspect it. Time tests fix the time zone, and in part the clock, so that
 * exact values can be expected. Lock tests use a second handle in the same process as well as a
 * forked child that keeps a file open for writing.
 */
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "foundation/files_test_util.h"
#include "foundation/vx_files.h"
#include "platform/datetime/clock.h"
#include "platform/datetime/scoped_time_zone.h"
#include "platform/datetime/time_zone.h"
#include "platform/rtl/exception.h"
#include "testing/utf16_test_util.h"
#include "testing/list_test_util.h"

namespace {

using vx::test::u8;

using vx::test::items;

using FileExistsTest = FilesTest;

// Masks match without regard to case, but only visible plain files count.
TEST_F(FileExistsTest, PlainFilesOnlyAndMasksIgnoreCase) {
  write("a.pdf", "x");
  write(".hidden", "x");
  std::filesystem::create_directory(os_dir() + "sub");
  EXPECT_TRUE(TvxFiles::FileExists(dir() + u"a.pdf"));
  EXPECT_TRUE(TvxFiles::FileExists(dir() + u"*.PDF"));
  EXPECT_TRUE(TvxFiles::FileExists(dir() + u"?.pdf"));
  EXPECT_FALSE(TvxFiles::FileExists(dir() + u"*.tif"));
  EXPECT_FALSE(TvxFiles::FileExists(dir() + u"sub"));
  // The mask matches only the folder sub, so this shows that a folder is no hit for a pattern
  // either.
  EXPECT_FALSE(TvxFiles::FileExists(dir() + u"s*"));
  EXPECT_FALSE(TvxFiles::FileExists(dir() + u".hidden"));
  // The path ends in a slash and so names no file.
  EXPECT_FALSE(TvxFiles::FileExists(dir()));
  EXPECT_TRUE(TvxFiles::PathExists(dir() + u"sub/x.txt"));
  EXPECT_TRUE(TvxFiles::PathExists(dir() + u"sub"));  // tests the folder above
  EXPECT_FALSE(TvxFiles::PathExists(dir() + u"nope/x"));
}

// Blank input has to stay empty in both directions; a result of "/" would point at the root.
TEST(PathTexts, TrimAndTrailingSlash) {
  struct Case {
    std::u16string in, check, erase;
  };
  const Case cases[] = {
      {u"  /data \t", u"/data/", u"/data"},
      {u"/data/", u"/data/", u"/data"},
      {u"", u"", u""},
      {u"   ", u"", u""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TvxFiles::CheckPathExt(c.in), c.check) << u8(c.in);
    EXPECT_EQ(TvxFiles::ErasePathExt(c.in), c.erase) << u8(c.in);
  }
}

using FoldersTest = FilesTest;

// The three results differ by design: the first call makes x and y, the second finds nothing left
// to make, and the third is satisfied by the existing folder before it tries.
TEST_F(FoldersTest, CreatePathTwiceThenWithExistenceCheck) {
  const std::u16string path = dir() + u"x/y/file.txt";
  EXPECT_TRUE(TvxFiles::CreatePath(path, false));
  EXPECT_TRUE(std::filesystem::is_directory(os_dir() + "x/y"));
  // The part after the last slash is a file name and must not become a folder.
  EXPECT_FALSE(exists("x/y/file.txt"));
  EXPECT_FALSE(TvxFiles::CreatePath(path, false));  // the last level exists already
  EXPECT_TRUE(TvxFiles::CreatePath(path, true));
  EXPECT_FALSE(TvxFiles::CreatePath(u"file.txt", false));  // no folder part
}

// A recursive delete removes the empty branches and goes on after a failure. The file in deep
// keeps deep, a1, a and r alive, while a2 and b disappear.
TEST_F(FoldersTest, DeletePathKeepsFilesAndTheirParents) {
  for (const char* d : {"r/a/a1/deep", "r/a/a2", "r/b"}) std::filesystem::create_directories(os_dir() + d);
  write("r/a/a1/deep/keep.txt", "x");
  EXPECT_FALSE(TvxFiles::DeletePath(dir() + u"r/", false));  // not empty
  EXPECT_FALSE(TvxFiles::DeletePath(dir() + u"r/", true));
  EXPECT_TRUE(exists("r/a/a1/deep/keep.txt"));
  EXPECT_FALSE(exists("r/a/a2"));
  EXPECT_FALSE(exists("r/b"));
  std::filesystem::remove(os_dir() + "r/a/a1/deep/keep.txt");
  // With the file gone, the same call can clear the chain that was left over.
  EXPECT_TRUE(TvxFiles::DeletePath(dir() + u"r/", true));
  EXPECT_FALSE(exists("r"));
}

// The link is listed but not entered, and rmdir does not remove a link. That keeps r from being
// empty, so the result is false, while the folder behind the link stays whole.
TEST_F(FoldersTest, RecursiveDeleteDoesNotFollowLinks) {
  std::filesystem::create_directories(os_dir() + "outside/inner");
  std::filesystem::create_directories(os_dir() + "r");
  std::filesystem::create_directory_symlink(os_dir() + "outside", os_dir() + "r/link");
  EXPECT_FALSE(TvxFiles::DeletePath(dir() + u"r/", true));
  EXPECT_TRUE(exists("outside/inner"));
}

// The same tree is read by all three listing methods to pin down their different orders. Neither
// the hidden folder nor the plain file may show up in any of them.
TEST_F(FoldersTest, ListingOrders) {
  for (const char* d : {"r/b", "r/a/a1", "r/.hid"}) std::filesystem::create_directories(os_dir() + d);
  write("r/file.txt", "x");
  const std::u16string r = dir() + u"r/";
  TStringList paths;
  EXPECT_TRUE(TvxFiles::GetPathList(r, paths, true, true));
  // Depth first: a1 follows its parent a directly and comes before b.
  EXPECT_EQ(items(paths), (std::vector<std::u16string>{r, r + u"a/", r + u"a/a1/", r + u"b/"}));

  TStringList subs;
  EXPECT_TRUE(TvxFiles::GetSubDirs(r, subs, nullptr, true, true));
  // Level by level: a and b are listed before a1.
  EXPECT_EQ(items(subs), (std::vector<std::u16string>{r, r + u"a/", r + u"b/", r + u"a/a1/"}));

  TStringList ignore, ignored_subs;
  // The upper-case entry matches the folder a in lower case. Its child a1 is missing too, because
  // an ignored folder is never searched.
  ignore.Add(u"/A/");
  EXPECT_TRUE(TvxFiles::GetSubDirs(r, ignored_subs, &ignore, true, false));
  EXPECT_EQ(items(ignored_subs), (std::vector<std::u16string>{r + u"b/"}));
  TStringList none;
  // The start folder itself is ignored, so the list stays empty even though AddRoot is set.
  EXPECT_FALSE(TvxFiles::GetSubDirs(r + u"a/", none, &ignore, true, true));

  TStringList flat;
  // The root is passed without its trailing slash on purpose; the method has to add it.
  EXPECT_TRUE(TvxFiles::GetFlatPathList(dir() + u"r", flat));
  EXPECT_EQ(items(flat), (std::vector<std::u16string>{u"a", u"b"}));
}

// A hidden file is enough to make a folder count as filled, although FileExists does not see such
// a file. A missing folder is not empty either.
TEST_F(FoldersTest, DirectoryIsEmptyCountsHiddenFiles) {
  std::filesystem::create_directories(os_dir() + "e");
  std::filesystem::create_directories(os_dir() + "h");
  write("h/.hidden", "x");
  EXPECT_TRUE(TvxFiles::DirectoryIsEmpty(dir() + u"e"));
  EXPECT_FALSE(TvxFiles::DirectoryIsEmpty(dir() + u"h/"));
  EXPECT_FALSE(TvxFiles::DirectoryIsEmpty(dir() + u"missing/"));
  EXPECT_FALSE(TvxFiles::DirectoryIsEmpty(u"/"));
  // The filled folder must survive the call, while the empty one below is really removed.
  EXPECT_FALSE(TvxFiles::DeleteDirectoryIsEmpty(dir() + u"h/"));
  EXPECT_TRUE(TvxFiles::DeleteDirectoryIsEmpty(dir() + u"e/"));
  EXPECT_FALSE(exists("e"));
}

// The cases cover each starting unit, zeros in the middle and the plural that only the GB form
// has.
TEST(ByteTexts, UnitsMatchTheirDivisors) {
  struct Case {
    int64_t b;
    std::u16string text;
  };
  const Case cases[] = {
      {0, u"0Byte"},
      {5, u"5Byte"},
      {1536, u"1KB 512Byte"},
      {1048576 + 2048 + 3, u"1MB 2KB 3Byte"},
      {1073741824, u"1GB 0MB 0KB 0Bytes"},
      {12LL * 1073741824 + 5, u"12GB 0MB 0KB 5Bytes"},
  };
  for (const Case& c : cases) EXPECT_EQ(TvxFiles::ByteToStr(c.b), c.text) << c.b;
  EXPECT_EQ(TvxFiles::ByteToKb(1536), "1.50");
  EXPECT_EQ(TvxFiles::ByteToMb(1048576 * 3), "3.00");
  EXPECT_EQ(TvxFiles::ByteToGb(536870912), "0.50");
}

using SizesTest = FilesTest;

// 5 GiB is 5368709120 bytes, more than 32 bits can hold. A size cut to 32 bits would come out as
// 1073741824 and fail the comparison.
TEST_F(SizesTest, FullSizeOfLargeFilesAndMissingOnes) {
  const int64_t five_gib = 5LL << 30;
  {
    int fd = open((os_dir() + "big.bin").c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, five_gib), 0);  // sparse: takes no space
    close(fd);
  }
  EXPECT_EQ(TvxFiles::GetFileSize(dir() + u"big.bin"), five_gib);
  EXPECT_EQ(TvxFiles::GetFileSizeEx(dir() + u"big.bin"), five_gib);
  EXPECT_EQ(TvxFiles::GetSizeOfFile(dir() + u"big.bin"), five_gib);
  // The three readers answer differently for what is not there: 0 twice and -1 from GetFileSizeEx.
  EXPECT_EQ(TvxFiles::GetFileSize(dir() + u"none"), 0);
  EXPECT_EQ(TvxFiles::GetFileSizeEx(dir() + u"none"), -1);
  EXPECT_EQ(TvxFiles::GetSizeOfFile(u""), 0);
  EXPECT_EQ(TvxFiles::GetFreeDiskSpace(u"//server/share", false), -1);
  EXPECT_EQ(TvxFiles::GetFreeDiskSpace(u"c:\\data", false), -1);
  EXPECT_EQ(TvxFiles::GetFreeDiskSpace(u"", false), -1);
  // The leading blank has to be trimmed, and not/yet does not exist, so the space is taken from
  // the nearest folder above it.
  const int64_t bytes = TvxFiles::GetFreeDiskSpace(u" " + dir() + u"not/yet", false);
  EXPECT_GT(bytes, 0);
  // Other programs may use the disk between the two calls, so the values may differ by up to 64
  // MB.
  EXPECT_NEAR(double(TvxFiles::GetFreeDiskSpace(dir(), true)), double(bytes / 1048576), 64.0);
}

using FileTimesTest = FilesTest;

TEST_F(FileTimesTest, SettersAndReaders) {
  // File times are stored in UTC and read as local time, so a fixed zone makes the conversion the
  // same on every machine.
  vx::ScopedTimeZone tz("Europe/Berlin");
  write("f.txt", "x");
  const std::u16string f = dir() + u"f.txt";
  // The odd second and the milliseconds make rounding visible: in packed form 31.456 seconds
  // become 30.
  const TDateTime odd = EncodeDateTime(2021, 7, 3, 10, 20, 31, 456);
  EXPECT_TRUE(TvxFiles::SetFileDate(f, odd));
  EXPECT_EQ(TvxFiles::GetFileChangeDate(f), EncodeDateTime(2021, 7, 3, 10, 20, 30, 0));
  EXPECT_EQ(TvxFiles::GetFileDateTime(f), EncodeDateTime(2021, 7, 3, 10, 20, 30, 0));

  EXPECT_TRUE(TvxFiles::SetFileLastWriteDate(f, odd));
  EXPECT_EQ(TvxFiles::GetFileChangeDate(f), odd);  // milliseconds kept
  // The file now holds the exact time, so the rounding seen here comes from the reader.
  EXPECT_EQ(TvxFiles::GetFileDateTime(f), EncodeDateTime(2021, 7, 3, 10, 20, 30, 0));
  EXPECT_TRUE(TvxFiles::SetFileLastAccessDate(f, odd));
  EXPECT_FALSE(TvxFiles::SetFileCreationDate(f, odd));  // Linux keeps the birth time
  EXPECT_GT(TvxFiles::GetCreationTimeOfFile(f), 0);

  {
    // The clock stands two hours after the packed write time of 10:20:30, which gives exactly 120
    // minutes. The even second lets TouchFile store the time without loss.
    vx::ScopedClock clock(std::make_shared<vx::FixedClock>(
        DateTimeToUnixMSecs(LocalToUTC(EncodeDateTime(2021, 7, 3, 12, 20, 30, 0)))));
    EXPECT_EQ(TvxFiles::GetFileAgeInMinutes(f), 120);
    EXPECT_TRUE(TvxFiles::TouchFile(f));
    EXPECT_EQ(TvxFiles::GetFileChangeDate(f), EncodeDateTime(2021, 7, 3, 12, 20, 30, 0));
  }

  // Readers without an error channel answer 0 for a missing file, while the two below them throw.
  EXPECT_EQ(TvxFiles::GetFileAgeInMinutes(dir() + u"missing"), 0);
  EXPECT_EQ(TvxFiles::GetFileDateTime(dir() + u"missing"), 0);
  EXPECT_EQ(TvxFiles::GetCreationTimeOfFile(dir() + u"missing"), 0);
  EXPECT_THROW(TvxFiles::GetFileCreationDate(dir() + u"missing"), Exception);
  EXPECT_THROW(TvxFiles::GetFileChangeDate(dir() + u"missing"), Exception);
  EXPECT_FALSE(TvxFiles::SetFileDate(dir() + u"missing", odd));
  EXPECT_FALSE(TvxFiles::CopyFileAllDateAttribute(dir() + u"missing", f));
  write("g.txt", "y");
  // The result is true although the birth time cannot be set; the write time is what must agree.
  EXPECT_TRUE(TvxFiles::CopyFileAllDateAttribute(f, dir() + u"g.txt"));
  EXPECT_EQ(TvxFiles::GetFileChangeDate(dir() + u"g.txt"), TvxFiles::GetFileChangeDate(f));
}

using LocksTest = FilesTest;

// Locks exclude each other even within one process. The failed second attempt must not disturb the
// first lock, which the checks after it confirm.
TEST_F(LocksTest, SecondLockGetsTheInvalidHandle) {
  write("l.txt", "x");
  const std::u16string f = dir() + u"l.txt";
  // Locking does not create the file.
  EXPECT_EQ(TvxFiles::CreateFileLock(dir() + u"missing"), INVALID_HANDLE_VALUE);
  THandle first = TvxFiles::CreateFileLock(f);
  ASSERT_NE(first, INVALID_HANDLE_VALUE);
  EXPECT_EQ(TvxFiles::CreateFileLock(f), INVALID_HANDLE_VALUE);
  EXPECT_TRUE(TvxFiles::FileIsInUse(f));
  std::string data;
  EXPECT_FALSE(TvxFiles::LoadFileToString(f, data));
  EXPECT_TRUE(TvxFiles::ReleaseFileLock(first));
  EXPECT_FALSE(TvxFiles::FileIsInUse(f));
  // Locking again shows that the release gave up the file and not just the handle.
  THandle again = TvxFiles::CreateFileLock(f);
  EXPECT_NE(again, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(TvxFiles::ReleaseFileLock(again));
  EXPECT_FALSE(TvxFiles::ReleaseFileLock(INVALID_HANDLE_VALUE));
}

// A child process that holds `path` open for writing until told to close it.
class WritingChild {
 public:
  // Returns only after the child has reported whether its open worked, so a test that sees ok()
  // can rely on the file being held. If a pipe or the fork fails, pid_ stays -1 and ok() is false.
  explicit WritingChild(const std::string& path) {
    int ready[2], go[2];
    if (pipe(ready) != 0 || pipe(go) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      int fd = open(path.c_str(), O_WRONLY | O_APPEND);
      char c = fd >= 0 ? 'y' : 'n';
      (void)!write(ready[1], &c, 1);
      (void)!read(go[0], &c, 1);
      if (fd >= 0) close(fd);
      c = 'c';
      (void)!write(ready[1], &c, 1);
      // _exit ends the child without running the exit handlers and destructors of the test program
      // it was copied from.
      _exit(0);
    }
    // The parent gives up the child's write end, so the read below sees end of file instead of
    // waiting forever if the child dies early.
    close(ready[1]);
    close(go[0]);
    ready_ = ready[0];
    go_ = go[1];
    char c = 0;
    ok_ = read(ready_, &c, 1) == 1 && c == 'y';
  }
  bool ok() const { return ok_; }
  // Makes the child close the file and waits until it has.
  void close_file() {
    // One byte tells the child to go on. The second byte is sent after its close, so once the read
    // returns the file is free and no waiting time is needed.
    char c = 'g';
    (void)!write(go_, &c, 1);
    (void)!read(ready_, &c, 1);
  }
  ~WritingChild() {
    // Nothing was started when pid_ is not positive. Otherwise waitpid collects the child so that
    // no zombie process is left.
    if (pid_ > 0) {
      close(go_);
      int status = 0;
      waitpid(pid_, &status, 0);
      close(ready_);
    }
  }

 private:
  pid_t pid_ = -1;
  int ready_ = -1, go_ = -1;
  bool ok_ = false;
};

TEST_F(LocksTest, FileIsInUseWhileAnotherProcessWritesIt) {
  write("scan.pdf", "partial");
  const std::u16string f = dir() + u"scan.pdf";
  // The free state is checked first, so that the later true can only come from the child.
  EXPECT_FALSE(TvxFiles::FileIsInUse(f));
  EXPECT_FALSE(TvxFiles::FileIsInUse(dir() + u"missing.pdf"));
  {
    WritingChild child(os_dir() + "scan.pdf");
    ASSERT_TRUE(child.ok());
    EXPECT_TRUE(TvxFiles::FileIsInUse(f));
    std::string data;
    // The same file is refused or read depending only on the share mode, while the child holds it.
    EXPECT_FALSE(TvxFiles::LoadFileToString(f, data, uint16_t(32)));  // others may not write
    EXPECT_TRUE(TvxFiles::LoadFileToString(f, data, uint16_t(64)));   // others may write
    EXPECT_EQ(data, "partial");
    child.close_file();
    EXPECT_FALSE(TvxFiles::FileIsInUse(f));
  }
  // Mode 0444 clears the owner write bit, which FileIsInUse looks at before it tries to open the
  // file.
  chmod((os_dir() + "scan.pdf").c_str(), 0444);
  EXPECT_TRUE(TvxFiles::FileIsInUse(f));  // read-only counts as in use, for root too
}

TEST_F(FilesTest, OwnerIsTheCurrentUser) {
  write("o.txt", "x");
  // The preset texts show that a failed call leaves the outputs as they were.
  std::u16string domain = u"keep", user = u"keep";
  EXPECT_FALSE(TvxFiles::GetFileOwner(dir() + u"missing", domain, user));
  EXPECT_EQ(user, u"keep");
  ASSERT_TRUE(TvxFiles::GetFileOwner(dir() + u"o.txt", domain, user));
  EXPECT_FALSE(user.empty());
  EXPECT_FALSE(domain.empty());
}

TEST(SystemFolders, TempAndWindowsFolders) {
  EXPECT_EQ(TvxFiles::GetTempPath().back(), u'/');
  EXPECT_EQ(TvxWin32::GetWindowsDirectory(), u"/etc/");
  EXPECT_EQ(TvxFiles::GetWinPath(true), u"/etc/");
  // No case of the switch has this number, so the answer is empty instead of an error.
  EXPECT_EQ(TvxFiles::GetSpecialFolder(0x7F), u"");
  // The existence check is the only work this call does, so both outcomes are covered: a throw and
  // the unchanged path.
  EXPECT_THROW(TvxFiles::GetShortDOSPath(u"/no/such/path"), Exception);
  EXPECT_EQ(TvxFiles::GetShortDOSPath(u"/tmp"), u"/tmp");
}

}  // namespace
