/*
 * Tests sets of script threads from two sides: through caller scripts run by a separate runner and
 * through direct C++ calls. A typical test adds entries, binds parameters, starts the set and then
 * compares results, error texts and parameter values, often joined into one comma-separated line.
 * The shared script manager is process-wide state, so both fixtures reset it before and after a
 * test. The first fixture works without an installation; the second stores a script and counts the
 * compilations and the managers made.
 */
#include "scripting/vx_script_threads.h"

#include <gtest/gtest.h>

#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "foundation/vx_tools.h"
#include "platform/rtl/exception.h"
#include "platform/script/compiled_unit.h"
#include "platform/script/engine.h"
#include "platform/script/script_test_util.h"
#include "scripting/script_store_test_util.h"
#include "scripting/shared_script_manager.h"
#include "scripting/vx_scripter.h"

namespace {

using vx::script::testing::items_text;
using vx::test::u8;

// Runs a caller script on a runner of its own; S names `set` when given.
Variant run_threads_script(const std::u16string& source, TvxScriptThreads* set = nullptr) {
  // True takes the default options instead of reading them from the registry.
  TvxScripter runner(true);
  // The set is registered before the source is handed over, and it must outlive the run because
  // the script works on the caller's object.
  if (set) runner.Scripter()->AddObject(u"S", set, *runner.Scripter()->FindClass(u"TvxScriptThreads"));
  runner.SetSourceCode(source);
  return runner.Execute();
}

// A registry folder without an installation; the shared manager as at
// program start.
class ScriptThreadsTest : public InstalledLayoutTest {
 protected:
  // The base set-up comes first here and the base tear-down last below, so the shared manager is
  // reset while the base fixture is still in place.
  void SetUp() override {
    InstalledLayoutTest::SetUp();
    vx::reset_shared_script_manager_for_tests();
  }
  void TearDown() override {
    vx::reset_shared_script_manager_for_tests();
    InstalledLayoutTest::TearDown();
  }
};

// An entry's text is either a stored-script reference or source text, and the error shows which
// way it went. "/abc" asks for the shared manager and fails for want of one; the others reach the
// engine as source.
TEST_F(ScriptThreadsTest, KindsOfScriptTextWithoutAnInstallation) {
  struct Case {
    std::u16string script;
    std::string expected;  // the whole error text, or its end after "..."
  };
  const std::vector<Case> cases = {
      {u"/abc", "Exception - scriptmanager not assigned - cannot execute v4 scripts"},
      {u"//abc", "... - routine vxThread not found"},
      {u"/x", "engine"},
      {u"/abc\r\nx", "engine"},
  };
  TvxScriptThreads set;
  // Entries are added in case order, so the index of a case is also the index of its entry below.
  for (const Case& c : cases) set.Add(c.script, tpNormal, u"");
  ASSERT_TRUE(set.Start());
  for (size_t i = 0; i < cases.size(); ++i) {
    const std::string error = u8(set.GetErrorMessage(Variant(static_cast<int32_t>(i))));
    const std::string& expected = cases[i].expected;
    if (expected == "engine") {
      // rfind with position 0 matches at the start of the text alone, which makes it a prefix
      // test. The next check shows that the text was not taken for a stored-script reference.
      EXPECT_EQ(error.rfind("EScriptError - ", 0), 0u) << error;
      EXPECT_EQ(error.find("scriptmanager"), std::string::npos) << error;
    } else if (expected.rfind("...", 0) == 0) {
      // substr(3) cuts the three dots off, leaving the ending to compare.
      EXPECT_TRUE(error.ends_with(expected.substr(3))) << error;
    } else {
      EXPECT_EQ(error, expected);
    }
  }
}

// The three entries cover success, a missing vxThread and a raised exception; Start still returns
// True, since script errors stay in their entries. P goes from 1 to 2 and is read back through
// GetParameter because the script variable is bound to the stored parameter.
TEST_F(ScriptThreadsTest, EntriesRunInParallelAndReportResultsErrorsAndParameters) {
  const Variant result = run_threads_script(
      uR"(
    var S: TvxScriptThreads;
    S := TvxScriptThreads.Create;
    S.Add('function vxThread; begin P := P + 1; Result := ''ok''; end;');
    S.Add('procedure Other; begin end;');
    S.Add('function vxThread; begin raise Exception.Create(''bad''); end;');
    S.AddParameter(0, 'P', 1);
    Result := VarArrayOf([S.Start, S.GetParameter(0, 'P', 0), S.GetResult(0), S.GetErrorMessage(0),
                          S.GetErrorMessage(1), VarIsEmpty(S.GetResult(1)), S.GetErrorMessage(2)]);
    S.Free;)");
  // The empty field after "ok" is the error text of entry 0. Column 26 is where the word raise
  // begins in the third script.
  EXPECT_EQ(items_text(result),
            "True,2,ok,,EScriptError - routine vxThread not found,True,Exception - bad (line 1, column 26)");
}

// A recursion that ends the thread's stack before the call depth: the
// engine's stack check ends the run with its error, and the thread's other
// entries and the caller go on.
TEST_F(ScriptThreadsTest, ADeepRecursionEndsWithTheStackOverflowError) {
  std::u16string sum = u"D(N - 1)";
  // Two passes give (1 + (1 + D(N - 1))). With 120 levels a call of D has many pending additions
  // while it waits for the next one, which uses up the stack faster than plain recursion would.
  for (int i = 0; i < 120; ++i) sum = u"(1 + " + sum + u")";
  TvxScriptThreads set;
  set.Add(u"function D(N); begin if N = 0 then Result := 0 else Result := 1 + " + sum +
              u"; end;\nfunction vxThread; begin Result := D(998); end;",
          tpNormal, u"");
  set.Add(u"function vxThread; begin Result := 'next'; end;", tpNormal, u"");
  ASSERT_TRUE(set.Start());
  // Compares the start of the message only, as the column depends on where in the nested
  // expression the stack ran out.
  EXPECT_EQ(u8(set.GetErrorMessage(Variant(int32_t{0}))).rfind("EStackOverflow - stack overflow (line 1, column ", 0), 0u)
      << u8(set.GetErrorMessage(Variant(int32_t{0})));
  EXPECT_EQ(u8(set.GetErrorMessage(Variant(int32_t{1}))), "");
  EXPECT_EQ(set.GetThreadResult(Variant(int32_t{1})), Variant(u"next"));
}

// The entries are added from a script but inspected from C++, and the set is not started, so texts
// such as 'a' need not be valid scripts.
TEST_F(ScriptThreadsTest, AddTakesPrioritiesAndNames) {
  TvxScriptThreads set;
  run_threads_script(
      uR"(
    S.Add('a'); S.Add('b', 3); S.Add('c', 7); S.Add('d', -1, 'w');
    S.Add('e', 0); S.Add('f', 1, 'w'); S.Add('g', 2, '1'); S.Add('h', 4); S.Add('i', 5); S.Add('j', 6);)",
      &set);
  // Priorities 0 to 6 run in order from tpIdle to tpTimeCritical; the left-out one, 7 and -1 give
  // tpNormal.
  const TThreadPriority expected[] = {tpNormal, tpNormal, tpNormal, tpNormal, tpIdle,
                                      tpLowest, tpLower,  tpHigher, tpHighest, tpTimeCritical};
  ASSERT_EQ(set.Count(), 10);
  for (int32_t i = 0; i < set.Count(); ++i)
    EXPECT_EQ(set.GetItem(Variant(i))->Thread().Priority(), expected[i]) << "entry " << i;
  EXPECT_EQ(u8(set.GetItem(Variant(0))->Name()), "");

