// Document update on both engines: the rewritten columns, the process log,
// the "Field"-element metadata buffer, unknown ids and the XML form.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/rtl/exception.h"
#include "queue/metadata_buffer.h"
#include "queue/vx_queue_tools.h"
#include "runtime/config_tools.h"
#include "testing/basic_test_util.h"
#include "tulm/tulm_manager_test_util.h"

namespace vx::test {
namespace {

using DocumentUpdate = TulmManagerTest;

// Splits at CR LF. The rest after the last break is added even when empty, so a log that ended in
// a line break would show up as an extra empty entry and fail the comparison.
std::vector<std::string> log_lines(const std::u16string& log) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = log.find(u"\r\n", start)) != std::u16string::npos; start = end + 2)
    lines.push_back(u8(log.substr(start, end - start)));
  lines.push_back(u8(log.substr(start)));
  return lines;
}

// Two updates: the changeable columns rewritten, one "update" line each,
// CREATIONDATE kept, CHANGEDATE the update's time; blanks inside values
// stay in the built subject.
TEST_P(DocumentUpdate, RewritesTheRowAndAppendsToTheProcessLog) {
  active_queue(u"/QUARNEL/Invoices", u"QINV");
  std::unique_ptr<TvxTULMManager> m = manager();
  TDocumentQueueRecord record = document({{u"A", u"first"}});
  record.Blobs = {data_blob("%PDF", u".pdf", u"application/pdf")};
  ASSERT_TRUE(m->CreateQueueRecord(record, u"QINV", false, vxTM_Copy, u"Uploader"));
  // Taken from the table before the clock moves, as the reference for CREATIONDATE after both
  // updates.
  const std::u16string created = tack_row(record.Id).text(0, "CREATIONDATE");

  // 3600000 ms is one hour: the upload at 14:07:09 is followed by an update at 15:07:09.
  clock_->advance_msecs(3600000);
  record.MetaData = document({{u"A", u"A"}, {u"B", u"B   C"}}).MetaData;
  // Buffer, subject and key hash are emptied because an update derives them from the fields only
  // when they are blank. Without this the values of the upload would be written again.
  record.MetaDataBuffer.clear();
  record.Subject.clear();
  record.KeyHash = TIdType();
  record.Priority = 5;
  record.UserName = u"Paul";
  record.Client = u"host2";
  record.Application = u"orders";
  record.Messages = u"note";
  record.State = vxQS_Error;  // not written by an update
  ASSERT_TRUE(m->UpdateQueueRecord(record, u"Editor"));
  clock_->advance_msecs(60000);
  // The same record is used again. It already carries the line of the first update, and the second
  // adds its own after it.
  ASSERT_TRUE(m->UpdateQueueRecord(record, u"Checker"));

  const ResultSet row = tack_row(record.Id);
  // The values "A" and "B   C" are joined by one blank, and the three blanks inside the second
  // value remain.
  EXPECT_EQ(u8(row.text(0, "SUBJECT")), "A B   C");
  EXPECT_EQ(row.value(0, "PRIORITY").to_int32(), 5);
  EXPECT_EQ(u8(row.text(0, "USERNAME")), "Paul");
  EXPECT_EQ(u8(row.text(0, "CLIENT")), "host2");
  EXPECT_EQ(u8(row.text(0, "APPLICATION")), "orders");
  EXPECT_EQ(u8(row.text(0, "MESSAGES")), "note");
  EXPECT_EQ(u8(row.text(0, "STATE")), "IDLE");
  EXPECT_EQ(u8(row.text(0, "KEYHASH")), CalcQueueRecordKeyHash(record.MetaData).str());
  EXPECT_EQ(row.text(0, "CREATIONDATE"), created);
  // The second part is the time of day in milliseconds: hex 033F7023 is 54489123, which is
  // 15:08:09.123. That lies 3660000 ms after the upload, the sum of both clock steps.
  EXPECT_EQ(u8(row.text(0, "CHANGEDATE")), "000B4686h033F7023h");  // 15:08:09.123
  EXPECT_EQ(log_lines(row.text(0, "PROCESSLOG")),
            (std::vector<std::string>{
                "05.03.24 14:07:09-123 localhost       upload....: document uploaded to tulm queue (Uploader)",
                "05.03.24 15:07:09-123 localhost       update....: document updated (Editor)",
                "05.03.24 15:08:09-123 localhost       update....: document updated (Checker)"}));
  // The record in memory must end up with the same log as the row, or the next update would drop
  // lines.
  EXPECT_EQ(row.text(0, "PROCESSLOG"), record.ProcessLog);
  // The blob rows stay.
  EXPECT_EQ(blob_rows_of(record.Id).row_count(), 1u);
}

