// A document uploaded to a running primary is processed at once: the upload
// triggers the queue thread, whose filling hands the job to the processing
// thread, which exports it with the fake engine and deletes its rows, long
// before the next scheduled filling.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "daemon/daemon_context_test_util.h"
#include "daemon/http_put_test_util.h"
#include "config/vx_config_manager.h"
#include "engines/engine_manager_test_util.h"
#include "engines/vx_engine_manager.h"
#include "queue/queue_record_fill.h"
#include "queue/vx_queue_manager.h"
#include "queue/vx_queue_tools.h"
#include "testing/file_test_util.h"

namespace {

using namespace std::chrono_literals;
using vx::test::eventually;
using vx::test::header_value;
using vx::test::http_send;

class UploadProcessingTest : public vx::test::DaemonContextTest {
 protected:
  // The fake plug-in as the export service "Exp", logging its calls.
  void store_export_engine() {
    const std::string bytes = vx::test::read_file(VX_FAKE_ENGINE_PATH);
    ASSERT_FALSE(bytes.empty());
    TvxConfigManager store(true, u"", u"vx_configuration");
    vx::test::store_engine_library(store, TvxEngineManager::GetEngineConfigPathFromType(vxET_ExportService) + u"Exp/",
                                   bytes, u"log=" + vx::utf8_to_utf16(engine_log()));
  }
  std::string engine_log() const { return base_ + "/exp.log"; }
};

TEST_F(UploadProcessingTest, AnUploadedDocumentIsExportedAndDeletedWithoutWaitingForTheSchedule) {
  store_export_engine();
  // The scheduled filling would come only after a day of cycles.
  set_basics_value(u"ProcessInterval", Variant(int64_t(86400)));
  auto daemon = start_daemon(daemon_options(0));

  TDocumentQueueRecord record;
  InitQueueRecord(record);
  const std::string id = "22222222222222222222222222222222";
  record.Id = id;
  record.State = vxQS_Idle;
  record.Task = vxQT_Export;
  record.ExportService = u"Exp";
  AddQueueRecordMetaField(record, u"DocNo", u"U-1", 100, true);
  TvxQueueTools tools;
  std::string xml;
  ASSERT_TRUE(tools.CreateDocumentXML(record, xml, true)) << vx::utf16_to_utf8(tools.Message);

  const auto upload = http_send(daemon->base_url() + "/VXDOCUPLOAD", "PUT", xml, "text/xml");
  ASSERT_EQ(upload.code, 201) << upload.error << " " << header_value(upload, "Error-Message");
  const auto processed = [&] {
    const auto texts = daemon->texts();
    return std::any_of(texts.begin(), texts.end(),
                       [](const std::string& text) { return text.rfind("job successfully processed (", 0) == 0; });
  };
  ASSERT_TRUE(eventually(processed, 20s)) << "the uploaded document was not processed";
  TvxQueueManager queue;
  EXPECT_FALSE(queue.QueueRecordExists(id)) << vx::utf16_to_utf8(queue.Message);
  const std::string calls = vx::test::read_file(engine_log());
  EXPECT_NE(calls.find("600|"), std::string::npos) << calls;
  EXPECT_NE(calls.find("400|DocNo["), std::string::npos) << calls;
  EXPECT_NE(calls.find("]=U-1"), std::string::npos) << calls;
}

}  // namespace
