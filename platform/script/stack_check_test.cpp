// The limits of a run: the native stack check on a thread with a small
// stack, and the count of nested script calls.
#include <pthread.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "platform/script/engine.h"
#include "platform/script/script_test_util.h"

namespace vx::script {
namespace {

// ThreadSanitizer's frames are several times larger than the other builds',
// and its thread state takes room on a thread's stack: the small stacks of
// the tests below are scaled by this.
#if defined(__SANITIZE_THREAD__)
constexpr bool kThreadSanitizer = true;
constexpr size_t kStackScale = 8;
#else
constexpr bool kThreadSanitizer = false;
constexpr size_t kStackScale = 1;
#endif

// Runs `body` on a new thread with a stack of `size` bytes and waits for it.
// The stack is the test's own memory: a stack the C library caches from an
// earlier thread could be larger than asked for.
void run_on_thread(size_t size, std::function<void()> body) {
  std::unique_ptr<void, decltype(&std::free)> stack(std::aligned_alloc(64 * 1024, size), &std::free);
  ASSERT_NE(stack, nullptr);
  pthread_attr_t attr;
  ASSERT_EQ(pthread_attr_init(&attr), 0);
  ASSERT_EQ(pthread_attr_setstack(&attr, stack.get(), size), 0);
  pthread_t thread;
  auto start = [](void* arg) -> void* {
    (*static_cast<std::function<void()>*>(arg))();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attr, start, &body), 0);
  pthread_attr_destroy(&attr);
  pthread_join(thread, nullptr);
}

// A recursion whose every level evaluates 30 nested additions before the
// next call: deep native stack within the call depth and nesting limits.
std::u16string nested_recursion() {
  std::u16string sum = u"D(N - 1)";
  for (int i = 0; i < 30; ++i) sum = u"(1 + " + sum + u")";
  return u"function D(N); begin if N = 0 then Result := 0 else Result := 1 + " + sum + u"; end;\n";
}

// The class and message of the error the run raises; "no error" and the
// result otherwise.
std::string outcome(Engine& engine) {
  try {
    return "no error: " + vx::utf16_to_utf8(engine.Execute().to_string());
  } catch (const ScriptError& e) {
    return vx::utf16_to_utf8(e.ClassName) + ": " + vx::utf16_to_utf8(e.ErrorMessage);
  }
}

TEST(StackCheck, DeepRecursionOnASmallStackRaisesAndTheThreadGoesOn) {
  std::string deep, caught, again, fresh;
  run_on_thread(256 * 1024 * kStackScale, [&] {
    Engine engine;
    engine.SetSourceCode(nested_recursion() + u"Result := D(998);");
    deep = outcome(engine);
    // The script catches it and its run goes on.
    engine.SetSourceCode(nested_recursion() +
                         u"try Result := D(998); except on E: EStackOverflow do Result := 'caught'; end;");
    caught = outcome(engine);
    engine.SetSourceCode(nested_recursion() + u"Result := D(0) + 31;");
    again = outcome(engine);
    Engine other;
    other.SetSourceCode(u"Result := 6 * 7;");
    fresh = outcome(other);
  });
  EXPECT_EQ(deep, "EStackOverflow: stack overflow");
  EXPECT_EQ(caught, "no error: caught");
  EXPECT_EQ(again, "no error: 31");
  EXPECT_EQ(fresh, "no error: 42");
}

// The parser checks the stack too: text nested within the nesting limit,
// compiled on a thread too small for it, fails to compile, never crashes.
TEST(StackCheck, DeepNestingCompiledOnASmallStackFailsToCompile) {
  // Under ThreadSanitizer a thread needs about 1 MiB of its own stack before
  // the parser runs, and within the nesting limit the parser never gets
  // through that much: the other builds run this.
  if (kThreadSanitizer) GTEST_SKIP() << "no stack small enough for the nesting limit under ThreadSanitizer";
  std::u16string nested = u"1";
  for (int i = 0; i < 100; ++i) nested = u"(1 + " + nested + u")";
  std::string small, large;
  run_on_thread(128 * 1024, [&] {
    Engine engine;
    engine.SetSourceCode(u"Result := " + nested + u";");
    small = outcome(engine);
  });
  run_on_thread(16 * 1024 * 1024, [&] {
    Engine engine;
    engine.SetSourceCode(u"Result := " + nested + u";");
    large = outcome(engine);
  });
  EXPECT_EQ(small, "EScriptError: stack overflow");
  EXPECT_EQ(large, "no error: 101");
}

TEST(StackCheck, TheMainThreadIsCheckedToo) {
  // Without the call depth limit the stack's end is what stops the run.
  Engine engine;
  engine.MaxCallDepth = 100000000;
  engine.SetSourceCode(u"function F(N); begin Result := F(N + 1); end; Result := F(0);");
  EXPECT_EQ(outcome(engine), "EStackOverflow: stack overflow");
}

TEST(StackCheck, OnlyScriptCallsCountTowardsTheCallDepth) {
  struct Case {
    int calls;
    std::string expected;
  };
  const Case cases[] = {{1000, "no error: 1000"}, {1001, "EStackOverflow: stack overflow"}};
  for (const Case& c : cases) {
    // A stack large enough for the sanitizers' frames: this is about the count.
    std::string result, routine;
    run_on_thread(64 * 1024 * 1024, [&] {
      const std::u16string count = vx::utf8_to_utf16(std::to_string(c.calls));
      Engine engine;
      engine.SetSourceCode(u"function F(N); begin if N = 1 then Result := 1 else Result := 1 + F(N - 1); end;\n"
                           u"Result := F(" + count + u");");
      result = outcome(engine);
      // A routine run by itself is the first call.
      engine.SetSourceCode(u"function F(N); begin if N = 1 then Result := 1 else Result := 1 + F(N - 1); end;\n"
                           u"function G; begin Result := F(" + vx::utf8_to_utf16(std::to_string(c.calls - 1)) +
                           u"); end;");
      try {
        routine = "no error: " + vx::utf16_to_utf8(engine.ExecuteSubroutine(u"G").to_string());
      } catch (const ScriptError& e) {
        routine = vx::utf16_to_utf8(e.ClassName) + ": " + vx::utf16_to_utf8(e.ErrorMessage);
      }
    });
    EXPECT_EQ(result, c.expected) << c.calls;
    const std::string expected_routine = c.calls == 1000 ? "no error: 999" : c.expected;
    EXPECT_EQ(routine, expected_routine) << c.calls;
  }
}

}  // namespace
}  // namespace vx::script
