// The limits of a run: the native stack check on a thread with a small
// stack, and the count of nested script calls.
#include <pthread.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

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

// Scripts well inside the engine's limits whose syntax trees or values are
// deep: long flat operator chains (the parser builds them in a loop) and
// arrays nested in arrays (a list built as L := [Item, L]). Each gives its
// result, or "stack overflow" where the tree is deeper than the stack
// allows, on a small and a common thread stack; the thread runs the next
// script.
TEST(StackCheck, LongOperatorChainsAndDeeplyNestedArraysNeverCrash) {
  auto chain = [](const char16_t* first, const char16_t* op, const char16_t* term, int terms) {
    std::u16string text = first;
    for (int i = 1; i < terms; ++i) text.append(op).append(term);
    return text;
  };
  const std::u16string nest =
      u"var A, B, I; begin A := 0; B := 0; for I := 1 to 150000 do begin A := [A]; B := [B]; end; ";
  struct Case {
    const char* name;
    ScriptLanguage language;
    std::u16string source;
    std::string expected;
    bool may_overflow;  // the tree is deeper than a small stack allows
  };
  const Case cases[] = {
      {"Pascal sum", ScriptLanguage::Pascal,
       u"begin Result := " + chain(u"0", u" + ", u"1", 60000) + u"; end.", "no error: 59999", true},
      {"Pascal and", ScriptLanguage::Pascal,
       u"begin Result := " + chain(u"True", u" and ", u"True", 300000) + u"; end.", "no error: True", true},
      {"Basic sum", ScriptLanguage::Basic, u"Result = " + chain(u"0", u" + ", u"1", 100000) + u"\n",
       "no error: 99999", true},
      {"arrays freed", ScriptLanguage::Pascal, nest + u"A := 0; B := 0; Result := 'freed'; end.", "no error: freed",
       false},
      {"arrays as text", ScriptLanguage::Pascal, nest + u"Result := VarToStr(A); end.",
       "EVariantTypeCastError: Could not convert variant of type (Array Variant) into type (UnicodeString)", false},
      {"arrays compared", ScriptLanguage::Pascal, nest + u"Result := A = B; end.",
       "EVariantInvalidOpError: invalid variant operation", false},
      {"list of pairs", ScriptLanguage::Pascal,
       u"var L, I; begin L := 0; for I := 1 to 150000 do L := [I, L]; Result := L[0] + L[1][0]; end.",
       "no error: 299999", false},
  };
  // ThreadSanitizer keeps its own stack of the frames entered, of a fixed
  // size that a recursion of about 64,000 frames overflows: its runs keep
  // the native stacks that small instead of scaling them.
  const std::vector<size_t> sizes = kThreadSanitizer ? std::vector<size_t>{size_t{3} << 20, size_t{8} << 20}
                                                     : std::vector<size_t>{size_t{1} << 20, size_t{8} << 20};
  for (const size_t size : sizes) {
    for (const Case& c : cases) {
      std::string result, next;
      run_on_thread(size, [&] {
        Engine engine;
        engine.DefaultLanguage = c.language;
        engine.SetSourceCode(c.source);
        result = outcome(engine);
        engine.SetSourceCode(c.language == ScriptLanguage::Basic ? u"Result = 6 * 7\n" : u"Result := 6 * 7;");
        next = outcome(engine);
      });
      const bool overflow = result == "EScriptError: stack overflow" || result == "EStackOverflow: stack overflow";
      if (!(c.may_overflow && overflow)) {
        EXPECT_EQ(result, c.expected) << c.name << ", stack " << size;
      }
      EXPECT_EQ(next, "no error: 42") << c.name << ", stack " << size;
    }
  }
}

}  // namespace
}  // namespace vx::script
