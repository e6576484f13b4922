#include "scripting/vx_common_script_functions.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/datetime/date_time.h"
#include "platform/script/engine.h"
#include "platform/script/script_error.h"
#include "platform/script/script_test_util.h"
#include "platform/sysutils/format_settings.h"
#include "platform/text/case_fold.h"
#include "platform/text/text_convert.h"
#include "scripting/common_script_table.h"
#include "testing/process_settings_test_util.h"
#include "testing/utf16_test_util.h"

namespace {

using namespace vx::common_script;
using testing::HasSubstr;
using vx::script::Engine;
using vx::script::testing::error_of;
using vx::script::testing::u;

using vx::test::u8;

// An engine with the main library (or the engine manager's variant).
std::unique_ptr<Engine> engine_with_library(bool reduced = false) {
  auto engine = std::make_unique<Engine>();
  if (reduced) {
    vx::engine_manager::TvxCommonScriptFunctions library;
    engine->AddLibrary(library);
  } else {
    TvxCommonScriptFunctions library;
    engine->AddLibrary(library);
  }
  return engine;
}

Variant run(Engine& engine, const std::u16string& source) {
  engine.SetSourceCode(source);
  return engine.Execute();
}

Variant run(const std::u16string& source) { return run(*engine_with_library(), source); }

std::u16string failure(const std::u16string& source) {
  auto engine = engine_with_library();
  engine->SetSourceCode(source);
  return error_of(*engine);
}

std::vector<std::u16string> function_names(bool reduced) {
  std::vector<std::u16string> names;
  for (const FunctionRow& row : function_rows())
    if (!reduced || row.Reduced) names.push_back(row.Name);
  return names;
}

std::vector<std::u16string> constant_names(bool reduced) {
  std::vector<std::u16string> names;
  for (const ConstantRow& row : constant_rows())
    if (!reduced || row.Reduced) names.push_back(row.Name);
  return names;
}

class CommonScriptFunctionsTest : public ::testing::Test {
 protected:
  vx::test::ProcessSettingsSaver saver_;
};

TEST_F(CommonScriptFunctionsTest, TablesHoldTheRoutinesAndConstantsInOrder) {
  const std::vector<std::u16string> main = function_names(false), reduced = function_names(true);
  ASSERT_EQ(main.size(), 128u);
  EXPECT_EQ(main.front(), u"Execute");
  EXPECT_EQ(main[18], u"Replace");
  EXPECT_EQ(main[121], u"VarArrayReDim");
  EXPECT_EQ(main.back(), u"StrToVarExt");
  ASSERT_EQ(reduced.size(), 126u);
  std::vector<std::u16string> left_out;
  for (const auto& name : main)
    if (std::find(reduced.begin(), reduced.end(), name) == reduced.end()) left_out.push_back(name);
  EXPECT_EQ(left_out, (std::vector<std::u16string>{u"GetFileAttribute", u"IntDefaultEncodeLogon"}));

  // HTTPTIMEOUT is a variable among the constants, after vxHTTPEngine_System
  // (after vxHTTPEngine_WinInet in the variant, which has no System).
  for (bool variant : {false, true}) {
    std::vector<std::u16string> names = constant_names(variant);
    ASSERT_EQ(names.size(), variant ? 182u : 201u);
    auto at = std::find(names.begin(), names.end(), u"HTTPTIMEOUT") - names.begin();
    EXPECT_EQ(names[at - 1], variant ? u"vxHTTPEngine_WinInet" : u"vxHTTPEngine_System");
    EXPECT_EQ(names[at + 1], u"WUFT_NAME_UNKNOWN");
    EXPECT_EQ(names.front(), u"HKEY_CLASSES_ROOT");
    EXPECT_EQ(names.back(), u"vtUnicodeString");
  }
}

// Every row reaches the engine with its shape; the variant lacks its rows.
TEST_F(CommonScriptFunctionsTest, InitRegistersEveryRowOnTheGlobalEntry) {
  for (bool reduced : {false, true}) {
    auto engine = engine_with_library(reduced);
    vx::script::ClassEntry& global = engine->DefineClass();
    for (const FunctionRow& row : function_rows()) {
      const auto* methods = global.find_methods(vx::ascii_lower_copy(std::u16string(row.Name)));
      if (reduced && !row.Reduced) {
        EXPECT_EQ(methods, nullptr) << u8(row.Name);
        continue;
      }
      ASSERT_NE(methods, nullptr) << u8(row.Name);
      EXPECT_NE(row.Handle, nullptr) << u8(row.Name);
      const vx::script::MethodEntry& m = methods->back();
      EXPECT_EQ(m.ArgCount, row.ArgCount) << u8(row.Name);
      EXPECT_EQ(m.DefArgCount, row.Optional) << u8(row.Name);
      for (int i = 0; i < row.ArgCount; ++i) EXPECT_EQ(m.by_ref(i), i + 1 == row.ByRef) << u8(row.Name) << " " << i;
    }
    for (const ConstantRow& row : constant_rows()) {
      std::u16string key = vx::ascii_lower_copy(std::u16string(row.Name));
      bool found = row.Kind == ConstantKind::HttpTimeout ? global.find_variable(key) != nullptr
                                                         : global.find_constant(key) != nullptr;
      EXPECT_EQ(found, !reduced || row.Reduced) << u8(row.Name);
    }
  }
}

TEST_F(CommonScriptFunctionsTest, ArgumentCountsAndVariablesAreCheckedWhenCompiling) {
  for (const char* call : {"Execute('/vx-missing/a')", "Execute('/vx-missing/a', 'b', 1, True)"})
    EXPECT_EQ(run(u"X := " + u(call) + u"; Result := X;"), Variant(false)) << call;
  EXPECT_EQ(run(u"Result := CopyFile('/nonexistent/a', '/nonexistent/b', 0);"), Variant(0));
  for (const char* call : {"XSSProtection('a')", "XSSProtection('a', 1, 2, 3, 4, 5)"})
    EXPECT_EQ(run(u"Result := " + u(call) + u";"), Variant(u"a")) << call;
  EXPECT_THAT(u8(failure(u"X := Execute();")), HasSubstr("wrong number of arguments for Execute"));
  EXPECT_THAT(u8(failure(u"X := Execute(1, 2, 3, 4, 5);")), HasSubstr("wrong number of arguments for Execute"));
  EXPECT_THAT(u8(failure(u"X := ExecuteExt(1, 2, 3, V);")), HasSubstr("wrong number of arguments for ExecuteExt"));
  EXPECT_THAT(u8(failure(u"X := CopyFile('a', 'b');")), HasSubstr("wrong number of arguments for CopyFile"));
  EXPECT_THAT(u8(failure(u"X := HttpGet('u', 'x');")), HasSubstr("variable required for argument 2 of HttpGet"));
}

TEST_F(CommonScriptFunctionsTest, Constants) {
  struct Case {
    const char16_t* name;
    Variant value;
  };
  const Case cases[] = {
      {u"vxTM_Move", Variant(1)},          {u"vxTM_Copy", Variant(0)},        {u"vxHC_Head", Variant(2)},
      {u"LFCR", Variant("\r\n")},          {u"CRLF", Variant("\r\n")},        {u"MAXPATH", Variant(4096)},
      {u"WUFT_CNAME_ANONICAL", Variant(7)}, {u"WUFT_DNSDOMAINNAME", Variant(11)}, {u"crHourGlass", Variant(-11)},
      {u"varUString", Variant(258)},       {u"vxLog_Export", Variant(22)},    {u"HKEY_CURRENT_CONFIG", Variant(15)},
      {u"BR", Variant("<br>")},            {u"vxHC_View", Variant(21)},       {u"FAANYFILE", Variant(511)},
  };
  auto engine = engine_with_library();
  for (const Case& c : cases) EXPECT_EQ(run(*engine, std::u16string(u"Result := ") + c.name + u";"), c.value) << u8(c.name);
  for (const ConstantRow& row : constant_rows()) {
    bool http_command = std::u16string_view(row.Name).starts_with(u"vxHC_");
    EXPECT_FALSE(http_command && row.Value == 1) << u8(row.Name);
  }
  EXPECT_EQ(engine->DefineClass().find_constant(u"wuft_name_canonical"), nullptr);
}

TEST_F(CommonScriptFunctionsTest, FormatPatternsAreTakenWhenTheEngineIsPrepared) {
  SetDefaultFormatSettings(TFormatSettings::FromLocaleName(u"en-US"));
  auto first = engine_with_library();
  std::string before = vx::utf16_to_ansi(DefaultFormatSettings()->ShortDateFormat);
  SetDefaultFormatSettings(TFormatSettings::FromLocaleName(u"de-DE"));
  auto second = engine_with_library();
  std::string after = vx::utf16_to_ansi(DefaultFormatSettings()->ShortDateFormat);
  ASSERT_NE(before, after);
  Variant old_pattern = run(*first, u"Result := SHORTDATEFORMAT;");
  EXPECT_EQ(old_pattern, Variant(before));
  EXPECT_EQ(old_pattern.VarType(), 256);
  EXPECT_EQ(run(*second, u"Result := SHORTDATEFORMAT;"), Variant(after));
  ResetDefaultFormatSettings();
}

TEST_F(CommonScriptFunctionsTest, HttpTimeoutIsOneValuePerLibraryForTheWholeProcess) {
  auto first = engine_with_library(), second = engine_with_library(), recognition = engine_with_library(true);
  for (Engine* e : {first.get(), second.get(), recognition.get()})
    EXPECT_EQ(run(*e, u"Result := HTTPTIMEOUT;"), Variant(1800000));
  run(*first, u"HTTPTIMEOUT := 5000;");
  EXPECT_EQ(run(*second, u"Result := HTTPTIMEOUT;"), Variant(5000));
  EXPECT_EQ(run(*recognition, u"Result := HTTPTIMEOUT;"), Variant(1800000));
  run(*recognition, u"HTTPTIMEOUT := 7000;");
  EXPECT_EQ(run(*first, u"Result := HTTPTIMEOUT;"), Variant(5000));
  EXPECT_EQ(script_http_timeout_setting().get(), 5000);
  EXPECT_EQ(vx::engine_manager::script_http_timeout_setting().get(), 7000);
}

TEST_F(CommonScriptFunctionsTest, SaverRestoresBothTimeouts) {
  {
    vx::test::ProcessSettingsSaver inner;
    script_http_timeout_setting().set(1);
    vx::engine_manager::script_http_timeout_setting().set(2);
  }
  EXPECT_EQ(script_http_timeout_setting().get(), 1800000);
  EXPECT_EQ(vx::engine_manager::script_http_timeout_setting().get(), 1800000);
}

TEST_F(CommonScriptFunctionsTest, ReplaceAndWideReplace) {
  struct Case {
    const char* call;
    const char* result;
    int var_type;
  };
  const Case cases[] = {
      {"Replace('aaaa', 'aa', 'a')", "a", 256},
      {"Replace('aaaa', 'a', 'aa')", "aaaaaaaa", 256},
      {"Replace('Abc', 'b', 'B')", "Abc", 256},
      {"Replace('abc', '', 'x')", "abc", 256},
      {"Replace('xÄx', 'Ä', 'ä')", "xäx", 256},
      {"Replace('abab', 'ab', 'x')", "xx", 256},
      {"WideReplace('xÄx', 'Ä', 'ä')", "xÄx", 258},
      {"WideReplace('aaaa', 'aa', 'a')", "a", 258},
      {"WideReplace('a€b', '€', 'EUR')", "aEURb", 258},
  };
  for (const Case& c : cases) {
    Variant v = run(u"Result := " + u(c.call) + u";");
    EXPECT_EQ(u8(v.to_string()), c.result) << c.call;
    EXPECT_EQ(v.VarType(), c.var_type) << c.call;
  }
}

TEST_F(CommonScriptFunctionsTest, TextFunctions) {
  struct Case {
    const char* call;
    const char* result;
  };
  const Case cases[] = {
      {"WideCopy('0123456789', 3, 5)", "234"},
      {"WideCopy('0123456789', 0, 20)", "0123456789"},
      {"WideCopy('0123456789', 5, 3)", ""},
      {"WideCopy('0123456789', 8, 20)", "789"},
      {"WidePosEx('b', 'abc', 0)", "0"},
      {"WidePosEx('', 'abc', 1)", "0"},
      {"WidePosEx('c', 'abcabc', 4)", "6"},
      {"WidePos('c', 'abcabc')", "3"},
      {"PosEx('c', 'abcabc', 4)", "6"},
      {"WideTrim('  a  ')", "  a  "},
      {"WideUppercase('äb')", "ÄB"},
      {"QuotedStr('it''s')", "'it''s'"},
      {"GetFromRegularExpression('[0-9]+', 'a1b22', ';')", "1;22;"},
      {"GetFromRegularExpression('[0-9]+', 'abc', ';')", ""},
      {"GetFromRegularExpression('x*', 'ab', ',')", ",,,"},
      {"CheckRegularExpressionOnStr('b+', 'abbc')", "True"},
      {"CheckRegularExpressionOnStr('d', 'abbc')", "False"},
      {"ClearLeadingZeros('00120')", "120"},
      {"FillIntNull(7, 3)", "007"},
      {"IsNumeric('12a')", "False"},
      {"EncodeBase64('abc')", "YWJj"},
      {"DecodeBase64('YWJj')", "abc"},
      {"GetDamerauLevenshteinAccuracy('', '')", "100"},
      {"GetDamerauLevenshteinAccuracy('', 'a')", "0"},
      {"WideStringToUTF8('é')", "\xC3\x83\xC2\xA9"},
  };
  for (const Case& c : cases) EXPECT_EQ(u8(run(u"Result := " + u(c.call) + u";").to_string()), c.result) << c.call;

  EXPECT_THAT(u8(failure(u"Result := GetFromRegularExpression('(', 'a', ';');")), HasSubstr("parenthesis"));
  EXPECT_THAT(u8(failure(u"Result := CheckRegularExpressionOnStr('(', 'a');")), HasSubstr("parenthesis"));

  std::string id = vx::utf16_to_utf8(run(u"Result := CreateId;").to_string());
  EXPECT_EQ(id.size(), 32u);
  EXPECT_EQ(id.find_first_not_of("0123456789ABCDEFabcdef"), std::string::npos);
  std::string guid = vx::utf16_to_utf8(run(u"Result := CreateGuidStr;").to_string());
  ASSERT_EQ(guid.size(), 38u);
  EXPECT_EQ(guid.front(), '{');
  EXPECT_EQ(guid[9], '-');
  EXPECT_EQ(guid.back(), '}');
}

// UTF-8 in and out of 8-bit strings, given as bytes through a script variable.
TEST_F(CommonScriptFunctionsTest, Utf8Conversions) {
  auto engine = engine_with_library();
  auto call = [&](const char16_t* routine, std::string bytes) {
    engine->SetSourceCode(std::u16string(u"Result := ") + routine + u"(B);");
    engine->DefineClass().AddConstant(u"B", Variant(std::move(bytes)));
    return engine->Execute();
  };
  Variant e_acute = call(u"UTF8ToAnsiString", "\xC3\xA9");
  EXPECT_EQ(*e_acute.ansi_text(), "\xE9");
  EXPECT_EQ(*call(u"UTF8ToAnsiString", "abc").ansi_text(), "abc");
  try {
    call(u"UTF8ToAnsiString", "\xE2\x82\xAC");
    ADD_FAILURE() << "no error";
  } catch (const vx::script::ScriptError& e) {
    EXPECT_EQ(e.ErrorMessage, u"Long string conversion error");
  }
  Variant wide = call(u"UTF8StringToWideString", "a\xF0\x9F\x98\x80");
  EXPECT_EQ(wide.VarType(), 258);
  EXPECT_EQ(wide.to_string(), std::u16string(u"a\0", 2));
  EXPECT_EQ(*call(u"AnsiStringToUTF8", "\xE9").ansi_text(), "\xC3\xA9");
}

TEST_F(CommonScriptFunctionsTest, Numbers) {
  struct Case {
    const char* call;
    Variant result;
  };
  const Case cases[] = {
      {"RoundExt(2.5, 0)", Variant(int64_t{2})},  {"RoundExt(3.5, 0)", Variant(int64_t{4})},
      {"RoundExt(2.1, 2)", Variant(int64_t{3})},  {"RoundExt(2.5, 7)", Variant(int64_t{2})},
      {"RoundExt(2.9, RMTRUNCATE)", Variant(int64_t{2})},
      {"Min(3, 4)", Variant(3.0)},
      {"Max(3, 4)", Variant(4.0)},                {"Min('5', 4.5)", Variant(4.5)},
  };
  for (const Case& c : cases) {
    Variant v = run(u"Result := " + u(c.call) + u";");
    EXPECT_EQ(v, c.result) << c.call << " gave " << u8(v.to_string()) << " type " << v.VarType();
  }
  // The rounding mode may move the last bit of the division, not the rounding.
  for (const char* call : {"RoundToExt(0.125, 1, 2)", "RoundToExt(0.125, 0, 2)", "RoundToExt(0.125, 0, -2)"}) {
    Variant v = run(u"Result := " + u(call) + u";");
    EXPECT_EQ(v.VarType(), 5) << call;
    EXPECT_DOUBLE_EQ(v.to_double(), 0.13) << call;
  }
  EXPECT_EQ(run(u"R := 0; for I := 1 to 1000 do begin X := RandomEx(10); if (X < 0) or (X > 9) then R := R + 1; "
                u"end; Result := R;"),
            Variant(0));
}

TEST_F(CommonScriptFunctionsTest, Dates) {
  EXPECT_EQ(run(u"Result := DateTimeToTimeStampStr(EncodeDate(2000, 1, 1) + 0.5);"), Variant("000B2408h02932E00h"));
  EXPECT_EQ(run(u"Result := TimeStampStrToDateTime('000B2408h02932E00h');").to_double(),
            EncodeDate(2000, 1, 1) + 0.5);
  Variant date = run(u"Result := StrToDateExt('2024-03-05', 'yyyy-mm-dd');");
  EXPECT_EQ(date.VarType(), 7);
  EXPECT_EQ(date.to_double(), EncodeDate(2024, 3, 5));
  EXPECT_EQ(failure(u"Result := StrToDateExt('abc', 'yyyy-mm-dd');"), u"invalid date AnsiString (yyyy-mm-dd)");
  EXPECT_EQ(run(u"Result := ReformatDateTime('yyyy', 'no date');"), Variant(u"no date"));
  SetDefaultFormatSettings(TFormatSettings::FromLocaleName(u"de-DE"));
  EXPECT_EQ(run(u"Result := ReformatDateTime('yyyy-mm-dd', '05.03.2024');"), Variant(u"2024-03-05"));
  ResetDefaultFormatSettings();
  EXPECT_EQ(run(u"Result := StartOfAWeek(2009, 53, 7);").to_double(), EncodeDate(2010, 1, 3));
  EXPECT_EQ(run(u"Result := StartOfAWeek(2008, 1, 1);").to_double(), EncodeDate(2007, 12, 31));
  EXPECT_EQ(run(u"try StartOfAWeek(2010, 53, 1); Result := 'none'; except on E: EConvertError do "
                u"Result := E.ClassName; end;"),
            Variant(u"EConvertError"));
  EXPECT_THAT(u8(failure(u"Result := StartOfAWeek(2010, 53, 1);")), HasSubstr("not a valid date week"));
  EXPECT_THAT(u8(failure(u"Result := StartOfAWeek(2010, 1, 8);")), HasSubstr("not a valid date week"));
}

TEST_F(CommonScriptFunctionsTest, Variants) {
  EXPECT_EQ(run(u"procedure P(var A); begin R := VarType(A); end; begin X := [1, 2, 3]; P(X); Result := R; end."),
            Variant(24588));
  EXPECT_EQ(run(u"A := [1, 2, 3]; VarArrayReDim(A, 4); "
                u"Result := IntToStr(VarArrayHighBound(A, 1)) + '/' + IntToStr(A[2]) + '/' + "
                u"BoolToStr(VarIsEmpty(A[4]));"),
            Variant(u"4/3/True"));
  EXPECT_EQ(run(u"A := [1, 2, 3]; VarArrayReDim(A, 0); Result := VarArrayHighBound(A, 1);"), Variant(0));
  EXPECT_EQ(run(u"A := [1, 2, 3]; VarArrayReDim(A, -1); Result := VarArrayHighBound(A, 1);"), Variant(-1));
  EXPECT_NE(failure(u"A := 5; VarArrayReDim(A, 4);"), u"(no error)");
  // A negative element count raises and leaves the array as it was.
  EXPECT_EQ(failure(u"A := [1, 2, 3]; VarArrayReDim(A, -5);"), u"Error creating variant or safe array");
  EXPECT_EQ(run(u"A := [1, 2, 3]; try VarArrayReDim(A, -5); except end; Result := VarArrayHighBound(A, 1);"),
            Variant(2));
  // A text that reads as a real too large for 64 bits.
  EXPECT_EQ(failure(u"Result := VarToInt64('9223372036854775807');"),
            u"Overflow while converting variant of type (UnicodeString) into type (Int64)");
  EXPECT_EQ(run(u"Result := VarToStr(Null);"), Variant(u""));
  EXPECT_EQ(run(u"Result := BoolToStr(VarIsInitial(Null)) + BoolToStr(VarIsInitial(Unassigned)) + "
                u"BoolToStr(VarIsInitial(0));"),
            Variant(u"TrueTrueFalse"));
  Variant date = run(u"Result := StrToVarExt('2024-03-05', 7);");
  EXPECT_EQ(date.VarType(), 7);
  EXPECT_EQ(date.to_double(), EncodeDate(2024, 3, 5));
  EXPECT_EQ(run(u"Result := VarToStrExt(StrToVarExt('2024-03-05', 7));"), Variant(u"2024-03-05"));
}

}  // namespace
