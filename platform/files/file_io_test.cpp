#include "platform/files/file_io.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <chrono>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/rtl/exception.h"
#include "platform/rtl/last_error.h"
#include "platform/rtl/unique_fd.h"
#include "testing/basic_test_util.h"
#include "testing/file_test_util.h"

namespace vx {
namespace {

using test::read_file;
using test::write_file;

mode_t mode_of(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// The names in the folder.
std::vector<std::string> names_in(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* dir = ::opendir(folder.c_str())) {
    while (dirent* e = ::readdir(dir))
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
    ::closedir(dir);
  }
  return names;
}

// The number of entries in the folder (to find left-over temp files).
int entries(const std::string& folder) { return static_cast<int>(names_in(folder).size()); }

TEST(FileIo, ReadsAndWritesWholeFilesAndNamesTheFailure) {
  test::TempDir temp;
  const std::string path = temp / "a.bin";
  std::string bytes("x\0y", 3);
  bytes.append(200000, 'z');
  {
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    ASSERT_TRUE(write_all(fd.get(), bytes).ok());
  }
  std::string got = "old";
  ASSERT_TRUE(read_whole_file(path, got).ok());
  EXPECT_EQ(got, bytes);
  // A file whose size says nothing (0 here) is read to its end.
  ASSERT_TRUE(read_whole_file("/proc/self/status", got).ok());
  EXPECT_NE(got.find("Name:"), std::string::npos);
  EXPECT_EQ(got.back(), '\n');

  Status missing = read_whole_file(temp / "none", got);
  EXPECT_FALSE(missing.ok());
  EXPECT_EQ(missing.code(), ENOENT);
  EXPECT_EQ(missing.ToString(), "open " + (temp / "none") + ": No such file or directory");
  EXPECT_EQ(Status().ToString(), "OK");
}

// The buffer form reads the same: a regular file whole, a file whose size
// says nothing to its end, and a missing file fails the same way.
TEST(FileIo, ReadsWholeFilesIntoABufferOfTheirOwn) {
  test::TempDir temp;
  const std::string path = temp / "a.bin";
  std::string bytes("x\0y", 3);
  bytes.append(200000, 'z');
  ASSERT_TRUE(test::write_file(path, bytes));
  FileBytes got;
  ASSERT_TRUE(read_whole_file(path, got).ok());
  EXPECT_EQ(got.view(), bytes);
  const std::string empty = temp / "empty";
  ASSERT_TRUE(test::write_file(empty, ""));
  ASSERT_TRUE(read_whole_file(empty, got).ok());
  EXPECT_EQ(got.size, 0u);
  // A pipe says no size: read in a growing buffer, here beyond its first
  // block of 64 KiB.
  const std::string fifo = temp / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::thread writer([&] {
    UniqueFd fd(::open(fifo.c_str(), O_WRONLY | O_CLOEXEC));
    (void)write_all(fd.get(), bytes);
  });
  const Status piped = read_whole_file(fifo, got);
  writer.join();
  ASSERT_TRUE(piped.ok());
  EXPECT_EQ(got.view(), bytes);

  Status missing = read_whole_file(temp / "none", got);
  EXPECT_FALSE(missing.ok());
  EXPECT_EQ(missing.ToString(), "open " + (temp / "none") + ": No such file or directory");
  EXPECT_EQ(got.size, 0u);

  // With a size limit: a regular file up to it is read whole, one beyond
  // it not at all; a pipe has no size to refuse and is read.
  bool larger = true;
  ASSERT_TRUE(read_whole_file(path, got, static_cast<int64_t>(bytes.size()), larger).ok());
  EXPECT_FALSE(larger);
  EXPECT_EQ(got.view(), bytes);
  ASSERT_TRUE(read_whole_file(path, got, static_cast<int64_t>(bytes.size()) - 1, larger).ok());
  EXPECT_TRUE(larger);
  EXPECT_EQ(got.size, 0u);
  std::thread small_writer([&] {
    UniqueFd fd(::open(fifo.c_str(), O_WRONLY | O_CLOEXEC));
    (void)write_all(fd.get(), bytes);
  });
  const Status small_piped = read_whole_file(fifo, got, 1, larger);
  small_writer.join();
  ASSERT_TRUE(small_piped.ok());
  EXPECT_FALSE(larger);
  EXPECT_EQ(got.view(), bytes);
}

// Every durability gives the same file: the content, the mode asked for and
// no temp file left; a failing writer leaves the old file and no temp file.
TEST(ReplaceFile, EachDurabilityReplacesWholeAndFailureKeepsTheOldFile) {
  for (Durability d : {Durability::none, Durability::file, Durability::file_and_folder}) {
    test::TempDir temp;
    const std::string path = temp / "data.json";
    ASSERT_TRUE(write_file(path, "old"));
    ReplaceOptions options;
    options.durability = d;
    options.mode = 0640;
    ASSERT_TRUE(replace_file(path, "new", options).ok()) << int(d);
    EXPECT_EQ(read_file(path), "new");
    EXPECT_EQ(mode_of(path), 0640u);
    EXPECT_EQ(entries(temp.path()), 1) << "temp file left";

    Status failed = replace_file_with(path, options, [](int) { return Status::Error("write", "", ENOSPC); });
    EXPECT_EQ(failed.code(), ENOSPC);
    EXPECT_NE(failed.path().find("/.data.json.vxtmp-"), std::string::npos) << failed.ToString();
    EXPECT_EQ(read_file(path), "new");
    EXPECT_EQ(entries(temp.path()), 1) << "temp file left";
  }
}

TEST(ReplaceFile, FixedTempNameAndNoReplace) {
  test::TempDir temp;
  const std::string path = temp / "hive.json";
  ReplaceOptions options;
  options.temp = path + ".tmp";
  ASSERT_TRUE(write_file(options.temp, "stale from a crash"));
  ASSERT_TRUE(replace_file(path, "one", options).ok());
  EXPECT_EQ(read_file(path), "one");

  options.no_replace = true;
  Status exists = replace_file(path, "two", options);
  EXPECT_EQ(exists.code(), EEXIST);
  EXPECT_EQ(read_file(path), "one");
  EXPECT_EQ(entries(temp.path()), 1);
}

// A unique temp name gives 0600 (mkostemp) unless the caller asks for the
// mode of any new file (0666 less the umask).
TEST(ReplaceFile, NewFileModeFollowsTheUmask) {
  test::TempDir temp;
  const mode_t previous = ::umask(022);
  ReplaceOptions options;
  options.durability = Durability::none;
  options.temp = temp / ".~copy-XXXXXX";
  ASSERT_TRUE(replace_file(temp / "private", "a", options).ok());
  options.new_file_mode = true;
  ASSERT_TRUE(replace_file(temp / "shared", "b", options).ok());
  ::umask(previous);
  EXPECT_EQ(mode_of(temp / "private"), 0600u);
  EXPECT_EQ(mode_of(temp / "shared"), 0644u);
  EXPECT_EQ(read_file(temp / "shared"), "b");
  EXPECT_EQ(entries(temp.path()), 2);
}

// A writer killed at any moment leaves the old file or the new one, never a
// mix or a short file.
TEST(ReplaceFile, WriterKilledMidwayLeavesOldOrNew) {
  test::TempDir temp;
  const std::string path = temp / "big.bin";
  const std::string old_bytes(4 << 20, 'o'), new_bytes(4 << 20, 'n');
  ASSERT_TRUE(write_file(path, old_bytes));
  for (Durability d : {Durability::none, Durability::file, Durability::file_and_folder}) {
    for (int delay_us : {0, 2000, 20000}) {
      pid_t child = ::fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        ReplaceOptions options;
        options.durability = d;
        for (int i = 0;; ++i) replace_file(path, i % 2 ? old_bytes : new_bytes, options);
      }
      std::this_thread::sleep_for(std::chrono::microseconds(delay_us));
      ::kill(child, SIGKILL);
      int status = 0;
      ASSERT_EQ(::waitpid(child, &status, 0), child);
      const std::string now = read_file(path);
      EXPECT_TRUE(now == old_bytes || now == new_bytes) << "size " << now.size() << ", durability " << int(d);
    }
  }
}

// An interface that answers false keeps the reason beside errno.
TEST(LastError, SetErrnoKeepsTheReasonWhileErrnoHoldsItsCode) {
  EXPECT_FALSE(Status::Error("rename", "/a/b", EEXIST).SetErrno());
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(last_error_text(), "rename /a/b: File exists");
  errno = ENOENT;  // a later failure that recorded no reason
  EXPECT_EQ(last_error_text(), "No such file or directory");
  errno = 0;
  EXPECT_EQ(last_error_text(), "");
}

// A catch-all handler at an interface edge keeps the exception's text and
// the errno it carries.
TEST(LastError, RecordCurrentExceptionKeepsTheTextAndTheCode) {
  try {
    throw std::system_error(EACCES, std::generic_category(), "open /x");
  } catch (...) {
    EXPECT_FALSE(record_current_exception("SetValue"));
  }
  EXPECT_EQ(errno, EACCES);
  EXPECT_EQ(last_error_text(), "SetValue: open /x: Permission denied");
  try {
    throw EInOutError("I/O error 2", ENOENT);
  } catch (...) {
    record_current_exception("Load");
  }
  EXPECT_EQ(last_error_text(), "Load: I/O error 2: No such file or directory");
  try {
    throw Exception("verify exception");
  } catch (...) {
    record_current_exception("SetValue");
  }
  EXPECT_EQ(errno, EIO);
  EXPECT_EQ(last_error_text(), "SetValue: verify exception: Input/output error");
  errno = 0;
}

TEST(RenameNoReplace, KeepsAnExistingTarget) {
  test::TempDir temp;
  ASSERT_TRUE(write_file(temp / "a", "a"));
  ASSERT_TRUE(write_file(temp / "b", "b"));
  EXPECT_EQ(rename_no_replace(temp / "a", temp / "b").code(), EEXIST);
  EXPECT_EQ(read_file(temp / "b"), "b");
  EXPECT_TRUE(rename_no_replace(temp / "a", temp / "c").ok());
  EXPECT_EQ(read_file(temp / "c"), "a");
}

TEST(RenameReplacing, ReplacesAnExistingTargetAndReportsAMissingSource) {
  test::TempDir temp;
  ASSERT_TRUE(write_file(temp / "a", "a"));
  ASSERT_TRUE(write_file(temp / "b", "b"));
  EXPECT_TRUE(rename_replacing(temp / "a", temp / "b").ok());
  EXPECT_EQ(read_file(temp / "b"), "a");
  EXPECT_EQ(rename_replacing(temp / "a", temp / "b").code(), ENOENT);
  EXPECT_EQ(read_file(temp / "b"), "a");
}

// The exclusive create never takes an existing name or follows a link,
// gives the caller's mode, and a write into a full device leaves no file.
TEST(CreateExclusiveFile, NeverReplacesAndKeepsTheModeAskedFor) {
  test::TempDir temp;
  const mode_t old_mask = ::umask(022);
  ASSERT_TRUE(write_exclusive_file(temp / "a", "abc", 0640).ok());
  EXPECT_EQ(read_file(temp / "a"), "abc");
  EXPECT_EQ(mode_of(temp / "a"), 0640u);

  Status taken = write_exclusive_file(temp / "a", "new", 0600);
  EXPECT_EQ(taken.code(), EEXIST);
  EXPECT_EQ(taken.path(), temp / "a");
  EXPECT_EQ(read_file(temp / "a"), "abc");

  ASSERT_EQ(::symlink((temp / "target").c_str(), (temp / "link").c_str()), 0);
  UniqueFd fd;
  EXPECT_EQ(create_exclusive_file(temp / "link", 0600, fd).code(), EEXIST);
  EXPECT_FALSE(fd.valid());
  EXPECT_EQ(::access((temp / "target").c_str(), F_OK), -1);

  ASSERT_TRUE(create_exclusive_file(temp / "b", 0600, fd).ok());
  ASSERT_TRUE(write_all(fd.get(), "xy").ok());
  fd.close();
  EXPECT_EQ(mode_of(temp / "b"), 0600u);
  EXPECT_EQ(read_file(temp / "b"), "xy");

  EXPECT_EQ(write_exclusive_file(temp / "missing/c", "x", 0600).code(), ENOENT);

  // A write that fails half-way (the file-size limit) removes the new file.
  struct rlimit old_limit {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  struct sigaction ignore {}, old_action {};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGXFSZ, &ignore, &old_action);
  struct rlimit small = old_limit;
  small.rlim_cur = 1;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  Status too_big = write_exclusive_file(temp / "c", "abc", 0600);
  ::setrlimit(RLIMIT_FSIZE, &old_limit);
  ::sigaction(SIGXFSZ, &old_action, nullptr);
  EXPECT_EQ(too_big.code(), EFBIG);
  EXPECT_EQ(too_big.path(), temp / "c");
  EXPECT_EQ(::access((temp / "c").c_str(), F_OK), -1);
  ::umask(old_mask);
}

TEST(CopyFile, CopiesBytesModeAndTimeAndKeepsAnExistingTargetWhenAsked) {
  test::TempDir temp;
  const std::string source = temp / "src", target = temp / "dst";
  ASSERT_TRUE(write_file(source, std::string(3 << 20, 's')));
  ASSERT_EQ(::chmod(source.c_str(), 0751), 0);
  struct timespec times[2] = {{0, UTIME_OMIT}, {1000000000, 5}};
  ASSERT_EQ(::utimensat(AT_FDCWD, source.c_str(), times, 0), 0);

  ASSERT_TRUE(copy_file(source, target, true).ok());
  EXPECT_EQ(read_file(target), read_file(source));
  EXPECT_EQ(mode_of(target), 0751u);
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mtim.tv_sec, 1000000000);

