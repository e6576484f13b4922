// TvxObjectContainer as scripts use it, with the script's own objects
// (TStringList) and the data objects it makes. A freed object shows as the
// freed-object error when the script touches it; AddressSanitizer and
// LeakSanitizer see double frees and objects nobody frees.
#include <gtest/gtest.h>

#include <string>

#include "scripting/library_script_test_util.h"

namespace {

// Runs `body` with a new TvxObjectContainer C that the script frees at the end.
std::string run_container(const std::string& body) {
  return vx::test::utf8_text(vx::test::run_library_script(body, "TvxObjectContainer", "C"));
}
// For bodies meant to fail: gives the text of the error the script raised, so a test can tell a
// refusal from a freed-object error.
std::string container_error(const std::string& body) {
  return vx::test::library_script_error(body, "TvxObjectContainer", "C");
}

using vx::test::kFreedList;
// Counterpart of kFreedList for the container's own data objects; the message names the class, so
// the two cannot be mixed up.
const char kFreedData[] = "access to a freed object of class TvxDataObject";

// An empty name makes the container choose one, 32 uppercase hex digits, and Add returns it. A
// name given by the script must be new, for Add and AddDataObject alike.
TEST(ObjectContainerScript, NamesAreNewIdsOrUnique) {
  const std::string id = run_container("Result := C.Add('', TStringList.Create);");
  EXPECT_TRUE(id.size() == 32 && id.find_first_not_of("0123456789ABCDEF") == std::string::npos) << id;
  EXPECT_EQ(container_error("C.Add('a', TStringList.Create); C.Add('a', TStringList.Create);"),
            "object a already exists");
  // The refused second Add leaves P with the script, which is why P.Free at the end is legal.
  // Names are case-sensitive, so 'A' does not exist. GetItemList fills L before 'b' is added and L
  // does not follow later changes: it holds 1 name while the container counts 2, hence "12".
  EXPECT_EQ(
      run_container("O := TStringList.Create; P := TStringList.Create; C.Add('a', O); try C.Add('a', P); except end;"
                    "L := TStringList.Create; C.GetItemList(L); C.AddDataObject('b');"
                    "Result := TF(C.Items['a'] = O) + TF(C.Exists('a')) + TF(C.Exists('A')) + IntToStr(L.Count) + "
                    "IntToStr(C.Count); L.Free; P.Free;"),
      "TrueTrueFalse12");
  EXPECT_EQ(container_error("C.AddDataObject('a'); C.AddDataObject('a');"), "object a already exists");
}

TEST(ObjectContainerScript, ItemsOfMissingNamesReadNilAndRaiseOnWrite) {
  EXPECT_EQ(container_error("C.Items['x'] := TStringList.Create;"), "item not found");
  // The failed write must hand O back: O.Free would raise if the container had kept it. The count
  // of 0 shows that no entry was made for 'x'.
  EXPECT_EQ(run_container("O := TStringList.Create; try C.Items['x'] := O; except end;"
                          "Result := TF(C.Items['x'] = nil) + IntToStr(C.Count); O.Free;"),
            "True0");
}

// Ownership is decided when an object leaves the container, not when it enters.
TEST(ObjectContainerScript, OwnObjectsDecidesAboutFreeing) {
  EXPECT_EQ(container_error("O := TStringList.Create; C.Add('a', O); C.Remove('a'); O.Count;"), kFreedList);
  EXPECT_EQ(container_error("O := TStringList.Create; C.Add('a', O); C.Clear; O.Count;"), kFreedList);
  // Both lists go in while OwnObjects still has its initial value, under which the two checks
  // above see them freed. Switching it off before Remove and Clear is enough to keep them alive. P
  // is deliberately not freed by the script, so the engine has to do it.
  EXPECT_EQ(run_container("O := TStringList.Create; P := TStringList.Create; C.Add('a', O); C.Add('b', P);"
                          "C.OwnObjects := False; C.Remove('a'); C.Clear; O.Add('x'); P.Add('y');"
                          "Result := O[0] + P[0]; O.Free;"),
            "xy");
  // Let go of by a container the script frees, or left to the engine.
  EXPECT_EQ(
      run_container("C2 := TvxObjectContainer.Create; O := TStringList.Create; C2.Add('a', O); C2.OwnObjects := False;"
                    "C2.Free; O.Add('x'); C.Add('b', TStringList.Create); C.OwnObjects := False;"
                    "C3 := TvxObjectContainer.Create; C3.Add('c', TStringList.Create); Result := O[0];"),
      "x");
}

// Replacing differs from removing: the old object is not freed even though OwnObjects is on, it
// becomes the script's again and O1.Free must work. Assigning O2 over itself must neither be
// refused as an object the script no longer owns nor free it.
TEST(ObjectContainerScript, ReplacedItemsGoBackToTheScript) {
  EXPECT_EQ(run_container("O1 := TStringList.Create; O2 := TStringList.Create; C.Add('a', O1); C.Items['a'] := O2;"
                          "O1.Free; C.Items['a'] := O2; Result := TF(C.Items['a'] = O2);"),
            "True");
}

// An object has one owner at a time. If a second holder could take what the first still owns, both
// would free it.
TEST(ObjectContainerScript, ObjectsTheScriptDoesNotOwnAreRefused) {
  const std::string two = "C2 := TvxObjectContainer.Create; C.Add('a', TStringList.Create);";
  EXPECT_EQ(container_error(two + "C2.Add('x', C.Items['a']);"),
            "cannot hand over TStringList: the object is not owned by the script");
  // The refusal comes before anything is stored, so C2 stays empty and can be freed normally.
  EXPECT_EQ(run_container(two + "try C2.Add('x', C.Items['a']); except end; Result := IntToStr(C2.Count); C2.Free;"),
            "0");
  // The same rule holds across holder types: a data object owned by the container cannot be put
  // into another data object.
  EXPECT_EQ(container_error("D := C.AddDataObject('d'); D2 := TvxDataObject.Create; D2.Objects['x'] := D;"),
            "cannot hand over TvxDataObject: the object is not owned by the script");
}

// AddDataObject returns an object that the script may use but not free. With OwnObjects on it dies
// when the container removes it, and the script's variable then raises instead of reaching freed
// memory.
TEST(ObjectContainerScript, DataObjectsBelongToTheContainer) {
  EXPECT_EQ(run_container(
                "D := C.AddDataObject('d'); D.Properties['p'] := 1; Result := VarToStr(C.Items['d'].Properties['p']);"),
            "1");
  EXPECT_EQ(container_error("D := C.AddDataObject('d'); C.Remove('d'); N := D.Count;"), kFreedData);
  EXPECT_EQ(container_error("D := C.AddDataObject(''); C.Clear; D.Clear;"), kFreedData);
  EXPECT_EQ(container_error("D := C.AddDataObject('d'); D.Free;"),
            "cannot free TvxDataObject: the object is not owned by the script");
  // Let go of: the script's own, freed by it or with the engine.
  EXPECT_EQ(run_container("C.OwnObjects := False; D := C.AddDataObject('d'); C.Remove('d'); D.Properties['p'] := 1;"
                          "Result := VarToStr(D.Properties['p']); D.Free;"),
            "1");
  // 'd' and 'e' are let go of with no script variable on them, so the engine must free them. D
  // outlives C2 because C2 was told not to own its objects before it was freed.
  EXPECT_EQ(run_container("C.OwnObjects := False; C.AddDataObject('d'); C.AddDataObject('e'); C.Clear;"
                          "C2 := TvxObjectContainer.Create; C2.OwnObjects := False; D := C2.AddDataObject('');"
                          "D.Properties['a'] := 2; C2.Free; Result := VarToStr(D.Properties['a']);"),
            "2");
  // A data object holding the script's objects frees them with it.
  EXPECT_EQ(container_error("D := C.AddDataObject('d'); O := TStringList.Create; D.AddObject('o', O, True);"
                            "C.Remove('d'); O.Count;"),
            kFreedList);
}

}  // namespace
