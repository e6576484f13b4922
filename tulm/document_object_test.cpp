// The document object in memory and with document files: the initial and
// cleared state, fields, blobs, the position table, and loading, saving and
// deleting files. No manager is made here; the stores are in
// document_stores_test.cpp.
#include "tulm/vx_document.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/rtl/exception.h"
#include "platform/text/text_convert.h"
#include "runtime/installed_layout_test_util.h"
#include "testing/basic_test_util.h"
#include "testing/utf16_test_util.h"

namespace {

using vx::test::u8;

// Gives each test an installed layout and a work folder below it, with helpers to put files there
// and to check that no queue or TULM manager was created.
class DocumentObjectTest : public InstalledLayoutTest {
 protected:
  void SetUp() override {
    // The base fixture has to be set up first, since the work folder is built from its base_.
    InstalledLayoutTest::SetUp();
    install();
    work_ = base_ + "/work/";
    std::filesystem::create_directories(work_);
  }
  // A file of the test's work folder with the bytes; its path.
  std::u16string file(const std::string& name, const std::string& bytes) {
    EXPECT_TRUE(vx::test::write_file(work_ + name, bytes));
    return vx::utf8_to_utf16(work_ + name);
  }
  static bool exists(const std::u16string& path) { return std::filesystem::exists(vx::utf16_to_utf8(path)); }
  // The counters rise when a manager is created on first use, so zero proves that the operations
  // under test stayed clear of both stores.
  static void expect_no_manager(const TvxDocument& d) {
    EXPECT_EQ(d.QueueManagersMade(), 0u);
    EXPECT_EQ(d.TULMManagersMade(), 0u);
  }

  std::string work_;
};

// A new object and a cleared one differ: the first has an empty id, version 0 and the states
// Import and Export, while Clear gives a 32-character id, version 1 and Unknown for both. Neither
// has an origin, so Delete throws in both cases.
TEST_F(DocumentObjectTest, NewAndClearedObject) {
  TvxDocument d;
  EXPECT_EQ(d.Id().str(), "");
  EXPECT_EQ(d.Version(), 0u);
  EXPECT_EQ(d.State(), vxQS_Import);
  EXPECT_EQ(d.Task(), vxQT_Export);
  EXPECT_EQ(d.OriginLocation(), TvxDocumentOrigin::vxDO_Unknown);
  EXPECT_EQ(u8(d.ClassVersion()), "2.0.1");
  EXPECT_FALSE(d.IncludeProcessOptions());
  EXPECT_TRUE(d.IncludeBlobData());
  try {
    d.Delete(u"me");
    ADD_FAILURE() << "no exception";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "unknown data origin (0)");
  }

  // The message is set to show that Clear leaves it alone; the field is set to show that Clear
  // removes it.
  d.SetErrorMessage(u"kept");
  d.SetField(u"A", u"A", Variant(1));
  ASSERT_TRUE(d.Clear());
  EXPECT_EQ(d.Id().size(), 32u);
  EXPECT_EQ(d.Version(), 1u);
  EXPECT_EQ(d.State(), vxQS_Unknown);
  EXPECT_EQ(d.Task(), vxQT_Unknown);
  EXPECT_EQ(d.OriginLocation(), TvxDocumentOrigin::vxDO_Unknown);
  EXPECT_EQ(d.FieldCount(), 0);
  EXPECT_EQ(u8(d.ErrorMessage()), "kept");
  EXPECT_THROW(d.Delete(u"me"), Exception);
  expect_no_manager(d);
}

// SetField returns the position of the field. "Total" is written twice and stays at 0 with the
// later external name and value, "total" counts as another field at 2, and an empty internal name
// is refused with -1.
TEST_F(DocumentObjectTest, SetFieldOverwritesByExactInternalName) {
  TvxDocument d;
  EXPECT_EQ(d.SetField(u"Total", u"Betrag", Variant(12.5)), 0);
  EXPECT_EQ(d.SetField(u"Name", u"Name", Variant(u"x"), 80, TRelRect{1, 2, 3, 4, 2, 2}, 2), 1);
  EXPECT_EQ(d.SetField(u"Total", u"Sum", Variant(int32_t{7})), 0);
  EXPECT_EQ(d.SetField(u"total", u"total", Variant(u"y")), 2);
  EXPECT_EQ(d.SetField(u"", u"x", Variant(1)), -1);
  ASSERT_EQ(d.FieldCount(), 3);
  const TvxMetaField& total = d.Fields()[0];
  EXPECT_EQ(u8(total.ExtField), "Sum");
  EXPECT_EQ(total.VarValue, Variant(int32_t{7}));
  EXPECT_EQ(total.VarType, varInteger);
  // The short overload supplies confidence 100 and an empty zone, replacing nothing visible here
  // but fixing the defaults.
  EXPECT_EQ(total.Confidence, 100);
  EXPECT_EQ(total.Zone, TRelRect());
  EXPECT_EQ(d.Fields()[1].Page, 2);
  EXPECT_EQ(d.Fields()[1].Zone.Right, 3);
  ASSERT_TRUE(d.ClearFields());
  EXPECT_EQ(d.FieldCount(), 0);
  expect_no_manager(d);
}

