/*
 * Runs Basic source text through the script engine and compares the outcome with literal
 * expectations. One table holds programs whose results are turned into text, with arrays as
 * comma-separated items. Another holds programs that must fail to compile, with the exact message,
 * line and column. The remaining tests run a larger program by calling its entry function, and let
 * Basic and Pascal units call each other. Engines are created afresh for the single programs, so
 * no test depends on the order they run in.
 */
#include "platform/script/basic_parser.h"

#include <gtest/gtest.h>

#include "platform/script/engine.h"
#include "platform/script/script_test_util.h"

namespace vx::script {
namespace {

using testing::items_text;
using testing::u;

// A new engine for each call keeps variables and units of one program out of the next. Script
// errors pass through to the caller, which the error table relies on.
Variant run_basic(const std::u16string& source) {
  Engine engine;
  engine.DefaultLanguage = ScriptLanguage::Basic;
  engine.SetSourceCode(source);
  return engine.Execute();
}

TEST(BasicCompile, TheControlStructuresProgram) {
  Engine engine;
  engine.DefaultLanguage = ScriptLanguage::Basic;
  engine.SetSourceCode(
      u"Sub Swap(ByRef A, ByRef B)\n"
      u"  Dim T\n"
      u"  T = A : A = B : B = T\n"
      u"End Sub\n"
      u"\n"
      u"Function Classify(N)\n"
      u"  Select Case N\n"
      u"    Case 0\n"
      u"      Classify = \"zero\"\n"
      u"    Case 1 To 9\n"
      u"      Classify = \"small\"\n"
      u"    Case 10, 20, 30\n"
      u"      Classify = \"round\"\n"
      u"    Case Else\n"
      u"      Classify = \"other\"\n"
      u"  End Select\n"
      u"End Function\n"
      u"\n"
      u"Function vxThread()\n"
      u"  Dim I, X, Y, S, Trace\n"
      u"  X = 1 : Y = 2\n"
      u"  Swap X, Y\n"
      u"  S = 0\n"
      u"  For I = 10 To 1 Step -1\n"
      u"    S = S + I\n"
      u"  Next\n"
      u"  I = 0\n"
      u"  Do While I < 5\n"
      u"    I = I + 2\n"
      u"  Loop\n"
      u"  Do\n"
      u"    I = I - 4\n"
      u"  Loop Until I < 0\n"
      u"  Trace = \"\"\n"
      u"  Try\n"
      u"    Try\n"
      u"      Raise Exception.Create(\"boom\")\n"
      u"    Finally\n"
      u"      Trace = Trace & \"f\"\n"
      u"    End Try\n"
      u"  Catch E\n"
      u"    Trace = Trace & \"e:\" & E.Message\n"
      u"  End Try\n"
      u"  vxThread = [X, Y, S, I, Classify(0), Classify(5), Classify(20), Classify(99), Trace]\n"
      u"End Function\n");
  EXPECT_EQ(items_text(engine.ExecuteSubroutine(u"vxThread")), "2,1,55,-2,zero,small,round,other,fe:boom");
}

TEST(BasicCompile, FormsAndOperators) {
  struct Case {
    const char* source;
    const char* expected;
  };
  // The operator rows pin precedence: -2 ^ 2 is -(2 ^ 2) = -4, 7 Mod 4 * 2 is 7 Mod 8 = 7, and 1
  // shl 3 + 1 is 8 + 1 = 9. The loop rows pin the counter afterwards: 4 after 1 To 3, 3 when 3 To
  // 1 runs no round, -2 after 10, 7, 4, 1, and 4 when Exit For leaves at 4. B keeps bound 3 after
  // A is redimensioned, so array assignment acts as a copy.
  const Case cases[] = {
      {"Result = [2 ^ 3 * 2, -2 ^ 2, 7 \\ 2, 7 div 2, 7 Mod 4 * 2, 1 shl 3 + 1, &H1F]", "16,-4,3,3,7,9,31"},
      {"Result = [\"a\" & 1 + 2, 1 + 2 = 3, Not 1 = 2, 3 > 2 And 2 > 3, True Xor True, \"say \"\"hi\"\"\"]",
       "a3,True,True,False,False,say \"hi\""},
      {"X = 1 + _\n  2 ' a comment\nRem another\nResult = X", "3"},
      {"For I = 1 To 3 : Next : A = I\nFor J = 3 To 1 : Next : B = J\n"
       "S = \"\"\nFor K = 10 To 1 Step -3\n  S = S & K\nNext K\nResult = [A, B, S, K]",
       "4,3,10741,-2"},
      {"For Each V In [1, 2, 3] : S = S + V : Next\nI = 0\nWhile I < 3\n I = I + 1\nWend\n"
       "Do Until I >= 5 : I = I + 1 : Loop\nDo : I = I + 1 : If I = 8 Then Exit Do\nLoop\n"
       "Do : I = I + 1 : Loop While I < 10\nFor J = 1 To 10 : If J = 4 Then Exit For\nNext\nResult = [S, I, J]",
       "6,10,4"},
      {"If 1 > 2 Then A = 1 Else A = 2 : B = 3\nIf A = 2 Then\n C = 1\nElseIf A = 3 Then\n C = 2\nElse\n C = 3\nEnd If\n"
       "Select Case 15\n Case Is > 10\n D = \"big\"\n Case Else\n D = \"small\"\nEnd Select\nResult = [A, B, C, D]",
       "2,3,1,big"},
      {"Dim A(2)\nA(1) = \"x\"\nReDim Preserve A(3)\nA(3) = \"y\"\nB = A\nReDim A(1)\n"
       "Result = [VarArrayHighBound(B, 1), B(1), B(3), VarArrayHighBound(A, 1), VarIsEmpty(A(1))]",
       "3,x,y,1,True"},
      {"Function F(N)\n F = N\n F = F * 2\nEnd Function\nFunction G(A, Optional B = 5) As Integer\n Return A + B\nEnd Function\n"
       "Sub Bump(A)\n A = A + 1\nEnd Sub\nX = 1\nBump X\nCall Bump(X)\nResult = [F(4), G(1), G(1, 2), X]",
       "8,6,3,1"},
      {"Set L = New TStringList\nL.Add \"b\"\nWith L\n .Add \"a\"\n .Sorted = True\nEnd With\nSet M = L\n"
       "Dim N As New TStringList\nResult = [L.CommaText, M Is L, L Is Nothing, Nothing Is Nothing, N.Count]",
       "a,b,True,False,True,0"},
      {"Try\n StrToInt(\"x\")\nCatch E As EAbort\n R = \"abort\"\nCatch E As EConvertError\n R = E.ClassName\nEnd Try\n"
       "Try\n Raise \"text\"\nExcept\n S = \"caught\"\nEnd Try\nResult = [R, S]",
       "EConvertError,caught"},
      {"Public Const Limit = 3\nPrivate Total\nDim Names(1)\nSub Add()\n Total = Total + Limit\nEnd Sub\nAdd : Add\n"
       "Result = [Total, VarArrayHighBound(Names, 1)]",
       "6,1"},
  };
  for (const Case& c : cases) {
    // Caught inside the loop, so a program that raises is reported with its source and the
    // following cases still run.
    try {
      Variant v = run_basic(u(c.source));
      // A program may leave a single value in Result instead of an array, as the line continuation
      // case does with 3; that is compared as plain text.
      EXPECT_EQ(v.is_array() ? items_text(v) : vx::utf16_to_utf8(v.to_string()), c.expected) << c.source;
    } catch (const ScriptError& e) {
      ADD_FAILURE() << c.source << ": " << e.what();
    }
  }
}

TEST(BasicCompile, ErrorsCarryTextAndPosition) {
  struct Case {
    const char* source;
    const char* message;
    int line;
    int column;
  };
  // Lines and columns count from 1. At the end of the text the position is just past the last
  // character: "X = (1 + 2" has ten characters, so the missing bracket is reported at column 11,
  // and a text ending in a newline reports column 1 of the next line.
  const Case cases[] = {
      {"On Error Resume Next", "on error is not supported; use Try", 1, 1},
      {"X = 1\nGoTo Done", "goto is not supported", 2, 1},
      {"GoSub Work", "goto is not supported", 1, 1},
      {"X = 1\nDone:\nX = 2", "goto is not supported", 2, 1},
      {"Sub P()\n  Again: X = 1\nEnd Sub", "goto is not supported", 2, 3},
      {"Class Foo\nEnd Class", "type declarations are not supported", 1, 1},
      {"Type TRec\nEnd Type", "type declarations are not supported", 1, 1},
      {"Property Get Size()\nEnd Property", "type declarations are not supported", 1, 1},
      {"Declare Function GetTickCount Lib \"kernel32\" () As Long", "external library calls are not supported", 1, 1},
      {"X = #1/1/2020#", "date literals are not supported", 1, 5},
      {"Sub P()\n  Static N\nEnd Sub", "static is not supported", 2, 3},
      {"Option Explicit\nDim A\nA = 1\nB = 2", "undeclared identifier: B", 4, 1},
      {"If X Then\n  Y = 1\n", "'End If' expected but end of text found", 3, 1},
      {"X = (1 + 2", "')' expected but end of text found", 1, 11},
      {"X = 1 2", "end of statement expected but '2' found", 1, 7},
      {"Sub P()\n  Sub Q()\n  End Sub\nEnd Sub", "nested routines are not supported", 2, 3},
  };
  for (const Case& c : cases) {
    try {
      run_basic(u(c.source));
      // Reached when the program compiles and runs; without it, a construct that is silently
      // accepted would pass the test.
      ADD_FAILURE() << c.source << ": no error";
    } catch (const ScriptCompileError& e) {
      // The message is compared whole, so rewording a compile error means changing this table too.
      EXPECT_EQ(vx::utf16_to_utf8(e.ErrorMessage), c.message) << c.source;
      EXPECT_EQ(e.Line, c.line) << c.source;
      EXPECT_EQ(e.Column, c.column) << c.source;
    }
  }
}

TEST(BasicCompile, BasicAndPascalUnitsCallEachOther) {
  const char16_t* bas_util = u"Function Twice(X)\r\n  Twice = X * 2\r\nEnd Function\r\n";
  {
    // The main text is Pascal here. Bump has a ByRef parameter, so N going from 1 to 2 shows that
    // a reference crosses from one language's unit into the other's.
    Engine engine;
    engine.AddScript(u"BasUtil", ScriptLanguage::Basic, bas_util);
    engine.AddScript(u"BasBump", ScriptLanguage::Basic, u"Sub Bump(ByRef V)\n  V = V + 1\nEnd Sub");
    engine.SetSourceCode(u"uses BasUtil, BasBump; N := 1; Bump(N); Result := [Twice(21), N];");
    EXPECT_EQ(items_text(engine.Execute()), "42,2");
  }
  {
    // The opposite direction: a Basic main text imports a Pascal unit, and Half(84) must give 42.
    Engine engine;
    engine.DefaultLanguage = ScriptLanguage::Basic;
    engine.AddScript(u"PasUtil", ScriptLanguage::Pascal, u"function Half(X); begin Result := X div 2; end;");
    engine.SetSourceCode(u"Imports PasUtil\nFunction vxThread()\n  vxThread = Half(84)\nEnd Function\n");
    EXPECT_EQ(engine.ExecuteSubroutine(u"vxThread"), Variant(42));
  }
  // Include texts stand in front of the main text in its own language: a
  // Basic include in front of a Pascal text does not compile.
  Engine engine;
  engine.SetSourceCode(std::u16string(bas_util) + u"\r\n\r\nResult := 1;");
  try {
    engine.Execute();
    FAIL() << "no error";
  } catch (const ScriptCompileError& e) {
    EXPECT_EQ(e.ErrorMessage, u"';' expected but 'Twice' found");
    EXPECT_EQ(e.Line, 2);
    EXPECT_EQ(e.Column, 3);
  }
}

}  // namespace
}  // namespace vx::script
