/*
 * Runs crashing code through the guarded call, both by way of the fake engine's entry points and
 * with small bodies passed straight to RunGuarded, and checks the fault record that comes back. An
 * engine is first told by a 100 call which code shall fail, then called with that code, and often
 * once more to show that it still answers. The last test crashes outside a guarded section, which
 * must end the process, so it runs in child processes.
 */
#include "platform/dynlib/guarded_call.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/dynlib/fake_engine_test_util.h"
#include "testing/temp_dir_test_util.h"

namespace vx::dynlib {
namespace {

using test::FakeAnswer;
using test::FakeEngine;
using test::u16;

// Checks a whole SIGSEGV record. The address appears in the text as 16 upper-case hex digits, so
// address 0 gives sixteen zeros.
void expect_access_violation(const FakeAnswer& answer, std::uintptr_t address) {
  EXPECT_FALSE(answer.returned);
  EXPECT_EQ(answer.fault.signal, SIGSEGV);
  EXPECT_EQ(answer.fault.class_name, "EAccessViolation");
  EXPECT_EQ(answer.fault.address, address);
  char expected[96];
  std::snprintf(expected, sizeof expected, "access violation (SIGSEGV) at address %016llX",
                static_cast<unsigned long long>(address));
  EXPECT_EQ(answer.fault.text, expected);
}

TEST(GuardedCall, AWriteToAddressZeroInsideTheLibraryEndsOnlyTheCall) {
  vx::test::TempDir dir;
  FakeEngine engine;
  ASSERT_EQ(engine.Call(100, u"crash=600;mark=" + u16(dir / "mark")).result, 0);
  // Repeating matters: the handler clears the thread's jump pointer at each fault, and the next
  // RunGuarded must set it again. A signal left blocked after the jump would also show up from the
  // second round on.
  for (int round = 0; round < 20; ++round) {
    expect_access_violation(engine.Call(600), 0);
    // The library and the handlers stay usable.
    FakeAnswer next = engine.Call(101);
    EXPECT_TRUE(next.returned);
    EXPECT_EQ(next.data, u"4");
  }
  EXPECT_EQ(access((dir / "mark").c_str(), F_OK), 0) << "the crash creates its mark first";
}

TEST(GuardedCall, AWritePastTheDataBufferFaultsAtItsGuardPage) {
  FakeEngine engine;
  ASSERT_EQ(engine.Call(100, u"overrun=600").result, 0);
  // kBufferSize is even, so there is no spare byte and the end is the first byte of the guard
  // page. Call resets the buffer to the same size, which keeps its address, so the value computed
  // here still holds during the next call.
  const auto end = reinterpret_cast<std::uintptr_t>(engine.data().data()) + FakeEngine::kBufferSize;
  expect_access_violation(engine.Call(600), end);
  EXPECT_EQ(engine.Call(101).data, u"4");
}

TEST(GuardedCall, AStackOverflowIsCaughtOnEveryThread) {
  FakeEngine engine;
  ASSERT_EQ(engine.Call(100, u"overflow=600").result, 0);
  FakeAnswer on_main = engine.Call(600);
  EXPECT_FALSE(on_main.returned);
  // The faulting address depends on where the stack ends, so only the class and the signal are
  // compared. The handler can run at all only because it has an alternate stack; the thread's own
  // is used up.
  EXPECT_EQ(on_main.fault.class_name, "EAccessViolation");
  EXPECT_EQ(on_main.fault.signal, SIGSEGV);
  // A new thread gets its own alternate signal stack at its first call.
  FakeAnswer on_thread;
  // Joining at once keeps the engine's buffers in use by one thread at a time and makes on_thread
  // ready to read.
  std::thread([&] { on_thread = engine.Call(600); }).join();
  EXPECT_FALSE(on_thread.returned);
  EXPECT_EQ(on_thread.fault.class_name, "EAccessViolation");
  EXPECT_EQ(engine.Call(101).data, u"4");
}

TEST(GuardedCall, EachSignalGetsItsClassNameAndText) {
  struct Case {
    int signal;
    const char* class_name;
    const char* text;
  };
  const Case cases[] = {
      {SIGSEGV, "EAccessViolation", "access violation (SIGSEGV) at address "},
      {SIGBUS, "EAccessViolation", "bus error (SIGBUS) at address "},
      {SIGFPE, "EExternalException", "arithmetic fault (SIGFPE) at address "},
      {SIGILL, "EExternalException", "illegal instruction (SIGILL) at address "},
  };
  for (const Case& c : cases) {
    // A copy that is not const, since the context parameter is a plain void pointer.
    int signal = c.signal;
    CallFault fault;
    EXPECT_FALSE(RunGuarded([](void* s) { raise(*static_cast<int*>(s)); }, &signal, fault)) << c.signal;
    EXPECT_EQ(fault.signal, c.signal);
    EXPECT_EQ(fault.class_name, c.class_name);
    // raise() involves no faulting access, so the address is not predictable and only the start of
    // the text is compared.
    EXPECT_EQ(fault.text.rfind(c.text, 0), 0u) << fault.text;
  }
}

TEST(GuardedCall, EscapedExceptionsBecomeExternalExceptions) {
  CallFault fault;
  EXPECT_FALSE(RunGuarded([](void*) { throw std::runtime_error("engine broke"); }, nullptr, fault));
  // Signal 0 marks a record that came from an exception and not from a fault signal.
  EXPECT_EQ(fault.signal, 0);
  EXPECT_EQ(fault.class_name, "EExternalException");
  EXPECT_EQ(fault.text, "engine broke");

  // An int is no std::exception, so it has no message to pass on and gets the fixed text.
  EXPECT_FALSE(RunGuarded([](void*) { throw 42; }, nullptr, fault));
  EXPECT_EQ(fault.class_name, "EExternalException");
  EXPECT_EQ(fault.text, "external exception");

  int calls = 0;
  // The body runs exactly once, and a normal return leaves the fault record untouched.
  EXPECT_TRUE(RunGuarded([](void* n) { ++*static_cast<int*>(n); }, &calls, fault));
  EXPECT_EQ(calls, 1);
}

TEST(GuardedCall, ThreadsFaultIndependently) {
  FakeEngine engine;
  ASSERT_EQ(engine.Call(100, u"crash=600").result, 0);
  auto entry = reinterpret_cast<EntryPoint>(engine.library().Bind("vxWideConvert"));
  std::vector<std::thread> threads;
  // Each thread counts in its own element, so no lock is needed; they are read after the joins.
  std::vector<int> caught(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      // Buffers per thread, as FakeEngine::Call would share one pair among them. The guard state
      // is thread-local as well, so each fault must jump back into the thread that caused it, 25
      // times in each of the 4.
      GuardedBuffer data(FakeEngine::kBufferSize), message(FakeEngine::kBufferSize);
      for (int i = 0; i < 25; ++i) {
        std::int32_t result = 0;
        CallFault fault;
        if (!engine.library().Call(entry, 600, data.data(), FakeEngine::kBufferSize, message.data(), result,
                                   fault) &&
            fault.class_name == "EAccessViolation") {
          ++caught[t];
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(caught, std::vector<int>(4, 25));
}

// A crash outside every guarded section goes on to the handler installed
// before ours, or to the default action. Each case runs in a fresh process,
// where our handlers are installed after the test's own.
volatile sig_atomic_t g_guarded_crash_caught = 0;

// Faults twice on the same inaccessible page, first inside a guarded section and then outside.
// Exit code 10 means that the guarded write returned as if nothing had happened.
void crash_outside_after_guarded_crash() {
  void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  CallFault fault;
  if (RunGuarded([](void* p) { *static_cast<volatile char*>(p) = 1; }, page, fault)) _exit(10);
  // Set between the two crashes, so that previous_handler can tell which of them reached it.
  g_guarded_crash_caught = 1;
  *static_cast<volatile char*>(page) = 1;
}

// Exits 3 for a crash outside; a crash inside the guarded section must not
// come here.
void previous_handler(int) {
  // Code 12 means the guarded crash leaked through to this handler. Only write and _exit are used,
  // because both may be called inside a signal handler.
  if (g_guarded_crash_caught == 0) _exit(12);
  const char text[] = "previous handler reached\n";
  if (write(STDERR_FILENO, text, sizeof text - 1) < 0) _exit(11);
  _exit(3);
}

TEST(GuardedCallDeathTest, ACrashOutsideAGuardedSectionReachesThePreviousHandler) {
  // This style runs the test binary anew for each statement, so the one-time handler installation
  // has not yet happened when signal() is called.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        signal(SIGSEGV, previous_handler);
        crash_outside_after_guarded_crash();
      },
      testing::ExitedWithCode(3), "previous handler reached");
  // With the default action saved as the previous one, our handler restores it and returns; the
  // write then faults again and the signal kills the process.
  EXPECT_EXIT(
      {
        signal(SIGSEGV, SIG_DFL);
        crash_outside_after_guarded_crash();
      },
      testing::KilledBySignal(SIGSEGV), "");
}

}  // namespace
}  // namespace vx::dynlib