// Walks three blobs through adding, updating and deleting: two backed by files and one held in
// memory. The refused calls come first and must leave the count at 3.
TEST_F(DocumentObjectTest, BlobsByIndexAndById) {
  TvxDocument d;
  const std::u16string first = file("first.pdf", "%PDF-1");
  // A Linux file name may hold the characters of a file mask; deleting the
  // blob's file must not reach "ab.txt" beside "a?.txt".
  const std::u16string masked = file("a?.txt", "masked");
  const std::u16string neighbour = file("ab.txt", "neighbour");
  ASSERT_TRUE(d.AddBlob(first, u"", "", u"", u"", false, u"", u"", "B1", -1, vxCM_None));
  ASSERT_TRUE(d.AddBlob(masked, u"", "", u"", u"", false, u"", u"", "B2", -1, vxCM_None));
  ASSERT_TRUE(d.AddBlob(u"", u"mem", "bytes", u"text/plain", u"", false, u"", u"", "B3", -1, vxCM_None));
  ASSERT_EQ(d.BlobCount(), 3);
  EXPECT_EQ(u8(d.Blobs()[0].BlobName), "first.pdf");
  EXPECT_EQ(d.Blobs()[0].PageCount, -1);
  // With no file, name or data there is nothing to make a blob from, which is an exception and not
  // a false result.
  EXPECT_THROW(d.AddBlob(u"", u"", "", u"", u"", false, u"", u"", "", -1, vxCM_None), Exception);

  // The positions just outside 0 to 2; both must be refused before any file is deleted.
  for (int32_t index : {-1, 3}) EXPECT_FALSE(d.DeleteBlob(index, true)) << index;
  // Ids are compared exactly, so the lower-case form finds nothing.
  EXPECT_FALSE(d.DeleteBlob(std::string("b2"), true));
  EXPECT_FALSE(d.UpdateBlob(u"", u"x", "y", u"", u"", false, u"", u"", "B9", -1, vxCM_None));
  EXPECT_EQ(d.BlobCount(), 3);

  // A given size wins over the length of the data: "other" has 5 bytes, yet 99 is stored. The blob
  // keeps its position 2.
  ASSERT_TRUE(d.UpdateBlob(u"", u"new", "other", u"text/plain", u"", false, u"", u"", "B3", 99, vxCM_AES256));
  EXPECT_EQ(u8(d.Blobs()[2].BlobName), "new");
  EXPECT_EQ(d.Blobs()[2].DataSize, 99);
  EXPECT_EQ(d.Blobs()[2].Encryption, vxCM_AES256);

  // Set by hand so that the later check can tell an untouched count from one that follows the
  // list.
  d.Document.BlobCount = 3;
  ASSERT_TRUE(d.DeleteBlob(std::string("B2"), true));
  EXPECT_FALSE(exists(masked));
  EXPECT_TRUE(exists(neighbour));
  // After "B2" is gone, position 0 is still "B1". Without DeleteFiles only the entry goes and
  // first.pdf stays on disk.
  ASSERT_TRUE(d.DeleteBlob(0, false));
  EXPECT_TRUE(exists(first));
  ASSERT_EQ(d.BlobCount(), 1);
  EXPECT_EQ(d.Blobs()[0].Id, "B3");
  EXPECT_EQ(d.Document.BlobCount, 3);  // the record's field is not touched
  ASSERT_TRUE(d.ClearBlobs());
  EXPECT_EQ(d.BlobCount(), 0);
  EXPECT_EQ(d.Document.BlobCount, 0);
  expect_no_manager(d);
}

