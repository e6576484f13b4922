// TMultiReadExclusiveWriteSynchronizer: the class library's multi-reader
// single-writer lock. Any number of threads read at once; a writer waits
// until the readers are gone and has the lock alone. Waiting writers come
// before new readers, except that a thread already reading may read again
// (nested reads never wait, so they cannot deadlock against a waiting
// writer). The writer may take the write side again and the read side as
// well. A reader that asks for the write side raises instead of
// deadlocking. Used by the script store's tables. Internally locked; each
// Begin is paired with its End on the same thread.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

class TMultiReadExclusiveWriteSynchronizer {
 public:
  TMultiReadExclusiveWriteSynchronizer();
  ~TMultiReadExclusiveWriteSynchronizer();
  TMultiReadExclusiveWriteSynchronizer(const TMultiReadExclusiveWriteSynchronizer&) = delete;
  TMultiReadExclusiveWriteSynchronizer& operator=(const TMultiReadExclusiveWriteSynchronizer&) = delete;

  void BeginRead();
  void EndRead();
  // Raises Exception "a reader cannot take the write side of the lock" for
  // a thread that holds the read side without the write side.
  void BeginWrite();
  void EndWrite();

  // Threads waiting for the write side (tests see that a writer waits).
  int WaitingWriters();

 private:
  int& thread_reads();

  const uint64_t id_;  // the key of this lock in each thread's read counts
  std::mutex mutex_;
  std::condition_variable changed_;
  int readers_ = 0;          // read holds of all threads, the writer's included
  int waiting_writers_ = 0;
  std::thread::id writer_;   // the writing thread, none when free
  int write_depth_ = 0;
};

// Scoped holds of either side.
class TReadLockHold {
 public:
  explicit TReadLockHold(TMultiReadExclusiveWriteSynchronizer& lock) : lock_(lock) { lock_.BeginRead(); }
  ~TReadLockHold() { lock_.EndRead(); }
  TReadLockHold(const TReadLockHold&) = delete;
  TReadLockHold& operator=(const TReadLockHold&) = delete;

 private:
  TMultiReadExclusiveWriteSynchronizer& lock_;
};

class TWriteLockHold {
 public:
  explicit TWriteLockHold(TMultiReadExclusiveWriteSynchronizer& lock) : lock_(lock) { lock_.BeginWrite(); }
  ~TWriteLockHold() { lock_.EndWrite(); }
  TWriteLockHold(const TWriteLockHold&) = delete;
  TWriteLockHold& operator=(const TWriteLockHold&) = delete;

 private:
  TMultiReadExclusiveWriteSynchronizer& lock_;
};
