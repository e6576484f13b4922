// TvxCache: see object_cache.h.
#include "daemon/object_cache.h"

#include <pthread.h>
#include <sched.h>

#include <chrono>
#include <exception>
#include <mutex>
#include <stop_token>
#include <thread>
#include <utility>
#include <vector>

#include "platform/datetime/clock.h"
#include "queue/queue_check_thread.h"

namespace {

// Milliseconds of the steady tick of the process's clock, 64 bits wide.
uint64_t cache_clock_msecs() {
  if (const std::shared_ptr<const vx::Clock> clock = vx::installed_clock()) return clock->boot_msecs();
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
}

// The age of a stamp; 0 for a stamp after `now` (a clock a test put back).
uint64_t cache_entry_age(uint64_t now, uint64_t stamp) { return now > stamp ? now - stamp : 0; }

bool cache_lease_over(const TvxCacheObject& entry, uint64_t now) {
  return entry.LeaseTime != 0 && cache_entry_age(now, entry.TimeStamp) > entry.LeaseTime;
}

}  // namespace

// The expiry thread: waits for a tick, then (unless its copy of the
// persistent flag is set) removes under the write lock every inactive
// entry and every entry past its lease; again until it is asked to stop.
// Started once, by the first Add; the destructor stops and joins it.
class TvxCache::TvxHelperThread {
 public:
  TvxHelperThread(TvxObjectDictionary<TvxCacheObject>& Cache, std::shared_mutex& Lock,
                  std::shared_ptr<vx::CheckTickSource> Ticks)
      : FCache(Cache), FLock(Lock), ticks_(std::move(Ticks)) {}
  ~TvxHelperThread() {
    thread_.request_stop();
    if (thread_.joinable()) thread_.join();
  }
  TvxHelperThread(const TvxHelperThread&) = delete;
  TvxHelperThread& operator=(const TvxHelperThread&) = delete;

  // Under the cache's write lock.
  bool Started() const { return thread_.joinable(); }
  void Start() {
    thread_ = std::jthread([this](std::stop_token stop) { Execute(stop); });
  }

  std::atomic<bool> FPersistent{false};

 private:
  void Execute(std::stop_token stop) {
    // Lower than normal priority: a scheduling hint, the thread runs as a batch job.
    sched_param param{};
    pthread_setschedparam(pthread_self(), SCHED_BATCH, &param);
    while (ticks_->next_tick(stop)) {
      if (FPersistent.load(std::memory_order_relaxed)) continue;
      try {
        ExpiryPass();
      } catch (const std::exception&) {
        // Only the pass's lists can fail (memory): the entries stay as they
        // were and the next tick tries again.
      }
    }
  }

  void ExpiryPass() {
    std::unique_lock<std::shared_mutex> lock(FLock);
    const uint64_t now = cache_clock_msecs();
    const std::vector<std::u16string> keys = FCache.Keys();
    const std::vector<std::shared_ptr<TvxCacheObject>> entries = FCache.Values();
    std::vector<const std::u16string*> expired;
    for (size_t i = 0; i < keys.size(); ++i)
      if (!entries[i]->Active.load(std::memory_order_relaxed) || cache_lease_over(*entries[i], now))
        expired.push_back(&keys[i]);
    for (const std::u16string* key : expired) FCache.Remove(*key);
  }

  TvxObjectDictionary<TvxCacheObject>& FCache;
  std::shared_mutex& FLock;
  std::shared_ptr<vx::CheckTickSource> ticks_;
  std::jthread thread_;
};

TvxCache::TvxCache(int32_t ACapacity) : TvxCache(ACapacity, std::make_shared<vx::TimedCheckTicks>(kExpiryPassMsecs)) {}

TvxCache::TvxCache(int32_t ACapacity, std::shared_ptr<vx::CheckTickSource> PassTicks)
    : FCache(ACapacity, true),
      FHelperThread(std::make_unique<TvxHelperThread>(FCache, FLock, std::move(PassTicks))),
      FSize(static_cast<uint32_t>(ACapacity)) {}

