#include "foundation/thread_priority.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include <gtest/gtest.h>

#include "foundation/vx_types.h"

namespace {

// The daemon's setting "WorkThreadPriority" goes through TvxTypes; its
// values 2, 7 and -1 give lower, so they lower the thread too.
TEST(ThreadPriority, NiceValueOfEachSettingValue) {
  struct Case {
    int32_t setting;
    int nice;
  } cases[] = {{0, 19}, {1, 10}, {2, 5}, {3, 0}, {4, 0}, {5, 0}, {6, 0}, {7, 5}, {-1, 5}};
  for (const Case& c : cases)
    EXPECT_EQ(vx::nice_value_of(TvxTypes::GetThreadPriority(c.setting)), c.nice) << "setting " << c.setting;
}

// The nice value is set, not added; only the calling thread is lowered.
TEST(ThreadPriority, LowersOnlyTheCallingThread) {
  errno = 0;
  const int before = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
  ASSERT_EQ(errno, 0);
  if (before > 10) GTEST_SKIP() << "the process already runs at nice " << before;
  int inside = 0;
  bool applied = false;
  std::thread worker([&] {
    applied = vx::apply_thread_priority(tpLowest);
    inside = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
  });
  worker.join();
  EXPECT_TRUE(applied);
  EXPECT_EQ(inside, 10);
  EXPECT_EQ(getpriority(PRIO_PROCESS, static_cast<id_t>(gettid())), before);
}

}  // namespace
