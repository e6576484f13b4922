// A primary started over a hot folder that holds claimed files of an
// ended run: the file whose record exists is gone once the start-up is
// done (the recovery runs before the threads, and a scan never touches a
// claimed file), with its referenced file; the one whose record does not
// exist gets its name back and the first scan imports it.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "daemon/daemon_context_test_util.h"
#include "daemon/hot_folder_test_util.h"
#include "queue/queue_record_fill.h"
#include "queue/vx_queue_manager.h"
#include "testing/file_test_util.h"

namespace {

using namespace std::chrono_literals;
using vx::test::eventually;

class HotFolderStartupTest : public vx::test::DaemonContextTest {};

TEST_F(HotFolderStartupTest, ClaimedFilesAreSettledBeforeTheThreadsRun) {
  const std::string hot = base_ + "/hot/";
  std::filesystem::create_directories(hot);
  set_store_value(u"/velmo/Software/velmo kesp daemon/Hot folders", u"Inbox", Variant(vx::utf8_to_utf16(hot)));
  TDocumentQueueRecord record;
  InitQueueRecord(record);
  record.Id = TIdType("DONE");
  record.State = vxQS_OnHold;
  record.Task = vxQT_Export;
  {
    TvxQueueManager manager;
    ASSERT_TRUE(manager.CreateQueueRecord(record, vxBD_FileSystem, vxTM_Copy, u"TEST"))
        << vx::utf16_to_utf8(manager.Message);
  }
  using vx::test::HotFolderTest;
  ASSERT_TRUE(
      vx::test::write_file(hot + "~vximport-DONE-done.xml", HotFolderTest::document_xml("DONE", {}, {"d.pdf"})));
  ASSERT_TRUE(vx::test::write_file(hot + "d.pdf", "pdf"));
  ASSERT_TRUE(vx::test::write_file(hot + "~vximport-REDO-redo.xml", HotFolderTest::document_xml("REDO", {})));

  auto daemon = start_daemon(daemon_options(0));
  EXPECT_FALSE(std::filesystem::exists(hot + "~vximport-DONE-done.xml"));
  EXPECT_FALSE(std::filesystem::exists(hot + "d.pdf"));
  EXPECT_TRUE(eventually([&] { return daemon->count("document successfully uploaded with id REDO") == 1; }, 20s));
  EXPECT_EQ(daemon->count("document successfully uploaded with id DONE"), 0);
  EXPECT_TRUE(std::filesystem::is_empty(hot));
}

}  // namespace
