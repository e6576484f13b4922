#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>
#include <vector>

#include "config/config_check_thread.h"
#include "config/config_store_test_util.h"
#include "foundation/vx_registry.h"
#include "platform/rtl/exception.h"
#include "testing/utf16_test_util.h"

namespace {

using vx::test::u8;
using ConfigConnection = vx::test::ConfigStoreTest;

std::u16string provider(vx::DbEngine engine) { return engine == vx::DbEngine::sqlite ? u"SQLite" : u"PostgreSQL"; }

TEST_P(ConfigConnection, EveryFifthCheckRebuilds) {
  create_table();
  auto s = store();
  s->Message = u"before";
  for (int i = 1; i <= 4; ++i) EXPECT_TRUE(s->CheckADOConnection()) << i;
  EXPECT_EQ(s->Message, u"before");
  EXPECT_TRUE(s->CheckADOConnection());
  EXPECT_EQ(u8(s->Message), "database connection to " + u8(provider(GetParam())) + " successful restored");
  EXPECT_TRUE(s->IsConnected());
  EXPECT_EQ(s->Message, u"database connection is online");
  // The statements run on the new connection.
  EXPECT_TRUE(s->SetConfigValue(u"/after/rebuild", u"V", Variant(1)));
  EXPECT_EQ(s->GetConfigValue(u"/after/rebuild", u"V", Variant(0), false), Variant(int64_t(1)));
}

// A database that is not there at construction: the object is made all the
// same, reads fail with an empty value, and the first check, which finds no
// readable status, rebuilds the connection once the database is there.
TEST_P(ConfigConnection, ADatabaseThatAppearsLaterIsReachedByTheCheck) {
  std::u16string constr;
  std::function<void(vx::Connection&)> open_late;
  vx::test::PostgresCluster cluster;
  const std::string late_name = "vxt_late_" + std::to_string(getpid());
  if (GetParam() == vx::DbEngine::sqlite) {
    const std::string file = folder_ / "late/velmo.db";
    constr = vx::utf8_to_utf16("Provider=SQLite;Data Source=" + file);
    open_late = [file](vx::Connection& c) {
      std::filesystem::create_directories(std::filesystem::path(file).parent_path());
      vx::ConnectionSettings settings;
      settings.file = file;
      vx::OpenOptions options;
      options.create_missing = true;
      c.open(settings, options);
    };
  } else {
    cluster = vx::test::PostgresCluster::from_environment();
    constr = vx::utf8_to_utf16("Provider=PostgreSQL;Host=" + cluster.host + ";Port=" + cluster.port +
                               ";Database=" + late_name + ";User ID=" + cluster.user + ";SSL Mode=disable");
    open_late = [&](vx::Connection& c) {
      vx::Connection admin;
      admin.open(cluster.settings("postgres"), vx::OpenOptions{});
      admin.run_script("CREATE DATABASE " + late_name + " ENCODING 'UTF8' TEMPLATE template0");
      c.open(cluster.settings(late_name), vx::OpenOptions{});
    };
  }
  {
    TvxConfigManager s(false, constr, u"vx_configuration");
    EXPECT_EQ(u8(s.Message).rfind("ado connection exception (", 0), 0u) << u8(s.Message);
    EXPECT_FALSE(s.IsConnected());
    EXPECT_EQ(u8(s.Message).rfind("database connection to " + u8(provider(GetParam())) + " is offline (state = ", 0),
              0u)
        << u8(s.Message);
    // The open's own reason, not the state alone.
    EXPECT_NE(u8(s.Message).find(GetParam() == vx::DbEngine::sqlite ? "unable to open database file"
                                                                   : "\"" + late_name + "\" does not exist"),
              std::string::npos)
        << u8(s.Message);
    EXPECT_TRUE(s.GetConfigValue(u"/a", u"b", Variant(u"def"), false).is_empty());
    EXPECT_FALSE(s.Message.empty());
    EXPECT_FALSE(s.SetConfigValue(u"/a", u"b", Variant(1)));

    {
      vx::Connection late;
      open_late(late);
      vx::create_database_tables(late, {&vx::schema_part_configuration()});
    }
    EXPECT_TRUE(s.CheckADOConnection());
    EXPECT_EQ(u8(s.Message), "database connection to " + u8(provider(GetParam())) + " successful restored");
    EXPECT_TRUE(s.SetConfigValue(u"/a", u"b", Variant(u"now")));
    EXPECT_EQ(s.GetConfigValue(u"/a", u"b", Variant(u"def"), false), Variant(u"now"));
  }
  if (GetParam() == vx::DbEngine::postgresql) {
    vx::Connection admin;
    admin.open(cluster.settings("postgres"), vx::OpenOptions{});
    admin.run_script("DROP DATABASE IF EXISTS " + late_name + " WITH (FORCE)");
  }
}

TEST_P(ConfigConnection, InvalidTableNameFailsEveryOperation) {
  create_table();
  for (const char16_t* name : {u"vx_configuration; DROP TABLE x", u"", u"1table", u"vx configuration"}) {
    TvxConfigManager s(false, db().connection_string(), name);
    EXPECT_EQ(s.Message, u"invalid table name") << u8(name);
    EXPECT_FALSE(s.SetConfigValue(u"/a", u"b", Variant(1)));
    EXPECT_EQ(s.Message, u"invalid table name");
    EXPECT_TRUE(s.GetConfigValue(u"/a", u"b", Variant(1), true).is_empty());
    TConfigNodes nodes;
    EXPECT_FALSE(s.GetRootNodes(nodes));
    s.RaiseExceptions = true;
    EXPECT_THROW(s.SetConfigValue(u"/a", u"b", Variant(1)), Exception);
  }
  EXPECT_EQ(rows("").row_count(), 0u);
  TvxConfigManager longest(false, db().connection_string(), std::u16string(64, u'x'));
  EXPECT_TRUE(longest.Message.empty()) << u8(longest.Message);
  TvxConfigManager too_long(false, db().connection_string(), std::u16string(65, u'x'));
  EXPECT_EQ(too_long.Message, u"invalid table name");
}

// The steps of the store's check thread are lengthened to 20 s (a tick of
// 200 s): a destructor that sat out its step, or its tick, would take many
// times the bound, which leaves a busy machine seconds of room.
TEST_P(ConfigConnection, DestroyingEndsTheCheckThreadQuickly) {
  create_table();
  vx::ConfigCheckThread::set_step_for_tests(std::chrono::seconds(20));
  auto s = store();
  vx::ConfigCheckThread::set_step_for_tests(std::chrono::milliseconds(100));
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  const auto start = std::chrono::steady_clock::now();
  s.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

// Several threads on one store while its check thread checks about once a
// second and another thread forces rebuilds: every operation sees a usable
// connection and a consistent cache.
TEST_P(ConfigConnection, OneStoreServesSeveralThreadsThroughRebuilds) {
  create_table();
  Variant interval(0);
  ASSERT_TRUE(TvxRegistry::SetValue(HKEY_LOCAL_MACHINE, u"SOFTWARE\\velmo\\System\\", u"DbConCheckInterval", interval,
                                    false));
  auto s = store(true);
  std::atomic<bool> stop{false};
  std::atomic<int> failures{0};
  std::vector<std::thread> workers;
  for (int w = 0; w < 3; ++w)
    workers.emplace_back([&, w] {
      const std::u16string key = u"/threads/w" + vx::utf8_to_utf16(std::to_string(w));
      for (int i = 0; !stop.load(); ++i) {
        if (!s->SetConfigValue(key, u"n", Variant(int64_t(i)))) ++failures;
        if (!(s->GetConfigValue(key, u"n", Variant(-1), false) == Variant(int64_t(i)))) ++failures;
        const TIdType id = s->GetParentTreeId(key, false, false);
        if (s->GetKeyNameByNodeId(id).empty()) ++failures;
        if (i % 20 == 0) s->ResetCache();
      }
    });
  std::thread checker([&] {
    for (int i = 0; i < 5 && !stop.load(); ++i) s->CheckADOConnection();
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(1300));
  stop = true;
  checker.join();
  for (std::thread& t : workers) t.join();
  EXPECT_EQ(failures.load(), 0) << u8(s->Message);
}

VX_INSTANTIATE_DB_ENGINES(ConfigConnection);

TEST(ConfigCheckThread, ChecksEveryIntervalAndStopsWithinAStep) {
  std::atomic<int> checks{0};
  const auto begin = std::chrono::steady_clock::now();
  auto thread = std::make_unique<vx::ConfigCheckThread>(1, [&] { ++checks; });
  // The thread runs as a batch job: on a loaded machine its first tick may
  // come late, never early.
  while (checks.load() == 0 && std::chrono::steady_clock::now() - begin < std::chrono::seconds(10))
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_GE(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(950));
  EXPECT_EQ(checks.load(), 1);
  const auto start = std::chrono::steady_clock::now();
  thread.reset();
  // A full tick is 1 s; a stop request ends the current 100 ms step (the
  // bound leaves a busy machine room for a late wake-up).
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(900));
}

}  // namespace
