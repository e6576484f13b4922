#include "daemon/direct_admission.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "daemon/daemon_context.h"
#include "platform/datetime/clock.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

void publish_limit(TDaemonContext& context, int32_t limit) {
  auto settings = std::make_shared<TDaemonSettings>(*context.Settings.Get());
  settings->MaxParallelTasks = limit;
  context.Settings.Publish(settings);
}

// One request on a thread of its own: it enters the gate, notes when it
// got in and stays in until released.
class Request {
 public:
  explicit Request(TDaemonContext& context)
      : thread_([this, &context] {
          TDirectAdmission admission(context);
          admitted_at_ = Clock::now();
          admitted_ = true;
          while (!release_) std::this_thread::sleep_for(1ms);
          left_at_ = Clock::now();
        }) {}
  ~Request() {
    release_ = true;
    if (thread_.joinable()) thread_.join();
  }
  bool admitted() const { return admitted_; }
  Clock::time_point admitted_at() const { return admitted_at_; }
  // Lets the request leave and waits until it has.
  Clock::time_point leave() {
    release_ = true;
    thread_.join();
    return left_at_;
  }

 private:
  std::atomic<bool> admitted_{false};
  std::atomic<bool> release_{false};
  Clock::time_point admitted_at_{};
  Clock::time_point left_at_{};
  std::thread thread_;
};

bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto end = Clock::now() + limit;
  while (!done()) {
    if (Clock::now() > end) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// With a limit of 2 a third request waits until one of the first two has
// left, and then gets in within one wait of 100 ms (plus scheduling, which
// under a loaded test run can take tens of milliseconds).
TEST(DirectAdmission, AThirdRequestGetsInWithinAWaitOfOneLeaving) {
  TDaemonContext context;
  publish_limit(context, 2);
  auto first = std::make_unique<Request>(context);
  auto second = std::make_unique<Request>(context);
  ASSERT_TRUE(wait_until([&] { return first->admitted() && second->admitted(); }, 5000ms));
  EXPECT_EQ(context.RunningDirectRequests.load(), 2);

  // Released between two of its looks (410 ms: after the fourth). The
  // bound leaves a busy machine room for late wake-ups; a wait of a second
  // would show.
  Request third(context);
  std::this_thread::sleep_for(410ms);
  EXPECT_FALSE(third.admitted()) << "a third request ran beside two";
  EXPECT_EQ(context.RunningDirectRequests.load(), 2);

  const Clock::time_point left = first->leave();
  ASSERT_TRUE(wait_until([&] { return third.admitted(); }, 5000ms));
  const auto delay = std::chrono::duration_cast<std::chrono::milliseconds>(third.admitted_at() - left);
  EXPECT_LT(delay.count(), 600) << "admitted " << delay.count() << " ms after a place was free";
  EXPECT_EQ(context.RunningDirectRequests.load(), 2);

  second.reset();
  third.leave();
  EXPECT_EQ(context.RunningDirectRequests.load(), 0);
}

// The waits go through the clock seam in steps of 100 ms; a refresh that
// raises the limit lets a waiting request in, and a limit below 1 counts
// as 1 (with 0 no request would ever get in).
TEST(DirectAdmission, WaitsThroughTheClockAndFollowsTheCurrentLimit) {
  auto clock = std::make_shared<vx::FixedClock>(1000000);
  vx::ScopedClock scoped(clock);
  TDaemonContext context;
  publish_limit(context, 0);
  {
    std::optional<TDirectAdmission> only;
    only.emplace(context);
    EXPECT_EQ(context.RunningDirectRequests.load(), 1);
    const int64_t before = clock->unix_msecs();
    Request waiting(context);
    ASSERT_TRUE(wait_until([&] { return clock->unix_msecs() - before >= 500; }, 5000ms));
    EXPECT_FALSE(waiting.admitted());
    EXPECT_EQ((clock->unix_msecs() - before) % TDirectAdmission::kWaitMsecs, 0);

    publish_limit(context, 2);
    ASSERT_TRUE(wait_until([&] { return waiting.admitted(); }, 5000ms));
    EXPECT_EQ(context.RunningDirectRequests.load(), 2);
  }
  EXPECT_EQ(context.RunningDirectRequests.load(), 0);
}

}  // namespace
