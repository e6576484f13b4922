#include "scripting/vx_scripter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/script/compiled_unit.h"
#include "platform/script/engine.h"
#include "platform/script/script_error.h"
#include "platform/sysutils/format_settings.h"
#include "scripting/script_store_test_util.h"

namespace {

using vx::test::u8;
using vx::script::compile_count;

std::string error_of(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

class ScripterTest : public ScriptStoreTest {
 protected:
  // A script with the two includes A and B.
  void store_script_with_includes(int impl_version = 1) {
    script(u"A", "function AddOne(X); begin Result := X + 1; end;");
    script(u"B", "function Dbl(X); begin Result := X * 2; end;");
    script(u"S", "Result := AddOne(Dbl(20));");
    set(u"/velmo/Scripts/S", u"Includes", Variant(u"A,B"));
    set(u"/velmo/Scripts/S", u"ImpVersion", Variant(int32_t{impl_version}));
  }
  int32_t load(TvxScriptManager& m, const std::u16string& name) {
    std::u16string n = name;
    EXPECT_TRUE(m.LoadScript(n, false, u"", 0)) << u8(m.Message());
    return m.GetScriptIntId(n);
  }
  // One run of the stored script on a new runner; the compilations it made.
  int64_t run(TvxScriptManager& m, int32_t id, Variant& result, bool precompiling = true) {
    TvxScripter runner(true);
    runner.ScriptManager = &m;
    runner.SetPreCompiling(precompiling);
    runner.SetScriptId(id);
    const int64_t before = compile_count();
    result = runner.Execute();
    return compile_count() - before;
  }
};

TEST_F(ScripterTest, CompiledCodeIsCachedUntilTheScriptIsReloaded) {
  store_script_with_includes();
  TvxScriptManager m;
  const int32_t id = load(m, u"S");
  Variant first, second, third;
  EXPECT_EQ(run(m, id, first), 3);
  EXPECT_EQ(first.to_int32(), 41);
  {
    const TvxScript& s = m.Scripts[static_cast<size_t>(id)];
    EXPECT_TRUE(s.Compiled);
    ASSERT_EQ(s.UnitCompilation.size(), 2u);
    EXPECT_EQ(u8(s.UnitCompilation[0].UnitName), "A");
    EXPECT_EQ(u8(s.UnitCompilation[1].UnitName), "B");
  }
  EXPECT_EQ(run(m, id, second), 0);
  EXPECT_EQ(second.to_int32(), 41);

  ASSERT_TRUE(m.ForceUpdate());
  EXPECT_EQ(load(m, u"S"), id);
  EXPECT_FALSE(m.Scripts[static_cast<size_t>(id)].Compiled);
  EXPECT_EQ(run(m, id, third), 3);
  EXPECT_EQ(run(m, id, third), 0);

  // Without precompiling every run compiles and stores the code again.
  EXPECT_EQ(run(m, id, third, false), 3);
  EXPECT_EQ(run(m, id, third, false), 3);
  EXPECT_EQ(third.to_int32(), 41);
}

TEST_F(ScripterTest, OneRunnerRunsTwiceAndKeepsNoUnitsBetweenRuns) {
  store_script_with_includes(2);
  TvxScriptManager m;
  const int32_t id = load(m, u"S");
  TvxScripter runner(true);
  runner.ScriptManager = &m;
  runner.SetScriptId(id);
  EXPECT_EQ(runner.Execute().to_int32(), 41);
  EXPECT_TRUE(runner.Scripter()->Scripts.empty());
  const int64_t before = compile_count();
  EXPECT_EQ(runner.Execute().to_int32(), 41);
  EXPECT_EQ(compile_count(), before);
  EXPECT_TRUE(runner.Scripter()->Scripts.empty());
}

TEST_F(ScripterTest, ScriptIdIsCheckedAgainstTheManager) {
  for (const char16_t* n : {u"S0", u"S1", u"S2", u"S3", u"S4"}) script(n, "Result := 1;");
  TvxScriptManager m;
  for (const char16_t* n : {u"S0", u"S1", u"S2", u"S3", u"S4"}) load(m, n);
  ASSERT_EQ(m.Scripts.size(), 5u);
  TvxScripter runner(true);
  runner.ScriptManager = &m;
  EXPECT_EQ(error_of([&] { runner.SetScriptId(5); }), "invalid internal script id 5");
  EXPECT_EQ(error_of([&] { runner.SetScriptId(-1); }), "invalid internal script id -1");
  runner.SetScriptId(4);
  EXPECT_EQ(runner.ScriptId(), 4);

  TvxScripter free_runner(true);
  free_runner.SetScriptId(77);
  EXPECT_EQ(free_runner.ScriptId(), 77);
  free_runner.SetSourceCode(u"Result := 6 * 7;");
  EXPECT_EQ(free_runner.Execute().to_int32(), 42);
}

TEST_F(ScripterTest, EngineExchange) {
  TvxScripter runner(true);
  runner.SetScripter(nullptr);
  EXPECT_EQ(error_of([&] { runner.Execute(); }), "scripter engine not assigned");
  EXPECT_EQ(error_of([&] { runner.ExecuteSubroutine(u"P"); }), "scripter engine not assigned");

  vx::script::Engine borrowed;
  {
    TvxScripter borrower(true);
    borrower.SetScripter(&borrowed);
    borrower.SetSourceCode(u"function Half(X); begin Result := X div 2; end; begin Result := 1; end.");
    Variant input(int32_t{84});
    EXPECT_EQ(borrower.ExecuteSubroutine(u"Half", input).to_int32(), 42);
    EXPECT_EQ(borrower.Execute().to_int32(), 1);
  }
  borrowed.SetSourceCode(u"Result := 5;");
  EXPECT_EQ(borrowed.Execute().to_int32(), 5);  // still alive after the runner is gone
}

TEST_F(ScripterTest, BasicIncludeUnitUnderAPascalMainScript) {
  script(u"Twice", "Function Twice(X)\r\n  Twice = X * 2\r\nEnd Function\r\n");
  set(u"/velmo/Scripts/Twice", u"Engine", Variant(u"BASIC"));
  script(u"Main", "Result := Twice(21);");
  set(u"/velmo/Scripts/Main", u"Includes", Variant(u"Twice"));
  set(u"/velmo/Scripts/Main", u"ImpVersion", Variant(int32_t{2}));
  TvxScriptManager m;
  const int32_t id = load(m, u"Main");
  Variant result;
  run(m, id, result);
  EXPECT_EQ(result.to_int32(), 42);
  run(m, id, result);  // from the cache
  EXPECT_EQ(result.to_int32(), 42);
}

// The daemon sets the engine's language to the script's before a step; the
// main script is compiled and cached in that language.
TEST_F(ScripterTest, BasicMainScriptIsCompiledAndCachedAsBasic) {
  script(u"BMain", "X = 6 * 7\r\nResult = X");
  set(u"/velmo/Scripts/BMain", u"Engine", Variant(u"Basic"));
  TvxScriptManager m;
  const int32_t id = load(m, u"BMain");
  for (int round = 0; round < 2; ++round) {
    TvxScripter runner(true);
    runner.ScriptManager = &m;
    runner.Scripter()->DefaultLanguage = vx::engine_language(m.Scripts[static_cast<size_t>(id)].Language);
    runner.SetScriptId(id);
    EXPECT_EQ(runner.Execute().to_int32(), 42) << "round " << round;
  }
}

TEST_F(ScripterTest, EngineOptionsComeFromTheRegistryUnlessFastInit) {
  set_system_value(u"ExplicitVarDeclaration", Variant(true));
  TvxScripter read(false);
  EXPECT_TRUE(read.OptionExplicit());
  read.SetSourceCode(u"X := 1;");
  try {
    read.Execute();
    ADD_FAILURE() << "no error";
  } catch (const vx::script::ScriptCompileError& e) {
    EXPECT_EQ(u8(e.ErrorMessage), "undeclared identifier: X");
  }
  TvxScripter fast(true);
  EXPECT_FALSE(fast.OptionExplicit());
  fast.SetSourceCode(u"X := 1; Result := X;");
  EXPECT_EQ(fast.Execute().to_int32(), 1);
}

TEST_F(ScripterTest, RegistrationListHoldsItsRowsInOrder) {
  const char* names[] = {"engine options",
                         "TatClassesLibrary",
                         "TatTypesLibrary",
                         "TatWindowsLibrary",
                         "TatDelphiSystemLibrary",
                         "TatSystemLibrary",
                         "TvxCommonScriptFunctions",
                         "Tv4ScriptLibrary",
                         "TvxRQScriptLibrary",
                         "TvxFastXMLScriptLibrary",
                         "TvxDocumentScriptLibrary",
                         "TvxFastArrayScriptLibrary",
                         "TvxJsonScriptLibrary",
                         "TvxScriptThreadScriptLibrary",
                         "TvxTools",
                         "TvxStrings",
                         "TvxFiles",
                         "TvxDateTime",
                         "TvxConversion",
                         "TvxImaging",
                         "TvxVelmo",
                         "TvxApproxStr",
                         "TvxObjectContainer",
                         "TvxDataObject",
                         "TvxHTTPAuthentication",
                         "TvxHTTPRequest",
                         "TvxHTTPResponse",
                         "TvxHTTP",
                         "TvxMultipartFormDataPart",
                         "TvxMultipartFormData",
                         "TvxSAP",
                         "TvxSapTable",
                         "TvxSapFunction",
                         "TvxSapConnection",
                         "TvxSapFunctionData",
                         "TvxSapParameters",
                         "TvxSapTableColumns",
                         "TvxSapTableColumn",
                         "TvxSAPConnectionParameter"};
  TvxScripter runner(true);
  const auto rows = runner.RegistrationRows();
  ASSERT_EQ(rows.size(), 39u);
  for (int n = 1; n <= 39; ++n) {
    const TvxScriptLibraryRow& row = rows[static_cast<size_t>(n - 1)];
    EXPECT_EQ(row.Number, n);
    EXPECT_STREQ(row.What, names[n - 1]);
    EXPECT_NE(row.Register, nullptr) << "row " << n;
  }
}

TEST_F(ScripterTest, RunsSeeThePublishedClasses) {
  TvxScripter runner(true);
  runner.SetSourceCode(
      u"Result := TvxStrings.FillIntNullW(7, 3) + TvxFiles.ExtractPureFileName('a/b.c.txt') + "
      u"TvxImaging.DelphiColorToWebColor(TvxImaging.WebColorToDelphiColor('FF8000'));");
  EXPECT_EQ(runner.Execute().to_string(), u"007b.cFF8000");
}

TEST_F(ScripterTest, ApproximateMatchingWritesItsCountBack) {
  TvxScripter runner(true);
  runner.SetSourceCode(
      u"P := TvxApproxStr.Pos('xxabcxx', 'abc', C, 0); "
      u"B := TvxApproxStr.BestAppearance('xxabdxx', 'abc', N, E); "
      u"Result := IntToStr(P) + '/' + IntToStr(C) + ' ' + IntToStr(B) + '/' + IntToStr(N) + '/' + IntToStr(E);");
  EXPECT_EQ(runner.Execute().to_string(), u"3/3 3/2/1");
}

TEST_F(ScripterTest, EachRunnerStartsFromTheLibrariesAsRegistered) {
  // One runner's engine redefines a library class's member, a run-time
  // library routine and a common function, and adds a class: runners made
  // afterwards see none of it.
  using vx::script::CallContext;
  using vx::script::ResultKind;
  const std::u16string source =
      u"Result := TvxStrings.FillIntNullW(7, 3) + IntToStr(TvxApproxStr.Pos('ab', 'b', C, 0)) + ExtractFileExt('a.txt');";
  auto mine = [](CallContext& c) { c.ReturnOutputArg(Variant(u"mine")); };
  {
    TvxScripter runner(true);
    vx::script::Engine& engine = *runner.Scripter();
    engine.DefineClass(u"TvxStrings").DefineMethod(u"FillIntNullW", 2, ResultKind::String, nullptr, mine, true);
    engine.DefineRoutine(u"IntToStr", 1, mine);
    engine.DefineRoutine(u"ExtractFileExt", 1, mine);
    engine.DefineClass(u"TvxMine");
    runner.SetSourceCode(source);
    EXPECT_EQ(runner.Execute().to_string(), u"mineminemine");
  }
  TvxScripter runner(true);
  EXPECT_EQ(runner.Scripter()->FindClass(u"TvxMine"), nullptr);
  runner.SetSourceCode(source);
  const std::u16string result = runner.Execute().to_string();
  EXPECT_EQ(u8(result), "0072.txt");
}

TEST_F(ScripterTest, RunnersMadeAfterAFormatChangeSeeTheNewFormats) {
  SetDefaultFormatSettings(TFormatSettings::FromLocaleName(u"en-US"));
  TvxScripter first(true);
  const std::u16string before = DefaultFormatSettings()->ShortDateFormat;
  SetDefaultFormatSettings(TFormatSettings::FromLocaleName(u"de-DE"));
  TvxScripter second(true);
  const std::u16string after = DefaultFormatSettings()->ShortDateFormat;
  ResetDefaultFormatSettings();
  ASSERT_NE(before, after);
  first.SetSourceCode(u"Result := SHORTDATEFORMAT;");
  second.SetSourceCode(u"Result := SHORTDATEFORMAT;");
  EXPECT_EQ(first.Execute().to_string(), before);
  EXPECT_EQ(second.Execute().to_string(), after);
}

TEST_F(ScripterTest, RunnersOnManyThreadsAtOnce) {
  std::vector<std::thread> threads;
  std::vector<std::u16string> results(4);
  for (size_t t = 0; t < results.size(); ++t)
    threads.emplace_back([t, &results] {
      for (int i = 0; i < 10; ++i) {
        TvxScripter runner(true);
        runner.Scripter()->AddConstant(u"Mine", Variant(static_cast<int32_t>(t)));
        runner.SetSourceCode(u"L := TStringList.Create; L.Add(IntToStr(Mine)); "
                             u"Result := TvxStrings.FillIntNullW(Mine, 2) + L[0]; L.Free;");
        results[t] = runner.Execute().to_string();
      }
    });
  for (std::thread& thread : threads) thread.join();
  for (size_t t = 0; t < results.size(); ++t)
    EXPECT_EQ(u8(results[t]), "0" + std::to_string(t) + std::to_string(t));
}

}  // namespace
