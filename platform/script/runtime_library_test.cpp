/*
 * Runs small scripts through real engines and compares their results, as text or as a Variant,
 * with fixed expectations. One test walks a table of single expressions with a new engine for
 * every row; the others run longer scripts that cover by-reference parameters, exceptions,
 * unsupported names and object lifetimes. The fixture installs invariant format settings first,
 * because number and date texts depend on them.
 */
#include "platform/script/runtime_library.h"

#include <gtest/gtest.h>

#include "platform/script/engine.h"
#include "platform/script/script_test_util.h"
#include "platform/sysutils/format_settings.h"

namespace vx::script {
namespace {

using testing::items_text;
using testing::u;

class RuntimeLibrary : public ::testing::Test {
 protected:
  // The default settings are shared beyond a single engine, so TearDown has to reset them or later
  // tests would inherit the invariant ones.
  void SetUp() override { SetDefaultFormatSettings(TFormatSettings::Invariant()); }
  void TearDown() override { ResetDefaultFormatSettings(); }
};

// A new engine for each call keeps variables of one expression from reaching the next. A
// ScriptError passes through to the caller.
std::string eval_text(const std::u16string& expression) {
  Engine engine;
  engine.SetSourceCode(u"Result := " + expression + u";");
  return vx::utf16_to_utf8(engine.Execute().to_string());
}

TEST_F(RuntimeLibrary, ExpressionsGiveTheClassLibrarysResults) {
  struct Case {
    const char* expression;
    const char* expected;
  };
  // Some rows pin rules that are easy to break. Round takes halves to the even neighbour, so 2.5
  // gives 2 and 3.5 gives 4. UpperCase changes ASCII letters only, while AnsiUpperCase also
  // changes ä. Type code 20 is a 64-bit integer, needed for 1e12. The long sum is 9 + 2 + 2 - 2 +
  // 65 + 2 = 78.
  const Case cases[] = {
      {"Format('%d-%s-%.2f', [5, 'x', 2.5])", "5-x-2.50"},
      {"FormatDateTime('yyyy-mm-dd hh:nn', EncodeDate(2024, 3, 5) + EncodeTime(12, 30, 0, 0))", "2024-03-05 12:30"},
      {"StringReplace('aXbxc', 'x', '-', [rfReplaceAll, rfIgnoreCase])", "a-b-c"},
      {"StringReplace('aXbxc', 'x', '-', [])", "aXb-c"},
      {"Copy('abcdef', 2, 3)", "bcd"},
      {"Copy('abc', 0, 99) + Copy('abc', 5, 1)", "abc"},
      {"Pos('c', 'abc')", "3"},
      {"PosEx('a', 'abca', 2)", "4"},
      {"UpperCase('äb')", "äB"},
      {"AnsiUpperCase('äb')", "ÄB"},
      {"LowerCase('ÄB')", "Äb"},
      {"IntToHex(255, 4)", "00FF"},
      {"Round(2.5)", "2"},
      {"Round(3.5)", "4"},
      {"Trunc(-2.5)", "-2"},
      {"VarType(Round(1e12))", "20"},
      {"VarArrayHighBound(VarArrayCreate([0, 2], varVariant), 1)", "2"},
      {"VarArrayOf([1, 'a'])[1]", "a"},
      {"Length('abc') + Length([1, 2]) + Length(Unassigned)", "5"},
      {"QuotedStr('it''s')", "'it''s'"},
      {"Trim('  a ') + TrimLeft(' b ') + TrimRight(' c ')", "ab  c"},
      {"LeftStr('abcd', 2) + RightStr('abcd', 2) + MidStr('abcd', 2, 2)", "abcdbc"},
      {"LastDelimiter('/\\', 'a/b\\c')", "4"},
      {"StrToIntDef('x', 7) + StrToInt('-12')", "-5"},
      {"FormatFloat('#,##0.00', 1234.5)", "1,234.50"},
      {"Min(3, 2.5) + Max(1, 2)", "4.5"},
      {"CompareText('abc', 'ABD') < 0", "True"},
      {"SameText('Abc', 'aBC') and AnsiSameText('Äb', 'äB') and StartsText('ab', 'ABC') and EndsText('bc', 'ABC')",
       "True"},
      {"DayOfWeek(EncodeDate(2024, 3, 5))", "3"},
      {"IncMonth(EncodeDate(2024, 1, 31), 1) = EncodeDate(2024, 2, 29)", "True"},
      {"DaysBetween(EncodeDate(2024, 3, 5), EncodeDate(2024, 2, 5))", "29"},
      {"IsLeapYear(2024) and not IsLeapYear(1900)", "True"},
      {"Sqr(3) + Abs(-2) + Ceil(1.2) + Floor(-1.2) + Ord('A') + High([5, 6, 7])", "78"},
      {"Chr(66) + StringOfChar('x', 3) + DupeString('ab', 2) + ReverseString('xyz')", "Bxxxababzyx"},
      {"Assigned(nil) or Assigned(Null) or Assigned(Unassigned)", "False"},
      {"Exception.CreateFmt('%d items', [3]).Message", "3 items"},
  };
  for (const Case& c : cases) {
    // Catching inside the loop reports a raising expression as a failure of its own row and lets
    // the remaining rows run.
    try {
      EXPECT_EQ(eval_text(u(c.expression)), c.expected) << c.expression;
    } catch (const ScriptError& e) {
      ADD_FAILURE() << c.expression << ": " << e.what();
    }
  }
}

TEST_F(RuntimeLibrary, ByReferenceRoutinesErrorsAndStubs) {
  Engine engine;
  // Delete removes 'bcd' from 'abcdef' and leaves 'aef'; Insert puts 'bc' before the 'd' of 'ad'.
  // Assigning an array copies it: shrinking B to the high bound -1, an empty array, leaves A at 3.
  // C starts from that A, and the refused bound of -2 must leave it at 3 too.
  engine.SetSourceCode(
      u"DecodeDate(EncodeDate(2024, 2, 29), Y, M, D);\n"
      u"S := 'abcdef'; Delete(S, 2, 3); T := 'ad'; Insert('bc', T, 2);\n"
      u"A := VarArrayCreate([0, 1], varVariant); VarArrayRedim(A, 3);\n"
      u"B := A; VarArrayRedim(B, -1); C := A;\n"
      u"try VarArrayRedim(C, -2); except on E: EVariantArrayCreateError do R3 := E.Message; end;\n"
      u"try StrToInt('12x'); except on E: EConvertError do R := E.Message; end;\n"
      u"try Abort; except on E: EAbort do R2 := E.ClassName; end;\n"
      u"Result := [Y, M, D, S, T, VarArrayHighBound(A, 1), R, R2, VarArrayHighBound(B, 1), R3, VarArrayHighBound(C, 1)];");
  EXPECT_EQ(items_text(engine.Execute()),
            "2024,2,29,aef,abcd,3,'12x' is not a valid integer value,EAbort,-1,Error creating variant or safe array,3");

  engine.SetSourceCode(u"try MessageDlg('x', 0, 0, 0); except on E: Exception do Result := E.Message; end;");
  EXPECT_EQ(engine.Execute(), Variant(u"MessageDlg is not supported on this platform"));
  // The constants in the arguments have to resolve before the call can raise its own message; an
  // unknown name would give a different error. The second line then checks their values, ending
  // with the number of buttons in a set constant.
  engine.SetSourceCode(
      u"try MessageDlg('x', mtConfirmation, mbYesNoCancel, 0); except on E: Exception do R := E.Message; end;\n"
      u"Result := [R, mtInformation, mbOK, mbYesToAll, mrOk, mrNo, mrYesToAll, Length(mbYesAllNoAllCancel)];");
  EXPECT_EQ(items_text(engine.Execute()), "MessageDlg is not supported on this platform,2,2,9,1,7,14,5");
  engine.SetSourceCode(u"try S := TMemoryStream.Create; except on E: Exception do Result := E.Message; end;");
  EXPECT_EQ(engine.Execute(), Variant(u"TMemoryStream is not supported on this platform"));
}

TEST_F(RuntimeLibrary, StringListsAndLists) {
  Engine engine;
  // Free leaves L pointing at a freed object, so both the later Add and the second Free raise.
  // FreeAndNil clears M, which makes M.Free harmless. Sorting puts 'a=b' before 'k=v', so X is
  // 'a=b' + 'k=v' + 'a' and Find reports index 1. Remove(nil) takes out the nil item and leaves O
  // alone in Li.
  engine.SetSourceCode(
      u"L := TStringList.Create; L.Add('b'); L.Add('a'); L.Sort; S := L.CommaText; L.Free;\n"
      u"try L.Add('c'); except on E: Exception do R := E.Message; end;\n"
      u"try L.Free; except on E: Exception do R2 := E.Message; end;\n"
      u"M := TStringList.Create; FreeAndNil(M); M.Free;\n"
      u"V := TStringList.Create; V.Values['k'] := 'v'; V.Add('a=b'); V.Sorted := True;\n"
      u"O := TStringList.Create; V.AddObject('o', O); F := V.IndexOf('o');\n"
      u"Same := V.Objects[F] = O; X := V[0] + V.Strings[1] + V.Names[0];\n"
      u"Found := V.Find('k=v', I);\n"
      u"Li := TList.Create; Li.Add(O); Li.Add(nil); Li.Remove(nil);\n"
      u"Result := [S, R, R2, Assigned(M), V.Text, Same, X, Found, I, Li.Count, Li[0] = O, V.Count];");
  EXPECT_EQ(items_text(engine.Execute()),
            "a,b,access to a freed object of class TStringList,access to a freed object of class TStringList,False,"
            "a=b\r\nk=v\r\no\r\n,True,a=bk=va,True,1,1,True,3");
}

}  // namespace
}  // namespace vx::script
