#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "daemon/zuv_tools.h"
#include "platform/datetime/date_time.h"
#include "platform/rtl/exception.h"
#include "platform/text/text_convert.h"
#include "queue/document_limits.h"
#include "testing/file_test_util.h"
#include "testing/temp_dir_test_util.h"
#include "testing/utf16_test_util.h"

namespace {

using vx::test::u8;

using vx::test::u16;

// An export file: the file element with its id and type around `body`.
std::string export_xml(const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<FILES>\n<file id=\"F-17\" type=\"invoice\">\n" + body +
         "</file>\n</FILES>\n";
}

std::string field(const std::string& name, const std::string& value) {
  return "<field name=\"" + name + "\">" + value + "</field>\n";
}

std::string document(const std::string& path) { return "<document>" + path + "</document>\n"; }

class ZUVReaderTest : public ::testing::Test {
 protected:
  // Writes the export as doc1.xml into the temp folder and reads it.
  bool load(const std::string& body, const std::u16string& gen_table_field = u"") {
    EXPECT_TRUE(vx::test::write_file(dir_ / "doc1.xml", export_xml(body)));
    return tools_.LoadZUVXML(u16(dir_ / "doc1.xml"), gen_table_field);
  }
  std::u16string path(const std::string& name) const { return u16(dir_ / name); }

