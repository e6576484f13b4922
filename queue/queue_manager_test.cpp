// The queue manager's connection, creation, blobs, transaction and claim,
// on SQLite and on PostgreSQL.
#include <zlib.h>

#include <atomic>
#include <chrono>
#include <set>
#include <thread>
#include <vector>

#include "config/vx_config_manager.h"
#include "foundation/vx_strings.h"
#include "queue/queue_blob_files.h"
#include "queue/queue_check_thread.h"
#include "queue/queue_manager_test_util.h"
#include "testing/file_test_util.h"
#include "testing/small_volume_test_util.h"

namespace vx::test {
namespace {

// Gives the parameterized tests below their suite name; helpers such as manager(), document(),
// run() and document_rows() are inherited from QueueManagerTest.
class QueueManager : public QueueManagerTest {};

// Feeds ticks by hand, so half an hour's worth of waiting is not needed whatever a tick lasts.
// 1799 ticks give no check, the 1800th gives the first, and 1800 more, at tick 3600, the second,
// which shows that the count starts again after a check. Each drive() must have its ticks handled
// before it returns, or the expectations would race with the counter.
TEST(QueueCheckThread, ChecksAtEvery1800thDrivenTick) {
  auto ticks = std::make_shared<DrivenCheckTicks>();
  std::atomic<int> checks{0};
  QueueCheckThread thread(ticks, [&] { ++checks; });
  ticks->drive(1799);
  EXPECT_EQ(checks, 0);
  ticks->drive(1);
  EXPECT_EQ(checks, 1);
  ticks->drive(1800);
  EXPECT_EQ(checks, 2);
}

TEST_P(QueueManager, ProbesTheTableReadsTheBlobFolderAndChecksTheConnection) {
  // A configured folder without trailing "/" gets one and is created.
  {
    // The inner scope ends the store's life before the manager is made, so the manager finds the
    // finished setting.
    TvxConfigManager store(false, u"", u"vx_configuration");
    ASSERT_TRUE(store.SetConfigValue(u"/velmo/Software/velmo kesp daemon/Basics", u"BlobPath",
                                     Variant(utf8_to_utf16(folder_ / "store/blobs"))));
  }
  // A table without ORIGIN is the second generation; the manager is made all the same.
  run("DROP TABLE vx_queue");
  // The table is replaced before manager() runs because the type is probed while the manager is
  // made; QueueTableType then holds the result.
  run("CREATE TABLE vx_queue (ID VARCHAR(32), SUBID INTEGER, DOCTYPE TEXT, MESSAGES TEXT, SUBJECT TEXT)");
  auto started = std::chrono::steady_clock::now();
  {
    auto m = manager();
    EXPECT_EQ(m->QueueTableType, vxQTT_V2);
    EXPECT_EQ(utf16_to_utf8(m->BlobPath), folder_ / "store/blobs/");
    EXPECT_TRUE(std::filesystem::is_directory(folder_ / "store/blobs"));
    EXPECT_TRUE(m->IsConnected());
    // The marker text shows that a check on a sound connection leaves Message alone. A text from
    // an earlier call thus survives the check.
    m->Message = u"kept";
    EXPECT_TRUE(m->CheckADOConnection());
    EXPECT_EQ(m->Message, u"kept");
    run("DROP TABLE vx_queue");
    // With the table gone the probe answers vxQTT_V1, so that value does not prove that a table
    // exists. The call probes the database anew instead of returning the QueueTableType found at
    // the start.
    EXPECT_EQ(m->GetTableStructureType(), vxQTT_V1);
  }
  // Destruction wakes and joins the check thread at once.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
}

// Takes the server away from a living manager and gives it back. While it is away, the connection
// check and a creation must fail with a result instead of an exception; afterwards
// CheckADOConnection has to reconnect by itself, so that the same manager can write again.
TEST_P(QueueManager, NoticesALostServerAndRestoresTheConnection) {
  if (!postgres()) GTEST_SKIP() << "an embedded SQLite file has no server to lose";
  auto m = manager();
  const std::string name = db().settings().database;
  Connection admin;
  // The second connection goes to the database "postgres", because the sessions of the tested
  // database are about to be ended and new ones refused.
  admin.open(PostgresCluster::from_environment().settings("postgres"), OpenOptions{});
  // New connections are barred before the running ones are ended. In the other order the manager
  // could reconnect between the two statements and the loss would go unnoticed.
  admin.run_script("ALTER DATABASE " + name + " ALLOW_CONNECTIONS false");
  admin.run_script("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = '" + name + "'");
  EXPECT_FALSE(m->IsConnected());
  EXPECT_FALSE(m->CheckADOConnection());
  const std::string offline = utf16_to_utf8(m->Message);
  // Either text is right, depending on whether the check finds the connection still down or runs
  // into an exception. The rfind call with position 0 tests for a prefix.
  EXPECT_TRUE(offline.find("is still offline - possible network or database problem") != std::string::npos ||
              offline.rfind("error during database connection check (", 0) == 0)
      << offline;
  TDocumentQueueRecord record = document();
  EXPECT_FALSE(m->CreateQueueRecord(record, vxBD_Database, vxTM_Copy, u"test"));
  admin.run_script("ALTER DATABASE " + name + " ALLOW_CONNECTIONS true");
  EXPECT_TRUE(m->CheckADOConnection());
  EXPECT_EQ(m->Message, u"database connection to PostgreSQL successful restored");
  EXPECT_TRUE(m->IsConnected());
  // The creation takes a fresh document, since the failed attempt may already have changed the
  // first one.
  record = document();
  EXPECT_TRUE(m->CreateQueueRecord(record, vxBD_Database, vxTM_Copy, u"test")) << utf16_to_utf8(m->Message);
}

// Checks the row layout of a document: the first blob shares row 0 with the header fields, and
// each further blob takes a row of its own.
TEST_P(QueueManager, WritesTheRowsOfADocument) {
  auto m = manager();
  // Without blobs: the header row alone with empty blob columns.
  TDocumentQueueRecord bare = document();
  bare.ProcessLog = u"first line   ";
  ASSERT_TRUE(m->CreateQueueRecord(bare, vxBD_Database, vxTM_Copy, u"tester")) << utf16_to_utf8(m->Message);
  ResultSet set = document_rows(bare.Id);
  ASSERT_EQ(set.row_count(), 1u);
  EXPECT_EQ(set.value(0, "SUBID").to_int64(), 0);
  EXPECT_EQ(text(set, 0, "BLOBNAME") + text(set, 0, "EXTENSION") + text(set, 0, "BLOBLINK"), "");
  EXPECT_EQ(set.value(0, "BLOBPARTID").to_int64(), 0);
  EXPECT_EQ(set.value(0, "BLOBSIZE").to_int64(), 0);
  EXPECT_EQ(text(set, 0, "STATE") + " " + text(set, 0, "TASK"), "IDLE EXPORT");
  const std::string log = text(set, 0, "PROCESSLOG");
  // "first line" has ten characters and CR LF two, so the first twelve show that the three
  // trailing blanks were cut. The search from position 12 then finds no further line break:
  // exactly one entry was added.
  EXPECT_EQ(log.substr(0, 12), "first line\r\n");
  EXPECT_NE(log.find("document uploaded to processing queue (tester)"), std::string::npos) << log;
  EXPECT_EQ(log.find("\r\n", 12), std::string::npos);
  EXPECT_EQ(text(set, 0, "CHECKSUM").size(), 32u);

  // 250 blobs: rows 0 to 249 in three batches; the state in every row.
  TDocumentQueueRecord many = document(250);
  // BatchesSent() is a running total, so the test compares it with the value before the call. With
  // full batches of n rows, 250 rows need three sends for an n from 84 to 124; a larger or smaller
  // batch changes this number.
  const uint64_t batches = m->BatchesSent();
  ASSERT_TRUE(m->CreateQueueRecord(many, vxBD_Database, vxTM_Copy, u"tester")) << utf16_to_utf8(m->Message);
  EXPECT_EQ(m->BatchesSent() - batches, 3u);
  set = document_rows(many.Id);
  ASSERT_EQ(set.row_count(), 250u);
  for (size_t row = 0; row < 250; ++row) {
    // 250 blobs give 250 rows, not 251, because SUBID 0 is header and first blob at once. Blob b0
    // is therefore in row 0 and b249 in row 249.
    EXPECT_EQ(set.value(row, "SUBID").to_int64(), int64_t(row));
    EXPECT_EQ(text(set, row, "STATE"), "IDLE");
    EXPECT_EQ(text(set, row, "BLOBNAME"), "b" + std::to_string(row));
  }
  // Header columns such as TASK and USERNAME are filled in row 0 alone, which is why a full read
  // takes the header from its first row.
  EXPECT_EQ(text(set, 1, "TASK") + text(set, 1, "USERNAME"), "");

  // IMPORT stays in the header row; the blob rows keep the default.
  audit_level(4);
  // A new manager is made once the audit level is changed, and the entries checked at the end of
  // the test come from it.
  m = manager();
  TDocumentQueueRecord import = document(2, vxQS_Import);
  import.Blobs[0].BlobName = u"scan.PDF";
  import.Blobs[0].Extension = u".pdf";
  ASSERT_TRUE(m->CreateQueueRecord(import, vxBD_Database, vxTM_Copy, u"tester"));
  set = document_rows(import.Id);
  EXPECT_EQ(text(set, 0, "STATE") + "|" + text(set, 1, "STATE"), "IMPORT|");
  // The name "scan.PDF" with the extension ".pdf" is stored as "scan": the extension is cut from
  // the name without regard to case, and the caller's record is changed in the same way.
  EXPECT_EQ(text(set, 0, "BLOBNAME"), "scan");
  EXPECT_EQ(utf16_to_utf8(import.Blobs[0].BlobName), "scan");

  // Nothing is queued as exported: POSTSCRIPT rows are deleted unexported.
  TDocumentQueueRecord exported = document(2, vxQS_PostScript);
  ASSERT_TRUE(m->CreateQueueRecord(exported, vxBD_Database, vxTM_Copy, u"tester")) << utf16_to_utf8(m->Message);
  set = document_rows(exported.Id);
  // The requested PostScript state is replaced by IDLE, here in the blob row as well, unlike
  // IMPORT above, whose blob row has an empty state.
  EXPECT_EQ(text(set, 0, "STATE") + "|" + text(set, 1, "STATE"), "IDLE|IDLE");

  // The audit trail of a creation.
  const std::string entries = audit(import.Id);
  EXPECT_NE(entries.find("blob:  [scan] [] 5 byte, "), std::string::npos) << entries;
  EXPECT_NE(entries.find("subject: "), std::string::npos) << entries;
  EXPECT_NE(entries.find("create: document created in processing queue"), std::string::npos) << entries;
}

// Covers both sides of the size limit for compression, then data that comes in compressed, then
// data that cannot be expanded.
TEST_P(QueueManager, StoresLargeBlobsCompressedAndReadsThemBackExpanded) {
  auto m = manager();
  // 5242880 is 5 * 1024 * 1024. A blob of exactly this size is stored plain; one byte more and it
  // is compressed.
  for (size_t size : {size_t(5242880), size_t(5242881)}) {
    TDocumentQueueRecord record = document();
    std::string data(size, 'x');
    // One differing byte near the start makes a shift visible, which a run of equal bytes would
    // hide.
    data[7] = 'y';
    AddQueueRecordBlob(record, u"", u"big", data, u"", u".bin", false, u"", u"", "", -1, -1, vxCM_None);
    ASSERT_TRUE(m->CreateQueueRecord(record, vxBD_Database, vxTM_Copy, u"t")) << utf16_to_utf8(m->Message);
    const ResultSet set = document_rows(record.Id);
    const bool compressed = size > 5242880;
    EXPECT_EQ(text(set, 0, "COMPRESSED"), compressed ? "1" : "0");
    const std::string stored = *set.value(0, "BLOBDATA").bytes();
    if (compressed) {
      // The expanded form is four bytes longer than the data. zlib's uncompress takes the room in
      // length and writes back the size used, so the buffer has to be large enough beforehand.
      std::string inflated(size + 4, '\0');
      uLongf length = inflated.size();
      ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(inflated.data()), &length,
                           reinterpret_cast<const Bytef*>(stored.data()), stored.size()),
                Z_OK);
      // The four bytes are the data's length, lowest byte first: 01 00 50 00 is 0x00500001, or
      // 5242881. The explicit count of 4 is needed because the text contains zero bytes, at the
      // first of which a plain literal would end.
      EXPECT_EQ(inflated.substr(0, 4), std::string("\x01\x00\x50\x00", 4));
      EXPECT_TRUE(inflated.substr(4) == data);
    } else {
      EXPECT_TRUE(stored == data);
    }
    TDocumentQueueRecord read;
    ASSERT_TRUE(m->GetQueueRecord(read, record.Id, -1, true)) << utf16_to_utf8(m->Message);
    ASSERT_EQ(read.Blobs.size(), 1u);
    EXPECT_TRUE(read.Blobs[0].BlobData == data);
    // The read hands out expanded bytes and must drop the flag with them, although the row still
    // says "1".
    EXPECT_FALSE(read.Blobs[0].Compressed);
  }
  // Data that arrives compressed is stored as it is, in the table and as a file.
  for (TvxBlobDestination destination : {vxBD_Database, vxBD_FileSystem}) {
    TDocumentQueueRecord record = document(1);
    record.Blobs[0].BlobData = TvxStrings::CompressString("packed");
    record.Blobs[0].Compressed = true;
    ASSERT_TRUE(m->CreateQueueRecord(record, destination, vxTM_Copy, u"t")) << utf16_to_utf8(m->Message);
    // In the table the packed bytes and their flag are kept, and the read expands them. For a file
    // the flag is "0" and the file's content reads as plain "packed", so whoever opens the file by
    // its link needs no expansion.
    EXPECT_EQ(text(document_rows(record.Id), 0, "COMPRESSED"), destination == vxBD_Database ? "1" : "0");
    TDocumentQueueRecord read;
    ASSERT_TRUE(m->GetQueueRecord(read, record.Id, -1, true));
    if (destination == vxBD_Database)
      EXPECT_EQ(read.Blobs[0].BlobData, "packed");
    else
      EXPECT_EQ(read_file(utf16_to_utf8(read.Blobs[0].BlobLink)), "packed");
  }
  // Damaged compressed data fails the read.
  TDocumentQueueRecord damaged = document(1);
  ASSERT_TRUE(m->CreateQueueRecord(damaged, vxBD_Database, vxTM_Copy, u"t"));
  // The row's bytes are left alone and just the flag is changed, so the read tries to expand bytes
  // that were never packed.
  run("UPDATE vx_queue SET COMPRESSED = 'X' WHERE ID = '" + damaged.Id.str() + "'");
  TDocumentQueueRecord read;
  // Data has to be asked for here: a read without it does not expand anything and would not meet
  // the damage.
  EXPECT_FALSE(m->GetQueueRecord(read, damaged.Id, -1, true));
  EXPECT_EQ(utf16_to_utf8(m->Message).rfind("loading queue record exception (", 0), 0u) << utf16_to_utf8(m->Message);
}

