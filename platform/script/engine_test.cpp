/*
 * Runs short Pascal and Basic scripts through an Engine and checks what reaches the host. A source
 * goes in through SetSourceCode, Execute or ExecuteSubroutine runs it, and what the script
 * assigned to Result comes back as a Variant. Errors arrive as exceptions: ScriptCompileError for
 * text that cannot be compiled, ScriptRuntimeError for a script exception left uncaught. Host
 * routines take part through a CallContext, and compiled code moves from one engine to another
 * with SaveCode and LoadCode. The last part runs the sample programs at small sizes against known
 * results.
 */
#include "platform/script/engine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/script/sample_programs.h"
#include "platform/script/script_test_util.h"

namespace vx::script {
namespace {

using testing::items_text;
using testing::run;
using testing::u;

// Declares routines only and has no main block, so the work happens when vxThread is called by
// name. Trace records the order of the handlers: the inner finally adds 'f' before the outer
// except adds 'e:boom'.
const char* const kThreadScript = R"(procedure Swap(var A, B);
var T;
begin T := A; A := B; B := T; end;

function Classify(N);
begin
  case N of
    0: Result := 'zero';
    1..9: Result := 'small';
    10, 20, 30: Result := 'round';
  else Result := 'other';
  end;
end;

function vxThread;
var I, X, Y, S, Trace;
begin
  X := 1; Y := 2; Swap(X, Y);
  S := 0; for I := 10 downto 1 do S := S + I;
  I := 0; while I < 5 do I := I + 2;
  repeat I := I - 4 until I < 0;
  Trace := '';
  try
    try raise Exception.Create('boom'); finally Trace := Trace + 'f'; end;
  except
    on E: Exception do Trace := Trace + 'e:' + E.Message;
  end;
  Result := [X, Y, S, I, Classify(0), Classify(5), Classify(20), Classify(99), Trace];
end;
)";

TEST(Engine, SubroutineRunsRoutinesLoopsCaseAndExceptions) {
  Engine engine;
  engine.SetSourceCode(u(kThreadScript));
  engine.Compile();
  Variant result = engine.ExecuteSubroutine(u"vxThread");
  // The bracketed list of mixed values assigned to Result reaches the host as an array of
  // Variants.
  EXPECT_EQ(result.VarType(), varArray | varVariant);
  EXPECT_EQ(items_text(result), "2,1,55,-2,zero,small,round,other,fe:boom");
  // Running the unit itself executes an empty main block, so nothing sets Result and the value is
  // empty.
  EXPECT_TRUE(engine.Execute().is_empty());
}

// Checks where an undeclared name lives: refused under OptionExplicit, otherwise created on first
// assignment, either in the routine that assigns it or shared with the main block.
TEST(Engine, OptionExplicitAndImplicitVariables) {
  const std::u16string counter = u"X := 41; X := X + 1; Result := X;";
  EXPECT_EQ(run(counter), Variant(42));
  Engine strict;
  strict.Options.OptionExplicit = true;
  strict.SetSourceCode(counter);
  try {
    strict.Execute();
    // FAIL returns from the test at once, so a script that runs through without the expected error
    // cannot count as a pass.
    FAIL() << "no error";
  } catch (const ScriptCompileError& e) {
    EXPECT_EQ(e.ErrorMessage, u"undeclared identifier: X");
    EXPECT_EQ(e.Line, 1);
    EXPECT_EQ(e.Column, 1);
  }
  const std::u16string depth = u"function Depth(N); begin T := N; if N > 0 then Depth(N - 1); Result := T; end;\n";
  // T belongs to each call of Depth here, so the inner calls leave the outer T at 3.
  EXPECT_EQ(run(depth + u"Result := Depth(3);"), Variant(3));
  // Because the main block uses T as well, the calls share that one variable: it is set to 3, 2, 1
  // and last 0 by the deepest call, and the outer call then reads 0.
  EXPECT_EQ(run(depth + u"T := 'main'; Result := Depth(3);"), Variant(0));
}

// The host routine counts its own calls, which shows whether the right operand ran even though the
// result of the condition is False either way.
TEST(Engine, ShortBooleanEvalDecidesWhetherTheRightOperandRuns) {
  for (bool shortEval : {true, false}) {
    Engine engine;
    // Declared inside the loop so that each setting starts counting from zero; the routine holds
    // it by reference.
    int calls = 0;
    engine.DefineRoutine(u"Boom", 0, [&](CallContext& ctx) {
      ++calls;
      ctx.ReturnOutputArg(Variant(true));
    });
    engine.Options.ShortBooleanEval = shortEval;
    engine.SetSourceCode(u"if False and Boom() then ;");
    engine.Execute();
    EXPECT_EQ(calls, shortEval ? 0 : 1) << "ShortBooleanEval " << shortEval;
  }
}

// Compiled code must not be tied to the engine that made it. Both engines run the same two units
// but define Limit differently, so a value of Limit fixed at compile time would give the second
// engine 25 instead of 27.
TEST(Engine, UnitsAndCompileCacheAcrossEngines) {
  const std::u16string mathlib = u"function Twice(X); begin Result := X * 2; end; var Counter = 10;";
  const std::u16string main = u"uses MathLib; Result := Twice(Counter) + Limit;";
  // The counter is not reset for an engine, so the test works with differences from this starting
  // value.
  int64_t before = compile_count();
  Engine a;
  a.AddConstant(u"Limit", Variant(5));
  Script& unit = a.AddScript(u"MathLib", ScriptLanguage::Pascal, mathlib);
  unit.Compile();
  a.SetSourceCode(main);
  a.Compile();
  // One compilation comes from unit.Compile above, two from a.Compile: the main script and
  // MathLib.
  EXPECT_EQ(compile_count() - before, 3);  // Engine::Compile compiles the unit again
  CompiledUnitHandle unitCode = unit.SaveCode();
  CompiledUnitHandle mainCode = a.SaveCode();
  // Taken after both SaveCode calls, so the later comparison covers just the runs of a and b.
  int64_t compiled = compile_count();
  EXPECT_EQ(a.Execute(), Variant(25));

  Engine b;
  b.AddConstant(u"Limit", Variant(7));
  // Added without a source text: LoadCode supplies the code and, as checked below, the source it
  // was compiled from.
  b.AddScript(u"MathLib", ScriptLanguage::Pascal).LoadCode(unitCode);
  b.LoadCode(mainCode);
  EXPECT_EQ(b.Execute(), Variant(27));
  EXPECT_EQ(compile_count(), compiled);
  EXPECT_EQ(b.Scripts[0].SourceCode, mathlib);

  Engine missing;
  missing.SetSourceCode(u"uses Missing;");
  try {
    missing.Execute();
    FAIL() << "no error";
  } catch (const ScriptCompileError& e) {
    EXPECT_EQ(e.ErrorMessage, u"unit Missing not found");
  }

  // Twice exists three times here: in the unit, in the copied text and after the uses clause. The
  // last one in the main script wins, so Twice(1) gives 3 and not 2.
  Engine shadow;
  shadow.AddScript(u"MathLib", ScriptLanguage::Pascal, mathlib);
  shadow.SetSourceCode(mathlib + u"\r\n\r\nuses MathLib; function Twice(X); begin Result := X * 3; end; Result := Twice(1);");
  EXPECT_EQ(shadow.Execute(), Variant(3));
  // Unlike Missing above, these two names are accepted in a uses clause although no script was
  // added for them.
  EXPECT_TRUE(run(u"uses Classes, SysUtils; Result := 1;") == Variant(1));
}

// The initializer of N takes effect once for a given code: a second run continues from 1 and gives
// 2.
TEST(Engine, GlobalsKeepTheirValuesAcrossRuns) {
  Engine engine;
  engine.SetSourceCode(u"var N = 0; N := N + 1; Result := N;");
  EXPECT_EQ(engine.Execute(), Variant(1));
  EXPECT_EQ(engine.Execute(), Variant(2));
  engine.SetSourceCode(u"var N = 0; N := N + 10; Result := N;");
  // Had N survived the new source, the result would be 12.
  EXPECT_EQ(engine.Execute(), Variant(10));  // new code starts afresh
}

// The position is that of the statement that failed, with lines counted from 1 inside its own
// unit; the text of what() names the unit when the error is not in the main script.
TEST(Engine, UncaughtExceptionReachesTheHostWithPosition) {
  try {
    run(u"var A;\nA := 1;\nA := 2;\nraise Exception.Create('bad');\n");
    FAIL() << "no error";
  } catch (const ScriptRuntimeError& e) {
    EXPECT_EQ(e.ClassName, u"Exception");
    EXPECT_EQ(e.ErrorMessage, u"bad");
    // The text for logs carries the position, as a compile error's does.
    EXPECT_STREQ(e.what(), "bad (line 4, column 1)");
    EXPECT_EQ(e.Line, 4);
    EXPECT_TRUE(e.DerivedFromException);
  }
  try {
    Engine engine;
    engine.AddScript(u"Lib", ScriptLanguage::Pascal, u"procedure Fail;\nbegin\n  X := 1 div 0;\nend;");
    engine.SetSourceCode(u"uses Lib; Fail;");
    engine.Execute();
    FAIL() << "no error";
  } catch (const ScriptRuntimeError& e) {
    EXPECT_EQ(e.ErrorMessage, u"division by zero");
    EXPECT_STREQ(e.what(), "division by zero (unit Lib, line 3, column 3)");
  }
  try {
    // A script may raise a plain value; the flag lets the host tell this from an exception object.
    run(u"raise 5;");
    FAIL() << "no error";
  } catch (const ScriptRuntimeError& e) {
    EXPECT_FALSE(e.DerivedFromException);
  }
  // The host's exception base catches it.
  EXPECT_THROW(run(u"Result := 1 div 0;"), Exception);
}

// A C++ exception thrown in a host routine can be caught by the script. An EConvertError keeps its
// class name, while a std::runtime_error is caught as Exception with its text as the message.
TEST(Engine, HostErrorsBecomeScriptExceptions) {
  Engine engine;
  engine.DefineRoutine(u"Fail", 0, [](CallContext&) { throw std::runtime_error("host failed"); });
  engine.DefineRoutine(u"FailConvert", 0, [](CallContext&) { throw EConvertError("'12x' is not a valid integer value"); });
  // The third line fails while adding 1 to text that is not a number, before the assignment, so R
  // keeps its earlier value and only '|cast' is appended.
  engine.SetSourceCode(
      u"try Fail; except on E: Exception do R := E.Message; end;\n"
      u"try FailConvert; except on E: EConvertError do R := R + '|' + E.ClassName + ':' + E.Message; end;\n"
      u"try R := R + 'x' + 1; except on E: EVariantTypeCastError do R := R + '|cast'; end;\n"
      u"Result := R;");
  EXPECT_EQ(engine.Execute(), Variant(u"host failed|EConvertError:'12x' is not a valid integer value|cast"));

  Engine uncaught;
  uncaught.DefineRoutine(u"Fail", 0, [](CallContext&) { throw EConvertError("nope"); });
  // The call stands on the second line, so the reported position is that of the script's call to
  // the host routine.
  uncaught.SetSourceCode(u"A := 1;\nFail;");
  try {
    uncaught.Execute();
    FAIL() << "no error";
  } catch (const ScriptRuntimeError& e) {
    EXPECT_EQ(e.ClassName, u"EConvertError");
    EXPECT_EQ(e.ErrorMessage, u"nope");
    EXPECT_EQ(e.Line, 2);
  }
}

// Each source runs in a new engine, so the implicit variable R starts empty and nothing carries
// over between cases.
TEST(Engine, ExceptionHandlingForms) {
  struct Case {
    const char* source;
    const char16_t* expected;
  };
  // In the first case F returns 'x' and its finally sets R to 'f' before R is read, giving 'xf'.
  // In the second, finally also runs on the pass that breaks: R gets '1', then '2', and the third
  // pass never starts.
  const Case cases[] = {
      // finally runs on exit, break and continue
      {"function F; begin try Exit('x'); finally R := 'f'; end; end; Result := F + R;", u"xf"},
      {"for I := 1 to 3 do try if I = 2 then break; finally R := R + IntToText(I); end; Result := R;", u"12"},
      // else part and re-raise
      {"try raise Exception.Create('a'); except on E: EConvertError do R := 'c'; else R := 'else'; end; Result := R;",
       u"else"},
      {"try try raise EConvertError.Create('in'); except raise; end; except on E: EConvertError do R := E.Message; end; "
       "Result := R;",
       u"in"},
      {"try raise; except on E: Exception do R := E.Message; end; Result := R;",
       u"re-raise outside of an exception handler"},
      {"try raise Exception.Create('x'); except R := 'bare'; end; Result := R;", u"bare"},
      {"try X := [1, 2]; Y := X[5]; except on E: Exception do R := E.ClassName + ':' + E.Message; end; Result := R;",
       u"EVariantBadIndexError:variant array index out of bounds"},
      {"E := Exception.Create('m'); E.Message := 'n'; Result := E.Message + E.ClassName;", u"nException"},
      {"E := EConvertError.Create('m'); if E is Exception then R := 'is'; X := E as Exception; Result := R + X.Message;",
       u"ism"},
      {"try X := Exception.Create('m') as EConvertError; except on E: Exception do R := E.Message; end; Result := R;",
       u"invalid class typecast"},
      {"with Exception.Create('w') do R := Message; Result := R;", u"w"},
  };
  for (const Case& c : cases) {
    Engine engine;
    engine.DefineRoutine(u"IntToText", 1, [](CallContext& ctx) { ctx.ReturnOutputArg(Variant(ctx.GetInputArg(0).to_string())); });
    engine.SetSourceCode(u(c.source));
    Variant result;
    try {
      result = engine.Execute();
    } catch (const std::exception& e) {
      // Reported without leaving the test, so the remaining cases still run.
      ADD_FAILURE() << c.source << ": " << e.what();
      continue;
    }
    EXPECT_EQ(result, Variant(std::u16string(c.expected))) << c.source;
  }
}

// Routine names are matched without regard to case: 'bump' finds Bump. The host's Variant is bound
// to the var parameter, so the script's change from 41 to 42 is visible in it afterwards.
TEST(Engine, SubroutineLookupArgumentsAndVarParameters) {
  Engine engine;
  engine.SetSourceCode(u"procedure Bump(var V); begin V := V + 1; end; function Two(A, B); begin Result := A + B; end;");
  Variant input(41);
  engine.ExecuteSubroutine(u"bump", input);
  EXPECT_EQ(input, Variant(42));
  try {
    engine.ExecuteSubroutine(u"vxThread");
    FAIL() << "no error";
  } catch (const ScriptRuntimeError& e) {
    EXPECT_EQ(e.ErrorMessage, u"routine vxThread not found");
  }
  try {
    // One argument for two parameters is refused with an error; the missing one is not filled in
    // as empty.
    engine.ExecuteSubroutine(u"Two", input);
    FAIL() << "no error";
  } catch (const ScriptRuntimeError& e) {
    EXPECT_EQ(e.ErrorMessage, u"wrong number of arguments for Two");
  }
}

// Unbounded recursion must end as a script exception, not bring down the process: a script can
// catch it, and otherwise the host gets it like other runtime errors.
TEST(Engine, EndlessRecursionRaisesStackOverflow) {
  EXPECT_EQ(run(u"function F(N); begin Result := F(N + 1); end;\n"
                u"try F(0); except on E: EStackOverflow do R := E.Message; end; Result := R;"),
            Variant(u"stack overflow"));
  try {
    run(u"function F(N); begin Result := F(N + 1); end; F(0);");
    FAIL() << "no error";
  } catch (const ScriptRuntimeError& e) {
    EXPECT_EQ(e.ClassName, u"EStackOverflow");
  }
}

// One compiled unit is run by many engines at once, so running must leave it unchanged. Each run
// has its own value of Own; thread 3 at step 5 uses 3005 and must get 6011, so a value leaking
// between threads shows up as a wrong result.
TEST(Engine, ThreadsShareOneCompiledUnit) {
  Script script(u"", ScriptLanguage::Pascal, u"function Twice(X); begin Result := X * 2; end; Result := Twice(Own) + 1;");
  // The script is compiled outside any engine, where Own is not defined; the name is found in the
  // engine that later runs the code.
  CompiledUnitHandle code = script.SaveCode();
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    // t is captured by value because the loop goes on changing it while the thread runs.
    threads.emplace_back([&, t] {
      for (int i = 0; i < 1000; ++i) {
        Engine engine;
        engine.AddConstant(u"Own", Variant(t * 1000 + i));
        engine.LoadCode(code);
        if (!(engine.Execute() == Variant(2 * (t * 1000 + i) + 1))) ++wrong;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
}  // namespace vx::script

namespace vx::script {
namespace {

// Checks that the benchmark programs compute the right answer, with sizes small enough for a unit
// test. The sum of 1 to 100000 is 5000050000, which does not fit 32 bits, hence the int64_t
// values.
TEST(EngineSamples, BenchmarkProgramsGiveTheirResultsAtReducedSize) {
  struct Case {
    const char16_t* source;
    int size;
    Variant expected;
    ScriptLanguage language = ScriptLanguage::Pascal;
  };
  const Case cases[] = {
      {samples::kSum, 100000, Variant(int64_t{5000050000})},
      {samples::kFib, 15, Variant(610)},
      {samples::kStrings, 2000, Variant(8893)},
      {samples::kCounter, 1000000, Variant(int64_t{500000500000})},
      {samples::kSumBasic, 100000, Variant(int64_t{5000050000}), ScriptLanguage::Basic},
      {samples::kFibBasic, 15, Variant(610), ScriptLanguage::Basic},
      {samples::kSumReversed, 1000, Variant(500500)},
      {samples::kSumShifted, 1000, Variant(499500)},
      {samples::kSumWhile, 1000, Variant(500500)},
      {samples::kSumRepeat, 1000, Variant(500500)},
      {samples::kFibLocals, 15, Variant(610)},
      {samples::kFibPlusZero, 15, Variant(610)},
      {samples::kVarParameter, 1000, Variant(500500)},
      {samples::kArraySum, 1000, Variant(500500)},
      {samples::kSumReversedBasic, 1000, Variant(500500), ScriptLanguage::Basic},
      {samples::kSumShiftedBasic, 1000, Variant(499500), ScriptLanguage::Basic},
      {samples::kSumWhileBasic, 1000, Variant(500500), ScriptLanguage::Basic},
      {samples::kSumRepeatBasic, 1000, Variant(500500), ScriptLanguage::Basic},
      {samples::kFibLocalsBasic, 15, Variant(610), ScriptLanguage::Basic},
      {samples::kFibPlusZeroBasic, 15, Variant(610), ScriptLanguage::Basic},
      {samples::kStringsBasic, 2000, Variant(8893), ScriptLanguage::Basic},
      {samples::kVarParameterBasic, 1000, Variant(500500), ScriptLanguage::Basic},
      {samples::kArraySumBasic, 1000, Variant(500500), ScriptLanguage::Basic},
  };
  auto run_sample = [](const char16_t* source, ScriptLanguage language, int size) {
    Engine engine;
    engine.DefaultLanguage = language;
    samples::bind_counter(engine);
    // The programs read their size from this constant, so the same text serves for small and large
    // runs.
    engine.AddConstant(u"Size", Variant(size));
    engine.SetSourceCode(source);
    return engine.Execute();
  };
  for (const Case& c : cases)
    EXPECT_EQ(run_sample(c.source, c.language, c.size), c.expected) << vx::utf16_to_utf8(c.source);
  // The programs of one construct each, in both languages: the same number.
  struct Twins {
    const char16_t* pascal;
    const char16_t* basic;
    int size;
    int64_t expected;
  };
  const Twins twins[] = {
      {samples::kModDiv, samples::kModDivBasic, 1000, 169503},
      {samples::kMatrix, samples::kMatrixBasic, 20, 1134},
      {samples::kInsertionSort, samples::kInsertionSortBasic, 100, 214431062},
      {samples::kCaseMod, samples::kCaseModBasic, 1000, 124748},
      {samples::kIfChain, samples::kIfChainBasic, 1000, 3799},
      {samples::kLogic, samples::kLogicBasic, 1000, 200995},
      {samples::kCallFour, samples::kCallFourBasic, 1000, 1499000},
      {samples::kReals, samples::kRealsBasic, 1000, 121530},
      {samples::kRecordFields, samples::kRecordFieldsBasic, 1000, 500834},
      {samples::kHostFields, samples::kHostFieldsBasic, 1000, 5500},
      {samples::kTextSearch, samples::kTextSearchBasic, 1000, 20640},
      {samples::kMainBlock, samples::kMainBlockBasic, 1000, 2000},
      {samples::kBubbleRows, samples::kBubbleRowsBasic, 30, 289433},
      {samples::kMatrixProduct, samples::kMatrixProductBasic, 10, 2959},
      {samples::kDigitSums, samples::kDigitSumsBasic, 1000, 5153},
  };
  for (const Twins& c : twins) {
    for (ScriptLanguage language : {ScriptLanguage::Pascal, ScriptLanguage::Basic}) {
      const char16_t* source = language == ScriptLanguage::Pascal ? c.pascal : c.basic;
      // Compared as integers, so the two languages need to agree on the number but not on the
      // Variant type that holds it.
      EXPECT_EQ(run_sample(source, language, c.size).to_int64(), c.expected) << vx::utf16_to_utf8(source);
    }
  }
}

}  // namespace
}  // namespace vx::script
