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

// One request on a thread of its own: it enters the gate and stays in
// until released. It notes the process clock's time when it got in and
// when it had left.
class Request {
 public:
  explicit Request(TDaemonContext& context)
      : thread_([this, &context] {
          std::optional<TDirectAdmission> admission(std::in_place, context);
          admitted_at_ = vx::now_unix_msecs();
          admitted_ = true;
          while (!release_) std::this_thread::sleep_for(1ms);
          admission.reset();
          left_at_ = vx::now_unix_msecs();
        }) {}
  ~Request() {
    release_ = true;
    if (thread_.joinable()) thread_.join();
  }
  bool admitted() const { return admitted_; }
  int64_t admitted_at() const { return admitted_at_; }
  int64_t left_at() const { return left_at_; }
  // Lets the request leave and waits until it has.
  void leave() {
    release_ = true;
    thread_.join();
  }

 private:
  std::atomic<bool> admitted_{false};
  std::atomic<bool> release_{false};
  std::atomic<int64_t> admitted_at_{0};
  std::atomic<int64_t> left_at_{0};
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

// A clock for the admission's looks: each wait takes a real millisecond
// and then moves the clock on by the time asked for, so the clock shows
// how long the gate would have waited.
class LookCountingClock : public vx::Clock {
 public:
  int64_t unix_msecs() const override { return waited_.load(); }
  void sleep_msecs(uint32_t msecs) const override {
    std::this_thread::sleep_for(1ms);
    waited_.fetch_add(msecs);
  }

 private:
  mutable std::atomic<int64_t> waited_{1000000};
};

// With a limit of 2 a third request waits until one of the first two has
// left, and then gets in with at most one more look of 100 ms: a gate
// that waited a second, or looked only every tenth step, shows as 1,000 ms
// of waiting however busy the machine is.
TEST(DirectAdmission, AThirdRequestGetsInWithinAWaitOfOneLeaving) {
  auto clock = std::make_shared<LookCountingClock>();
  vx::ScopedClock scoped(clock);
  TDaemonContext context;
  publish_limit(context, 2);
  auto first = std::make_unique<Request>(context);
  auto second = std::make_unique<Request>(context);
  ASSERT_TRUE(wait_until([&] { return first->admitted() && second->admitted(); }, 5000ms));
  EXPECT_EQ(context.RunningDirectRequests.load(), 2);

  const int64_t arrived = clock->unix_msecs();
  Request third(context);
  ASSERT_TRUE(wait_until([&] { return clock->unix_msecs() - arrived >= 400; }, 10000ms));
  EXPECT_FALSE(third.admitted()) << "a third request ran beside two";
  EXPECT_EQ(context.RunningDirectRequests.load(), 2);

  first->leave();
  ASSERT_TRUE(wait_until([&] { return third.admitted(); }, 10000ms));
  const int64_t waited = third.admitted_at() - first->left_at();
  EXPECT_LE(waited, int64_t(TDirectAdmission::kWaitMsecs)) << "the gate waited " << waited << " ms after a place was free";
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