// A metadata buffer made by an update: "Field" elements named by their
// attribute, ExternalId only where it differs, Zone and Page always; the
// metadata reader gives the same fields back.
TEST_P(DocumentUpdate, MetadataBufferInItsFieldElementForm) {
  active_queue(u"/QUARNEL/Invoices", u"QINV");
  std::unique_ptr<TvxTULMManager> m = manager();
  // Created without metadata, so the first update below has no fields to write.
  TDocumentQueueRecord record = document();
  ASSERT_TRUE(m->CreateQueueRecord(record, u"QINV", false, vxTM_Copy, u"Uploader"));

  // No fields: the root alone.
  record.MetaDataBuffer.clear();
  ASSERT_TRUE(m->UpdateQueueRecord(record, u"Editor"));
  std::string buffer = *tack_row(record.Id).value(0, "METADATA").bytes();
  TvxConfigTools empty;
  std::u16string root;
  // The buffer must still be well-formed with no fields in it, hence a root name and a list size
  // of 0, not an empty text.
  ASSERT_TRUE(empty.ParseConfigString(empty.ConfigList, buffer, root, false)) << buffer;
  EXPECT_EQ(u8(root), "vxMetaData");
  EXPECT_EQ(empty.GetListSize(), 0);

  // Both names agree, and zone and page are at their empty values: ExternalId must then be absent,
  // while Zone and Page must still be written.
  AddQueueRecordExtMetaValue(record, u"Number", u"Number", Variant(u"4711"), 8, false, 80, TRelRect(), 0);
  TRelRect zone;
  // The fractions show that the zone is rounded and not cut: 20.6 has to become 21, and 10.4 has
  // to become 10.
  zone.Left = 10.4, zone.Top = 20.6, zone.Width = 30, zone.Height = 40;
  AddQueueRecordExtMetaValue(record, u"Vendor", u"VendorId", Variant(u"ACME"), 8, false, 95.5, zone, 2);
  // The first update left a buffer with the bare root in the record. It is not blank, so it would
  // be kept and the two new fields would not reach the row.
  record.MetaDataBuffer.clear();
  ASSERT_TRUE(m->UpdateQueueRecord(record, u"Editor"));
  buffer = *tack_row(record.Id).value(0, "METADATA").bytes();
  EXPECT_EQ(buffer, record.MetaDataBuffer);
  TvxConfigTools config;
  ASSERT_TRUE(config.ParseConfigString(config.ConfigList, buffer, root, false)) << buffer;
  ASSERT_EQ(config.GetListSize(), 2) << buffer;
  struct Attribute {
    const char16_t* field;
    const char16_t* name;
    const char* expected;  // "-": absent
  } attributes[] = {
      {u"Number", u"ExternalId", "-"}, {u"Number", u"DataType", "UCS2STR"},    {u"Number", u"Zone", "0,0,0,0"},
      {u"Number", u"Page", "0"},       {u"Vendor", u"ExternalId", "VendorId"}, {u"Vendor", u"Zone", "10,21,30,40"},
      {u"Vendor", u"Page", "2"},
  };
  // The "-" handed over as default comes back when an attribute is missing, which tells absence
  // apart from an empty value.
  for (const Attribute& a : attributes)
    EXPECT_EQ(u8(config.GetAttribute(a.field, a.name, Variant(u"-"), true).to_string()), a.expected)
        << u8(a.field) << " " << u8(a.name) << "\n"
        << buffer;
  EXPECT_NE(buffer.find("<Field Name=\"Vendor\""), std::string::npos) << buffer;
  // Goes the other way through the metadata reader. "Number" was written without ExternalId, and
  // the reader has to fill ExtField from the name.
  const TvxMetaData fields = MetaDataFromXML(buffer);
  ASSERT_EQ(fields.size(), 2u);
  EXPECT_EQ(u8(fields[0].IntField), "Number");
  EXPECT_EQ(u8(fields[0].ExtField), "Number");
  EXPECT_EQ(u8(fields[1].IntField), "Vendor");
  EXPECT_EQ(u8(fields[1].ExtField), "VendorId");
  EXPECT_EQ(u8(fields[1].Value), "ACME");
  EXPECT_EQ(fields[1].Confidence, 95.5);
  EXPECT_EQ(fields[1].Page, 2);
}