// Covers the blob files: free names, sources inside and outside the blob folder, and a missing
// source.
TEST_P(QueueManager, WritesBlobFilesUnderFreeNamesAndMovesOnlyOutsideSources) {
  auto m = manager();
  // Both passes use the name "a" with ".txt". The first file takes a.txt; the second finds it in
  // use and becomes a-2.txt, so the earlier document keeps its content.
  for (const char* expected : {"a.txt", "a-2.txt"}) {
    TDocumentQueueRecord record = document();
    AddQueueRecordBlob(record, u"", u"a", "abc", u"", u".txt", false, u"", u"", "", -1, -1, vxCM_None);
    ASSERT_TRUE(m->CreateQueueRecord(record, vxBD_FileSystem, vxTM_Copy, u"t")) << utf16_to_utf8(m->Message);
    const ResultSet set = document_rows(record.Id);
    EXPECT_EQ(text(set, 0, "BLOBLINK"), expected);
    // BLOBDATA is present but empty for a blob stored as a file. The row links the bare name,
    // while the caller's record gets the full path.
    EXPECT_TRUE(set.value(0, "BLOBDATA").bytes()->empty());
    EXPECT_EQ(read_file(blob_folder() + expected), "abc");
    EXPECT_EQ(utf16_to_utf8(record.Blobs[0].BlobLink), blob_folder() + expected);
  }
  // A file already in the blob folder stays, also under vxTM_Move.
  write_file(blob_folder() + "inside.pdf", "in");
  TDocumentQueueRecord inside = document();
  AddQueueRecordBlob(inside, utf8_to_utf16(blob_folder() + "inside.pdf"), u"", "", u"", u"", false, u"", u"", "", -1,
                     -1, vxCM_None);
  ASSERT_TRUE(m->CreateQueueRecord(inside, vxBD_FileSystem, vxTM_Move, u"t")) << utf16_to_utf8(m->Message);
  EXPECT_EQ(read_file(blob_folder() + "inside.pdf"), "in");
  // No second copy may appear either: the document links the file where it already is.
  EXPECT_FALSE(std::filesystem::exists(blob_folder() + "inside-2.pdf"));
  // A source outside is copied in, and deleted under vxTM_Move; read into
  // the table under vxTM_Move it is deleted too.
  for (TvxBlobDestination destination : {vxBD_FileSystem, vxBD_Database}) {
    // The source is written again in each pass, because the move in the pass before has deleted
    // it.
    write_file(folder_ / "outside.pdf", "out");
    TDocumentQueueRecord outside = document();
    AddQueueRecordBlob(outside, utf8_to_utf16(folder_ / "outside.pdf"), u"", "", u"", u"", false, u"", u"", "", -1,
                       -1, vxCM_None);
    ASSERT_TRUE(m->CreateQueueRecord(outside, destination, vxTM_Move, u"t")) << utf16_to_utf8(m->Message);
    EXPECT_FALSE(std::filesystem::exists(folder_ / "outside.pdf"));
    TDocumentQueueRecord read;
    ASSERT_TRUE(m->GetQueueRecord(read, outside.Id, -1, true));
    ASSERT_EQ(read.Blobs.size(), 1u);
    if (destination == vxBD_FileSystem)
      EXPECT_EQ(read_file(utf16_to_utf8(read.Blobs[0].BlobLink)), "out");
    else
      EXPECT_EQ(read.Blobs[0].BlobData, "out");
  }
  // A missing source fails with its own text and writes nothing.
  TDocumentQueueRecord missing = document();
  // The path is the one used above, whose file the last pass has deleted, so the source is known
  // to be missing.
  AddQueueRecordBlob(missing, utf8_to_utf16(folder_ / "outside.pdf"), u"x", "", u"", u".pdf", false, u"", u"", "",
                     -1, -1, vxCM_None);
  EXPECT_FALSE(m->CreateQueueRecord(missing, vxBD_FileSystem, vxTM_Copy, u"t"));
  EXPECT_EQ(utf16_to_utf8(m->Message),
            "error creating process queue record (sourcefile " + (folder_ / "outside.pdf") + " does not exists!)");
  EXPECT_EQ(document_rows(missing.Id).row_count(), 0u);
}

