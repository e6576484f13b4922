// Document files with their archive, and the document and blob lists.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "foundation/zip_reader.h"
#include "queue/queue_tools_test_util.h"

namespace {

using vx::test::u8;
using DocumentFiles = QueueToolsTest;

TEST_F(DocumentFiles, SaveWritesTheFileAndTheArchiveBesideIt) {
  struct Case {
    std::string name;
    std::string archive;
  } cases[] = {{"new/folder/doc", "new/folder/doc.zip"}, {"doc.xml", "doc.zip"}};
  for (const Case& c : cases) {
    TDocumentQueueRecord r = sample_record();
    std::u16string file = w(work_ + c.name);
    ASSERT_TRUE(tools_->SaveDocumentXML(file, true, r, true)) << u8(tools_->Message);
    std::string xml;
    TDocumentQueueRecord again = sample_record();
    ASSERT_TRUE(tools_->CreateDocumentXML(again, xml, true));
    EXPECT_EQ(vx::test::read_file(work_ + c.name), xml) << c.name;
    vx::ZipReader zip(w(work_ + c.archive));
    ASSERT_EQ(zip.count(), 1);
    EXPECT_EQ(zip.name(0), std::filesystem::path(c.name).filename().string());
    uint64_t budget = 1 << 20;
    EXPECT_EQ(zip.extract(zip.name(0), budget), xml);
    EXPECT_EQ(tools_->Message, u"");
  }
}

TEST_F(DocumentFiles, NothingIsWrittenForARecordThatCannotBeWritten) {
  TDocumentQueueRecord r;
  r.Blobs.resize(1);
  r.Blobs[0].BlobLink = w(work_ + "missing.tif");
  std::u16string file = w(work_ + "doc.xml");
  EXPECT_FALSE(tools_->SaveDocumentXML(file, true, r, false));
  EXPECT_EQ(u8(tools_->Message).rfind("error creating document xml (blob stream exception of file ", 0), 0u);
  EXPECT_FALSE(std::filesystem::exists(work_ + "doc.xml"));
  EXPECT_FALSE(std::filesystem::exists(work_ + "doc.zip"));

  std::filesystem::create_directories(work_ + "dir.xml");
  TDocumentQueueRecord plain;
  file = w(work_ + "dir.xml");
  EXPECT_FALSE(tools_->SaveDocumentXML(file, false, plain, false));
  EXPECT_EQ(u8(tools_->Message), "error creating document xml file (streaming to file " + work_ + "dir.xml failed)");
}

TEST_F(DocumentFiles, Lists) {
  TDocumentQueueRecords none;
  TvxBlobs no_blobs;
  std::string xml;
  ASSERT_TRUE(tools_->CreateDocumentListXML(none, xml));
  EXPECT_EQ(xml, "<?xml version=\"1.0\" encoding=\"UTF-8\"?><vxDocuments/>");
  ASSERT_TRUE(tools_->CreateBlobListXML(no_blobs, xml));
  EXPECT_EQ(xml, "<?xml version=\"1.0\" encoding=\"UTF-8\"?><vxBlobs/>");

  TDocumentQueueRecords records = {sample_record()};
  records[0].BlobCount = 0;
  records[0].Subject = u"a\x01z";
  ASSERT_TRUE(tools_->CreateDocumentListXML(records, xml));
  EXPECT_EQ(xml,
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><vxDocuments><Document Id=\"0123456789ABCDEF0123456789ABCDEF\" "
            "Date=\"000B4686h02AEE0D2h\" Blobs=\"0\"><Subject>a z</Subject><Messages>first\r\nsecond</Messages>"
            "</Document></vxDocuments>");

  TvxBlobs blobs = sample_record().Blobs;
  blobs[0].TackId = "T";
  blobs[0].SortId = 2;
  blobs[0].State = vxQS_Idle;
  ASSERT_TRUE(tools_->CreateBlobListXML(blobs, xml));
  EXPECT_EQ(xml,
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><vxBlobs>"
            "<Blob Id=\"\" TackId=\"T\" SortId=\"2\" Extension=\".pdf\" DocType=\"INVOICE\" "
            "MimeType=\"application/pdf\" Size=\"18\" Date=\"000B4686h02932E00h\" State=\"IDLE\">scan.pdf</Blob>"
            "<Blob Id=\"4711\" TackId=\"\" SortId=\"0\" Extension=\".tif\" DocType=\"\" MimeType=\"image/tiff\" "
            "Size=\"99\" Date=\"000A955Ah00000000h\" State=\"IMPORT\">page.tif</Blob></vxBlobs>");
}

}  // namespace
