/*
 * Checks the Pascal front end through the whole engine: source goes in by SetSourceCode() or
 * AddScript(), Execute() compiles and runs it, and the result or the ScriptCompileError is
 * compared. Two tests walk tables, one of refused sources with message and position and one of
 * accepted sources with their results. Two more cover an error inside an added unit and the
 * nesting limit. Some expected errors, such as an undeclared identifier, concern names and not
 * syntax, so a change outside the parser can break rows here as well.
 */
#include "platform/script/pascal_parser.h"

#include <gtest/gtest.h>

#include "platform/script/engine.h"
#include "platform/script/script_test_util.h"

namespace vx::script {
namespace {

using testing::u;

// Lines and columns count from 1. In "X := @Y;" the '@' is the sixth character, hence column 6.
struct ErrorCase {
  const char* source;
  const char* message;
  int line;
  int column;
};

TEST(PascalCompile, ErrorsCarryTextAndPosition) {
  // Columns pin which token gets the blame. "P(1 + 2)" expects 34, the 1 where the operand starts,
  // and "F(1, 2)" expects 27, the F and not its bracket.
  const ErrorCase cases[] = {
      {"var A;\nbegin\n  A := 1 +;\nend.", "expression expected but ';' found", 3, 11},
      {"function MessageBoxA(h, t, c, f): Integer; external 'user32.dll';",
       "external library calls are not supported", 1, 44},
      {"type TFoo = class end;", "type declarations are not supported", 1, 1},
      {"goto L;", "goto is not supported", 1, 1},
      {"label L;", "goto is not supported", 1, 1},
      {"X := @Y;", "pointers are not supported", 1, 6},
      {"var P: ^Integer;", "pointers are not supported", 1, 8},
      {"procedure A; procedure B; begin end; begin end;", "nested routines are not supported", 1, 14},
      {"asm end;", "asm is not supported", 1, 1},
      {"initialization", "initialization is not supported", 1, 1},
      {"procedure P(var A); begin end; P(1 + 2);", "variable required", 1, 34},
      {"const C = 1; C := 2;", "cannot assign to constant C", 1, 14},
      {"function F(A); begin end; F(1, 2);", "wrong number of arguments for F", 1, 27},
      {"X := 99999999999999999999;", "integer constant too large", 1, 6},
      {"X := 'abc", "unterminated string", 1, 6},
      {"X := [1..3];", "ranges are only allowed in sets and case labels", 1, 8},
      {"Foo(1);", "undeclared identifier: Foo", 1, 1},
      {"X := Inc;", "undeclared identifier: Inc", 1, 6},
  };
  for (const ErrorCase& c : cases) {
    // A new engine for each row keeps declarations and options of one source away from the next.
    Engine engine;
    // rfind with position 0 is a starts-with test. Rows that expect an undeclared identifier need
    // explicit declarations switched on; the others run with them off.
    engine.Options.OptionExplicit = std::string(c.message).rfind("undeclared", 0) == 0;
    engine.SetSourceCode(u(c.source));
    try {
      engine.Execute();
      // Records the failure without leaving the test, so the remaining rows are still tried.
      ADD_FAILURE() << c.source << ": no error";
    } catch (const ScriptCompileError& e) {
      EXPECT_EQ(vx::utf16_to_utf8(e.ErrorMessage), c.message) << c.source;
      EXPECT_EQ(e.Line, c.line) << c.source;
      EXPECT_EQ(e.Column, c.column) << c.source;
      // Line and column are part of what(), while ErrorMessage holds the bare text. For the main
      // source no unit is named.
      EXPECT_EQ(std::string(e.what()), std::string(c.message) + " (line " + std::to_string(c.line) + ", column " +
                                           std::to_string(c.column) + ")");
    }
  }
}

TEST(PascalCompile, ErrorInsideAUnitNamesTheUnit) {
  Engine engine;
  // Position is counted within the unit's own text: the ';' of "  X := ;" is its third line,
  // column 8. The main source does not use Lib, yet its error must still surface. Both setup calls
  // stand outside the try, so the error has to come from Execute().
  engine.AddScript(u"Lib", ScriptLanguage::Pascal, u"procedure P;\nbegin\n  X := ;\nend;");
  engine.SetSourceCode(u"Result := 1;");
  try {
    engine.Execute();
    FAIL() << "no error";
  } catch (const ScriptCompileError& e) {
    EXPECT_STREQ(e.what(), "expression expected but ';' found (unit Lib, line 3, column 8)");
    EXPECT_EQ(e.UnitName, u"Lib");
  }
}

TEST(PascalCompile, NestingTooDeepIsRefused) {
  // 300 open brackets bring expression() and primary() into play at every level, each holding a
  // depth guard, so the source must be refused rather than overflow the stack. Only the message is
  // compared, not the position.
  std::u16string deep = u"X := " + std::u16string(300, u'(') + u"1" + std::u16string(300, u')') + u";";
  try {
    testing::run(deep);
    FAIL() << "no error";
  } catch (const ScriptCompileError& e) {
    EXPECT_EQ(e.ErrorMessage, u"nesting too deep");
  }
}

TEST(PascalCompile, AcceptedForms) {
  struct Case {
    const char* source;
    Variant expected;
  };
  // Several rows fix behaviour that is easy to change by accident. "1 to 10 step 3" visits 1, 4, 7
  // and 10, so the sum is 22. After "for I := 1 to 3" the variable stays at 3, and a loop that
  // does not run leaves the earlier 5. $FF + 1e3 + 1.5E-1 is 255 + 1000 + 0.15.
  const Case cases[] = {
      {"program P; {$R+} (* c *) // c\nResult := 1;", Variant(1)},
      {"unit U; interface function F(X): Integer; implementation function F(X): Integer; begin Result := X + 1; end; "
       "Result := F(1);",
       Variant(2)},
      {"function G(X); forward; function H; begin Result := G(2); end; function G(X); begin Result := X * 5; end; "
       "Result := H;",
       Variant(10)},
      {"begin Result := 1; end. uses SysUtils; Result := Result + 1;", Variant(2)},
      {"var A: Integer = 3; var B, C: string; Result := A;", Variant(3)},
      {"const X: Integer = 2 + 3; const Y = X * 2; Result := Y;", Variant(10)},
      {"var M: array[1..2, 0..1] of Integer; M[2, 1] := 7; Result := M[2, 1];", Variant(7)},
      {"var A: array of Variant; Result := VarTypeOf(A);", Variant(0)},
      {"function F(A; const B: Integer; D: Integer = 5): Integer; begin Result := A + B + D; end; Result := F(1, 2);",
       Variant(8)},
      {"function F: Integer; begin F := 4; end; Result := F;", Variant(4)},
      {"function F(N); begin if N = 0 then Exit(7); Result := 1; end; Result := F(0);", Variant(7)},
      {"procedure P(out V); begin V := 9; end; P(X); Result := X;", Variant(9)},
      {"S := 0; for I := 1 to 10 step 3 do S := S + I; Result := S;", Variant(22)},
      {"for I := 1 to 3 do ; Result := I;", Variant(3)},
      {"I := 5; for I := 3 to 1 do ; Result := I;", Variant(5)},
      {"S := ''; for X in [1, 2, 3] do S := S + IntToText(X); Result := S;", Variant(u"123")},
      {"I := 0; while True do begin Inc(I); if I < 3 then continue; break; end; Result := I;", Variant(3)},
      {"I := 10; Dec(I, 3); Inc(I); Result := I;", Variant(8)},
      {"case 'b' of 'a': R := 1; 'b', 'c': R := 2; end; Result := R;", Variant(2)},
      {"case 'B' of 'b': R := 1; else R := 2; end; Result := R;", Variant(2)},
      {"S := 'a'#13#10'b'#$41#8364; Result := Length16(S);", Variant(6)},
      {"Result := $FF + 1e3 + 1.5E-1;", Variant(1255.15)},
      {"Result := Exception(nil) = nil;", Variant(true)},
      {"Result := MyLib.Twice(4);", Variant(8)},
  };
  for (const Case& c : cases) {
    Engine engine;
    // Only the MyLib.Twice row calls this unit, but it is compiled alongside every row.
    engine.AddScript(u"MyLib", ScriptLanguage::Pascal, u"function Twice(X); begin Result := X * 2; end;");
    engine.DefineRoutine(u"IntToText", 1, [](CallContext& ctx) { ctx.ReturnOutputArg(Variant(ctx.GetInputArg(0).to_string())); });
    // Counts UTF-16 units. 'a'#13#10'b'#$41#8364 joins into a, two control characters, b, A and
    // one character from its decimal code, which makes 6.
    engine.DefineRoutine(u"Length16", 1, [](CallContext& ctx) {
      ctx.ReturnOutputArg(Variant(static_cast<int32_t>(ctx.GetInputArg(0).to_string().size())));
    });
    // Lets a row look at the variant type itself: a dynamic array that has not been assigned is
    // expected to report 0, the empty type.
    engine.DefineRoutine(u"VarTypeOf", 1, [](CallContext& ctx) { ctx.ReturnOutputArg(Variant(static_cast<int32_t>(ctx.GetInputArg(0).VarType()))); });
    engine.SetSourceCode(u(c.source));
    try {
      EXPECT_EQ(engine.Execute(), c.expected) << c.source;
    } catch (const std::exception& e) {
      ADD_FAILURE() << c.source << ": " << e.what();
    }
  }
}

}  // namespace
}  // namespace vx::script