// A blob folder on a full volume: the copy of a source and the write of a
// blob's bytes fail with the system's reason, leave nothing behind and
// write no row.
TEST_P(QueueManager, BlobFilesOnAFullVolumeFailNamingTheReason) {
  auto m = manager();
  // The volume holds 64 KiB and each blob has 512 KiB, eight times as much, so the write must
  // break off partway. The source file lies outside the volume and can be written in full.
  vx::test::SmallVolume volume(blob_folder(), 64 << 10);
  if (!volume.mounted()) GTEST_SKIP() << "no tmpfs for the blob folder: " << volume.error();
  write_file(folder_ / "large.pdf", std::string(512 << 10, 'x'));
  TDocumentQueueRecord copied = document();
  AddQueueRecordBlob(copied, utf8_to_utf16(folder_ / "large.pdf"), u"", "", u"", u"", false, u"", u"", "", -1, -1,
                     vxCM_None);
  EXPECT_FALSE(m->CreateQueueRecord(copied, vxBD_FileSystem, vxTM_Copy, u"t"));
  EXPECT_EQ(utf16_to_utf8(m->Message), "error creating process queue record (error copying sourcefile to " +
                                           blob_folder() + "large.pdf: no space left on device)");
  TDocumentQueueRecord written = document();
  // This blob comes from memory instead of a source file and so takes the other way of writing,
  // with an error text of its own.
  AddQueueRecordBlob(written, u"", u"b", std::string(512 << 10, 'y'), u"", u".txt", false, u"", u"", "", -1, -1,
                     vxCM_None);
  EXPECT_FALSE(m->CreateQueueRecord(written, vxBD_FileSystem, vxTM_Copy, u"t"));
  EXPECT_EQ(utf16_to_utf8(m->Message), "error creating process queue record (error streaming blob to file " +
                                           blob_folder() + "b.txt: no space left on device)");
  EXPECT_EQ(document_rows(copied.Id).row_count() + document_rows(written.Id).row_count(), 0u);
  // An empty folder shows that neither a half-written file nor a temporary one is left behind.
  EXPECT_TRUE(std::filesystem::is_empty(blob_folder()));
}

