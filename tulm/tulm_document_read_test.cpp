// Reading TULM documents on both engines: header listings with their
// modes and subject filter, the full document with its page counts, blob
// links and page-image links, the blob lists and the XML forms.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/vx_date_time.h"
#include "imaging/testing/tiff_fixtures_test_util.h"
#include "platform/db/statement_counter.h"
#include "platform/rtl/exception.h"
#include "queue/vx_queue_tools.h"
#include "testing/basic_test_util.h"
#include "tulm/tulm_manager_test_util.h"

namespace vx::test {
namespace {

// Runs the manager's read operations against rows whose ids, dates, states and owners each test
// picks itself. The listing tests write document rows with insert_tack and blob rows with
// insert_blob_row, while the full-document and page-count tests create theirs through
// CreateQueueRecord. Results are flattened to short strings by ids and headers, so a table of
// cases can compare whole listings, their order and their failures with one literal. Rows must be
// in place before the manager reads them. The suite is parameterised by database engine, so the
// same expectations have to hold on each.
class DocumentReading : public TulmManagerTest {
 protected:
  // A document row written directly.
  struct Tack {
    // The tests fill this aggregate by position, as in {"S2", "QS", "IDLE", "Paul", "second", 0,
    // ...}, so moving or inserting a field silently shifts the values of those rows.
    std::string id;
    std::string queue = "QINV";
    std::string state = "IDLE";
    std::string user = "Peter";
    std::string subject;
    int priority = 0;
    // Dates are stored as text in the form DateTimeToTimeStampStr gives, with fixed-width hex
    // digits, so a larger last digit is a later moment.
    std::string created = "000B4686h00000001h";
    std::string stack;
  };
  // The :C parameter appears twice in the statement, so one bind sets both the creation and the
  // change date. KEYHASH is a fixed non-empty 'KEY', which gives the check that headers come back
  // without a key hash something to detect.
  void insert_tack(const Tack& t) {
    Statement(connection(),
              "INSERT INTO vx_tulm_tacks (ID, QUEUEID, STACKID, STATE, KEYHASH, CREATIONDATE, CHANGEDATE, PRIORITY, "
              "USERNAME, CLIENT, APPLICATION, SUBJECT, MESSAGES) VALUES (:ID, :Q, :STACK, :STATE, 'KEY', :C, :C, :P, "
              ":U, 'host1', 'app', :S, 'msg')")
        .bind("ID", Variant(utf8_to_utf16(t.id)))
        .bind("Q", Variant(utf8_to_utf16(t.queue)))
        .bind("STACK", Variant(utf8_to_utf16(t.stack)))
        .bind("STATE", Variant(utf8_to_utf16(t.state)))
        .bind("C", Variant(utf8_to_utf16(t.created)))
        .bind("P", Variant(t.priority))
        .bind("U", Variant(utf8_to_utf16(t.user)))
        .bind("S", Variant(utf8_to_utf16(t.subject)))
        .execute();
  }
  // Opened on first use and then kept in connection_, so a test that writes no row directly opens
  // no extra connection here.
  Connection& connection() {
    if (!connection_.is_open()) db().open(connection_);
    return connection_;
  }
  // The ids of a header list, joined by blanks.
  static std::string ids(const TDocumentQueueRecords& list) {
    // An empty list gives "", which is how the case tables express "no rows, and no failure".
    std::string text;
    for (const TDocumentQueueRecord& r : list) text += (text.empty() ? "" : " ") + r.Id.str();
    return text;
  }
  // Blobs are named by BlobRefId, the id that also names the row in vx_tulm_blobs.
  static std::string ids(const TvxBlobs& list) {
    std::string text;
    for (const TvxBlob& b : list) text += (text.empty() ? "" : " ") + b.BlobRefId;
    return text;
  }
  // The headers' ids, or the failure text.
  std::string headers(TvxTULMManager& m, const std::u16string& queue, const std::u16string& user,
                      const std::u16string& stack, int32_t count, const std::u16string& filter) {
    // A failure becomes ordinary text with the prefix "error: ", so refused calls and listings fit
    // in the same table. Only Exception is turned into text; another exception type leaves this
    // helper and fails the test.
    try {
      TDocumentQueueRecords list;
      m.GetQueueRecordHeaders(queue, list, user, stack, "SESSION", count, filter);
      return ids(list);
    } catch (const Exception& e) {
      return std::string("error: ") + e.what();
    }
  }

