// The engine manager's library binding, start sequence, calls and recovery,
// on the fake plug-in.
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>

#include "engines/engine_manager_test_util.h"
#include "engines/vx_engine_manager.h"
#include "platform/rtl/exception.h"
#include "testing/basic_test_util.h"

namespace vx::test {
namespace {

using EngineStart = EngineManagerTest;

// The init text steers the fake plug-in's answers during the start. An interface answer that is no
// number counts as 1, an empty one as 0 and "3.0" as 3, while the two cases that leave it alone
// show 4. A version call that fails and an empty version both end as "none", and neither keeps the
// engine from starting.
TEST_F(EngineStart, ReadsInterfaceVersionAndVersionOfTheEngine) {
  struct Case {
    std::u16string engine, init, config;
    int32_t interface_version;
    std::u16string version;
  } cases[] = {
      {u"IfaceText", u"iface=abc", u"", 1, u"1.0"},
      {u"IfaceEmpty", u"iface=", u"", 0, u"1.0"},
      {u"IfaceReal", u"iface=3.0", u"", 3, u"1.0"},
      {u"VersionFails", u"fail=105", u"", 4, u"none"},
      {u"VersionEmpty", u"version=", u"", 4, u"none"},
  };
  TvxEngineManager& m = manager();
  for (const Case& c : cases) {
    const int32_t id = add_engine(c.engine, c.config, c.init);
    ASSERT_GE(id, 0) << u8(c.engine) << ": " << u8(m.Message.get());
    EXPECT_TRUE(m.Engines[id].Initialized) << u8(c.engine);
    EXPECT_EQ(m.Engines[id].InterfaceVersion, c.interface_version) << u8(c.engine);
    EXPECT_EQ(m.Engines[id].Version, c.version) << u8(c.engine);
  }
}

TEST_F(EngineStart, InitializesBothWidthsAndBothConventions) {
  TvxEngineManager& m = manager();
  const int32_t wide = add_engine(u"Conv1", u"");
  const int32_t ansi = add_engine(u"Conv8", u"", u"", false);
  // Only this engine is loaded from the stdcall library, so the different DllInterfaceType and the
  // filled WSTDCALLLibFunction below come from the library and not from the configuration.
  const int32_t marker = add_engine(u"Marker", u"", u"", true, VX_FAKE_ENGINE_STDCALL_PATH);
  ASSERT_GE(wide, 0);
  ASSERT_GE(ansi, 0);
  ASSERT_GE(marker, 0);
  EXPECT_EQ(m.Engines[wide].DllInterfaceType, vxEIT_PASCAL);
  EXPECT_EQ(m.Engines[marker].DllInterfaceType, vxEIT_STDCALL);
  EXPECT_NE(m.Engines[marker].WSTDCALLLibFunction, nullptr);

  struct Case {
    int32_t id;
    std::u16string message;
  } cases[] = {{wide, u"unicode engine successfully initialized - version 1.0"},
               {ansi, u"non unicode engine Conv8 successfully initialized (version 1.0)"}};
  for (const Case& c : cases) {
    // add_engine has already started the engine, so it must be finalized before InitializeEngine
    // does real work and writes the success text. The second InitializeEngine also returns true,
    // but merely reports the engine as already running.
    EXPECT_TRUE(m.FinalizeEngine(c.id, false));
    EXPECT_FALSE(m.Engines[c.id].Initialized);
    EXPECT_TRUE(m.InitializeEngine(c.id, u""));
    EXPECT_EQ(m.Message.get(), c.message);
    EXPECT_TRUE(m.InitializeEngine(c.id, u""));
    EXPECT_EQ(m.Message.get(), u"engine already initialized");
  }
  // -1 lies below the first id and 3 just past the three engines added above. All three methods
  // answer a bad id with false instead of an exception.
  for (int32_t bad : {-1, 3}) {
    EXPECT_FALSE(m.InitializeEngine(bad, u""));
    EXPECT_EQ(m.Message.get(), u"engine initialization exception (bad engineid selected)");
    EXPECT_FALSE(m.FinalizeEngine(bad, true));
    EXPECT_FALSE(m.ReInitializeEngine(bad));
  }
}

TEST_F(EngineStart, ALibraryWithoutEntryPointFailsTheStart) {
  TvxEngineManager& m = manager();
  EXPECT_EQ(add_engine(u"NoEntry", u"", u"", true, VX_FAKE_ENGINE_NOENTRY_PATH), -1);
  EXPECT_EQ(m.Message.get(), u"error during initialize engine \"/velmo/Engines/Conversion/NoEntry/\" (engine "
                             u"initialization exception (cannot load library function))");
  // add_engine returned -1 for the failed start, so the id is looked up by name. A failed first
  // start leaves the engine registered, in contrast to the failed replacement further down.
  const int32_t no_entry = m.GetEngineIntId(vxET_ConversionEngine, u"NoEntry");
  ASSERT_GE(no_entry, 0);
  EXPECT_TRUE(m.Engines[no_entry].Registered);
  EXPECT_FALSE(m.Engines[no_entry].Initialized);

  // A registered engine whose new library cannot start ends unregistered.
  const int32_t conv1 = add_engine(u"Conv1", u"");
  ASSERT_GE(conv1, 0);
  // Conv1 is running when its stored library is replaced. The download then fails while starting
  // the new library, and its message wraps the start error, which in turn wraps the missing entry
  // point.
  store_library(conv1_node(), VX_FAKE_ENGINE_NOENTRY_PATH);
  m.ForceUpdate();
  EXPECT_FALSE(m.DownloadEngine(u"Conv1", vxET_ConversionEngine));
  EXPECT_EQ(m.Message.get(), u"error downloading engine from database (error during initialize engine \"Conv1\" "
                             u"(engine initialization exception (cannot load library function)))");
  EXPECT_FALSE(m.Engines[conv1].Registered);
  EXPECT_FALSE(m.Engines[conv1].Initialized);

  // Import engines are registered but cannot be started.
  EXPECT_EQ(add_engine(u"Imp", u"", u"", true, VX_FAKE_ENGINE_PATH, vxET_ImportEngine), -1);
  EXPECT_EQ(m.Message.get(), u"error during initialize engine \"/velmo/Engines/Import/Imp/\" (engine "
                             u"initialization exception (unknown enginetype))");
  const int32_t import = m.GetEngineIntId(vxET_ImportEngine, u"Imp");
  ASSERT_GE(import, 0);
  EXPECT_TRUE(m.Engines[import].Registered);
}

TEST_F(EngineStart, ConfigureEngineKeepsTheNewConfigurationInMemory) {
  TvxEngineManager& m = manager();
  // The log setting also goes into the init text because ConfigureEngine replaces the whole Config
  // with "x=1". The setting that add_engine puts in front of the configuration is lost by that,
  // and without this copy the restart would leave no 110 line to check.
  const std::u16string init = log_config();
  const int32_t id = add_engine(u"Conv1", u"answer850=x=1", init);
  ASSERT_GE(id, 0);
  EXPECT_EQ(m.ConfigureEngine(id), u"x=1");
  EXPECT_EQ(m.Engines[id].Config, u"x=1");
  EXPECT_TRUE(m.ReInitializeEngine(id));
  EXPECT_EQ(log_lines().back(), "110|x=1");
  // The store still holds the text given to add_engine. The new configuration lives in
  // Engines[id].Config and reaches the library through call 110 at the restart.
  EXPECT_EQ(store().GetConfigValue(conv1_node(), u"LibraryConfig", Variant(u""), false).to_string(),
            log_config() + u";answer850=x=1");

  // ConfigureEngine throws both for an id that does not exist and for an engine that is not
  // running, unlike InitializeEngine and FinalizeEngine, which return false for a bad id.
  EXPECT_THROW(m.ConfigureEngine(7), Exception);
  m.FinalizeEngine(id, false);
  try {
    m.ConfigureEngine(id);
    FAIL() << "no exception";
  } catch (const Exception& error) {
    EXPECT_EQ(error.Message(), u"engine is not initialized");
  }
}

// The names `nm -D --defined-only` prints for a library, without versions.
std::set<std::u16string> nm_exports(const std::string& path) {
  std::set<std::u16string> names;
  FILE* pipe = ::popen(("nm -D --defined-only " + path + " 2>/dev/null").c_str(), "r");
  // A pipe that cannot be opened gives an empty set, as does a missing nm, whose error text goes
  // to /dev/null. Callers must therefore treat an empty set as "no answer" and not as "no
  // exports".
  if (!pipe) return names;
  char line[4096];
  while (std::fgets(line, sizeof line, pipe)) {
    std::string text(line);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    // The name is the last column: "0000000000001139 T vxConvert" yields "vxConvert". Symbols
    // without an address have fewer columns, so counting from the left would not work.
    const size_t space = text.rfind(' ');
    std::string name = space == std::string::npos ? text : text.substr(space + 1);
    // Cuts at the first '@', so both "name@VERSION" and "name@@VERSION" become "name". Without
    // '@', find returns npos and substr keeps the whole text. Several versions of one symbol
    // collapse into one set entry.
    name = name.substr(0, name.find('@'));
    if (!name.empty()) names.insert(vx::utf8_to_utf16(name));
  }
  ::pclose(pipe);
  return names;
}

TEST(LibraryExports, ListsTheDynamicSymbolTableLikeNm) {
  const std::vector<std::u16string> fake = TvxEngineManager::GetLibraryExportNames(vx::utf8_to_utf16(VX_FAKE_ENGINE_PATH));
  // Both sides are compared as sets, so neither the order of the symbol table nor repeated names
  // matter.
  EXPECT_EQ(std::set<std::u16string>(fake.begin(), fake.end()),
            (std::set<std::u16string>{u"vxWideConvert", u"vxConvert", u"vxWideExport", u"vxExport", u"vxWideUserexit",
                                      u"vxUserexit", u"vxWideRecoEngine", u"vxRecoEngine"}));
  for (const char* system : {"/lib/x86_64-linux-gnu/libc.so.6", "/lib/x86_64-linux-gnu/libm.so.6"}) {
    if (!std::filesystem::exists(system)) continue;
    const std::vector<std::u16string> names = TvxEngineManager::GetLibraryExportNames(vx::utf8_to_utf16(system));
    const std::set<std::u16string> expected = nm_exports(system);
    // Without this check a machine lacking nm would report a puzzling difference between the lists
    // instead of the real cause.
    ASSERT_FALSE(expected.empty()) << "nm gave nothing for " << system;
    EXPECT_EQ(std::set<std::u16string>(names.begin(), names.end()), expected) << system;
  }

  TempDir dir("vx-exports-");
  const std::string text = dir / "text.so";
  const std::string truncated = dir / "truncated.so";
  ASSERT_TRUE(write_file(text, "not a library\n"));
  const std::string bytes = read_file(VX_FAKE_ENGINE_PATH);
  // Half of a real library keeps its beginning intact while whatever lies in the second half is
  // gone. The reader must notice that and return an empty list, just as for plain text and for a
  // missing file.
  ASSERT_TRUE(write_file(truncated, bytes.substr(0, bytes.size() / 2)));
  for (const std::string& path : {text, truncated, dir / "missing.so"}) {
    EXPECT_TRUE(TvxEngineManager::GetLibraryExportNames(vx::utf8_to_utf16(path)).empty()) << path;
  }

  EXPECT_TRUE(TvxEngineManager::SupportsStdCall(vx::utf8_to_utf16(VX_FAKE_ENGINE_STDCALL_PATH)));
  EXPECT_FALSE(TvxEngineManager::SupportsStdCall(vx::utf8_to_utf16(VX_FAKE_ENGINE_PATH)));
  EXPECT_FALSE(TvxEngineManager::SupportsStdCall(vx::utf8_to_utf16(text)));
}


using EngineCall = EngineManagerTest;

// The fake answers call 600 with the size of the data buffer it was given. The expected sizes
// follow the larger of 100000 and twice the length plus one: 49999 characters need 99999 and get
// 100000, 50000 need 100001, and 60000 need 120001.
TEST_F(EngineCall, SizesTheDataBufferAfterTheValue) {
  TvxEngineManager& m = manager();
  const int32_t sized = add_engine(u"Sized", u"size=600");
  const int32_t echo = add_engine(u"Echo", u"echo=600");
  ASSERT_GE(sized, 0);
  ASSERT_GE(echo, 0);
  struct Case {
    size_t length;
    std::u16string size;
  } cases[] = {{0, u"100000"}, {49999, u"100000"}, {50000, u"100001"}, {60000, u"120001"}};
  for (const Case& c : cases) {
    std::u16string answer, message;
    EXPECT_EQ(m.ExecEngineFuncEx2(sized, 600, std::u16string(c.length, u'x'), answer, message), 0);
    EXPECT_EQ(answer, c.size) << c.length;
  }
  std::u16string long_value(60000, u'a');
  // The different last character makes the comparison prove that the end of the long value
  // survives the way to the engine and back.
  long_value.back() = u'z';
  std::u16string answer;
  EXPECT_TRUE(m.ExecEngineFunc(echo, 600, long_value, answer));
  EXPECT_EQ(answer, long_value);
}

TEST_F(EngineCall, AnEightBitEngineWorksInTheAnsiCodePage) {
  TvxEngineManager& m = manager();
  const int32_t id = add_engine(u"Conv8", u"echo=600", u"", false);
  ASSERT_GE(id, 0);
  std::u16string answer, message;
  EXPECT_EQ(m.ExecEngineFuncEx2(id, 600, u"äöü€", answer, message), 0);
  EXPECT_EQ(answer, u"äöü€");
  // The log shows the raw bytes the engine received, one for each character. The euro sign as 0x80
  // is the Windows-1252 encoding; UTF-8 would have sent three bytes for it.
  EXPECT_EQ(log_lines().back(), "600|\xE4\xF6\xFC\x80");
}

TEST_F(EngineCall, ReportsTheEnginesFailureAndItsMessage) {
  TvxEngineManager& m = manager();
  const int32_t failing = add_engine(u"Failing", u"fail=600");
  const int32_t noting = add_engine(u"Noting", u"msg=  note  ");
  ASSERT_GE(failing, 0);
  ASSERT_GE(noting, 0);
  // Both start with old text to show that a failed call empties them. The error text is found in
  // m.Message alone.
  std::u16string answer = u"old", message = u"old";
  // The result tells the failures apart: 2 when the engine itself reports an error, -1 for a bad
  // id or a trapped exception, and 0 for success. ExecEngineFuncEx turns this into a bool.
  EXPECT_EQ(m.ExecEngineFuncEx2(failing, 600, u"v", answer, message), 2);
  EXPECT_EQ(answer, u"");
  EXPECT_EQ(message, u"");
  EXPECT_EQ(m.Message.get(), u"Exception - engine library returned an error (600 - fake failure 600)");
  EXPECT_FALSE(m.ExecEngineFuncEx(failing, 600, u"v", answer, message));

  // A message that comes with a successful call is trimmed, from "  note  " to "note", and is
  // delivered both to the caller and in m.Message.
  EXPECT_TRUE(m.ExecEngineFuncEx(noting, 600, u"v", answer, message));
  EXPECT_EQ(message, u"note");
  EXPECT_EQ(m.Message.get(), u"note");

  EXPECT_EQ(m.ExecEngineFuncEx2(5, 600, u"v", answer, message), -1);
  EXPECT_EQ(m.Message.get(), u"Exception - bad engineid selected");
}

using EngineRecovery = EngineManagerTest;

TEST_F(EngineRecovery, AFaultInsideTheLibraryReloadsIt) {
  TvxEngineManager& m = manager();
  // With "version=#" the fake reports how often it was loaded as its version. If the recovery
  // merely restarted the library without unloading it, the version checked below would no longer
  // be "load 1".
  const int32_t id = add_engine(u"Crash", u"crash=600", log_config() + u";version=#");
  ASSERT_GE(id, 0);
  EXPECT_EQ(m.Engines[id].Version, u"load 1");
  const std::u16string library = m.Engines[id].LibraryPath;
  std::u16string answer, message;
  EXPECT_EQ(m.ExecEngineFuncEx2(id, 600, u"v", answer, message), -1);
  const std::u16string text = m.Message.get();
  EXPECT_TRUE(text.starts_with(u"critical exception trapped and engine successfully reinitialized (EAccessViolation - "))
      << u8(text);
  EXPECT_TRUE(text.ends_with(u")!")) << u8(text);
  const std::vector<std::string> lines = log_lines();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 5], "600|v");
  EXPECT_EQ(lines[lines.size() - 4].substr(0, 4), "100|");
  // Call 900 is the library's own shutdown. After a fault it is left out, so the damaged library
  // is not entered again before it is unloaded.
  EXPECT_EQ(count_log("900|"), 0);
  // A library really unloaded counts its loads from 1 again.
  EXPECT_EQ(m.Engines[id].Version, u"load 1");
  EXPECT_TRUE(m.Engines[id].Initialized);
  EXPECT_TRUE(is_mapped(library));
  // Uses 500 because the reloaded engine still has "crash=600" in its configuration and would
  // fault again.
  EXPECT_EQ(m.ExecEngineFuncEx2(id, 500, u"v", answer, message), 0);
}