// Each case starts from 3 columns and 5 rows. Asking for 4 rows leaves 5, because a shrink by one
// is not applied, while asking for 3 rows or 1 column takes effect. A negative size gives false
// and changes nothing.
TEST_F(DocumentObjectTest, ResizeTableGrowsAndShrinksByTwoOrMore) {
  struct Case {
    int32_t columns, rows;
    bool can_shrink;
    bool result;
    size_t expected_columns, expected_rows;
    bool rows_evened;  // every row got as many cells as the header has columns
  } cases[] = {
      {3, 4, true, true, 3, 5, true},                                    // one row fewer is not applied
      {3, 3, true, true, 3, 3, true},   {1, 3, true, true, 1, 3, true},  // two columns fewer
      {2, 0, false, true, 3, 5, false},                                  // never shrinks without CanShrink
      {4, 7, false, true, 4, 7, true},  {-1, 2, true, false, 3, 5, false}, {2, -1, true, false, 3, 5, false},
  };
  for (const Case& c : cases) {
    TvxDocument d;
    d.Document.MetaTableData.Header.resize(3);
    d.Document.MetaTableData.Rows.resize(5);
    // Uneven rows on purpose: one has more cells than the header and one has fewer, so the test
    // sees both cutting and filling.
    d.Document.MetaTableData.Rows[0].Columns.resize(6);  // longer than the header
    d.Document.MetaTableData.Rows[1].Columns.resize(1);
    EXPECT_EQ(d.ResizeTable(c.columns, c.rows, c.can_shrink), c.result) << c.columns << "," << c.rows;
    const TvxMetaTableData& t = d.Table();
    EXPECT_EQ(t.Header.size(), c.expected_columns) << c.columns << "," << c.rows;
    ASSERT_EQ(t.Rows.size(), c.expected_rows) << c.columns << "," << c.rows;
    if (c.rows_evened)
      for (const auto& row : t.Rows) EXPECT_EQ(row.Columns.size(), c.expected_columns) << c.columns << "," << c.rows;
    else
      EXPECT_EQ(t.Rows[0].Columns.size(), 6u) << c.columns << "," << c.rows;
  }
}

