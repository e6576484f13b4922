// Moves of exported documents between work queues on both engines: the
// destination from placeholders, an unknown or busy destination, the files
// and rows moved, the rollback of a failed copy or row move.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "testing/basic_test_util.h"
#include "tulm/tulm_manager_test_util.h"

namespace vx::test {
namespace {

class DocumentMoves : public TulmManagerTest {
 protected:
  void SetUp() override {
    TulmManagerTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    active_queue(u"/QUARNEL/Sales", u"QSAL");
  }
  // The move queue with its destination texts.
  void move_queue(const std::u16string& user, bool check_access = false) {
    active_queue(u"/QUARNEL/Move", u"QMOV",
                 {{u"QueueTask", Variant(u"MOVE")},
                  {u"DestinationQueue", Variant(u"/QUARNEL/%Branch")},
                  {u"DestinationUser", Variant(user)},
                  {u"CheckApplicationAccess", Variant(check_access)}});
  }
  // A document of the move queue with the field and `blobs` text blobs,
  // tagged for export.
  TDocumentQueueRecord exported(TvxTULMManager& m, const std::u16string& field, int blobs) {
    TDocumentQueueRecord record = document({{field, u"Sales"}});
    for (int i = 0; i < blobs; ++i)
      record.Blobs.push_back(data_blob("blob " + std::to_string(i), u".txt", u"text/plain"));
    EXPECT_TRUE(m.CreateQueueRecord(record, u"QMOV", false, vxTM_Copy, u"Uploader"));
    run("UPDATE vx_tulm_tacks SET STATE = 'EXPORT' WHERE ID = '" + record.Id.str() + "'");
    return record;
  }
  std::string where(const TDocumentQueueRecord& record) {
    const ResultSet row = rows("SELECT QUEUEID, STATE, USERNAME FROM vx_tulm_tacks WHERE ID = '" + record.Id.str() + "'");
    std::string text = u8(row.text(0, "QUEUEID")) + ":" + u8(row.text(0, "STATE")) + ":" + u8(row.text(0, "USERNAME"));
    const ResultSet blobs = blob_rows_of(record.Id);
    for (size_t i = 0; i < blobs.row_count(); ++i)
      text += " " + u8(blobs.text(i, "QUEUEID")) + ":" + u8(blobs.text(i, "USERNAME"));
    return text;
  }
  std::string file_in(const std::string& queue, const TvxBlob& blob) {
    return blob_root() + queue + "/" + blob.BlobRefId + u8(blob.Extension);
  }
  // A move queue whose documents all go to /QUARNEL/Sales.
  void plain_move_queue() {
    active_queue(u"/QUARNEL/Plain", u"QPLN",
                 {{u"QueueTask", Variant(u"MOVE")}, {u"DestinationQueue", Variant(u"/QUARNEL/Sales")}});
  }
  // "QUEUEID:STATE" of a document row.
  std::string tack_place(const std::string& id) {
    const ResultSet row = rows("SELECT QUEUEID, STATE FROM vx_tulm_tacks WHERE ID = '" + id + "'");
    return row.row_count() == 1 ? u8(row.text(0, "QUEUEID")) + ":" + u8(row.text(0, "STATE")) : "(none)";
  }
  std::string pdf_in(const std::string& queue, const std::string& blob) {
    return blob_root() + queue + "/" + blob + ".pdf";
  }
  // When the row of `trigger_id` changes, `statement` runs (a run of
  // another manager acting between this run's listing and its move).
  void on_update_of(const std::string& trigger_id, const std::string& statement) {
    if (postgres()) {
      run("CREATE OR REPLACE FUNCTION vx_other_run() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN " + statement +
          "; RETURN NULL; END $$");
      run("CREATE TRIGGER vx_other_run AFTER UPDATE ON vx_tulm_tacks FOR EACH ROW WHEN (NEW.ID = '" + trigger_id +
          "') EXECUTE FUNCTION vx_other_run()");
    } else {
      run("CREATE TRIGGER vx_other_run AFTER UPDATE ON vx_tulm_tacks WHEN NEW.ID = '" + trigger_id + "' BEGIN " +
          statement + "; END");
    }
  }
};

TEST_P(DocumentMoves, TheDocumentMovesWithItsFilesToTheQueueItsFieldNames) {
  struct Case {
    std::u16string destination_user;
    std::string user;
  };
  for (const Case& c : std::vector<Case>{{u"", "Peter"}, {u"%Branch_%Branch", "Sales_Sales"}}) {
    SCOPED_TRACE(u8(c.destination_user));
    move_queue(c.destination_user);
    std::unique_ptr<TvxTULMManager> m = manager();
    TDocumentQueueRecord record = exported(*m, u"Branch", 2);
    m->ProcessExportRecords();
    EXPECT_EQ(where(record), "QSAL:IDLE:" + c.user + " QSAL:" + c.user + " QSAL:" + c.user);
    for (size_t i = 0; i < record.Blobs.size(); ++i) {
      EXPECT_EQ(file_bytes(utf8_to_utf16(file_in("QSAL", record.Blobs[i]))), "blob " + std::to_string(i));
      EXPECT_FALSE(std::filesystem::exists(file_in("QMOV", record.Blobs[i])));
    }
  }
}

// "%Branch" does not match a field "branch": the destination is unknown
// and the document goes back to IDLE in its own queue. A busy destination
// keeps it EXPORT.
TEST_P(DocumentMoves, UnknownOrBusyDestinationsKeepTheDocument) {
  move_queue(u"");
  {
    std::unique_ptr<TvxTULMManager> m = manager();
    std::unique_ptr<TvxConsoleTools> tools = log_target();
    m->ConsoleTools = tools.get();
    TDocumentQueueRecord record = exported(*m, u"branch", 1);
    m->ProcessExportRecords();
    EXPECT_EQ(logged(*tools, u"destination queue /QUARNEL/%Branch not found - removing export state on tack " +
                                 record.Id.text()),
              1u);
    EXPECT_EQ(where(record), "QMOV:IDLE:Peter QMOV:Peter");
    EXPECT_TRUE(std::filesystem::exists(file_in("QMOV", record.Blobs[0])));
  }
  move_queue(u"", true);
  set_values(kTulmQueues + u"/QUARNEL/Sales", {{u"SessionToken", Variant(u"4711")}});
  std::unique_ptr<TvxTULMManager> m = manager();
  std::unique_ptr<TvxConsoleTools> tools = log_target();
  m->ConsoleTools = tools.get();
  TDocumentQueueRecord record = exported(*m, u"Branch", 1);
  m->ProcessExportRecords();
  EXPECT_EQ(logged(*tools, u"queue /QUARNEL/Sales is in use"), 1u);
  EXPECT_EQ(where(record), "QMOV:EXPORT:Peter QMOV:Peter");
  EXPECT_FALSE(std::filesystem::exists(blob_root() + "QSAL"));
}

// A field that names the document's own queue: the rows are updated and
// the files stay (the copy onto them would fail and its rollback would
// delete them).
TEST_P(DocumentMoves, AMoveIntoItsOwnQueueKeepsTheFiles) {
  move_queue(u"Mary");
  std::unique_ptr<TvxTULMManager> m = manager();
  TDocumentQueueRecord record = document({{u"Branch", u"Move"}});
  record.Blobs.push_back(data_blob("own", u".txt", u"text/plain"));
  ASSERT_TRUE(m->CreateQueueRecord(record, u"QMOV", false, vxTM_Copy, u"Uploader"));
  run("UPDATE vx_tulm_tacks SET STATE = 'EXPORT' WHERE ID = '" + record.Id.str() + "'");
  m->ProcessExportRecords();
  EXPECT_EQ(where(record), "QMOV:IDLE:Mary QMOV:Mary");
  EXPECT_EQ(file_bytes(utf8_to_utf16(file_in("QMOV", record.Blobs[0]))), "own");
}

TEST_P(DocumentMoves, ADocumentWithoutBlobsMovesByItsRowAlone) {
  move_queue(u"");
  std::unique_ptr<TvxTULMManager> m = manager();
  TDocumentQueueRecord record = exported(*m, u"Branch", 0);
  m->ProcessExportRecords();
  EXPECT_EQ(where(record), "QSAL:IDLE:Peter");
  EXPECT_FALSE(std::filesystem::exists(blob_root() + "QSAL"));
}

// A file left by an earlier attempt fails the copy; the rollback removes it
// with this attempt's copies, and the next run succeeds.
TEST_P(DocumentMoves, AFailedCopyIsRolledBackAndRepeated) {
  move_queue(u"");
  std::unique_ptr<TvxTULMManager> m = manager();
  std::unique_ptr<TvxConsoleTools> tools = log_target();
  m->ConsoleTools = tools.get();
  TDocumentQueueRecord record = exported(*m, u"Branch", 2);
  const std::string left = file_in("QSAL", record.Blobs[1]);
  test_file("velmo/data/tulm/QSAL/" + record.Blobs[1].BlobRefId + ".txt", "left over");
  m->ProcessExportRecords();
  EXPECT_TRUE(logged_containing(*tools, "process export records exception (copy blob file from " +
                                            file_in("QMOV", record.Blobs[1]) + " to " + left + " failed)"));
  EXPECT_EQ(logged(*tools, u"transaction and file rollback"), 1u);
  EXPECT_FALSE(std::filesystem::exists(left));
  EXPECT_FALSE(std::filesystem::exists(file_in("QSAL", record.Blobs[0])));
  EXPECT_EQ(where(record), "QMOV:EXPORT:Peter QMOV:Peter QMOV:Peter");

  m->ProcessExportRecords();
  EXPECT_EQ(where(record), "QSAL:IDLE:Peter QSAL:Peter QSAL:Peter");
  EXPECT_EQ(file_bytes(utf8_to_utf16(left)), "blob 1");
}

// A failed row move leaves both rows where they were and no copy behind.
TEST_P(DocumentMoves, AFailedRowMoveLeavesRowsAndNoCopies) {
  move_queue(u"");
  std::unique_ptr<TvxTULMManager> m = manager();
  TDocumentQueueRecord record = exported(*m, u"Branch", 1);
  fail_writes("vx_tulm_tacks", "UPDATE", "NEW.QUEUEID = 'QSAL'");
  m->ProcessExportRecords();
  EXPECT_EQ(where(record), "QMOV:EXPORT:Peter QMOV:Peter");
  EXPECT_FALSE(std::filesystem::exists(file_in("QSAL", record.Blobs[0])));
  EXPECT_TRUE(std::filesystem::exists(file_in("QMOV", record.Blobs[0])));
}

// A run moves only the documents it claims: one that another run took after
// this run listed it is left to that run, with that run's copy. A failed
// copy removes the copies of this attempt only.
TEST_P(DocumentMoves, ARunMovesWhatItClaimedAndRemovesOnlyItsOwnCopies) {
  plain_move_queue();
  tack("D1", "QPLN", "S1", 9, 1);
  tack("D2", "QPLN", "S1", 5, 2);
  tack("D3", "QPLN", "S1", 1, 3);
  blob("B1", "D1", "QPLN", 1);
  blob("B2", "D2", "QPLN", 1);
  blob("B31", "D3", "QPLN", 1);
  blob("B32", "D3", "QPLN", 2);
  // The other run has copied D2's file and is about to move its rows; it
  // takes D2 while this run moves D1.
  test_file("velmo/data/tulm/QSAL/B2.pdf", "the other run's copy");
  on_update_of("D1", "UPDATE vx_tulm_tacks SET STATE = 'MOVING' WHERE ID = 'D2'");
  // D3's second file is gone from its source and lies in the destination,
  // put there by someone else.
  std::filesystem::remove(pdf_in("QPLN", "B32"));
  test_file("velmo/data/tulm/QSAL/B32.pdf", "not this run's");

  std::unique_ptr<TvxTULMManager> m = manager();
  std::unique_ptr<TvxConsoleTools> tools = log_target();
  m->ConsoleTools = tools.get();
  m->ProcessExportRecords();

  EXPECT_EQ(tack_place("D1"), "QSAL:IDLE");
  EXPECT_EQ(file_bytes(utf8_to_utf16(pdf_in("QSAL", "B1"))), "bytes of B1");
  EXPECT_EQ(tack_place("D2"), "QPLN:MOVING");
  EXPECT_EQ(file_bytes(utf8_to_utf16(pdf_in("QSAL", "B2"))), "the other run's copy");
  EXPECT_TRUE(std::filesystem::exists(pdf_in("QPLN", "B2")));
  EXPECT_TRUE(logged_containing(*tools, "process export records exception (copy blob file from " +
                                            pdf_in("QPLN", "B32") + " to " + pdf_in("QSAL", "B32") + " failed)"));
  EXPECT_EQ(tack_place("D3"), "QPLN:EXPORT");
  EXPECT_FALSE(std::filesystem::exists(pdf_in("QSAL", "B31")));
  EXPECT_TRUE(std::filesystem::exists(pdf_in("QPLN", "B31")));
  EXPECT_EQ(file_bytes(utf8_to_utf16(pdf_in("QSAL", "B32"))), "not this run's");
}

// A claim that a run left behind when it ended without its rollback (the
// process was killed mid-move) is given back by the next run, which then
// moves the document.
TEST_P(DocumentMoves, AClaimLeftByAnEndedRunIsGivenBack) {
  plain_move_queue();
  tack("D1", "QPLN", "S1", 0, 1, "MOVING");
  blob("B1", "D1", "QPLN", 1);
  std::unique_ptr<TvxTULMManager> m = manager();
  std::unique_ptr<TvxConsoleTools> tools = log_target();
  m->ConsoleTools = tools.get();
  m->ProcessExportRecords();
  EXPECT_EQ(logged(*tools, u"1 unfinished move waiting for export again"), 1u);
  EXPECT_EQ(tack_place("D1"), "QSAL:IDLE");
  EXPECT_EQ(file_bytes(utf8_to_utf16(pdf_in("QSAL", "B1"))), "bytes of B1");
}

// Two managers run the export at once, a third run follows: every document
// arrives with its file, no source is left and no run reports a failure.
TEST_P(DocumentMoves, TwoManagersMovingAtOnceLoseNoFile) {
  plain_move_queue();
  constexpr int kDocuments = 40;
  std::unique_ptr<TvxTULMManager> first = manager(), second = manager(), third = manager();
  std::unique_ptr<TvxConsoleTools> tools = log_target();
  for (TvxTULMManager* m : {first.get(), second.get(), third.get()}) m->ConsoleTools = tools.get();
  for (int round = 0; round < 10; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    run("DELETE FROM vx_tulm_tacks; DELETE FROM vx_tulm_blobs");
    std::filesystem::remove_all(blob_root() + "QSAL");
    std::string script = "BEGIN;\n";
    for (int i = 0; i < kDocuments; ++i) {
      const std::string id = "D" + std::to_string(i);
      script += tack_sql(id, "QPLN", "S" + std::to_string(i % 6), 0, i) + blob_with_files("B" + id, id, "QPLN", 1);
    }
    run(script + "COMMIT;\n");
    std::thread other([&] { second->ProcessExportRecords(); });
    first->ProcessExportRecords();
    other.join();
    third->ProcessExportRecords();

    EXPECT_EQ(count_of("SELECT COUNT(*) FROM vx_tulm_tacks WHERE QUEUEID = 'QSAL' AND STATE = 'IDLE'"), kDocuments);
    EXPECT_EQ(count_of("SELECT COUNT(*) FROM vx_tulm_blobs WHERE QUEUEID = 'QSAL'"), kDocuments);
    int missing = 0;
    for (int i = 0; i < kDocuments; ++i)
      missing += file_bytes(utf8_to_utf16(pdf_in("QSAL", "BD" + std::to_string(i)))) != "bytes of BD" + std::to_string(i);
    EXPECT_EQ(missing, 0);
    EXPECT_TRUE(std::filesystem::is_empty(blob_root() + "QPLN"));
    EXPECT_FALSE(logged_containing(*tools, "exception"));
    EXPECT_FALSE(logged_containing(*tools, "rollback"));
    if (HasFailure()) break;
  }
}

}  // namespace

VX_INSTANTIATE_DB_ENGINES(DocumentMoves);

}  // namespace vx::test
