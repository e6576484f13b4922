// The rules of the fake engine plug-in (engines/fake) that the engine
// manager's tests rely on.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/dynlib/fake_engine_test_util.h"
#include "testing/file_test_util.h"
#include "testing/temp_dir_test_util.h"

namespace vx::dynlib {
namespace {

using test::FakeEngine;
using test::u16;

// The log name comes only with the second 100 call, yet the three calls before it must show up in
// the log too, in call order and ahead of it.
TEST(FakeEngine, CallsBeforeTheLogIsKnownAreWrittenOnceItIs) {
  vx::test::TempDir dir;
  FakeEngine engine;
  engine.Call(100, u"iface=abc;version=");
  EXPECT_EQ(engine.Call(101).data, u"abc");
  EXPECT_EQ(engine.Call(105).data, u"");
  engine.Call(110, u"log=" + u16(dir / "log") + u";size=600");
  // With size=600 the answer to 600 is the buffer size passed along with the call, here
  // kBufferSize.
  EXPECT_EQ(engine.Call(600, u"x").data, u"100000");
  EXPECT_EQ(vx::test::read_lines(dir / "log"),
            (std::vector<std::string>{"100|iface=abc;version=", "101|", "105|", "110|log=" + (dir / "log") + ";size=600",
                                      "600|x"}));
}

TEST(FakeEngine, PercentPInTheLogNameIsTheProcessId) {
  vx::test::TempDir dir;
  FakeEngine engine;
  engine.Call(100, u"log=" + u16(dir / "calls-%p.log"));
  engine.Call(600, u"x");
  const std::string own = dir / ("calls-" + std::to_string(getpid()) + ".log");
  // Only the file name has %p replaced; the logged value keeps it as it was passed.
  EXPECT_EQ(vx::test::read_lines(own), (std::vector<std::string>{"100|log=" + (dir / "calls-%p.log"), "600|x"}));
}

TEST(FakeEngine, EightBitEntryPointsSeeRawBytes) {
  vx::test::TempDir dir;
  FakeEngine engine;
  // A lone \xE4 is not valid UTF-8, so a text conversion on the way in or out would change the
  // answers or the log line.
  const std::string log = "log=" + (dir / "log") + ";echo=600;answer700=\xE4";
  EXPECT_EQ(engine.CallAnsi("vxConvert", 100, log), "");
  EXPECT_EQ(engine.CallAnsi("vxConvert", 600, "\xE4\xF6\xFC\x80"), "\xE4\xF6\xFC\x80");
  EXPECT_EQ(engine.CallAnsi("vxExport", 700, ""), "\xE4");
  EXPECT_EQ(vx::test::read_lines(dir / "log"),
            (std::vector<std::string>{"100|" + log, "600|\xE4\xF6\xFC\x80", "700|"}));
}

TEST(FakeEngine, UserExitsAnswerTheRememberedField) {
  // Binds the wide user exit in place of the default entry point; CallAnsi looks up its own entry
  // by name in the same loaded library.
  FakeEngine engine(VX_FAKE_ENGINE_PATH, "vxWideUserexit");
  engine.Call(300, u"k=one");
  engine.Call(300, u"other=two");
  // The second value for k replaces the first, while the field other keeps its own.
  engine.Call(300, u"k=three");
  EXPECT_EQ(engine.Call(500, u"k").data, u"three");
  EXPECT_EQ(engine.Call(500, u"other").data, u"two");
  EXPECT_EQ(engine.Call(500, u"none").data, u"");
  // The 8-bit entry finds a field stored through the wide one, so both work on the same remembered
  // fields.
  EXPECT_EQ(engine.CallAnsi("vxUserexit", 500, "k"), "three");
}

TEST(FakeEngine, CrashReloadCrashesOnlyWhileTheMarkExists) {
  vx::test::TempDir dir;
  FakeEngine engine;
  const std::u16string init = u"crash=600;crash_reload=100;mark=" + u16(dir / "mark");
  // The same init text returns here and faults at the end: the mark does not exist until the crash
  // in 600 has created it.
  EXPECT_TRUE(engine.Call(100, init).returned);
  EXPECT_FALSE(engine.Call(600).returned);
  EXPECT_EQ(access((dir / "mark").c_str(), F_OK), 0);
  EXPECT_FALSE(engine.Call(100, init).returned);
}

TEST(FakeEngine, ACallStartingWhileAnotherRunsWritesOverlap) {
  vx::test::TempDir dir;
  FakeEngine engine;
  engine.Call(100, u"log=" + u16(dir / "log") + u";sleep=600:300");
  std::thread slow([&] {
    // The thread needs its own buffers, because engine.Call(101) resets and fills those of the
    // engine while this call is still running.
    GuardedBuffer data(100), message(100000);
    std::int32_t result = 0;
    CallFault fault;
    auto entry = reinterpret_cast<EntryPoint>(engine.library().Bind("vxWideConvert"));
    EXPECT_TRUE(engine.library().Call(entry, 600, data.data(), 100, message.data(), result, fault));
  });
  // The slow call has started once its line is in the log.
  while (vx::test::read_lines(dir / "log").size() < 2) usleep(1000);
  engine.Call(101);
  slow.join();
  const std::vector<std::string> lines = vx::test::read_lines(dir / "log");
  // OVERLAP comes before the line of the call that started second, and the slow call is logged at
  // its start, not its end.
  EXPECT_EQ(lines, (std::vector<std::string>{"100|log=" + (dir / "log") + ";sleep=600:300", "600|", "OVERLAP", "101|"}));
}

}  // namespace
}  // namespace vx::dynlib
