// The SAP classes through the script runner, against the fake RFC library:
// a whole call and a table query, and the lifetime of the objects the
// classes hand out and take over.
#include "scripting/bind_sap.h"

#include <gtest/gtest.h>

#include <string>

#include "data/sap/fake_rfc_test_util.h"
#include "scripting/vx_scripter.h"
#include "testing/basic_test_util.h"

namespace {

using vx::test::FakeRfc;
using vx::test::u8;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Each test gets a fresh fixture, so what one test makes the fake library record does not reach
// the counters or logs another one reads.
class SapScriptTest : public ::testing::Test {
 protected:
  // Sets up everything the scripts can call: the line types first, then the function module
  // Z_ORDER whose parameters refer to them, its reply, and the source table ZTAB for queries.
  // Expected results in the tests are built from these values, so a change here changes them too.
  void SetUp() override {
    fake_.Control("type H_LINE NAME:0,DAY:1");
    fake_.Control("type I_LINE ID:8,TEXT:0");
    fake_.Control("type R_LINE NO:8,CITY:0");
    for (const char* parameter :
         {"IV_NAME 1 0", "IS_HEAD 1 17 H_LINE", "T_ITEMS 7 5 I_LINE", "EV_COUNT 2 8", "ET_ROWS 2 5 R_LINE"})
      fake_.Control(std::string("param Z_ORDER ") + parameter);
    // The reply of Z_ORDER: the scalar EV_COUNT and two rows of ET_ROWS. Scripts count rows from
    // 0, so Cells['CITY', 1] is Hamburg.
    fake_.Control("value EV_COUNT=2");
    fake_.Control("row ET_ROWS NO=1|CITY=Berlin");
    fake_.Control("row ET_ROWS NO=2|CITY=Hamburg");
    fake_.Control("readtable RFC_READ_TABLE");
    // ZTAB has the columns A and N and one row, which a query gives back as 'abc' and 42.
    fake_.Control("source ZTAB A:C:3,N:I:4");
    fake_.Control("sourcerow abc|42");
  }
  // Runs the script with a TvxSAP "SAP" and a request and response ("Req",
  // "Resp") made first; its result, or the message of the error it raised.
  std::string run(const std::u16string& body, const std::u16string& declarations = {}) {
    // A new runner for each call, so no script variable survives from one case to the next.
    TvxScripter runner(true);
    runner.SetSourceCode(declarations + u" begin SAP := TvxSAP.Create('100', 'host', 'U', 'P', 0, 'EN'); "
                         u"Req := TvxSapFunctionData.Create; Resp := TvxSapFunctionData.Create; " +
                         body + u" end;");
    // A raised error comes back as text in place of the result, so a test compares both outcomes
    // in the same way. SetSourceCode stands before the try: an exception from it would leave run
    // and fail the test.
    try {
      return u8(runner.Execute().to_string());
    } catch (const std::exception& e) {
      return e.what();
    }
  }

