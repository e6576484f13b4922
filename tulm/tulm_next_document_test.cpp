// The next-document rotation of a queue with single-document validation on
// both engines: the order a session receives documents in, documents other
// sessions hold, a session left without a document, and two sessions
// racing for the same documents.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/rtl/exception.h"
#include "testing/basic_test_util.h"
#include "tulm/tulm_manager_test_util.h"

namespace vx::test {
namespace {

class NextDocument : public TulmManagerTest {
 protected:
  // A queue with single-document validation holding IDLE documents D1, D2,
  // ... of one priority, created in that order.
  void validation_queue(int documents) {
    active_queue(u"/QUARNEL/Validation", u"QV",
                 {{u"SingleInstance", Variant(false)}, {u"SingleDocValidation", Variant(true)}});
    for (int i = 1; i <= documents; ++i)
      run("INSERT INTO vx_tulm_tacks (ID, QUEUEID, STATE, USERNAME, SUBJECT, CREATIONDATE) VALUES ('D" +
          std::to_string(i) + "', 'QV', 'IDLE', 'Peter', 'document " + std::to_string(i) + "', '000B4686h0000000" +
          std::to_string(i) + "h')");
  }
  // The ids the session receives, one listing each, joined by blanks.
  static std::string listings(TvxTULMManager& m, const char* session, int times, int32_t count = 1,
                              const std::u16string& filter = u"") {
    std::string received;
    for (int i = 0; i < times; ++i) {
      TDocumentQueueRecords list;
      m.GetQueueRecordHeaders(u"QV", list, u"Peter", u"", session, count, filter);
      std::string ids;
      for (const TDocumentQueueRecord& r : list) ids += (ids.empty() ? "" : "+") + r.Id.str();
      received += (i ? " " : "") + (ids.empty() ? std::string("-") : ids);
    }
    return received;
  }
  // The sessions holding the document, joined by blanks.
  static std::string holders(const TvxTULMManager& m, const char* tack) {
    std::string sessions;
    for (const TvxTackLock& lock : m.TackLockSnapshot())
      if (lock.Active && lock.TackId == TIdType(tack)) sessions += (sessions.empty() ? "" : " ") + lock.SessionId.str();
    return sessions;
  }
};

TEST_P(NextDocument, SessionReceivesTheDocumentAfterTheOneItHeld) {
  validation_queue(4);
  std::unique_ptr<TvxTULMManager> m = manager();
  EXPECT_EQ(listings(*m, "A", 5), "D1 D2 D3 D4 D1");
  EXPECT_EQ(holders(*m, "D1"), "A");
  EXPECT_EQ(holders(*m, "D4"), "");
  // A record count above 1 still gives the one document received.
  EXPECT_EQ(listings(*m, "A", 1, 10), "D2");
  // The filter narrows the candidates.
  EXPECT_EQ(listings(*m, "A", 2, 1, u"document 3"), "D3 D3");
  EXPECT_EQ(holders(*m, "D2"), "");
}

TEST_P(NextDocument, DocumentsOtherSessionsHoldAreNeverOffered) {
  validation_queue(4);
  std::unique_ptr<TvxTULMManager> m = manager();
  ASSERT_TRUE(m->LockTack("QV", "D3", "B"));
  EXPECT_EQ(listings(*m, "A", 4), "D1 D2 D4 D1");
  EXPECT_EQ(holders(*m, "D3"), "B");
  // A lock of another queue does not keep the document from this one.
  m->UnlockTack("D3");
  ASSERT_TRUE(m->LockTack("OTHER", "D9", "B"));
  EXPECT_EQ(listings(*m, "A", 3), "D2 D3 D4");
}

// A session whose document went on hold while the only other IDLE one is
// held elsewhere receives nothing, and its lock is given up all the same.
TEST_P(NextDocument, NothingToHaveReleasesTheFormerLock) {
  validation_queue(2);
  std::unique_ptr<TvxTULMManager> m = manager();
  EXPECT_EQ(listings(*m, "A", 1), "D1");
  ASSERT_TRUE(m->LockTack("QV", "D2", "B"));
  ASSERT_TRUE(m->SetQueueRecordState("D1", vxQS_OnHold));
  EXPECT_EQ(listings(*m, "A", 1), "-");
  EXPECT_EQ(holders(*m, "D1"), "");
  EXPECT_TRUE(m->LockTack("QV", "D1", "C"));
  // IDLE again, but held by C now.
  ASSERT_TRUE(m->SetQueueRecordState("D1", vxQS_Idle));
  EXPECT_EQ(listings(*m, "A", 1), "-");
}

// Two sessions listing at once: each listing gives exactly one document,
// which the session then holds alone, and never the one it held before.
TEST_P(NextDocument, TwoSessionsRacingNeverShareADocument) {
  validation_queue(5);
  std::unique_ptr<TvxTULMManager> m = manager();
  constexpr int kListings = 2000;
  std::atomic<bool> go{false};
  auto session = [&](const char* id, std::string& failure) {
    while (!go.load()) std::this_thread::yield();
    TIdType previous;
    for (int i = 0; i < kListings && failure.empty(); ++i) {
      TDocumentQueueRecords list;
      try {
        m->GetQueueRecordHeaders(u"QV", list, u"Peter", u"", id, 1, u"");
      } catch (const Exception& e) {
        failure = std::string("listing ") + std::to_string(i) + ": " + e.what();
        break;
      }
      if (list.size() != 1) {
        failure = "listing " + std::to_string(i) + " gave " + std::to_string(list.size()) + " documents";
        break;
      }
      const TIdType received = list[0].Id;
      const std::string held_by = holders(*m, received.str().c_str());
      if (held_by != id)
        failure = "listing " + std::to_string(i) + ": " + received.str() + " held by '" + held_by + "'";
      if (received == previous) failure = "listing " + std::to_string(i) + ": " + received.str() + " twice in a row";
      previous = received;
    }
  };
  std::string failure_a, failure_b;
  std::thread a(session, "A", std::ref(failure_a));
  std::thread b(session, "B", std::ref(failure_b));
  go = true;
  a.join();
  b.join();
  EXPECT_EQ(failure_a, "");
  EXPECT_EQ(failure_b, "");
}

VX_INSTANTIATE_DB_ENGINES(NextDocument);

}  // namespace
}  // namespace vx::test
