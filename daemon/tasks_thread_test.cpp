// The tasks thread's cycle on a context of the test (installed layout,
// real store, script and engine managers, a counting work-queue manager):
// the refresh runs only when asked and reloads settings and scripts; a
// refresh that fails part-way is logged and runs again in the next cycle;
// the registration at a fake primary follows the role, the service URLs,
// the registered state and the up-time.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "config/vx_config_manager.h"
#include "daemon/daemon_context.h"
#include "daemon/daemon_settings_loader.h"
#include "daemon/daemon_threads.h"
#include "daemon/memory_log_test_util.h"
#include "daemon/tulm_interface.h"
#include "engines/vx_engine_manager.h"
#include "platform/datetime/clock.h"
#include "platform/http/http_server.h"
#include "platform/text/text_convert.h"
#include "runtime/installed_layout_test_util.h"
#include "runtime/key_ring_test_util.h"
#include "scripting/vx_script_manager.h"

namespace {

using namespace std::chrono_literals;

// Counts the rebuilds of the work-queue list; the first `failures` raise.
class CountingTULMManager : public IvxTULMManager {
 public:
  void SetConsoleTools(TvxConsoleTools*) override {}
  bool CreateQueueRecord(TDocumentQueueRecord&, const std::u16string&, bool, TvxTransferMode,
                         const std::u16string&) override {
    return false;
  }
  std::u16string Message() const override { return u""; }
  void RefreshWorkQueueList() override {
    // fetch_add returns the count before this call, so with failures = 1 the first call sees 0 and
    // raises, and the second sees 1 and succeeds. A raising call is counted too.
    if (refreshes.fetch_add(1) < failures) throw std::runtime_error("work queues unavailable");
  }
  std::atomic<int> refreshes{0};
  int failures = 0;
};

// Each context runs on an installed layout with a store of its own, so the tests can change stored
// values behind the back of a loaded context and see when the thread's cycle picks them up.
class TasksThreadTest : public InstalledLayoutTest {
 protected:
  void SetUp() override {
    InstalledLayoutTest::SetUp();
    install();
  }
  void TearDown() override {
    // The context goes first, while the layout its managers work on is still in place; tulm_
    // dangles from here on.
    context_.reset();
    InstalledLayoutTest::TearDown();
  }

  void set_store_value(const std::u16string& node, const std::u16string& name, const Variant& value) {
    // The write goes through a separate manager, so the context's own ConfigManager, which has its
    // cache on, learns nothing of it until a refresh resets that cache.
    TvxConfigManager store(true, u"", u"vx_configuration");
    ASSERT_TRUE(store.SetConfigValue(node, name, value));
  }

  // A context of the role with its services, its settings loaded.
  TDaemonContext& make_context(int32_t instance_id) {
    // Replaces and destroys the context of an earlier call, so no thread or reference from that
    // call may still be in use.
    context_ = std::make_unique<TDaemonContext>();
    TDaemonContext& c = *context_;
    c.InstanceId = instance_id;
    c.ConsoleTools = vx::test::make_memory_console_tools();
    c.ConsoleTools->InstanceToken = "SECONDARYTOKEN";
    c.ConfigManager = std::make_unique<TvxConfigManager>(true, u"", u"vx_configuration");
    c.ConfigManager->CacheEnabled = true;
    c.ConfigManager->RaiseExceptions = true;
    c.ScriptManager = std::make_unique<TvxScriptManager>();
    c.EngineManager = std::make_unique<TvxEngineManager>();
    c.EngineManager->ConsoleTools = c.ConsoleTools.get();
    auto tulm = std::make_unique<CountingTULMManager>();
    tulm_ = tulm.get();
    c.TULMManager = std::move(tulm);
    c.LocalAddresses = {u"127.0.0.1"};
    // The same three loads a refresh does, in the same order, so a test starts from settings that
    // match the store.
    LoadBaseConfiguration(c);
    LoadHotFolders(c);
    LoadInstanceTasks(c);
    return c;
  }
  std::vector<std::string> logged() const { return vx::test::logged_texts(*context_->ConsoleTools); }