TEST_F(EngineRecovery, AFaultInsideTheRecoveryEndsIt) {
  TvxEngineManager& m = manager();
  // The mark is a file because the fake's memory does not outlast the reload. The first start
  // finds no mark and passes; the crash in 600 leaves one, and the start during the recovery then
  // crashes in 100.
  const std::string mark = base_ + "/crashed.mark";
  const int32_t id =
      add_engine(u"Crash", u"", log_config() + u";crash=600;crash_reload=100;mark=" + vx::utf8_to_utf16(mark));
  ASSERT_GE(id, 0);
  ASSERT_EQ(count_log("100|"), 1);
  std::u16string answer, message;
  EXPECT_EQ(m.ExecEngineFuncEx2(id, 600, u"v", answer, message), -1);
  EXPECT_TRUE(m.Message.get().starts_with(u"critical exception trapped and reinitialization failed ("))
      << u8(m.Message.get());
  EXPECT_TRUE(std::filesystem::exists(mark));
  // One 100 line comes from the first start and one from the failed recovery. The manager does not
  // try a third time and leaves the engine uninitialized.
  EXPECT_EQ(count_log("100|"), 2);
  EXPECT_FALSE(m.Engines[id].Initialized);
}

TEST_F(EngineRecovery, ACriticalWordInTheMessageRestartsTheEngine) {
  TvxEngineManager& m = manager();
  const int32_t id = add_engine(u"Words", u"fail=600;msg=x EControlC y");
  ASSERT_GE(id, 0);
  std::u16string answer, message;
  // The result stays 2, the engine's own failure, although the word EControlC in its message makes
  // the manager restart it. Callers cannot see the restart from the result, only from m.Message.
  EXPECT_EQ(m.ExecEngineFuncEx2(id, 600, u"v", answer, message), 2);
  EXPECT_TRUE(m.Message.get().starts_with(u"critical exception trapped and engine successfully reinitialized (Exception - "))
      << u8(m.Message.get());
  // The library is intact: it is finalized as usual.
  EXPECT_EQ(count_log("900|"), 1);
  EXPECT_EQ(count_log("100|"), 2);
}

