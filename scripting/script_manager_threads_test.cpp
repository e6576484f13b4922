// The script store and the runner on one manager from many threads at once,
// while another thread marks everything for reloading (run it under
// `make tsan` too).
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/script/engine.h"
#include "scripting/script_store_test_util.h"
#include "scripting/vx_scripter.h"

namespace {

using vx::test::u8;

class ScriptManagerThreadsTest : public ScriptStoreTest {};

// Each runner thread loads, looks up and runs scripts on the shared manager while the marker
// thread keeps forcing reloads. Whatever the timing, results, ids and entry counts must come out
// the same.
TEST_F(ScriptManagerThreadsTest, LoadsLookupsRunsAndForcedUpdatesAtOnce) {
  script(u"A", "function AddOne(X); begin Result := X + 1; end;");
  script(u"B", "function Dbl(X); begin Result := X * 2; end;");
  const std::vector<std::u16string> present = {u"P0", u"P1", u"P2", u"P3"};
  for (size_t i = 0; i < present.size(); ++i) {
    // Script Pi must give 2 * i + 1: for P3, Dbl gives 6 and AddOne gives 7.
    script(present[i], "Result := AddOne(Dbl(" + std::to_string(i) + "));");
    set(u"/velmo/Scripts/" + present[i], u"Includes", Variant(u"A,B"));
  }
  set(u"/velmo/Schemes/Scripting/K", u"Steps", Variant(u"one,two"));
  set(u"/velmo/Schemes/Scripting/K/one", u"ScriptName", Variant(u"P0"));
  set(u"/velmo/Schemes/Scripting/K/two", u"ScriptName", Variant(u"P1"));
  TvxScriptManager m;

  constexpr int kThreads = 8, kRounds = 12;
  std::atomic<int> running{kThreads};
  std::atomic<int> wrong{0};
  std::vector<std::string> failures(kThreads);
  auto fail = [&](int t, const std::string& what) {
    // A thread appends only to its own slot, so the strings need no lock. The counter goes on past
    // 20, but no more text is collected.
    if (wrong++ < 20) failures[static_cast<size_t>(t)] += what + "\n";
  };
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      // The runner belongs to one thread; only the manager is shared.
      TvxScripter runner(true);
      runner.ScriptManager = &m;
      for (int round = 0; round < kRounds; ++round) {
        // The thread number shifts the start, so in the same round neighbouring threads ask for
        // different scripts.
        const size_t which = static_cast<size_t>(t + round) % present.size();
        std::u16string name = present[which];
        if (!m.LoadScript(name, false, u"", 0)) fail(t, "load " + u8(name) + ": " + u8(m.Message()));
        const int32_t id = m.GetScriptIntId(name);
        if (id < 0) {
          fail(t, "no id for " + u8(name));
          continue;
        }
        runner.SetScriptId(id);
        try {
          const int32_t result = runner.Execute().to_int32();
          if (result != static_cast<int32_t>(which) * 2 + 1) fail(t, "run of " + u8(name) + " gave " + std::to_string(result));
        } catch (const std::exception& e) {
          fail(t, std::string("run of ") + u8(name) + ": " + e.what());
        }
        std::u16string missing = u"Missing" + vx::utf8_to_utf16(std::to_string(t));
        if (m.LoadScript(missing, false, u"", 0)) fail(t, "missing script loaded");
        if (m.GetScriptIntId(missing) != -1) fail(t, "missing script has an id");
        if (!m.LoadScheme(u"K")) fail(t, "scheme: " + u8(m.Message()));
        // Each thread loads K before "Nothing", so K is the first scheme appended and keeps index
        // 0.
        if (m.GetSchemeIntId(u"k") != 0) fail(t, "scheme id");
        {
          // LoadScheme clears and refills Steps under the write lock; without this hold the check
          // could see a half-filled list.
          TReadLockHold hold(m.SchemeLock);
          const TvxScriptScheme& k = m.Schemes[0];
          if (k.Steps.size() != 2 || k.Steps[1].ScriptIntId != m.GetScriptIntId(u"P1")) fail(t, "scheme steps");
        }
        if (m.LoadScheme(u"Nothing")) fail(t, "missing scheme loaded");
        if (m.GetSchemeIntId(u"Nothing") < 0) fail(t, "missing scheme has no entry");
      }
      // The last thread to get here ends the marker's loop, so the marker can be joined after the
      // runners.
      --running;
    });
  }
  std::thread marker([&] {
    while (running > 0) {
      m.ForceUpdate();
      std::this_thread::yield();
    }
  });
  for (std::thread& t : threads) t.join();
  marker.join();
  for (const std::string& f : failures) EXPECT_EQ(f, "");
  EXPECT_EQ(wrong.load(), 0);
  // One entry per name, whatever the interleaving.
  EXPECT_EQ(m.Scripts.size(), present.size());
}

}  // namespace