  vx::test::ScopedTestKeyRing key_ring_;
  std::unique_ptr<TDaemonContext> context_;
  // Borrowed: context_ owns the manager, and each make_context points this at the new one.
  CountingTULMManager* tulm_ = nullptr;
};

TEST_F(TasksThreadTest, RefreshRunsWhenAskedAndReloadsSettingsAndScripts) {
  set_store_value(u"/velmo/Scripts/S", u"Script", Variant(u"// one"));
  TDaemonContext& c = make_context(0);
  // The thread is never started here; Cycle is called directly on the test's thread, so its
  // effects can be checked right after each call.
  TTasksThread thread(c, tpNormal);
  Variant script(u"S");
  // This first read also makes the script manager hold "// one", which it must keep giving until a
  // refresh drops it.
  ASSERT_EQ(c.ScriptManager->GetScriptSource(script, false), "// one");
  set_store_value(u"/velmo/Software/velmo kesp daemon/Basics", u"ProcessInterval", Variant(int32_t{7}));
  set_store_value(u"/velmo/Scripts/S", u"Script", Variant(u"// two"));

  // The store already has the new values, but without RefreshRequested the cycle leaves settings,
  // work queues and scripts as they were.
  thread.Cycle();
  EXPECT_EQ(c.Settings.Get()->ProcessInterval, 10u);
  EXPECT_EQ(tulm_->refreshes, 0);
  script = Variant(u"S");
  EXPECT_EQ(c.ScriptManager->GetScriptSource(script, false), "// one");

  c.RefreshRequested = true;
  thread.Cycle();
  EXPECT_FALSE(c.RefreshRequested);
  EXPECT_EQ(c.Settings.Get()->ProcessInterval, 7u);
  EXPECT_EQ(tulm_->refreshes, 1);
  script = Variant(u"S");
  EXPECT_EQ(c.ScriptManager->GetScriptSource(script, false), "// two");

  // A stop request keeps the refresh for later.
  c.RefreshRequested = true;
  // Cycle looks at the stop before it refreshes, so the request stays set and the rebuild count
  // stays at 1.
  c.StopRequested = true;
  thread.Cycle();
  EXPECT_TRUE(c.RefreshRequested);
  EXPECT_EQ(tulm_->refreshes, 1);
}

TEST_F(TasksThreadTest, AFailedRefreshIsLoggedAndRunsAgainInTheNextCycle) {
  TDaemonContext& c = make_context(0);
  // Set before the thread starts, since this is a plain int that the thread reads.
  tulm_->failures = 1;
  c.RefreshRequested = true;
  TTasksThread thread(c, tpNormal);
  // Started as a real thread this time, because the exception is caught and logged by the thread
  // frame around Cycle and not by Cycle itself.
  thread.Start(c.MainThreadQueue, [](TWorkerThread&) {});
  // Bounds the wait, so a refresh that never succeeds fails the checks below and does not hang the
  // test.
  const auto limit = std::chrono::steady_clock::now() + 10s;
  while (c.RefreshRequested && std::chrono::steady_clock::now() < limit) std::this_thread::sleep_for(20ms);
  thread.Terminate();
  // The counter and the log are read only after the thread has ended, so no further cycle can
  // change them.
  thread.WaitFor();
  EXPECT_FALSE(c.RefreshRequested);
  // One call that raised and one that succeeded; the second cleared RefreshRequested, so later
  // cycles add none.
  EXPECT_EQ(tulm_->refreshes, 2);
  const std::vector<std::string> lines = logged();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "tasks thread exception (work queues unavailable)"), 1)
      << testing::PrintToString(lines);
}

// A primary on loopback that answers every registration with 200.
class FakePrimary {
 public:
  FakePrimary() {
    vx::HttpServerSettings settings;
    // Only the address is named; url takes the port from bound_port, so it is meaningful only
    // after the start.
    settings.bindings = {{"127.0.0.1", Id_IPv4}};
    server_ = std::make_unique<vx::HttpServer>(settings);
    server_->set_handler([this](const vx::HttpServerRequest& request, vx::HttpServerResponse& response) {
      if (request.raw_path == "/vxregister") ++registrations;
      response.code = 200;
    });
    EXPECT_TRUE(server_->start());
  }
  std::u16string url() const {
    return vx::utf8_to_utf16("http://127.0.0.1:" + std::to_string(server_->bound_port()) + "/");
  }
  std::atomic<int> registrations{0};

 private:
  // Declared after registrations and therefore destroyed before it, so the counter outlives the
  // server whose handler increments it.
  std::unique_ptr<vx::HttpServer> server_;
};

TEST_F(TasksThreadTest, RegistrationFollowsRoleUrlsStateAndUpTime) {
  // Up-times of 1800 and 3600 s leave no remainder when divided by 1800 and renew the
  // registration, 1799 s does not. The other cases use 5 s and not 0, because 0 is a multiple as
  // well and would register.
  const struct {
    const char* name;
    int32_t instance_id;
    bool same_urls;
    bool registered;
    int64_t up_time_secs;
    int registrations;
  } cases[] = {
      {"primary", 0, false, false, 5, 0},
      {"own url equals the primary's", 1, true, false, 5, 0},
      {"not registered", 1, false, false, 5, 1},
      {"registered", 1, false, true, 5, 0},
      {"registered, up-time 1799 s", 1, false, true, 1799, 0},
      {"registered, up-time 1800 s", 1, false, true, 1800, 1},
      {"registered, up-time 3600 s", 1, false, true, 3600, 1},
  };
  FakePrimary primary;
  for (const auto& t : cases) {
    SCOPED_TRACE(t.name);
    // With a clock that moves only when told, the up-time is exactly the seconds of the case,
    // however long the test takes.
    auto clock = vx::FixedClock::at_utc(EncodeDateTime(2026, 5, 4, 10, 0, 0, 0));
    vx::ScopedClock scoped_clock(clock);
    TDaemonContext& c = make_context(t.instance_id);
    auto settings = std::make_shared<TDaemonSettings>(*c.Settings.Get());
    settings->PrimaryUrl = primary.url();
    settings->OwnUrl = t.same_urls ? primary.url() : u"http://localhost:4420/";
    c.Settings.Publish(settings);
    c.Registered = t.registered;
    // The start is set to the fixed present and the clock then moved on, which makes the
    // difference the wanted up-time.
    c.ConsoleTools->StartDate = c.ConsoleTools->CurrentTime();
    clock->advance_msecs(t.up_time_secs * 1000);
    ASSERT_EQ(c.ConsoleTools->GetServiceUpTime(), static_cast<uint32_t>(t.up_time_secs));
    // The fake primary serves all cases, so its count starts again for each.
    primary.registrations = 0;
    TTasksThread thread(c, tpNormal);
    thread.Cycle();
    EXPECT_EQ(primary.registrations, t.registrations);
    if (t.registrations > 0) {
      // In the renewal cases Registered was true beforehand, so there only the count and the log
      // line show that a registration took place.
      EXPECT_TRUE(c.Registered);
      const std::vector<std::string> lines = logged();
      EXPECT_NE(std::find(lines.begin(), lines.end(), "registration successful"), lines.end())
          << testing::PrintToString(lines);
    }
  }
}

}  // namespace