// Numbers pass through as positions without a range check (7 and -4 come back, 2.6 rounds to 3).
// Texts are matched exactly against the internal and the external name, so "Position" finds 0 and
// "art" finds nothing. Null gives -1.
TEST_F(DocumentObjectTest, ColumnLookups) {
  TvxDocument d;
  d.Document.MetaTableData.Header = {{u"Pos", u"Position", 0}, {u"", u"", 0}, {u"Art", u"Artikel", 0}};
  struct Case {
    Variant column;
    int32_t expected;
  } cases[] = {
      {Variant(int32_t{7}), 7},  {Variant(2.6), 3},          {Variant(u"Art"), 2},
      {Variant(u"Position"), 0}, {Variant(u"art"), -1},      {Variant(u"nothing"), -1},
      {Variant::Null(), -1},     {Variant(int64_t{-4}), -4}, {Variant(std::string("Pos")), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(d.GetTableColumnId(c.column), c.expected) << u8(c.column.to_string());
  EXPECT_EQ(u8(d.GetTableColumnName(2)), "Art");
  EXPECT_EQ(u8(d.GetTableColumnName(3)), "");
  EXPECT_EQ(u8(d.GetTableColumnName(-1)), "");
  // Column 1 is the only one without a name; once it is filled the answer becomes 3, the header
  // size, meaning that no column is free.
  EXPECT_EQ(d.GetEmptyTableColumn(), 1);
  d.Document.MetaTableData.Header[1].Name = u"Filled";
  EXPECT_EQ(d.GetEmptyTableColumn(), 3);
  d.Document.MetaTableDataBuffer = "<x/>";
  ASSERT_TRUE(d.ClearTable());
  EXPECT_TRUE(d.Table().Header.empty());
  EXPECT_TRUE(d.MetaTableDataBuffer().empty());
}

// Saves one record as JSON and as XML and loads it again. Only a successful save or load sets the
// origin and file name; a failed load must leave both as they were.
TEST_F(DocumentObjectTest, FilesLoadOnlyByAbsolutePathAndMoveTheOrigin) {
  TvxDocument source;
  source.Clear();
  source.SetField(u"Total", u"Total", Variant(u"12"));
  source.SetSubject(u"saved");
  // The upper-case extension shows that the choice of format ignores case.
  const std::u16string json = vx::utf8_to_utf16(work_ + "doc.JSON");
  // The "sub" folder does not exist yet, so saving has to create it.
  const std::u16string xml = vx::utf8_to_utf16(work_ + "sub/doc.xml");
  ASSERT_TRUE(source.SaveToFile(json, false)) << u8(source.ErrorMessage());
  ASSERT_TRUE(source.SaveToFile(xml, true)) << u8(source.ErrorMessage());
  EXPECT_EQ(source.OriginLocation(), TvxDocumentOrigin::vxDO_FileSystem);
  // The second save replaced the file name remembered from the first.
  EXPECT_EQ(u8(source.FileName()), u8(xml));
  EXPECT_TRUE(exists(xml));
  EXPECT_TRUE(exists(vx::utf8_to_utf16(work_ + "sub/doc.zip")));

  TvxDocument d;
  ASSERT_TRUE(d.LoadFromFile(json)) << u8(d.ErrorMessage());
  EXPECT_EQ(d.OriginLocation(), TvxDocumentOrigin::vxDO_FileSystem);
  EXPECT_EQ(u8(d.FileName()), u8(json));
  EXPECT_EQ(d.Id(), source.Id());
  EXPECT_EQ(u8(d.Subject()), "saved");
  EXPECT_EQ(d.FieldCount(), 1);

  // A ".txt" path and a relative name are parsed as XML text and fail.
  const std::u16string text = file("doc.txt", vx::test::read_file(vx::utf16_to_utf8(xml)));
  for (const std::u16string& name : {text, std::u16string(u"sub/doc.xml")}) {
    TvxDocument other;
    other.SetErrorMessage(u"before");
    EXPECT_FALSE(other.LoadFromFile(name)) << u8(name);
    // rfind with position 0 is a prefix test: the start of the message is fixed, the detail in the
    // brackets is not. It also proves that "before" was overwritten.
    EXPECT_EQ(u8(other.ErrorMessage()).rfind("error loading document xml (", 0), 0u) << u8(other.ErrorMessage());
    EXPECT_EQ(other.OriginLocation(), TvxDocumentOrigin::vxDO_Unknown);
    EXPECT_EQ(u8(other.FileName()), "");
  }
  expect_no_manager(d);
}

// Delete must remove the document file and the file its blob links to, but not scan.pdf, from
// which the blob was added.
TEST_F(DocumentObjectTest, DeleteOfAFileDocumentTakesItsBlobFilesAndTheFile) {
  TvxDocument d;
  d.Clear();
  // A blob stored by reference: its file lies beside the document file.
  const std::u16string blob = file("scan.pdf", "%PDF-1.4");
  ASSERT_TRUE(d.AddBlob(blob, u"", "", u"", u"", true, vx::utf8_to_utf16(work_), u"", "", -1, vxCM_None));
  const std::u16string xml = vx::utf8_to_utf16(work_ + "doc.xml");
  ASSERT_TRUE(d.SaveToFile(xml, false));
  TvxDocument loaded;
  ASSERT_TRUE(loaded.LoadFromFile(xml)) << u8(loaded.ErrorMessage());
  ASSERT_EQ(loaded.BlobCount(), 1);
  // An empty link would make the later checks on the blob's file meaningless.
  ASSERT_FALSE(loaded.Blobs()[0].BlobLink.empty());
  EXPECT_TRUE(loaded.Delete(u"me"));
  EXPECT_FALSE(exists(xml));
  // The link can still be read here because Delete removes files only and leaves the record in
  // memory, the origin included.
  EXPECT_FALSE(exists(loaded.Blobs()[0].BlobLink));
  EXPECT_TRUE(exists(blob));
  EXPECT_EQ(loaded.OriginLocation(), TvxDocumentOrigin::vxDO_FileSystem);
}

// Carries a record through both text forms and back. Setting the text fills the record but is no
// load from a store, so the origin stays Unknown.
TEST_F(DocumentObjectTest, XmlAndJsonPropertiesRoundTripWithoutOrigin) {
  TvxDocument d;
  d.Clear();
  d.SetField(u"Total", u"Betrag", Variant(12.5));
  d.SetPriority(4);
  ASSERT_TRUE(d.AddBlob(u"", u"note", "bytes", u"text/plain", u"", false, u"", u"", "B1", -1, vxCM_None));
  d.SetIncludeProcessOptions(true);
  const std::string xml = d.XML();
  const std::string json = d.JSON();
  // Switched off only after json was taken, so the two texts differ in the blob's content.
  d.SetIncludeBlobData(false);
  EXPECT_EQ(d.JSON().find("Ynl0ZXM="), std::string::npos);  // "bytes" in Base64 left out
  EXPECT_NE(json.find("Ynl0ZXM="), std::string::npos);

  for (bool as_json : {false, true}) {
    TvxDocument back;
    as_json ? back.SetJSON(json) : back.SetXML(xml);
    EXPECT_EQ(back.Id(), d.Id()) << as_json;
    EXPECT_EQ(back.Priority(), 4) << as_json;
    ASSERT_EQ(back.FieldCount(), 1) << as_json;
    EXPECT_EQ(u8(back.Fields()[0].ExtField), "Betrag");
    EXPECT_EQ(back.OriginLocation(), TvxDocumentOrigin::vxDO_Unknown);
  }
  TvxDocument bad;
  // The two setters treat bad text differently: the XML one returns quietly, the JSON one lets the
  // exception through.
  bad.SetXML("not a document");  // the loader's result is not reported
  EXPECT_EQ(bad.OriginLocation(), TvxDocumentOrigin::vxDO_Unknown);
  EXPECT_THROW(bad.SetJSON("not a document"), Exception);
}

}  // namespace
