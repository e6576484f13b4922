/*
 * Runs short scripts in an Engine and checks its breakpoints, stepping, pausing, halting, watches
 * and error events. Event handlers run on the engine's thread inside Execute, and a stopped script
 * goes on only when a handler or another thread resumes, steps or halts it. Where a second thread
 * takes part, it waits for Running() before acting, and is joined before the plain variables it
 * wrote are checked. Expected stops are 1-based lines of the script text, so changing a script's
 * line breaks changes the results.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/script/engine.h"
#include "platform/script/script_test_util.h"

namespace vx::script {
namespace {

using namespace std::chrono_literals;

const char16_t* const kInner =
    u"function Inner(X);\n"
    u"begin\n"
    u"  Result := X * 2;\n"
    u"end;\n"
    u"begin\n"
    u"  A := Inner(1);\n"
    u"  B := A + 1;\n"
    u"  Result := B;\n"
    u"end.";

std::u16string watch_result(Engine& engine, size_t i) { return engine.Watches().at(i).LastResult; }

TEST(ScriptDebugger, BreakpointsPositionsAndEvents) {
  Engine engine;
  engine.SetSourceCode(kInner);
  EXPECT_EQ(engine.LastInstructionRow(u""), 7);
  int stops = 0, running_changes = 0, pause_changes = 0;
  std::vector<int> lines;
  bool paused_inside = false;
  engine.OnRunningChanged = [&] { ++running_changes; };
  engine.OnPauseChanged = [&] { ++pause_changes; };
  engine.OnBreakpointStop = [&] {
    ++stops;
    lines.push_back(engine.CurrentLine());
    paused_inside = engine.Paused();
    engine.EvaluateWatches();
    engine.SetPaused(false);
  };
  engine.AddWatch(u"A");
  EXPECT_TRUE(engine.ToggleBreakpoint(u"", 7));
  EXPECT_EQ(engine.Execute(), Variant(3));
  EXPECT_EQ(stops, 1);
  EXPECT_EQ(lines, std::vector<int>{7});
  EXPECT_TRUE(paused_inside);
  EXPECT_EQ(watch_result(engine, 0), u"2");
  EXPECT_EQ(engine.CurrentUnit()->SourceCode, kInner);
  // Two changes each: running goes on and off, and the single stop pauses and resumes.
  EXPECT_EQ(running_changes, 2);
  EXPECT_EQ(pause_changes, 2);

  // Toggled twice: none; a line without statements never stops. Cleared
  // events are not called.
  EXPECT_FALSE(engine.ToggleBreakpoint(u"", 7));
  EXPECT_TRUE(engine.ToggleBreakpoint(u"", 6));
  engine.ClearBreakpoints();
  EXPECT_TRUE(engine.ToggleBreakpoint(u"", 6));
  engine.ClearBreakpoints();
  EXPECT_TRUE(engine.ToggleBreakpoint(u"", 5));
  engine.OnRunningChanged = nullptr;
  engine.OnPauseChanged = nullptr;
  EXPECT_EQ(engine.Execute(), Variant(3));
  EXPECT_EQ(stops, 1);
  EXPECT_EQ(running_changes, 2);

  Engine empty;
  // A declaration alone has no statement point, hence -1.
  empty.SetSourceCode(u"var X;");
  EXPECT_EQ(empty.LastInstructionRow(u""), -1);
}

TEST(ScriptDebugger, ErrorEvents) {
  Engine engine;
  std::vector<std::pair<int, int>> compile_errors;
  std::vector<std::u16string> runtime_errors;
  engine.OnCompileError = [&](const ScriptCompileError& e) { compile_errors.emplace_back(e.Line, e.Column); };
  engine.OnRuntimeError = [&](const ScriptRuntimeError& e) { runtime_errors.push_back(e.ErrorMessage); };
  engine.SetSourceCode(u"var A;\nbegin\n  A := 1 +;\nend.");
  EXPECT_THROW(engine.Execute(), ScriptCompileError);
  // In the third line the semicolon stands at column 11, where the operand after + is missing.
  EXPECT_EQ(compile_errors, (std::vector<std::pair<int, int>>{{3, 11}}));
  engine.SetSourceCode(u"try raise Exception.Create('caught'); except end; raise Exception.Create('left');");
  EXPECT_THROW(engine.Execute(), ScriptRuntimeError);
  // Only the exception that leaves the script is reported; the one handled by except is not.
  EXPECT_EQ(runtime_errors, std::vector<std::u16string>{u"left"});
}

TEST(ScriptDebugger, Stepping) {
  Engine engine;
  engine.SetSourceCode(kInner);
  engine.ToggleBreakpoint(u"", 6);
  std::vector<int> stops;
  std::vector<void (Engine::*)()> plan = {&Engine::TraceInto, &Engine::RunUntilReturn, &Engine::StepOver};
  size_t next = 0;
  auto stop = [&] {
    stops.push_back(engine.CurrentLine());
    if (next < plan.size()) (engine.*plan[next++])();
    else engine.SetPaused(false);
  };
  int single = 0;
  engine.OnBreakpointStop = stop;
  engine.OnSingleDebugHook = [&] {
    ++single;
    stop();
  };
  EXPECT_EQ(engine.Execute(), Variant(3));
  // The breakpoint stops at 6, TraceInto enters Inner at 3, RunUntilReturn comes back out at 7 and
  // StepOver reaches 8. Only the last three raise OnSingleDebugHook.
  EXPECT_EQ(stops, (std::vector<int>{6, 3, 7, 8}));
  EXPECT_EQ(single, 3);

  stops.clear();
  plan = {&Engine::StepOver};
  next = 0;
  EXPECT_EQ(engine.Execute(), Variant(3));
  EXPECT_EQ(stops, (std::vector<int>{6, 7}));

  // A step sent while the engine runs unpaused stops it at its next statement.
  engine.ToggleBreakpoint(u"", 6);
  stops.clear();
  plan.clear();
  engine.OnRunningChanged = [&] {
    // The event also fires when the run ends; without this check a pause request would be left
    // behind after it.
    if (engine.Running()) engine.StepOver();
  };
  EXPECT_EQ(engine.Execute(), Variant(3));
  EXPECT_EQ(stops, std::vector<int>{6});
}

TEST(ScriptDebugger, PauseAndHaltFromAnotherThread) {
  Engine engine;
  int32_t f = 0, e = 0;
  engine.AddVariable(u"F", VariableBinding(f));
  engine.AddVariable(u"E", VariableBinding(e));
  engine.SetSourceCode(
      u"I := 0;\n"
      u"try\n"
      u"  try\n"
      u"    while True do\n"
      u"      I := I + 1;\n"
      u"  finally\n"
      u"    F := 1;\n"
      u"  end;\n"
      u"except\n"
      u"  E := 1;\n"
      u"end;\n");
  // Atomic because the hooks write on the engine's thread while the other thread reads.
  std::atomic<int> single{0}, hooks{0}, hooks_before_pause{-1};
  engine.OnSingleDebugHook = [&] { ++single; };
  engine.OnDebugHook = [&] { ++hooks; };
  int line = 0;
  bool paused = false;
  int hooks_while_paused = 0, singles_at_pause = 0;
  std::thread other([&] {
    while (!engine.Running()) std::this_thread::sleep_for(1ms);
    std::this_thread::sleep_for(20ms);
    hooks_before_pause = hooks.load();
    engine.SetPaused(true);
    while (single.load() == 0) std::this_thread::sleep_for(1ms);
    // Once the single-step hook has run, the engine is held at its stop, so line and pause state
    // stay put while they are read.
    line = engine.CurrentLine();
    paused = engine.Paused();
    singles_at_pause = single.load();
    // Waits of 100 ms give about three hook calls in 300 ms; the check asks for two to allow for
    // slow scheduling.
    std::this_thread::sleep_for(300ms);
    hooks_while_paused = hooks.load();
    engine.SetPaused(false);
    std::this_thread::sleep_for(20ms);
    engine.Halt();
  });
  try {
    engine.Execute();
    ADD_FAILURE() << "no halt";
  } catch (const EScriptHalted& halted) {
    EXPECT_EQ(halted.ErrorMessage, u"script halted");
  }
  other.join();
  EXPECT_TRUE(line == 4 || line == 5) << line;
  EXPECT_TRUE(paused);
  EXPECT_EQ(singles_at_pause, 1);
  EXPECT_EQ(hooks_before_pause.load(), 0);
  EXPECT_GE(hooks_while_paused, 2);
  // A halt unwinds past the script's own handlers: neither the finally nor the except block runs.
  EXPECT_EQ(f, 0);
  EXPECT_EQ(e, 0);
}

TEST(ScriptDebugger, Watches) {
  Engine engine;
  int boom_calls = 0;
  engine.DefineRoutine(u"Boom", 0, [&](CallContext& ctx) {
    ++boom_calls;
    ctx.ReturnOutputArg(Variant(true));
  });
  engine.SetSourceCode(
      u"function Calc(X);\n"
      u"var Y;\n"
      u"begin\n"
      u"  Y := X * 2;\n"
      u"  Result := Y;\n"
      u"end;\n"
      u"Result := Calc(21);\n");
  for (const char16_t* w : {u"Y", u"X + Y", u"[1, [2, 3]]", u"Nope", u"Boom()", u"Null", u"TStringList.Create"})
    engine.AddWatch(w);
  engine.ToggleBreakpoint(u"", 5);
  engine.OnBreakpointStop = [&] {
    engine.EvaluateWatches();
    engine.SetPaused(false);
  };
  EXPECT_EQ(engine.Execute(), Variant(42));
  std::vector<std::u16string> got;
  for (const Watch& w : engine.Watches()) got.push_back(w.LastResult);
  // A watch that fails stores its message as the result and the run goes on. Creating an object
  // counts as a call too.
  EXPECT_EQ(got, (std::vector<std::u16string>{u"42", u"63", u"[1, [2, 3]]", u"undeclared identifier: Nope",
                                              u"calls are not allowed in watch expressions", u"Null",
                                              u"calls are not allowed in watch expressions"}));
  EXPECT_EQ(boom_calls, 0);

  engine.WatchCallsAllowed = true;
  EXPECT_EQ(engine.Execute(), Variant(42));
  EXPECT_EQ(watch_result(engine, 4), u"True");
  // With calls allowed, the one stop of the second run calls Boom once; the first run never did.
  EXPECT_EQ(boom_calls, 1);
  engine.ClearWatches();
  EXPECT_TRUE(engine.Watches().empty());

  // A watch added from another thread while a loop runs is evaluated at the
  // next stop; evaluating from that thread during the run is refused. The
  // pause may come before the first increment, so the hook steps on until
  // the watch holds.
  Engine looping;
  looping.SetSourceCode(u"I := 0;\nwhile I < 100000000 do\n  I := I + 1;\nResult := I;");
  std::u16string refused;
  looping.OnSingleDebugHook = [&] {
    looping.EvaluateWatches();
    if (watch_result(looping, 0) == u"True")
      looping.Halt();
    else
      looping.TraceInto();
  };
  std::thread other([&] {
    while (!looping.Running()) std::this_thread::sleep_for(1ms);
    // Added before the pause is requested, so the hook finds a watch at index 0 at its first stop.
    looping.AddWatch(u"I > 0");
    try {
      looping.EvaluateWatches();
    } catch (const std::exception& e) {
      refused = vx::utf8_to_utf16(e.what());
    }
    looping.SetPaused(true);
  });
  EXPECT_THROW(looping.Execute(), EScriptHalted);
  other.join();
  EXPECT_EQ(refused, u"watches are evaluated on the engine's thread");
  EXPECT_EQ(watch_result(looping, 0), u"True");
}

// A list built as L := [I, L] is as deep as it is long: its watch shows the
// first levels, and a long chain of operators in a watch fails like the
// script's own would, on the engine's thread.
TEST(ScriptDebugger, WatchesOfDeepValuesAndLongExpressions) {
  Engine engine;
  engine.SetSourceCode(u"var L, I;\nbegin L := 0; for I := 1 to 200000 do L := [I, L];\nResult := L[0];\nend.");
  std::u16string sum = u"I";
  for (int i = 0; i < 200000; ++i) sum += u" + 1";
  engine.AddWatch(u"L");
  engine.AddWatch(sum);
  engine.ToggleBreakpoint(u"", 3);
  engine.OnBreakpointStop = [&] {
    engine.EvaluateWatches();
    engine.SetPaused(false);
  };
  EXPECT_EQ(engine.Execute(), Variant(200000));
  std::u16string shown = watch_result(engine, 0);
  EXPECT_EQ(shown.substr(0, 20), u"[200000, [199999, [1");
  // The values 200000 down to 199969 make 32 levels, after which the rest is shown as [...].
  EXPECT_NE(shown.find(u"[199969, [...]]"), std::u16string::npos) << vx::utf16_to_utf8(shown.substr(0, 400));
  EXPECT_LT(shown.size(), 1000u);
  const std::u16string long_sum = watch_result(engine, 1);
  EXPECT_TRUE(long_sum == u"200001" || long_sum == u"stack overflow") << vx::utf16_to_utf8(long_sum);
}

}  // namespace
}  // namespace vx::script
