// The document object's stores on both engines: the processing queue, a
// TULM work queue, the upload to a fake KESP daemon of the service
// registry, and the managers the object makes for them.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/rtl/exception.h"
#include "runtime/key_ring_test_util.h"
#include "tulm/fake_services_test_util.h"
#include "tulm/tulm_manager_test_util.h"
#include "tulm/vx_document.h"

namespace vx::test {
namespace {

// Each test runs once per database engine through the fixture's parameter, so the expectations
// have to hold on both. A document from filled_document has been in no store yet, and its origin
// reads vxDO_Unknown until a save succeeds.
class DocumentStores : public TulmManagerTest {
 protected:
  // A cleared IDLE document of Peter with the field Total and a text blob
  // from a file holding "blob " + total.
  std::unique_ptr<TvxDocument> filled_document(const std::u16string& total) {
    auto d = std::make_unique<TvxDocument>();
    d->Clear();
    d->SetState(vxQS_Idle);
    d->SetUserName(u"Peter");
    d->SetField(u"Total", u"Total", Variant(total));
    // The total goes into both the file name and the content, so the bytes alone tell which
    // document a blob came from: u"12" gives in/12.txt holding "blob 12".
    const std::u16string file = test_file("in/" + u8(total) + ".txt", "blob " + u8(total));
    // EXPECT, not ASSERT: a fatal assertion returns void and does not compile in a function that
    // returns a value.
    EXPECT_TRUE(d->AddBlob(file, u"", "", u"", u"", false, u"", u"", "", -1, vxCM_None));
    return d;
  }
};

TEST_P(DocumentStores, QueueSaveRefusesAKnownIdUnlessUpdatesAreAllowed) {
  std::unique_ptr<TvxDocument> d = filled_document(u"12");
  ASSERT_TRUE(d->SaveToQueue(false, vxTM_Copy, u"uploader")) << u8(d->ErrorMessage());
  EXPECT_EQ(d->OriginLocation(), TvxDocumentOrigin::vxDO_Queue);
  const TIdType id = d->Id();
  EXPECT_EQ(count_of("SELECT COUNT(*) FROM vx_queue WHERE ID = '" + id.str() + "'"), 1);

  // Another object with the same id, loaded from a file beforehand.
  TvxDocument other;
  // The round trip through a file gives the second object the id of the first, which the refusal
  // below depends on.
  const std::u16string xml = utf8_to_utf16(folder_ / "doc.xml");
  ASSERT_TRUE(d->SaveToFile(xml, false));
  ASSERT_TRUE(other.LoadFromFile(xml));
  other.SetPriority(7);
  // Reaching ADD_FAILURE means the call returned, with true or false; only the exception counts as
  // the refusal.
  try {
    other.SaveToQueue(false, vxTM_Copy, u"uploader");
    ADD_FAILURE() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.what(), "record " + id.str() + " already exists");
    // The refusal is told twice, by the exception and in the object's error text. The failed save
    // in the TULM test leaves that text empty.
    EXPECT_EQ(u8(other.ErrorMessage()), e.what());
  }
  // A refused save must not move the origin: the object still belongs to the file it was loaded
  // from.
  EXPECT_EQ(other.OriginLocation(), TvxDocumentOrigin::vxDO_FileSystem);
  ASSERT_TRUE(other.SaveToQueue(true, vxTM_Copy, u"uploader")) << u8(other.ErrorMessage());
  EXPECT_EQ(other.OriginLocation(), TvxDocumentOrigin::vxDO_Queue);
  EXPECT_EQ(u8(other.FileName()), "");
  // Only the second object was given priority 7, so finding it in the row proves that the update
  // was written.
  EXPECT_EQ(count_of("SELECT PRIORITY FROM vx_queue WHERE ID = '" + id.str() + "' AND SUBID = 0"), 7);

