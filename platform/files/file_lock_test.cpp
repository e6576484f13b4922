/*
 * Tests the waiting and the trying lock inside one process. That works because flock belongs to
 * the open file description, so two separate opens of a path exclude each other even between
 * threads.
 */
#include "platform/files/file_lock.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "testing/basic_test_util.h"

namespace vx {
namespace {

using namespace std::chrono_literals;

TEST(LockFileExclusive, SecondOpenWaitsUntilTheFirstIsClosed) {
  test::TempDir temp;
  const std::string path = temp / "job.lock";
  UniqueFd first;
  ASSERT_TRUE(lock_file_exclusive(path, first)) << path;
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600u);

  std::atomic<bool> taken{false};
  std::thread second([&] {
    UniqueFd fd;
    if (lock_file_exclusive(path, fd)) taken = true;
  });
  // Gives the thread time to reach its flock, which has to block while first is open.
  std::this_thread::sleep_for(200ms);
  EXPECT_FALSE(taken) << "the second open took the lock while the first held it";
  // Closing must come before join: the thread returns only after this lock is released, so the
  // other order would wait for ever.
  first.close();
  second.join();
  EXPECT_TRUE(taken);
}

TEST(LockFileExclusive, TheTryingFormDoesNotWait) {
  test::TempDir temp;
  const std::string path = temp / "run.lock";
  UniqueFd first;
  ASSERT_TRUE(try_lock_file_exclusive(path, first));
  ASSERT_TRUE(first.valid());
  UniqueFd second;
  // Ok together with an invalid descriptor is how "held by another open" is reported.
  EXPECT_TRUE(try_lock_file_exclusive(path, second));
  EXPECT_FALSE(second.valid());
  first.close();
  EXPECT_TRUE(try_lock_file_exclusive(path, second));
  EXPECT_TRUE(second.valid());
}

TEST(LockFileExclusive, RefusesALinkAndAMissingFolder) {
  test::TempDir temp;
  ASSERT_EQ(::symlink((temp / "target").c_str(), (temp / "link").c_str()), 0);
  // O_NOFOLLOW makes the open fail on the link, and O_CREAT creates no missing folders.
  for (const std::string& path : {temp / "link", temp / "missing/job.lock"}) {
    UniqueFd fd;
    for (const Status& status : {lock_file_exclusive(path, fd), try_lock_file_exclusive(path, fd)}) {
      EXPECT_FALSE(status) << path;
      EXPECT_FALSE(fd.valid()) << path;
    }
  }
}

}  // namespace
}  // namespace vx
