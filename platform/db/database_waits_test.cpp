// Lock waits of SQLite connections: a wait without command time-out lasts
// as long as the lock, a stop ends any wait, a long wait is reported once
// per condition, and a connection that leaves the journal mode alone opens
// while a reader of a rollback-journal database holds its lock. A stop also
// ends a PostgreSQL statement that waits for a lock of another session;
// once one wait was given up, the later waits of the same stop on any
// thread give up at once (both engines). A PostgreSQL server that does
// not answer holds neither a connection attempt nor a statement past the
// stop. A database file that cannot be written has its cause reported
// once.
#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/db/connection.h"
#include "platform/db/database_waits.h"
#include "platform/db/db_error.h"
#include "platform/db/db_test_support.h"
#include "platform/db/statement.h"
#include "platform/rtl/unique_fd.h"
#include "testing/temp_dir_test_util.h"

namespace vx {
namespace {

using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;

class SqliteWaits : public ::testing::Test {
 protected:
  void SetUp() override {
    resume_database_waits();
    Connection setup;
    OpenOptions options;
    options.create_missing = true;
    setup.open(settings(), options);
    setup.run_script("CREATE TABLE t (x INTEGER)");
  }
  void TearDown() override {
    resume_database_waits();
    report_long_database_waits({}, {});
  }

  ConnectionSettings settings() const {
    ConnectionSettings s;
    s.engine = DbEngine::sqlite;
    s.file = file_;
    return s;
  }
  std::unique_ptr<Connection> open(int timeout_secs, bool set_journal_mode = true) const {
    auto connection = std::make_unique<Connection>();
    OpenOptions options;
    options.command_timeout_secs = timeout_secs;
    options.set_journal_mode = set_journal_mode;
    connection->open(settings(), options);
    return connection;
  }
  // An insert on its own thread: "" when it went through, else its error.
  static std::future<std::string> insert_async(Connection& connection) {
    return std::async(std::launch::async, [&connection] {
      try {
        connection.run_script("INSERT INTO t VALUES (1)");
        return std::string();
      } catch (const EDatabaseError& e) {
        return std::string(e.what());
      }
    });
  }

