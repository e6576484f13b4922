// The queue manager's reads and changes, lists and counts, deletions and
// state changes, on SQLite and on PostgreSQL; the statement texts of the
// other database types.
#include <filesystem>

#include "foundation/vx_date_time.h"
#include "queue/queue_manager_test_util.h"
#include "queue/queue_statements.h"
#include "testing/file_test_util.h"

namespace vx::test {
namespace {

// Adds a creation step to the shared fixture. `create` works on its own copy and returns it, so a
// test must go on with the returned record to see what CreateQueueRecord set in it.
class QueueDocuments : public QueueManagerTest {
 protected:
  // Creates a document in the database mode; fails the test otherwise.
  TDocumentQueueRecord create(TvxQueueManager& m, TDocumentQueueRecord record,
                              TvxBlobDestination destination = vxBD_Database) {
    EXPECT_TRUE(m.CreateQueueRecord(record, destination, vxTM_Copy, u"t")) << utf16_to_utf8(m.Message);
    return record;
  }
};

// The statements are compared as whole texts because each database limits rows in its own way: TOP
// before the columns, LIMIT at the end, or ROWNUM around an ordered subquery. For Oracle the
// ordering must be inside, as ROWNUM would otherwise limit the rows before they are sorted.
TEST(QueueStatements, RowLimitFormsAndSearchPatterns) {
  const TvxQueueTasks tasks{vxQT_Export, vxQT_Dreva};
  const std::string cols = kQueueHeaderColumns;
  // The double space before AND and the one at the end belong to the exact text that is compared.
  const std::string where = " FROM vx_queue WHERE SUBID = 0 AND STATE = :IDLESTATE  AND TASK IN (:EXPORTTASK,:DREVATASK) ";
  EXPECT_EQ(idle_header_statement(vxDBT_MSSQL, "vx_queue", tasks, 5),
            "SELECT TOP 5 " + cols + where + "ORDER BY PRIORITY DESC, CREATIONDATE");
  EXPECT_EQ(idle_header_statement(vxDBT_MySQL, "vx_queue", tasks, 5),
            "SELECT " + cols + where + "ORDER BY PRIORITY DESC, CREATIONDATE LIMIT 0,5");
  EXPECT_EQ(idle_header_statement(vxDBT_Oracle, "vx_queue", tasks, 5),
            "SELECT * FROM (SELECT " + cols + where + "ORDER BY PRIORITY DESC, CREATIONDATE) WHERE ROWNUM <= 5");
  // Without tasks the TASK condition disappears altogether instead of becoming an empty IN list.
  EXPECT_EQ(idle_header_statement(vxDBT_SQLite, "vx_queue", {}, 2),
            "SELECT " + cols + " FROM vx_queue WHERE SUBID = 0 AND STATE = :IDLESTATE ORDER BY PRIORITY DESC, "
            "CREATIONDATE LIMIT 2");
  EXPECT_THROW(idle_header_statement(vxDBT_DB2, "vx_queue", tasks, 5), Exception);

  // "*" becomes "%" and "?" becomes "_", and the text is wrapped in "%" so that it matches
  // anywhere. "*x*" gives "%x%", without doubled signs. Quote and backslash stay as they are,
  // since the pattern is bound and not written into the statement.
  struct Case {
    std::u16string text, pattern;
  } cases[] = {{u"ab*c?", u"%ab%c_%"}, {u"*x*", u"%x%"}, {u"o'neil", u"%o'neil%"}, {u"a\\b", u"%a\\b%"}};
  for (const Case& c : cases) EXPECT_EQ(queue_search_pattern(c.text), c.pattern) << utf16_to_utf8(c.text);
}

TEST_P(QueueDocuments, ReadsDocumentsBack) {
  auto m = manager();
  TDocumentQueueRecord record;
  // A failed read still leaves defined values in the record: the id asked for, an unknown state
  // and version 1.
  EXPECT_FALSE(m->GetQueueRecord(record, "UNKNOWNID", -1, false));
  EXPECT_EQ(m->Message, u"queue item with id UNKNOWNID not found!");
  EXPECT_EQ(record.Id.str(), "UNKNOWNID");
  EXPECT_EQ(record.State, vxQS_Unknown);
  EXPECT_EQ(record.Version, 1u);

  TDocumentQueueRecord doc = document(3);
  doc.Subject = u"subject";
  AddQueueRecordMetaField(doc, u"Invoice", u"4711", 90, false);
  doc = create(*m, doc);
  ASSERT_TRUE(m->GetQueueRecord(record, doc.Id, -1, true));
  EXPECT_EQ(record.State, vxQS_Idle);
  // Joins both texts to check "IDLE" and "EXPORT" in one comparison.
  EXPECT_EQ(record.StateStr + record.TaskStr, "IDLEEXPORT");
  EXPECT_EQ(record.Subject, u"subject");
  ASSERT_EQ(record.MetaData.size(), 1u);
  EXPECT_EQ(record.MetaData[0].Value, u"4711");
  // The expected time takes the same way through text and back as the stored date, so precision
  // lost in the text is missing on both sides.
  EXPECT_EQ(record.CreationDate, TvxDateTime::TimeStampStrToDateTime(
                                     utf8_to_utf16(TvxDateTime::DateTimeToTimeStampStr(Now(), false))));
  ASSERT_EQ(record.Blobs.size(), 3u);
  // In database mode the blob content comes back from the rows, and the link stays empty.
  EXPECT_EQ(record.Blobs[2].BlobData, "data2");
  EXPECT_TRUE(record.Blobs[0].BlobLink.empty());

  // SubId 0: the row's blob, no header fields.
  ASSERT_TRUE(m->GetQueueRecord(record, doc.Id, 0, false));
  EXPECT_EQ(record.State, vxQS_Unknown);
  EXPECT_EQ(record.Task, vxQT_Unknown);
  EXPECT_EQ(record.Blobs.size(), 1u);

  // Stored texts and links as other programs leave them.
  run("UPDATE vx_queue SET STATE = 'FOO' WHERE ID = '" + doc.Id.str() + "' AND SUBID = 0");
  // The two links lie outside the blob folder, one with "\" and one with "/". Reading must keep
  // the names x.pdf and y.pdf and place them in the blob folder.
  run("UPDATE vx_queue SET BLOBLINK = 'C:\\other\\x.pdf' WHERE ID = '" + doc.Id.str() + "' AND SUBID = 1");
  run("UPDATE vx_queue SET BLOBLINK = '/elsewhere/y.pdf' WHERE ID = '" + doc.Id.str() + "' AND SUBID = 0");
  // A size of 0 takes the third row out of the blob list, so two of the three blobs are expected
  // below.
  run("UPDATE vx_queue SET BLOBSIZE = 0 WHERE ID = '" + doc.Id.str() + "' AND SUBID = 2");
  ASSERT_TRUE(m->GetQueueRecord(record, doc.Id, -1, false));
  EXPECT_EQ(record.State, vxQS_Unknown);
  // A state text that is not known reads as vxQS_Unknown, but the stored text itself is preserved
  // in StateStr.
  EXPECT_EQ(record.StateStr, "FOO");
  ASSERT_EQ(record.Blobs.size(), 2u);
  EXPECT_EQ(utf16_to_utf8(record.Blobs[0].BlobLink), blob_folder() + "y.pdf");
  EXPECT_EQ(utf16_to_utf8(record.Blobs[1].BlobLink), blob_folder() + "x.pdf");
  EXPECT_TRUE(record.Blobs[0].BlobData.empty());

  EXPECT_TRUE(m->QueueRecordExists(doc.Id.str()));
  EXPECT_FALSE(m->QueueRecordExists("UNKNOWNID"));
  // A missing document is an ordinary answer of this query and leaves no error text.
  EXPECT_EQ(m->Message, u"");
}

TEST_P(QueueDocuments, ChangesDocuments) {
  auto m = manager();
  TDocumentQueueRecord empty;
  // The empty id is refused before anything is added to the process log.
  EXPECT_FALSE(m->ModifyQueueRecord(empty, u"user"));
  EXPECT_EQ(m->Message, u"empty record id detected");
  EXPECT_TRUE(empty.ProcessLog.empty());

  // This document has an id but was not created, so the update finds no row and must report that.
  TDocumentQueueRecord gone = document();
  EXPECT_FALSE(m->ModifyQueueRecord(gone, u"user"));
  EXPECT_EQ(utf16_to_utf8(m->Message),
            "error modifying queue record (record with id " + gone.Id.str() + " not found in database!)");

  TDocumentQueueRecord doc = create(*m, document(2));
  doc.ProcessLog.clear();
  const std::string buffer = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><vxMetaData/>";
  doc.MetaDataBuffer = buffer;
  AddQueueRecordExtMetaValue(doc, u"Number", u"NUMBER", Variant(u"12"), 8, false, 100, TRelRect{}, 0);
  doc.Priority = 4;
  ASSERT_TRUE(m->ModifyQueueRecord(doc, u"anna")) << utf16_to_utf8(m->Message);
  // A second change by another user shows that the process log is extended and not replaced.
  ASSERT_TRUE(m->ModifyQueueRecord(doc, u"bert")) << utf16_to_utf8(m->Message);
  const ResultSet set = document_rows(doc.Id);
  // The prepared buffer is stored unchanged although a metadata field was added to the list;
  // KEYHASH is calculated from the list.
  EXPECT_EQ(text(set, 0, "METADATA"), buffer);
  EXPECT_EQ(text(set, 0, "KEYHASH"), CalcQueueRecordKeyHash(doc.MetaData).str());
  EXPECT_EQ(set.value(0, "PRIORITY").to_int64(), 4);
  const std::string log = text(set, 0, "PROCESSLOG");
  // The log must hold exactly two lines: one line break, the first user before or after it, the
  // second user behind it, and no further break.
  const size_t split = log.find("\r\n");
  ASSERT_NE(split, std::string::npos) << log;
  EXPECT_NE(log.find("document modified (anna)"), std::string::npos);
  EXPECT_NE(log.find("document modified (bert)", split), std::string::npos);
  EXPECT_EQ(log.find("\r\n", split + 2), std::string::npos);
  EXPECT_NE(audit(doc.Id).find("modify: document modified in processing queue"), std::string::npos);

  ASSERT_TRUE(m->SetScriptBuffer(doc.Id.str(), u"buffer"));
  const ResultSet after = document_rows(doc.Id);
  // The script buffer is expected in both rows of the document, not just in the header row.
  for (size_t row = 0; row < after.row_count(); ++row) EXPECT_EQ(text(after, row, "SCRIPTBUFFER"), "buffer");
}

TEST_P(QueueDocuments, CountsAndListsHeaders) {
  auto m = manager();
  // Priorities 1, 5, 5, 0 with a tie in the middle, and applications, origins and tasks mixed so
  // that each filter below selects a different set.
  struct Doc {
    int priority;
    const char16_t* application;
    const char16_t* origin;
    TvxQueueTask task;
    const char16_t* subject;
  } docs[] = {{1, u"scan", u"hot", vxQT_Export, u"o'neil's order"},  // the subject goes to the project
              {5, u"scan", u"mail", vxQT_Move, u"b"},
              {5, u"mail", u"hot", vxQT_Move, u"c"},
              {0, u"scan", u"hot", vxQT_Dreva, u"d"}};
  std::vector<std::string> ids;
  for (const Doc& d : docs) {
    TDocumentQueueRecord record = document(2);
    record.Priority = d.priority;
    record.Application = d.application;
    record.Origin = d.origin;
    record.Task = d.task;
    record.Project = d.subject;
    ids.push_back(create(*m, record).Id.str());
    // Moves the test clock by a second per document, so that the creation dates differ and can
    // settle the tie between equal priorities.
    clock_->advance_msecs(1000);
  }
  TvxQueueFilter all;
  EXPECT_EQ(m->GetQueueRecordCount(all), 4);
  TDocumentQueueRecords list;
  ASSERT_TRUE(m->GetQueueRecordHeader(list, 0, 10, all));
  ASSERT_EQ(list.size(), 4u);
  // Highest priority first, then the older document: 5 (ids[1]), 5 (ids[2]), 1 (ids[0]), 0
  // (ids[3]).
  EXPECT_EQ(list[0].Id.str() + list[1].Id.str() + list[2].Id.str() + list[3].Id.str(), ids[1] + ids[2] + ids[0] + ids[3]);
  // Each document has two blobs, but a header lists just the first.
  EXPECT_EQ(list[0].Blobs.size(), 1u);
  EXPECT_EQ(list[0].Blobs[0].BlobName, u"b0");

  TvxQueueFilter both;
  both.Application = u"scan";
  both.Origin = u"hot";
  // Conditions are joined by AND: three documents have the application "scan" and three the origin
  // "hot", but only the first and the last have both.
  EXPECT_EQ(m->GetQueueRecordCount(both), 2);
  ASSERT_TRUE(m->GetQueueRecordHeader(list, 0, 10, both));
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].Id.str() + list[1].Id.str(), ids[0] + ids[3]);