  ASSERT_TRUE(write_file(target, "kept"));
  EXPECT_EQ(copy_file(source, target, true).code(), EEXIST);
  EXPECT_EQ(read_file(target), "kept");
  EXPECT_TRUE(copy_file(source, target, false).ok());
  EXPECT_EQ(read_file(target).size(), size_t(3) << 20);
  EXPECT_EQ(copy_file(temp.path(), temp / "x", false).code(), EISDIR);
  EXPECT_EQ(entries(temp.path()), 2) << "temp file left";
}

// The blob store judges a file's age by when it came in: a copy keeps the
// source's last-write time, but its status-change time is that of the copy.
TEST(CopyFile, TheCopyKeepsTheSourceTimeButChangesItsStatusNow) {
  test::TempDir temp;
  const std::string source = temp / "src", target = temp / "dst";
  ASSERT_TRUE(write_file(source, "old"));
  struct timespec times[2] = {{0, UTIME_OMIT}, {1000000000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, source.c_str(), times, 0), 0);
  struct timespec before {};
  ASSERT_EQ(::clock_gettime(CLOCK_REALTIME, &before), 0);
  ASSERT_TRUE(copy_file(source, target, true).ok());
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mtim.tv_sec, 1000000000);
  // Coarse file-system clocks lag the real time by up to one tick.
  EXPECT_GE(st.st_ctim.tv_sec, before.tv_sec - 1);
}

