// Document states, deletion and blob changes on both engines: the give-back
// of a document's blobs, deletion with files and page images, refused blob
// ids, the batches of ChangeBlobs and the XML forms.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/rtl/exception.h"
#include "runtime/config_tools.h"
#include "testing/basic_test_util.h"
#include "tulm/tulm_manager_test_util.h"

namespace vx::test {
namespace {

// Fixture for the tests below: stored_document sets up the rows and files, blob_table and outcome
// turn table contents and failures into strings that compare in one line, and config_string builds
// the XML input with the same config class the manager parses it with.
class BlobChanges : public TulmManagerTest {
 protected:
  // A document of QINV with `blobs` text blobs stored as files.
  TDocumentQueueRecord stored_document(TvxTULMManager& m, int blobs) {
    TDocumentQueueRecord record = document();
    // With 0 blobs just the document itself is created.
    for (int i = 0; i < blobs; ++i)
      record.Blobs.push_back(data_blob("blob " + std::to_string(i), u".txt", u"text/plain"));
    // The record is returned after this call because the tests take the document id, blob ids and
    // file links from it.
    EXPECT_TRUE(m.CreateQueueRecord(record, u"QINV", false, vxTM_Copy, u"Uploader"));
    return record;
  }
  // "ID:SORTID:TACKID:STATE" of the blob rows, by id.
  std::string blob_table() {
    std::string text;
    const ResultSet set = rows("SELECT ID, SORTID, TACKID, STATE FROM vx_tulm_blobs ORDER BY ID");
    // A loose blob shows as two colons in a row, for example "B2:3::UNKNOWN".
    for (size_t i = 0; i < set.row_count(); ++i)
      text += (i ? " " : "") + u8(set.text(i, "ID")) + ":" + std::to_string(set.value(i, "SORTID").to_int32()) + ":" +
              u8(set.text(i, "TACKID")) + ":" + u8(set.text(i, "STATE"));
    return text;
  }
  // The failure text of a call, or "done".
  template <typename Call>
  static std::string outcome(Call call) {
    // Catches Exception alone; an exception of another kind escapes and fails the test.
    try {
      call();
      return "done";
    } catch (const Exception& e) {
      return e.what();
    }
  }
  // One inner list per blob. Its first pair supplies the parameter's value, the blob id, and the
  // name in that pair is ignored, so the tests leave it empty; the remaining pairs become
  // attributes. An inner list must hold at least one pair.
  static std::string config_string(const std::vector<std::vector<std::pair<std::u16string, std::u16string>>>& params) {
    TvxConfigTools config;
    for (const auto& param : params) {
      const int32_t id = config.AddConfigParam(u"Blob", Variant(param[0].second), false, false);
      for (size_t a = 1; a < param.size(); ++a) config.AddAttribute(id, param[a].first, Variant(param[a].second));
    }
    return config.BuiltConfigString(u"vxBlobs", false, false, false);
  }
};

TEST_P(BlobChanges, DeletionRefusesAnEmptyIdAndTakesDocumentsWithoutBlobs) {
  active_queue(u"/QUARNEL/Invoices", u"QINV");
  std::unique_ptr<TvxTULMManager> m = manager();
  // Starts with two entries to show that even a refused call empties the list.
  TvxBlobs list(2);
  EXPECT_EQ(outcome([&] { m->DeleteQueueRecord("", true, list, u"Peter"); }),
            "error deleting queue record with id  (empty queue record id not allowed)");
  EXPECT_EQ(u8(m->Message.get()), "error deleting queue record with id  (empty queue record id not allowed)");
  EXPECT_TRUE(list.empty());
  // The id is trimmed for the check but quoted as given: its two spaces plus the two around it
  // make four in the message.
  EXPECT_EQ(outcome([&] { m->DeleteQueueRecord("  ", u"Peter"); }),
            "error deleting queue record with id    (empty queue record id not allowed)");

  // No blob rows means there is no first row to read a queue from, so the give-back must skip the
  // sort number lookup.
  TDocumentQueueRecord record = stored_document(*m, 0);
  list.resize(3);
  EXPECT_TRUE(m->DeleteQueueRecord(record.Id, true, list, u"Peter"));
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(tack_row(record.Id).row_count(), 0u);
  EXPECT_EQ(audit(record.Id),
            "create: document created in tulm queue (LinkRefs=False)\n"
            "delete: document deleted from tulm queue\n");
}

// Given back, a document's blobs follow the queue's highest sort number in
// their order, loose and with their files; the list carries their former
// sort numbers.
TEST_P(BlobChanges, GivenBackBlobsFollowTheQueuesHighestSortNumber) {
  active_queue(u"/QUARNEL/Invoices", u"QINV");
  std::unique_ptr<TvxTULMManager> m = manager();
  // A loose blob of the same queue that must keep its number when the document's blobs are given
  // back.
  insert_blob_row("L1", "QINV", 4);
  TDocumentQueueRecord record = stored_document(*m, 3);
  // Fixes the numbers at 5, 6 and 7, so the expected values do not depend on how creation numbered
  // them. The queue's highest is then 7, and the blobs must land on 8, 9 and 10.
  for (int i = 0; i < 3; ++i)
    run("UPDATE vx_tulm_blobs SET SORTID = " + std::to_string(5 + i) + " WHERE ID = '" + record.Blobs[i].BlobRefId +
        "'");
  TvxBlobs list;
  EXPECT_TRUE(m->DeleteQueueRecord(record.Id, true, list, u"Peter"));
  ASSERT_EQ(list.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    const std::string& id = record.Blobs[i].BlobRefId;
    EXPECT_EQ(list[i].BlobRefId, id);
    // The list has the number from before the call, the row checked below the new one: 5 against 8
    // for the first blob.
    EXPECT_EQ(list[i].SortId, 5 + i);
    const ResultSet row = rows("SELECT SORTID, TACKID FROM vx_tulm_blobs WHERE ID = '" + id + "'");
    EXPECT_EQ(row.value(0, "SORTID").to_int32(), 8 + i);
    EXPECT_EQ(u8(row.text(0, "TACKID")), "");
    EXPECT_EQ(file_bytes(record.Blobs[i].BlobLink), "blob " + std::to_string(i));
  }
  EXPECT_EQ(tack_row(record.Id).row_count(), 0u);
  EXPECT_EQ(rows("SELECT SORTID FROM vx_tulm_blobs WHERE ID = 'L1'").value(0, 0).to_int32(), 4);
}

// Deleted with its blobs: rows and files gone, one audit line per blob, the
// list as "vxBlobs" XML.
TEST_P(BlobChanges, DeletedWithItsBlobsAndListedAsXml) {
  active_queue(u"/QUARNEL/Invoices", u"QINV");
  std::unique_ptr<TvxTULMManager> m = manager();
  TDocumentQueueRecord record = stored_document(*m, 2);
  const std::string xml = m->GetDeleteQueueRecordXML(record.Id, false, u"Paul");
  EXPECT_NE(xml.find("<vxBlobs>"), std::string::npos) << xml;
  for (const TvxBlob& blob : record.Blobs) {
    EXPECT_NE(xml.find("<Blob Id=\"" + blob.BlobRefId + "\""), std::string::npos) << xml;
    EXPECT_FALSE(file_exists(blob.BlobLink));
  }
  EXPECT_EQ(count_of("SELECT COUNT(*) FROM vx_tulm_blobs"), 0);
  EXPECT_EQ(count_of("SELECT COUNT(*) FROM vx_tulm_tacks"), 0);
  EXPECT_EQ(audit(record.Id),
            "create: document created in tulm queue (LinkRefs=False)\n"
            "delete: blob " +
                record.Blobs[0].BlobRefId + " deleted from tulm queue\n" + "delete: blob " + record.Blobs[1].BlobRefId +
                " deleted from tulm queue\n" + "delete: document deleted from tulm queue\n");
  // Two blob lines and one document line. The name given as "Paul" is looked up in lower case.
  EXPECT_EQ(count_of("SELECT COUNT(*) FROM vx_log WHERE LOGTYPE = 'delete' AND USERNAME = 'paul'"), 3);
}

// A blob goes with its row, file and page images; an unknown id still
// takes the page images; an id that is no plain name deletes nothing.
TEST_P(BlobChanges, BlobDeletionWithFilesAndPageImages) {
  active_queue(u"/QUARNEL/Invoices", u"QINV");
  std::unique_ptr<TvxTULMManager> m = manager();
  TDocumentQueueRecord record = stored_document(*m, 2);
  const std::string first = record.Blobs[0].BlobRefId;
  // Page images lie in a cache folder named after the first two characters of the blob id.
  const std::string images = blob_root() + "cache/" + first.substr(0, 2) + "/";
  test_file("velmo/data/tulm/cache/" + first.substr(0, 2) + "/" + first + "_00000.jpg", "page 0");
  test_file("velmo/data/tulm/cache/" + first.substr(0, 2) + "/" + first + "_00001.jpg", "page 1");
  // Bait for the refused id "ab*" further down, which as a mask would match this file.
  test_file("velmo/data/tulm/cache/ab/ab1_00000.jpg", "another blob's page");
  EXPECT_TRUE(m->DeleteBlob(first));
  EXPECT_FALSE(file_exists(record.Blobs[0].BlobLink));
  EXPECT_TRUE(file_exists(record.Blobs[1].BlobLink));
  EXPECT_FALSE(file_exists(utf8_to_utf16(images + first + "_00000.jpg")));
  EXPECT_FALSE(file_exists(utf8_to_utf16(images + first + "_00001.jpg")));
  EXPECT_EQ(blob_rows_of(record.Id).row_count(), 1u);
  // The line is filed under the document's id, not the blob's.
  EXPECT_EQ(audit(record.Id),
            "create: document created in tulm queue (LinkRefs=False)\n"
            "delete: blob " +
                first + " deleted from document\n");

  // No row has this id, so nothing but the page image can be found through it.
  const std::string unknown = "FFEEDDCCBBAA99887766554433221100";
  test_file("velmo/data/tulm/cache/FF/" + unknown + "_00000.jpg", "orphan page");
  EXPECT_TRUE(m->DeleteBlob(unknown));
  EXPECT_FALSE(file_exists(utf8_to_utf16(blob_root() + "cache/FF/" + unknown + "_00000.jpg")));
  EXPECT_EQ(count_of("SELECT COUNT(*) FROM vx_tulm_blobs"), 1);
  // Without a row there is no document id, and so no audit line.
  EXPECT_EQ(audit(unknown), "");

  // One id would act as a mask, the other would climb out of the cache folder. Both fail while the
  // path is built, before a statement runs, so the image and the remaining row below must survive.
  for (const char* refused : {"ab*", "../x"}) {
    EXPECT_EQ(outcome([&] { m->DeleteBlob(refused); }),
              std::string("error deleting blob with id ") + refused + " (invalid path component (" + refused + "))");
  }
  EXPECT_TRUE(file_exists(utf8_to_utf16(blob_root() + "cache/ab/ab1_00000.jpg")));
  EXPECT_EQ(count_of("SELECT COUNT(*) FROM vx_tulm_blobs"), 1);

  // The XML form deletes every blob it names until the first failure.
  insert_blob_row("X1", "QINV", 1);
  insert_blob_row("X2", "QINV", 2);
  // X1 is deleted, "a?" is refused and X2 is not reached, which leaves one of the two rows.
  EXPECT_EQ(outcome([&] {
              m->DeleteBlobsXML(config_string({{{u"", u"X1"}}, {{u"", u"a?"}}, {{u"", u"X2"}}}));
            }),
            "error deleting blob with id a? (invalid path component (a?))");
  EXPECT_EQ(count_of("SELECT COUNT(*) FROM vx_tulm_blobs WHERE ID IN ('X1', 'X2')"), 1);
  m->DeleteBlobsXML(config_string({{{u"", u"X2"}}}));
  EXPECT_EQ(count_of("SELECT COUNT(*) FROM vx_tulm_blobs WHERE ID IN ('X1', 'X2')"), 0);
  // Only checks that broken XML fails, since the text is the parser's own.
  EXPECT_NE(outcome([&] { m->DeleteBlobsXML("<vxBlobs"); }), "done");
}

// ChangeBlobs runs entry 0 alone and then batches of up to 100 entries,
// each a transaction: a failed batch changes none of its blobs, the
// batches before it stay.
TEST_P(BlobChanges, ChangeBlobsRunsItsEntriesInBatches) {
  active_queue(u"/QUARNEL/Invoices", u"QINV");
  std::unique_ptr<TvxTULMManager> m = manager();
  // Ids run from B1000 to B1101 and start with sort numbers 0 to 101.
  for (int i = 0; i < 102; ++i) insert_blob_row("B" + std::to_string(1000 + i), "QINV", i);
  // Entry i addresses blob 1000 + i and asks for sort number sort_base + i, so a row's number
  // tells which call wrote it last.
  auto entries = [](int count, int sort_base) {
    TvxTULMBlobs list;
    for (int i = 0; i < count; ++i)
      list.push_back({TIdType("B" + std::to_string(1000 + i)), TIdType("T1"), sort_base + i, vxQS_OnHold});
    return list;
  };
  // The sizes sit on the batch limits: 1 is entry 0 alone, 2 opens the second batch, 101 fills it
  // exactly and 102 spills one entry into a third.
  struct Case {
    int entries;
    uint64_t batches;
  } cases[] = {{1, 1}, {2, 2}, {101, 2}, {102, 3}};
  for (const Case& c : cases) {
    TvxTULMBlobs list = entries(c.entries, 500);
    // The counter runs on over the manager's life, so each case compares the difference.
    const uint64_t before = m->ChangeBlobBatches();
    m->ChangeBlobs(list);
    EXPECT_EQ(m->ChangeBlobBatches() - before, c.batches) << c.entries;
  }
  // The last case touched all 102 rows, which now hold 500 to 601; the failure check below starts
  // from there.
  EXPECT_EQ(count_of("SELECT COUNT(*) FROM vx_tulm_blobs WHERE TACKID = 'T1' AND STATE = 'ONHOLD' AND SORTID >= 500"),
            102);

  // Makes the update to sort number 50 fail. With a base of 0 that is entry 50, in the middle of
  // the second batch.
  fail_writes("vx_tulm_blobs", "UPDATE", "NEW.SORTID = 50");
  TvxTULMBlobs list = entries(102, 0);
  const std::string failure = outcome([&] { m->ChangeBlobs(list); });
  // Compares just the start of the text, as the reason in the brackets comes from the database.
  EXPECT_EQ(failure.rfind("blob update exception (", 0), 0u) << failure;
  EXPECT_EQ(failure, u8(m->Message.get()));
  // Entry 0 was committed in its own batch and keeps its new number 0.
  EXPECT_EQ(rows("SELECT SORTID FROM vx_tulm_blobs WHERE ID = 'B1000'").value(0, 0).to_int32(), 0);
  // The 100 blobs of the second batch are back at 501 to 600, although entries 1 to 49 had already
  // been updated in it. The last blob was not reached and still has 601: 101 rows in total.
  EXPECT_EQ(count_of("SELECT COUNT(*) FROM vx_tulm_blobs WHERE SORTID >= 500"), 101);
}

// ChangeBlob and the XML form: a parameter without "State" gives UNKNOWN,
// without "TId" a loose blob, without "SId" sort number 0.
TEST_P(BlobChanges, SingleChangesAndTheXmlForm) {
  active_queue(u"/QUARNEL/Invoices", u"QINV");
  std::unique_ptr<TvxTULMManager> m = manager();
  insert_blob_row("B1", "QINV", 1, "'T9'");
  insert_blob_row("B2", "QINV", 2, "'T9'");
  insert_blob_row("B3", "QINV", 3);
  m->ChangeBlob("B3", 7, "T5", vxQS_Error);
  EXPECT_EQ(blob_table(), "B1:1:T9:IDLE B2:2:T9:IDLE B3:7:T5:ERROR");
  // The three entries cover a full change with the state in lower case, missing "TId" and "State",
  // and an empty "TId" with a state text that is not known.
  m->ChangeBlobsXML(config_string({{{u"", u"B1"}, {u"TId", u"T7"}, {u"SId", u"4"}, {u"State", u"onhold"}},
                                   {{u"", u"B2"}, {u"SId", u"3"}},
                                   {{u"", u"B3"}, {u"TId", u""}, {u"State", u"NOSTATE"}}}));
  // Missing attributes overwrite rather than preserve: B2 loses its document T9, and B3 falls from
  // sort number 7 to 0.
  EXPECT_EQ(blob_table(), "B1:4:T7:ONHOLD B2:3::UNKNOWN B3:0::UNKNOWN");
  // A table name is joined into the SQL text and cannot be bound like a value, so a name with
  // extra SQL must be refused before a statement is built.
  m->BlobTableName = u"vx_tulm_blobs; --";
  EXPECT_EQ(outcome([&] { m->ChangeBlob("B1", 1, "", vxQS_Idle); }),
            "error updating blob with id B1 (invalid table name)");
}

TEST_P(BlobChanges, StateOfTheDocumentAndItsBlobs) {
  active_queue(u"/QUARNEL/Invoices", u"QINV");
  std::unique_ptr<TvxTULMManager> m = manager();
  TDocumentQueueRecord record = stored_document(*m, 2);
  EXPECT_TRUE(m->SetQueueRecordState(record.Id, vxQS_OnHold));
  EXPECT_EQ(u8(tack_row(record.Id).text(0, "STATE")), "ONHOLD");
  EXPECT_EQ(count_of("SELECT COUNT(*) FROM vx_tulm_blobs WHERE STATE = 'ONHOLD'"), 2);

  // No row has this id, yet the call succeeds and writes its audit line.
  EXPECT_TRUE(m->SetQueueRecordState("UNKNOWNID", vxQS_Idle));
  EXPECT_EQ(audit("UNKNOWNID"), "modify: document state changed to IDLE\n");

  // A refused table name must come back as false with a text in Message; an exception here would
  // fail the test.
  m->MetaTableName = u"no table";
  EXPECT_FALSE(m->SetQueueRecordState(record.Id, vxQS_Idle));
  EXPECT_EQ(u8(m->Message.get()),
            "error setting tulm queue state \"IDLE\" for record with id " + record.Id.str() + " (invalid table name)");
}

// Runs each TEST_P above once per database engine; without an instantiation the parameterized
// tests would not run.
VX_INSTANTIATE_DB_ENGINES(BlobChanges);

}  // namespace
}  // namespace vx::test