  // Names find the first entry of that name; integers are indexes, texts names.
  // A real is no integer: 1.0 is read as the text "1"; Null is the empty
  // name of entry 0.
  struct Lookup {
    const char* what;
    Variant key;
    int32_t index;
  } lookups[] = {{"'w'", Variant(u"w"), 3},        {"1", Variant(int32_t{1}), 1},
                 {"byte 5", Variant(uint8_t{5}), 5}, {"int64 9", Variant(int64_t{9}), 9},
                 {"'1'", Variant(u"1"), 6},          {"1.0", Variant(1.0), 6},
                 {"'W'", Variant(u"W"), -1},         {"Null", Variant::Null(), 0},
                 {"42", Variant(int32_t{42}), 42},   {"-3", Variant(int16_t{-3}), -3}};
  // The lookup returns 42 and -3 unchanged although the set has ten entries, because range
  // checking is left to the methods that use the index.
  for (const Lookup& l : lookups) EXPECT_EQ(set.IndexOfScriptThread(l.key), l.index) << l.what;
}

// Two entries share the name 'w', so the name reaches entry 0 and the second one needs index 1.
// AddParameter returns the position within its entry: 0, 1 and 2 for the first, 0 for the second.
TEST_F(ScriptThreadsTest, ParametersByEntryAndName) {
  const Variant result = run_threads_script(
      uR"(
    var S: TvxScriptThreads; Missing: Variant;
    S := TvxScriptThreads.Create;
    S.Add('function vxThread; begin Result := V; V := V * 10; end;', 3, 'w');
    S.Add('procedure vxThread; begin end;', 3, 'w');
    try S.AddParameter('nobody', 'V', 1); except on E: Exception do Missing := E.Message; end;
    Result := VarArrayOf([Missing, S.AddParameter('w', 'V', 1), S.AddParameter('w', 'V', 2),
                          S.AddParameter('w', 'X', 3), S.AddParameter(1, 'V', 4), S.Start,
                          S.GetParameter('w', 'V', 0), S.GetResult('w'), S.GetParameter(1, 'V', 0),
                          S.GetParameter(0, 'none', 'dflt')]);
    S.Free;)");
  // The thread's variable V is bound to the later parameter of that name.
  EXPECT_EQ(items_text(result), "List index out of bounds (-1),0,1,2,0,True,1,2,4,dflt");

  TvxScriptThreads set;
  set.Add(u"x", tpNormal, u"");
  // The unary plus turns the lambdas into plain function pointers; without it their types would
  // differ and the braced list could not be deduced. The last call uses the script text "x" as a
  // name, which no entry has.
  for (auto call : {+[](TvxScriptThreads& s) { s.GetErrorMessage(Variant(int32_t{1})); },
                    +[](TvxScriptThreads& s) { s.GetThreadResult(Variant(int32_t{-1})); },
                    +[](TvxScriptThreads& s) { s.GetThreadParameter(Variant(u"x"), u"P", Variant()); }})
    EXPECT_THROW(call(set), EListError);
}

