/*
 * Checks the in-process engine library against a fake engine plug-in and, for failures, through
 * the bare interface. The tests cover binding and unloading, loader errors, the round trip of data
 * and messages, and a null entry point. Where the fake engine is called, code 100 comes first with
 * an option string that sets how later codes answer.
 */
#include "platform/dynlib/engine_library.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "platform/dynlib/fake_engine_test_util.h"
#include "testing/file_test_util.h"
#include "testing/temp_dir_test_util.h"

namespace vx::dynlib {
namespace {

using test::FakeAnswer;
using test::FakeEngine;

// RTLD_NOLOAD gives a handle only if the library is already resident. That handle adds a
// reference, so it must be closed again, or the probe itself would keep the library loaded.
bool loaded_in_process(const std::string& path) {
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (handle != nullptr) dlclose(handle);
  return handle != nullptr;
}

TEST(InProcessEngineLibrary, BindsTheEntryPointsAndUnloadsForReal) {
  FakeEngine engine;
  for (const char* name : {"vxWideConvert", "vxConvert", "vxWideExport", "vxExport", "vxWideUserexit",
                           "vxUserexit", "vxWideRecoEngine", "vxRecoEngine"}) {
    EXPECT_NE(engine.library().Bind(name), nullptr) << name;
  }
  EXPECT_EQ(engine.library().Bind("vxSTDCALLSupport"), nullptr);
  EXPECT_EQ(engine.library().Bind("handle"), nullptr) << "hidden symbols stay hidden";
  EXPECT_EQ(engine.Call(100, u"version=#").result, 0);
  EXPECT_EQ(engine.Call(105).data, u"load 1");

  engine.library().Unload();
  EXPECT_FALSE(engine.library().Loaded());
  // Loaded() only reflects the wrapper's state; this asks the dynamic loader whether the library
  // has really gone.
  EXPECT_FALSE(loaded_in_process(VX_FAKE_ENGINE_PATH));
  EXPECT_EQ(engine.library().Bind("vxWideConvert"), nullptr);

  // Loaded again, the library starts with fresh statics.
  FakeEngine again;
  EXPECT_TRUE(loaded_in_process(VX_FAKE_ENGINE_PATH));
  again.Call(100, u"version=#");
  // A library left resident would have kept its statics from the first round, so "load 1" again
  // shows a fresh load.
  EXPECT_EQ(again.Call(105).data, u"load 1");
}

TEST(InProcessEngineLibrary, LoadFailuresGiveTheLoaderText) {
  vx::test::TempDir dir;
  ASSERT_TRUE(vx::test::write_file(dir / "text.so", "not a library\n"));
  // One path does not exist and the other is a file that is no shared object; both must fail with
  // the path in the text.
  for (const std::string& path : {dir / "missing.so", dir / "text.so"}) {
    auto library = MakeInProcessEngineLibrary();
    std::string error;
    EXPECT_FALSE(library->Load(path, error));
    EXPECT_NE(error.find(path), std::string::npos) << error;
    EXPECT_FALSE(library->Loaded());
    EXPECT_EQ(library->Bind("vxWideConvert"), nullptr);
    // Unloading after a failed load must be harmless.
    library->Unload();
  }
}

TEST(InProcessEngineLibrary, CallsGiveAnswersMessagesAndResults) {
  vx::test::TempDir dir;
  FakeEngine engine;
  // Each byte of the path becomes one UTF-16 unit, which holds for ASCII paths. The value of
  // answer800 itself contains "=", and the spaces around "note" must survive.
  const std::u16string init = u"log=" + std::u16string(dir.path().begin(), dir.path().end()) +
                              u"/log;echo=600;fail=700;answer800=x=1;msg=  note  ";
  FakeAnswer started = engine.Call(100, init);
  EXPECT_TRUE(started.returned);
  EXPECT_EQ(started.result, 0);
  EXPECT_EQ(started.message, u"  note  ");

  // Covers two- and three-byte UTF-8 characters, a surrogate pair, a backslash and a line break.
  const std::u16string value = u"\u00e4\u00f6\u00fc\u20ac \U0001F600 a\\b\r\n";
  FakeAnswer echoed = engine.Call(600, value);
  EXPECT_EQ(echoed.result, 0);
  EXPECT_EQ(echoed.data, value);
  EXPECT_EQ(engine.Call(800).data, u"x=1");
  // This is the fourth call, after 100, 600 and 800.
  EXPECT_EQ(engine.Call(101).data, u"4");

  FakeAnswer failed = engine.Call(700, u"in");
  EXPECT_TRUE(failed.returned);
  EXPECT_EQ(failed.result, 2);
  EXPECT_EQ(failed.message, u"  note  ");

  const std::string path = dir / "log";
  const std::vector<std::string> lines = vx::test::read_lines(path);
  // One line per call, in the order 100, 600, 800, 101, 700, so index 4 is the failed call.
  // Backslashes and line breaks are logged escaped, which keeps each call on one line.
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], "100|log=" + path + ";echo=600;fail=700;answer800=x=1;msg=  note  ");
  EXPECT_EQ(lines[1], "600|\xC3\xA4\xC3\xB6\xC3\xBC\xE2\x82\xAC \xF0\x9F\x98\x80 a\\\\b\\r\\n");
  EXPECT_EQ(lines[4], "700|in");
}

TEST(InProcessEngineLibrary, AMissingEntryPointFailsAsAnAccessViolationWithoutACall) {
  auto library = MakeInProcessEngineLibrary();
  // 7 is a marker that shows the failed call never writes result.
  std::int32_t result = 7;
  CallFault fault;
  char16_t data[4] = {}, message[4] = {};
  EXPECT_FALSE(library->Call(nullptr, 600, data, sizeof data, message, result, fault));
  EXPECT_EQ(result, 7);
  EXPECT_EQ(fault.signal, SIGSEGV);
  EXPECT_EQ(fault.address, 0u);
  EXPECT_EQ(fault.class_name, "EAccessViolation");
  EXPECT_EQ(fault.text, "access violation (SIGSEGV) at address 0000000000000000");
}

}  // namespace
}  // namespace vx::dynlib