TEST_F(EngineRecovery, AFailedStartLeavesTheLibraryLoadedUntilFinalized) {
  TvxEngineManager& m = manager();
  EXPECT_EQ(add_engine(u"NoStart", u"", log_config() + u";fail=100"), -1);
  const int32_t id = m.GetEngineIntId(vxET_ConversionEngine, u"NoStart");
  ASSERT_GE(id, 0);
  EXPECT_TRUE(m.Engines[id].Loaded);
  EXPECT_FALSE(m.Engines[id].Initialized);
  const std::u16string library = m.Engines[id].LibraryPath;
  EXPECT_TRUE(is_mapped(library));
  // Loaded and Initialized are separate states. Finalizing an engine that is loaded but never
  // started unloads the library without sending 900, since there is nothing to shut down.
  EXPECT_TRUE(m.FinalizeEngine(id, false));
  EXPECT_EQ(count_log("900|"), 0);
  EXPECT_FALSE(is_mapped(library));
}

TEST_F(EngineRecovery, ACallOnAFinalizedEngineStartsItAgain) {
  TvxEngineManager& m = manager();
  const int32_t id = add_engine(u"Conv1", u"");
  ASSERT_GE(id, 0);
  ASSERT_TRUE(m.FinalizeEngine(id, false));
  std::u16string answer, message;
  // The call fails even though the engine is running again afterwards. The value is not sent a
  // second time, as the missing 600 line shows, so a caller that needs the answer has to repeat
  // the call.
  EXPECT_EQ(m.ExecEngineFuncEx2(id, 600, u"v", answer, message), -1);
  EXPECT_TRUE(m.Message.get().starts_with(u"critical exception trapped and engine successfully reinitialized (EAccessViolation - "))
      << u8(m.Message.get());
  EXPECT_EQ(count_log("100|"), 2);
  EXPECT_EQ(count_log("600|"), 0);
  EXPECT_TRUE(m.Engines[id].Initialized);
}

}  // namespace
}  // namespace vx::test
