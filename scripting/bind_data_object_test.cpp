// TvxDataObject as scripts use it, with the script's own objects
// (TStringList) in its entries. A freed object shows as the freed-object
// error when the script touches it; AddressSanitizer and LeakSanitizer see
// double frees and objects nobody frees.
#include <gtest/gtest.h>

#include <string>

#include "scripting/library_script_test_util.h"

namespace {

// Runs `body` with a new TvxDataObject D that the script frees at the end.
std::string run_data_object(const std::string& body) {
  return vx::test::utf8_text(vx::test::run_library_script(body, "TvxDataObject", "D"));
}
std::string data_object_error(const std::string& body) {
  return vx::test::library_script_error(body, "TvxDataObject", "D");
}

using vx::test::kFreedList;
const char kNotOwned[] = "cannot hand over TStringList: the object is not owned by the script";

TEST(DataObjectScript, NamesAreCaseInsensitiveAndListedUpperCase) {
  EXPECT_EQ(
      run_data_object("D.Properties['Name'] := 5; L := TStringList.Create; L.Add('old'); D.GetPropertyList(L);"
                      "Result := VarToStr(D.Properties['NAME']) + VarToStr(D.Properties['name']) + '|' + "
                      "IntToStr(L.Count) + L[0] + '|' + TF(D.PropertyExists('nAME')) + IntToStr(D.Count); L.Free;"),
      "55|1NAME|True1");
}

TEST(DataObjectScript, ObjectEntriesReadAsNullAndMissingOnesAsTheDefault) {
  EXPECT_EQ(run_data_object(
                "O := TStringList.Create; D.AddObject('o', O, False); D.Properties['v'] := 1; D.Objects['n'] := nil;"
                "Result := IntToStr(VarType(D.Properties['o'])) + IntToStr(VarType(D.GetValue('o', 7))) + "
                "VarToStr(D.GetValue('x', 7)) + '|' + TF(D.IsObjectAssigned('v')) + TF(D.IsObjectAssigned('x')) + "
                "TF(D.IsObjectAssigned('n')) + TF(D.IsObjectAssigned('o')) + TF(D.Objects['v'] = nil) + "
                "TF(D.Objects['o'] = O); O.Free;"),
            "117|FalseFalseFalseTrueTrueTrue");
}

TEST(DataObjectScript, EntriesFreeTheirObjectsUnderTheOwnershipRule) {
  // Not owned: survives Clear and RemoveProperty.
  EXPECT_EQ(run_data_object("O := TStringList.Create; D.AddObject('a', O, False); D.Clear; D.AddObject('a', O, False);"
                            "D.RemoveProperty('a'); O.Add('x'); Result := IntToStr(O.Count); O.Free;"),
            "1");
  // Owned: freed by either.
  EXPECT_EQ(data_object_error("O := TStringList.Create; D.AddObject('a', O, True); D.RemoveProperty('A'); O.Count;"),
            kFreedList);
  EXPECT_EQ(
      data_object_error("O := TStringList.Create; D.AddObject('a', O, True); D.OwnObjects := False; D.Clear; O.Count;"),
      kFreedList);
  // Through Objects: OwnObjects at the removal decides.
  EXPECT_EQ(data_object_error("O := TStringList.Create; D.Objects['a'] := O; D.Clear; O.Count;"), kFreedList);
  EXPECT_EQ(
      run_data_object("O := TStringList.Create; D.Objects['a'] := O; D.OwnObjects := False; D.RemoveProperty('a');"
                      "Result := IntToStr(O.Count); O.Free;"),
      "0");
  // Left to the data object: freed with it.
  EXPECT_EQ(run_data_object(
                "O := TStringList.Create; D.Objects['a'] := O; P := TStringList.Create; D.AddObject('b', P, True);"
                "Result := 'left';"),
            "left");
}

TEST(DataObjectScript, ReplacedObjectsGoBackToTheScript) {
  // Writing Properties over an owned object entry: alive, the script's again.
  EXPECT_EQ(run_data_object("O := TStringList.Create; D.AddObject('o', O, True); D.Properties['o'] := 1; O.Add('x');"
                            "Result := VarToStr(D.Properties['o']) + IntToStr(O.Count); O.Free; D.Clear;"),
            "11");
  // Also when the script then leaves it to the engine, and over Objects.
  EXPECT_EQ(run_data_object("O := TStringList.Create; D.Objects['o'] := O; D.AddObject('o', nil, True); O.Add('x');"
                            "P := TStringList.Create; D.Objects['p'] := P; D.Objects['p'] := TStringList.Create;"
                            "Result := IntToStr(O.Count); P.Free;"),
            "1");
}

TEST(DataObjectScript, ObjectsFreedElsewhereAreNeitherReadNorFreedAgain) {
  EXPECT_EQ(run_data_object("O := TStringList.Create; D.AddObject('o', O, False); O.Free;"
                            "Result := TF(D.Objects['o'] = nil) + TF(D.IsObjectAssigned('o')); D.Clear;"),
            "TrueFalse");
}

TEST(DataObjectScript, ObjectsTheScriptDoesNotOwnAreRefused) {
  EXPECT_EQ(data_object_error("O := TStringList.Create; D.AddObject('x', O, True); D.AddObject('y', O, True);"),
            kNotOwned);
  EXPECT_EQ(run_data_object("O := TStringList.Create; D.AddObject('x', O, True); try D.Objects['y'] := O; except end;"
                            "Result := IntToStr(D.Count) + TF(D.PropertyExists('y'));"),
            "1False");
  // The object an entry holds, stored under its name again, stays as it is.
  EXPECT_EQ(
      run_data_object("O := TStringList.Create; D.Objects['x'] := O; D.Objects['x'] := O; D.AddObject('x', O, False);"
                      "D.AddObject('x', O, True); Result := TF(D.Objects['x'] = O);"),
      "True");
  EXPECT_EQ(data_object_error("O := TStringList.Create; D.Objects['x'] := O; D.Objects['x'] := O; O.Free;"),
            "cannot free TStringList: the object is not owned by the script");
}

}  // namespace
