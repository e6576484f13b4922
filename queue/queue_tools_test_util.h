// Test support for TvxQueueTools (tests only): an installed layout in a temp
// folder, a tools object whose BlobTempPath is a folder of the test, and a
// full sample record (ids, options, fields with alternatives, a table and
// two blobs) that the exchange-format tests write and read back.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "foundation/vx_types.h"
#include "platform/datetime/date_time.h"
#include "platform/text/text_convert.h"
#include "queue/vx_queue_tools.h"
#include "runtime/installed_layout_test_util.h"
#include "testing/basic_test_util.h"

// Gives a test its own installation and tools object, plus two work folders below the
// installation's base folder.
class QueueToolsTest : public InstalledLayoutTest {
 protected:
  // The layout has to be installed before the tools object exists, since its constructor asks for
  // the blob and temp paths and creates those folders.
  void SetUp() override {
    InstalledLayoutTest::SetUp();
    install(u"Provider=SQLite;Data Source=data/system.db", false);
    tools_ = std::make_unique<TvxQueueTools>();
    blob_temp_ = base_ + "/blobtemp/";
    work_ = base_ + "/work/";
    std::filesystem::create_directories(blob_temp_);
    std::filesystem::create_directories(work_);
    // Set after construction, because the constructor fills BlobTempPath itself and would
    // overwrite an earlier value.
    tools_->BlobTempPath = vx::utf8_to_utf16(blob_temp_);
  }
  void TearDown() override {
    // The tools object goes first, while the installation it was built on is still there.
    tools_.reset();
    InstalledLayoutTest::TearDown();
  }

  static std::u16string w(const std::string& utf8) { return vx::utf8_to_utf16(utf8); }

  // Every part of the format filled: options, two fields (one with two
  // alternatives), a 2 x 3 table with an empty cell, a blob with data and
  // a blob with a reference id only.
  static TDocumentQueueRecord sample_record() {
    TDocumentQueueRecord r;
    r.Id = "0123456789ABCDEF0123456789ABCDEF";
    r.StackId = "5TACK";
    r.Version = 1;
    r.State = vxQS_Warning;
    r.Task = vxQT_Dreva;
    // Carries 250 milliseconds, unlike the other two dates, so a format that drops fractions shows
    // up here.
    r.CreationDate = EncodeDateTime(2024, 3, 5, 12, 30, 15, 250);
    r.ChangeDate = EncodeDateTime(2024, 3, 6, 8, 0, 0, 0);
    r.RetryDate = EncodeDateTime(2024, 3, 7, 9, 15, 0, 0);
    r.CheckSum = "C0FFEE";
    r.Priority = 4;
    r.UserName = u"anna@example.org";
    r.Client = u"scan01";
    r.Application = u"Scanner";
    r.Origin = u"hot folder";
    r.Project = u"Rechnungen";
    r.Destination = u"archive";
    r.ExportTitle = u"Title";
    r.ExportService = u"svc";
    r.EngineBuffer = u"engine";
    r.ScriptBuffer = u"script";
    r.ConvertScheme = u"conv";
    r.ScriptScheme = u"pre";
    r.PostScriptScheme = u"post";
    r.ExportScheme = u"export";
    r.Language = "de";
    r.Subject = u"Grüße";
    r.Messages = u"first\r\nsecond";
    // Deliberately not the number of blobs below: a reader that counted the list would return 2
    // instead of 7.
    r.BlobCount = 7;

    TvxMetaField number;
    number.IntField = u"Total";
    number.ExtField = u"Betrag";
    number.VarType = varDouble;
    // The typed value and its text are separate fields, 1234.5 and "1234.50", and both have to
    // agree with VarType.
    number.VarValue = Variant(1234.5);
    number.Value = u"1234.50";
    number.Confidence = 87.5;
    number.Page = 2;
    number.Zone = TvxTypes::StrToFloatRectLTWH(u"10,20,30,40");
    TvxAlternativeValue alt1;
    alt1.VarType = varDouble;
    alt1.VarValue = Variant(1234.0);
    alt1.Value = u"1234.00";
    alt1.Confidence = 50;
    TvxAlternativeValue alt2;
    alt2.VarType = varOleStr;
    alt2.VarValue = Variant(u"1.234,5");
    alt2.Value = u"1.234,5";
    alt2.Confidence = 100;
    // The two alternatives differ in type, a number and a text, so a type has to be kept per
    // alternative and not taken from the field.
    number.Alternatives = {alt1, alt2};
    TvxMetaField text;
    text.IntField = u"Name";
    text.ExtField = u"Name";
    text.VarType = varOleStr;
    // A line break and the characters <, & and > need escaping in XML and must come back
    // unchanged.
    text.VarValue = Variant(u"Zeile 1\r\nZeile 2 <&>");
    text.Value = u"Zeile 1\r\nZeile 2 <&>";
    text.Confidence = 100;
    r.MetaData = {number, text};

    r.MetaTableData.Header = {
        {u"Pos", u"Position", varInt64}, {u"Art", u"Artikel", varOleStr}, {u"Preis", u"Price", varDouble}};
    // Row 0 has confidence 100, page 0 and a price of 0.5; row 1 has 87.5, page 1 and no price.
    for (int i = 0; i < 2; ++i) {
      TvxMetaTableDataRow row;
      row.Confidence = i == 0 ? 100 : 87.5;
      row.Page = i;
      row.Columns.resize(3);
      // Cells start as Null with full confidence, so a cell not assigned below counts as empty.
      for (auto& cell : row.Columns) {
        cell.Value = Variant::Null();
        cell.Confidence = 100;
      }
      row.Columns[0].Value = Variant(int64_t{i + 1});
      row.Columns[1].Value = Variant(i == 0 ? u"Schraube" : u"Mutter");
      row.Columns[1].Confidence = 42.25;
      if (i == 0) row.Columns[2].Value = Variant(0.5);
      r.MetaTableData.Rows.push_back(row);
    }

    TvxBlob data_blob;
    data_blob.Id = "B1";
    data_blob.BlobName = u"scan.pdf";
    data_blob.MimeType = u"application/pdf";
    data_blob.Extension = u".pdf";
    data_blob.DocType = u"INVOICE";
    // The length is given because the text holds a zero byte, where a plain C string would end: 8
    // characters, 3 control or high bytes and 7 more make 18.
    data_blob.BlobData = std::string("%PDF-1.4\0\x01\xFF binary", 18);
    data_blob.BlobSize = 18;
    data_blob.BlobDate = EncodeDateTime(2024, 3, 5, 12, 0, 0, 0);
    data_blob.PageCount = 3;
    TvxBlob ref_blob;
    ref_blob.Id = "B2";
    ref_blob.BlobName = u"page.tif";
    ref_blob.MimeType = u"image/tiff";
    ref_blob.Extension = u".tif";
    // The reference stands in for the content, so BlobData stays empty while the sizes are still
    // set. BlobSize and DataSize differ, which shows up a mix-up of the two.
    ref_blob.BlobRefId = "4711";
    ref_blob.BlobSize = 99;
    ref_blob.Encryption = vxCM_AES256;
    ref_blob.DataSize = 112;
    r.Blobs = {data_blob, ref_blob};
    return r;
  }

  std::unique_ptr<TvxQueueTools> tools_;
  std::string blob_temp_;
  std::string work_;
};