// The index of Count has no effect on the value, as 0 and 5 both give 2, but leaving it out is a
// compile error.
TEST_F(ScriptThreadsTest, CountAndNumberOfProcessorsTakeOneIndex) {
  const Variant result = run_threads_script(
      uR"(
    var S: TvxScriptThreads;
    S := TvxScriptThreads.Create;
    S.Add('a'); S.Add('b');
    Result := VarArrayOf([S.Count[0], S.Count[5], S.NumberOfProcessors[0]]);
    S.Free;)");
  EXPECT_EQ(items_text(result), "2,2," + std::to_string(TvxTools::GetNumberOfProcessors()));

  try {
    run_threads_script(u"var S: TvxScriptThreads; S := TvxScriptThreads.Create; Result := S.Count;");
    ADD_FAILURE() << "bare Count compiled";
  } catch (const Exception& e) {
    EXPECT_NE(std::string(e.what()).find("property Count needs 1 index"), std::string::npos) << e.what();
  }
}

// An index equal to the count raises an error in GetItem and SetItem, while a negative index or an
// unknown name gives nullptr or drops the new entry.
TEST_F(ScriptThreadsTest, ItemsOfTheProgramsSide) {
  TvxScriptThreads set;
  set.Add(u"a", tpNormal, u"first");
  set.Add(u"b", tpNormal, u"second");
  try {
    set.GetItem(Variant(int32_t{2}));
    ADD_FAILURE() << "no error at the count";
  } catch (const EListError& e) {
    EXPECT_STREQ(e.what(), "List index out of bounds (2)");
  }
  EXPECT_EQ(set.GetItem(Variant(int32_t{-1})), nullptr);
  EXPECT_EQ(set.GetItem(Variant(u"nobody")), nullptr);
  EXPECT_THROW(set.SetItem(Variant(int32_t{2}), std::make_unique<TvxScriptThread>(u"x", tpNormal, u"x")), EListError);

  // The replaced entry is freed (the leak check of the sanitizer run sees it).
  set.SetItem(Variant(int32_t{0}), std::make_unique<TvxScriptThread>(u"new", tpIdle, u"c"));
  set.SetItem(Variant(int32_t{-1}), std::make_unique<TvxScriptThread>(u"dropped", tpIdle, u"d"));
  ASSERT_EQ(set.Count(), 2);
  EXPECT_EQ(u8(set.GetItem(Variant(int32_t{0}))->Name()), "new");
  EXPECT_EQ(set.GetItem(Variant(int32_t{0}))->Thread().Priority(), tpIdle);
  // Neither the count nor the names show a trace of the dropped entry.
  EXPECT_EQ(set.IndexOfScriptThread(Variant(u"dropped")), -1);
}

