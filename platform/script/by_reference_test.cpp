// Array elements passed to by-reference parameters and indexed targets
// whose indexes change the array: never a write into freed storage, and
// copies of the array keep their values.
#include <gtest/gtest.h>

#include <string>

#include "platform/script/engine.h"
#include "platform/script/script_test_util.h"

namespace vx::script {
namespace {

using testing::items_text;

// The result as text (arrays as "a,b,c"), or "error: " and the message.
std::string outcome(const std::u16string& source, ScriptLanguage language = ScriptLanguage::Pascal) {
  Engine engine;
  engine.DefaultLanguage = language;
  engine.SetSourceCode(source);
  try {
    const Variant result = engine.Execute();
    return result.is_array() ? items_text(result) : vx::utf16_to_utf8(result.to_string());
  } catch (const ScriptError& e) {
    return "error: " + vx::utf16_to_utf8(e.ErrorMessage);
  }
}

TEST(ByReference, ElementOfAnArrayTheCalleeReplacesOrResizes) {
  struct Case {
    const char16_t* source;
    std::string expected;
    ScriptLanguage language = ScriptLanguage::Pascal;
  };
  const Case cases[] = {
      // The array is gone when the parameter is written: the element is
      // looked for again after the call.
      {u"var A; procedure P(var X); begin A := 0; X := 5; end;\n"
       u"begin A := [1, 2, 3]; P(A[1]); Result := A; end.",
       "error: variable required"},
      {u"var A; procedure P(var X); begin SetLength(A, 100000); X := 5; end;\n"
       u"begin A := [1, 2, 3]; P(A[1]); Result := [A[0], A[1], A[2], Length(A)]; end.",
       "1,5,3,100000"},
      {u"var A; procedure P(var X); begin SetLength(A, 1); X := 5; end;\n"
       u"begin A := [1, 2, 3]; P(A[1]); end.",
       "error: variant array index out of bounds"},
      {u"Dim A\nSub P(ByRef X)\n ReDim A(100000)\n X = 5\nEnd Sub\n"
       u"A = [1, 2, 3]\nP A(1)\nResult = [A(1), A(2), VarArrayHighBound(A, 1)]",
       "5,,100000", ScriptLanguage::Basic},
      // Copy on write: a copy made before or during the call keeps its values.
      {u"var A, B; procedure P(var X); begin X := 5; end;\n"
       u"begin A := [1, 2, 3]; B := A; P(A[1]); Result := [A[1], B[1]]; end.",
       "5,2"},
      {u"var A, B; procedure P(var X); begin B := A; X := 5; end;\n"
       u"begin A := [1, 2, 3]; P(A[1]); Result := [A[1], B[1]]; end.",
       "5,2"},
      // Nested elements, a var parameter passed on, a routine that raises.
      {u"var A; procedure Q(var Y); begin Y := Y * 10; end; procedure P(var X); begin Q(X); end;\n"
       u"begin A := [[1, 2], [3, 4]]; P(A[1][0]); Result := [A[1][0], A[1][1], A[0][0]]; end.",
       "30,4,1"},
      {u"var A; procedure P(var X); begin X := 5; raise Exception.Create('stop'); end;\n"
       u"begin A := [1, 2]; try P(A[1]); except end; Result := A; end.",
       "1,2"},
      // A host routine's var parameter (Delete) gets the same.
      {u"var A, B; begin A := ['abc', 'def']; B := A; Delete(A[1], 1, 1); Result := [A[1], B[1]]; end.",
       "ef,def"},
      // The indexes are evaluated once, before the call.
      {u"var A, N; function I; begin N := N + 1; Result := 1; end; procedure P(var X); begin X := X + 1; end;\n"
       u"begin A := [10, 20]; N := 0; P(A[I]); Result := [A[1], N]; end.",
       "21,1"},
  };
  for (const Case& c : cases) EXPECT_EQ(outcome(c.source, c.language), c.expected) << vx::utf16_to_utf8(c.source);
}

TEST(ByReference, IndexesThatChangeTheArrayComeBeforeItIsRead) {
  struct Case {
    const char16_t* source;
    std::string expected;
  };
  const Case cases[] = {
      {u"var A; function I; begin SetLength(A, 100000); Result := 2; end;\n"
       u"begin A := [1, 2, 3]; A[I] := 7; Result := [A[2], Length(A)]; end.",
       "7,100000"},
      {u"var A; function I; begin A := 'xyz'; Result := 2; end;\n"
       u"begin A := [1, 2, 3]; A[I] := 'Q'; Result := A; end.",
       "xQz"},
      {u"var A; function I; begin A := [[0, 0], [0, 0]]; Result := 1; end;\n"
       u"begin A := [1, 2]; A[I][I] := 9; Result := [A[1][1], A[0][0]]; end.",
       "9,0"},
      // Every index once, left to right.
      {u"var A, T; function I(N); begin T := T + IntToStr(N); Result := N; end;\n"
       u"begin A := [[1, 2], [3, 4]]; T := ''; A[I(1)][I(0)] := 5; Result := [A[1][0], T]; end.",
       "5,10"},
  };
  for (const Case& c : cases) EXPECT_EQ(outcome(c.source), c.expected) << vx::utf16_to_utf8(c.source);
}

}  // namespace
}  // namespace vx::script
