// TvxCache: a keyed in-memory cache from texts to variant values, with a
// lease per entry, a maximum number of entries (a full cache evicts the
// entry used least recently) and an expiry thread that removes expired and
// deactivated entries every 10 seconds. The community-network client keeps
// its help cache in one. Internally locked (one reader-writer lock); every
// member is safe on any thread.
//
// Times are 64-bit milliseconds of the tick of the process's clock
// (vx::installed_clock()'s boot_msecs, else the system's steady clock), so
// ages stay right however long an entry lies untouched.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <shared_mutex>
#include <string>

#include "platform/classes/object.h"
#include "platform/variant/variant.h"
#include "runtime/object_dictionary.h"

namespace vx {
class CheckTickSource;
}

// One entry. TimeStamp, LeaseTime and Value change only under the cache's
// write lock; LastAccess and Active also under its read lock, by Get.
class TvxCacheObject : public TObject {
 public:
  uint64_t TimeStamp = 0;               // the last Add of the key; the lease counts from here
  uint32_t LeaseTime = 0;               // milliseconds; 0: never expires
  std::atomic<uint64_t> LastAccess{0};  // the last Add or successful Get
  Variant Value;
  std::atomic<bool> Active{false};  // false once a Get found the lease run out
};

class TvxCache : public TObject {
 public:
  // The wait of the expiry thread between two passes.
  static constexpr uint32_t kExpiryPassMsecs = 10000;

  // A cache of at most ACapacity entries; its expiry thread starts with the
  // first Add and waits kExpiryPassMsecs before each pass.
  explicit TvxCache(int32_t ACapacity);
  // The same with the thread's waits taken from PassTicks: one pass per
  // tick (tests drive them with vx::DrivenCheckTicks).
  TvxCache(int32_t ACapacity, std::shared_ptr<vx::CheckTickSource> PassTicks);
  // Stops the expiry thread (its wait ends at once) and frees every entry.
  ~TvxCache() override;
  TvxCache(const TvxCache&) = delete;
  TvxCache& operator=(const TvxCache&) = delete;

  // Stores a copy of Value under Key with a fresh lease (LeaseTime ms, 0 for
  // ever). A cache holding Size entries or more first evicts the entry
  // untouched the longest (the first in key order among equals; none when
  // every entry was touched this millisecond), which may be Key itself.
  // False only for the empty key.
  bool Add(const std::u16string& Key, const Variant& Value, uint32_t LeaseTime);
  // A copy of the value of Key, or Default when Key is missing, inactive
  // or (unless the cache is persistent) past its lease; an entry found past
  // its lease becomes inactive and gives Default from then on.
  Variant Get(const std::u16string& Key, const Variant& Default);
  // False for an empty or unknown key.
  bool Delete(const std::u16string& Key);
  // Whether Key is present, active or not.
  bool Exists(const std::u16string& Key) const;
  void Clear();

  // The maximum number of entries, effective for the next Add.
  uint32_t Size() const { return FSize.load(std::memory_order_relaxed); }
  void SetSize(uint32_t Value) { FSize.store(Value, std::memory_order_relaxed); }
  uint32_t Count() const;
  // A persistent cache neither expires entries in Get nor runs expiry
  // passes; eviction still applies.
  bool Persistent() const { return FPersistent.load(std::memory_order_relaxed); }
  void SetPersistent(bool Value);

  // The value of a present key whatever its lease and flag, without
  // touching it; Null for a missing key.
  Variant Items(const std::u16string& Item) const;
  // Replaces the value of a present key, leaving its times and flag; a
  // missing key is not added.
  void SetItems(const std::u16string& Item, const Variant& Value);

 private:
  class TvxHelperThread;
  // The entries: the program's object dictionary, owning them, with its
  // look-up in place (readers touch no reference counts).
  class TvxCacheEntries : public TvxObjectDictionary<TvxCacheObject> {
   public:
    using TvxObjectDictionary<TvxCacheObject>::TvxObjectDictionary;
    using TvxObjectDictionary<TvxCacheObject>::FindOwned;
  };

  void evict_least_recent(uint64_t now);

  TvxCacheEntries FCache;
  mutable std::shared_mutex FLock;
  std::unique_ptr<TvxHelperThread> FHelperThread;
  std::atomic<uint32_t> FSize;
  std::atomic<bool> FPersistent{false};
};
