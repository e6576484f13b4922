// The keyed object cache: four threads doing 90 % Get and 10 % Add on
// 1,000 keys of a cache of capacity 2,000 (no eviction), beside the same
// workload on a std::unordered_map of the same keys and values behind a
// std::shared_mutex. Beside them, one thread adding new keys to a full
// cache of 1,000 entries: each Add evicts, walking every key.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "bench/peer_ratio.h"
#include "daemon/object_cache.h"
#include "platform/variant/variant.h"

namespace {

constexpr int kKeys = 1000;

const std::vector<std::u16string>& bench_keys() {
  static const std::vector<std::u16string> keys = [] {
    std::vector<std::u16string> made;
    for (int i = 0; i < kKeys; ++i) {
      const std::string text = "VXQRY query number " + std::to_string(i);
      made.emplace_back(text.begin(), text.end());
    }
    return made;
  }();
  return keys;
}

Variant bench_value(int i) {
  const std::string text = "answer body " + std::to_string(i);
  return Variant(std::u16string(text.begin(), text.end()));
}

// The same pseudo-random sequence of keys and operations for both: every
// tenth operation an Add.
struct OperationSequence {
  explicit OperationSequence(int thread) : state(0x9E3779B9u * static_cast<uint32_t>(thread + 1)) {}
  uint32_t next() {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  }
  uint32_t state;
};

// The std::unordered_map peer with the cache's Add and Get.
class MapPeer {
 public:
  void Add(const std::u16string& key, const Variant& value) {
    std::unique_lock<std::shared_mutex> lock(lock_);
    map_.insert_or_assign(key, value);
  }
  Variant Get(const std::u16string& key, const Variant& fallback) {
    std::shared_lock<std::shared_mutex> lock(lock_);
    const auto found = map_.find(key);
    return found == map_.end() ? fallback : found->second;
  }

 private:
  std::shared_mutex lock_;
  std::unordered_map<std::u16string, Variant> map_;
};

std::unique_ptr<TvxCache> shared_cache;
std::unique_ptr<MapPeer> shared_map;

template <class Store>
void run_mixed(benchmark::State& state, Store& store) {
  const std::vector<std::u16string>& keys = bench_keys();
  const Variant fallback;
  OperationSequence sequence(state.thread_index());
  int64_t found = 0;
  for (auto _ : state) {
    const uint32_t r = sequence.next();
    const int key = static_cast<int>(r % kKeys);
    if ((r >> 12) % 10 == 0) {
      store.Add(keys[key], bench_value(key));
    } else {
      found += store.Get(keys[key], fallback).is_empty() ? 0 : 1;
    }
  }
  benchmark::DoNotOptimize(found);
  state.SetItemsProcessed(state.iterations());
}

void BM_CacheMixed(benchmark::State& state) {
  if (state.thread_index() == 0) {
    shared_cache = std::make_unique<TvxCache>(2000);
    for (int i = 0; i < kKeys; ++i) shared_cache->Add(bench_keys()[i], bench_value(i), 0);
  }
  // Made by thread 0 before the loop's start, which every thread waits for.
  struct Adapter {
    void Add(const std::u16string& key, const Variant& value) { shared_cache->Add(key, value, 0); }
    Variant Get(const std::u16string& key, const Variant& fallback) { return shared_cache->Get(key, fallback); }
  } adapter;
  run_mixed(state, adapter);
  if (state.thread_index() == 0) {
    if (shared_cache->Count() != kKeys) state.SkipWithError("the cache evicted");
    shared_cache.reset();
  }
}
BENCHMARK(BM_CacheMixed)->Threads(4)->UseRealTime();

void BM_UnorderedMapMixed(benchmark::State& state) {
  if (state.thread_index() == 0) {
    shared_map = std::make_unique<MapPeer>();
    for (int i = 0; i < kKeys; ++i) shared_map->Add(bench_keys()[i], bench_value(i));
  }
  // Made by thread 0 before the loop's start, which every thread waits for.
  struct Adapter {
    void Add(const std::u16string& key, const Variant& value) { shared_map->Add(key, value); }
    Variant Get(const std::u16string& key, const Variant& fallback) { return shared_map->Get(key, fallback); }
  } adapter;
  run_mixed(state, adapter);
  if (state.thread_index() == 0) shared_map.reset();
}
BENCHMARK(BM_UnorderedMapMixed)->Threads(4)->UseRealTime();

void BM_CacheAddOnFullCache(benchmark::State& state) {
  TvxCache cache(kKeys);
  for (int i = 0; i < kKeys; ++i) cache.Add(bench_keys()[i], bench_value(i), 0);
  // Entries of this millisecond have age 0 and are never evicted.
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  const Variant value = bench_value(0);
  int64_t n = 0;
  for (auto _ : state) {
    const std::string text = "new key " + std::to_string(n++);
    cache.Add(std::u16string(text.begin(), text.end()), value, 0);
  }
  if (cache.Count() > static_cast<uint32_t>(kKeys) + 1000) state.SkipWithError("the cache grew without evicting");
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CacheAddOnFullCache);

}  // namespace

VX_BENCH_PEER(BM_CacheMixed, BM_UnorderedMapMixed);
VX_BENCH_NO_PEER(BM_CacheAddOnFullCache, "eviction on a full cache: the plain map does not evict");
VX_BENCH_MAIN_WITH_RATIOS()
