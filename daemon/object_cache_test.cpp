#include "daemon/object_cache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/datetime/clock.h"
#include "queue/queue_check_thread.h"

namespace {

using vx::DrivenCheckTicks;
using vx::FixedClock;

constexpr uint64_t kWrapMsecs = uint64_t{1} << 32;

// A cache on a clock that moves only when the test moves it, whose expiry
// passes run only when the test drives one.
class ObjectCacheTest : public ::testing::Test {
 protected:
  std::unique_ptr<TvxCache> make_cache(int32_t capacity) { return std::make_unique<TvxCache>(capacity, ticks_); }
  void wait_msecs(uint64_t msecs) { clock_->advance_msecs(static_cast<int64_t>(msecs)); }
  // Runs one expiry pass (the cache's thread must have started: an Add).
  void pass() { ticks_->drive(1); }

  std::shared_ptr<FixedClock> clock_ = std::make_shared<FixedClock>(1700000000000, 5000);
  vx::ScopedClock scoped_clock_{clock_};
  std::shared_ptr<DrivenCheckTicks> ticks_ = std::make_shared<DrivenCheckTicks>();
};

std::string cache_keys_present(const TvxCache& cache) {
  std::string keys;
  for (const char16_t* key : {u"a", u"b", u"c"})
    if (cache.Exists(key)) keys += static_cast<char>(key[0]);
  return keys;
}

TEST_F(ObjectCacheTest, AFullCacheEvictsTheEntryUntouchedTheLongest) {
  // Each step: add or read a key, then let the clock move on.
  struct Step {
    char op;  // 'a' add, 'g' get
    const char16_t* key;
    uint64_t then_msecs;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    const char16_t* last_add;
    const char* present;  // keys present afterwards
  };
  const Case cases[] = {
      {"the read key survives, the other goes", {{'a', u"a", 10}, {'a', u"b", 10}, {'g', u"a", 10}}, u"c", "ac"},
      {"without a read the oldest goes", {{'a', u"a", 10}, {'a', u"b", 10}}, u"c", "bc"},
      {"a clock that stands still evicts nothing", {{'a', u"a", 0}, {'a', u"b", 0}}, u"c", "abc"},
      {"adding a present key evicts the other one", {{'a', u"b", 10}, {'a', u"a", 10}}, u"a", "a"},
      {"adding a present key may evict that key itself", {{'a', u"a", 10}, {'a', u"b", 10}}, u"a", "ab"},
      {"among equal ages the first key wins", {{'a', u"a", 0}, {'a', u"b", 10}}, u"c", "bc"},
      // Untouched for longer than 2^32 ms: the age is not taken modulo 2^32
      // (that would be 10 here and save a over the fresher b).
      {"ages beyond 49.7 days", {{'a', u"a", kWrapMsecs - 50}, {'a', u"b", 60}}, u"c", "bc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<TvxCache> cache = make_cache(2);
    for (const Step& step : c.steps) {
      if (step.op == 'a')
        ASSERT_TRUE(cache->Add(step.key, Variant(std::u16string(step.key)), 0));
      else
        ASSERT_EQ(cache->Get(step.key, Variant()).to_string(), step.key);
      wait_msecs(step.then_msecs);
    }
    ASSERT_TRUE(cache->Add(c.last_add, Variant(u"new"), 0));
    EXPECT_EQ(cache_keys_present(*cache), c.present);
    EXPECT_EQ(cache->Count(), std::string(c.present).size());
    EXPECT_EQ(cache->Get(c.last_add, Variant()).to_string(), u"new");
  }
}

TEST_F(ObjectCacheTest, AnEntryPastItsLeaseGivesTheDefaultButStaysUntilThePass) {
  std::unique_ptr<TvxCache> cache = make_cache(10);
  ASSERT_TRUE(cache->Add(u"a", Variant(u"value a"), 1000));
  ASSERT_TRUE(cache->Add(u"b", Variant(u"value b"), 2000));
  wait_msecs(1000);
  EXPECT_EQ(cache->Get(u"a", Variant(u"default")).to_string(), u"value a");  // the lease is not yet over
  wait_msecs(500);
  EXPECT_EQ(cache->Get(u"a", Variant(u"default")).to_string(), u"default");
  // The read made it inactive: it stays so, even on a clock put back.
  clock_->set_boot_msecs(clock_->boot_msecs() - 1000);
  EXPECT_EQ(cache->Get(u"a", Variant(u"default")).to_string(), u"default");
  wait_msecs(1000);
  EXPECT_TRUE(cache->Exists(u"a"));
  EXPECT_EQ(cache->Items(u"a").to_string(), u"value a");
  EXPECT_EQ(cache->Count(), 2u);

  pass();
  EXPECT_FALSE(cache->Exists(u"a"));
  EXPECT_TRUE(cache->Items(u"a").is_null());
  EXPECT_EQ(cache->Items(u"b").to_string(), u"value b");  // 1500 ms of its 2000

  // A pass removes an entry past its lease that nobody read.
  wait_msecs(600);
  pass();
  EXPECT_EQ(cache->Count(), 0u);

  // A new Add renews an inactive entry.
  ASSERT_TRUE(cache->Add(u"a", Variant(u"first"), 1000));
  wait_msecs(1500);
  EXPECT_TRUE(cache->Get(u"a", Variant()).is_empty());
  ASSERT_TRUE(cache->Add(u"a", Variant(u"second"), 1000));
  EXPECT_EQ(cache->Get(u"a", Variant()).to_string(), u"second");
}

TEST_F(ObjectCacheTest, LeaseZeroNeverExpires) {
  std::unique_ptr<TvxCache> cache = make_cache(10);
  ASSERT_TRUE(cache->Add(u"a", Variant(int32_t{7}), 0));
  wait_msecs(kWrapMsecs + 500);
  pass();
  EXPECT_EQ(cache->Get(u"a", Variant(int32_t{0})).to_int32(), 7);
  wait_msecs(kWrapMsecs);
  pass();
  EXPECT_TRUE(cache->Exists(u"a"));
}

TEST_F(ObjectCacheTest, APersistentCacheKeepsEntriesPastTheirLeaseUntilSwitchedBack) {
  std::unique_ptr<TvxCache> cache = make_cache(10);
  cache->SetPersistent(true);
  ASSERT_TRUE(cache->Add(u"a", Variant(u"kept"), 1000));
  ASSERT_TRUE(cache->Add(u"b", Variant(u"kept too"), 1000));
  // Longer than the 32-bit tick counter covers: the age is 2^32 + 500, not 500.
  wait_msecs(kWrapMsecs + 500);
  EXPECT_EQ(cache->Get(u"a", Variant(u"default")).to_string(), u"kept");
  pass();
  EXPECT_EQ(cache->Count(), 2u);

  cache->SetPersistent(false);
  EXPECT_FALSE(cache->Persistent());
  EXPECT_EQ(cache->Get(u"a", Variant(u"default")).to_string(), u"default");
  pass();
  EXPECT_EQ(cache->Count(), 0u);

  // Eviction applies to a persistent cache as well.
  cache->SetPersistent(true);
  cache->SetSize(1);
  ASSERT_TRUE(cache->Add(u"a", Variant(u"1"), 0));
  wait_msecs(10);
  ASSERT_TRUE(cache->Add(u"b", Variant(u"2"), 0));
  EXPECT_EQ(cache_keys_present(*cache), "b");
}

TEST_F(ObjectCacheTest, ItemsDeleteAndEmptyKeys) {
  std::unique_ptr<TvxCache> cache = make_cache(10);
  cache->SetItems(u"missing", Variant(u"x"));
  EXPECT_FALSE(cache->Exists(u"missing"));
  EXPECT_TRUE(cache->Items(u"missing").is_null());
  EXPECT_EQ(cache->Count(), 0u);

  // Writing Items replaces the value only: the lease still counts from the Add.
  ASSERT_TRUE(cache->Add(u"a", Variant(u"old"), 1000));
  wait_msecs(600);
  cache->SetItems(u"a", Variant(u"new"));
  EXPECT_EQ(cache->Get(u"a", Variant()).to_string(), u"new");
  wait_msecs(500);
  EXPECT_TRUE(cache->Get(u"a", Variant()).is_empty());

  // Keys are compared exactly.
  EXPECT_FALSE(cache->Exists(u"A"));
  EXPECT_FALSE(cache->Delete(u"A"));

  EXPECT_FALSE(cache->Add(u"", Variant(u"x"), 0));
  EXPECT_FALSE(cache->Delete(u""));
  EXPECT_TRUE(cache->Get(u"", Variant(u"default")).to_string() == u"default");
  EXPECT_TRUE(cache->Delete(u"a"));
  EXPECT_FALSE(cache->Delete(u"a"));
  EXPECT_EQ(cache->Count(), 0u);

  ASSERT_TRUE(cache->Add(u"a", Variant(u"1"), 0));
  ASSERT_TRUE(cache->Add(u"b", Variant(u"2"), 0));
  cache->Clear();
  EXPECT_EQ(cache->Count(), 0u);
  EXPECT_EQ(cache_keys_present(*cache), "");
}

TEST(ObjectCacheLifetime, DestroyingReturnsAtOnceWithOrWithoutARunningThread) {
  using SteadyClock = std::chrono::steady_clock;
  // The program's form: its thread waits 10 s between passes.
  const auto idle_start = SteadyClock::now();
  { TvxCache never_used(5); }
  const auto waiting_start = SteadyClock::now();
  {
    TvxCache cache(5);
    ASSERT_TRUE(cache.Add(u"a", Variant(u"x"), 0));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the thread is in its wait now
  }
  const auto end = SteadyClock::now();
  EXPECT_LT(waiting_start - idle_start, std::chrono::seconds(5));
  EXPECT_LT(end - waiting_start, std::chrono::seconds(5)) << "the destructor sat out the 10 s wait";
}

// Readers, writers and expiry passes at once (the case ThreadSanitizer
// checks): every read gives the default or the value written for its key.
TEST(ObjectCacheThreads, ConcurrentReadersWritersAndPassesKeepEachValueWithItsKey) {
  auto ticks = std::make_shared<DrivenCheckTicks>();
  TvxCache cache(16, ticks);
  constexpr int kKeys = 24;
  auto key_of = [](int i) { return u"key" + std::u16string(1, static_cast<char16_t>(u'a' + i)); };
  ASSERT_TRUE(cache.Add(key_of(0), Variant(key_of(0)), 0));
  std::atomic<int> mismatches{0};
  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 2000; ++round) {
        const std::u16string key = key_of((round * 7 + t * 5) % kKeys);
        switch ((round + t) % 6) {
          case 0:
            cache.Add(key, Variant(key), static_cast<uint32_t>(round % 3));
            break;
          case 1:
            cache.Delete(key);
            break;
          case 2: {
            const Variant value = cache.Items(key);
            if (!value.is_null() && value.to_string().rfind(key, 0) != 0) ++mismatches;
            break;
          }
          case 3:
            cache.SetItems(key, Variant(key + u"*"));
            break;
          default: {
            const Variant value = cache.Get(key, Variant());
            if (!value.is_empty() && value.to_string().rfind(key, 0) != 0) ++mismatches;
            if (cache.Count() > static_cast<uint32_t>(kKeys)) ++mismatches;
          }
        }
        if (round % 500 == 0) cache.SetPersistent(round % 1000 == 0);
      }
    });
  }
  std::thread passes([&] {
    while (!stop.load()) ticks->drive(1);
  });
  for (std::thread& thread : threads) thread.join();
  stop.store(true);
  passes.join();
  EXPECT_EQ(mismatches.load(), 0);
}

}  // namespace