// Writers killed at any point leave at most their hidden temp file beside
// the target, and the name tells it from every other file.
TEST(WriteTempName, WhatAKilledWriterLeavesIsKnownByItsName) {
  test::TempDir temp;
  const std::string source = temp / "src.pdf", target = temp / "dst.pdf";
  ASSERT_TRUE(write_file(source, std::string(8 << 20, 's')));
  for (int writer = 0; writer < 2; ++writer) {
    for (int delay_us : {500, 5000, 20000}) {
      pid_t child = ::fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        ReplaceOptions options;
        options.durability = Durability::none;
        for (;;) writer == 0 ? copy_file(source, target, false) : replace_file(target, "x", options);
      }
      std::this_thread::sleep_for(std::chrono::microseconds(delay_us));
      ::kill(child, SIGKILL);
      int status = 0;
      ASSERT_EQ(::waitpid(child, &status, 0), child);
    }
  }
  int left = 0;
  for (const std::string& leaf : names_in(temp.path())) {
    if (leaf == "src.pdf" || leaf == "dst.pdf") continue;
    EXPECT_TRUE(is_write_temp_name(leaf)) << leaf;
    ++left;
  }
  std::printf("%d temp files left by 6 killed writers\n", left);
  std::string beside;
  ASSERT_TRUE(create_temp_beside(target, beside).valid());
  EXPECT_TRUE(is_write_temp_name(beside.substr(beside.rfind('/') + 1))) << beside;
  for (const char* name : {"dst.pdf", "0123456789ABCDEF0123456789ABCDEF.pdf", ".vxtmp-abcdef", "a.vxtmp-abcdef",
                           "~vxcopy-abcdef", "vxdoc-1~~~.zip"})
    EXPECT_FALSE(is_write_temp_name(name)) << name;
}

}  // namespace
}  // namespace vx