// Eight managers, each on its own thread with its own record, store a blob under the same name at
// once. Looking for a free name and taking it must be one step; otherwise two of them could pick
// the same file.
TEST_P(QueueManager, ManagersOnSeveralThreadsNeverShareABlobFile) {
  constexpr int kThreads = 8;
  std::vector<std::thread> threads;
  std::atomic<int> created{0};
  for (int i = 0; i < kThreads; ++i)
    threads.emplace_back([&] {
      auto m = manager();
      TDocumentQueueRecord record = document();
      AddQueueRecordBlob(record, u"", u"a", "abc", u"", u".txt", false, u"", u"", "", -1, -1, vxCM_None);
      // The threads just count their successes; the expectations follow after the join, when no
      // thread is writing any more.
      if (m->CreateQueueRecord(record, vxBD_FileSystem, vxTM_Copy, u"t")) ++created;
    });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(created, kThreads);
  const ResultSet set = rows("SELECT BLOBLINK FROM vx_queue");
  // The set drops repeated names, so eight rows with eight different links prove that no file is
  // shared. Reading each file then shows that its content is whole.
  std::set<std::string> links;
  for (size_t row = 0; row < set.row_count(); ++row) links.insert(text(set, row, "BLOBLINK"));
  EXPECT_EQ(set.row_count(), size_t(kThreads));
  EXPECT_EQ(links.size(), size_t(kThreads));
  for (const std::string& link : links) EXPECT_EQ(read_file(blob_folder() + link), "abc");
}

