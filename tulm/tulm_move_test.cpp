// Moves of exported documents between work queues on both engines: the
// destination from placeholders, an unknown or busy destination, the files
// and rows moved, the rollback of a failed copy or row move.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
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

}  // namespace

VX_INSTANTIATE_DB_ENGINES(DocumentMoves);

}  // namespace vx::test
