// The hot-folder scan on SQLite: detection of the two file kinds, rejected
// files with their free ".error" names, the import with its settings,
// backups and deletions, the counters and lines of a scan, a file another
// process holds open, a refresh that cuts the scan short, and the thread's
// schedule.
#include "daemon/hot_folder_import.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "daemon/daemon_context_test_util.h"
#include "daemon/daemon_threads.h"
#include "daemon/hot_folder_test_util.h"
#include "foundation/vx_files.h"
#include "platform/datetime/clock.h"
#include "platform/process/child_process.h"
#include "platform/sysutils/date_time_format.h"

namespace {

using namespace std::chrono_literals;
using vx::utf16_to_utf8;
using vx::utf8_to_utf16;
using vx::test::eventually;

class HotFolderImportTest : public vx::test::HotFolderTest {
 protected:
  std::u16string path(const std::string& name) const { return utf8_to_utf16(hot_ + name); }
};

TEST_P(HotFolderImportTest, DetectsTheKindFromTheFirst500BytesInAnyCase) {
  const std::string comment = "<!--" + std::string(520, 'c') + "-->";
  struct Case {
    const char* name;
    std::string bytes;
    int32_t kind;
  } cases[] = {
      {"document", document_xml("A", {}), kHotFolderDocumentXml},
      {"document, root in lower case", "<?xml version=\"1.0\"?><vxdocument Id=\"A\"/>", kHotFolderDocumentXml},
      {"zuv export", zuv_export({}, {}), kHotFolderZUVExport},
      {"zuv export, upper case", "<FILES><FILE/></FILES>", kHotFolderZUVExport},
      {"both: the document wins", "<files><vxDocument/></files>", kHotFolderDocumentXml},
      {"zuv root beyond 500 bytes", "<?xml version=\"1.0\"?>" + comment + "<files><file id=\"1\"/></files>", 0},
      {"neither", "%PDF-1.4", 0},
      {"empty", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    put("probe.xml", c.bytes);
    EXPECT_EQ(DetectHotFolderFileType(path("probe.xml")), c.kind);
  }
  EXPECT_EQ(DetectHotFolderFileType(path("missing.xml")), 0);
}

TEST_P(HotFolderImportTest, ImportsEachFileWithItsBlobAndDeletesWhatItTook) {
  put("a.xml", document_xml("DOCA", {"DocNo=A-1"}, {"a.pdf"}));
  put("a.pdf", "pdf of a");
  put("b.xml", document_xml("DOCB", {"DocNo=B-1"}, {"b.pdf"}));
  put("b.pdf", "pdf of b");
  put("readme.txt", "not matched by the mask");
  ScanHotFolders(*context_);

  EXPECT_EQ(queued_ids(), (std::vector<std::string>{"DOCA", "DOCB"}));
  EXPECT_EQ(entries(), std::vector<std::string>{"readme.txt"});
  EXPECT_EQ(context_->HotFolderUploads, 2);
  const std::vector<std::string> expected = {
      "checking hot folder Hot with path " + hot_ + "*.xml",
      "uploading 2 files for job Hot",
      "uploading " + hot_ + "a.xml",
      "document successfully uploaded with id DOCA",
      "uploading " + hot_ + "b.xml",
      "document successfully uploaded with id DOCB",
      "2 files successfully uploaded",
  };
  EXPECT_EQ(lines(), expected);
  const TDocumentQueueRecord a = queued("DOCA");
  ASSERT_EQ(a.Blobs.size(), 1u);
  EXPECT_EQ(blob_bytes(a.Blobs[0]), "pdf of a");

  clear_log();
  put("c.xml", document_xml("DOCC", {}));
  ScanHotFolders(*context_);
  EXPECT_EQ(count("uploading 1 file for job Hot"), 1);
  EXPECT_EQ(count("1 file successfully uploaded"), 1);
  EXPECT_EQ(context_->HotFolderUploads, 3);
}

TEST_P(HotFolderImportTest, AFileNamedInUtf8OutsideTheCodePageIsImported) {
  const std::string name = "Счёт-€-中.xml";
  put(name, document_xml("DOCU", {}, {"beleg.pdf"}));
  put("beleg.pdf", "pdf");
  ScanHotFolders(*context_);
  EXPECT_EQ(queued_ids(), std::vector<std::string>{"DOCU"});
  EXPECT_TRUE(entries().empty()) << testing::PrintToString(entries());
}

// A file that cannot be read becomes name + ".error", a later one of the
// same name the next free name beside it; the scan goes on with the next
// file. A root in lower case passes the detection, but the document
// reader compares element names exactly and refuses it.
TEST_P(HotFolderImportTest, AnUnreadableFileGetsAFreeErrorNameAndTheScanGoesOn) {
  put("bad.xml", "<vxDocument><Options>");
  put("good.xml", document_xml("GOOD", {}));
  ScanHotFolders(*context_);
  EXPECT_EQ(queued_ids(), std::vector<std::string>{"GOOD"});
  ASSERT_EQ(count_prefix("loading document xml exception (error loading document xml ("), 1)
      << testing::PrintToString(lines());

  put("bad.xml", "<?xml version=\"1.0\"?><vxdocument Id=\"LOWER\"/>");
  ScanHotFolders(*context_);
  EXPECT_EQ(count("loading document xml exception (error loading document xml (node \"vxDocument\" not found))"), 1)
      << testing::PrintToString(lines());
  EXPECT_EQ(entries(), (std::vector<std::string>{"bad.xml-2.error", "bad.xml.error"}));
  EXPECT_EQ(vx::test::read_file(hot_ + "bad.xml.error"), "<vxDocument><Options>");
}

TEST_P(HotFolderImportTest, AFileOfNeitherKindStaysWithAWarningAtEveryScan) {
  const std::string long_comment = "<!--" + std::string(600, 'c') + "-->";
  put("late.xml", "<?xml version=\"1.0\"?>" + long_comment + "<files><file id=\"1\" type=\"t\"/></files>");
  ScanHotFolders(*context_);
  ScanHotFolders(*context_);
  EXPECT_EQ(count("unsupported file type"), 2);
  EXPECT_EQ(entries(), std::vector<std::string>{"late.xml"});
  EXPECT_TRUE(queued_ids().empty());
}

TEST_P(HotFolderImportTest, TheFolderSettingsReplaceTheDocumentsOnlyWhenItSaysSo) {
  const std::string options = "<Exportservice>OwnService</Exportservice><Application>OwnApp</Application>";
  const std::string table =
      "<Table><Header><Fields><Field>pos</Field></Fields></Header><Rows><Row><Col Id=\"0\">1</Col></Row></Rows>"
      "</Table>";
  struct Case {
    const char* name;
    bool overwrite;
    bool remove_metadata;
    const char* service;
    const char* application;
    size_t fields;
  } cases[] = {
      {"own settings", false, false, "OwnService", "OwnApp", 1},
      {"overwritten", true, false, "FolderService", "HotApp", 1},
      {"metadata removed", false, true, "OwnService", "OwnApp", 0},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    folder().OverwriteXMLCfg = c.overwrite;
    folder().RemoveMetaData = c.remove_metadata;
    folder().ExportService = u"FolderService";
    folder().Priority = 7;
    const std::string id = "SET" + std::to_string(++n);
    std::string xml = document_xml(id, {"DocNo=1"}, {}, options);
    xml.replace(xml.find("</Index>"), 8, table + "</Index>");
    put("s.xml", xml);
    ScanHotFolders(*context_);
    const TDocumentQueueRecord r = queued(id);
    EXPECT_EQ(utf16_to_utf8(r.ExportService), c.service);
    EXPECT_EQ(utf16_to_utf8(r.Application), c.application);
    EXPECT_EQ(r.Priority, c.overwrite ? 7 : 0);
    EXPECT_EQ(r.MetaData.size(), c.fields);
    EXPECT_EQ(r.MetaTableData.Rows.size(), c.fields);
  }
}

TEST_P(HotFolderImportTest, BackupsOfOneDayTakeFreeNamesAndHoldTheBlobs) {
  folder().BackupPath = utf8_to_utf16(base_ + "/backup/");
  for (const char* id : {"BAK1", "BAK2"}) {
    put("a.xml", document_xml(id, {}, {"scan.pdf"}));
    put("scan.pdf", std::string("pdf ") + id);
    ScanHotFolders(*context_);
  }
  EXPECT_EQ(queued_ids(), (std::vector<std::string>{"BAK1", "BAK2"}));
  const std::string day = base_ + "/backup/" + utf16_to_utf8(FormatDateTime(u"yyyy-mm-dd", Now())) + "/";
  EXPECT_EQ(entries(day), (std::vector<std::string>{"a-2.xml", "a.xml"}));
  const std::string first = vx::test::read_file(day + "a.xml");
  EXPECT_NE(first.find("Id=\"BAK1\""), std::string::npos) << first;
  EXPECT_EQ(first.find("<Reference>"), std::string::npos) << first;
  EXPECT_NE(vx::test::read_file(day + "a-2.xml").find("Id=\"BAK2\""), std::string::npos);
  EXPECT_TRUE(entries().empty());
}

// A writer still holds the file: every scan leaves it with the warning;
// once the writer has closed it, the complete file is imported.
TEST_P(HotFolderImportTest, AFileHeldOpenForWritingWaitsUntilItsWriterClosesIt) {
  put("open.xml", document_xml("OPEN", {"DocNo=1"}));
  vx::ChildProcess child;
  const std::string file = hot_ + "open.xml";
  ASSERT_TRUE(vx::start_process({"/bin/sh", "-c", "exec 3>>\"$0\"; exec sleep 30", file}, vx::SpawnOptions{}, child));
  const int handle = child.release_handle();
  ASSERT_TRUE(eventually([&] { return TvxFiles::FileIsInUse(utf8_to_utf16(file)); }, 10s));
  ScanHotFolders(*context_);
  ScanHotFolders(*context_);
  EXPECT_EQ(count("file is in use by another application - upload cancelled"), 2);
  EXPECT_EQ(entries(), std::vector<std::string>{"open.xml"});

  EXPECT_TRUE(vx::terminate_process(handle, 1s));
  EXPECT_TRUE(vx::wait_process_end(handle, 10s));
  vx::close_process_handle(handle);
  ScanHotFolders(*context_);
  EXPECT_EQ(queued_ids(), std::vector<std::string>{"OPEN"});
  EXPECT_EQ(queued("OPEN").MetaData.size(), 1u);
  EXPECT_TRUE(entries().empty());
}

// A refresh requested during a scan stops the folder after its current
// file, and each later folder imports at most its first file.
TEST_P(HotFolderImportTest, ARefreshStopsTheFolderAndLetsLaterFoldersTakeOneFile) {
  const std::string second = base_ + "/hot2/";
  const std::string third = base_ + "/hot3/";
  add_folder("Hot2", second);
  add_folder("Hot3", third);
  for (const std::string& folder : {hot_, second, third})
    for (const char* name : {"1.xml", "2.xml"}) {
      std::filesystem::create_directories(folder);
      ASSERT_TRUE(vx::test::write_file(folder + name, document_xml("", {})));
    }
  context_->HotFolderBeforeClaim = [this](const std::u16string&) { context_->RefreshRequested = true; };
  ScanHotFolders(*context_);
  EXPECT_EQ(queued_ids().size(), 3u);
  for (const std::string& folder : {hot_, second, third}) EXPECT_EQ(entries(folder), std::vector<std::string>{"2.xml"});
  EXPECT_EQ(context_->HotFolderUploads, 3);
}

TEST_P(HotFolderImportTest, TheThreadScansOnItsScheduleOrWhenTriggered) {
  THotFolderThread thread(*context_, tpNormal);
  auto scans = [&](uint32_t counter) {
    clear_log();
    thread.CycleCounter = counter;
    thread.Cycle();
    return count_prefix("checking hot folder ");
  };
  configure([](TDaemonSettings& s) { s.HotFolderInterval = 0; });
  EXPECT_EQ(scans(0), 1);
  EXPECT_EQ(scans(7), 1);  // an interval of 0 counts as 1
  configure([](TDaemonSettings& s) { s.HotFolderInterval = 5; });
  EXPECT_EQ(scans(10), 1);
  EXPECT_EQ(scans(11), 0);
  context_->HotFolderTrigger = true;
  EXPECT_EQ(scans(11), 1);
  EXPECT_FALSE(context_->HotFolderTrigger);

  configure([](TDaemonSettings& s) {
    s.ManageOperatingTime = true;
    s.OperatingTime = u"XX99";
  });
  context_->HotFolderTrigger = true;
  EXPECT_EQ(scans(0), 0) << "outside the operating time";
  configure([](TDaemonSettings& s) { s.ManageOperatingTime = false; });
  context_->InstanceId = 1;
  EXPECT_EQ(scans(0), 0) << "a secondary";
  context_->InstanceId = 0;
  context_->HotFolders.clear();
  EXPECT_EQ(scans(0), 0) << "no hot folder";
}

INSTANTIATE_TEST_SUITE_P(Engines, HotFolderImportTest, ::testing::Values(vx::DbEngine::sqlite), vx::test::engine_name);

}  // namespace