  test::TempDir folder_{"vx-dbwaits-"};
  std::string file_ = folder_ / "w.db";
};

TEST_F(SqliteWaits, AWaitWithoutTimeOutLastsAsLongAsTheLockAndAStopEndsIt) {
  auto holder = open(30);
  auto waiter = open(0);
  holder->run_script("BEGIN EXCLUSIVE");
  std::future<std::string> done = insert_async(*waiter);
  // No time-out: still waiting well past the grace of a stop.
  EXPECT_EQ(done.wait_for(kStopGrace + 1500ms), std::future_status::timeout);
  holder->run_script("COMMIT");
  ASSERT_EQ(done.wait_for(30s), std::future_status::ready);
  EXPECT_EQ(done.get(), "");

  // The same wait after a stop request gives up once stop and wait are
  // kStopGrace old; a wait that began before the request too.
  holder->run_script("BEGIN EXCLUSIVE");
  done = insert_async(*waiter);
  std::this_thread::sleep_for(300ms);
  const SteadyClock::time_point stop = SteadyClock::now();
  abandon_database_waits();
  const std::future_status status = done.wait_for(60s);
  const auto took = SteadyClock::now() - stop;
  if (status != std::future_status::ready) holder->run_script("ROLLBACK");  // let the thread end
  ASSERT_EQ(status, std::future_status::ready);
  EXPECT_EQ(done.get(), "database is locked");
  EXPECT_GE(took, kStopGrace - 400ms);
  EXPECT_LT(took, 30s);
  // A statement that needs no wait still runs after the stop.
  holder->run_script("ROLLBACK");
  EXPECT_NO_THROW(waiter->run_script("INSERT INTO t VALUES (2)"));
}

TEST_F(SqliteWaits, ALongWaitIsReportedOncePerConditionAndItsEndOnce) {
  std::mutex lock;
  std::vector<std::string> events;
  report_long_database_waits(400ms, [&](bool locked, const std::string& file) {
    std::lock_guard<std::mutex> guard(lock);
    events.push_back((locked ? "locked " : "free ") + file);
  });
  auto holder = open(30);
  auto unbounded = open(0);
  auto bounded = open(1);
  holder->run_script("BEGIN EXCLUSIVE");
  std::future<std::string> waiting = insert_async(*unbounded);
  // A connection with a time-out: each of its waits expires and fails as
  // before; the condition stays one.
  for (int i = 0; i < 2; ++i) EXPECT_EQ(insert_async(*bounded).get(), "database is locked");
  EXPECT_EQ(waiting.wait_for(0ms), std::future_status::timeout);
  holder->run_script("COMMIT");
  ASSERT_EQ(waiting.wait_for(30s), std::future_status::ready);
  EXPECT_EQ(waiting.get(), "");
  EXPECT_EQ(insert_async(*bounded).get(), "");
  std::lock_guard<std::mutex> guard(lock);
  EXPECT_EQ(events, (std::vector<std::string>{"locked " + file_, "free " + file_}));
}

TEST_F(SqliteWaits, AConnectionThatLeavesTheJournalModeOpensBesideAReader) {
  // A database in rollback-journal mode whose reader holds a shared lock:
  // making it WAL needs the exclusive lock.
  {
    auto setup = open(30);
    setup->run_script("PRAGMA journal_mode=DELETE");
  }
  auto reader = std::make_unique<Connection>();
  {
    OpenOptions options;
    options.set_journal_mode = false;
    reader->open(settings(), options);
  }
  reader->run_script("BEGIN");
  Statement(*reader, "SELECT COUNT(*) FROM t").query();
  std::future<std::string> opened = std::async(std::launch::async, [this] {
    try {
      auto audit = open(0, false);
      audit->run_script("SELECT 1");
      return std::string();
    } catch (const EDatabaseError& e) {
      return std::string(e.what());
    }
  });
  const std::future_status status = opened.wait_for(30s);
  if (status != std::future_status::ready) reader->run_script("COMMIT");
  ASSERT_EQ(status, std::future_status::ready);
  EXPECT_EQ(opened.get(), "");
  reader->run_script("COMMIT");
}

// The cause of a failed write as the system's answers give it; a
// read-only mount and a read-only file come before a full volume.
TEST(UnwritableDatabase, TheCauseFollowsTheFileTheFolderAndTheVolume) {
  constexpr uint64_t kRoom = 1ull << 30;
  const struct {
    int file_errno, folder_errno;
    uint64_t free_bytes;
    const char* cause;
  } cases[] = {
      {0, 0, kRoom, ""},
      {EACCES, 0, kRoom, "the file is read-only"},
      {EPERM, 0, 0, "the file is read-only"},
      {0, EACCES, kRoom, "its folder is read-only"},
      {EROFS, EROFS, kRoom, "its volume is mounted read-only"},
      {0, 0, 4096, "no space left on its volume"},
      {0, EIO, kRoom, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(unwritable_cause(c.file_errno, c.folder_errno, c.free_bytes), c.cause)
        << c.file_errno << " " << c.folder_errno << " " << c.free_bytes;
}

// A database file that even root cannot write (immutable): every write of
// every connection opened since fails as before, the cause is reported
// once (the writes of a connection opened before do not end it), and its
// end once when a write gets through with the cause gone.
class UnwritableFile : public SqliteWaits {
 protected:
  void TearDown() override {
    if (immutable_) chattr("-i");
    report_unwritable_databases({});
    SqliteWaits::TearDown();
  }
  bool chattr(const char* flag) {
    const std::string command = std::string("chattr ") + flag + " '" + file_ + "' 2>/dev/null";
    const bool done = system(command.c_str()) == 0;
    immutable_ = flag[0] == '+' ? done : !done && immutable_;
    return done;
  }
  bool immutable_ = false;
};

TEST_F(UnwritableFile, TheCauseIsReportedOnceNotPerWrite) {
  std::mutex lock;
  std::vector<std::string> events;
  report_unwritable_databases([&](const std::string& cause, const std::string& file) {
    std::lock_guard<std::mutex> guard(lock);
    events.push_back((cause.empty() ? std::string("writable") : cause) + " " + file);
  });
  // A connection opened before: it still writes through its descriptor.
  auto before = open(0);
  if (!chattr("+i")) GTEST_SKIP() << "chattr +i is not available here";
  std::vector<std::string> failures;
  for (int c = 0; c < 2; ++c) {
    auto connection = open(0);
    for (int i = 0; i < 3; ++i) {
      failures.push_back(insert_async(*connection).get());
      EXPECT_EQ(insert_async(*before).get(), "");
    }
  }
  for (const std::string& failure : failures) EXPECT_EQ(failure, "attempt to write a readonly database");
  ASSERT_TRUE(chattr("-i"));
  EXPECT_EQ(insert_async(*open(0)).get(), "");
  EXPECT_EQ(insert_async(*open(0)).get(), "");
  std::lock_guard<std::mutex> guard(lock);
  EXPECT_EQ(events, (std::vector<std::string>{"the file is read-only " + file_, "writable " + file_}));
}

// A PostgreSQL statement without command time-out blocked by a row lock of
// another session: it waits as long as the lock, and a stop request ends it
// (the server cancels it) within a bounded time; the session stays usable.
TEST(PostgresWaits, AStopEndsAStatementThatWaitsForAnotherSessionsLock) {
  resume_database_waits();
  test::TestDatabase db(DbEngine::postgresql);
  if (!db.skip_reason().empty()) GTEST_SKIP() << "PostgreSQL run skipped: " << db.skip_reason();
  ASSERT_TRUE(db.failure().empty()) << db.failure();
  db.run_script("CREATE TABLE t (id INTEGER PRIMARY KEY, n INTEGER); INSERT INTO t VALUES (1, 0)");
  Connection holder, waiter;
  db.open(holder);
  db.open(waiter);
  waiter.set_command_timeout(0);
  auto update_async = [&waiter] {
    return std::async(std::launch::async, [&waiter] {
      try {
        waiter.run_script("UPDATE t SET n = n + 1 WHERE id = 1");
        return std::string();
      } catch (const EDatabaseError& e) {
        return std::string(e.what());
      }
    });
  };
  holder.run_script("BEGIN; UPDATE t SET n = 10 WHERE id = 1");
  std::future<std::string> done = update_async();
  EXPECT_EQ(done.wait_for(kStopGrace + 1500ms), std::future_status::timeout);
  holder.run_script("COMMIT");
  ASSERT_EQ(done.wait_for(30s), std::future_status::ready);
  EXPECT_EQ(done.get(), "");

  holder.run_script("BEGIN; UPDATE t SET n = 20 WHERE id = 1");
  done = update_async();
  std::this_thread::sleep_for(300ms);
  const SteadyClock::time_point stop = SteadyClock::now();
  abandon_database_waits();
  const std::future_status status = done.wait_for(60s);
  const auto took = SteadyClock::now() - stop;
  if (status != std::future_status::ready) holder.run_script("ROLLBACK");  // let the thread end
  resume_database_waits();
  ASSERT_EQ(status, std::future_status::ready);
  const std::string failure = done.get();
  EXPECT_NE(failure.find("canceling statement"), std::string::npos) << failure;
  EXPECT_GE(took, kStopGrace - 400ms);
  EXPECT_LT(took, 30s);
  std::printf("stop of a PostgreSQL lock wait took %lld ms\n",
              static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
  holder.run_script("ROLLBACK");
  EXPECT_NO_THROW(waiter.run_script("UPDATE t SET n = n + 1 WHERE id = 1"));
  EXPECT_EQ(Statement(waiter, "SELECT n FROM t WHERE id = 1").query().value(0, 0).to_int64(), 12);
}


// Runs its calls one after another on a thread of its own, so the calls
// share what the database layer keeps per thread.
class OneThread {
 public:
  OneThread() : worker_([this] { loop(); }) {}
  ~OneThread() {
    {
      std::lock_guard<std::mutex> guard(lock_);
      done_ = true;
    }
    wake_.notify_all();
    worker_.join();
  }
  template <typename Call>
  auto run(Call call) -> std::future<decltype(call())> {
    auto task = std::make_shared<std::packaged_task<decltype(call())()>>(std::move(call));
    auto result = task->get_future();
    {
      std::lock_guard<std::mutex> guard(lock_);
      calls_.push_back([task] { (*task)(); });
    }
    wake_.notify_all();
    return result;
  }

 private:
  void loop() {
    for (;;) {
      std::function<void()> call;
      {
        std::unique_lock<std::mutex> guard(lock_);
        wake_.wait(guard, [this] { return done_ || !calls_.empty(); });
        if (calls_.empty()) return;
        call = std::move(calls_.front());
        calls_.pop_front();
      }
      call();
    }
  }
  std::mutex lock_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> calls_;
  bool done_ = false;
  std::thread worker_;
};

struct TimedRun {
  std::string failure;  // "" when the statement went through
  std::chrono::milliseconds took{0};
};

TimedRun run_timed(Connection& connection, const std::string& sql) {
  TimedRun run;
  const SteadyClock::time_point begin = SteadyClock::now();
  try {
    connection.run_script(sql);
  } catch (const EDatabaseError& e) {
    run.failure = e.what();
  }
  run.took = std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - begin);
  return run;
}

// A stop while `blocked` waits for the lock that `hold` takes: a statement
// that meets no lock still runs after the stop; the thread that gave up
// one wait gives up its next five at once (else each would wait its own
// grace), and so does a wait that begins on another thread after that
// (else each thread, each request of a server, would wait a grace of its
// own); after resume_database_waits and a new stop the first thread waits
// its grace again. `waiter` and `other` have no command time-out.
void expect_later_waits_give_up_at_once(Connection& holder, Connection& waiter, Connection& other,
                                        const std::string& hold, const std::string& blocked) {
  OneThread waiting;
  constexpr auto kLong = kStopGrace - 400ms;
  for (int stop = 0; stop < 2; ++stop) {
    SCOPED_TRACE("stop " + std::to_string(stop));
    holder.run_script(hold);
    abandon_database_waits();
    const TimedRun free_statement =
        std::async(std::launch::async, [&other] { return run_timed(other, "SELECT 1"); }).get();
    EXPECT_EQ(free_statement.failure, "");
    std::future<std::vector<TimedRun>> runs = waiting.run([&waiter, &blocked] {
      std::vector<TimedRun> timed;
      for (int i = 0; i < 6; ++i) timed.push_back(run_timed(waiter, blocked));
      return timed;
    });
    const bool ended = runs.wait_for(60s) == std::future_status::ready;
    if (!ended) holder.run_script("ROLLBACK");  // let the thread end
    ASSERT_TRUE(ended);
    const std::vector<TimedRun> timed = runs.get();
    EXPECT_NE(timed[0].failure, "");
    EXPECT_GE(timed[0].took, kLong);
    std::chrono::milliseconds later{0};
    for (size_t i = 1; i < timed.size(); ++i) {
      EXPECT_NE(timed[i].failure, "") << i;
      later += timed[i].took;
    }
    // The fault gives 5 x kStopGrace.
    EXPECT_LT(later, kStopGrace) << "5 later waits took " << later.count() << " ms";
    std::printf("5 later waits of a thread that gave up took %lld ms\n", static_cast<long long>(later.count()));

    const TimedRun other_wait = std::async(std::launch::async, [&] { return run_timed(other, blocked); }).get();
    EXPECT_NE(other_wait.failure, "");
    // The fault gives kStopGrace or more.
    EXPECT_LT(other_wait.took, kStopGrace) << "a wait of another thread took " << other_wait.took.count() << " ms";
    resume_database_waits();
    holder.run_script("ROLLBACK");
    // No stop: the thread's statements run as ever.
    EXPECT_EQ(waiting.run([&waiter, &blocked] { return run_timed(waiter, blocked); }).get().failure, "");
  }
}

TEST_F(SqliteWaits, AThreadThatGaveUpAWaitGivesUpItsLaterWaitsOfTheStopAtOnce) {
  auto holder = open(30);
  auto waiter = open(0);
  auto other = open(0);
  expect_later_waits_give_up_at_once(*holder, *waiter, *other, "BEGIN EXCLUSIVE", "INSERT INTO t VALUES (1)");
}

TEST(PostgresWaits, AThreadThatGaveUpAWaitGivesUpItsLaterWaitsOfTheStopAtOnce) {
  resume_database_waits();
  test::TestDatabase db(DbEngine::postgresql);
  if (!db.skip_reason().empty()) GTEST_SKIP() << "PostgreSQL run skipped: " << db.skip_reason();
  ASSERT_TRUE(db.failure().empty()) << db.failure();
  db.run_script("CREATE TABLE t (x INTEGER)");
  Connection holder, waiter, other;
  db.open(holder);
  db.open(waiter);
  db.open(other);
  waiter.set_command_timeout(0);
  other.set_command_timeout(0);
  expect_later_waits_give_up_at_once(holder, waiter, other, "BEGIN; LOCK TABLE t IN ACCESS EXCLUSIVE MODE",
                                     "INSERT INTO t VALUES (1)");
  resume_database_waits();
}

// A loopback socket that listens and never accepts: the kernel completes
// each connection, and nothing ever answers (a server whose processes
// stopped).
class SilentServer {
 public:
  SilentServer() {
    fd_ = UniqueFd(::socket(AF_INET, SOCK_STREAM, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(fd_.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd_.get(), 16) != 0 || ::getsockname(fd_.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0)
      return;
    port_ = ntohs(address.sin_port);
  }
  uint16_t port() const { return port_; }
  // Closing resets the connections waiting in the backlog.
  void close() { fd_.reset(); }
  ConnectionSettings settings() const {
    ConnectionSettings s;
    s.engine = DbEngine::postgresql;
    s.host = "127.0.0.1";
    s.port = std::to_string(port_);
    s.database = "vx";
    s.user = "vx";
    s.ssl_mode = "disable";
    return s;
  }

 private:
  UniqueFd fd_;
  uint16_t port_ = 0;
};

std::future<std::string> open_async(const ConnectionSettings& settings, int connect_timeout_secs) {
  return std::async(std::launch::async, [settings, connect_timeout_secs] {
    try {
      Connection connection;
      OpenOptions options;
      options.connect_timeout_secs = connect_timeout_secs;
      connection.open(settings, options);
      return std::string("opened");
    } catch (const EDatabaseError& e) {
      return std::string(e.what());
    }
  });
}

// A server that accepts and never answers: the connection attempt ends at
// its time-out (2 s at least, a time-out of 1 s included), and one without
// a time-out ends when the stop gives it up, with the reason on one line
// (the fault: libpq's connect waited for ever, past any stop).
TEST(PostgresWaits, AConnectionAttemptToAServerThatNeverAnswersEndsAtItsTimeOutOrTheStop) {
  resume_database_waits();
  SilentServer server;
  ASSERT_NE(server.port(), 0);
  std::future<std::string> timed = open_async(server.settings(), 1);
  ASSERT_EQ(timed.wait_for(60s), std::future_status::ready);
  EXPECT_EQ(timed.get(), "cannot connect to PostgreSQL (timeout expired)");

  std::future<std::string> unbounded = open_async(server.settings(), 0);
  EXPECT_EQ(unbounded.wait_for(kStopGrace + 500ms), std::future_status::timeout);
  abandon_database_waits();
  const std::future_status status = unbounded.wait_for(60s);
  resume_database_waits();
  if (status != std::future_status::ready) server.close();  // lets the attempt end
  ASSERT_EQ(status, std::future_status::ready);
  const std::string failure = unbounded.get();
  EXPECT_EQ(failure, "cannot connect to PostgreSQL (connection attempt given up at the stop)");
  EXPECT_EQ(failure.find('\n'), std::string::npos) << failure;
}

// A refused connection names the server's reason, on one line.
TEST(PostgresWaits, ARefusedConnectionNamesItsReasonOnOneLine) {
  SilentServer server;
  ConnectionSettings settings = server.settings();
  server.close();
  const std::string failure = open_async(settings, 5).get();
  EXPECT_EQ(failure.rfind("cannot connect to PostgreSQL (connection to server at \"127.0.0.1\", port ", 0), 0u)
      << failure;
  EXPECT_NE(failure.find("Connection refused"), std::string::npos) << failure;
  EXPECT_EQ(failure.find('\n'), std::string::npos) << failure;
  EXPECT_EQ(failure.find('\t'), std::string::npos) << failure;
}

// The server process of a session stops (SIGSTOP) while a statement runs:
// the stop asks the server to cancel it, which the stopped process cannot
// do, and gives the connection up one grace later instead of waiting for
// ever; the session's later statements fail at once and the connection is
// not kept for reuse (the fault: the statement waited until the process
// went on).
TEST(PostgresWaits, AStopGivesUpAStatementWhoseServerProcessStopped) {
  resume_database_waits();
  test::TestDatabase db(DbEngine::postgresql);
  if (!db.skip_reason().empty()) GTEST_SKIP() << "PostgreSQL run skipped: " << db.skip_reason();
  ASSERT_TRUE(db.failure().empty()) << db.failure();
  Connection session;
  db.open(session);
  session.set_command_timeout(0);
  const pid_t backend = static_cast<pid_t>(Statement(session, "SELECT pg_backend_pid()").query().value(0, 0).to_int64());
  ASSERT_GT(backend, 0);
  ASSERT_EQ(::kill(backend, SIGSTOP), 0);
  struct Resume {
    pid_t pid;
    ~Resume() { ::kill(pid, SIGCONT); }
  } resume{backend};
  OneThread thread;
  std::future<std::vector<TimedRun>> runs = thread.run([&session] {
    std::vector<TimedRun> timed;
    timed.push_back(run_timed(session, "SELECT 1"));
    timed.push_back(run_timed(session, "SELECT 2"));
    return timed;
  });
  EXPECT_EQ(runs.wait_for(kStopGrace + 500ms), std::future_status::timeout);
  abandon_database_waits();
  const std::future_status status = runs.wait_for(60s);
  if (status != std::future_status::ready) ::kill(backend, SIGCONT);  // lets the thread end
  ASSERT_EQ(status, std::future_status::ready);
  const std::vector<TimedRun> timed = runs.get();
  const DatabaseWaitsGivenUp given_up = database_waits_given_up();
  resume_database_waits();
  EXPECT_EQ(timed[0].failure, "statement given up at the stop: the server did not answer");
  EXPECT_EQ(timed[1].failure, timed[0].failure);
  EXPECT_LT(timed[1].took, 100ms);
  EXPECT_EQ(given_up.at_grace, 1u);
  EXPECT_FALSE(session.reusable());
}

}  // namespace
}  // namespace vx