  TvxDocument loaded;
  loaded.SetErrorMessage(u"kept");
  // An unknown id is an ordinary false result: it neither raises nor touches the error text set
  // just before.
  EXPECT_FALSE(loaded.LoadFromQueue(TIdType("0123456789ABCDEF0123456789ABCDEF")));
  EXPECT_EQ(u8(loaded.ErrorMessage()), "kept");
  ASSERT_TRUE(loaded.LoadFromQueue(id));
  EXPECT_EQ(loaded.OriginLocation(), TvxDocumentOrigin::vxDO_Queue);
  ASSERT_EQ(loaded.BlobCount(), 1);
  EXPECT_EQ(file_bytes(loaded.Blobs()[0].BlobLink), "blob 12");
  ASSERT_TRUE(loaded.Delete(u"Peter")) << u8(loaded.ErrorMessage());
  EXPECT_EQ(count_of("SELECT COUNT(*) FROM vx_queue WHERE ID = '" + id.str() + "'"), 0);
  // The failed load, the load and the delete shared one queue manager; a second one here would
  // mean that the object stopped reusing it.
  EXPECT_EQ(loaded.QueueManagersMade(), 1u);
  EXPECT_EQ(loaded.TULMManagersMade(), 0u);
}

TEST_P(DocumentStores, TulmSaveUpdateLoadAndDelete) {
  active_queue(u"/QUARNEL/Invoices", u"QINV");
  std::unique_ptr<TvxDocument> d = filled_document(u"34");
  try {
    d->SaveToTULM(u"Unknown", vxTM_Copy, u"me", false);
    ADD_FAILURE() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(std::string(e.what()), "error creating queue record (tulm work queue Unknown not found)");
  }
  EXPECT_EQ(d->OriginLocation(), TvxDocumentOrigin::vxDO_Unknown);
  EXPECT_EQ(u8(d->ErrorMessage()), "");

  ASSERT_TRUE(d->SaveToTULM(u"/QUARNEL/Invoices", vxTM_Copy, u"me", false));
  EXPECT_EQ(d->OriginLocation(), TvxDocumentOrigin::vxDO_TULM);
  const TIdType id = d->Id();
  // The save was given the queue's path while the row holds its id, so the path was resolved on
  // the way.
  EXPECT_EQ(u8(tack_row(id).text(0, "QUEUEID")), "QINV");
  ASSERT_EQ(blob_rows_of(id).row_count(), 1u);

  d->SetSubject(u"rewritten");
  // With updates allowed, the queue name may be empty for a document that is already stored.
  ASSERT_TRUE(d->SaveToTULM(u"", vxTM_Copy, u"me", true));
  EXPECT_EQ(u8(tack_row(id).text(0, "SUBJECT")), "rewritten");

  TvxDocument loaded;
  loaded.SetErrorMessage(u"kept");
  EXPECT_FALSE(loaded.LoadFromTULM(TIdType("0123456789ABCDEF0123456789ABCDEF"), false));
  EXPECT_EQ(u8(loaded.ErrorMessage()), "kept");
  EXPECT_EQ(loaded.OriginLocation(), TvxDocumentOrigin::vxDO_Unknown);
  ASSERT_TRUE(loaded.LoadFromTULM(id, true));
  EXPECT_EQ(loaded.OriginLocation(), TvxDocumentOrigin::vxDO_TULM);
  EXPECT_EQ(u8(loaded.Subject()), "rewritten");
  ASSERT_EQ(loaded.BlobCount(), 1);
  EXPECT_EQ(loaded.Blobs()[0].PageCount, 1);
  // The path is copied before the delete because the file behind it is checked afterwards,
  // whatever the object still lists by then.
  const std::u16string blob_file = loaded.Blobs()[0].BlobLink;
  EXPECT_TRUE(file_exists(blob_file));
  ASSERT_TRUE(loaded.Delete(u"Peter"));
  EXPECT_EQ(tack_row(id).row_count(), 0u);
  EXPECT_EQ(blob_rows_of(id).row_count(), 0u);
  EXPECT_FALSE(file_exists(blob_file));
  // Two operations of one object, one manager each kind it used.
  EXPECT_EQ(d->TULMManagersMade(), 1u);
  EXPECT_EQ(loaded.TULMManagersMade(), 1u);
  EXPECT_EQ(loaded.QueueManagersMade(), 0u);
}

TEST_P(DocumentStores, UploadWithoutUrlGoesToTheRegisteredDaemon) {
  ScopedTestKeyRing ring;
  FakeService daemon;
  daemon.answer_with(kesp_daemon_answers("DOC42"));
  register_service(store(), u"KESP", u"vxkespsrv", daemon.url(), u"");
  std::unique_ptr<TvxDocument> d = filled_document(u"56");
  std::string doc_id;
  ASSERT_TRUE(d->Upload(doc_id, u"")) << u8(d->ErrorMessage());
  EXPECT_EQ(doc_id, "DOC42");
  EXPECT_TRUE(d->Upload(u"")) << u8(d->ErrorMessage());
  // An upload does not count as a store of the object, so the origin stays unknown after two
  // successes.
  EXPECT_EQ(d->OriginLocation(), TvxDocumentOrigin::vxDO_Unknown);
  const auto requests = daemon.requests();
  // Two uploads with one blob each make 2 x 2 requests, the blob ahead of its document: indexes 0
  // and 2 are blobs, 1 and 3 documents.
  ASSERT_EQ(requests.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(requests[i].method, "PUT");
    EXPECT_EQ(requests[i].path, i % 2 == 0 ? "/vxblobupload" : "/vxdocupload") << i;
  }
  EXPECT_EQ(requests[0].body, "blob 56");
  EXPECT_NE(requests[1].body.find("vxDocument"), std::string::npos);

  // A failed upload reports the queue tools' text.
  daemon.answer_with([](const FakeServiceRequest&) { return FakeServiceAnswer{500, "", {}}; });
  EXPECT_FALSE(d->Upload(u""));
  EXPECT_FALSE(d->ErrorMessage().empty());
  // A zero sum means that neither kind was made: uploads, failed or not, do without the object's
  // store managers.
  EXPECT_EQ(d->QueueManagersMade() + d->TULMManagersMade(), 0u);
}

// Without this instantiation the TEST_P bodies above would have no engine to run on.
VX_INSTANTIATE_DB_ENGINES(DocumentStores);

}  // namespace
}  // namespace vx::test
