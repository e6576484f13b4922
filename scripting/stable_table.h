// vx::StableTable: an append-only table whose entries never move. One
// writer at a time appends (the owner's write lock serialises appends);
// any thread reads the entries below the published count without a lock,
// because an entry is complete before the count that shows it is stored.
// Used by the script store for its script and scheme entries.
#pragma once

#include <atomic>
#include <bit>
#include <cstddef>
#include <memory>

namespace vx {

template <class T>
class StableTable {
 public:
  StableTable() = default;
  StableTable(const StableTable&) = delete;
  StableTable& operator=(const StableTable&) = delete;

  // The published number of entries.
  size_t size() const { return count_.load(std::memory_order_acquire); }

  // The entry at `index` (below size()).
  T& operator[](size_t index) const {
    const size_t v = index + kFirstChunk;
    const int chunk = std::bit_width(v) - 1 - kFirstChunkBits;
    return chunks_[chunk][v - (size_t{1} << (chunk + kFirstChunkBits))];
  }

  // Makes a new entry, lets `fill` set it up and then publishes it; the
  // caller is the only appender at the time. Returns its index.
  template <class Fill>
  size_t append(Fill fill) {
    const size_t index = count_.load(std::memory_order_relaxed);
    const size_t v = index + kFirstChunk;
    const int chunk = std::bit_width(v) - 1 - kFirstChunkBits;
    if (!chunks_[chunk]) chunks_[chunk] = std::make_unique<T[]>(size_t{1} << (chunk + kFirstChunkBits));
    fill((*this)[index]);
    count_.store(index + 1, std::memory_order_release);
    return index;
  }

 private:
  static constexpr int kFirstChunkBits = 4;  // chunk k holds 16 << k entries
  static constexpr size_t kFirstChunk = size_t{1} << kFirstChunkBits;
  static constexpr int kChunks = 48;

  std::unique_ptr<T[]> chunks_[kChunks];
  std::atomic<size_t> count_{0};
};

}  // namespace vx
