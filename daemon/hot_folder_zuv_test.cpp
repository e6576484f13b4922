// ZUV exports in a hot folder, on SQLite: the import with the folder's
// settings, the grid as the record's table, the documents and the export's
// folder deleted afterwards; exports whose paths leave their folder or the
// allowed folders, or whose typed values do not read, become ".error"
// while the later files are imported; a claimed export left by an ended
// run is settled by the recovery through its relative paths and folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "daemon/hot_folder_claim.h"
#include "daemon/hot_folder_import.h"
#include "daemon/hot_folder_test_util.h"
#include "platform/text/text_convert.h"
#include "queue/queue_record_fill.h"
#include "queue/vx_queue_manager.h"

namespace {

using vx::utf16_to_utf8;
using vx::utf8_to_utf16;

class HotFolderZUVTest : public vx::test::HotFolderTest {};

TEST_P(HotFolderZUVTest, AnExportIsImportedWithTheFolderSettingsAndItsFolderGoes) {
  TvxKESPHotFolder& f = folder();
  f.OverwriteXMLCfg = false;  // a ZUV export takes the folder's settings all the same
  f.QueueTask = vxQT_Export;
  f.ExportService = u"ZuvService";
  f.ExportScheme = u"ZuvScheme";
  f.PreScriptScheme = u"Pre";
  f.PostScriptScheme = u"Post";
  f.Destination = u"/out/";
  f.Project = u"Invoices";
  f.Subject = u"Invoice";
  f.Priority = 3;
  put("exp1.xml", zuv_export({"DocNo=R-1", "Amount=@125",
                              "Positions=[{&quot;a&quot;:1,&quot;b&quot;:&quot;x&quot;},{&quot;a&quot;:2}]"},
                             {"exp1/invoice.pdf"}));
  put("exp1/invoice.pdf", "pdf of the invoice");
  ScanHotFolders(*context_);

  const std::vector<std::string> ids = queued_ids();
  ASSERT_EQ(ids.size(), 1u) << testing::PrintToString(lines());
  EXPECT_EQ(ids[0].size(), 32u);
  EXPECT_EQ(count("document successfully uploaded with id " + ids[0]), 1);
  EXPECT_TRUE(entries().empty()) << testing::PrintToString(entries());
  const TDocumentQueueRecord r = queued(ids[0]);
  EXPECT_EQ(r.Application, u"HotApp");
  EXPECT_EQ(r.ExportService, u"ZuvService");
  EXPECT_EQ(r.ExportScheme, u"ZuvScheme");
  EXPECT_EQ(r.ScriptScheme, u"Pre");
  EXPECT_EQ(r.PostScriptScheme, u"Post");
  EXPECT_EQ(r.Destination, u"/out/");
  EXPECT_EQ(r.Project, u"Invoices");
  EXPECT_EQ(r.Subject, u"Invoice");
  EXPECT_EQ(r.Priority, 3);
  EXPECT_EQ(r.State, vxQS_Idle);
  ASSERT_EQ(r.Blobs.size(), 1u);
  EXPECT_EQ(blob_bytes(r.Blobs[0]), "pdf of the invoice");
  ASSERT_EQ(r.MetaData.size(), 2u);  // the table field fills the table only
  ASSERT_EQ(r.MetaTableData.Header.size(), 2u);
  EXPECT_EQ(r.MetaTableData.Header[1].Name, u"b");
  EXPECT_EQ(r.MetaTableData.Rows.size(), 2u);
}

TEST_P(HotFolderZUVTest, TheExportFolderStaysWhileItHoldsFilesTheExportDidNotName) {
  put("exp2.xml", zuv_export({"DocNo=R-2"}, {"exp2/invoice.pdf"}));
  put("exp2/invoice.pdf", "pdf");
  put("exp2/other.txt", "not named by the export");
  ScanHotFolders(*context_);
  EXPECT_EQ(queued_ids().size(), 1u);
  EXPECT_EQ(entries(), std::vector<std::string>{"exp2/"});
  EXPECT_EQ(entries(hot_ + "exp2/"), std::vector<std::string>{"other.txt"});
}

// Paths that leave the export's folder or the allowed folders, and a typed
// value that is no date, make the file ".error"; the files after them are
// still imported, and a path below an allowed folder is accepted.
TEST_P(HotFolderZUVTest, RefusedExportsBecomeErrorFilesAndTheScanGoesOn) {
  const std::string outside = base_ + "/outside/";
  const std::string allowed = base_ + "/allowed/";
  std::filesystem::create_directories(outside);
  std::filesystem::create_directories(allowed);
  ASSERT_TRUE(vx::test::write_file(base_ + "/x.pdf", "secret"));
  ASSERT_TRUE(vx::test::write_file(outside + "o.pdf", "secret"));
  ASSERT_TRUE(vx::test::write_file(allowed + "in.pdf", "allowed"));
  folder().AllowedPaths = utf8_to_utf16(allowed);
  put("a1.xml", zuv_export({"DocNo=1"}, {"../x.pdf"}));
  put("a2.xml", zuv_export({"DocNo=2"}, {outside + "o.pdf"}));
  put("a3.xml", zuv_export({"Date=@12345678"}, {}));
  put("b1.xml", zuv_export({"DocNo=4"}, {allowed + "in.pdf"}));
  ScanHotFolders(*context_);

  EXPECT_EQ(count_prefix("loading document xml exception (document path not allowed ("), 2)
      << testing::PrintToString(lines());
  EXPECT_EQ(count_prefix("loading document xml exception ("), 3);
  EXPECT_EQ(entries(), (std::vector<std::string>{"a1.xml.error", "a2.xml.error", "a3.xml.error"}));
  const std::vector<std::string> ids = queued_ids();
  ASSERT_EQ(ids.size(), 1u);
  EXPECT_EQ(blob_bytes(queued(ids[0]).Blobs.at(0)), "allowed");
  EXPECT_TRUE(std::filesystem::exists(base_ + "/x.pdf"));
  EXPECT_TRUE(std::filesystem::exists(outside + "o.pdf"));
  EXPECT_EQ(context_->HotFolderUploads, 1);
}

// A claimed export whose record exists: the recovery reads its relative
// document paths from the claimed file and removes them and the folder
// named after its original name. One whose record does not exist goes
// back and is imported with its documents.
TEST_P(HotFolderZUVTest, AClaimedExportIsSettledThroughItsRelativePathsAndFolder) {
  TDocumentQueueRecord record;
  InitQueueRecord(record);
  const std::string id = record.Id.str();
  record.State = vxQS_Idle;
  record.Task = vxQT_Export;
  TvxQueueManager manager;
  ASSERT_TRUE(manager.CreateQueueRecord(record, vxBD_FileSystem, vxTM_Copy, u"TEST")) << utf16_to_utf8(manager.Message);
  put("~vximport-" + id + "-done.xml", zuv_export({"DocNo=1"}, {"done/invoice.pdf"}));
  put("done/invoice.pdf", "pdf");
  put("~vximport-00000000000000000000000000000B02-redo.xml", zuv_export({"DocNo=2"}, {"redo/invoice.pdf"}));
  put("redo/invoice.pdf", "pdf");

  RecoverClaimedHotFolderFiles(*context_);
  EXPECT_EQ(entries(), (std::vector<std::string>{"redo.xml", "redo/"}));
  ScanHotFolders(*context_);
  EXPECT_TRUE(entries().empty()) << testing::PrintToString(entries());
  EXPECT_EQ(queued_ids().size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Engines, HotFolderZUVTest, ::testing::Values(vx::DbEngine::sqlite), vx::test::engine_name);

}  // namespace
