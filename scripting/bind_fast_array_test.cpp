#include "scripting/bind_fast_array.h"

#include <gtest/gtest.h>

#include <string>

#include "scripting/library_script_test_util.h"

namespace {

// Runs `body` with a new TvxFastArray A that the script frees at the end.
Variant run_array(const std::string& body) { return vx::test::run_library_script(body, "TvxFastArray", "A"); }
std::string array_error(const std::string& body) { return vx::test::library_script_error(body, "TvxFastArray", "A"); }
using vx::test::utf8_text;

TEST(FastArrayLibrary, SizesNamesAndCells) {
  EXPECT_EQ(utf8_text(run_array("R := TF(A.ReDim(3, 0)) + IntToStr(A.Columns) + IntToStr(A.Rows) + "
                                "IntToStr(VarType(A.Columns));"
                                "A.ColumnName[1] := '1'; A.ColumnName[2] := 'Name';"
                                "A[1, 0] := 'second'; A['1', 0] := 'named'; A['Name', 0] := 7;"
                                "Result := R + '|' + A[1, 0] + '|' + VarToStr(A[2, 0]) + A.ColumnName[2] + "
                                "'|' + IntToStr(VarType(A[0, 0])) + '|' + VarToStr(A['Name', '0']);")),
            "True31"
            "20|named|7Name|0|7");
  // The text '1' names a column, the integer 1 is its index.
  EXPECT_EQ(utf8_text(run_array("A.ReDim(2, 1); A.ColumnName[0] := '1'; A['1', 0] := 'by name'; A[1, 0] := 'by index';"
                                "Result := A[0, 0] + '|' + A[1, 0];")),
            "by name|by index");
}

TEST(FastArrayLibrary, ColumnIdsAreIntegers) {
  EXPECT_EQ(utf8_text(run_array("A.ReDim(3, 1); A.ColumnName[2] := 'c';"
                                "Result := IntToStr(A.GetColumnId('nope')) + '|' + IntToStr(A.GetColumnId(5)) + ':' + "
                                "IntToStr(VarType(A.GetColumnId(5))) + '|' + IntToStr(A.GetColumnId('c'));")),
            "-1|5:3|2");
}

TEST(FastArrayLibrary, SortMovesRowsOrOneColumn) {
  const std::string fill =
      "A.ReDim(2, 3); A[0, 0] := 3; A[0, 1] := 1; A[0, 2] := 2; A[1, 0] := 'c'; A[1, 1] := 'a'; A[1, 2] := 'b';";
  const std::string rows =
      "Result := VarToStr(A[0, 0]) + A[1, 0] + VarToStr(A[0, 1]) + A[1, 1] + VarToStr(A[0, 2]) + A[1, 2];";
  EXPECT_EQ(utf8_text(run_array(fill + "A.Sort(0, False);" + rows)), "1a2b3c");
  EXPECT_EQ(utf8_text(run_array(fill + "A.Sort(0);" + rows)), "1a2b3c");
  EXPECT_EQ(utf8_text(run_array(fill + "A.Sort(0, True);" + rows)), "1c2a3b");
  EXPECT_EQ(utf8_text(run_array(fill + "A.Sort(0, False); Result := IntToStr(A.Search(0, 2));")), "1");
  EXPECT_EQ(array_error(fill + "A.Sort(0, False); A.Search(1, 'a');"), "column is not sorted");
}

TEST(FastArrayLibrary, TableConversions) {
  EXPECT_EQ(utf8_text(run_array(
                "A.ReDim(2, 2); A[0, 0] := 1; A[1, 1] := 'x'; A.ColumnName[1] := 'n';"
                "V := A.AsOleVarArray; S := A.AsRawByteString;"
                "B := TvxFastArray.Create; try B.AsRawByteString := S;"
                "R := B.ColumnName[1] + B[1, 1] + IntToStr(B.Rows) + '|';"
                "B.AsOleVarArray := V; R := R + VarToStr(B[0, 0]) + B[1, 1] + IntToStr(VarArrayHighBound(V, 2));"
                "finally B.Free; end; Result := R;")),
            "nx2|1x1");
  EXPECT_EQ(array_error("A.AsOleVarArray := VarArrayCreate([1, 2, 0, 1], 12);"), "dimension lowbound must be 0");
}

TEST(FastArrayLibrary, IndexesOutsideTheTableRaiseInTheScript) {
  struct Case {
    const char* script;
    const char* error;
  };
  const Case cases[] = {
      {"V := A[7, 0];", "column index 7 out of range"},
      {"A[0, 3] := 1;", "row index 3 out of range"},
      {"V := A['none', 0];", "column index -1 out of range"},
      {"A.ColumnName[3] := 'x';", "column index 3 out of range"},
      {"A.AddObject(0, 9, TStringList.Create);", "row index 9 out of range"},
      {"A.ReDim(-1, 1);", "invalid table size (-1, 1)"},
      {"A.ReDim(2, -3);", "invalid table size (2, -3)"},
      {"A.ReDim(2, 2147483648);", "invalid table size (2, 2147483648)"},
      {"A.ReDim(4294967295, 1);", "invalid table size (4294967295, 1)"},
  };
  for (const Case& c : cases) EXPECT_EQ(array_error(std::string("A.ReDim(3, 1); ") + c.script), c.error) << c.script;
  // A size is taken as 32 bits: 2^32 + 2 rows are 2 rows.
  EXPECT_EQ(utf8_text(run_array("A.ReDim(3, 4294967298); Result := IntToStr(A.Columns) + '/' + IntToStr(A.Rows);")), "3/2");
  // The script catches it and goes on.
  EXPECT_EQ(utf8_text(run_array("A.ReDim(3, 1); try V := A[7, 0]; except R := 'caught'; end; Result := R;")), "caught");
}

// Objects in cells; the sanitizer's leak check covers every path.
TEST(FastArrayLibrary, CellObjectsBelongToTheTable) {
  struct Case {
    const char* script;
    const char* expected;
  };
  const Case cases[] = {
      // The cell gives the object itself, which the script may not free.
      {"L := TStringList.Create; L.Add('x'); A.ReDim(1, 1); R := TF(A.AddObject(0, 0, L));"
       "R := R + A[0, 0].Strings[0] + TF(A[0, 0] = L);"
       "try L.Free; except on E: Exception do R := R + '|' + E.Message; end; Result := R;",
       "TruexTrue|cannot free TStringList: the object is not owned by the script"},
      // Clear and freeing the table destroy it.
      {"L := TStringList.Create; A.ReDim(1, 1); A.AddObject(0, 0, L); A.Clear;"
       "try L.Add('y'); except on E: Exception do Result := E.Message; end;",
       "access to a freed object of class TStringList"},
      {"A.ReDim(1, 1); A.AddObject(0, 0, TStringList.Create); Result := 'freed with the table';",
       "freed with the table"},
      // Overwriting the cell returns the object to the script: Clear leaves
      // it, and the script frees it (or the engine does).
      {"L := TStringList.Create; A.ReDim(1, 1); A.AddObject(0, 0, L); A[0, 0] := 5; A.Clear;"
       "L.Add('z'); Result := L.Strings[0] + VarToStr(A.Columns); L.Free;",
       "z0"},
      {"A.ReDim(1, 1); A.AddObject(0, 0, TStringList.Create); A[0, 0] := 5; Result := VarToStr(A[0, 0]);", "5"},
      // So do an object added over it, a shrinking ReDim and a sort of whole rows.
      {"L := TStringList.Create; A.ReDim(1, 1); A.AddObject(0, 0, L); A.AddObject(0, 0, TStringList.Create);"
       "L.Free; Result := 'returned';",
       "returned"},
      {"L := TStringList.Create; A.ReDim(2, 2); A.AddObject(1, 1, L); A.ReDim(1, 1); L.Free; Result := 'cut';", "cut"},
      {"L := TStringList.Create; A.ReDim(2, 2); A.AddObject(1, 0, L); A.Sort(0); L.Free; Result := 'sorted';",
       "sorted"},
      // An object that another table holds cannot be handed over again.
      {"A.ReDim(1, 1); A.AddObject(0, 0, TStringList.Create); B := TvxFastArray.Create; B.ReDim(1, 1);"
       "try B.AddObject(0, 0, A[0, 0]); except on E: Exception do R := E.Message; end; B.Free; Result := R;",
       "cannot hand over TStringList: the object is not owned by the script"},
      // A table inside a table goes with it, objects and all.
      {"B := TvxFastArray.Create; B.ReDim(1, 1); B.AddObject(0, 0, TStringList.Create);"
       "A.ReDim(1, 1); A.AddObject(0, 0, B); Result := IntToStr(A[0, 0].Columns);",
       "1"},
  };
  for (const Case& c : cases) EXPECT_EQ(utf8_text(run_array(c.script)), c.expected) << c.script;
}

}  // namespace