  // Search texts are bound: a quote finds its rows; the count ignores the search.
  TvxQueueFilter search;
  // Upper case in the search and lower case in the stored project show that the match ignores case
  // on both engines.
  search.SearchValue = u"*O'NEIL*";
  EXPECT_EQ(m->GetQueueRecordCount(search), 4);
  ASSERT_TRUE(m->GetQueueRecordHeader(list, 0, 10, search)) << utf16_to_utf8(m->Message);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].Id.str(), ids[0]);
  // The pattern is "%ma_l%". It finds ids[1] through its origin and ids[2] through its
  // application.
  search.SearchValue = u"ma?l";
  ASSERT_TRUE(m->GetQueueRecordHeader(list, 0, 10, search));
  EXPECT_EQ(list.size(), 2u);
  // A full id is found by equality, as ID is not among the columns compared with the pattern.
  search.SearchValue = utf8_to_utf16(ids[3]);
  ASSERT_TRUE(m->GetQueueRecordHeader(list, 0, 10, search));
  EXPECT_EQ(list.size(), 1u);

  // Skips ids[1], so the page of two starts with ids[2].
  ASSERT_TRUE(m->GetQueueRecordHeader(list, 1, 2, all));
  EXPECT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].Id.str(), ids[2]);
  ASSERT_TRUE(m->GetQueueRecordHeader(list, 9, 10, all));
  EXPECT_TRUE(list.empty());

  // Idle lists by task.
  struct IdleCase {
    TvxQueueTasks tasks;
    int32_t count;
    std::vector<std::string> expected;
  } idle[] = {{{vxQT_Move}, 10, {ids[1], ids[2]}},
              {{vxQT_Export, vxQT_Dreva}, 10, {ids[0], ids[3]}},
              {{}, 3, {ids[1], ids[2], ids[0]}}};
  for (const IdleCase& c : idle) {
    ASSERT_TRUE(m->GetQueueRecordHeader(list, c.count, c.tasks)) << utf16_to_utf8(m->Message);
    std::vector<std::string> got;
    for (const TDocumentQueueRecord& r : list) got.push_back(r.Id.str());
    EXPECT_EQ(got, c.expected);
  }
  // The statements of this engine would work; only the type is changed, to show that the exception
  // for an unsupported type becomes false and a message.
  QueueManagerSeam::force_database_type(*m, vxDBT_DB2);
  EXPECT_FALSE(m->GetQueueRecordHeader(list, 10, TvxQueueTasks{vxQT_Export}));
  EXPECT_EQ(m->Message, u"error reading queue records (unsupported database type)");
}