// The second Start fails at entry 0, before a script could run again, which is why the counters
// end at 1 and 11 and not at 2 and 12. A set without entries starts successfully.
TEST_F(ScriptThreadsTest, StartRunsOnce) {
  const Variant result = run_threads_script(
      uR"(
    var S: TvxScriptThreads; Empty: TvxScriptThreads; Second: Variant;
    Empty := TvxScriptThreads.Create;
    S := TvxScriptThreads.Create;
    S.Add('procedure vxThread; begin N := N + 1; end;');
    S.Add('procedure vxThread; begin N := N + 1; end;');
    S.AddParameter(0, 'N', 0);
    S.AddParameter(1, 'N', 10);
    S.Start;
    try S.Start; except on E: Exception do Second := E.ClassName + ': ' + E.Message; end;
    Result := VarArrayOf([Empty.Start, Second, S.GetParameter(0, 'N', -1), S.GetParameter(1, 'N', -1)]);
    Empty.Free; S.Free;)");
  EXPECT_EQ(items_text(result), "True,EThread: Cannot call Start on a running or suspended thread,1,11");
}

// Without Start the parameter keeps its value 0, which the script would have changed to 1.
TEST_F(ScriptThreadsTest, AnEntryNeverStartedRunsNothing) {
  auto set = std::make_unique<TvxScriptThreads>();
  set->Add(u"procedure vxThread; begin P := 1; end;", tpNormal, u"");
  set->AddThreadParameter(Variant(int32_t{0}), u"P", Variant(int32_t{0}));
  EXPECT_FALSE(set->GetItem(Variant(int32_t{0}))->Thread().Started());
  EXPECT_EQ(set->GetThreadParameter(Variant(int32_t{0}), u"P", Variant()).to_int32(), 0);
  set.reset();  // frees the entry without running its script
}

TEST_F(ScriptThreadsTest, WithoutAnInstallationTheFirstStartTurnsCreationOff) {
  TvxScriptThreads first;
  // Even an empty set makes Start look for the shared manager, so this call settles that there is
  // none.
  ASSERT_TRUE(first.Start());
  EXPECT_EQ(vx::shared_script_manager(), nullptr);

  install();  // not probed again
  TvxScriptThreads second;
  second.Add(u"/Tests/T", tpNormal, u"");
  ASSERT_TRUE(second.Start());
  EXPECT_EQ(vx::shared_script_manager(), nullptr);
  EXPECT_EQ(u8(second.GetErrorMessage(Variant(int32_t{0}))),
            "Exception - scriptmanager not assigned - cannot execute v4 scripts");
  TvxScriptThreads::ResetScriptCache();  // nothing to reset
}