  Connection connection_;
};

// The filter is a contains-text search without regard to case in which
// "%" and "_" match themselves; blanks and "*" alone filter nothing.
TEST_P(DocumentReading, SubjectFilterIsAContainsSearch) {
  active_queue(u"/QUARNEL/Invoices", u"QINV");
  // The subjects come in pairs that tell literal matching from wildcards: "50%" as a pattern would
  // also hit "50 apples", and "a_c" would also hit "abc".
  const char* subjects[] = {"xABCy", "O'Brien", "50%", "50 apples", "a_c", "abc", "back\\slash"};
  for (int i = 0; i < 7; ++i) {
    Tack t;
    t.id = "T" + std::to_string(i + 1);
    t.subject = subjects[i];
    // Each row is dated one step after the last, so the date order is T1 to T7 and the expected
    // lists are stable. The digit is appended to a fixed-width text, which works for one-digit
    // numbers only.
    t.created = "000B4686h0000000" + std::to_string(i + 1) + "h";
    insert_tack(t);
  }
  std::unique_ptr<TvxTULMManager> m = manager();
  // Outer blanks and asterisks fall away, so "*abc*" and " ABC " both find "xABCy" (T1) and "abc"
  // (T6). The count limits the filtered result, not the rows searched: "*abc*" with 1 gives T1. A
  // count of 0 or below gives an empty list, not an unlimited one.
  struct Case {
    const char16_t* filter;
    int32_t count;
    const char* expected;
  } cases[] = {
      {u"", 100, "T1 T2 T3 T4 T5 T6 T7"},
      {u"*", 100, "T1 T2 T3 T4 T5 T6 T7"},
      {u"   ", 100, "T1 T2 T3 T4 T5 T6 T7"},
      {u"*abc*", 100, "T1 T6"},
      {u" ABC ", 100, "T1 T6"},
      {u"O'Brien", 100, "T2"},
      {u"50%", 100, "T3"},
      {u"a_c", 100, "T5"},
      {u"k\\s", 100, "T7"},
      {u"", 0, ""},
      {u"", -5, ""},
      {u"", 2, "T1 T2"},
      {u"*abc*", 1, "T1"},
      {u"x; DROP TABLE vx_tulm_tacks", 100, "error: possible SQL injection attack detected!"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(headers(*m, u"QINV", u"Peter", u"", c.count, c.filter), c.expected) << u8(c.filter) << " " << c.count;
  // The last case is refused with an error, and the seven rows still present show that its text
  // changed nothing.
  EXPECT_EQ(count_of("SELECT COUNT(*) FROM vx_tulm_tacks"), 7);
}

// The modes: the whole queue, the stack (any user, but one must be named),
// the user (without case); the header's fields; no listing without a user
// name outside a shared queue, before any statement runs.
TEST_P(DocumentReading, HeaderModesAndTheirFields) {
  active_queue(u"/QUARNEL/Shared", u"QS");
  // SingleInstance set to false makes the queue personal: here user and stack restrict the
  // listing, while in QS neither does.
  active_queue(u"/QUARNEL/Personal", u"QP", {{u"SingleInstance", Variant(false)}});
  // The rows separate the three sort keys. S1 and S2 share priority and date, so only the id
  // orders them, and S2 is inserted first so that insertion order cannot pass for sorting. S0 has
  // the latest date but priority -1, which puts it first. S3 is on hold and must appear in no
  // listing.
  insert_tack({"S2", "QS", "IDLE", "Paul", "second", 0, "000B4686h00000002h", "ST1"});
  insert_tack({"S1", "QS", "IDLE", "Peter", "first", 0, "000B4686h00000002h", "ST1"});
  insert_tack({"S0", "QS", "IDLE", "Peter", "urgent", -1, "000B4686h00000009h", ""});
  insert_tack({"S3", "QS", "ONHOLD", "Peter", "held", 0, "000B4686h00000001h", ""});
  insert_tack({"P1", "QP", "IDLE", "Peter", "mine", 0, "000B4686h00000001h", "ST1"});
  insert_tack({"P2", "QP", "IDLE", "Paul", "his", 0, "000B4686h00000002h", "ST1"});
  insert_tack({"P3", "QP", "IDLE", "Paul", "other stack", 0, "000B4686h00000003h", "ST2"});
  // The last argument is SQL text, hence the inner quotes. Both blobs belong to S1, which gives
  // its header the blob count 2 checked below.
  insert_blob_row("B1", "QS", 0, "'S1'");
  insert_blob_row("B2", "QS", 1, "'S1'");
  std::unique_ptr<TvxTULMManager> m = manager();

  // In the personal queue a stack outranks the user: "nobody" with ST1 gets P1 and P2, which
  // belong to Peter and Paul, yet an empty name with the same stack is refused. A queue that does
  // not exist gives an empty list, not an error.
  struct Case {
    const char16_t* queue;
    const char16_t* user;
    const char16_t* stack;
    const char* expected;
  } cases[] = {
      {u"QS", u"", u"", "S0 S1 S2"},         // priority first, then date, then id
      {u"QS", u"Paul", u"ST1", "S0 S1 S2"},  // shared: neither user nor stack restricts
      {u"QP", u"peter", u"", "P1"},         {u"QP", u"PAUL", u"", "P2 P3"},
      {u"QP", u"nobody", u"ST1", "P1 P2"},  {u"QP", u"", u"ST1", "error: invalid request - no username provided"},
      {u"/QUARNEL/Missing", u"", u"", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(headers(*m, c.queue, c.user, c.stack, 100, u""), c.expected)
        << u8(c.queue) << " " << u8(c.user) << " " << u8(c.stack);

  // Capturing starts after the listings above so that their statements are not counted. The three
  // refused calls together must leave the count at 0, so the user name has to be checked before
  // any database access, in the header listing and in both blob list overloads.
  StatementCounter::start_capture();
  EXPECT_EQ(headers(*m, u"QP", u"", u"", 100, u""), "error: invalid request - no username provided");
  TvxBlobs blobs;
  EXPECT_THROW(m->GetBlobList(u"QP", u"", u"", blobs), Exception);
  EXPECT_THROW(m->GetBlobList(u"QP", vxQS_Idle, false, u"", u"", u"", blobs), Exception);
  EXPECT_EQ(StatementCounter::stop_capture().size(), 0u);

  TDocumentQueueRecords list;
  m->GetQueueRecordHeaders(u"QP", list, u"x", u"ST1", "SESSION", 100, u"");
  ASSERT_EQ(list.size(), 2u);
  // The same list object is passed again and shrinks from two entries to one, so a call must
  // replace the old contents and not append to them.
  m->GetQueueRecordHeaders(u"QS", list, u"", u"", "SESSION", 100, u"first");
  ASSERT_EQ(list.size(), 1u);
  const TDocumentQueueRecord& h = list[0];
  EXPECT_EQ(h.Id, TIdType("S1"));
  EXPECT_EQ(h.State, vxQS_Idle);
  EXPECT_EQ(TvxDateTime::DateTimeToTimeStampStr(h.CreationDate, false), "000B4686h00000002h");
  EXPECT_EQ(u8(h.UserName), "Peter");
  EXPECT_EQ(u8(h.Client), "host1");
  EXPECT_EQ(u8(h.Application), "app");
  EXPECT_EQ(u8(h.Subject), "first");
  EXPECT_EQ(u8(h.Messages), "msg");
  EXPECT_EQ(h.BlobCount, 2);
  // The row of S1 holds stack ST1 and key hash 'KEY', so empty fields here mean that the header
  // leaves them out, not that there was nothing to read.
  EXPECT_TRUE(h.StackId.empty());
  EXPECT_TRUE(h.KeyHash.empty());

  // The blob count comes from the blob table the manager names.
  run("CREATE TABLE vx_other_blobs AS SELECT * FROM vx_tulm_blobs WHERE ID = 'B1'");
  // The copied table holds B1 only, so the count for S1 drops from 2 to 1. The name is changed on
  // a manager already in use and must take effect with the next call.
  m->BlobTableName = u"vx_other_blobs";
  m->GetQueueRecordHeaders(u"QS", list, u"", u"", "SESSION", 100, u"first");
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].BlobCount, 1);

  const std::string xml = m->GetQueueRecordHeadersXML(u"QS", u"", u"", "SESSION", 100, u"");
  EXPECT_NE(xml.find("<vxDocuments>"), std::string::npos) << xml;
  EXPECT_NE(xml.find("Id=\"S1\""), std::string::npos) << xml;
  EXPECT_NE(xml.find("<Subject>first</Subject>"), std::string::npos) << xml;
}

// The full document: the row's values and its blobs with their file paths,
// but no stack id, queue id or key hash; a large BLOBSIZE unchanged.
TEST_P(DocumentReading, FullDocumentWithItsBlobs) {
  active_queue(u"/QUARNEL/Invoices", u"QINV");
  std::unique_ptr<TvxTULMManager> m = manager();
  TDocumentQueueRecord record = document({{u"Number", u"4711"}});
  // Set so that the empty StackId after the read proves that the read leaves it out.
  record.StackId = "vx-000001";
  record.Messages = u"note";
  // The second blob has no MIME type. The read below expects "application/pdf" for it, which can
  // then only follow from its extension.
  record.Blobs = {data_blob("one", u".txt", u"text/plain", u"first"), data_blob("two", u".pdf", u"", u"second")};
  ASSERT_TRUE(m->CreateQueueRecord(record, u"QINV", false, vxTM_Copy, u"Uploader"));
  // 5368709120 is 5 * 2^30, above the 4294967295 that 32 bits can hold. A narrowing anywhere on
  // the way would give 1073741824 instead.
  run("UPDATE vx_tulm_blobs SET BLOBSIZE = 5368709120 WHERE ID = '" + record.Blobs[1].BlobRefId + "'");

  TDocumentQueueRecord read;
  read.BlobCount = 9;
  // The three flags ask for the blobs, the parsed metadata and the page counting, in that order.
  // With all of them off the raw metadata buffer is still delivered, but MetaData and Blobs stay
  // empty.
  m->GetQueueRecord(read, record.Id, false, false, false);
  EXPECT_EQ(read.Id, record.Id);
  EXPECT_TRUE(read.Blobs.empty());
  EXPECT_TRUE(read.MetaData.empty());
  EXPECT_EQ(read.MetaDataBuffer, record.MetaDataBuffer);

  m->GetQueueRecord(read, record.Id, true, true, false);
  EXPECT_EQ(read.State, vxQS_Idle);
  EXPECT_EQ(read.Version, 1u);
  EXPECT_TRUE(read.StackId.empty());
  EXPECT_TRUE(read.KeyHash.empty());
  EXPECT_EQ(TvxDateTime::DateTimeToTimeStampStr(read.CreationDate, false), "000B4686h03079743h");
  EXPECT_EQ(u8(read.UserName), "Peter");
  EXPECT_EQ(u8(read.Messages), "note");
  EXPECT_EQ(read.ProcessLog, record.ProcessLog);
  ASSERT_EQ(read.MetaData.size(), 1u);
  EXPECT_EQ(u8(read.MetaData[0].Value), "4711");
  ASSERT_EQ(read.Blobs.size(), 2u);
  const std::string folder = blob_root() + "QINV/";
  // Links are built from queue folder, id and extension. TackId and SortId are filled only in blob
  // lists, so here they keep their defaults, and PageCount stays at the stored -1 because counting
  // was not asked for.
  for (size_t i = 0; i < 2; ++i) {
    const TvxBlob& blob = read.Blobs[i];
    EXPECT_EQ(blob.Id, record.Blobs[i].BlobRefId);
    EXPECT_EQ(blob.BlobRefId, blob.Id);
    EXPECT_EQ(u8(blob.BlobLink), folder + blob.Id + (i == 0 ? ".txt" : ".pdf"));
    EXPECT_TRUE(blob.BlobData.empty());
    EXPECT_TRUE(blob.TackId.empty());
    EXPECT_EQ(blob.SortId, 0);
    EXPECT_EQ(blob.PageCount, -1);
  }
  EXPECT_EQ(u8(read.Blobs[0].BlobName), "first");
  EXPECT_EQ(u8(read.Blobs[1].MimeType), "application/pdf");
  EXPECT_EQ(read.Blobs[0].BlobSize, 3);
  EXPECT_EQ(read.Blobs[1].BlobSize, int64_t{5368709120});

  // The XML form writes the document the read gives.
  std::string xml = m->GetQueueRecordXML(record.Id, true, false);
  TvxQueueTools tools;
  TDocumentQueueRecord from_xml;
  // Loading the XML back checks its content without fixing its exact layout. The subject "4711"
  // was built from the single metadata value when the document was created.
  ASSERT_TRUE(tools.LoadDocumentXML(from_xml, xml, false, false, false)) << u8(tools.Message);
  EXPECT_EQ(from_xml.Id, record.Id);
  EXPECT_EQ(u8(from_xml.Subject), "4711");
  EXPECT_EQ(from_xml.Blobs.size(), 2u);

  try {
    m->GetQueueRecord(read, "NOPE", true, false, false);
    ADD_FAILURE() << "no exception";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "queue record with id NOPE not found!");
  }
  // The XML form must refuse an unknown id as well, even when neither blobs nor formatting options
  // are asked for.
  EXPECT_THROW(m->GetQueueRecordXML("NOPE", false, false), Exception);
}

// With blobs and page counting, counts below 1 (and NULL) are counted from
// the files and written back; without blobs nothing is counted; a file
// that cannot be counted raises after the counts before it were written.
TEST_P(DocumentReading, PageCountsAreCountedAndWrittenBack) {
  active_queue(u"/QUARNEL/Invoices", u"QINV");
  std::unique_ptr<TvxTULMManager> m = manager();
  TextPdfSpec three_pages;
  three_pages.pages.resize(3);
  for (TextPdfPage& page : three_pages.pages) page.lines = {u"page"};
  // Used for two blobs: the first has to be counted as 3, the last must keep a stored value that
  // differs from the real number of pages.
  const std::string pdf = text_pdf_bytes(three_pages);
  write_test_tiff(folder_ / "two.tif", tiff_of_pages(2, TestImageSpec{}, 5));
  TDocumentQueueRecord record = document();
  record.Blobs = {data_blob(pdf, u".pdf", u""), file_blob(utf8_to_utf16(folder_ / "two.tif"), u".tif"),
                  data_blob("text", u".txt", u""), data_blob(pdf, u".pdf", u"")};
  // 0 is below 1 and so counts as unknown, just like -1 and NULL.
  record.Blobs[0].PageCount = 0;
  // Deliberately not the real count of 3. If the value is still 2 after the read, a stored count
  // of 1 or more was taken as it stands and the file was not counted again.
  record.Blobs[3].PageCount = 2;
  ASSERT_TRUE(m->CreateQueueRecord(record, u"QINV", false, vxTM_Copy, u"Uploader"));
  run("UPDATE vx_tulm_blobs SET PAGECOUNT = NULL WHERE ID = '" + record.Blobs[2].BlobRefId + "'");
  // Reads the column straight from the table and spells out NULL, which a conversion to a number
  // would hide behind 0.
  auto stored = [&] {
    std::string counts;
    const ResultSet blobs = blob_rows_of(record.Id);
    for (size_t i = 0; i < blobs.row_count(); ++i)
      counts += (i ? " " : "") + (blobs.is_null(i, blobs.column_index("PAGECOUNT"))
                                      ? std::string("NULL")
                                      : std::to_string(blobs.value(i, "PAGECOUNT").to_int32()));
    return counts;
  };
  TDocumentQueueRecord read;
  // Counting is asked for but blobs are not, so the stored values, NULL included, must stay
  // untouched.
  m->GetQueueRecord(read, record.Id, false, false, true);
  EXPECT_EQ(stored(), "0 -1 NULL 2");
  m->GetQueueRecord(read, record.Id, true, false, true);
  ASSERT_EQ(read.Blobs.size(), 4u);
  EXPECT_EQ(read.Blobs[0].PageCount, 3);
  EXPECT_EQ(read.Blobs[1].PageCount, 2);
  EXPECT_EQ(read.Blobs[2].PageCount, 1);
  EXPECT_EQ(read.Blobs[3].PageCount, 2);
  // The results must reach the table as well as the record: 0 became 3, -1 became 2, NULL became
  // 1, and the last stayed 2.
  EXPECT_EQ(stored(), "3 2 1 2");

  // All four counts become unknown again, so the next read has to open each file in turn. The
  // second file is then removed, using the link the successful read returned.
  run("UPDATE vx_tulm_blobs SET PAGECOUNT = -1");
  std::filesystem::remove(utf16_to_utf8(read.Blobs[1].BlobLink));
  try {
    m->GetQueueRecord(read, record.Id, true, false, true);
    ADD_FAILURE() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.what(), "file " + u8(read.Blobs[1].BlobLink) + " not found");
  }
  // The first blob was counted and stored before the second failed, and that write is kept. The
  // blobs after the failure are not reached and stay at -1.
  EXPECT_EQ(stored(), "3 -1 -1 -1");
}

// A stored link that holds a folder is given as it stands; any other blob
// is found in its queue folder by id and extension. Page-image links need
// no row.
TEST_P(DocumentReading, BlobLinksAndPageImageLinks) {
  active_queue(u"/QUARNEL/Invoices", u"QINV");
  std::unique_ptr<TvxTULMManager> m = manager();
  const std::string full = folder_ / "in/a.pdf";
  insert_blob_row("B1", "QINV", 0);
  insert_blob_row("B2", "QINV", 1);
  insert_blob_row("B3", "QINV", 2, "''", "IDLE", ".tif");
  // A slash (B1) or a backslash (B2) marks a link that holds a folder, whatever platform the test
  // runs on. B3's bare name has neither, so it is ignored and the path is built from queue, id and
  // extension.
  run("UPDATE vx_tulm_blobs SET BLOBLINK = '" + full + "' WHERE ID = 'B1'");
  run("UPDATE vx_tulm_blobs SET BLOBLINK = 'C:\\data\\b.pdf' WHERE ID = 'B2'");
  run("UPDATE vx_tulm_blobs SET BLOBLINK = 'other-name.pdf' WHERE ID = 'B3'");
  EXPECT_EQ(u8(m->GetBlobLink("B1")), full);
  EXPECT_EQ(u8(m->GetBlobLink("B2")), "C:\\data\\b.pdf");
  EXPECT_EQ(u8(m->GetBlobLink("B3")), blob_root() + "QINV/B3.tif");
  try {
    m->GetBlobLink("NOPE");
    ADD_FAILURE() << "no exception";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "blob record with id NOPE not found!");
  }