TEST_P(QueueDocuments, WebTableEscapesCellTextsAndShowsStateImages) {
  auto m = manager();
  TDocumentQueueRecords list;
  const std::string empty = m->CreateWebQueueTable(list, "/root/", "/style/");
  // The first row behind the header's closing tag must be the one that says the queue is empty.
  EXPECT_EQ(empty.find("<tr", empty.find("</tr>")), empty.find("<tr id=\"infotabtext\"><td width=\"150\">Queue is empty"));
  // "</table>" has 8 characters and the line end 2, which makes the 10 compared here.
  EXPECT_EQ(empty.substr(empty.size() - 10), "</table>\r\n");

  // Error and warning have their own images; vxQS_OnHold stands for the states that fall back to
  // tagnone.gif.
  const TvxQueueState states[] = {vxQS_Error, vxQS_Warning, vxQS_OnHold};
  for (TvxQueueState state : states) {
    TDocumentQueueRecord r;
    // The quote would end the script text if it were not encoded; the subject below checks the
    // markup characters of a cell.
    r.Id = "ID'1";
    r.State = state;
    r.Subject = u"<b>";
    // Needed for the subject to appear: a record without blobs gets an empty cell.
    r.Blobs.resize(1);
    list.push_back(r);
  }
  const std::string html = m->CreateWebQueueTable(list, "/root/", "/style/");
  for (const char* image : {"/style/tagerror.gif", "/style/tagwarn.gif", "/style/tagnone.gif"})
    EXPECT_NE(html.find(image), std::string::npos) << image;
  EXPECT_NE(html.find("<td>&lt;b&gt;</td>"), std::string::npos) << html;
  EXPECT_EQ(html.find("<b>"), std::string::npos);
  EXPECT_NE(html.find("onclick=\"window.location=&apos;\\/root\\/queuedetail?id=ID%271&apos;\""), std::string::npos)
      << html;
}

