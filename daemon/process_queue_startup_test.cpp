// The process queue in a whole daemon run: the primary's start-up prepares,
// repairs and fills it before the threads start; a secondary has none.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "daemon/daemon_context_test_util.h"
#include "daemon/process_queue.h"
#include "foundation/vx_date_time.h"
#include "platform/datetime/clock.h"
#include "platform/db/connection.h"
#include "platform/db/statement.h"
#include "platform/text/text_convert.h"
#include "runtime/database_link.h"
#include "runtime/vx_velmo.h"

namespace {

class ProcessQueueStartupTest : public vx::test::DaemonContextEngineTest {
 protected:
  // A header row of the installation's queue table, changed `age` days ago.
  void insert(const std::string& id, const std::string& state, double age) {
    vx::Connection connection;
    vx::open_system_database(connection, TvxVelmo::GetConnectionString(false), vx::OpenOptions{});
    const std::u16string changed = vx::utf8_to_utf16(TvxDateTime::DateTimeToTimeStampStr(Now() - age, false));
    vx::Statement(connection,
                  "INSERT INTO vx_queue (ID, SUBID, STACKID, STATE, TASK, RETRIES, RETRYDATE, CREATIONDATE, "
                  "CHANGEDATE) VALUES (:ID, 0, :ID, :STATE, 'EXPORT', 0, :DATE, :DATE, :DATE)")
        .bind("ID", Variant(vx::utf8_to_utf16(id)))
        .bind("STATE", Variant(vx::utf8_to_utf16(state)))
        .bind("DATE", Variant(changed))
        .execute();
  }
  // A started daemon whose processing thread runs no job loop, so the
  // queued jobs stay for the test.
  std::unique_ptr<vx::test::RunningDaemon> start_without_processing(const TDaemonOptions& options) const {
    std::unique_ptr<vx::test::RunningDaemon> daemon = make_daemon(options);
    daemon->context().TestCycleBodies.Process = [] {};
    EXPECT_TRUE(daemon->start()) << "instance " << options.InstanceId.value_or(0) << " did not come up";
    return daemon;
  }

  static int index_of(const std::vector<std::string>& lines, const std::string& text) {
    for (size_t i = 0; i < lines.size(); ++i)
      if (lines[i] == text) return static_cast<int>(i);
    return -1;
  }
};

TEST_P(ProcessQueueStartupTest, ThePrimaryRepairsAndFillsItsQueueBeforeTheThreadsStart) {
  insert("WAITING", "IDLE", 0.1);
  insert("STUCK", "PROCESSING", 2);
  auto primary = start_without_processing(daemon_options(0));
  TDaemonContext& context = primary->context();
  {
    std::lock_guard<TDaemonLock> guard(context.ProcessQueueLock);
    EXPECT_EQ(context.ProcessQueue.size(), 1000u);
  }
  // The stuck record was set back to IDLE before the filling took it.
  EXPECT_TRUE(IsJobQueued(context, "WAITING"));
  EXPECT_TRUE(IsJobQueued(context, "STUCK"));
  const std::vector<std::string> lines = primary->texts();
  const int preparing = index_of(lines, "preparing process queue");
  const int resetting = index_of(lines, "resetting queue state of record STUCK");
  const int client_manager = index_of(lines, "starting client manager");
  EXPECT_GE(preparing, 0);
  EXPECT_LT(preparing, resetting);
  EXPECT_LT(resetting, client_manager);
  primary->stop();

  auto secondary = start_daemon(daemon_options(1));
  EXPECT_EQ(index_of(secondary->texts(), "preparing process queue"), -1);
  EXPECT_FALSE(HasActiveQueueEntry(secondary->context()));
}

INSTANTIATE_TEST_SUITE_P(Engines, ProcessQueueStartupTest,
                         ::testing::Values(vx::DbEngine::sqlite, vx::DbEngine::postgresql), vx::test::engine_name);

}  // namespace
