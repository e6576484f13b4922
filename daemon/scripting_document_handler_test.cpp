// The script document object "vxDocument": keys and lookups of fields,
// blobs and table columns, the members, the properties and the
// registration, through the C++ members and through scripts.
#include "daemon/scripting_document_handler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/enumerations.h"
#include "platform/script/engine.h"
#include "platform/script/script_error.h"
#include "platform/text/text_convert.h"
#include "testing/basic_test_util.h"

namespace {

using vx::script::Engine;
using vx::script::ScriptLanguage;
using vx::test::u8;

// Runs `source` on a fresh engine with `doc` published as "vxDocument".
Variant run_script(TvxScriptingDocumentHandler& doc, const std::string& source,
                   ScriptLanguage language = ScriptLanguage::Pascal) {
  // A new engine for each run means no script variable survives from one script to the next. Only
  // the document carries state across runs, because it comes in by reference and the caller keeps
  // it.
  Engine engine;
  engine.DefaultLanguage = language;
  // Publishing hands the engine the address of the document, so the name must be in place before
  // the script runs. The engine is a local and dies before the caller's document does.
  PublishScriptingDocument(engine, doc);
  engine.SetSourceCode(vx::utf8_to_utf16(source));
  // The returned value is whatever the script assigned to Result. A script error leaves through
  // here as an exception, and script_error relies on that.
  return engine.Execute();
}

// The message of the script error `source` raises ("(no error)" without one).
std::string script_error(TvxScriptingDocumentHandler& doc, const std::string& source) {
  // Only ScriptError is caught, so an exception of any other type still fails the test. Changes
  // the script made to the document before its error stay in place.
  try {
    run_script(doc, source);
  } catch (const vx::script::ScriptError& e) {
    return u8(e.ErrorMessage);
  }
  return "(no error)";
}

// Writes straight into ProcIndexList instead of going through SetFieldValue, so lookup tests start
// from a list that does not depend on the setter. Each value is built from its name, as "b" gives
// "b-value", so the text a lookup returns tells which entry was hit.
void add_fields(TvxScriptingDocumentHandler& doc, const std::vector<std::u16string>& names) {
  for (const std::u16string& name : names) {
    TvxDocumentField& field = doc.ProcIndexList.emplace_back();
    field.Name = name;
    field.Value = Variant(name + u"-value");
    field.VarType = varUString;
  }
}

// Joins the names in list order. The comma depends on the text gathered so far, so an empty name
// at the front leaves no trace: "", "b" gives "b". Check the list size as well where emptied
// entries may occur.
std::string names_of(const TvxDocumentFields& fields) {
  std::string out;
  for (const TvxDocumentField& field : fields) out += (out.empty() ? "" : ",") + u8(field.Name);
  return out;
}

// ---- Fields ------------------------------------------------------------------------

TEST(ScriptingDocumentFields, NameKeysIgnoreCaseAndTheLatestSpellingWins) {
  TvxScriptingDocumentHandler doc;
  add_fields(doc, {u"A", u"B"});
  // No entry matches "Total", so the setter appends one behind A and B, at index 2. The lookups
  // that follow use other spellings on purpose.
  EXPECT_TRUE(doc.SetFieldValue(Variant(u"Total"), Variant(int32_t{5})));
  ASSERT_EQ(doc.ProcIndexList.size(), 3u);
  EXPECT_EQ(doc.GetFieldValue(Variant(u"TOTAL"), Variant::Null()), Variant(int32_t{5}));
  EXPECT_EQ(doc.GetFieldId(u"total"), 2);
  // VarType follows the type of the value that was stored, here a 32-bit integer. The second write
  // below turns it into a string type.
  EXPECT_EQ(doc.ProcIndexList[2].VarType, varInteger);

  // The key matches the entry "Total" without regard to case, so the list stays at three entries.
  // The entry takes over the spelling of this key along with the new value.
  EXPECT_TRUE(doc.SetFieldValue(Variant(u"TOTAL"), Variant(u"x")));
  EXPECT_EQ(names_of(doc.ProcIndexList), "A,B,TOTAL");
  EXPECT_EQ(doc.ProcIndexList[2].VarType, varUString);
  EXPECT_EQ(doc.GetFieldId(u"nope"), -1);
}

TEST(ScriptingDocumentFields, IntegerKeysAreIndexesAndEverythingElseIsAName) {
  TvxScriptingDocumentHandler doc;
  add_fields(doc, {u"a", u"b", u"c", u"3", u"2.5"});
  struct Case {
    const char* what;
    Variant key;
    std::string expected;
  };
  // The type of the key decides, not its look. The real 2.5 is turned into the name "2.5" and
  // finds the last entry; cut down to index 2 it would have returned "c-value". Integer keys of
  // all three widths count as indexes, and those outside 0 to 4 give the default.
  const Case cases[] = {
      {"small integer", Variant(int16_t{1}), "b-value"},
      {"integer", Variant(int32_t{2}), "c-value"},
      {"64-bit integer", Variant(int64_t{0}), "a-value"},
      {"text of digits", Variant(u"3"), "3-value"},
      {"real", Variant(2.5), "2.5-value"},
      {"integer beyond the list", Variant(int32_t{5}), "default"},
      {"negative integer", Variant(int32_t{-1}), "default"},
      {"unknown name", Variant(u"zz"), "default"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(u8(doc.GetFieldValue(c.key, Variant(u"default")).to_string()), c.expected) << c.what;

  // An index beyond the list changes nothing and appends nothing.
  EXPECT_FALSE(doc.SetFieldValue(Variant(int32_t{7}), Variant(int32_t{1})));
  // A missing name is appended by SetFieldValue but a missing index is not, since an index carries
  // no name for a new entry. The five fields from the start are all there is.
  EXPECT_EQ(doc.ProcIndexList.size(), 5u);
  // Writing by index replaces the value and its type but leaves the name alone, unlike a write by
  // name, which also renews the spelling.
  EXPECT_TRUE(doc.SetFieldValue(Variant(int32_t{0}), Variant(1.5)));
  EXPECT_EQ(doc.ProcIndexList[0].Name, u"a");
  EXPECT_EQ(doc.ProcIndexList[0].VarType, varDouble);
}

TEST(ScriptingDocumentFields, ConfidenceAndDeletion) {
  TvxScriptingDocumentHandler doc;
  add_fields(doc, {u"a", u"b", u"c"});
  doc.ProcIndexList[0].Page = 4;
  // The confidence arrives as text and is converted, so "87" reads back as 87.0. The key "B" finds
  // field b at index 1, which the next line then reads by index.
  EXPECT_TRUE(doc.SetFieldConfidence(Variant(u"B"), Variant(u"87")));
  EXPECT_DOUBLE_EQ(doc.GetFieldConfidence(Variant(int32_t{1})), 87.0);
  // Text that is no number is reported by a false result, not by an exception.
  EXPECT_FALSE(doc.SetFieldConfidence(Variant(u"b"), Variant(u"not a number")));
  // Unlike SetFieldValue, this setter does not append a field for an unknown name. The size check
  // of three further down would notice an extra entry.
  EXPECT_FALSE(doc.SetFieldConfidence(Variant(u"none"), Variant(1)));
  // A key that finds nothing reads as 0.0, so a caller cannot tell a missing field from one whose
  // confidence is zero.
  EXPECT_DOUBLE_EQ(doc.GetFieldConfidence(Variant(u"none")), 0.0);

  // DeleteField empties the entry in place; the emptied entry answers only the empty name.
  EXPECT_TRUE(doc.DeleteField(Variant(int32_t{0})));
  ASSERT_EQ(doc.ProcIndexList.size(), 3u);
  EXPECT_EQ(doc.ProcIndexList[0].Name, u"");
  // Emptying is not a full reset: the page set at the start of the test survives, while the name
  // and the type are cleared.
  EXPECT_EQ(doc.ProcIndexList[0].Page, 4);
  EXPECT_EQ(doc.ProcIndexList[0].VarType, 0);
  // The emptied entry still takes part in name lookups, so searching for the empty name finds it
  // at index 0.
  EXPECT_EQ(doc.GetFieldId(u""), 0);
  EXPECT_EQ(doc.GetFieldId(u"a"), -1);
  // DeleteField2 removes it; later entries move up.
  EXPECT_TRUE(doc.DeleteField2(Variant(int32_t{0})));
  EXPECT_EQ(names_of(doc.ProcIndexList), "b,c");
  EXPECT_FALSE(doc.DeleteField2(Variant(u"zz")));
  // Two entries are left after the removal, so index 2 is one past the end and is refused.
  EXPECT_FALSE(doc.DeleteField(Variant(int32_t{2})));
  EXPECT_TRUE(doc.ClearFields());
  EXPECT_TRUE(doc.ProcIndexList.empty());
}

TEST(ScriptingDocumentFields, ScriptsPassKeysAsTheyAreAndMayLeaveTheDefaultOut) {
  TvxScriptingDocumentHandler doc;
  // The third field is named "1" but sits at index 2, so the integer 1 and the text '1' lead to
  // different fields: b for the integer, the field "1" for the text.
  add_fields(doc, {u"a", u"b", u"1"});
  // A key held in a var parameter is read through: an integer in it is an
  // index, a text in it a name.
  const Variant result = run_script(doc, R"(
function Lookup(var K): String;
begin
  Result := vxDocument.GetFieldValue(K, 'default');
end;
var I, S, N;
I := 1;
S := '1';
vxDocument.SetFieldValue('Total', 5);
Result := Lookup(I) + '|' + Lookup(S) + '|' + VarToStr(vxDocument.GetFieldValue('TOTAL')) + '|' +
  IntToStr(vxDocument.GetFieldId('total')) + '|' + VarToStr(vxDocument.GetFieldValue('3', 'none')) + '|' +
  VarToStr(vxDocument.GetFieldValue(2.5, 'none'));
N := VarIsNull(vxDocument.GetFieldValue('x'));
Result := Result + '|' + VarToStr(N);
vxDocument.DeleteField(0);
Result := Result + '|' + IntToStr(vxDocument.FieldCount);
vxDocument.DeleteField2(0);
Result := Result + '|' + IntToStr(vxDocument.FieldCount);
)");
  // Traced in order: integer 1 gives b-value, text '1' gives 1-value, and Total was appended at
  // index 3 with the value 5. The text '3' is a name nobody has, so it yields the default although
  // index 3 exists. Leaving the default out gives Null, hence True. DeleteField keeps the count at
  // 4, and DeleteField2 lowers it to 3.
  EXPECT_EQ(u8(result.to_string()), "b-value|1-value|5|3|none|none|True|4|3");
}

// ---- Blobs -------------------------------------------------------------------------

TEST(ScriptingDocumentBlobs, AddBlobTakesItsBytesFromTheFileOrFromData) {
  vx::test::TempDir dir;
  ASSERT_TRUE(vx::test::write_file(dir / "scan.pdf", "%PDF-1.4 twelve"));
  TvxScriptingDocumentHandler doc;
  const std::u16string file = vx::utf8_to_utf16(dir / "scan.pdf");
  // With empty data the blob refers to the file on disk. The next call passes data, so its path
  // need not exist, and the third has neither data nor a file and is still accepted.
  ASSERT_TRUE(doc.AddBlob(file, u"Invoice", u""));
  ASSERT_TRUE(doc.AddBlob(u"/nowhere/a.txt", u"", u"d\u00e4ta"));
  ASSERT_TRUE(doc.AddBlob(u"/nowhere/missing.tif", u"m", u""));
  ASSERT_EQ(doc.ProcBlobList.size(), 3u);

  const TvxDocumentBlob& pdf = doc.ProcBlobList[0];
  EXPECT_TRUE(pdf.Active);
  EXPECT_EQ(pdf.Name, u"Invoice");
  EXPECT_EQ(pdf.FileName, file);
  // Extension and MIME type are kept in upper case, whatever the case of the file name.
  EXPECT_EQ(pdf.Extension, u".PDF");
  EXPECT_EQ(pdf.MimeType, u"APPLICATION/PDF");
  // The size comes from the file itself: "%PDF-1.4 twelve" is 15 bytes long. Data stays empty for
  // such a blob, so Size must not be derived from it.
  EXPECT_EQ(pdf.Size, 15u);
  EXPECT_EQ(pdf.Origin, vxDO_FileSystem);
  EXPECT_EQ(pdf.Data, "");

  // Data is kept in the ANSI code page; the name stays as given, empty too.
  const TvxDocumentBlob& text = doc.ProcBlobList[1];
  // The letter a with diaeresis becomes the single byte E4, which makes four bytes in all. In
  // UTF-8 the same text would take five.
  EXPECT_EQ(text.Data, "d\xE4ta");
  EXPECT_EQ(text.Size, 4u);
  EXPECT_EQ(text.Origin, vxDO_TempData);
  EXPECT_EQ(text.Name, u"");
  EXPECT_EQ(text.Extension, u".TXT");

  // A file that cannot be found gives size 0, not an error, and the blob still counts as one from
  // the file system.
  EXPECT_EQ(doc.ProcBlobList[2].Size, 0u);
  EXPECT_EQ(doc.ProcBlobList[2].Origin, vxDO_FileSystem);

  // GetBlobData reads the file when the blob keeps no data of its own, so the caller gets bytes
  // for either origin. For the missing file it returns an empty string.
  EXPECT_EQ(doc.GetBlobData(0), "%PDF-1.4 twelve");
  EXPECT_EQ(doc.GetBlobData(1), "d\xE4ta");
  EXPECT_EQ(doc.GetBlobData(2), "");
  EXPECT_EQ(doc.GetBlobSize(0), 15);
  // The result -1 means that there is no such slot, as opposed to 0 for a slot without bytes. Both
  // ends of the range are checked.
  EXPECT_EQ(doc.GetBlobSize(3), -1);
  EXPECT_EQ(doc.GetBlobSize(-1), -1);
}

TEST(ScriptingDocumentBlobs, KeysFindNamesAndFileNamesAndIndexMembersCheckTheRange) {
  TvxScriptingDocumentHandler doc;
  // Each blob gets data of its own, so none of these paths has to exist on disk.
  ASSERT_TRUE(doc.AddBlob(u"/in/first.tif", u"Front", u"1"));
  ASSERT_TRUE(doc.AddBlob(u"/in/sub/scan.pdf", u"Invoice", u"2"));
  ASSERT_TRUE(doc.AddBlob(u"/in/other.pdf", u"scan.pdf", u"3"));
  // Each slot is compared by name and by file-name part before the next slot is looked at. Slot 2
  // carries "scan.pdf" as its actual name and still loses to slot 1.
  EXPECT_EQ(doc.IndexOfBlob(u"SCAN.PDF"), 1);  // the file-name part of slot 1 comes first
  EXPECT_EQ(doc.IndexOfBlob(u"front"), 0);
  // Only the last part of the path is compared, so the full path finds nothing.
  EXPECT_EQ(doc.IndexOfBlob(u"/in/first.tif"), -1);
  EXPECT_EQ(doc.IndexOfBlob(u"nothing"), -1);

  EXPECT_TRUE(doc.SetBlobName(2, u"Back"));
  EXPECT_TRUE(doc.SetBlobDocType(2, u"INVOICE"));
  // There are three slots, 0 to 2, so index 3 is the first one refused. The setters report this
  // with false, and the text getters below with an empty string.
  EXPECT_FALSE(doc.SetBlobName(3, u"x"));
  EXPECT_FALSE(doc.SetBlobDocType(-1, u"x"));
  EXPECT_EQ(doc.GetBlobName(2), u"Back");
  EXPECT_EQ(doc.GetBlobDocType(2), u"INVOICE");
  EXPECT_EQ(doc.GetFileName(1), u"/in/sub/scan.pdf");
  EXPECT_EQ(doc.GetFileName(3), u"");
  EXPECT_EQ(doc.GetBlobName(-1), u"");

  // DeleteBlob2 takes the slot out of the list, so Invoice moves from slot 1 to slot 0 and any
  // index held from before is out of date.
  EXPECT_TRUE(doc.DeleteBlob2(Variant(int32_t{0})));
  ASSERT_EQ(doc.ProcBlobList.size(), 2u);
  EXPECT_EQ(doc.ProcBlobList[0].Name, u"Invoice");
  // Two slots remain, which makes index 2 invalid now although it was valid before the removal.
  EXPECT_FALSE(doc.DeleteBlob(Variant(int32_t{2})));
  EXPECT_FALSE(doc.DeleteBlob(Variant(u"nothing")));
  EXPECT_TRUE(doc.ClearBlobs());
  EXPECT_TRUE(doc.ProcBlobList.empty());
}

TEST(ScriptingDocumentBlobs, ScriptsEmptyASlotThatCountsUntilTheStepEnds) {
  vx::test::TempDir dir;
  ASSERT_TRUE(vx::test::write_file(dir / "scan.pdf", "bytes"));
  TvxScriptingDocumentHandler doc;
  ASSERT_TRUE(doc.AddBlob(u"/in/a.tif", u"A", u"a"));
  ASSERT_TRUE(doc.AddBlob(vx::utf8_to_utf16(dir / "scan.pdf"), u"Invoice", u""));
  // The data is fetched before the deletion, because the emptied slot no longer leads to the file.
  // The key 'scan.pdf' finds slot 1 through its file name, as the blob itself is called Invoice.
  const Variant result = run_script(doc, R"(
var Before, Data;
Before := vxDocument.BlobCount;
Data := vxDocument.GetBlobData(1);
if not vxDocument.DeleteBlob('scan.pdf') then raise Exception.Create('not found');
Result := IntToStr(Before) + '|' + IntToStr(vxDocument.BlobCount) + '|' + Data + '|' +
  IntToStr(vxDocument.GetBlobSize(1)) + '|' + IntToStr(vxDocument.GetBlobSize(7)) + '|' + vxDocument.GetFileName(1);
)");
  // BlobCount is 2 before and after, since DeleteBlob empties the slot in place. Slot 1 then
  // reports size 0 and an empty file name, while slot 7, which does not exist, reports -1.
  EXPECT_EQ(u8(result.to_string()), "2|2|bytes|0|-1|");
  ASSERT_EQ(doc.ProcBlobList.size(), 2u);
  // An emptied slot is marked by Active being false. Code that walks the list has to look at this
  // flag, as the size of the list does not show the deletion.
  EXPECT_FALSE(doc.ProcBlobList[1].Active);
  EXPECT_EQ(doc.ProcBlobList[1].Name, u"");
}

// ---- Table -------------------------------------------------------------------------

std::string cell_counts(const TvxMetaTableData& table) {
  // One number per row, joined without a separator, so "001" stands for three rows of which only
  // the last has a cell. This stays readable only while rows have fewer than ten cells.
  std::string out;
  for (const TvxMetaTableDataRow& row : table.Rows) out += std::to_string(row.Columns.size());
  return out;
}

TEST(ScriptingDocumentTable, SettingACellGrowsTheTableAsNeeded) {
  TvxScriptingDocumentHandler doc;
  // The table is empty, so this call creates the column and then rows 0 to 2. Only row 2 gets a
  // cell, which explains the "001" below.
  EXPECT_TRUE(doc.SetTableFieldValue(Variant(u"Amount"), 2, Variant(int32_t{10})));
  const TvxMetaTableData& table = doc.Document.MetaTableData;
  ASSERT_EQ(table.Header.size(), 1u);
  EXPECT_EQ(table.Header[0].Name, u"Amount");
  EXPECT_EQ(table.Header[0].ExtName, u"Amount");
  EXPECT_EQ(table.Header[0].VarType, varInteger);
  EXPECT_EQ(cell_counts(table), "001");
  EXPECT_EQ(doc.GetTableFieldValue(Variant(u"Amount"), 2), u"10");
  EXPECT_EQ(doc.GetTableFieldValue(Variant(u"amount"), 2), u"");  // column names are case-sensitive
  EXPECT_EQ(doc.GetTableFieldValue(Variant(u"Amount"), 0), u"");  // a row without cells

  // A second column widens the rows that have cells; the external name finds it too.
  EXPECT_TRUE(doc.SetTableFieldValue(Variant(u"Text"), 0, Variant(u"t")));
  // All three rows now have two cells, including rows 0 and 1, which had none before.
  EXPECT_EQ(cell_counts(table), "222");
  // A new column gets the same text for both names, so the external name is changed by hand to
  // prove that it is searched separately.
  doc.Document.MetaTableData.Header[1].ExtName = u"EXT";
  EXPECT_EQ(doc.GetTableFieldValue(Variant(u"EXT"), 0), u"t");
  EXPECT_EQ(doc.IndexOfTableColumn(Variant(u"EXT")), 1);
  EXPECT_EQ(doc.IndexOfTableColumn(Variant(int32_t{9})), 9);  // numeric keys as they are

  // Numeric keys outside the header or the row's cells reach nothing.
  struct Case {
    Variant column;
    int32_t row;
  };
  // With two columns and three rows, column 5, column -1 and row -1 are all out of range. Names
  // may create a column, but numbers may not: the sizes checked after the loop are unchanged.
  for (const Case& c : {Case{Variant(int32_t{5}), 0}, Case{Variant(int32_t{-1}), 0}, Case{Variant(int32_t{0}), -1}}) {
    EXPECT_EQ(doc.GetTableFieldValue(c.column, c.row), u"") << u8(c.column.to_string()) << "," << c.row;
    EXPECT_FALSE(doc.SetTableFieldValue(c.column, c.row, Variant(1))) << u8(c.column.to_string()) << "," << c.row;
  }
  // Row 3 is one past the last row. Reading it gives an empty text and does not add the row.
  EXPECT_EQ(doc.GetTableFieldValue(Variant(int32_t{0}), 3), u"");
  EXPECT_EQ(table.Header.size(), 2u);
  EXPECT_EQ(cell_counts(table), "222");
  // Row 0 is cut to one cell while the header still has two columns. Column 1 is therefore valid
  // for the header but not for this row, and the write is refused instead of widening the row.
  doc.Document.MetaTableData.Rows[0].Columns.resize(1);
  EXPECT_FALSE(doc.SetTableFieldValue(Variant(int32_t{1}), 0, Variant(1)));
  EXPECT_EQ(cell_counts(table), "122");
}

TEST(ScriptingDocumentTable, PrepareKeepsContentsWithinTheNewSizes) {
  TvxScriptingDocumentHandler doc;
  // The first argument is the number of columns, the second the number of rows. A table with
  // columns and no rows is allowed.
  EXPECT_TRUE(doc.PrepareTable(2, 0));
  EXPECT_EQ(doc.Document.MetaTableData.Header.size(), 2u);
  EXPECT_TRUE(doc.Document.MetaTableData.Rows.empty());

  EXPECT_TRUE(doc.PrepareTable(2, 2));
  EXPECT_TRUE(doc.SetTableFieldValue(Variant(int32_t{1}), 1, Variant(u"kept")));
  EXPECT_EQ(doc.GetTableFieldValue(Variant(int32_t{5}), 0), u"");
  // Adding a third column resizes both rows to three cells and leaves the cell at column 1, row 1
  // as it was.
  EXPECT_TRUE(doc.PrepareTable(3, 2));
  EXPECT_EQ(cell_counts(doc.Document.MetaTableData), "33");
  EXPECT_EQ(doc.GetTableFieldValue(Variant(int32_t{1}), 1), u"kept");

  doc.ProcIndexList.emplace_back().Name = u"f";
  doc.Document.Destination = u"dest";
  doc.AllowProcessing = true;
  // Clear empties the contents, here the fields and the table, but not the other settings of the
  // document: the destination in the record and the processing flag stay.
  EXPECT_TRUE(doc.Clear());
  EXPECT_TRUE(doc.ProcIndexList.empty());
  EXPECT_TRUE(doc.Document.MetaTableData.Header.empty());
  EXPECT_TRUE(doc.Document.MetaTableData.Rows.empty());
  EXPECT_EQ(doc.Document.Destination, u"dest");
  EXPECT_TRUE(doc.AllowProcessing);
}

TEST(ScriptingDocumentTable, ScriptsReachTheTableAndANegativeSizeIsAScriptError) {
  TvxScriptingDocumentHandler doc;
  const Variant result = run_script(doc, R"(
vxDocument.SetTableFieldValue('Amount', 2, 10);
Result := IntToStr(vxDocument.RowCount) + '|' + vxDocument.GetTableFieldValue('Amount', 2) + '|' +
  vxDocument.GetTableFieldValue('amount', 2) + '|';
vxDocument.PrepareTable(2, 0);
Result := Result + IntToStr(vxDocument.RowCount) + '|' + vxDocument.GetTableFieldValue(5, 0);
)");
  // Row 2 makes three rows and reads back as 10. The lower-case column name misses, which leaves
  // the empty place between two bars. PrepareTable(2, 0) then drops the rows, and column 5 does
  // not exist, so the text ends with a bar.
  EXPECT_EQ(u8(result.to_string()), "3|10||0|");
  EXPECT_EQ(doc.Document.MetaTableData.Header.size(), 2u);
  // A negative size raises an error, where a bad index in the other table members only gives false
  // or an empty text.
  EXPECT_EQ(script_error(doc, "vxDocument.PrepareTable(-1, 0);"), "invalid table size");
}

// ---- Properties, hand-over and registration ----------------------------------------

TEST(ScriptingDocumentProperties, ScriptsReadAndWriteTheDocumentThroughThem) {
  TvxScriptingDocumentHandler doc;
  // Starting from the document's own record keeps the defaults for everything not set below.
  TDocumentQueueRecord record = doc.Document;
  record.Id = TIdType("DOC1");
  record.StackId = TIdType("STACK1");
  record.Retries = 2;
  record.Priority = 7;
  // The scheme in the record is what scripts see as PreScriptScheme. Their ScriptScheme is the
  // last argument of HandOver, so the two are given different texts here.
  record.ScriptScheme = u"pre";
  record.UserName = u"alice";
  TvxDocumentFields fields(2);
  fields[0].Name = u"a";
  TvxDocumentBlobs blobs(1);
  doc.HandOver(fields, blobs, record, "JOB9", 4, 0, u"scheme");
  const Variant result = run_script(doc, R"(
Result := vxDocument.Id + '|' + vxDocument.StackId + '|' + vxDocument.JobId + '|' +
  IntToStr(vxDocument.JobDocCount) + '|' + IntToStr(vxDocument.JobDocStep) + '|' + vxDocument.ScriptScheme + '|' +
  vxDocument.PreScriptScheme + '|' + vxDocument.UserName + '|' + IntToStr(vxDocument.Priority) + '|' +
  IntToStr(vxDocument.Retries) + '|' + IntToStr(vxDocument.FieldCount) + '|' + IntToStr(vxDocument.BlobCount);
vxDocument.AllowProcessing := True;
vxDocument.Message := 42;
vxDocument.Retries := '5';
vxDocument.RetryDate := EncodeDate(2030, 1, 2);
vxDocument.Title := 'export title';
vxDocument.OriginPath := '/from';
vxDocument.ConversionScheme := 'conv';
)");
  // The script builds this text before it assigns anything, so Retries still shows 2 here and
  // becomes 5 only in the record handed back.
  EXPECT_EQ(u8(result.to_string()), "DOC1|STACK1|JOB9|4|0|scheme|pre|alice|7|2|2|1");

  TDocumentQueueRecord back;
  TvxDocumentFields back_fields;
  TvxDocumentBlobs back_blobs;
  // Each flag starts as the opposite of what is expected, so the checks pass only if HandBack
  // really writes all four.
  bool allow = false, remove = true, retries = false, retry_date = false;
  std::u16string message;
  doc.HandBack(back, back_fields, back_blobs, allow, remove, retries, retry_date, message);
  EXPECT_TRUE(allow);
  EXPECT_FALSE(remove);
  EXPECT_TRUE(retries);
  EXPECT_TRUE(retry_date);
  // The script assigned the integer 42. The property setter reads its value as text, and the
  // reverse holds for Retries, where the text '5' becomes the number 5.
  EXPECT_EQ(message, u"42");
  EXPECT_EQ(back.Retries, 5);
  EXPECT_EQ(back.ExportTitle, u"export title");
  EXPECT_EQ(back.Origin, u"/from");
  EXPECT_EQ(back.ConvertScheme, u"conv");
  // Values the script did not touch come back as they were handed over.
  EXPECT_EQ(back.Id, TIdType("DOC1"));
  EXPECT_EQ(back_fields.size(), 2u);
  EXPECT_EQ(back_blobs.size(), 1u);
}

TEST(ScriptingDocumentProperties, ANewObjectHasTheDefaultsOfANewRecordAndReadOnlyPropertiesRefuseWrites) {
  TvxScriptingDocumentHandler doc;
  EXPECT_EQ(doc.Document.Id.size(), 32u);
  EXPECT_EQ(doc.Document.Version, 1u);
  // The default retry date lies before the creation date.
  EXPECT_LT(doc.Document.RetryDate, doc.Document.CreationDate);
  EXPECT_FALSE(doc.AllowProcessing || doc.DeleteFromQueue || doc.RetriesChanged || doc.RetryDateChanged ||
               doc.AllowNoBlobsConversion);
  // The date property has to reach the script as a date, not as a plain number, so the type is
  // checked and not the value.
  const Variant changed = run_script(doc, "Result := VarType(vxDocument.CreationDate);");
  EXPECT_EQ(changed.to_int32(), varDate);
  // Some of these are backed by record texts and others by computed getters. For all of them only
  // the fact of an error is checked, not its wording.
  for (const char* name : {"Id", "JobDocStep", "FieldCount", "BlobCount", "UserName", "ProcessLog", "ScriptScheme"}) {
    const std::string error = script_error(doc, std::string("vxDocument.") + name + " := 1;");
    EXPECT_NE(error, "(no error)") << name;
  }
  // Without an engine manager the template properties fail as script errors.
  EXPECT_EQ(script_error(doc, "Result := vxDocument.BlobNameTemplate;"), "no engine manager");
}

TEST(ScriptingDocumentRegistration, OneTableServesEveryEngineInBothLanguages) {
  // Two documents share one member table. The count of 1 for the second shows that the field in
  // the first does not leak over, as it would if the table were tied to a document.
  TvxScriptingDocumentHandler first, second;
  add_fields(first, {u"a"});
  EXPECT_EQ(u8(run_script(first, "Result := vxDocument.GetFieldName(0);").to_string()), "a");
  const Variant basic = run_script(second,
                                   "vxDocument.SetFieldValue \"B\", 2\n"
                                   "Result = vxDocument.FieldCount\n",
                                   ScriptLanguage::Basic);
  EXPECT_EQ(basic.to_int32(), 1);
  EXPECT_EQ(second.ProcIndexList.at(0).Name, u"B");
  // A member the object does not have is an unknown name.
  EXPECT_NE(script_error(first, "vxDocument.UploadToArchive('q');"), "(no error)");
}

}  // namespace
