#include "platform/db/connection_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/db/db_error.h"
#include "platform/db/db_test_support.h"
#include "platform/db/statement.h"

namespace vx {
namespace {

class ConnectionPoolTest : public test::DbEngineTest {
 protected:
  void SetUp() override {
    test::DbEngineTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    db().run_script("CREATE TABLE pool_rows (ID INTEGER PRIMARY KEY, S VARCHAR(20))");
    pool_ = ConnectionPool::create(db().settings(), OpenOptions{}, 3);
  }
  int64_t row_count() { return db().query("SELECT COUNT(*) FROM pool_rows").value(0, 0).to_int64(); }
  bool postgres() const { return GetParam() == DbEngine::postgresql; }

  std::shared_ptr<ConnectionPool> pool_;
};

// One holder after the other shares one connection; holders at the same
// time each have their own; beyond the idle limit a given-back connection
// is closed.
TEST_P(ConnectionPoolTest, HoldersShareIdleConnectionsUpToTheLimit) {
  const Connection* first = nullptr;
  {
    PooledConnection a = pool_->acquire();
    first = &a.get();
    Statement(*a, "INSERT INTO pool_rows (ID, S) VALUES (:ID, :S)")
        .bind("ID", Variant(1))
        .bind("S", Variant(u"a"))
        .execute();
  }
  {
    PooledConnection b = pool_->acquire();
    EXPECT_EQ(&b.get(), first);
  }
  EXPECT_EQ(pool_->opened_count(), 1u);

  std::vector<PooledConnection> held;
  for (int i = 0; i < 5; ++i) held.push_back(pool_->acquire());
  std::set<const Connection*> distinct;
  for (const PooledConnection& c : held) distinct.insert(&c.get());
  EXPECT_EQ(distinct.size(), 5u);
  EXPECT_EQ(pool_->opened_count(), 5u);
  held.clear();
  EXPECT_EQ(pool_->idle_count(), 3u);
}

// A holder that leaves a transaction open gets it rolled back; the
// connection is reused in autocommit.
TEST_P(ConnectionPoolTest, OpenTransactionIsRolledBackOnGiveBack) {
  {
    PooledConnection a = pool_->acquire();
    a->begin(true);
    Statement(*a, "INSERT INTO pool_rows (ID, S) VALUES (1, 'x')").execute();
  }
  EXPECT_EQ(row_count(), 0);
  PooledConnection b = pool_->acquire();
  EXPECT_EQ(pool_->opened_count(), 1u);
  EXPECT_FALSE(b->in_transaction());
  Statement(*b, "INSERT INTO pool_rows (ID, S) VALUES (2, 'y')").execute();
  EXPECT_EQ(row_count(), 1);
}

// PostgreSQL: the server ends an idle pooled session; SQLite: the database
// file is replaced under its name. The next holder gets a new connection
// that works, not the dead one.
TEST_P(ConnectionPoolTest, ConnectionThatNoLongerServesIsNotHandedOut) {
  { PooledConnection a = pool_->acquire(); }
  ASSERT_EQ(pool_->idle_count(), 1u);
  if (postgres()) {
    Connection admin;
    db().open(admin);
    const ResultSet ended = Statement(admin,
                                      "SELECT pg_terminate_backend(pid, 10000) FROM pg_stat_activity "
                                      "WHERE datname = current_database() AND pid <> pg_backend_pid()")
                                .query();
    ASSERT_EQ(ended.row_count(), 1u);
  } else {
    const std::string file = db().settings().file;
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(file + suffix);
    db().run_script("CREATE TABLE pool_rows (ID INTEGER PRIMARY KEY, S VARCHAR(20))");
  }
  PooledConnection b = pool_->acquire();
  EXPECT_EQ(pool_->opened_count(), 2u);
  Statement(*b, "INSERT INTO pool_rows (ID, S) VALUES (3, 'z')").execute();
  EXPECT_EQ(row_count(), 1);
}

// A connection whose statement broke it (PostgreSQL: the session ended
// under it) is closed when given back; a discarded one too.
TEST_P(ConnectionPoolTest, BrokenAndDiscardedConnectionsAreClosed) {
  {
    PooledConnection a = pool_->acquire();
    a.discard();
    EXPECT_FALSE(a);
  }
  EXPECT_EQ(pool_->idle_count(), 0u);
  if (!postgres()) return;
  {
    PooledConnection a = pool_->acquire();
    EXPECT_THROW(a->run_script("SELECT pg_terminate_backend(pg_backend_pid())"), EDatabaseError);
  }
  EXPECT_EQ(pool_->idle_count(), 0u);
}

// Holders on several threads never share a connection. The pool keeps as
// many idle connections as there are threads: with fewer, one given back
// while the others idle is closed, and a later holder opens another.
TEST_P(ConnectionPoolTest, ThreadsNeverShareAConnection) {
  const std::shared_ptr<ConnectionPool> pool = ConnectionPool::create(db().settings(), OpenOptions{}, 6);
  std::mutex mutex;
  std::set<const Connection*> in_use;
  std::atomic<int> shared{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 100; ++i) {
        PooledConnection c = pool->acquire();
        {
          std::lock_guard<std::mutex> lock(mutex);
          if (!in_use.insert(&c.get()).second) ++shared;
        }
        Statement(*c, "SELECT COUNT(*) FROM pool_rows").query();
        std::lock_guard<std::mutex> lock(mutex);
        in_use.erase(&c.get());
      }
    });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(shared.load(), 0);
  EXPECT_LE(pool->opened_count(), 6u);
}

// One pool per settings while a holder keeps it; a new one after the last
// holder let go.
TEST_P(ConnectionPoolTest, SharedPoolLivesWithItsHolders) {
  std::shared_ptr<ConnectionPool> a = ConnectionPool::shared(db().settings(), OpenOptions{});
  std::shared_ptr<ConnectionPool> b = ConnectionPool::shared(db().settings(), OpenOptions{});
  EXPECT_EQ(a, b);
  OpenOptions other;
  other.command_timeout_secs = 0;
  EXPECT_NE(ConnectionPool::shared(db().settings(), other), a);
  { PooledConnection c = a->acquire(); }
  std::weak_ptr<ConnectionPool> weak = a;
  a.reset();
  b.reset();
  EXPECT_TRUE(weak.expired());
  EXPECT_EQ(ConnectionPool::shared(db().settings(), OpenOptions{})->opened_count(), 0u);
}

VX_INSTANTIATE_DB_ENGINES(ConnectionPoolTest);

}  // namespace
}  // namespace vx
