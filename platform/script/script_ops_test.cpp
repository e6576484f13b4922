#include "platform/script/script_ops.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/script/engine.h"
#include "platform/script/sample_programs.h"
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

// The integer paths decided at compile time for the arithmetic of locals
// and literals in either order (X := Y op Z), calls combined with
// arithmetic, and the conditions of while and repeat loops give what the
// general rules give: the result kind, overflow, text and real operands, a
// local that changes its kind, and var parameters (the target or an operand
// a reference to the caller's variable).
TEST(ScriptOperators, IntegerPathsOfLocalsKeepTheGeneralRules) {
  struct LocalCase {
    const char* source;
    Variant value;
    ScriptLanguage language = ScriptLanguage::Pascal;
  };
  const LocalCase cases[] = {
      {"function F; var S, I; begin I := 1; S := 2147483647; S := I + S; Result := S; end; Result := F;",
       Variant(int64_t{2147483648})},
      {"function F; var S, I; begin I := 2; S := 3; S := I * S; Result := S; end; Result := F;", Variant(6)},
      {"function F; var S; begin S := 65536 * 65536; Result := S; end; Result := F;", Variant(int64_t{4294967296})},
      {"function F; var S, I; begin I := 1; S := 4294967296 - I; Result := S; end; Result := F;",
       Variant(int64_t{4294967295})},
      // An Int64 operand gives an Int64 even when the value fits 32 bits.
      {"function F; var S, I; begin I := Int64(1); S := 2 - I; Result := S; end; Result := F;",
       Variant(int64_t{1})},
      {"function F; var S, I; begin I := 1; S := 0.5; S := I + S; Result := S; end; Result := F;", Variant(1.5)},
      {"function F; var S, I; begin I := 'a'; S := 'b'; S := I + S; Result := S; end; Result := F;",
       Variant(u"ab")},
      {"function F; var S, I; begin I := Null; S := 1; S := I + S; Result := S; end; Result := F;", Variant::Null()},
      // The target holds a text before; the operands are integers.
      {"function F; var S, I; begin I := 4; S := 'x'; S := I - 1; Result := S; end; Result := F;", Variant(3)},
      // A local that becomes a text in the loop and back.
      {"function F; var S, I; begin S := 0; for I := 1 to 4 do begin S := I + S; if I = 2 then S := '10'; "
       "if I = 3 then S := 7; end; Result := S; end; Result := F;",
       Variant(11)},
      {"function F; var S, I; begin S := 0; for I := 1 to 3 do begin S := S + (I - 1); if I = 2 then S := 0.5; end; "
       "Result := S; end; Result := F;",
       Variant(2.5)},
      // Var parameters: the caller's variable is written, and an operand
      // is read through its reference.
      {"procedure P(var X); begin X := 2 * 3; end; var V; V := 0; P(V); Result := V;", Variant(6)},
      {"procedure P(var X; Y); begin X := Y + X; end; var V; V := 5; P(V, 2); Result := V;", Variant(7)},
      {"procedure P(var X, Y); begin X := Y + 1; Y := X * 2; end; function F; var A; begin A := 1; P(A, A); "
       "Result := A; end; Result := F;",
       Variant(4)},
      // While and repeat loops on integers, mixed kinds and negated tests.
      {"function F; var I, S; begin I := 0; S := 0; while I < 2.5 do begin I := I + 1; S := S + I; end; "
       "Result := S; end; Result := F;",
       Variant(6)},
      {"function F; var I; begin I := 2147483646; repeat I := I + 1; until I > 2147483647; Result := I; end; "
       "Result := F;",
       Variant(int64_t{2147483648})},
      {"Function F\n  Dim I, S\n  I = 0\n  S = 0\n  Do Until I >= 3\n    I = I + 1\n    S = S + I\n  Loop\n  F = S\n"
       "End Function\nResult = F\n",
       Variant(6), ScriptLanguage::Basic},
      {"Function F\n  Dim I\n  I = 0\n  Do\n    I = I + 1\n  Loop While I < 4\n  F = I\nEnd Function\nResult = F\n",
       Variant(4), ScriptLanguage::Basic},
      // Array elements read and written in place: the general kinds, copies
      // of the array kept apart, a var parameter's array.
      {"function F; var I, S; A: array[1..3] of Integer; begin for I := 1 to 3 do A[I] := I * 2; S := 0; "
       "for I := 1 to 3 do S := S + A[I]; Result := S; end; Result := F;",
       Variant(12)},
      {"function F; var I, S; A: array[0..1] of Integer; begin A[0] := 1.5; I := 1; A[I] := 2147483647; "
       "S := A[I] + A[0]; Result := S; end; Result := F;",
       Variant(2147483648.5)},
      {"function F; var I, S; A: array[0..1] of Integer; begin I := 1; A[I] := Int64(5); S := 0; S := S + A[I]; "
       "Result := S; end; Result := F;",
       Variant(int64_t{5})},
      {"function F; var I, B; A: array[0..1] of Integer; begin A[0] := 1; B := A; I := 0; A[I] := 9; "
       "Result := B[0] * 10 + A[I]; end; Result := F;",
       Variant(19)},
      {"procedure P(var X); var I; begin I := 0; X[I] := 7; end; function F; var A: array[0..1] of Integer; "
       "begin P(A); Result := A[0]; end; Result := F;",
       Variant(7)},
      // A low bound other than 0 or 1, at both ends of the array.
      {"function F; var I, S; A: array[5..6] of Integer; begin I := 5; A[I] := 3; I := 6; A[I] := 4; "
       "S := A[5] * 10 + A[I]; Result := S; end; Result := F;",
       Variant(34)},
      // Basic's S = S & a & b appends in place while S holds a text.
      {"S = \"a\"\nS = S & 1 & Null & \"b\"\nResult = S\n", Variant(u"a1b"), ScriptLanguage::Basic},
      {"S = 5\nS = S & 6\nResult = S\n", Variant(u"56"), ScriptLanguage::Basic},
      {"S = Null\nS = S & Null\nResult = S\n", Variant::Null(), ScriptLanguage::Basic},
      {"S = Null\nS = S & Null & \"x\" & 25\nResult = S\n", Variant(u"x25"), ScriptLanguage::Basic},
      {"Function F\n  Dim S, T\n  S = \"a\"\n  T = S\n  S = S & \"b\"\n  F = T & S\nEnd Function\nResult = F\n",
       Variant(u"aab"), ScriptLanguage::Basic},
      // Calls combined with arithmetic: left to right, the general kinds.
      {"var G; function A; begin G := G * 10 + 1; Result := G; end; function B; begin G := G * 10 + 2; "
       "Result := G; end; function F; var S; begin S := A - B + A; Result := S; end; G := 0; Result := F;",
       Variant(1 - 12 + 121)},
      {"function A; begin Result := 'x'; end; function F; var S; begin S := A + A + 'y'; Result := S; end; "
       "Result := F;",
       Variant(u"xxy")},
      {"function A; begin Result := 2147483647; end; function F; var S, K; begin K := 1; S := A + K; Result := S; "
       "end; Result := F;",
       Variant(int64_t{2147483648})},
      {"function A; begin Result := 1.5; end; function F; var S; begin S := A * 2 + 0; Result := S; end; "
       "Result := F;",
       Variant(3.0)},
      {"function A; begin Result := 3; end; procedure P(var X); begin X := A - 1; end; var V; V := 'old'; P(V); "
       "Result := V;",
       Variant(2)},
      {"function A; begin Result := Null; end; function F; var S; begin S := 1; S := A; Result := S; end; "
       "Result := F;",
       Variant::Null()},
      // A call's local := call, and the call's own locals, through recursion:
      // the kind of the argument reaches the result.
      {"function Fib(N); var A, B; begin if N < 2 then Result := N else begin A := Fib(N - 1); B := Fib(N - 2); "
       "Result := A + B; end; end; Result := Fib(15);",
       Variant(610)},
      {"function Fib(N); var A, B; begin if N < 2 then Result := N else begin A := Fib(N - 1); B := Fib(N - 2); "
       "Result := A + B; end; end; Result := Fib(Int64(10));",
       Variant(int64_t{55})},
      {"Function Fib(N)\n  Dim A, B\n  If N < 2 Then\n    Fib = N\n  Else\n    A = Fib(N - 1)\n"
       "    B = Fib(N - 2)\n    Fib = A + B\n  End If\nEnd Function\nResult = Fib(12)\n",
       Variant(144), ScriptLanguage::Basic},
      // An exception unwinds through the callee's frame: the caller's
      // locals keep their values and later calls get fresh frames.
      {"function G(X); var T; begin T := X * 2; if X = 0 then raise Exception.Create('zero'); Result := T; end; "
       "function F; var A, B; begin A := 1; B := 5; try B := G(0); except A := A + 10; end; "
       "A := A + G(3); Result := A * 100 + B; end; Result := F;",
       Variant(1705)},
      // Statements in begin .. end blocks nested in loops and branches run
      // as part of their list: break, continue and exit leave the right
      // statement.
      {"function F; var I, S; begin S := 0; for I := 1 to 10 do begin begin if I = 3 then continue; end; "
       "begin S := S + I; if I = 5 then begin break; end; end; end; Result := S; end; Result := F;",
       Variant(12)},
      {"function F; var I; begin Result := 0; I := 0; while I < 9 do begin begin I := I + 1; begin Result := I; "
       "if I = 2 then begin exit; end; end; end; end; Result := 99; end; Result := F;",
       Variant(2)},
      {"function F; var S; begin S := 1; begin end; begin begin S := S * 2; end; S := S + 1; begin end; end; "
       "if S = 3 then begin S := S * 10; S := S + 1 end else begin S := 0; end; Result := S; end; Result := F;",
       Variant(31)},
      // Elements assigned values off the integer path, and an element
      // assignment whose array the local no longer holds.
      {"function F; var I, S; A: array[0..2] of Integer; begin I := 0; A[I] := 'x'; I := 1; A[I] := Null; I := 2; "
       "A[I] := 2.5; S := A[0] + VarToStr(A[1]); if VarIsNull(A[1]) and (A[2] = 2.5) then S := S + 'ok'; "
       "Result := S; end; Result := F;",
       Variant(u"xok")},
      {"function F; var I, S; A: array[0..1] of Integer; begin S := 0; for I := 0 to 1 do begin A[I] := I + 7; "
       "A := VarArrayOf([1, 2, 3]); end; Result := A[0] + A[1] + A[2]; end; Result := F;",
       Variant(6)},
  };
  for (const LocalCase& c : cases) {
    Engine engine;
    engine.DefaultLanguage = c.language;
    engine.SetSourceCode(u(c.source));
    try {
      Variant v = engine.Execute();
      EXPECT_EQ(v, c.value) << c.source;
    } catch (const std::exception& e) {
      ADD_FAILURE() << c.source << ": " << e.what();
    }
  }
  // Overflow raises on the line of the statement, whatever the order of
  // the operands (line 0: not checked).
  struct Overflow {
    const char* source;
    int line;
  };
  const Overflow overflows[] = {
      {"function F;\nvar S, I;\nbegin I := 1; S := 9223372036854775807;\nS := I + S;\nResult := S; end; Result := F;", 4},
      {"function F;\nvar S, I;\nbegin I := 3037000500; S := 1;\nS := I * I;\nResult := S; end; Result := F;", 4},
      {"function F;\nvar S, I;\nbegin I := 2; S := -9223372036854775807;\nS := S - I;\nResult := S; end; Result := F;",
       4},
      {"function F;\nvar S, I;\nbegin I := 1; S := 9223372036854775807;\nwhile I < 2 do begin I := I + 1;\nS := S + I; "
       "end; Result := S; end; Result := F;",
       5},
      {"function F;\nvar I, S; A: array[0..1] of Integer;\nbegin I := 0; A[I] := 9223372036854775807;\n"
       "S := A[I] + 1; Result := S; end; Result := F;",
       4},
      {"function A; begin Result := 9223372036854775807; end;\nfunction F; var S;\nbegin\nS := A + 1; end; "
       "Result := F;",
       0},
      {"function F;\nvar I; A: array[0..1] of Integer;\nbegin I := 3037000500;\nbegin A[1] := I * I; end;\n"
       "end; F;",
       4},
      {"function F(N);\nvar A, B;\nbegin if N < 1 then Result := 9223372036854775807 else begin\nA := F(N - 1);\n"
       "B := A + 1; end; end; F(3);",
       5},
  };
  for (const Overflow& c : overflows) {
    try {
      run(u(c.source));
      ADD_FAILURE() << c.source << ": no overflow";
    } catch (const ScriptRuntimeError& e) {
      EXPECT_EQ(vx::utf16_to_utf8(e.ClassName), "EIntOverflow") << c.source;
      if (c.line) {
        EXPECT_EQ(e.Line, c.line) << c.source;
      }
    }
  }
  for (const char* source : {"function F; var I; A: array[0..1] of Integer; begin I := 2; A[I] := 1; end; F;",
                             "function F; var I; A: array[0..1] of Integer; begin I := 2; A[I] := 'x'; end; F;",
                             "function F; var I, S; A: array[0..1] of Integer; begin I := -1; S := 0; "
                             "S := S + A[I]; end; F;"}) {
    try {
      run(u(source));
      ADD_FAILURE() << source << ": no error";
    } catch (const ScriptRuntimeError& e) {
      EXPECT_EQ(vx::utf16_to_utf8(e.ClassName), "EVariantBadIndexError") << source;
    }
  }
  // Just outside either bound of an array not starting at 0, and the
  // farthest 32-bit indexes: the error on the line of the statement.
  struct OutOfBounds {
    const char* index;
    bool write;
  };
  const OutOfBounds outside[] = {{"4", true},  {"7", false},          {"-2147483648", true},
                                 {"2147483647", false}, {"-2147483648", false}};
  for (const OutOfBounds& c : outside) {
    std::string source = std::string("function F;\nvar I, S; A: array[5..6] of Integer;\nbegin I := ") + c.index +
                         "; S := 0;\n" + (c.write ? "A[I] := S;" : "S := S + A[I];") + "\nend; F;";
    try {
      run(u(source.c_str()));
      ADD_FAILURE() << source << ": no error";
    } catch (const ScriptRuntimeError& e) {
      EXPECT_EQ(vx::utf16_to_utf8(e.ClassName), "EVariantBadIndexError") << source;
      EXPECT_EQ(e.Line, 4) << source;
    }
  }
}