  const std::string id = "0123456789ABCDEF0123456789ABCDEF";
  // The cache folder is named after the first two characters of the id, here "01".
  const std::string prefix = blob_root() + "cache/01/" + id;
  // The page number is padded to five digits but never cut, so 7 gives "_00007" and 123456 keeps
  // its six digits. A negative page gives the bare prefix without number or extension. An id unfit
  // as a path component is refused with or without a page.
  struct Case {
    std::string id;
    int32_t page;
    std::string expected;
  } cases[] = {
      {id, 0, prefix + "_00000.jpg"},
      {id, 7, prefix + "_00007.jpg"},
      {id, 123456, prefix + "_123456.jpg"},
      {id, -1, prefix},
      {"ab*", 0, "invalid path component (ab*)"},
      {"../x", -1, "invalid path component (../x)"},
  };
  // Link and failure text go into the same string, so valid and refused ids share one comparison.
  // No row was inserted for the valid id.
  for (const Case& c : cases) {
    std::string link;
    try {
      link = u8(m->GetBlobAlternativeLink(TIdType(c.id), c.page));
    } catch (const Exception& e) {
      link = e.what();
    }
    EXPECT_EQ(link, c.expected) << c.id << " " << c.page;
  }
}

// The blob lists by document condition and scope, and their XML.
TEST_P(DocumentReading, BlobListsByDocumentAndScope) {
  active_queue(u"/QUARNEL/Personal", u"QP", {{u"SingleInstance", Variant(false)}});
  active_queue(u"/QUARNEL/Shared", u"QS");
  insert_tack({"T1", "QP", "IDLE", "Peter", "", 0, "000B4686h00000001h", ""});
  insert_tack({"T2", "QP", "ONHOLD", "Peter", "", 0, "000B4686h00000001h", ""});
  // Sort ids run against the id order on purpose: B2 has 1 and B1 has 2, B4 has 3 and B3 has 4. A
  // list sorted by id would therefore fail.
  insert_blob_row("B1", "QP", 2, "'T1'");
  insert_blob_row("B2", "QP", 1, "'T2'");
  insert_blob_row("B3", "QP", 4, "''");
  // B3 holds an empty document id and B4 a NULL one; both must count as belonging to no document.
  insert_blob_row("B4", "QP", 3, "NULL");
  insert_blob_row("B5", "QP", 5, "''", "ERROR");
  insert_blob_row("B6", "QP", 6, "''", "IDLE", ".pdf", "Paul");
  insert_blob_row("B7", "QS", 1, "''", "IDLE", ".pdf", "Paul");
  run("UPDATE vx_tulm_blobs SET STACKID = 'ST1' WHERE ID IN ('B3', 'B6')");
  std::unique_ptr<TvxTULMManager> m = manager();
  // For blobs of a document the state asked for is that of the document: T2 is on hold, so an idle
  // listing gives B1 only. Naming a document lifts that condition, and blanks around its id are
  // ignored, so " T2 " finds B2. A stack again replaces the user, which brings in Paul's B6.
  struct Case {
    const char16_t* queue;
    TvxQueueState state;
    bool tacked;
    const char16_t* tack;
    const char16_t* user;
    const char16_t* stack;
    const char* expected;
  } cases[] = {
      {u"QP", vxQS_Idle, true, u"", u"Peter", u"", "B1"},
      {u"QP", vxQS_Idle, true, u" T2 ", u"Peter", u"", "B2"},
      {u"QP", vxQS_Idle, false, u"", u"peter", u"", "B4 B3"},
      {u"QP", vxQS_Error, false, u"", u"Peter", u"", "B5"},
      {u"QP", vxQS_Idle, false, u"", u"nobody", u"ST1", "B3 B6"},
      {u"QS", vxQS_Idle, false, u"", u"", u"", "B7"},
      {u"/QUARNEL/Missing", vxQS_Idle, false, u"", u"", u"", ""},
  };
  for (const Case& c : cases) {
    TvxBlobs list;
    m->GetBlobList(c.queue, c.state, c.tacked, c.tack, c.user, c.stack, list);
    EXPECT_EQ(ids(list), c.expected) << u8(c.queue) << " " << c.tacked << " " << u8(c.tack) << " " << u8(c.user);
  }
  TvxBlobs all;
  // This overload takes neither state nor document condition, so Peter's five blobs all appear in
  // sort order 1 to 5, with B5 in its error state. B6 is missing because it belongs to Paul.
  m->GetBlobList(u"QP", u"Peter", u"", all);
  EXPECT_EQ(ids(all), "B2 B1 B4 B3 B5");
  m->GetBlobList(u"QP", u"x", u"ST1", all);
  EXPECT_EQ(ids(all), "B3 B6");
  m->GetBlobList(u"QP", vxQS_Idle, true, u"T1", u"Peter", u"", all);
  ASSERT_EQ(all.size(), 1u);
  // A list entry carries document id, sort id and state, which the full document leaves out. In
  // return the page count is not filled and stays 0.
  EXPECT_EQ(all[0].TackId, "T1");
  EXPECT_EQ(all[0].SortId, 2);
  EXPECT_EQ(all[0].State, vxQS_Idle);
  EXPECT_EQ(all[0].PageCount, 0);
  EXPECT_EQ(u8(all[0].BlobLink), blob_root() + "QP/B1.pdf");

  const std::string xml = m->GetBlobListXML(u"QP", vxQS_Idle, false, u"", u"Peter", u"");
  EXPECT_NE(xml.find("<vxBlobs>"), std::string::npos) << xml;
  EXPECT_NE(xml.find("Id=\"B4\""), std::string::npos) << xml;
  const std::string short_xml = m->GetBlobListXML(u"QS", u"", u"");
  EXPECT_NE(short_xml.find("Id=\"B7\""), std::string::npos) << short_xml;
}

// The TEST_P bodies above are only patterns; this line creates the runnable tests for the engines.
VX_INSTANTIATE_DB_ENGINES(DocumentReading);

}  // namespace
}  // namespace vx::test