TEST_P(QueueManager, RefusesDuplicateIdsAndLeavesNothingAfterAFailure) {
  auto m = manager();
  TDocumentQueueRecord first = document(1);
  ASSERT_TRUE(m->CreateQueueRecord(first, vxBD_Database, vxTM_Copy, u"t"));
  const std::string duplicate =
      "error creating process queue record (duplicate document id (" + first.Id.str() + ") detected - upload cancelled)";
  // The second document has three blobs, so a single row under the id afterwards shows that
  // nothing of it was added or replaced.
  TDocumentQueueRecord again = document(3);
  again.Id = first.Id;
  EXPECT_FALSE(m->CreateQueueRecord(again, vxBD_Database, vxTM_Copy, u"t"));
  EXPECT_EQ(utf16_to_utf8(m->Message), duplicate);
  EXPECT_EQ(document_rows(first.Id).row_count(), 1u);

  // Two managers racing for one id: the primary key lets one win.
  const TIdType id = TvxStrings::CreateId();
  std::atomic<int> wins{0};
  // Each racer writes to its own slot, so no lock is needed. The winner's slot stays empty, and
  // joining the two gives the loser's message whichever thread lost.
  std::vector<std::u16string> messages(2);
  std::vector<std::thread> racers;
  for (int i = 0; i < 2; ++i)
    racers.emplace_back([&, i] {
      auto own = manager();
      TDocumentQueueRecord record = document(2);
      record.Id = id;
      if (own->CreateQueueRecord(record, vxBD_Database, vxTM_Copy, u"t")) ++wins;
      else messages[i] = own->Message;
    });
  for (std::thread& t : racers) t.join();
  EXPECT_EQ(wins, 1);
  EXPECT_EQ(utf16_to_utf8(messages[0] + messages[1]),
            "error creating process queue record (duplicate document id (" + id.str() + ") detected - upload cancelled)");
  // Two rows are the two blobs of the winner; the loser has left none beside them.
  EXPECT_EQ(document_rows(id).row_count(), 2u);

  // A failure at row 150 leaves no row and none of the files made.
  fail_statements("150");
  // Row 150 lies beyond the first of the three batches, so earlier rows have already been sent
  // when the failure comes. Finding none of them proves that the whole creation is one
  // transaction.
  TDocumentQueueRecord broken = document(250);
  EXPECT_FALSE(m->CreateQueueRecord(broken, vxBD_FileSystem, vxTM_Copy, u"t"));
  EXPECT_NE(utf16_to_utf8(m->Message).find("injected failure"), std::string::npos) << utf16_to_utf8(m->Message);
  EXPECT_EQ(document_rows(broken.Id).row_count(), 0u);
  EXPECT_TRUE(std::filesystem::is_empty(blob_folder()));
}

