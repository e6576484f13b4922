// Loose blobs on both engines: batches and rows, sort numbers, inserts
// against rewrites, refused calls, the move mode and a failure in a later
// batch, and what the page-image worker is handed.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/rtl/exception.h"
#include "testing/basic_test_util.h"
#include "tulm/tulm_manager_test_util.h"

namespace vx::test {
namespace {

class BlobRecords : public TulmManagerTest {
 protected:
  void SetUp() override {
    TulmManagerTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    active_queue(u"/QUARNEL/Invoices", u"QINV");
  }
  // The failure text of a call, or "stored".
  static std::string store(TvxTULMManager& m, TvxBlobs& blobs, const std::u16string& queue = u"QINV",
                           bool update = false, TvxTransferMode mode = vxTM_Copy) {
    try {
      m.CreateBlobRecord(blobs, queue, u"Peter", TIdType(), mode, vxQS_Idle, update, u"S1");
      return "stored";
    } catch (const Exception& e) {
      EXPECT_EQ(e.what(), u8(m.Message.get()));
      return e.what();
    }
  }
  // A text blob with a given id (a new one when empty) and sort number.
  static TvxBlob text_blob(const std::string& id, int32_t sort, const std::string& bytes = "text") {
    TvxBlob blob = data_blob(bytes, u".txt", u"text/plain");
    blob.BlobRefId = id;
    blob.SortId = sort;
    return blob;
  }
  std::string sort_of(const std::string& id) {
    return u8(rows("SELECT SORTID FROM vx_tulm_blobs WHERE ID = '" + id + "'").text(0, "SORTID"));
  }
};

TEST_P(BlobRecords, BatchesOfAHundredInOneCallLeaveEveryRowUncounted) {
  std::unique_ptr<TvxTULMManager> m = manager();
  TvxBlobs blobs;
  for (int i = 0; i < 250; ++i) blobs.push_back(text_blob("", i, "b" + std::to_string(i)));
  const uint64_t before = m->BlobRecordBatches();
  EXPECT_EQ(store(*m, blobs), "stored");
  EXPECT_EQ(m->BlobRecordBatches() - before, 3u);
  EXPECT_EQ(count_of("SELECT COUNT(*) FROM vx_tulm_blobs WHERE PAGECOUNT = -1 AND QUEUEID = 'QINV' AND "
                     "STATE = 'IDLE' AND STACKID = 'S1' AND USERNAME = 'Peter'"),
            250);
  // Every blob has its id, its file in the queue folder and its link.
  EXPECT_EQ(blobs[249].BlobRefId.size(), 32u);
  EXPECT_EQ(file_bytes(utf8_to_utf16(blob_root() + "QINV/" + blobs[249].BlobRefId + ".txt")), "b249");
  EXPECT_EQ(u8(rows("SELECT BLOBLINK FROM vx_tulm_blobs WHERE ID = '" + blobs[7].BlobRefId + "'").text(0, "BLOBLINK")),
            blobs[7].BlobRefId + ".txt");
  // WebImageGenerate is off: nothing waits for the worker.
  EXPECT_EQ(m->BlobWorkListSize(), 0u);
}

// A blob without sort number follows the queue's highest one; each
// statement of the call sees the rows before it.
TEST_P(BlobRecords, BlobsWithoutSortNumberFollowTheHighest) {
  std::unique_ptr<TvxTULMManager> m = manager();
  TvxBlobs first{text_blob("A1", -1)};
  EXPECT_EQ(store(*m, first), "stored");
  EXPECT_EQ(sort_of("A1"), "1");
  insert_blob_row("OTHER", "QOTHER", 40);
  run("UPDATE vx_tulm_blobs SET SORTID = 7 WHERE ID = 'A1'");
  TvxBlobs single{text_blob("B1", -1)};
  EXPECT_EQ(store(*m, single), "stored");
  EXPECT_EQ(sort_of("B1"), "8");
  run("DELETE FROM vx_tulm_blobs WHERE ID = 'B1'");
  TvxBlobs three{text_blob("C1", -1), text_blob("C2", -1), text_blob("C3", -1)};
  EXPECT_EQ(store(*m, three), "stored");
  EXPECT_EQ(sort_of("C1") + sort_of("C2") + sort_of("C3"), "8910");
}

// An existing row is rewritten (its SORTID, STATE and CREATIONDATE kept,
// its page count reset), a new one inserted; with Update a blob without a
// row changes nothing.
TEST_P(BlobRecords, ExistingRowsAreRewrittenAndNewOnesInserted) {
  std::unique_ptr<TvxTULMManager> m = manager();
  insert_blob_row("E1", "QINV", 5, "'T0'", "ONHOLD", ".pdf", "Mary");
  run("UPDATE vx_tulm_blobs SET PAGECOUNT = 4 WHERE ID = 'E1'");
  TvxBlobs blobs{text_blob("E1", 2, "new bytes"), text_blob("N1", 3)};
  EXPECT_EQ(store(*m, blobs), "stored");
  ResultSet row = rows("SELECT * FROM vx_tulm_blobs WHERE ID = 'E1'");
  EXPECT_EQ(row.value(0, "SORTID").to_int32(), 5);
  EXPECT_EQ(u8(row.text(0, "STATE")), "ONHOLD");
  EXPECT_EQ(u8(row.text(0, "CREATIONDATE")), "1005");
  EXPECT_EQ(row.value(0, "PAGECOUNT").to_int32(), -1);
  EXPECT_EQ(u8(row.text(0, "USERNAME")), "Peter");
  EXPECT_EQ(u8(row.text(0, "TACKID")), "");
  EXPECT_EQ(u8(row.text(0, "EXTENSION")), ".txt");
  EXPECT_EQ(file_bytes(utf8_to_utf16(blob_root() + "QINV/E1.txt")), "new bytes");
  row = rows("SELECT * FROM vx_tulm_blobs WHERE ID = 'N1'");
  EXPECT_EQ(row.value(0, "SORTID").to_int32(), 3);
  EXPECT_EQ(u8(row.text(0, "STATE")), "IDLE");

  TvxBlobs updates{text_blob("E1", 0, "again"), text_blob("MISSING", 0)};
  EXPECT_EQ(store(*m, updates, u"QINV", true), "stored");
  EXPECT_EQ(count_of("SELECT COUNT(*) FROM vx_tulm_blobs"), 2);
  EXPECT_EQ(count_of("SELECT COUNT(*) FROM vx_tulm_blobs WHERE ID = 'E1' AND SORTID = 5"), 1);
}

TEST_P(BlobRecords, RefusedCallsWriteNothing) {
  std::unique_ptr<TvxTULMManager> m = manager();
  struct Case {
    const char* name;
    std::u16string queue;
    std::string id;
    std::u16string extension;
    bool empty;
    std::string failure;
  };
  const std::vector<Case> cases = {
      {"empty list", u"QINV", "X1", u".txt", true, "error creating tulm blob records (bloblist is empty)"},
      {"unknown queue", u"/QUARNEL/Nowhere", "X1", u".txt", false,
       "error creating tulm blob records (tulm work queue /QUARNEL/Nowhere not found)"},
      {"id leaving the folder", u"QINV", "../../x", u".txt", false,
       "error creating tulm blob records (invalid path component (../../x))"},
      {"extension with a folder", u"QINV", "X1", u"./../y", false,
       "error creating tulm blob records (invalid path component (./../y))"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TvxBlobs blobs;
    if (!c.empty) {
      blobs.push_back(text_blob(c.id, 1));
      blobs.back().Extension = c.extension;
    }
    EXPECT_EQ(store(*m, blobs, c.queue), c.failure);
  }
  EXPECT_EQ(count_of("SELECT COUNT(*) FROM vx_tulm_blobs"), 0);
  EXPECT_FALSE(std::filesystem::exists(blob_root() + "x.txt"));
  EXPECT_FALSE(std::filesystem::exists(folder_ / "x.txt"));
}

// With vxTM_Move the sources go only once every blob is stored; a failure
// in the third batch leaves no row of the call, removes the files it
// created and keeps the sources.
TEST_P(BlobRecords, MoveDeletesSourcesOnlyAfterEverythingIsStored) {
  std::unique_ptr<TvxTULMManager> m = manager();
  auto sources = [&](int count) {
    TvxBlobs blobs;
    for (int i = 0; i < count; ++i) {
      blobs.push_back(file_blob(test_file("in/s" + std::to_string(i) + ".txt", "s" + std::to_string(i)), u".txt"));
      blobs.back().BlobRefId = "M" + std::to_string(i);
    }
    return blobs;
  };
  TvxBlobs failing = sources(210);
  fail_inserts("vx_tulm_blobs", "NEW.ID = 'M205'");
  const std::string failure = store(*m, failing, u"QINV", false, vxTM_Move);
  EXPECT_TRUE(failure.starts_with("error creating tulm blob records (") &&
              failure.find("injected failure") != std::string::npos)
      << failure;
  EXPECT_EQ(count_of("SELECT COUNT(*) FROM vx_tulm_blobs"), 0);
  EXPECT_FALSE(file_exists(utf8_to_utf16(blob_root() + "QINV/M0.txt")));
  EXPECT_FALSE(file_exists(utf8_to_utf16(blob_root() + "QINV/M209.txt")));
  EXPECT_EQ(file_bytes(utf8_to_utf16(folder_ / "in/s0.txt")), "s0");
  EXPECT_EQ(file_bytes(utf8_to_utf16(folder_ / "in/s209.txt")), "s209");

  run(postgres() ? "DROP TRIGGER vx_fail_vx_tulm_blobs ON vx_tulm_blobs" : "DROP TRIGGER vx_fail_vx_tulm_blobs");
  TvxBlobs moved = sources(3);
  EXPECT_EQ(store(*m, moved, u"QINV", false, vxTM_Move), "stored");
  for (int i = 0; i < 3; ++i) {
    EXPECT_FALSE(file_exists(utf8_to_utf16(folder_ / ("in/s" + std::to_string(i) + ".txt"))));
    EXPECT_EQ(file_bytes(moved[static_cast<size_t>(i)].BlobLink), "s" + std::to_string(i));
  }
}

// While page images are on, the stored blobs wait for the worker with the
// placed file as their link.
TEST_P(BlobRecords, StoredBlobsWaitForTheWorkerWhilePageImagesAreOn) {
  set_values(kTulmBasics, {{u"WebImageGenerate", Variant(true)}});
  std::unique_ptr<TvxTULMManager> m = manager();
  ticks_->drive(0);  // round 0 is over before the blobs arrive
  TvxBlobs blobs{file_blob(test_file("in/a.pdf", "%PDF"), u".pdf"), text_blob("T1", 1)};
  blobs[0].BlobRefId = "P1";
  EXPECT_EQ(store(*m, blobs), "stored");
  TvxBlobs list;
  m->GetBlobWorkList(list);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].BlobRefId, "P1");
  EXPECT_EQ(u8(list[0].BlobLink), blob_root() + "QINV/P1.pdf");
  EXPECT_EQ(u8(list[1].BlobLink), blob_root() + "QINV/T1.txt");
  EXPECT_EQ(m->BlobWorkListSize(), 0u);
}

}  // namespace

VX_INSTANTIATE_DB_ENGINES(BlobRecords);

}  // namespace vx::test