TEST_P(QueueDocuments, DeletesDocumentsWithTheirFiles) {
  auto m = manager();
  EXPECT_FALSE(m->DeleteQueueRecord("UNKNOWNID", u"user"));
  EXPECT_EQ(m->Message, u"queue item with id UNKNOWNID not found!");
  // An unknown id stops before the deletion, so no entry may be written for it.
  EXPECT_EQ(audit("UNKNOWNID"), "");

  TDocumentQueueRecord one = create(*m, document(2), vxBD_FileSystem);
  ASSERT_TRUE(m->DeleteQueueRecord(one.Id.str(), u"user")) << utf16_to_utf8(m->Message);
  EXPECT_EQ(document_rows(one.Id).row_count(), 0u);
  // Reports every file that is still in the folder by its path, which says more than a bare check
  // for emptiness.
  for (const auto& entry : std::filesystem::directory_iterator(blob_folder())) ADD_FAILURE() << entry.path();
  EXPECT_EQ(audit(one.Id), "create: document created in processing queue\n"
                           "delete: document deleted from processing queue\n");

  // By stack id and key hash: every document of the stack with that hash.
  TDocumentQueueRecord stacked = document(3);
  stacked.StackId = "STACK";
  stacked = create(*m, stacked, vxBD_FileSystem);
  // Shares the stack but not the key hash, so it must survive the deletion below with its row and
  // its file.
  TDocumentQueueRecord other = document(1);
  other.StackId = "STACK";
  other.KeyHash = "OTHERHASH";
  other = create(*m, other, vxBD_FileSystem);
  ASSERT_TRUE(m->DeleteQueueRecord("STACK", stacked.KeyHash.str(), u"user"));
  EXPECT_EQ(document_rows(stacked.Id).row_count(), 0u);
  EXPECT_EQ(document_rows(other.Id).row_count(), 1u);
  // The three rows of the document give a single delete entry, because the ids are made unique
  // before the loop.
  EXPECT_EQ(audit(stacked.Id), "create: document created in processing queue\n"
                               "delete: document deleted from processing queue\n");
  // The one file left belongs to the surviving document.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(blob_folder()), {}), 1);

  // All documents; a stored link elsewhere deletes only the blob folder's file.
  const std::string name = text(rows("SELECT BLOBLINK FROM vx_queue"), 0, "BLOBLINK");
  // A file of the same name is placed outside the blob folder and the link is pointed at it. The
  // deletion must take the one in the blob folder and leave this one.
  write_file(folder_ / name, "keep");
  run("UPDATE vx_queue SET BLOBLINK = '" + (folder_ / name) + "'");
  ASSERT_TRUE(m->DeleteAllQueueRecords(u"user"));
  EXPECT_EQ(rows("SELECT ID FROM vx_queue").row_count(), 0u);
  EXPECT_TRUE(std::filesystem::is_empty(blob_folder()));
  EXPECT_EQ(read_file(folder_ / name), "keep");
  // Deleting from an empty table succeeds too.
  EXPECT_TRUE(m->DeleteAllQueueRecords(u"user"));

  // A DELETE that always fails: 100 tries 250 ms apart, then the error entry.
  TDocumentQueueRecord stuck = create(*m, document());
  fail_statements("");
  const int64_t before = clock_->unix_msecs();
  EXPECT_FALSE(m->DeleteQueueRecord(stuck.Id.str(), u"user"));
  // Measured on the test clock: 100 * 250 = 25000 ms, so there is a pause after the last failure
  // as well.
  EXPECT_EQ(clock_->unix_msecs() - before, 100 * 250);
  const std::string message = utf16_to_utf8(m->Message);
  EXPECT_EQ(message.rfind("error deleting queue record with id " + stuck.Id.str() + " (", 0), 0u) << message;
  // The audit entry repeats the message in parentheses, which ties it to the last failed attempt.
  EXPECT_EQ(audit(stuck.Id), "create: document created in processing queue\n"
                             "error: cannot delete document from processing queue (" + message + ")\n");
}

