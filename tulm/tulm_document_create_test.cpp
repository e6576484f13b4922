// Document creation on both engines: store mode with its files, rows,
// subject, process log and audit lines, the table destination, the
// rollback of a failed creation, link mode and the XML form.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "foundation/vx_strings.h"
#include "platform/rtl/exception.h"
#include "queue/metadata_buffer.h"
#include "queue/vx_queue_tools.h"
#include "testing/basic_test_util.h"
#include "tulm/tulm_manager_test_util.h"

namespace vx::test {
namespace {

using DocumentCreation = TulmManagerTest;

// The failure text of a creation, or "created".
std::string create_or_error(TvxTULMManager& m, TDocumentQueueRecord& record, const std::u16string& queue,
                            bool link = false, TvxTransferMode mode = vxTM_Copy) {
  // CreateQueueRecord reports failure by throwing, so the helper turns both outcomes into one
  // string that a test can compare. Only the platform's Exception is caught; an exception of
  // another type leaves the helper and ends the test.
  try {
    m.CreateQueueRecord(record, queue, link, mode, u"Uploader");
    return "created";
  } catch (const Exception& e) {
    // The manager's Message must hold the same text as the thrown exception. It is an EXPECT, so a
    // mismatch is recorded and the caller still gets the text to compare.
    EXPECT_EQ(e.what(), u8(m.Message.get()));
    return e.what();
  }
}

// An id made by the creation is 32 upper-case hex digits. Lower-case digits, dashes and braces
// fail, and so do the short ids such as "L1" that the link tests insert by hand.
bool is_new_id(const TIdType& id) {
  if (id.size() != 32) return false;
  for (char c : id.view())
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
  return true;
}

// A folder that does not exist is listed as empty, so a test can ask for "no files" without caring
// whether the creation got as far as making the folder. The order of the names is up to the file
// system.
std::vector<std::string> folder_listing(const std::string& folder) {
  std::vector<std::string> names;
  if (std::filesystem::exists(folder))
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  return names;
}

// Another queue is set up first, so the failure comes from the name that was asked for and not
// from an empty list of queues.
TEST_P(DocumentCreation, UnknownQueueFailsBeforeAnythingIsWritten) {
  active_queue(u"/QUARNEL/Orders", u"QORD");
  std::unique_ptr<TvxTULMManager> m = manager();
  TDocumentQueueRecord record = document({{u"Total", u"12.50"}});
  record.Blobs.push_back(data_blob("data", u".txt", u"text/plain"));
  // The old id is kept because the creation gives the record a new one even when it fails. The
  // checks below depend on that: the id has changed and has the form of a new id, yet no row
  // exists under it.
  const TIdType before = record.Id;
  EXPECT_EQ(create_or_error(*m, record, u"Invoices"),
            "error creating queue record (tulm work queue Invoices not found)");
  EXPECT_TRUE(is_new_id(record.Id)) << record.Id.str();
  EXPECT_FALSE(record.Id == before);
  EXPECT_EQ(count_of("SELECT COUNT(*) FROM vx_tulm_tacks"), 0);
  EXPECT_EQ(count_of("SELECT COUNT(*) FROM vx_tulm_blobs"), 0);
}

// Built subjects: trimmed values, pairs of blanks made one in one pass, cut
// at 100 characters with "..."; a caller's subject is kept whole.
TEST_P(DocumentCreation, SubjectsBuiltFromTheMetadataOrKeptAsGiven) {
  active_queue(u"/QUARNEL/Invoices", u"QINV");
  std::unique_ptr<TvxTULMManager> m = manager();
  // At 150 characters the value is over the limit of 100. It is used once as metadata, where it is
  // cut to 100 plus "..." and so 103 characters, and once as a given subject, where it stays at
  // 150.
  const std::u16string long_value(150, u'x');
  // Values are trimmed and joined with one blank. "B   C" shows the single pass: of three blanks
  // the first two become one and the third stays, so two remain. The trimming also covers tab,
  // U+00A0, U+3000 and U+0085. The literal with \x85 is split because a B directly behind it would
  // be read as one more hex digit.
  struct Case {
    std::vector<std::pair<std::u16string, std::u16string>> fields;
    std::u16string subject;
    std::u16string expected;
  } cases[] = {
      {{{u"A", u" A "}, {u"B", u"B  C"}}, u"", u"A B C"},
      {{{u"A", u"A"}, {u"B", u"B   C"}}, u"", u"A B  C"},
      {{{u"A", u"\t\u00a0A\u3000"},
        {u"B",
         u"\x85"
         u"B"}},
       u"",
       u"A B"},
      {{{u"Long", long_value}}, u"", std::u16string(100, u'x') + u"..."},
      {{{u"A", u"A"}}, long_value, long_value},
      {{}, u"", u""},
  };
  // One manager serves the whole table of cases, and each round creates a document of its own. The
  // ASSERT leaves the test at the first creation that fails, since its row could not be read.
  for (const Case& c : cases) {
    TDocumentQueueRecord record = document(c.fields);
    // An empty subject asks for one built from the metadata; anything else is taken as the
    // caller's own.
    record.Subject = c.subject;
    ASSERT_EQ(create_or_error(*m, record, u"/QUARNEL/Invoices"), "created");
    // The row is looked up after the creation because record.Id is replaced by it.
    EXPECT_EQ(u8(tack_row(record.Id).text(0, "SUBJECT")), u8(c.expected));
    // The built subject is also written back into the caller's record, so record and row agree.
    EXPECT_EQ(u8(record.Subject), u8(c.expected));
  }
}

// Store mode in the file system: every blob a file of the queue folder
// named by its new id, the rows as the record says, the record completed.
TEST_P(DocumentCreation, StoreModePlacesFilesAndWritesTheRows) {
  active_queue(u"/QUARNEL/Invoices", u"QINV", {{u"SingleInstance", Variant(false)}});
  std::unique_ptr<TvxTULMManager> m = manager();
  TDocumentQueueRecord record = document({{u"Number", u"4711"}, {u"Total", u"12.50"}});
  record.StackId = "vx-000042";
  record.Priority = 3;
  record.Messages = u"checked";
  // This extended value is no plain field, yet it is expected at the end of the built subject:
  // "4711 12.50 ACME".
  AddQueueRecordExtMetaValue(record, u"Vendor", u"VendorId", Variant(u"ACME"), 8, false, 90, TRelRect(), 0);
  const std::string expanded = "%PDF-1.4 a document that arrived compressed";
  TvxBlob compressed = data_blob(TvxStrings::CompressString(expanded), u".pdf", u"application/pdf", u"packed");
  // The blob holds compressed bytes while BlobSize gives the expanded length. The creation has to
  // expand it before writing the file, so the file is compared with the expanded text and
  // COMPRESSED is expected as "0".
  compressed.Compressed = true;
  compressed.BlobSize = static_cast<int64_t>(expanded.size());
  const std::u16string source = test_file("in/scan.tif", "II* tiff bytes");
  // The four blobs cover different inputs: bytes without a MIME type, bytes without an extension,
  // compressed bytes, and a file on disk. The first must still be stored as application/pdf, and
  // its name, not given here, as "page".
  record.Blobs = {data_blob("%PDF-1.4 first", u".pdf", u""), data_blob("??", u"", u"application/x-vx-unknown", u"odd"),
                  compressed, file_blob(source, u".tif")};
  ASSERT_EQ(create_or_error(*m, record, u"/QUARNEL/Invoices", false, vxTM_Copy), "created");

  // The folder is named by the queue's id, although the document was created under the queue's
  // path.
  const std::string queue_folder = blob_root() + "QINV/";
  const ResultSet tack = tack_row(record.Id);
  ASSERT_EQ(tack.row_count(), 1u);
  // The row stores the queue's id, not the name the caller passed.
  EXPECT_EQ(u8(tack.text(0, "QUEUEID")), "QINV");
  EXPECT_EQ(u8(tack.text(0, "STACKID")), "vx-000042");
  EXPECT_EQ(u8(tack.text(0, "STATE")), "IDLE");
  // The hash is checked twice: the row against the record, then the record against a fresh
  // calculation from its metadata. Either check alone would miss a wrong value that had been
  // copied to both places.
  EXPECT_EQ(u8(tack.text(0, "KEYHASH")), record.KeyHash.str());
  EXPECT_EQ(record.KeyHash, CalcQueueRecordKeyHash(record.MetaData));
  // Creation and change date carry the same text, so a new document counts as last changed when it
  // was created.
  EXPECT_EQ(u8(tack.text(0, "CREATIONDATE")), "000B4686h03079743h");
  EXPECT_EQ(u8(tack.text(0, "CHANGEDATE")), "000B4686h03079743h");
  EXPECT_EQ(tack.value(0, "PRIORITY").to_int32(), 3);
  // The row's user is not the "Uploader" passed to CreateQueueRecord. That name appears in the
  // process log line below.
  EXPECT_EQ(u8(tack.text(0, "USERNAME")), "Peter");
  EXPECT_EQ(u8(tack.text(0, "CLIENT")), "host1");
  EXPECT_EQ(u8(tack.text(0, "APPLICATION")), "invoices");
  EXPECT_EQ(u8(tack.text(0, "SUBJECT")), "4711 12.50 ACME");
  EXPECT_EQ(u8(tack.text(0, "MESSAGES")), "checked");
  // bytes() returns a pointer that can be null, so the test stops here before the next line
  // dereferences it.
  ASSERT_NE(tack.value(0, "METADATA").bytes(), nullptr);
  EXPECT_EQ(*tack.value(0, "METADATA").bytes(), MetaDataToXML(record.MetaData));
  // The creation also fills the record's buffer with the same XML that it writes to the row.
  EXPECT_EQ(record.MetaDataBuffer, MetaDataToXML(record.MetaData));
  // One "upload" line, as the console tools write their lines.
  EXPECT_EQ(u8(tack.text(0, "PROCESSLOG")),
            "05.03.24 14:07:09-123 localhost       upload....: document uploaded to tulm queue (Uploader)");

  const ResultSet blobs = blob_rows_of(record.Id);
  ASSERT_EQ(blobs.row_count(), 4u);
  // A blob without an extension is stored with "." alone, so its file is named by the id and a
  // closing dot. The "packed" entry expects the expanded bytes, not those that were handed in.
  struct Expected {
    const char* extension;
    const char* mime;
    const char* name;
    std::string bytes;
  } expected[] = {{".pdf", "application/pdf", "page", "%PDF-1.4 first"},
                  {".", "application/x-vx-unknown", "odd", "??"},
                  {".pdf", "application/pdf", "packed", expanded},
                  {".tif", "image/tiff", "scan", "II* tiff bytes"}};
  for (size_t i = 0; i < 4; ++i) {
    const TvxBlob& blob = record.Blobs[i];
    SCOPED_TRACE("blob " + std::to_string(i));
    EXPECT_TRUE(is_new_id(TIdType(blob.BlobRefId)));
    // Id and BlobRefId are both set to the new id, so a caller may use either one after the
    // creation.
    EXPECT_EQ(blob.Id, blob.BlobRefId);
    EXPECT_EQ(u8(blobs.text(i, "ID")), blob.BlobRefId);
    // SORTID counts from 0 in list order; readers sort by it to get the blobs back in the same
    // order.
    EXPECT_EQ(blobs.value(i, "SORTID").to_int32(), static_cast<int32_t>(i));
    EXPECT_EQ(u8(blobs.text(i, "QUEUEID")), "QINV");
    EXPECT_EQ(u8(blobs.text(i, "STACKID")), "vx-000042");
    EXPECT_EQ(u8(blobs.text(i, "STATE")), "IDLE");
    EXPECT_EQ(u8(blobs.text(i, "USERNAME")), "Peter");
    EXPECT_EQ(u8(blobs.text(i, "EXTENSION")), expected[i].extension);
    EXPECT_EQ(u8(blobs.text(i, "MIMETYPE")), expected[i].mime);
    EXPECT_EQ(u8(blobs.text(i, "BLOBNAME")), expected[i].name);
    // The row holds the bare file name, while the record's BlobLink, checked further down, holds
    // the full path.
    EXPECT_EQ(u8(blobs.text(i, "BLOBLINK")), blob.BlobRefId + expected[i].extension);
    // Files are written expanded, so this is "0" for the blob that arrived compressed as well.
    EXPECT_EQ(u8(blobs.text(i, "COMPRESSED")), "0");
    // -1 stands for "not counted yet". GetQueueRecord counts the pages of a blob whose stored
    // count is below 1 when it is asked for page counts.
    EXPECT_EQ(blobs.value(i, "PAGECOUNT").to_int32(), -1);
    EXPECT_EQ(blobs.value(i, "BLOBSIZE").to_int64(), blob.BlobSize);
    // With the bytes in a file the column must be empty. NULL and an empty value are both
    // accepted, so the check holds whichever of the two an engine gives back.
    const Variant& data = blobs.value(i, "BLOBDATA");
    EXPECT_TRUE(data.is_null() || (data.bytes() && data.bytes()->empty()));
    EXPECT_EQ(u8(blob.BlobLink), queue_folder + blob.BlobRefId + expected[i].extension);
    EXPECT_TRUE(file_bytes(blob.BlobLink) == expected[i].bytes);
    // Once the bytes are in the file, the record drops its own copy and marks the blob as not
    // compressed, which matches the row.
    EXPECT_TRUE(blob.BlobData.empty());
    EXPECT_FALSE(blob.Compressed);
  }
  // Copy mode leaves the source file where it was.
  EXPECT_TRUE(file_exists(source));
}

// The audit lines of a creation follow its commit: the blobs' debug lines,
// then fields, blobs, subject and the creation line.
TEST_P(DocumentCreation, AuditLinesFollowTheCommitInTheirOrder) {
  // This level lets the debug lines about the blobs into the trail, and the full text compared
  // below includes them.
  audit_level(4);
  active_queue(u"/QUARNEL/Invoices", u"QINV");
  std::unique_ptr<TvxTULMManager> m = manager();
  TDocumentQueueRecord record = document({{u"Number", u"4711"}, {u"Total", u"12.50"}});
  record.Blobs = {data_blob("%PDF", u".pdf", u"application/pdf", u"first"),
                  data_blob("text", u".txt", u"text/plain", u"second")};
  // The queue is named by its id here, where other tests use its path; both forms find it.
  ASSERT_EQ(create_or_error(*m, record, u"QINV"), "created");
  // The ids are read after the creation because they are assigned during it, and the expected
  // lines are built from them.
  const std::string b0 = record.Blobs[0].BlobRefId, b1 = record.Blobs[1].BlobRefId;
  const std::string folder = blob_root() + "QINV/";
  // The trail is compared as one string, so an extra line, a missing one or a changed order fails
  // the test. The blob lines show the full path, the name, the size and the MIME type; "%PDF" and
  // "text" are 4 bytes each.
  EXPECT_EQ(audit(record.Id), "debug: blob " + b0 + " assigned to tack\n" + "debug: blob " + b1 +
                                  " assigned to tack\n" +
                                  "meta: Number [4711] UCS2STR\n"
                                  "meta: Total [12.50] UCS2STR\n"
                                  "blob: " +
                                  folder + b0 + ".pdf [first] 4 byte, application/pdf\n" + "blob: " + folder + b1 +
                                  ".txt [second] 4 byte, text/plain\n" +
                                  "subject: 4711 12.50\n"
                                  "create: document created in tulm queue (LinkRefs=False)\n");
  // The creation writes exactly one line of this type. It names the record's user, not the
  // uploader.
  const ResultSet created = rows("SELECT USERNAME, HOST, APPLICATION FROM vx_log WHERE LOGTYPE = 'create'");
  ASSERT_EQ(created.row_count(), 1u);
  // The audit trail keeps its texts in lower case.
  EXPECT_EQ(u8(created.text(0, "USERNAME")), "peter");
  EXPECT_EQ(u8(created.text(0, "HOST")), "host1");
  EXPECT_EQ(u8(created.text(0, "APPLICATION")), "invoices");
}

// With the table as destination the bytes go into BLOBDATA, compressed
// above 5 MiB; a source file is read and stays where it is, also in move
// mode.
TEST_P(DocumentCreation, TableDestinationCompressesAboveFiveMebibytes) {
  active_queue(u"/QUARNEL/Invoices", u"QINV");
  std::unique_ptr<TvxTULMManager> m = manager();
  // This switches the bytes from files in the queue folder to the BLOBDATA column. The other tests
  // leave the setting alone and get files.
  m->BlobDestination = vxBD_Database;
  // 5 MiB is 5 * 1024 * 1024 = 5242880 bytes. The first blob is exactly that long and must stay as
  // it is; the second has one byte more and must be compressed.
  std::string at_limit(5242880, 'a'), above(5242881, 'b');
  // A changing byte every 4099 positions breaks up the long run of one letter, so the round trip
  // below compares more than a repeated character, while the data still compresses well.
  for (size_t i = 0; i < above.size(); i += 4099) above[i] = static_cast<char>(i * 31);
  const std::u16string source = test_file("in/small.txt", "from a file");
  TDocumentQueueRecord record = document();
  record.Blobs = {data_blob(at_limit, u".bin", u""), data_blob(above, u".bin", u""), file_blob(source, u".txt")};
  ASSERT_EQ(create_or_error(*m, record, u"QINV", false, vxTM_Move), "created");
  const ResultSet blobs = blob_rows_of(record.Id);
  ASSERT_EQ(blobs.row_count(), 3u);
  ASSERT_NE(blobs.value(0, "BLOBDATA").bytes(), nullptr);
  EXPECT_EQ(u8(blobs.text(0, "COMPRESSED")), "0");
  // The comparison sits inside EXPECT_TRUE so that a failure does not print two strings of 5 MiB.
  EXPECT_TRUE(*blobs.value(0, "BLOBDATA").bytes() == at_limit);
  EXPECT_EQ(u8(blobs.text(1, "COMPRESSED")), "1");
  ASSERT_NE(blobs.value(1, "BLOBDATA").bytes(), nullptr);
  // The stored value must really be shorter, not just flagged as compressed; the next check
  // expands it and compares it with the input.
  EXPECT_LT(blobs.value(1, "BLOBDATA").bytes()->size(), above.size());
  EXPECT_TRUE(TvxStrings::DecompressString(*blobs.value(1, "BLOBDATA").bytes()) == above);
  EXPECT_EQ(u8(blobs.text(2, "COMPRESSED")), "0");
  EXPECT_EQ(*blobs.value(2, "BLOBDATA").bytes(), "from a file");
  // The row still gets a file name made of id and extension, although no such file exists.
  EXPECT_EQ(u8(blobs.text(2, "BLOBLINK")), record.Blobs[2].BlobRefId + ".txt");
  // The record's link is empty because the bytes are in the table, even for a blob that came from
  // a file.
  EXPECT_TRUE(record.Blobs[2].BlobLink.empty());
  EXPECT_TRUE(file_exists(source));
  // Nothing may be left in the queue folder, not even for the blob that was read from a file.
  EXPECT_TRUE(folder_listing(blob_root() + "QINV/").empty());
}

// A failure at the second blob's row rolls the rows back and moves both
// moved files back to their sources; the error line follows.
TEST_P(DocumentCreation, FailedInsertMovesFilesBackAndLeavesNoRow) {
  active_queue(u"/QUARNEL/Invoices", u"QINV");
  std::unique_ptr<TvxTULMManager> m = manager();
  // SORTID starts at 0, so the first blob's row goes in and the second one fails. By then there is
  // a row to roll back as well as files to return.
  fail_inserts("vx_tulm_blobs", "NEW.SORTID = 1");
  const std::u16string first = test_file("in/first.pdf", "first bytes");
  const std::u16string second = test_file("in/second.pdf", "second bytes");
  TDocumentQueueRecord record = document({{u"Number", u"1"}});
  record.Blobs = {file_blob(first, u".pdf"), file_blob(second, u".pdf")};
  const std::string failure = create_or_error(*m, record, u"QINV", false, vxTM_Move);
  // rfind with position 0 looks at the start of the text only, so this is a prefix check. The text
  // between the prefix and "injected failure" comes from the database and is left open.
  EXPECT_EQ(failure.rfind("error creating queue record (", 0), 0u) << failure;
  EXPECT_NE(failure.find("injected failure"), std::string::npos) << failure;
  EXPECT_EQ(file_bytes(first), "first bytes");
  EXPECT_EQ(file_bytes(second), "second bytes");
  EXPECT_TRUE(folder_listing(blob_root() + "QINV/").empty());
  EXPECT_EQ(count_of("SELECT COUNT(*) FROM vx_tulm_tacks"), 0);
  EXPECT_EQ(count_of("SELECT COUNT(*) FROM vx_tulm_blobs"), 0);
  // The error line is filed under the record's new id, although no document row with that id
  // remains.
  const std::string lines = audit(record.Id);
  EXPECT_EQ(lines.rfind("error: create tack exception (LinkRefs=False) (EDatabaseError - ", 0), 0u) << lines;
  // The colon matters: the error line itself contains "create tack", which this search does not
  // match.
  EXPECT_EQ(lines.find("create:"), std::string::npos) << lines;
}

// A file in the queue folder itself is renamed there to the name readers
// look for; one in a folder that merely begins with the queue folder's
// name is copied.
TEST_P(DocumentCreation, FileInTheQueueFolderIsRenamedInPlace) {
  active_queue(u"/QUARNEL/Invoices", u"QINV");
  std::unique_ptr<TvxTULMManager> m = manager();
  const std::string folder = blob_root() + "QINV/";
  const std::u16string inside = test_file("velmo/data/tulm/QINV/scan.pdf", "inside");
  // The same folder is reached through "..", so a plain text comparison with the queue folder
  // would not match. The creation must still see that the file lies inside.
  const std::u16string dotted = utf8_to_utf16(folder + "../QINV/dotted.pdf");
  test_file("velmo/data/tulm/QINV/dotted.pdf", "dotted");
  // "QINV2" begins with "QINV", so a prefix check without the path separator would wrongly take
  // this file for one of the queue's own.
  const std::u16string beside = test_file("velmo/data/tulm/QINV2/scan.pdf", "beside");
  TDocumentQueueRecord record = document();
  record.Blobs = {file_blob(inside, u".pdf"), file_blob(dotted, u".pdf"), file_blob(beside, u".pdf")};
  // Copy mode is asked for, yet the two files inside the folder are renamed, so no second copy
  // stays under the old name. The file beside it is copied as usual.
  ASSERT_EQ(create_or_error(*m, record, u"QINV", false, vxTM_Copy), "created");
  for (size_t i = 0; i < 3; ++i) {
    const std::u16string expected = utf8_to_utf16(folder + record.Blobs[i].BlobRefId + ".pdf");
    EXPECT_EQ(u8(record.Blobs[i].BlobLink), u8(expected)) << i;
    // GetBlobLink builds its path from the stored row, so this shows that readers find the file at
    // the place the record names.
    EXPECT_EQ(u8(m->GetBlobLink(record.Blobs[i].BlobRefId)), u8(expected)) << i;
  }
  EXPECT_EQ(file_bytes(record.Blobs[0].BlobLink), "inside");
  EXPECT_EQ(file_bytes(record.Blobs[1].BlobLink), "dotted");
  EXPECT_EQ(file_bytes(record.Blobs[2].BlobLink), "beside");
  EXPECT_FALSE(file_exists(inside));
  EXPECT_FALSE(file_exists(dotted));
  EXPECT_TRUE(file_exists(beside));
  TDocumentQueueRecord read;
  // Blobs are read without page counts, because these files hold plain words and counting pages
  // raises on a file it cannot read.
  m->GetQueueRecord(read, record.Id, true, false, false);
  ASSERT_EQ(read.Blobs.size(), 3u);
  EXPECT_EQ(file_bytes(read.Blobs[0].BlobLink), "inside");

  // The renamed file goes back to its name when the creation fails.
  fail_inserts("vx_tulm_tacks", "1 = 1");
  // The condition "1 = 1" fails every insert of a document row, so the rename has to be undone.
  const std::u16string again = test_file("velmo/data/tulm/QINV/again.pdf", "again");
  TDocumentQueueRecord failing = document();
  failing.Blobs = {file_blob(again, u".pdf")};
  EXPECT_NE(create_or_error(*m, failing, u"QINV"), "created");
  EXPECT_EQ(file_bytes(again), "again");
}

// An extension that is no plain one fails the creation before a file
// moves or a row is written.
TEST_P(DocumentCreation, ExtensionThatIsNoPlainOneFailsBeforeAnyFileMoves) {
  active_queue(u"/QUARNEL/Invoices", u"QINV");
  std::unique_ptr<TvxTULMManager> m = manager();
  const std::u16string source = test_file("in/first.pdf", "first");
  TDocumentQueueRecord record = document();
  // The extension becomes part of the file name, and this one contains path separators. It belongs
  // to the second blob, so the whole list has to be checked before the first file is moved.
  record.Blobs = {file_blob(source, u".pdf"), data_blob("x", u".pdf/../x", u"")};
  EXPECT_EQ(create_or_error(*m, record, u"QINV", false, vxTM_Move),
            "error creating queue record (invalid path component (.pdf/../x))");
  EXPECT_EQ(file_bytes(source), "first");
  EXPECT_TRUE(folder_listing(blob_root() + "QINV/").empty());
  // Exactly one entry is allowed here, so the refused extension has left nothing beside it.
  EXPECT_TRUE(folder_listing(root_ + "data/tulm/").size() == 1u);
  EXPECT_EQ(count_of("SELECT COUNT(*) FROM vx_tulm_tacks"), 0);
  EXPECT_EQ(count_of("SELECT COUNT(*) FROM vx_tulm_blobs"), 0);
}

// --- Link mode and the XML form -----------------------------------------------------

using DocumentLinking = TulmManagerTest;

// The list names L2 before L1, the reverse of their old sort ids 5 and 6. The new sort ids 0 and 1
// can therefore come only from the list's order.
TEST_P(DocumentLinking, LooseBlobsBecomeTheDocumentsInListOrder) {
  active_queue(u"/QUARNEL/Invoices", u"QINV");
  insert_blob_row("L1", "QINV", 5);
  insert_blob_row("L2", "QINV", 6, "NULL");
  std::unique_ptr<TvxTULMManager> m = manager();
  TDocumentQueueRecord record = document();
  // Link mode needs nothing but the ids; the blobs' rows are already in the table and are only
  // assigned to the new document.
  record.Blobs.resize(2);
  record.Blobs[0].BlobRefId = "L2";
  record.Blobs[1].BlobRefId = "L1";
  ASSERT_EQ(create_or_error(*m, record, u"QINV", true), "created");
  const ResultSet blobs = blob_rows_of(record.Id);
  ASSERT_EQ(blobs.row_count(), 2u);
  EXPECT_EQ(u8(blobs.text(0, "ID")), "L2");
  EXPECT_EQ(u8(blobs.text(1, "ID")), "L1");
  EXPECT_EQ(blobs.value(0, "SORTID").to_int32(), 0);
  EXPECT_EQ(blobs.value(1, "SORTID").to_int32(), 1);
  // Linked blobs keep their ids, unlike stored ones, and the record gets no file link for them.
  EXPECT_EQ(record.Blobs[0].BlobRefId, "L2");
  EXPECT_TRUE(record.Blobs[0].BlobLink.empty());

  // An empty list makes a document without blobs.
  TDocumentQueueRecord empty = document();
  // No blob to link is no error: the document row is written alone.
  ASSERT_EQ(create_or_error(*m, empty, u"QINV", true), "created");
  EXPECT_EQ(tack_row(empty.Id).row_count(), 1u);
  EXPECT_EQ(blob_rows_of(empty.Id).row_count(), 0u);
}

TEST_P(DocumentLinking, UnknownBlobIdRollsTheLinksBack) {
  // At this level an assigned blob would leave a debug line, so the check at the end can tell that
  // none was written.
  audit_level(4);
  active_queue(u"/QUARNEL/Invoices", u"QINV");
  insert_blob_row("L1", "QINV", 5);
  std::unique_ptr<TvxTULMManager> m = manager();
  TDocumentQueueRecord record = document();
  record.Blobs.resize(2);
  record.Blobs[0].BlobRefId = "L1";
  // The first id exists and the second does not, so one of two rows is updated. The error text
  // gives that count.
  record.Blobs[1].BlobRefId = "NOPE";
  EXPECT_EQ(create_or_error(*m, record, u"QINV", true), "error creating queue record (only 1 row(s) updated!)");
  const ResultSet loose = rows("SELECT TACKID, SORTID FROM vx_tulm_blobs WHERE ID = 'L1'");
  EXPECT_EQ(u8(loose.text(0, "TACKID")), "");
  // The sort id is back at 5; a link that had stayed would show 0.
  EXPECT_EQ(loose.value(0, "SORTID").to_int32(), 5);
  EXPECT_EQ(count_of("SELECT COUNT(*) FROM vx_tulm_tacks"), 0);
  // The assignments were rolled back: no debug line claims them.
  EXPECT_EQ(audit(record.Id), "error: create tack exception (LinkRefs=True) (Exception - only 1 row(s) updated!)\n");
}

// The XML form: in link mode the XML's blob references stay blob ids and
// DocId gets the new id; in store mode a reference is the file beside the
// XML file, copied into the queue.
TEST_P(DocumentLinking, XmlFormKeepsReferencesAndGivesTheNewId) {
  active_queue(u"/QUARNEL/Invoices", u"QINV");
  insert_blob_row("L1", "QINV", 5);
  std::unique_ptr<TvxTULMManager> m = manager();
  TvxQueueTools tools;
  TDocumentQueueRecord source = document({{u"Number", u"4711"}});
  // The name in the XML must give way to the one passed to CreateQueueRecord, which the row check
  // below shows.
  source.UserName = u"Somebody";
  TvxBlob reference;
  reference.BlobRefId = "L1";
  reference.Extension = u".pdf";
  reference.BlobName = u"linked";
  source.Blobs = {reference};
  std::string xml;
  ASSERT_TRUE(tools.CreateDocumentXML(source, xml, true)) << u8(tools.Message);
  // The id is an output parameter, preset to a text that is no valid id, so the next check proves
  // it was written.
  TIdType doc_id = "unchanged";
  ASSERT_TRUE(m->CreateQueueRecord(xml, u"QINV", doc_id, true, vxTM_Copy, u"Uploader"));
  EXPECT_TRUE(is_new_id(doc_id));
  // The id inside the XML is not reused; the document gets one of its own.
  EXPECT_FALSE(doc_id == source.Id);
  EXPECT_EQ(u8(tack_row(doc_id).text(0, "USERNAME")), "Uploader");
  const ResultSet linked = rows("SELECT TACKID FROM vx_tulm_blobs WHERE ID = 'L1'");
  EXPECT_EQ(u8(linked.text(0, "TACKID")), doc_id.str());

  // Store mode from an XML file whose blob is the file a.pdf beside it.
  test_file("in/a.pdf", "%PDF referenced");
  TDocumentQueueRecord by_file = document();
  // The reference keeps its extension ".pdf" from above, so "a" leads to a.pdf in the folder of
  // the XML file.
  reference.BlobRefId = "a";
  by_file.Blobs = {reference};
  std::u16string xml_file = utf8_to_utf16(folder_ / "in/doc.xml");
  ASSERT_TRUE(tools.SaveDocumentXML(xml_file, false, by_file, true)) << u8(tools.Message);
  // The same parameter that took XML text above takes the path of an XML file here.
  std::string path = folder_ / "in/doc.xml";
  TIdType stored_id;
  ASSERT_TRUE(m->CreateQueueRecord(path, u"QINV", stored_id, false, vxTM_Copy, u"Uploader"));
  const ResultSet stored = blob_rows_of(stored_id);
  ASSERT_EQ(stored.row_count(), 1u);
  // The stored file is named by the blob's new id, no longer by the reference "a".
  EXPECT_EQ(file_bytes(utf8_to_utf16(blob_root() + "QINV/" + u8(stored.text(0, "ID")) + ".pdf")), "%PDF referenced");
  EXPECT_EQ(file_bytes(utf8_to_utf16(folder_ / "in/a.pdf")), "%PDF referenced");

  // An XML that does not load raises the queue tools' text unchanged.
  std::string broken = "<vxDocument";
  TIdType untouched = "untouched";
  try {
    m->CreateQueueRecord(broken, u"QINV", untouched, false, vxTM_Copy, u"Uploader");
    // Without this line the test would pass if no exception came.
    ADD_FAILURE() << "no exception";
  } catch (const Exception& e) {
    // The text starts with the queue tools' own words, without the "error creating queue record ("
    // that other failures carry.
    EXPECT_EQ(std::string(e.what()).rfind("error loading document xml (", 0), 0u) << e.what();
  }
  // A failed load leaves the caller's id alone, unlike the record form, which has already replaced
  // the id when it fails.
  EXPECT_EQ(untouched, TIdType("untouched"));
}

// A TEST_P suite runs only when it is instantiated. The two aliases of the fixture are separate
// suites, so each needs its own line.
VX_INSTANTIATE_DB_ENGINES(DocumentCreation);
VX_INSTANTIATE_DB_ENGINES(DocumentLinking);

}  // namespace
}  // namespace vx::test
