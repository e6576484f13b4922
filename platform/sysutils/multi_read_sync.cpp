#include "platform/sysutils/multi_read_sync.h"

#include <atomic>
#include <unordered_map>

#include "platform/rtl/exception.h"

namespace {

std::atomic<uint64_t> next_lock_id{1};

// Read holds of the calling thread per lock, keyed by the lock's id (never
// reused, so a lock made at the address of a freed one starts at zero).
std::unordered_map<uint64_t, int>& reads_of_this_thread() {
  thread_local std::unordered_map<uint64_t, int> reads;
  return reads;
}

}  // namespace

TMultiReadExclusiveWriteSynchronizer::TMultiReadExclusiveWriteSynchronizer() : id_(next_lock_id++) {}

TMultiReadExclusiveWriteSynchronizer::~TMultiReadExclusiveWriteSynchronizer() = default;

int& TMultiReadExclusiveWriteSynchronizer::thread_reads() { return reads_of_this_thread()[id_]; }

void TMultiReadExclusiveWriteSynchronizer::BeginRead() {
  int& mine = thread_reads();
  std::unique_lock lock(mutex_);
  // A nested read and the writer's read never wait.
  if (mine == 0 && writer_ != std::this_thread::get_id())
    changed_.wait(lock, [&] { return writer_ == std::thread::id() && waiting_writers_ == 0; });
  ++readers_;
  ++mine;
}

void TMultiReadExclusiveWriteSynchronizer::EndRead() {
  auto& reads = reads_of_this_thread();
  auto mine = reads.find(id_);
  if (mine == reads.end()) return;  // unpaired: ignored
  std::lock_guard lock(mutex_);
  if (--mine->second == 0) reads.erase(mine);
  if (--readers_ == 0) changed_.notify_all();
}

void TMultiReadExclusiveWriteSynchronizer::BeginWrite() {
  const auto& reads = reads_of_this_thread();
  const bool reading = reads.find(id_) != reads.end();
  std::unique_lock lock(mutex_);
  if (writer_ == std::this_thread::get_id()) {
    ++write_depth_;
    return;
  }
  if (reading) throw Exception("a reader cannot take the write side of the lock");
  ++waiting_writers_;
  changed_.wait(lock, [&] { return writer_ == std::thread::id() && readers_ == 0; });
  --waiting_writers_;
  writer_ = std::this_thread::get_id();
  write_depth_ = 1;
}

void TMultiReadExclusiveWriteSynchronizer::EndWrite() {
  std::lock_guard lock(mutex_);
  if (writer_ != std::this_thread::get_id()) return;  // unpaired: ignored
  if (--write_depth_ == 0) {
    writer_ = std::thread::id();
    changed_.notify_all();
  }
}

int TMultiReadExclusiveWriteSynchronizer::WaitingWriters() {
  std::lock_guard lock(mutex_);
  return waiting_writers_;
}