  vx::test::TempDir dir_;
  TvxZUVTools tools_;
};

TEST_F(ZUVReaderTest, ReadsIdTypeFieldsAndDocumentsInOrder) {
  ASSERT_TRUE(load(field("Number", "  R-1  ") + "<FIELD name=\"Upper\">u</FIELD>\n<Document>invoice.pdf</Document>\n" +
                   "<other>ignored</other>\n" + document("sub\\page 1.tif") + field("Empty", "")))
      << u8(tools_.Message);
  EXPECT_EQ(u8(tools_.SourceXML), dir_ / "doc1.xml");
  EXPECT_EQ(u8(tools_.ZUVFileId), "F-17");
  EXPECT_EQ(u8(tools_.ZUVFileType), "invoice");
  ASSERT_EQ(tools_.Fields.size(), 3u);
  EXPECT_EQ(u8(tools_.Fields[0].NodeName), "Number");
  EXPECT_EQ(u8(tools_.Fields[0].Value), "R-1");
  EXPECT_EQ(u8(tools_.Fields[1].NodeName), "Upper");
  EXPECT_EQ(u8(tools_.Fields[2].Value), "");
  EXPECT_FALSE(tools_.Fields[0].Changed);
  // Relative paths are taken against the export's folder, "\" as a separator.
  ASSERT_EQ(tools_.Blobs.size(), 2u);
  EXPECT_EQ(u8(tools_.Blobs[0].FileName), dir_ / "invoice.pdf");
  EXPECT_EQ(u8(tools_.Blobs[1].FileName), dir_ / "sub/page 1.tif");
  EXPECT_TRUE(tools_.Blobs[0].BlobName.empty());
  EXPECT_TRUE(tools_.Blobs[0].OrgFile.empty());
  EXPECT_EQ(tools_.GetFieldValue(u"number", u"-"), u"R-1");
  EXPECT_EQ(tools_.GetFieldValue(u"missing", u"-"), u"-");
  EXPECT_EQ(tools_.GetBlobByExtension(u"TIF"), path("sub/page 1.tif"));
  EXPECT_EQ(tools_.GetBlobByExtension(u".Pdf"), path("invoice.pdf"));
  EXPECT_EQ(tools_.GetBlobByExtension(u"doc"), u"");
}

TEST_F(ZUVReaderTest, BareLineFeedsBecomeCrLfUnlessTheValueHoldsOne) {
  ASSERT_TRUE(load(field("Bare", "a\nb\nc") + field("Mixed", "a&#13;&#10;b\nc") + field("Crlf", "a\r\nb")));
  ASSERT_EQ(tools_.Fields.size(), 3u);
  EXPECT_EQ(tools_.Fields[0].Value, u"a\r\nb\r\nc");
  EXPECT_EQ(tools_.Fields[1].Value, u"a\r\nb\nc");
  // The parser reads a CR LF written as it is as LF, so it is taken as bare.
  EXPECT_EQ(tools_.Fields[2].Value, u"a\r\nb");
}

TEST_F(ZUVReaderTest, ReadsAnExportDeclaredInIso88591) {
  const std::string latin1 = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><FILES><file id=\"1\" type=\"t\">" +
                             field("Name",
                                   "M\xFCller \xA7 Gr\xFC\xDF"
                                   "e") +
                             "</file></FILES>";
  ASSERT_TRUE(vx::test::write_file(dir_ / "latin1.xml", latin1));
  ASSERT_TRUE(tools_.LoadZUVXML(path("latin1.xml"), u"")) << u8(tools_.Message);
  ASSERT_EQ(tools_.Fields.size(), 1u);
  EXPECT_EQ(u8(tools_.Fields[0].Value), "Müller § Grüße");
}

TEST_F(ZUVReaderTest, ExportsThatCannotBeReadFailWithTheReason) {
  EXPECT_FALSE(tools_.LoadZUVXML(path("missing.xml"), u""));
  EXPECT_NE(u8(tools_.Message).find("missing.xml"), std::string::npos) << u8(tools_.Message);

  for (const char* text : {"<FILES><file>", "<FILES/><FILES/>", "<FILES><file>\xC3(</file></FILES>"}) {
    ASSERT_TRUE(vx::test::write_file(dir_ / "broken.xml", text));
    EXPECT_FALSE(tools_.LoadZUVXML(path("broken.xml"), u"")) << text;
    EXPECT_NE(u8(tools_.Message).find(" at offset "), std::string::npos) << u8(tools_.Message);
  }

  ASSERT_TRUE(vx::test::write_file(dir_ / "nofile.xml", "<FILES><files/></FILES>"));
  EXPECT_FALSE(tools_.LoadZUVXML(path("nofile.xml"), u""));
  EXPECT_EQ(u8(tools_.Message), "the export holds no file element");

  // Entities of a document type are never expanded.
  ASSERT_TRUE(vx::test::write_file(
      dir_ / "dtd.xml",
      "<!DOCTYPE FILES [<!ENTITY x SYSTEM \"/etc/passwd\">]><FILES><file>" + field("A", "&x;") + "</file></FILES>"));
  EXPECT_FALSE(tools_.LoadZUVXML(path("dtd.xml"), u""));
}

// Each document of an export becomes a blob file of the queue: an export
// naming more than the document readers' cap is refused as it is read.
TEST_F(ZUVReaderTest, MoreDocumentsThanTheBlobCapAreRefused) {
  vx::ProcessSetting<vx::DocumentLimits>::Scoped low(vx::document_limits_setting(), vx::DocumentLimits{3});
  EXPECT_FALSE(load(document("a.pdf") + document("a.pdf") + document("a.pdf") + document("a.pdf")));
  EXPECT_EQ(u8(tools_.Message), "a document of 4 blobs, above the limit of 3 blobs per document");
  EXPECT_TRUE(load(document("a.pdf") + document("a.pdf") + document("a.pdf"))) << u8(tools_.Message);
  EXPECT_EQ(tools_.Blobs.size(), 3u);
}

// @ values are typed by their text: shorter than eight characters an
// integer, eight or more a time stamp, with "." a real.
TEST_F(ZUVReaderTest, QueueRecordTypesAtValuesAndKeepsOthersAsText) {
  ASSERT_TRUE(load(field("Int", "@125") + field("Stamp", "@20240131235959") + field("Day", "@20240131") +
                   field("Real", "@12.5") + field("Text", "12.5") + field("Negative", "@-42")));
  const TDocumentQueueRecord record = tools_.GetDocumentQueueRecord();
  struct Case {
    const char* name;
    uint16_t var_type;
    Variant value;
  };
  const Case cases[] = {
      {"Int", 3, Variant(int32_t{125})},
      {"Stamp", 7, Variant::FromDate(EncodeDateTime(2024, 1, 31, 23, 59, 59, 0))},
      {"Day", 7, Variant::FromDate(EncodeDate(2024, 1, 31))},
      {"Real", 4, Variant(12.5)},
      {"Text", 8, Variant()},
      {"Negative", 3, Variant(int32_t{-42})},
  };
  ASSERT_EQ(record.MetaData.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const TvxMetaField& meta = record.MetaData[i];
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(u8(meta.IntField), cases[i].name);
    EXPECT_EQ(meta.VarType, cases[i].var_type);
    EXPECT_EQ(meta.Confidence, 100);
    EXPECT_EQ(meta.Page, 0);
    if (cases[i].var_type == 8) {
      EXPECT_EQ(u8(meta.Value), "12.5");
    } else {
      EXPECT_EQ(meta.VarValue.VarType(), cases[i].value.VarType());
      EXPECT_EQ(meta.VarValue.to_double(), cases[i].value.to_double());
    }
  }
}

TEST_F(ZUVReaderTest, QueueRecordIsAnIdleExportOfTheImporterWithTheDocumentFiles) {
  ASSERT_TRUE(vx::test::write_file(dir_ / "invoice.pdf", "%PDF-1.4"));
  ASSERT_TRUE(load(document("invoice.pdf") + field("A", "x")));
  const TDocumentQueueRecord record = tools_.GetDocumentQueueRecord();
  EXPECT_EQ(u8(record.Application), "velmo ZUV Documents Importer");
  EXPECT_EQ(record.Task, vxQT_Export);
  EXPECT_EQ(record.State, vxQS_Idle);
  EXPECT_EQ(record.Id.size(), 32u);
  ASSERT_EQ(record.Blobs.size(), 1u);
  EXPECT_EQ(u8(record.Blobs[0].BlobLink), dir_ / "invoice.pdf");
  EXPECT_EQ(u8(record.Blobs[0].BlobName), "invoice.pdf");
  EXPECT_EQ(record.Blobs[0].BlobSize, 8);
  EXPECT_TRUE(record.Blobs[0].BlobData.empty());
  EXPECT_TRUE(record.MetaTableData.Header.empty());
  EXPECT_TRUE(record.MetaTableData.Rows.empty());
}

// A value that reads as no date ends the record with the conversion error;
// the caller decides what becomes of the file.
TEST_F(ZUVReaderTest, QueueRecordRaisesForAnAtValueThatIsNoDate) {
  ASSERT_TRUE(load(field("Bad", "@12345678")));
  EXPECT_THROW(tools_.GetDocumentQueueRecord(), EConvertError);
}

TEST_F(ZUVReaderTest, TableFieldsFillTheGridAndStayInFieldsOnlyWhenIncluded) {
  const std::string json = "[{&quot;a&quot;:1,&quot;b&quot;:&quot;x&quot;},{&quot;a&quot;:2}]";
  tools_.IncludeTableField = false;
  ASSERT_TRUE(load(field("Head", "h") + field("Positions", json)));
  ASSERT_EQ(tools_.Fields.size(), 1u);
  EXPECT_EQ(u8(tools_.Fields[0].NodeName), "Head");
  ASSERT_EQ(tools_.GetGridRowCount(), 2);

  const TDocumentQueueRecord record = tools_.GetDocumentQueueRecord();
  ASSERT_EQ(record.MetaData.size(), 1u);
  const TvxMetaTableData& table = record.MetaTableData;
  ASSERT_EQ(table.Header.size(), 2u);
  EXPECT_EQ(u8(table.Header[0].Name), "a");
  EXPECT_EQ(u8(table.Header[0].ExtName), "a");
  EXPECT_EQ(table.Header[0].VarType, varInteger);
  EXPECT_EQ(u8(table.Header[1].Name), "b");
  EXPECT_EQ(table.Header[1].VarType, varUString);
  ASSERT_EQ(table.Rows.size(), 2u);
  ASSERT_EQ(table.Rows[0].Columns.size(), 2u);
  EXPECT_EQ(table.Rows[0].Columns[0].Value.to_int32(), 1);
  EXPECT_EQ(u8(table.Rows[0].Columns[1].Value.to_string()), "x");
  ASSERT_EQ(table.Rows[1].Columns.size(), 2u);
  EXPECT_EQ(table.Rows[1].Columns[0].Value.to_int32(), 2);
  EXPECT_TRUE(table.Rows[1].Columns[1].Value.is_empty());

  TvxZUVTools included;
  ASSERT_TRUE(included.LoadZUVXML(path("doc1.xml"), u""));
  EXPECT_EQ(included.Fields.size(), 2u);
  EXPECT_EQ(included.GetGridRowCount(), 2);
}

// An HTML table counts as a table only in the field named for it (or in
// every field when none is named); a JSON table always does.
TEST_F(ZUVReaderTest, HtmlTablesCountOnlyInTheGeneratedTableField) {
  const std::string html = "&lt;TABLE&gt;&lt;tr&gt;&lt;td title=\"n\"&gt;1&lt;/td&gt;&lt;/tr&gt;&lt;/table&gt;";
  const std::string json = "[{&quot;j&quot;:1}]";
  struct Case {
    std::u16string gen_table_field;
    std::string body;
    size_t fields;
    int32_t rows;
  };
  const Case cases[] = {
      {u"", field("Grid", html), 0, 1},      {u"Grid", field("Grid", html), 0, 1},
      {u"grid", field("Grid", html), 1, 0},  {u"Other", field("Grid", html), 1, 0},
      {u"Other", field("Grid", json), 0, 1}, {u"", field("Grid", "[1,2]"), 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(u8(c.gen_table_field) + " " + c.body);
    TvxZUVTools tools;
    tools.IncludeTableField = false;
    ASSERT_TRUE(vx::test::write_file(dir_ / "t.xml", export_xml(c.body)));
    ASSERT_TRUE(tools.LoadZUVXML(path("t.xml"), c.gen_table_field));
    EXPECT_EQ(tools.Fields.size(), c.fields);
    EXPECT_EQ(tools.GetGridRowCount(), c.rows);
  }
}

TEST_F(ZUVReaderTest, ATableThatDoesNotParseLeavesItsReasonButTheExportIsRead) {
  ASSERT_TRUE(load(field("T", "[{&quot;a&quot;:") + field("B", "b")));
  EXPECT_EQ(tools_.Fields.size(), 2u);
  EXPECT_EQ(u8(tools_.Message).rfind("grid parser exception (", 0), 0u) << u8(tools_.Message);
}

// Document paths: relative ones stay below the export's folder, absolute
// ones below an allowed folder, both after links and ".." are resolved.
class ZUVDocumentPathTest : public ZUVReaderTest {
 protected:
  void SetUp() override {
    ASSERT_EQ(::mkdir((dir_ / "sub").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((allowed_ / "in").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((allowed_.path() + "X").c_str(), 0700), 0);
    ASSERT_TRUE(vx::test::write_file(allowed_ / "in/a.pdf", "a"));
    ASSERT_TRUE(vx::test::write_file(outside_ / "secret.pdf", "s"));
    ASSERT_EQ(::symlink((outside_ / "secret.pdf").c_str(), (dir_ / "link.pdf").c_str()), 0);
    ASSERT_EQ(::symlink(outside_.path().c_str(), (dir_ / "linkdir").c_str()), 0);
    ASSERT_EQ(::symlink((allowed_ / "in").c_str(), (dir_ / "sub/inner").c_str()), 0);
  }
  void TearDown() override { ::rmdir((allowed_.path() + "X").c_str()); }

  vx::test::TempDir allowed_;
  vx::test::TempDir outside_;
};

TEST_F(ZUVDocumentPathTest, RefusesPathsOutsideTheExportFolderAndTheAllowedFolders) {
  tools_.AllowedPaths = u16(" " + allowed_.path() + " , /nonexistent-vx-folder");
  const std::string refused[] = {
      "../x.pdf",
      "sub/../../x.pdf",
      "sub\\..\\..\\x.pdf",
      "sub/missing/../../../x.pdf",
      ".",
      "sub/..",
      "link.pdf",
      "linkdir/secret.pdf",
      "sub/inner/a.pdf",
      outside_ / "secret.pdf",
      allowed_.path(),
      allowed_.path() + "X/a.pdf",
      allowed_ / "in/../../x.pdf",
      "/etc/passwd",
      "C:\\exp\\invoice.pdf",
      "\\\\share\\f.pdf",
      "",
  };
  for (const std::string& path : refused) {
    SCOPED_TRACE(path);
    EXPECT_FALSE(load(document("invoice.pdf") + document(path)));
    EXPECT_EQ(u8(tools_.Message), "document path not allowed (" + path + ")");
  }
}

TEST_F(ZUVDocumentPathTest, AcceptsAbsolutePathsBelowAnAllowedFolder) {
  tools_.AllowedPaths = u16("/nonexistent-vx-folder, " + allowed_.path() + "/");
  ASSERT_TRUE(load(document(allowed_ / "in/a.pdf") + document(allowed_ / "in/./later.pdf") +
                   document("\\" + (allowed_ / "in\\a.pdf").substr(1))))
      << u8(tools_.Message);
  ASSERT_EQ(tools_.Blobs.size(), 3u);
  EXPECT_EQ(u8(tools_.Blobs[0].FileName), allowed_ / "in/a.pdf");
  // A file that does not exist yet is judged by its folder.
  EXPECT_EQ(u8(tools_.Blobs[1].FileName), allowed_ / "in/later.pdf");
  EXPECT_EQ(u8(tools_.Blobs[2].FileName), allowed_ / "in/a.pdf");

  // Without allowed folders no absolute path is taken.
  tools_.AllowedPaths.clear();
  EXPECT_FALSE(load(document(allowed_ / "in/a.pdf")));
}

TEST_F(ZUVDocumentPathTest, LinksThatStayInsideTheExportFolderAreFollowed) {
  ASSERT_TRUE(vx::test::write_file(dir_ / "sub/real.pdf", "r"));
  ASSERT_EQ(::symlink("sub/real.pdf", (dir_ / "alias.pdf").c_str()), 0);
  ASSERT_TRUE(load(document("alias.pdf") + document("sub/../invoice.pdf"))) << u8(tools_.Message);
  ASSERT_EQ(tools_.Blobs.size(), 2u);
  EXPECT_EQ(u8(tools_.Blobs[0].FileName), dir_ / "sub/real.pdf");
  EXPECT_EQ(u8(tools_.Blobs[1].FileName), dir_ / "invoice.pdf");
}

}  // namespace