// Every operator evaluates its operands by their kinds of expression (a
// local, a parameter, a var parameter, a global, an implicit variable of the
// main block, a literal, an array element, a call's result, a record's or a
// bound object's field) and decides on their values' kinds; each row holds
// a rule of the general operators that such a path must keep.
TEST(ScriptOperators, OperatorsOnEveryOperandKindKeepTheGeneralRules) {
  struct Case {
    const char* source;
    Variant value;
  };
  const Case cases[] = {
      // mod, div and / of parameters, negative operands, an Int64 operand,
      // the one quotient beyond Int64, a zero divisor of /.
      {"function F(A, B); begin Result := A mod B + A div B * 10; end; Result := F(17, 5);", Variant(32)},
      {"function F(A, B); begin Result := A mod B + A div B * 10; end; Result := F(-17, 5);", Variant(-32)},
      {"function F; var X; begin X := Int64(17); Result := X mod 5; end; Result := F;", Variant(int64_t{2})},
      {"function F; var X; begin X := -9223372036854775807 - 1; Result := X mod -1; end; Result := F;",
       Variant(int64_t{0})},
      {"function F; var I, J; begin I := 7; J := 2; Result := I / J; end; Result := F;", Variant(3.5)},
      {"function F; var I, J; begin I := 1; J := 0; Result := I / J > 1E308; end; Result := F;", Variant(true)},
      {"function F; var I, X; begin I := 3; X := 0.5; Result := I * X + I / 2 - X; end; Result := F;",
       Variant(2.5)},
      // Elements of one and two dimensions, calls, globals and the main
      // block's implicit variables as operands.
      {"function F; var A: array[1..3, 1..2] of Integer; begin A[2, 1] := 7; A[3, 2] := 5; "
       "Result := A[2, 1] mod A[3, 2] + A[2, 1] div A[3, 2]; end; Result := F;",
       Variant(3)},
      {"function G(N); begin Result := N * 3; end; function F; begin Result := G(5) mod 4 + G(2) div 4; end; "
       "Result := F;",
       Variant(4)},
      {"var G; function F; begin Result := G mod 4 - G div 4; end; G := 14; Result := F;", Variant(-1)},
      {"S := 0; for I := 1 to 10 do S := S + I mod 3; Result := S;", Variant(10)},
      {"procedure P(var X; Y); begin X := X mod Y + X div Y; end; var V; V := 23; P(V, 5); Result := V;",
       Variant(7)},
      // Other kinds of values take the general rules: texts, Null, Empty,
      // Booleans, reals that become integers, a variable that changes kind.
      {"function F; var S; begin S := '12'; Result := S mod 5; end; Result := F;", Variant(2)},
      {"function F; var I; begin I := Null; Result := I mod 3; end; Result := F;", Variant::Null()},
      {"function F; var I; begin Result := I mod 3 + I; end; Result := F;", Variant(0)},
      {"function F; var X; begin X := 7.6; Result := X mod 3; end; Result := F;", Variant(2)},
      {"function F; var A, B; begin A := 5; B := 3; Result := [A and B, A or B, A xor B, not A]; end; "
       "Result := F;",
       Variant::FromArray({Variant(1), Variant(7), Variant(6), Variant(-6)})},
      {"function F; var S, I; begin S := 0; for I := 1 to 4 do begin if I = 3 then S := S + 0.5; "
       "S := S + I mod 2; end; Result := S; end; Result := F;",
       Variant(2.5)},
      // Comparisons between kinds; NaN the same whatever the other operand's kind.
      {"function F; var I, X, S; begin I := 1; X := 1.5; S := 'b'; "
       "Result := (I < X) and (2 = 2.0) and (S > 'a') and not (Null = I); end; Result := F;",
       Variant(true)},
      {"function F; var X; begin X := 0.0 / 0.0; Result := [X > 1.0, X > 1, X < 1.0, X = X]; end; Result := F;",
       Variant::FromArray({Variant(true), Variant(true), Variant(false), Variant(true)})},
      // Conditions: and/or of integers are bitwise, Booleans short-cut.
      {"function F; var I; begin I := 6; if I and 3 then Result := 1 else Result := 0; end; Result := F;",
       Variant(1)},
      {"function F; var I; begin I := 4; if I and 3 then Result := 1 else Result := 0; end; Result := F;",
       Variant(0)},
      {"function F; var J; begin J := 0; if (J > 0) and (10 div J > 1) then Result := 1 else Result := 2; "
       "if (J = 0) or (10 div J > 1) then Result := Result + 10; end; Result := F;",
       Variant(12)},
      {"function F; var J, N; begin J := 0; N := Null; if not (J > 0) and not N then Result := 1 else Result := 2; "
       "end; Result := F;",
       Variant(2)},
      // Case labels and ranges against selectors of each kind.
      {"function C(X); begin case X of 1..3: Result := 1; 5: Result := 2; else Result := 3; end; end; "
       "Result := C(2) * 10000 + C(Int64(5)) * 1000 + C(5.0) * 100 + C('5') * 10 + C(Null);",
       Variant(12223)},
      // The left operand is read before a call on the right changes its
      // variable: a var parameter, an array replaced by the call.
      {"function Bump(var X); begin X := X + 100; Result := 1; end; function F; var S; begin S := 5; "
       "S := S + Bump(S); Result := S; end; Result := F;",
       Variant(6)},
      {"function G(var A); begin A := [100, 200, 300]; Result := 1; end; function F; var A; begin A := [5, 6]; "
       "Result := A[1] + G(A) + A[1]; end; Result := F;",
       Variant(207)},
      // Elements written in place keep copies of the array apart; a text
      // indexed like an array still takes its character.
      {"function F; var B; A: array[1..2, 1..2] of Integer; begin A[1, 2] := 3; B := A; A[1, 2] := 4; "
       "Result := B[1, 2] * 10 + A[1, 2]; end; Result := F;",
       Variant(34)},
      {"function F; var S, I; begin S := 'abc'; I := 2; S[I] := 'X'; Result := S + S[I + 1]; end; Result := F;",
       Variant(u"aXcc")},
      // Two dimensions with bounds of other lengths and below zero: each
      // element written and read at its own place, the same that indexes
      // given by calls find.
      {"function Id(X); begin Result := X; end; function F; var I, J, S; A: array[-1..1, 2..5] of Integer; "
       "begin for I := -1 to 1 do for J := 2 to 5 do A[I, J] := (I + 2) * 10 + J; S := 0; "
       "for I := -1 to 1 do for J := 2 to 5 do S := S * 3 + A[I, J] - A[I, J] div 10 * 10 + A[I, J] div 10; "
       "A[Id(0), Id(4)] := A[Id(0), Id(4)] + 50; "
       "Result := [S, A[Id(1), Id(5)] * 100 + A[Id(-1), Id(3)], A[0, 4]]; end; Result := F;",
       Variant::FromArray({Variant(920054), Variant(3513), Variant(74)})},
      // Elements holding texts, Null and nothing, compared and added.
      {"function F; var I, J; A: array[1..2, 1..2] of Integer; begin I := 1; J := 2; A[I, I] := 'b'; "
       "A[J, I] := Null; Result := [A[I, I] + A[I, J], A[I, I] > 'a', VarIsNull(A[J, I] + 1), A[I, J] = 0]; end; "
       "Result := F;",
       Variant::FromArray({Variant(u"b"), Variant(true), Variant(true), Variant(true)})},
      // Two indexes into an array of arrays step from one to the next.
      {"function F; var A, I, J; begin A := [[1, 2], [3, 4]]; I := 1; J := 0; A[I, J] := A[I, J] * 10 + A[J, I]; "
       "Result := A[1, 0] + A[I, J + 1]; end; Result := F;",
       Variant(36)},
      // An integer added to a var parameter that aliases the operand.
      {"procedure P(var X, Y); begin X := X + Y; X := X + Y; end; var V; V := 5; P(V, V); Result := V;",
       Variant(20)},
      {"procedure P(var X; Y); begin X := X + Y; end; var V; V := 2147483647; P(V, 1); Result := V;",
       Variant(int64_t{2147483648})},
  };
  for (const Case& c : cases) EXPECT_EQ(run(u(c.source)), c.value) << c.source;

  // Bound fields as operands.
  Engine engine;
  samples::bind_counter(engine);
  engine.SetSourceCode(
      u"function F; var A; P: TBenchPoint; begin A := TBenchAccount.Create; A.Balance := 7; P.X := 9; "
      u"P.Y := P.X mod A.Balance; Result := A.Balance mod 4 + P.Y * 10 + A.Count; A.Free; end; Result := F;");
  EXPECT_EQ(engine.Execute().to_int64(), 23);

  // Errors on the line of the statement that raises them.
  struct Error {
    const char* source;
    const char* class_name;
    int line;
    bool full_boolean_eval = false;
  };
  const Error errors[] = {
      {"function F;\nvar I, S;\nbegin I := 0; S := 1;\nS := S + 10 mod I;\nend; F;", "EDivByZero", 4},
      {"function F;\nvar I;\nbegin I := 0;\nif 10 div I > 1 then I := 1;\nend; F;", "EDivByZero", 4},
      {"function F;\nvar I;\nbegin I := 0;\ncase 10 div I of 1: I := 2; end;\nend; F;", "EDivByZero", 4},
      {"function F;\nvar X, I, Y;\nbegin X := 9223372036854775807; I := 1;\nY := X + I;\nend; F;", "EIntOverflow",
       4},
      {"function F;\nvar A: array[1..2, 1..2] of Integer;\nbegin\nA[3, 1] := 1;\nend; F;", "EVariantBadIndexError", 4},
      {"function F;\nvar S; A: array[1..2, 1..2] of Integer;\nbegin S := 0;\nS := S + A[1, 3];\nend; F;",
       "EVariantBadIndexError", 4},
      {"function F;\nvar J; A: array[1..2] of Integer;\nbegin J := 2;\nwhile (J >= 0) and (A[J] >= 0) do\n"
       "J := J - 1;\nend; F;",
       "EVariantBadIndexError", 4},
      {"function F;\nvar J;\nbegin J := 0;\nif (J > 0) and (10 div J > 1) then J := 1;\nend; F;", "EDivByZero", 4,
       true},
      {"function F;\nvar J;\nbegin J := 0;\nwhile (J = 0) or (10 div J > 1) do J := J + 100;\nend; F;", "EDivByZero", 4,
       true},
      {"function F;\nvar J; A: array[1..2, 1..2] of Integer;\nbegin J := 2;\n"
       "while not (J < 0) and not (A[J, 1] > 0) do\nJ := J - 1;\nend; F;",
       "EVariantBadIndexError", 4},
  };
  for (const Error& c : errors) {
    Engine e;
    e.Options.ShortBooleanEval = !c.full_boolean_eval;
    e.SetSourceCode(u(c.source));
    try {
      e.Execute();
      ADD_FAILURE() << c.source << ": no error";
    } catch (const ScriptRuntimeError& err) {
      EXPECT_EQ(vx::utf16_to_utf8(err.ClassName), c.class_name) << c.source;
      EXPECT_EQ(err.Line, c.line) << c.source;
    }
  }
}

}  // namespace
}  // namespace vx::script
