/*
 * Exercises the document-lock table and the stack-id counter of the TULM manager on each database
 * engine. The lock tests drive the manager through its public calls and judge the result by table
 * snapshots, with time moved by the fixture's clock instead of waiting. The stack-id tests also
 * compare the returned ids with the counter kept in the configuration store, including a failed
 * write and parallel callers.
 */
#include <gtest/gtest.h>

#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/rtl/exception.h"
#include "testing/basic_test_util.h"
#include "tulm/tulm_manager_test_util.h"

namespace vx::test {
namespace {

using TackLocks = TulmManagerTest;

// Builds ids such as "T7" from a prefix and a number, so an entry's index can be told from its id.
TIdType numbered(const char* prefix, int n) { return TIdType(std::string(prefix) + std::to_string(n)); }

TEST_P(TackLocks, TableGrowsByDoublingAndRefusesASecondLock) {
  std::unique_ptr<TvxTULMManager> m = manager();
  for (int i = 0; i < 100; ++i) ASSERT_TRUE(m->LockTack("Q", numbered("T", i), numbered("S", i)));
  // Doubling up from an empty table would go from 64 to 128, so exactly 100 entries show that the
  // manager does not start with an empty table.
  EXPECT_EQ(m->TackLockSnapshot().size(), 100u);
  EXPECT_TRUE(m->LockTack("Q", "T100", "S100"));
  TvxTackLocks locks = m->TackLockSnapshot();
  ASSERT_EQ(locks.size(), 200u);
  // Index 100 is the first of the new half; the entry behind it is still free.
  EXPECT_TRUE(locks[100].Active);
  EXPECT_EQ(locks[100].TackId, TIdType("T100"));
  EXPECT_FALSE(locks[101].Active);

  // Locked already: refused for another session and for the holder alike.
  EXPECT_FALSE(m->LockTack("Q2", "T5", "OTHER"));
  EXPECT_FALSE(m->LockTack("Q", "T5", "S5"));
  // A released entry is reused, lowest first.
  m->UnlockTack("T7");
  m->UnlockTack("T3");
  m->UnlockTack("unknown");
  EXPECT_TRUE(m->LockTack("Q", "NEW", "S"));
  locks = m->TackLockSnapshot();
  EXPECT_EQ(locks[3].TackId, TIdType("NEW"));
  EXPECT_FALSE(locks[7].Active);
  EXPECT_EQ(locks[7].SessionId, TIdType());
}

// A session's operations reach its lowest entry only.
TEST_P(TackLocks, SessionOperationsTouchTheLowestEntryOnly) {
  std::unique_ptr<TvxTULMManager> m = manager();
  ASSERT_TRUE(m->LockTack("Q", "T1", "S"));
  ASSERT_TRUE(m->LockTack("Q", "T2", "S"));
  // Both locks are taken at the same clock time, so one start value serves for the two comparisons
  // below.
  const uint64_t locked_at = m->TackLockSnapshot()[0].HeartBeat;
  clock_->advance_msecs(5000);
  m->UpdateTackLock("S");
  TvxTackLocks locks = m->TackLockSnapshot();
  EXPECT_EQ(locks[0].HeartBeat, locked_at + 5000);
  EXPECT_EQ(locks[1].HeartBeat, locked_at);
  m->UnlockSessionTacks("S");
  locks = m->TackLockSnapshot();
  EXPECT_FALSE(locks[0].Active);
  EXPECT_TRUE(locks[1].Active);
  EXPECT_EQ(locks[1].TackId, TIdType("T2"));
}

// A lock expires when its heartbeat is more than 20 minutes old: one per
// check, the lowest first, with a warning line.
TEST_P(TackLocks, ExpiredLocksAreReleasedOnePerCheck) {
  std::unique_ptr<TvxTULMManager> m = manager();
  std::unique_ptr<TvxConsoleTools> tools = log_target();
  m->ConsoleTools = tools.get();
  ASSERT_TRUE(m->LockTack("Q", "T1", "S1"));
  clock_->advance_msecs(1);
  ASSERT_TRUE(m->LockTack("Q", "T2", "S2"));
  clock_->advance_msecs(1200000);
  // T1 is 1,200,001 ms old, T2 exactly 1,200,000 ms.
  m->CheckTackLocks();
  TvxTackLocks locks = m->TackLockSnapshot();
  EXPECT_FALSE(locks[0].Active);
  EXPECT_TRUE(locks[1].Active);
  EXPECT_EQ(logged(*tools, u"tack lock of T1 released (sessionid S1)"), 1u);
  // No time has passed since the first check, so T2 still sits exactly on the limit and must
  // survive.
  m->CheckTackLocks();
  EXPECT_TRUE(m->TackLockSnapshot()[1].Active);

  clock_->advance_msecs(1);
  // T3 takes entry 0, freed by T1, with a fresh heartbeat. The next check therefore has to pass a
  // live entry before it reaches the expired T2 in entry 1.
  ASSERT_TRUE(m->LockTack("Q", "T3", "S3"));
  m->CheckTackLocks();
  locks = m->TackLockSnapshot();
  EXPECT_FALSE(locks[1].Active);
  EXPECT_TRUE(locks[0].Active);
  EXPECT_EQ(logged(*tools, u"tack lock of T2 released (sessionid S2)"), 1u);
  // The manager holds a plain pointer to tools, which was declared later and would be destroyed
  // first. Ending the manager here keeps that pointer valid for its whole life.
  m.reset();
}

// --- Stack ids ---------------------------------------------------------------------------

using StackIds = TulmManagerTest;

std::u16string stored_counter(TvxConfigManager& store) {
  // Drops the cached values so that the read shows what was really stored; a missing value would
  // appear as "?".
  store.ResetCache();
  return store.GetConfigValue(kTulmBasics, u"StackIdCounter", Variant(u"?"), false).to_string();
}

TEST_P(StackIds, NumbersFollowTheTemplateAndTheStore) {
  {
    // The block ends this manager before the store is changed, and the next one starts from the
    // new counter.
    std::unique_ptr<TvxTULMManager> m = manager();
    EXPECT_EQ(m->GetStackId(), u"vx-000001");
    EXPECT_EQ(m->GetStackId(), u"vx-000002");
    EXPECT_EQ(stored_counter(store()), u"2");
  }
  set_values(kTulmBasics, {{u"StackIdCounter", Variant(int32_t{999999})}});
  {
    std::unique_ptr<TvxTULMManager> m = manager();
    // The number is padded to six digits but not cut to them: 999999 + 1 appears with all seven.
    EXPECT_EQ(m->GetStackId(), u"vx-1000000");
    EXPECT_EQ(stored_counter(store()), u"1000000");
  }
  set_values(kTulmBasics,
             {{u"StackIdCounter", Variant(int32_t{0})}, {u"StackIdTemplate", Variant(u"S-%stacknum-%stacknum")}});
  std::unique_ptr<TvxTULMManager> m = manager();
  EXPECT_EQ(m->GetStackId(), u"S-000001-000001");
}

// A failed write of the counter raises; the number is skipped.
TEST_P(StackIds, FailedStoreWriteSkipsTheNumber) {
  std::unique_ptr<TvxTULMManager> m = manager();
  EXPECT_EQ(m->GetStackId(), u"vx-000001");
  // The engines need different trigger syntax, but both reject just an update of StackIdCounter.
  // The first id was drawn before, so the counter is already stored and the next write is an
  // update.
  if (postgres()) {
    run("CREATE FUNCTION vx_fail() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN RAISE EXCEPTION 'injected failure'; "
        "END $$");
    run("CREATE TRIGGER vx_fail BEFORE UPDATE ON vx_configuration FOR EACH ROW WHEN (NEW.KEYNAME = "
        "'StackIdCounter') EXECUTE FUNCTION vx_fail()");
  } else {
    run("CREATE TRIGGER vx_fail BEFORE UPDATE ON vx_configuration WHEN NEW.KEYNAME = 'StackIdCounter' "
        "BEGIN SELECT RAISE(ABORT, 'injected failure'); END");
  }
  try {
    m->GetStackId();
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_NE(std::string(e.what()).find("injected failure"), std::string::npos) << e.what();
  }
  // PostgreSQL wants the table named when a trigger is dropped, SQLite does not accept it.
  run("DROP TRIGGER vx_fail" + std::string(postgres() ? " ON vx_configuration" : ""));
  // Number 2 was counted in memory before its write failed, so the next id is 3 and the store
  // moves from 1 to 3.
  EXPECT_EQ(m->GetStackId(), u"vx-000003");
  EXPECT_EQ(stored_counter(store()), u"3");
}

TEST_P(StackIds, ThreadsGetDistinctIds) {
  std::unique_ptr<TvxTULMManager> m = manager();
  std::mutex mutex;
  std::set<std::u16string> ids;
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 100; ++i) {
        const std::u16string id = m->GetStackId();
        // Taken after the id is drawn, so the test's own mutex does not serialise the GetStackId
        // calls.
        std::lock_guard<std::mutex> lock(mutex);
        ids.insert(id);
      }
    });
  for (std::thread& t : threads) t.join();
  // A duplicate would vanish in the set: 8 threads with 100 ids each must leave 800.
  EXPECT_EQ(ids.size(), 800u);
  EXPECT_EQ(stored_counter(store()), u"800");
}

// Both names are aliases of one fixture, but googletest treats them as separate suites, so each
// needs its own instantiation.
VX_INSTANTIATE_DB_ENGINES(TackLocks);
VX_INSTANTIATE_DB_ENGINES(StackIds);

}  // namespace
}  // namespace vx::test