// The record is never created, so the UPDATE matches no row. That is not treated as a failure: the
// call returns true with an empty Message, no row appears, and the modify line is still logged.
// The log holds the updater's name in lower case.
TEST_P(DocumentUpdate, UnknownIdChangesNothingButTheAuditTrail) {
  active_queue(u"/QUARNEL/Invoices", u"QINV");
  std::unique_ptr<TvxTULMManager> m = manager();
  TDocumentQueueRecord record = document({{u"A", u"x"}});
  EXPECT_TRUE(m->UpdateQueueRecord(record, u"Editor"));
  EXPECT_EQ(m->Message.get(), u"");
  EXPECT_EQ(count_of("SELECT COUNT(*) FROM vx_tulm_tacks"), 0);
  EXPECT_EQ(audit(record.Id), "modify: document updated\n");
  const ResultSet modify = rows("SELECT USERNAME FROM vx_log WHERE LOGTYPE = 'modify'");
  EXPECT_EQ(u8(modify.text(0, "USERNAME")), "editor");
}

// The XML form: the XML's id selects the row, which then belongs to the
// updater whatever user the XML names; an XML that does not load raises
// the queue tools' text.
TEST_P(DocumentUpdate, XmlFormBelongsToTheUpdater) {
  active_queue(u"/QUARNEL/Invoices", u"QINV");
  std::unique_ptr<TvxTULMManager> m = manager();
  TDocumentQueueRecord record = document({{u"A", u"x"}});
  ASSERT_TRUE(m->CreateQueueRecord(record, u"QINV", false, vxTM_Copy, u"Uploader"));
  // A name different from the updater's, so that the stored "Updater" shows whose name wins. The
  // message text shows that other values do come from the XML.
  record.UserName = u"Somebody";
  record.Messages = u"from the XML";
  TvxQueueTools tools;
  std::string xml;
  ASSERT_TRUE(tools.CreateDocumentXML(record, xml, true)) << u8(tools.Message);
  TIdType doc_id;
  // doc_id starts empty and is filled from the XML, which is the only place where this call gets
  // the id.
  ASSERT_TRUE(m->UpdateQueueRecord(xml, u"Updater", doc_id));
  EXPECT_EQ(doc_id, record.Id);
  const ResultSet row = tack_row(record.Id);
  EXPECT_EQ(u8(row.text(0, "USERNAME")), "Updater");
  EXPECT_EQ(u8(row.text(0, "MESSAGES")), "from the XML");

  std::string broken = "no xml";
  try {
    m->UpdateQueueRecord(broken, u"Updater", doc_id);
    ADD_FAILURE() << "no exception";
  } catch (const Exception& e) {
    // Only the start of the text is compared, because what follows the bracket is the detail of
    // the load failure.
    EXPECT_EQ(std::string(e.what()).rfind("error loading document xml (", 0), 0u) << e.what();
  }
}

// A failing statement raises the update's text and leaves the record's
// completed fields.
TEST_P(DocumentUpdate, DatabaseFailureRaisesTheUpdatesText) {
  active_queue(u"/QUARNEL/Invoices", u"QINV");
  std::unique_ptr<TvxTULMManager> m = manager();
  // A missing table makes the UPDATE itself fail, after the record has been completed. That order
  // is what the checks at the end rely on.
  m->MetaTableName = u"vx_no_such_table";
  TDocumentQueueRecord record = document({{u"A", u"x"}});
  try {
    m->UpdateQueueRecord(record, u"Editor");
    ADD_FAILURE() << "no exception";
  } catch (const Exception& e) {
    const std::string expected = "error updating tulm queue record with id " + record.Id.str() + " (";
    // The part after the bracket is the engine's own text and differs between engines, so only the
    // beginning is fixed.
    EXPECT_EQ(std::string(e.what()).rfind(expected, 0), 0u) << e.what();
    EXPECT_EQ(e.what(), u8(m->Message.get()));
  }
  // No document was created, so subject and buffer can only come from the failed update: "x" is
  // the value of the single field.
  EXPECT_EQ(u8(record.Subject), "x");
  EXPECT_FALSE(record.MetaDataBuffer.empty());
}

VX_INSTANTIATE_DB_ENGINES(DocumentUpdate);

}  // namespace
}  // namespace vx::test