// A claim succeeds for an idle document whose retries are below the given limit, and turns it to
// PROCESSING. Anyone who comes later finds that state and is refused.
TEST_P(QueueManager, ClaimsADocumentForOneManagerOnly) {
  auto m = manager();
  auto other = manager();
  TDocumentQueueRecord record = document(1);
  TDocumentQueueRecord held = document(0, vxQS_OnHold);
  ASSERT_TRUE(m->CreateQueueRecord(record, vxBD_Database, vxTM_Copy, u"t"));
  ASSERT_TRUE(m->CreateQueueRecord(held, vxBD_Database, vxTM_Copy, u"t"));
  const std::string created = text(document_rows(record.Id), 0, "CHANGEDATE");
  // The driven clock moves on by 60000 ms, one minute, so that the claim's CHANGEDATE must differ
  // from the one noted at creation.
  clock_->advance_msecs(60000);
  EXPECT_TRUE(m->ClaimQueueRecord(record.Id, 3));
  ResultSet set = document_rows(record.Id);
  EXPECT_EQ(text(set, 0, "STATE"), "PROCESSING");
  EXPECT_NE(text(set, 0, "CHANGEDATE"), created);
  // Losing a claim is a normal outcome and not an error: the old text is cleared and no new one is
  // set. A caller can thus tell it from a failed statement, which fills Message.
  other->Message = u"old";
  EXPECT_FALSE(other->ClaimQueueRecord(record.Id, 3));
  EXPECT_EQ(other->Message, u"");
  EXPECT_FALSE(m->ClaimQueueRecord(held.Id, 3));
  // Retries at the limit keep the document from being claimed.
  TDocumentQueueRecord tired = document();
  ASSERT_TRUE(m->CreateQueueRecord(tired, vxBD_Database, vxTM_Copy, u"t"));
  // The count must be below the limit: with three retries a limit of 3 refuses the document, while
  // a limit of 4 lets it through.
  run("UPDATE vx_queue SET RETRIES = 3 WHERE ID = '" + tired.Id.str() + "'");
  EXPECT_FALSE(m->ClaimQueueRecord(tired.Id, 3));
  EXPECT_TRUE(m->ClaimQueueRecord(tired.Id, 4));
  // The statement text refuses a table name that is no plain identifier.
  m->QueueTableName = "vx_queue; DROP TABLE vx_log";
  // A table name cannot be bound as a parameter and becomes part of the statement's text, so the
  // name is tested first and the call ends with an error.
  EXPECT_FALSE(m->ClaimQueueRecord(record.Id, 3));
  EXPECT_EQ(utf16_to_utf8(m->Message), "error claiming queue record with id " + record.Id.str() +
                                           " (invalid queue table name (vx_queue; DROP TABLE vx_log))");
}