TEST_P(QueueDocuments, ChangesStates) {
  auto m = manager();
  // The first and the last are under way (PROCESSING, or exported and
  // POSTSCRIPT, which only the pipeline's update sets) and stay.
  const TvxQueueState states[] = {vxQS_Processing, vxQS_Error,  vxQS_Warning, vxQS_OnHold,
                                  vxQS_Import,     vxQS_Export, vxQS_Idle};
  // Index of the document created as idle and moved to POSTSCRIPT by a direct update below.
  const size_t post_script = 6;
  std::vector<TDocumentQueueRecord> docs;
  for (TvxQueueState state : states) {
    docs.push_back(create(*m, document(2, state)));
    // A retry count other than 0 makes it visible whether the reset touched the row.
    run("UPDATE vx_queue SET RETRIES = 2 WHERE ID = '" + docs.back().Id.str() + "' AND SUBID = 0");
  }
  run("UPDATE vx_queue SET STATE = 'POSTSCRIPT' WHERE ID = '" + docs[post_script].Id.str() + "' AND SUBID = 0");
  ASSERT_TRUE(m->ResetAllQueueRecords(u"user"));
  for (size_t i = 0; i < docs.size(); ++i) {
    const ResultSet set = document_rows(docs[i].Id);
    // Everything between the two documents under way must become idle, whatever its state was;
    // those two also keep their 2 retries.
    EXPECT_EQ(text(set, 0, "STATE"), i == 0 ? "PROCESSING" : i == post_script ? "POSTSCRIPT" : "IDLE");
    EXPECT_EQ(set.value(0, "RETRIES").to_int64(), i == 0 || i == post_script ? 2 : 0);
  }
  ASSERT_TRUE(m->SuspendAllQueueRecords(u"user"));
  EXPECT_EQ(text(document_rows(docs[1].Id), 0, "STATE"), "ONHOLD");
  EXPECT_EQ(text(document_rows(docs[0].Id), 0, "STATE"), "PROCESSING");
  EXPECT_EQ(text(document_rows(docs[post_script].Id), 0, "STATE"), "POSTSCRIPT");

  // Zero days is a valid suspension that sets the retry date to the present. The two rounds leave
  // two suspend entries, which the audit check below expects ahead of the reset entry.
  for (int days : {0, 3}) {
    ASSERT_TRUE(m->SuspendQueueRecord(docs[2].Id.str(), days, u"user"));
    TDocumentQueueRecord read;
    ASSERT_TRUE(m->GetQueueRecord(read, docs[2].Id, -1, false));
    EXPECT_EQ(read.State, vxQS_OnHold);
    // Both dates are compared as text, the form in which the date is stored.
    EXPECT_EQ(TvxDateTime::DateTimeToTimeStampStr(read.RetryDate, false),
              TvxDateTime::DateTimeToTimeStampStr(Now() + days, false));
  }
  ASSERT_TRUE(m->ResetQueueRecord(docs[2].Id.str(), u"user"));
  EXPECT_EQ(text(document_rows(docs[2].Id), 0, "STATE"), "IDLE");
  EXPECT_NE(audit(docs[2].Id).find("suspend: document suspended\nsuspend: document suspended\nreset: document state "
                                   "resetted\n"),
            std::string::npos)
      << audit(docs[2].Id);

  ASSERT_TRUE(m->SetQueueRecordState(docs[3].Id.str(), vxQS_Error));
  const ResultSet set = document_rows(docs[3].Id);
  // The document was created on hold with two rows. Only the header row takes the new state, so
  // the second still says ONHOLD.
  EXPECT_EQ(text(set, 0, "STATE") + "|" + text(set, 1, "STATE"), "ERROR|ONHOLD");
  // A document without blobs still has a header row, so its state can be set through the stack id.
  TDocumentQueueRecord stacked = document(0);
  stacked.StackId = "S1";
  stacked = create(*m, stacked);
  ASSERT_TRUE(m->SetStackRecordsState("S1", vxQS_Warning));
  EXPECT_EQ(text(document_rows(stacked.Id), 0, "STATE"), "WARNING");

  // The table name is checked when the statement is built, inside the try block of change_state.
  // The refusal therefore arrives as false with the method's own message around it.
  m->QueueTableName = "1bad";
  EXPECT_FALSE(m->SetQueueRecordState(docs[3].Id.str(), vxQS_Idle));
  EXPECT_EQ(utf16_to_utf8(m->Message), "error setting queue state \"IDLE\" for record with id " + docs[3].Id.str() +
                                           " (invalid queue table name (1bad))");
}

// Runs the parameterized tests of the fixture once per database engine. The statement test at the
// top needs no database and is not part of this.
VX_INSTANTIATE_DB_ENGINES(QueueDocuments);

}  // namespace
}  // namespace vx::test
