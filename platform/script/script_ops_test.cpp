#include "platform/script/script_ops.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/script/engine.h"
#include "platform/script/script_test_util.h"
#include "platform/sysutils/format_settings.h"

namespace vx::script {
namespace {

using testing::run;
using testing::u;

struct OpCase {
  const char* expression;
  Variant value;
};

TEST(ScriptOperators, ValuesAndKinds) {
  SetDefaultFormatSettings(TFormatSettings::Invariant());
  const OpCase cases[] = {
      {"'1' + 2", Variant(3.0)},
      {"'a' + 'b'", Variant(u"ab")},
      {"7 / 2", Variant(3.5)},
      {"-7 div 2", Variant(-3)},
      {"-7 mod 2", Variant(-1)},
      {"2147483647 + 1", Variant(int64_t{2147483648})},
      {"2 ^ 10", Variant(1024.0)},
      {"-2 ^ 2", Variant(4.0)},
      {"Null + 1", Variant::Null()},
      {"Null = Null", Variant(true)},
      {"Null = 0", Variant(false)},
      {"Null < 0", Variant(true)},
      {"'10' = 10", Variant(true)},
      {"Integer(2.5)", Variant(2)},
      {"Integer(3.5)", Variant(4)},
      {"5 in [1, 3..6]", Variant(true)},
      {"7 in [1, 3..6]", Variant(false)},
      {"Unassigned + 5", Variant(5)},
      {"Unassigned + Unassigned", Variant()},
      {"Unassigned + 'x'", Variant(u"x")},
      {"True and False", Variant(false)},
      {"True or Boom", Variant(true)},
      {"2 or True", Variant(-1)},
      {"6 and 3", Variant(2)},
      {"not 0", Variant(-1)},
      {"not True", Variant(false)},
      {"1 shl 33", Variant(2)},
      {"Int64(1) shl 33", Variant(int64_t{8589934592})},
      {"-1 shr 28", Variant(15)},
      {"'abc' < 'abd'", Variant(true)},
      {"'B' < 'a'", Variant(true)},
      {"False < True", Variant(true)},
      {"nil = nil", Variant(true)},
      {"nil = Unassigned", Variant(true)},
      {"3 * 1.5", Variant(4.5)},
      {"9223372036854775807 - 1", Variant(int64_t{9223372036854775806})},
      {"string(12)", Variant(u"12")},
      {"AnsiString('x')", Variant(std::string("x"))},
      {"Cardinal(-1)", Variant(uint32_t{4294967295u})},
      {"Byte(300)", Variant(uint8_t{44})},
      {"Byte(254.6)", Variant(uint8_t{255})},
      {"Boolean(1)", Variant(true)},
  };
  for (const OpCase& c : cases) {
    try {
      Variant v = run(u"Result := " + u(c.expression) + u";");
      EXPECT_EQ(v, c.value) << c.expression;
    } catch (const std::exception& e) {
      ADD_FAILURE() << c.expression << ": " << e.what();
    }
  }
  EXPECT_EQ(run(u"Result := 1 / 0;").to_double(), HUGE_VAL);
  ResetDefaultFormatSettings();
}

TEST(ScriptOperators, Errors) {
  struct ErrCase {
    const char* source;
    const char* class_name;
    const char* message;
  };
  const ErrCase cases[] = {
      {"Result := 'abc' = 1;", "EVariantTypeCastError", nullptr},
      {"Result := 1 div 0;", "EDivByZero", "division by zero"},
      {"Result := 9223372036854775807 + 1;", "EIntOverflow", "integer overflow"},
      {"Result := [1] < [2];", "EVariantInvalidOpError", "invalid variant operation"},
      {"S := 'abc'; Result := S[4];", "EScriptError", "string index out of range"},
      {"for I := 1 to 5 step 0 do ;", "EScriptError", "for loop step must not be 0"},
      // Rounded reals must fit the integer they become.
      {"Result := Byte(255.6);", "EVariantOverflowError", "Overflow while converting variant of type (Double) into type (Byte)"},
      {"Result := Integer(3e9);", "EVariantOverflowError", "Overflow while converting variant of type (Double) into type (Integer)"},
      {"Result := 1e19 div 2;", "EVariantOverflowError", "Overflow while converting variant of type (Double) into type (Int64)"},
  };
  for (const ErrCase& c : cases) {
    try {
      run(u(c.source));
      ADD_FAILURE() << c.source << ": no error";
    } catch (const ScriptRuntimeError& e) {
      EXPECT_EQ(vx::utf16_to_utf8(e.ClassName), c.class_name) << c.source;
      if (c.message) {
        EXPECT_EQ(vx::utf16_to_utf8(e.ErrorMessage), c.message) << c.source;
      }
    }
  }
}

TEST(ScriptOperators, ValueSemanticsOfArraysAndStrings) {
  EXPECT_EQ(run(u"A := [1, 2, 3]; B := A; B[0] := 9; Result := A[0] * 10 + B[0];"), Variant(19));
  EXPECT_EQ(run(u"S := 'abc'; S[2] := 'X'; Result := S;"), Variant(u"aXc"));
  EXPECT_EQ(run(u"S := 'abc'; T := S; T[1] := 'z'; Result := S + T;"), Variant(u"abczbc"));
  EXPECT_EQ(run(u"A := [[1, 2], [3, 4]]; A[1][0] := 7; Result := A[1, 0] + A[0][1];"), Variant(9));
  EXPECT_EQ(run(u"procedure P(var X); begin X := 5; end; A := [1, 2]; P(A[1]); Result := A[1];"), Variant(5));

  Engine engine;
  engine.DefineRoutine(u"Ansi", 0, [](CallContext& ctx) { ctx.ReturnOutputArg(Variant(std::string("y"))); });
  engine.DefineRoutine(u"TypeOf", 1, [](CallContext& ctx) { ctx.ReturnOutputArg(Variant(static_cast<int32_t>(ctx.GetInputArg(0).VarType()))); });
  engine.SetSourceCode(u"Result := [TypeOf('x'), TypeOf(Ansi), TypeOf('x' + Ansi), TypeOf(Ansi + Ansi), TypeOf([1])];");
  EXPECT_EQ(testing::items_text(engine.Execute()), "258,256,258,256,8204");
}

TEST(ScriptOperators, AppendInPlaceKeepsTheGeneralRules) {
  EXPECT_EQ(run(u"S := 'a'; S := S + 'b' + 'c'; Result := S;"), Variant(u"abc"));
  EXPECT_EQ(run(u"S := '1'; S := S + 2; Result := S;"), Variant(3.0));
  EXPECT_EQ(run(u"S := 2147483647; S := S + 1; Result := S;"), Variant(int64_t{2147483648}));
  EXPECT_EQ(run(u"S := Null; S := S + 'x'; Result := S;"), Variant::Null());
  EXPECT_EQ(run(u"S := 'ab'; S := S + S; Result := S;"), Variant(u"abab"));
}

// A routine's locals take the shortcuts decided at compile time (S := S + I,
// X := F + G of two calls); the values are those of the general rules.
TEST(ScriptOperators, LocalAppendsAndCallOperandsKeepTheGeneralRules) {
  struct LocalCase {
    const char* source;
    Variant value;
  };
  const LocalCase cases[] = {
      {"function F(N); var S, I; begin S := 2147483000; for I := 1 to N do S := S + I; Result := S; end; "
       "Result := F(1000);",
       Variant(int64_t{2147983500})},
      {"function F; var S, K; begin S := 5; K := 4294967296; S := S + K; Result := S; end; Result := F;",
       Variant(int64_t{4294967301})},
      {"function F; var S, K; begin S := 'a'; K := 'b'; S := S + K; Result := S; end; Result := F;", Variant(u"ab")},
      {"function F; var S, K; begin S := 2; K := 0.5; S := S + K; Result := S; end; Result := F;", Variant(2.5)},
      {"function A; begin Result := 65536; end; function F; var S; begin S := A * A; Result := S; end; Result := F;",
       Variant(int64_t{4294967296})},
      {"function A; begin Result := 'x'; end; function B; begin Result := 'y'; end; "
       "function F; var S; begin S := A + B; Result := S; end; Result := F;",
       Variant(u"xy")},
      {"function A; begin Result := 1.5; end; function F; var S; begin S := A - A; Result := S; end; Result := F;",
       Variant(0.0)},
      // The left call runs first.
      {"var G; function A; begin G := G * 10 + 1; Result := G; end; function B; begin G := G * 10 + 2; "
       "Result := G; end; function F; var S; begin S := A - B; Result := S; end; G := 0; Result := F;",
       Variant(-11)},
      // Through a var parameter the caller's variable receives the value.
      {"function A; begin Result := 2; end; procedure P(var X); begin X := A + A; end; V := 'old'; P(V); "
       "Result := V;",
       Variant(4)},
  };
  for (const LocalCase& c : cases) EXPECT_EQ(run(u(c.source)), c.value) << c.source;
  try {
    run(u"function F; var S; begin S := 9223372036854775807; S := S + 1; Result := S; end; Result := F;");
    ADD_FAILURE() << "no overflow";
  } catch (const ScriptRuntimeError& e) {
    EXPECT_EQ(vx::utf16_to_utf8(e.ClassName), "EIntOverflow");
  }
}

}  // namespace
}  // namespace vx::script
