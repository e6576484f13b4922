// The shared fixture for whole daemon contexts: a primary and a secondary
// run side by side in this process over one store, each on its own port,
// with the cluster's service URLs entered by hand, and both stop through
// their StopRequested.
#include "daemon/daemon_context_test_util.h"

#include <gtest/gtest.h>

#include "daemon/http_get_test_util.h"

namespace {

using vx::test::DaemonContextEngineTest;

class TwoDaemonContexts : public DaemonContextEngineTest {};

TEST_P(TwoDaemonContexts, PrimaryAndSecondaryRunSideBySide) {
  const TDaemonOptions primary_options = daemon_options(0);
  const TDaemonOptions secondary_options = daemon_options(1);
  write_cluster_urls(primary_options, secondary_options);
  auto primary = start_daemon(primary_options);
  auto secondary = start_daemon(secondary_options);
  ASSERT_FALSE(primary->finished());
  ASSERT_FALSE(secondary->finished());

  const auto settings = secondary->context().Settings.Get();
  EXPECT_EQ(vx::utf16_to_utf8(settings->PrimaryUrl), primary->base_url() + "/");
  EXPECT_EQ(vx::utf16_to_utf8(settings->OwnUrl), "http://localhost:4420/");
  EXPECT_EQ(vx::utf16_to_utf8(primary->context().Settings.Get()->PrimaryUrl), primary->base_url() + "/");
  EXPECT_TRUE(primary->context().QueueThread.Exists);
  EXPECT_FALSE(secondary->context().QueueThread.Exists);
  for (auto* daemon : {primary.get(), secondary.get()})
    EXPECT_NE(vx::test::http_get(daemon->base_url() + "/").code, 0) << daemon->base_url();

  secondary->stop();
  primary->stop();
  EXPECT_EQ(primary->exit_code(), 0);
  EXPECT_EQ(secondary->exit_code(), 0);
  EXPECT_EQ(primary->count("done"), 1);
  EXPECT_EQ(secondary->count("done"), 1);
}

INSTANTIATE_TEST_SUITE_P(Engines, TwoDaemonContexts, ::testing::Values(vx::DbEngine::sqlite, vx::DbEngine::postgresql),
                         vx::test::engine_name);

}  // namespace