// With an installation holding the stored script "/Tests/T".
class SharedScriptManagerTest : public ScriptStoreTest {
 protected:
  // The stored script doubles N. It is written after the manager reset, so no manager from an
  // earlier test can hold an older state of it.
  void SetUp() override {
    ScriptStoreTest::SetUp();
    vx::reset_shared_script_manager_for_tests();
    script(u"Tests/T", "function vxThread; begin Result := N * 2; end;");
  }
  void TearDown() override {
    vx::reset_shared_script_manager_for_tests();
    ScriptStoreTest::TearDown();
  }
  // Runs "/Tests/T" in four entries; the compilations it made.
  int64_t run_stored() {
    TvxScriptThreads set;
    for (int32_t i = 0; i < 4; ++i) {
      set.Add(u"/Tests/T", tpNormal, u"");
      set.AddThreadParameter(Variant(i), u"N", Variant(i));
    }
    // The count is taken right before Start so that the difference covers this set's run alone.
    const int64_t before = vx::script::compile_count();
    EXPECT_TRUE(set.Start());
    for (int32_t i = 0; i < 4; ++i) {
      EXPECT_EQ(u8(set.GetErrorMessage(Variant(i))), "") << "entry " << i;
      // Entry i was given N = i, so the results are 0, 2, 4 and 6; a mix-up of parameters between
      // threads would show here.
      EXPECT_EQ(set.GetThreadResult(Variant(i)).to_int32(), 2 * i) << "entry " << i;
    }
    return vx::script::compile_count() - before;
  }
};

TEST_F(SharedScriptManagerTest, StoredScriptsShareTheCompiledCodeUntilTheCacheIsReset) {
  // At least 1 and not exactly 1: several entries can find the script uncompiled at the same
  // moment and then compile it one after another.
  EXPECT_GE(run_stored(), 1);
  ASSERT_NE(vx::shared_script_manager(), nullptr);
  EXPECT_EQ(run_stored(), 0);
  TvxScriptThreads::ResetScriptCache();
  EXPECT_GE(run_stored(), 1);
  // Resetting the cache made the last run compile again but kept the same manager.
  EXPECT_EQ(vx::shared_script_managers_made(), 1u);
}

TEST_F(SharedScriptManagerTest, ConcurrentFirstStartsMakeOneManager) {
  const uint64_t made = vx::shared_script_managers_made();
  constexpr int kThreads = 8;
  std::latch ready(kThreads);
  // Sized before the threads start, so each thread writes its own element without a lock and the
  // vector does not move.
  std::vector<std::string> results(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value because the loop goes on changing it while the threads run.
    threads.emplace_back([&, t] {
      try {
        TvxScripter runner(true);
        runner.SetSourceCode(uR"(
          var S: TvxScriptThreads;
          S := TvxScriptThreads.Create;
          S.Add('/Tests/T');
          S.AddParameter(0, 'N', 21);
          S.Start;
          Result := VarToStr(S.GetResult(0)) + S.GetErrorMessage(0);
          S.Free;)");
        // Holds the threads until the eight runners are built, so that their first calls of Start
        // fall as close together as possible.
        ready.arrive_and_wait();
        results[static_cast<size_t>(t)] = u8(runner.Execute().to_string());
      } catch (const std::exception& e) {
        results[static_cast<size_t>(t)] = e.what();
      }
    });
  }
  for (std::thread& t : threads) t.join();
  // 21 doubled is 42. The error text is appended to the result, so a failed entry would show its
  // message here.
  for (const std::string& r : results) EXPECT_EQ(r, "42");
  EXPECT_EQ(vx::shared_script_managers_made(), made + 1);
}

}  // namespace
