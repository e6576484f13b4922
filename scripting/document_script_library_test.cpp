// The document class of scripts: its members as the script interface lists
// them, the handlers with logic of their own (fields, blobs, table cells and
// rows, properties), the stores through scripts and the end of an object
// the script never frees. Remote Dreva processing: document_dreva_test.cpp.
#include "scripting/document_script_library.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/case_copy.h"
#include "platform/script/engine.h"
#include "scripting/document_library_test_util.h"
#include "scripting/vx_scripter.h"
#include "tulm/vx_document.h"

namespace {

using vx::script::ResultKind;
using vx::test::u8;

// The expected tables below are compared twice: with the order and names of the rows, then with
// the class entry an engine builds from them. A member that is added, moved or given another
// signature therefore has to change here as well as in the rows.
TEST(DocumentScriptLibrary, ClassHoldsTheMembersOfTheScriptInterfaceInOrder) {
  struct Method {
    const char* name;
    int args, optional;
    std::vector<int> by_ref;  // positions counted from 1
    ResultKind kind;
  };
  const ResultKind B = ResultKind::Boolean, I = ResultKind::Integer, S = ResultKind::String, V = ResultKind::Variant;
  // The kind is the declared one, not proof of what a handler returns: SetFieldValue is declared
  // Boolean, yet scripts receive the field's index from it (see FieldsThroughTheScript). In the
  // by-reference lists the leading arguments that select a field, cell or row stay by value, so
  // GetCell starts at position 3, after column and row.
  const Method methods[] = {
      {"Clear", 0, 0, {}, B},
      {"ClearFields", 0, 0, {}, B},
      {"ClearTable", 0, 0, {}, B},
      {"ClearBlobs", 0, 0, {}, B},
      {"LoadFromFile", 1, 0, {}, B},
      {"LoadFromQueue", 1, 0, {}, B},
      {"LoadFromTULM", 2, 1, {}, B},
      {"SaveToFile", 2, 1, {}, B},
      {"SaveToQueue", 3, 0, {}, B},
      {"SaveToTULM", 4, 3, {}, B},
      {"Upload", 1, 0, {}, B},
      {"DeleteBlobFiles", 0, 0, {}, B},
      {"Delete", 1, 0, {}, B},
      {"AddBlob", 1, 0, {}, B},
      {"AddBlob2", 8, 0, {}, B},
      {"SetFieldValue", 3, 2, {}, B},
      {"SetFieldValue2", 6, 0, {}, B},
      {"SetField", 6, 0, {}, B},
      {"GetFieldValue", 2, 0, {}, V},
      {"GetField", 10, 0, {2, 3, 4, 5, 6, 7, 8, 9, 10}, B},
      {"GetBlobName", 1, 0, {}, S},
      {"SetBlobName", 2, 0, {}, B},
      {"GetBlobLink", 1, 0, {}, S},
      {"GetBlobId", 1, 0, {}, S},
      {"GetBlobDate", 1, 0, {}, V},
      {"GetBlobSize", 1, 0, {}, I},
      {"GetBlobDataSize", 1, 0, {}, I},
      {"SetBlobDataSize", 2, 0, {}, B},
      {"GetBlobMimeType", 1, 0, {}, S},
      {"GetBlobPageCount", 1, 0, {}, I},
      {"GetBlobDocType", 1, 0, {}, S},
      {"SetBlobDocType", 2, 0, {}, B},
      {"GetBlobEncryption", 1, 0, {}, I},
      {"SetBlobEncryption", 2, 0, {}, B},
      {"SetCellValue", 3, 0, {}, B},
      {"SetCell", 9, 0, {}, B},
      {"GetCellValue", 3, 0, {}, V},
      {"GetCell", 9, 0, {3, 4, 5, 6, 7, 8, 9}, B},
      {"SetRow", 7, 0, {}, B},
      {"GetRow", 7, 0, {2, 3, 4, 5, 6, 7}, B},
      {"GetColumnId", 1, 0, {}, I},
      {"GetColumnName", 1, 0, {}, S},
      {"PrepareTable", 2, 0, {}, B},
      {"ExecuteDreva", 6, 4, {3, 4}, B},
  };
  struct Property {
    const char* name;
    ResultKind kind;
    bool writable;
  };
  const Property properties[] = {
      {"BlobCount", I, false},
      {"FieldCount", I, false},
      {"ColumnCount", I, false},
      {"RowCount", I, false},
      {"XML", V, true},
      {"JSON", V, true},
      {"IncludeProcessOptions", B, true},
      {"Origin", I, false},
      {"FileName", S, false},
      {"Id", S, true},
      {"StackId", S, true},
      {"Version", I, true},
      {"State", I, true},
      {"Task", I, true},
      {"Retries", I, true},
      {"CreationDate", V, true},
      {"ChangeDate", V, true},
      {"RetryDate", V, true},
      {"CheckSum", S, false},
      {"KeyHash", S, false},
      {"Priority", I, true},
      {"UserName", S, true},
      {"Client", S, true},
      {"Application", S, true},
      {"OriginPath", S, true},
      {"Project", S, true},
      {"Destination", S, true},
      {"ExportTitle", S, true},
      {"ExportService", S, true},
      {"EngineBuffer", S, true},
      {"ScriptBuffer", S, true},
      {"ConversionScheme", S, true},
      {"PreScriptScheme", S, true},
      {"PostScriptScheme", S, true},
      {"ExportScheme", S, true},
      {"Repository", S, true},
      {"ProcessLog", S, true},
      {"Language", S, true},
      {"Subject", S, true},
      {"Messages", S, true},
      {"MetaDataBuffer", V, true},
      {"MetaTableDataBuffer", V, true},
  };
  // These counts guard the tables of the test itself; a row dropped both here and in the library
  // would otherwise go unnoticed.
  ASSERT_EQ(std::size(methods), 44u);
  ASSERT_EQ(std::size(properties), 42u);

  // The registration order.
  const auto method_rows = vx::document_script::method_rows();
  // The sizes must agree before the loop, which indexes both sequences with the same i.
  ASSERT_EQ(method_rows.size(), std::size(methods));
  for (size_t i = 0; i < method_rows.size(); ++i) EXPECT_EQ(u8(method_rows[i].Name), methods[i].name) << i;
  const auto property_rows = vx::document_script::property_rows();
  ASSERT_EQ(property_rows.size(), std::size(properties));
  for (size_t i = 0; i < property_rows.size(); ++i) EXPECT_EQ(u8(property_rows[i].Name), properties[i].name) << i;

  // What an engine's class entry holds.
  vx::script::Engine engine;
  // An engine prepared with nothing but this library is enough here, since the entries are
  // inspected and no script runs.
  AddDocumentScriptLibrary(engine);
  const vx::script::ClassEntry* cls = engine.FindClass(u"TvxDocument");
  ASSERT_NE(cls, nullptr);
  // Lookup goes by the lower-case name. Create may have more than one entry, so the last is read,
  // while the methods below must each have exactly one.
  const auto* create = cls->find_methods(u"create");
  ASSERT_NE(create, nullptr);
  EXPECT_TRUE(create->back().IsClassMethod);
  EXPECT_EQ(create->back().ArgCount, 0);
  EXPECT_EQ(create->back().Result, ResultKind::Object);
  for (const Method& m : methods) {
    // The same lower-case form is made from the declared name, because find_methods is asked for
    // "create" and not "Create".
    const auto* entries = cls->find_methods(LowerCaseCopy(vx::utf8_to_utf16(m.name)));
    ASSERT_NE(entries, nullptr) << m.name;
    ASSERT_EQ(entries->size(), 1u) << m.name;
    const vx::script::MethodEntry& e = entries->front();
    EXPECT_EQ(e.ArgCount, m.args) << m.name;
    EXPECT_EQ(e.DefArgCount, m.optional) << m.name;
    EXPECT_EQ(e.Result, m.kind) << m.name;
    EXPECT_FALSE(e.IsClassMethod) << m.name;
    // Positions count from 1 as in the table, while by_ref() counts from 0. For GetCell, position
    // 3 asks for by_ref(2) and must be true, and position 2 asks for by_ref(1) and must be false.
    for (int position = 1; position <= m.args; ++position) {
      const bool by_ref = std::find(m.by_ref.begin(), m.by_ref.end(), position) != m.by_ref.end();
      EXPECT_EQ(e.by_ref(static_cast<size_t>(position - 1)), by_ref) << m.name << " " << position;
    }
  }
  for (const Property& p : properties) {
    const auto* entries = cls->find_props(LowerCaseCopy(vx::utf8_to_utf16(p.name)));
    ASSERT_NE(entries, nullptr) << p.name;
    ASSERT_EQ(entries->size(), 1u) << p.name;
    EXPECT_EQ(entries->front().Kind, p.kind) << p.name;
    EXPECT_EQ(entries->front().IndexCount, 0) << p.name;
    EXPECT_TRUE(static_cast<bool>(entries->front().Getter)) << p.name;
    // A read-only property is one without a setter, which is how a null Set in its row shows up in
    // the class entry.
    EXPECT_EQ(static_cast<bool>(entries->front().Setter), p.writable) << p.name;
  }
  // Members the script does not reach.
  for (const char16_t* hidden : {u"errormessage", u"includeblobdata", u"classversion", u"fields", u"blobs", u"table",
                                 u"deleteblob", u"updateblob", u"resizetable", u"gettablecolumnid"})
    EXPECT_TRUE(cls->find_methods(hidden) == nullptr && cls->find_props(hidden) == nullptr) << u8(hidden);
}

using DocumentLibrary = DocumentLibraryTest;

// SetFieldValue returns the field's index. The second call finds 'Total' again and so returns 0
// too, changing the external name to 'Betrag' and the value to 13; 'Ext' becomes field 1. A field
// is found by internal name, external name or index. Names are case-sensitive, so 'total' yields
// the default 'y', as does index 2 with its default 'x'. The zone '10,20,30,40' is left, top,
// right, bottom, so GetField reports width 30 - 10 = 20 and height 40 - 20 = 20.
TEST_F(DocumentLibrary, FieldsThroughTheScript) {
  EXPECT_EQ(run_text("I := D.SetFieldValue('Total', 12.5); J := D.SetFieldValue('Total', 'Betrag', 13);"
                     "K := D.SetFieldValue2('Name', 'Ext', 'x', 75.5, '10,20,30,40', 2);"
                     "Result := IntToStr(I) + IntToStr(J) + IntToStr(K) + '|' + IntToStr(D.FieldCount) + '|' +"
                     "VarToStr(D.GetFieldValue('Total', 'd')) + VarToStr(D.GetFieldValue('Betrag', 'd')) +"
                     "VarToStr(D.GetFieldValue('Ext', 'd')) + VarToStr(D.GetFieldValue(1, 'd')) +"
                     "VarToStr(D.GetFieldValue(D.FieldCount, 'x')) + VarToStr(D.GetFieldValue('total', 'y')) + '|' +"
                     "TF(D.GetField('Name', A, B, V, C, P, L, T, W, H)) + A + B + V + FloatToStr(C) + IntToStr(P) +"
                     "FloatToStr(L) + FloatToStr(T) + FloatToStr(W) + FloatToStr(H);"),
            "001|2|1313xxxy|TrueNameExtx75.521020"
            "2020");
  // The two-argument form: internal and external name alike, confidence 100.
  EXPECT_EQ(run_text("D.SetFieldValue('Total', 12.5); D.GetField(0, A, B, V, C, P, L, T, W, H);"
                     "Result := A + '/' + B + '/' + FloatToStr(V) + '/' + FloatToStr(C) + '/' + IntToStr(VarType(V));"),
            "Total/Total/12.5/100/5");
  // Each script starts with an empty document, so index 0 does not exist here although the script
  // before set it. A failed GetField must leave the by-reference variables as they were.
  EXPECT_EQ(run_text("A := 'unchanged'; Result := TF(D.GetField(0, A, B, V, C, P, L, T, W, H)) + A;"),
            "Falseunchanged");
  // By the row alone one argument would do, as two of the three are optional; a name without a
  // value is still refused.
  EXPECT_EQ(error("D.SetFieldValue('Total');"), "invalid arg count");
  // An empty name creates no field: the result is -1 in place of an index, and no exception is
  // raised.
  EXPECT_EQ(run_text("Result := IntToStr(D.SetFieldValue('', 1));"), "-1");
}

// The file's 13 bytes give GetBlobSize, while the data size is a separate value that
// SetBlobDataSize stores without touching the first; 5000000000 shows that it is not cut to 32
// bits. Renaming the blob leaves its link on the original path. The id is empty and the page count
// -1, as nothing has set them.
TEST_F(DocumentLibrary, BlobMembersCheckTheirIndex) {
  const std::string f = file("scan.pdf", "%PDF-1.4 blob");
  EXPECT_EQ(run_text("D.AddBlob('" + f +
                     "'); D.SetBlobDocType(0, 'INVOICE'); D.SetBlobName(0, 'n.pdf');"
                     "D.SetBlobDataSize(0, 5000000000); D.SetBlobEncryption(0, 2);"
                     "Result := IntToStr(D.BlobCount) + '|' + D.GetBlobId(0) + '|' + D.GetBlobName(0) + '|' +"
                     "D.GetBlobMimeType(0) + '|' + D.GetBlobDocType(0) + '|' + IntToStr(D.GetBlobSize(0)) + '|' +"
                     "IntToStr(D.GetBlobDataSize(0)) + '|' + IntToStr(D.GetBlobPageCount(0)) + '|' +"
                     "IntToStr(D.GetBlobEncryption(0)) + '|' + TF(D.GetBlobLink(0) = '" +
                     f + "');"),
            "1||n.pdf|application/pdf|INVOICE|13|5000000000|-1|2|True");
  // With a single blob only index 0 is valid. Index 1 is the first one past the end and -1 the
  // first below the start, and the message repeats the index that was passed.
  struct Case {
    const char* call;
    const char* message;
  } cases[] = {{"D.GetBlobName(5)", "invalid blob index 5"},
               {"D.GetBlobDate(-1)", "invalid blob index -1"},
               {"D.SetBlobName(1, 'x')", "invalid blob index 1"},
               {"D.GetBlobSize(1)", "invalid blob index 1"}};
  for (const Case& c : cases) EXPECT_EQ(error("D.AddBlob('" + f + "'); X := " + c.call + ";"), c.message) << c.call;
  EXPECT_EQ(run_text("D.AddBlob2('', 'mem.txt', 'bytes', 'text/plain', '', True, '" + work_ +
                     "refs', 'NOTE'); Result := IntToStr(Length(D.GetBlobId(0))) + D.GetBlobDocType(0);"),
            "32NOTE");  // stored by reference: the reference name (a new id, the record has none)
}

// Writing row 2 of an empty table creates rows 0 to 2 and the column 'Amount'. Cell (0, 1) then
// exists without a value and reads as empty text, whereas column 1 does not exist and yields the
// default 'd'. Writing to column 3 by number adds columns 1 to 3 without names. GetColumnId hands
// a number back unchecked, so 7 stays 7, while an unknown name gives -1.
TEST_F(DocumentLibrary, TableCellsAndRows) {
  EXPECT_EQ(
      run_text("R := TF(D.SetCellValue('Amount', 2, 5)) + IntToStr(D.RowCount) + IntToStr(D.ColumnCount) +"
               "D.GetColumnName(0) + IntToStr(D.GetColumnId('Amount')) + VarToStr(D.GetCellValue('Amount', 2, 'd'))"
               "+ VarToStr(D.GetCellValue(0, 1, 'd')) + VarToStr(D.GetCellValue(1, 2, 'd'));"
               "D.SetCellValue(3, 0, 'x');"
               "Result := R + '|' + IntToStr(D.ColumnCount) + '[' + D.GetColumnName(1) + D.GetColumnName(3) + ']' +"
               "VarToStr(D.GetCellValue(3, 0, 'd')) + IntToStr(D.GetColumnId(7)) + IntToStr(D.GetColumnId('no'));"),
      "True31Amount05d|4[]x7-1");
  {
    TvxDocument probe;
    // The header's type is the type of the first value of a new column.
    EXPECT_EQ(run_text("D.SetCellValue('Amount', 0, 5); D.SetCellValue('Amount', 1, 'text');"
                       "D.SaveToFile('" +
                       work_ + "t.xml', False); Result := D.FileName;"),
              work_ + "t.xml");
    // The script's own document is out of reach from here, so its table is inspected through the
    // saved file. The text written to row 1 must not have altered the type that the integer 5 gave
    // the column.
    ASSERT_TRUE(probe.LoadFromFile(vx::utf8_to_utf16(work_ + "t.xml")));
    ASSERT_EQ(probe.Table().Header.size(), 1u);
    EXPECT_EQ(u8(probe.Table().Header[0].ExtName), "Amount");
    EXPECT_EQ(probe.Table().Header[0].VarType, varInteger);
  }
  // What SetCell and SetRow store comes back in the same argument order. GetCell on a missing cell
  // returns False and leaves V at 'same'. SetRow refuses row -1 but creates missing rows: row 2
  // makes the count 3, so row 3 is the first that GetRow cannot find.
  EXPECT_EQ(
      run_text("R := TF(D.SetCell(0, 0, 'v', 90, 1, 10, 20, 30, 40));"
               "R := R + TF(D.GetCell(0, 0, V, C, P, L, T, W, H)) + V + FloatToStr(C) + IntToStr(P) +"
               "FloatToStr(L) + FloatToStr(T) + FloatToStr(W) + FloatToStr(H);"
               "V := 'same'; R := R + TF(D.GetCell(9, 9, V, C, P, L, T, W, H)) + V;"
               "R := R + TF(D.SetRow(-1, 0, 0, 0, 0, 0, 0)) + TF(D.SetRow(2, 50, 3, 1, 2, 3, 4)) +"
               "IntToStr(D.RowCount) + TF(D.GetRow(2, C, P, L, T, W, H)) + FloatToStr(C) + IntToStr(P) +"
               "FloatToStr(L) + FloatToStr(T) + FloatToStr(W) + FloatToStr(H) + TF(D.GetRow(3, C, P, L, T, W, H));"
               "Result := R;"),
      "TrueTruev9011020304"
      "0FalsesameFalseTrue3True5031234False");
  // Right and bottom of a cell's and a row's zone come from width and height.
  TvxDocument d;
  run_on(d, "D.SetCell(0, 0, 'v', 90, 1, 10, 20, 30, 40); D.SetRow(0, 1, 1, 5, 5, 1, 2);");
  ASSERT_EQ(d.Table().Rows.size(), 1u);
  // The zone's members are left, top, right, bottom, width and height: 10 + 30 = 40 and 20 + 40 =
  // 60 for the cell, 5 + 1 = 6 and 5 + 2 = 7 for the row.
  EXPECT_EQ(d.Table().Rows[0].Columns[0].Zone, (TRelRect{10, 20, 40, 60, 30, 40}));
  EXPECT_EQ(d.Table().Rows[0].Zone, (TRelRect{5, 5, 6, 7, 1, 2}));

  // PrepareTable does not always cut the table to the requested rows: asking for 4 leaves the 5
  // that are there, asking for 3 reduces them to 3. A negative column count returns False.
  EXPECT_EQ(run_text("D.PrepareTable(2, 5); R := TF(D.PrepareTable(2, 4)) + IntToStr(D.RowCount);"
                     "D.PrepareTable(2, 3); R := R + IntToStr(D.RowCount) + TF(D.PrepareTable(-1, 2)); Result := R;"),
            "True53False");
}

// A row shorter than the header (as a loaded document may carry): its
// missing cells read as missing, and a value written there grows the row.
TEST_F(DocumentLibrary, ShortRowsOfATable) {
  TvxDocument d;
  // The table is built directly in the document, with three header columns and one cell per row,
  // because writing cells through the script fills a row up to the header's width.
  d.Document.MetaTableData.Header = {{u"A", u"A", varOleStr}, {u"B", u"B", varOleStr}, {u"C", u"C", varOleStr}};
  d.Document.MetaTableData.Rows.resize(2);
  for (auto& row : d.Document.MetaTableData.Rows) row.Columns.resize(1);
  d.Document.MetaTableData.Rows[0].Columns[0].Value = Variant(u"a");
  // Column B is known to the header, but row 0 has no cell for it, so GetCellValue gives the
  // default 'd' and GetCell returns False with V still 'kept'. After the write the same lookup
  // finds 'b'.
  EXPECT_EQ(u8(run_on(d,
                      "V := 'kept';"
                      "R := VarToStr(D.GetCellValue('A', 0, 'd')) + VarToStr(D.GetCellValue('B', 0, 'd')) +"
                      "TF(D.GetCell('B', 0, V, C, P, L, T, W, H)) + V;"
                      "Result := R + TF(D.SetCellValue('B', 0, 'b')) + VarToStr(D.GetCellValue('B', 0, 'd'));")
                   .to_string()),
            "adFalsekeptTrueb");
  // The row grows to the full header width of 3, not just to the 2 cells that column B needs.
  EXPECT_EQ(d.Table().Rows[0].Columns.size(), 3u);
  EXPECT_EQ(d.Table().Rows[1].Columns.size(), 1u);  // the header did not grow, so no other row changes
}

// Version keeps the low 32 bits, so 4294967297 (2^32 + 1) becomes 1. Id keeps the first 32
// characters and drops 'XYZ'. CreationDate is assigned as a number but reads back as a date,
// variant type 7. Setting properties leaves Origin at 0.
TEST_F(DocumentLibrary, PropertiesKeepTheirRules) {
  EXPECT_EQ(run_text("D.Version := 4294967297; D.Id := '0123456789ABCDEF0123456789ABCDEFXYZ'; D.State := 9;"
                     "D.Task := 3; D.Priority := 4; D.OriginPath := 'hot folder'; D.Language := 'de';"
                     "D.CreationDate := 45000.5; D.IncludeProcessOptions := True;"
                     "Result := IntToStr(D.Version) + '|' + D.Id + '|' + IntToStr(D.State) + IntToStr(D.Task) +"
                     "IntToStr(D.Priority) + '|' + D.OriginPath + D.Language + '|' + FloatToStr(D.CreationDate) +"
                     "IntToStr(VarType(D.CreationDate)) + TF(D.IncludeProcessOptions) + IntToStr(D.Origin);"),
            "1|0123456789ABCDEF0123456789ABCDEF|934|hot folderde|45000.57True0");
  // State 9 was accepted above, so 10 is the first value past the range; for Task, -1 lies just
  // below it.
  EXPECT_EQ(error("D.State := 10;"), "invalid state ordinal 10");
  EXPECT_EQ(error("D.Task := -1;"), "invalid task ordinal -1");
  // A refused value must not be stored: after the exception Task still holds 1.
  EXPECT_EQ(run_text("D.Task := 1; try D.Task := 4; except end; Result := IntToStr(D.Task);"), "1");
  // Only the fact of an error matters here, so the test does not depend on the wording for a
  // read-only property.
  EXPECT_NE(error("D.CheckSum := 'x';"), "(no error)");
  // XML and JSON carry the document; writing them loads it.
  EXPECT_EQ(run_text("D.Clear; D.SetFieldValue('Total', 7); D.Subject := 'Grüße'; X := D.XML; J := D.JSON;"
                     "E := TvxDocument.Create; E.XML := X; F := TvxDocument.Create; F.JSON := J;"
                     "Result := TF(E.Id = D.Id) + TF(F.Id = D.Id) + E.Subject + F.Subject + IntToStr(E.FieldCount) +"
                     "IntToStr(E.Origin); E.Free; F.Free;"),
            "TrueTrueGrüßeGrüße10");
}

// Origin tells where the document was last loaded from or saved to. These scripts see 0 for none,
// 1 for the queue, 2 for TULM and 3 for a file.
TEST_F(DocumentLibrary, StoresThroughTheScript) {
  // The row lets three of the four arguments be left out, yet calls with one or two are refused;
  // the shortest accepted call below has three.
  EXPECT_EQ(error("D.SaveToTULM('Q', 0);"), "invalid parameters");
  EXPECT_EQ(error("D.SaveToTULM('Q');"), "invalid parameters");
  EXPECT_EQ(run_text("D.Clear; D.SetFieldValue('Total', 1); R := TF(D.SaveToTULM('Q', 0, 'me')) + IntToStr(D.Origin);"
                     "D.Subject := 'again'; R := R + TF(D.SaveToTULM('Q', 0, 'me', True));"
                     "E := TvxDocument.Create; R := R + TF(E.LoadFromTULM('nope')) + TF(E.LoadFromTULM(D.Id, True)) +"
                     "E.Subject + IntToStr(E.Origin); E.Free; Result := R;"),
            "True2TrueFalseTrueagain2");
  // The second save, with True as fourth argument, updated the record of the first, so two
  // successful saves leave one row.
  EXPECT_EQ(count_of("SELECT COUNT(*) FROM vx_tulm_tacks"), 1);

  // E takes over D's id through the file, which is why D.Id finds the record that E saved. Saving
  // it to the queue again raises an error because the id is already there. That message contains
  // the id, which differs from run to run, so StringReplace puts 'ID' in its place before the
  // comparison. Delete then removes the queue record, and loading it fails.
  const std::string saved = work_ + "doc.xml";
  EXPECT_EQ(
      run_text("D.Clear; D.SaveToFile('" + saved + "'); E := TvxDocument.Create; R := TF(E.LoadFromFile('" + saved +
               "')) + IntToStr(E.Origin) + TF(E.SaveToQueue(False, 0, 'me')) + IntToStr(E.Origin) +"
               "TF(E.LoadFromQueue(D.Id));"
               "try E.SaveToQueue(False, 0, 'me'); except on X: Exception do R := R + '|' + X.Message; end;"
               "R := R + '|' + TF(E.Delete('me')) + TF(E.LoadFromQueue(D.Id)); E.Free;"
               "Result := StringReplace(R, D.Id, 'ID', []);"),
      "True3True1True|record ID already exists|TrueFalse");
  // A document that was neither loaded nor saved has origin 0, which names no store to delete
  // from.
  EXPECT_EQ(error("D.Delete('me');"), "unknown data origin (0)");
}

// The local fake service supplies the answers. An upload is one request and, unlike a save, does
// not change Origin.
TEST_F(DocumentLibrary, UploadThroughTheScript) {
  vx::test::FakeService daemon;
  daemon.answer_with(vx::test::kesp_daemon_answers("DOC1"));
  EXPECT_EQ(
      run_text("D.Clear; Result := TF(D.Upload('" + vx::utf16_to_utf8(daemon.url()) + "')) + IntToStr(D.Origin);"),
      "True0");
  ASSERT_EQ(daemon.requests().size(), 1u);
  EXPECT_EQ(daemon.requests()[0].path, "/vxdocupload");
}

// /proc/self/task lists the threads of the process.
size_t library_thread_count() {
  // If the directory cannot be opened the result is 0, and the test below then fails at its
  // EXPECT_GT instead of passing unnoticed. Names that start with a dot are the entries for the
  // directory itself and its parent.
  size_t count = 0;
  if (DIR* dir = opendir("/proc/self/task")) {
    while (const dirent* entry = readdir(dir))
      if (entry->d_name[0] != '.') ++count;
    closedir(dir);
  }
  return count;
}

// The count is taken before the runner exists, and the inner block destroys the runner before the
// last count. The script never calls Free, so ending the engine has to destroy the document.
TEST_F(DocumentLibrary, AnObjectTheScriptNeverFreesEndsWithTheEngine) {
  const size_t before = library_thread_count();
  {
    TvxScripter runner(true);
    runner.SetSourceCode(u"D := TvxDocument.Create; D.SaveToTULM('Q', 0, 'me'); Result := D.Origin;");
    EXPECT_EQ(runner.Execute(), Variant(int32_t{2}));
    EXPECT_GT(library_thread_count(), before);  // the TULM manager's worker and the log threads still run
  }
  // There is no waiting here, so the threads must have ended by the time the runner's destructor
  // returns; a thread that was merely told to stop could still be counted.
  EXPECT_EQ(library_thread_count(), before);
  // Destroying the object ends its threads but leaves the record it saved.
  EXPECT_EQ(count_of("SELECT COUNT(*) FROM vx_tulm_tacks"), 1);
}

}  // namespace