  // Takes the setup through Control and, after a script has run, answers questions such as
  // "received" or "counters" about what the library was asked to do.
  FakeRfc fake_;
};

// The expected text follows the script: EV_COUNT is 2, ET_ROWS has 2 rows, CITY in row 1 is
// Hamburg, cell [0, 0] is the NO of the first row, 1, and the ID 7 written to the request is read
// back from the response. The query then adds abc42 and its 2 columns.
TEST_F(SapScriptTest, ScriptCallsAFunctionModuleAndQueriesATable) {
  EXPECT_EQ(run(u"Req['IV_NAME'] := 'Ann'; "
                u"Req['IS_HEAD', 'NAME'] := 'head'; "
                u"Req['T_ITEMS', 'ID', 1] := 7; "
                u"SAP.Functions.Execute('Z_ORDER', Req, Resp); "
                u"Rows := Resp.Tables['ET_ROWS']; "
                u"Result := IntToStr(Resp['EV_COUNT']) + ' ' + IntToStr(Rows.RowCount) + ' ' + Rows.Cells['CITY', 1] + "
                u"  ' ' + IntToStr(Rows.Cells[0, 0]) + ' ' + IntToStr(Resp['T_ITEMS', 'ID', 1]); "
                u"R := TvxSapTable.Create; "
                u"SAP.ReadTables.Query('ZTAB', '', [], R, 0, 'RFC_READ_TABLE'); "
                u"Result := Result + ' ' + R['A', 0] + IntToStr(R['N', 0]) + ' ' + IntToStr(R.Columns.Count); "
                u"R.Free; Req.Free; Resp.Free; SAP.Free;"),
            "2 2 Hamburg 1 7 abc42 2");
  const std::string received = fake_.Control("received");
  EXPECT_TRUE(contains(received, "set IV_NAME=Ann 3\n")) << received;
  EXPECT_TRUE(contains(received, "set NAME=head 4\n")) << received;
  // The script wrote only row 1 of an empty T_ITEMS. That is the second row, so two rows are
  // appended before ID is set.
  EXPECT_TRUE(contains(received, "append T_ITEMS\nappend T_ITEMS\nset ID=7 1\n")) << received;
  // The function's connection, the read-table object's and the query's.
  EXPECT_EQ(fake_.Control("counters"), "loads=1 opens=3 closes=3 creates=4 destroys=4");
}

// Brackets after a property without indexes (Columns, Parameters) go to
// the default property of the object it gives, for declared and untyped
// variables alike.
TEST_F(SapScriptTest, BracketsAfterAPropertyReachItsObjectsDefaultProperty) {
  for (const char16_t* declarations : {u"var T: TvxSapTable; Q: TvxSapFunctionData;", u""}) {
    // Columns is reached once by index and once by name: index 0 of R_LINE is NO, and 'CITY' finds
    // itself. Q is the same object as Req, so the parameter is written and read through a second
    // variable.
    EXPECT_EQ(run(u"SAP.Functions.Execute('Z_ORDER', Req, Resp); T := Resp.Tables['ET_ROWS']; Q := Req; "
                  u"Q.Parameters['X'] := 'x1'; "
                  u"Result := T.Columns[0].Name + '/' + T.Columns['CITY'].Name + '/' + Q.Parameters['X'];",
                  declarations),
              "NO/CITY/x1")
        << u8(declarations);
  }
}

// Checks who frees an object. Parts die with their owner, a table or column that is written into a
// place belongs to that place from then on, and a borrowed one cannot be handed over.
TEST_F(SapScriptTest, ObjectsTheClassesOwnStayTheirs) {
  const std::string freed_table = "access to a freed object of class TvxSapTable";
  const std::string not_owned = "the object is not owned by the script";
  // Some cases rest on the order of steps in store_handed_over. Writing T2 to the same place twice
  // works because the held object is compared before the handover, which would refuse a table the
  // script no longer owns. For the missing column X the lookup raises before the handover, so the
  // script still owns C and can free it. A refused handover leaves both sides as they were: '50'
  // is the kept cell 5 and the 0 columns of the other table.
  struct Case {
    const char16_t* body;
    std::string expected;
    const char16_t* declarations = u"";
  } cases[] = {
      // Execute clears the response and frees its tables.
      {u"T := Resp.Tables['X']; SAP.Functions.Execute('Z_ORDER', Req, Resp); N := T.RowCount;", freed_table},
      {u"C := SAP.Connection; SAP.Free; C.Test(M);", "access to a freed object of class TvxSapConnection"},
      {u"F := SAP.ReadTables; SAP.Free; R := TvxSapTable.Create; F.Query('ZTAB', '', [], R, 0, 'RFC_READ_TABLE');",
       "access to a freed object of class TvxSapReadTable"},
      // A table the script made goes to the request, which frees the one before.
      {u"Old := Req.Tables['A']; T2 := TvxSapTable.Create; Req.Tables['A'] := T2; N := Old.RowCount;", freed_table},
      {u"T2 := TvxSapTable.Create; Req.Tables['A'] := T2; T2.Free;", "cannot free TvxSapTable: " + not_owned},
      {u"T2 := TvxSapTable.Create; Req.Structures['S'] := T2; Req.Free; N := T2.RowCount;", freed_table},
      {u"T2 := TvxSapTable.Create; T2['X', 0] := 5; Req.Tables['A'] := T2; Req.Tables['A'] := T2; "
       u"Req.Tables['A'] := Req.Tables['A']; Result := IntToStr(Req.Tables['A']['X', 0]);",
       "5"},
      {u"Req.Tables['A'] := Resp.Tables['B'];", "cannot hand over TvxSapTable: " + not_owned},
      {u"Req.Tables['A']['X', 0] := 5; try Req.Tables['A'] := Resp.Tables['B']; except end; "
       u"Result := IntToStr(Req.Tables['A']['X', 0]) + IntToStr(Resp.Tables['B'].ColCount);",
       "50"},
      {u"Req.Tables['A'] := nil;", "object expected, not nil"},
      // Columns: the same for a column list's Items.
      {u"T := TvxSapTable.Create; T['X', 0] := 1; Old := T.Columns.Items[0]; C := TvxSapTableColumn.Create('Y', 3); "
       u"T.Columns.Items['X'] := C; Result := T.Columns.Items[0].Name + IntToStr(T.ColCount); N := Old.Name;",
       "access to a freed object of class TvxSapTableColumn"},
      {u"T := TvxSapTable.Create; C := T.Columns.Add('X', 3); T.Columns.Items[0] := C; T.Columns.Items['X'] := T.Columns.Items[0]; "
       u"Result := C.Name + IntToStr(T.Columns.Count);",
       "X1"},
      {u"T := TvxSapTable.Create; T['X', 0] := 1; T['Y', 0] := 1; T.Columns.Items[0] := T.Columns.Items[1];",
       "cannot hand over TvxSapTableColumn: " + not_owned},
      {u"T := TvxSapTable.Create; C := TvxSapTableColumn.Create('Y', 3); T.Columns.Items['X'] := C;", "column X not found"},
      {u"T := TvxSapTable.Create; C := TvxSapTableColumn.Create('Y', 3); try T.Columns.Items['X'] := C; except end; "
       u"C.Free; Result := 'freed';",
       "freed"},
      // The table reader is reached through ReadTables only.
      {u"R := TvxSapReadTable.Create;", "object expected for member Create"},
  };
  // Only a part of the result has to match, since an error message may carry more text around the
  // expected words.
  for (const Case& c : cases) {
    const std::string result = run(c.body, c.declarations);
    EXPECT_TRUE(contains(result, c.expected)) << u8(c.body) << "\n" << result;
  }
}

// Runs members the other tests leave out, with records filled field by field in the script. A
// function whose connection object was freed must raise an error, and so must a negative row
// count, which is refused before it could be cast to an unsigned number.
TEST_F(SapScriptTest, ScriptsSeeTheClassesMembers) {
  // In the last case the column names W and V differ from the description's name WHEN. The result
  // 'WHEN1331' is that name, the variant type 13 made from the field type 3, the type 3 itself,
  // and 1 for the column found under V.
  struct Case {
    const char16_t* body;
    std::string expected;
    const char16_t* declarations = u"";
  } cases[] = {
      {u"P.AsHost := 'h'; P.SysNr := '00'; P.User := 'U'; "
       u"S := TvxSAP.CreateByConnectionParams(P); S.Connection.Test(M); "
       u"C := TvxSapConnection.Create(P); F := TvxSapFunction.Create(C); C.Free; "
       u"F.Execute('Z_ORDER', Req, Resp);",
       "the connection object of the function is freed", u"var P: TvxSAPConnectionParameter;"},
      {u"S := TvxSAP.CreateExt('R3', 'CL', '01', 'AS', 'MS', 'GR', 'RO', 'ALICE', 'pw', 'DE'); "
       u"if S.Connection.Test(M) then Result := 'open' else Result := M;",
       "open"},
      {u"T := TvxSapTable.Create; T['A', 5] := 1; T.RowCount := 2; Result := IntToStr(T.RowCount) + IntToStr(T.ColCount); "
       u"T.Columns.Delete('A'); T.Columns.Delete('X');",
       "column X not found"},
      {u"T := TvxSapTable.Create; T.RowCount := -1;", "invalid row count (-1)"},
      {u"Req.Parameters.Add('P', 3); Req.Parameters.Items['Q'] := 'q'; D.name := 'P'; "
       u"D.direction := 1; Req.Parameters.SetDescription('P', D); Result := IntToStr(Req['P']) + Req.Parameters.Items['Q'];",
       "3q", u"var D: Rfc_Parameter_Desc;"},
      {u"D.name := 'WHEN'; D.type := 3; C := TvxSapTableColumn.Create('W', D); "
       u"T := TvxSapTable.Create; T.Columns.Add('V', D); "
       u"Result := C.FieldDesc.name + IntToStr(C.VarType) + IntToStr(T.Columns.Items['V'].FieldDesc.type) + "
       u"IntToStr(Ord(T.Columns.ContainsColumn('V'))); C.Free;",
       "WHEN1331", u"var D: Rfc_Field_Desc;"},
  };
  for (const Case& c : cases) {
    const std::string result = run(c.body, c.declarations);
    EXPECT_TRUE(contains(result, c.expected)) << u8(c.body) << "\n" << result;
  }
  // These are the logon values of the CreateExt case, which replaced those of the case before it.
  // The later cases open no connection, so a new case that logs on must stand before CreateExt or
  // this text changes.
  EXPECT_EQ(fake_.Control("pairs"),
            "ashost=AS\nsysnr=01\nclient=CL\nuser=ALICE\npasswd=pw\nlang=DE\ngroup=GR\n"
            "mshost=MS\ntrace=\ncodepage=\nsaprouter=RO\nr3name=R3\n");
}

}  // namespace