TvxCache::~TvxCache() { FHelperThread.reset(); }

void TvxCache::evict_least_recent(uint64_t now) {
  const std::vector<std::u16string> keys = FCache.Keys();
  const std::vector<std::shared_ptr<TvxCacheObject>> entries = FCache.Values();
  uint64_t oldest = 0;
  const std::u16string* victim = nullptr;
  for (size_t i = 0; i < keys.size(); ++i) {
    const uint64_t age = cache_entry_age(now, entries[i]->LastAccess.load(std::memory_order_relaxed));
    if (age > oldest) {
      oldest = age;
      victim = &keys[i];
    }
  }
  if (victim != nullptr) FCache.Remove(*victim);
}

bool TvxCache::Add(const std::u16string& Key, const Variant& Value, uint32_t LeaseTime) {
  if (Key.empty()) return false;
  std::unique_lock<std::shared_mutex> lock(FLock);
  const uint64_t now = cache_clock_msecs();
  if (static_cast<uint32_t>(FCache.Count()) >= Size()) evict_least_recent(now);
  TvxCacheObject* entry = FCache.FindOwned(Key);
  if (entry == nullptr) {
    auto added = std::make_shared<TvxCacheObject>();
    entry = added.get();
    FCache.Add(Key, std::move(added));
  }
  entry->TimeStamp = now;
  entry->LastAccess.store(now, std::memory_order_relaxed);
  entry->LeaseTime = LeaseTime;
  entry->Value = Value;
  entry->Active.store(true, std::memory_order_relaxed);
  if (!FHelperThread->Started()) FHelperThread->Start();
  return true;
}

// The readers look entries up in place: no reference counts touched, so
// readers on other processors do not write to each other's entries.
Variant TvxCache::Get(const std::u16string& Key, const Variant& Default) {
  const uint64_t now = cache_clock_msecs();
  std::shared_lock<std::shared_mutex> lock(FLock);
  TvxCacheObject* entry = FCache.FindOwned(Key);
  if (entry == nullptr || !entry->Active.load(std::memory_order_relaxed)) return Default;
  if (!Persistent() && cache_lease_over(*entry, now)) {
    entry->Active.store(false, std::memory_order_relaxed);
    return Default;
  }
  // A stamp that is already right is not written again.
  if (entry->LastAccess.load(std::memory_order_relaxed) != now) entry->LastAccess.store(now, std::memory_order_relaxed);
  return entry->Value;
}

bool TvxCache::Delete(const std::u16string& Key) {
  if (Key.empty()) return false;
  std::unique_lock<std::shared_mutex> lock(FLock);
  if (!FCache.ContainsKey(Key)) return false;
  FCache.Remove(Key);
  return true;
}

bool TvxCache::Exists(const std::u16string& Key) const {
  std::shared_lock<std::shared_mutex> lock(FLock);
  return FCache.ContainsKey(Key);
}

void TvxCache::Clear() {
  std::unique_lock<std::shared_mutex> lock(FLock);
  FCache.Clear();
}

uint32_t TvxCache::Count() const {
  std::shared_lock<std::shared_mutex> lock(FLock);
  return static_cast<uint32_t>(FCache.Count());
}

void TvxCache::SetPersistent(bool Value) {
  FPersistent.store(Value, std::memory_order_relaxed);
  FHelperThread->FPersistent.store(Value, std::memory_order_relaxed);
}

Variant TvxCache::Items(const std::u16string& Item) const {
  std::shared_lock<std::shared_mutex> lock(FLock);
  const TvxCacheObject* entry = FCache.FindOwned(Item);
  return entry == nullptr ? Variant::Null() : entry->Value;
}

void TvxCache::SetItems(const std::u16string& Item, const Variant& Value) {
  std::unique_lock<std::shared_mutex> lock(FLock);
  if (TvxCacheObject* entry = FCache.FindOwned(Item)) entry->Value = Value;
}
