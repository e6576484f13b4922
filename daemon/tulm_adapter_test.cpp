// The TULM adapter on a TULM manager of the installation's store: the
// manager's failures become false with the text per calling thread, a
// failed refresh passes its exception on, and the record keeps what the
// manager set in it.
#include "daemon/tulm_adapter.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "daemon/scheme_run_test_util.h"
#include "platform/rtl/exception.h"
#include "queue/queue_record_fill.h"
#include "testing/utf16_test_util.h"
#include "tulm/vx_tulm_manager.h"

namespace {

using vx::test::u8;

class TulmAdapter : public SchemeRunTest {
 protected:
  void SetUp() override {
    SchemeRunTest::SetUp();
    put_tulm_queue(u"/QUARNEL/Invoices", u"QINV");
  }
  static TDocumentQueueRecord new_document() {
    TDocumentQueueRecord record;
    InitQueueRecord(record);
    record.State = vxQS_Idle;
    AddQueueRecordMetaField(record, u"Amount", u"5", 100, false);
    return record;
  }
  static std::string not_found(const std::string& queue) {
    return "error creating queue record (tulm work queue " + queue + " not found)";
  }
};

TEST_F(TulmAdapter, FailuresBecomeFalseWithTheirTextAndSuccessClearsIt) {
  TvxTULMManagerAdapter& adapter = use_tulm_adapter();
  EXPECT_EQ(adapter.Manager().ConsoleTools.load(), context().ConsoleTools.get());
  EXPECT_EQ(u8(adapter.Message()), "");

  TDocumentQueueRecord refused = new_document();
  const TIdType given = refused.Id;
  EXPECT_FALSE(adapter.CreateQueueRecord(refused, u"Unknown", false, vxTM_Copy, u"tester"));
  EXPECT_EQ(u8(adapter.Message()), not_found("Unknown"));
  // The manager's new id stays in the record, also after a failure.
  EXPECT_NE(refused.Id.str(), given.str());

  TDocumentQueueRecord stored = new_document();
  EXPECT_TRUE(adapter.CreateQueueRecord(stored, u"QINV", false, vxTM_Copy, u"tester"));
  EXPECT_EQ(u8(adapter.Message()), "");
  TDocumentQueueRecord read;
  adapter.Manager().GetQueueRecord(read, stored.Id, false, true, false);
  EXPECT_EQ(read.Id.str(), stored.Id.str());
  ASSERT_EQ(read.MetaData.size(), 1u);
  EXPECT_EQ(u8(read.MetaData[0].IntField), "Amount");

  // Two active queues with one id: the refresh refuses the list and raises.
  put_tulm_queue(u"/QUARNEL/Copy", u"QINV");
  EXPECT_THROW(adapter.RefreshWorkQueueList(), Exception);
  EXPECT_EQ(u8(adapter.Message()).rfind("critical configuration exception: duplicate work queue id QINV", 0), 0u)
      << u8(adapter.Message());
  put_tulm_queue(u"/QUARNEL/Copy", u"QCOPY");
  adapter.RefreshWorkQueueList();
  EXPECT_EQ(u8(adapter.Message()), "");
}

// The manager's own Message is one field for all threads; the adapter's
// text is the calling thread's.
TEST_F(TulmAdapter, EachThreadReadsTheTextOfItsOwnLastCall) {
  TvxTULMManagerAdapter& adapter = use_tulm_adapter();
  constexpr int kCalls = 15;
  auto caller = [&adapter](const std::string& queue, std::vector<std::string>& seen) {
    for (int i = 0; i < kCalls; ++i) {
      TDocumentQueueRecord record = new_document();
      if (adapter.CreateQueueRecord(record, vx::utf8_to_utf16(queue), false, vxTM_Copy, u"tester"))
        seen.push_back("created");
      else
        seen.push_back(u8(adapter.Message()));
    }
  };
  std::vector<std::string> seen_a, seen_b, seen_c;
  std::thread a(caller, "QueueA", std::ref(seen_a));
  std::thread b(caller, "QueueB", std::ref(seen_b));
  std::thread c(caller, "QINV", std::ref(seen_c));
  a.join();
  b.join();
  c.join();
  EXPECT_EQ(seen_a, std::vector<std::string>(kCalls, not_found("QueueA")));
  EXPECT_EQ(seen_b, std::vector<std::string>(kCalls, not_found("QueueB")));
  EXPECT_EQ(seen_c, std::vector<std::string>(kCalls, "created"));
  // This thread made no call.
  EXPECT_EQ(u8(adapter.Message()), "");
}

}  // namespace