// Files directly in the blob folder that no row links (a crash between
// their copy and the rows' commit left them) go once they came in an hour
// ago, whatever their last-write time: an import's copy keeps its source's
// time, and a check that runs between the copy and the commit must leave
// it. The hidden temp files of killed copies go from their own age on; a
// linked file and the files of a sub-folder stay.
TEST_P(QueueManager, DeletesBlobFilesThatNoRowLinksAnHourAfterTheyCameIn) {
  namespace fs = std::filesystem;
  auto m = manager();
  TDocumentQueueRecord record = document(1);
  ASSERT_TRUE(m->CreateQueueRecord(record, vxBD_FileSystem, vxTM_Copy, u"t")) << utf16_to_utf8(m->Message);
  const std::string linked = utf16_to_utf8(record.Blobs[0].BlobLink);
  const std::string blobs = utf16_to_utf8(m->BlobPath);
  fs::create_directories(blobs + "sub");
  const auto hours_ago = [](int hours) { return fs::file_time_type::clock::now() - std::chrono::hours(hours); };
  // An import's copy of a hot-folder file written three hours ago, its rows
  // not yet committed.
  const std::string source = folder_ / "scan.pdf";
  write_file(source, "scan");
  // The source is made three hours old. Judged by last-write time, its copy would be past the
  // limit of one hour from the start.
  fs::last_write_time(source, hours_ago(3));
  std::u16string copied;
  ASSERT_TRUE(copy_blob_at_free_name(utf8_to_utf16(source), utf8_to_utf16(blobs + "scan.pdf"), copied).ok());
  // Confirms the condition the test depends on: the copy really carries the old time of its
  // source.
  ASSERT_EQ(fs::last_write_time(utf16_to_utf8(copied)), fs::last_write_time(source));
  const std::vector<std::string> temps = {blobs + ".~vxcopy-Ab12Cd", blobs + ".x.pdf.vxtmp-Ab12Cd"};
  for (const std::string& file : {blobs + "orphan.pdf", blobs + "sub/old.pdf", temps[0], temps[1]}) {
    write_file(file, "left");
    fs::last_write_time(file, hours_ago(2));
  }
  // The linked file gets an old time as well, so that it is the row's link that keeps it and not
  // its age.
  fs::last_write_time(linked, hours_ago(2));
  // The files came in at real time, so the driven clock is set to real time and then moved ahead
  // of them.
  const int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
  clock_->set_unix_msecs(now);
  // Starting at -1 shows that the call sets the count, also when it deletes nothing.
  int32_t deleted = -1;
  // The first limit is in seconds and the second, for temp files, in milliseconds; both are one
  // hour here. Nothing goes, although all files have old last-write times, because they have only
  // just come in.
  ASSERT_TRUE(m->DeleteUnlinkedBlobFiles(3600, 3600000, deleted)) << utf16_to_utf8(m->Message);
  EXPECT_EQ(deleted, 0);
  EXPECT_TRUE(fs::exists(utf16_to_utf8(copied)));
  // Ten seconds on, with temp files of five seconds counted as left behind.
  clock_->set_unix_msecs(now + 10000);
  // The temp files are ten seconds old against a limit of five and go. The orphan and the
  // uncommitted copy still fall under the hour, so the count is 2.
  ASSERT_TRUE(m->DeleteUnlinkedBlobFiles(3600, 5000, deleted)) << utf16_to_utf8(m->Message);
  EXPECT_EQ(deleted, 2);
  for (const std::string& file : temps) EXPECT_FALSE(fs::exists(file)) << file;
  // An hour after they came in.
  clock_->set_unix_msecs(now + 3602000);
  // 3602000 ms is two seconds past the hour. Now the orphan and the copy without a row are
  // deleted, again 2 files.
  ASSERT_TRUE(m->DeleteUnlinkedBlobFiles(3600, 3600000, deleted)) << utf16_to_utf8(m->Message);
  EXPECT_EQ(deleted, 2);
  EXPECT_FALSE(fs::exists(blobs + "orphan.pdf"));
  EXPECT_FALSE(fs::exists(utf16_to_utf8(copied)));
  for (const std::string& file : {linked, blobs + "sub/old.pdf"}) EXPECT_TRUE(fs::exists(file)) << file;
  // A second run at the same time finds nothing more to delete and still succeeds.
  ASSERT_TRUE(m->DeleteUnlinkedBlobFiles(3600, 3600000, deleted));
  EXPECT_EQ(deleted, 0);
}

// Runs each TEST_P above once per database engine; a TEST_P suite without an instantiation has no
// tests to run. The TEST for the check thread needs no database and stands apart.
VX_INSTANTIATE_DB_ENGINES(QueueManager);

}  // namespace
}  // namespace vx::test
