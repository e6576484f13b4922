/*
 * Exercises the read-write lock with real threads: nested reads against a waiting writer, re-entry
 * by the thread that holds the write side, refusal of a read-to-write upgrade, and exclusion under
 * load. The ordering test goes on only once WaitingWriters() shows the writer queued. Results that
 * threads share are read without a lock only after those threads are joined.
 */
#include "platform/sysutils/multi_read_sync.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/rtl/exception.h"

namespace {

// Polls with no time limit, so a writer that never queues hangs the test rather than failing it.
void wait_for_waiting_writer(TMultiReadExclusiveWriteSynchronizer& lock) {
  while (lock.WaitingWriters() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// A reader that reads again while a writer waits gets in at once; a new
// reader waits behind the writer.
TEST(TMultiReadExclusiveWriteSynchronizer, NestedReadPassesAWaitingWriterANewReaderDoesNot) {
  TMultiReadExclusiveWriteSynchronizer lock;
  std::mutex order_mutex;
  std::vector<std::string> order;
  auto note = [&](const char* what) {
    std::lock_guard guard(order_mutex);
    order.push_back(what);
  };

  lock.BeginRead();
  std::thread writer([&] {
    lock.BeginWrite();
    note("write");
    lock.EndWrite();
  });
  wait_for_waiting_writer(lock);

  lock.BeginRead();  // would deadlock if nested reads queued behind the writer
  note("nested read");

  std::atomic<bool> reader_started{false};
  std::thread reader([&] {
    reader_started = true;
    lock.BeginRead();
    note("new read");
    lock.EndRead();
  });
  while (!reader_started) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // The flag is raised before BeginRead and shows only that the thread runs. The pause gives it
  // time to reach the lock and, if wrongly let in, to leave its note.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  {
    std::lock_guard guard(order_mutex);
    EXPECT_EQ(order, (std::vector<std::string>{"nested read"})) << "the new reader passed the waiting writer";
  }
  // Two releases balance this thread's two reads; the writer can enter only after the second.
  lock.EndRead();
  lock.EndRead();
  writer.join();
  reader.join();
  EXPECT_EQ(order, (std::vector<std::string>{"nested read", "write", "new read"}));
}

TEST(TMultiReadExclusiveWriteSynchronizer, WriterTakesBothSidesAgainAndReleasesFully) {
  TMultiReadExclusiveWriteSynchronizer lock;
  lock.BeginWrite();
  lock.BeginWrite();
  lock.BeginRead();
  lock.EndRead();
  lock.EndWrite();
  lock.EndWrite();
  // A second thread is needed because the first could re-enter a lock it still held. A leftover
  // hold would make this thread block and the join hang.
  std::thread other([&] {
    lock.BeginWrite();
    lock.EndWrite();
    lock.BeginRead();
    lock.EndRead();
  });
  other.join();
}

TEST(TMultiReadExclusiveWriteSynchronizer, ReaderAskingForTheWriteSideRaises) {
  TMultiReadExclusiveWriteSynchronizer lock;
  lock.BeginRead();
  try {
    lock.BeginWrite();
    ADD_FAILURE() << "no exception";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "a reader cannot take the write side of the lock");
  }
  // The refused BeginWrite must leave the read hold as it was, so one EndRead balances it.
  lock.EndRead();
  lock.BeginWrite();  // free again
  lock.EndWrite();
}

// Writers exclude readers and each other: a value written in two halves is
// never seen half written.
TEST(TMultiReadExclusiveWriteSynchronizer, WritersExcludeReadersAndEachOther) {
  TMultiReadExclusiveWriteSynchronizer lock;
  int a = 0, b = 0;
  std::atomic<int> torn{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 2000; ++i) {
        // In 2000 consecutive values of i + t every fourth is a multiple of 4, so each thread
        // writes 500 times and six threads give 3000.
        if ((i + t) % 4 == 0) {
          lock.BeginWrite();
          ++a;
          // Yielding between the halves invites other threads in just while a and b differ.
          std::this_thread::yield();
          ++b;
          lock.EndWrite();
        } else {
          lock.BeginRead();
          lock.BeginRead();
          if (a != b) ++torn;
          lock.EndRead();
          lock.EndRead();
        }
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(torn.load(), 0);
  EXPECT_EQ(a, 3000);
  EXPECT_EQ(b, a);
}

}  // namespace
