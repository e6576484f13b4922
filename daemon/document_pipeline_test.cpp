#include "daemon/document_pipeline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "daemon/document_pipeline_test_util.h"
#include "daemon/process_queue.h"
#include "engines/vx_engine_manager.h"
#include "foundation/vx_registry.h"
#include "foundation/vx_strings.h"
#include "platform/db/statement_counter.h"
#include "testing/small_volume_test_util.h"

namespace {

using vx::test::DocumentPipelineTest;
using vx::test::PipelineDocument;
using vx::test::u8;

using Pipeline = DocumentPipelineTest;

TEST_P(Pipeline, ExportsTheDocumentAndDeletesItsRows) {
  PipelineDocument document{.id = "DOC1"};
  document.fields = {{u"INVOICE", u"4711"}, {u"INVOICENO", u"RE-9"}};
  document.destination = u"%INVOICENO_%INVOICE/%ORDER";
  document.blobs = {{u".PDF", "pdf bytes"}, {u"..exe", "second"}};
  write_and_process(document);

  EXPECT_EQ(count_rows("DOC1"), 0);
  EXPECT_EQ(exports(), 1);
  // Placeholders longest first; a placeholder without field stays.
  EXPECT_EQ(engine_lines(u"Exp", "130|"), (std::vector<std::string>{"RE-9_4711/%ORDER"}));
  EXPECT_EQ(engine_lines(u"Exp", "350|"), (std::vector<std::string>{"DOC1"}));
  // Table blobs become temp files named from token, id and counter, with
  // the stored extension in lower case when it is a plain one.
  EXPECT_EQ(engine_lines(u"Exp", "500|"),
            (std::vector<std::string>{temp_path_ + "TOKEN7-DOC1-001.pdf", temp_path_ + "TOKEN7-DOC1-002"}));
  // A single document is the whole stack.
  EXPECT_EQ(engine_lines(u"Exp", "250|"), (std::vector<std::string>{"STACK1"}));
  EXPECT_EQ(engine_lines(u"Exp", "650|"), (std::vector<std::string>{"STACK1"}));
  EXPECT_TRUE(temp_files().empty());

  const std::vector<std::string> lines = new_lines();
  EXPECT_TRUE(has(lines, "process: processing queue record with id DOC1"));
  EXPECT_TRUE(has(lines, "meta: INVOICE [4711] UCS2STR"));
  EXPECT_TRUE(has(lines, "blob: TOKEN7-DOC1-001.pdf [blob1] (9 byte)"));
  EXPECT_TRUE(has(lines, "success: job successfully processed (0ms)"));
  EXPECT_FALSE(has_prefix(lines, "warning: record checksum mismatch"));
  const std::vector<std::string> audit = audit_of("DOC1");
  EXPECT_TRUE(has(audit, "process processing document"));
  EXPECT_TRUE(has(audit, "success document successfully processed"));
  EXPECT_TRUE(has(audit, "blob TOKEN7-DOC1-001.pdf [blob1] (9 byte)"));
  EXPECT_EQ(context().ProcessedDocuments.load(), 1u);
  EXPECT_GE(context().ProcessedData.load(), 15u);
}

// A conversion writes its results into a folder of the document's own in
// the temp folder, named in the run's note before the engine is called (so
// a kill during the call leaves nothing the next start does not take); the
// run's end removes the folder with what is in it. The engine holds its
// results for a while (code 200) so that the test sees them and the note.
TEST_P(Pipeline, AConversionWritesIntoANotedFolderOfTheDocumentsOwn) {
  store_conversion_engine(u"Conv", u"results=1;sleep=200:1500");
  put(u"/velmo/Schemes/Conversion/Pdf", u"Steps", u"pdf");
  put(u"/velmo/Schemes/Conversion/Pdf/pdf", u"SourceExtension", u".PDF");
  put(u"/velmo/Schemes/Conversion/Pdf/pdf", u"ConversionEngine", u"Conv");
  PipelineDocument document{.id = "DOC9"};
  document.convert_scheme = u"Pdf";
  std::string result_seen, notes_seen;
  std::atomic<bool> running{true};
  std::thread watcher([&] {
    while (running && result_seen.empty()) {
      std::error_code error;
      for (const auto& entry : std::filesystem::recursive_directory_iterator(temp_path_, error)) {
        if (entry.path().filename() != "result-0.pdf") continue;
        result_seen = entry.path().string();
        for (const auto& note : std::filesystem::directory_iterator(temp_path_, error))
          if (note.path().filename().string().rfind(".vxwork-", 0) == 0) notes_seen += vx::test::read_file(note.path().string());
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  write_and_process(document);
  running = false;
  watcher.join();

  const std::vector<std::string> out = engine_lines(u"Conv", "130|");
  ASSERT_EQ(out.size(), 1u) << ::testing::PrintToString(new_lines());
  EXPECT_EQ(out[0].rfind(temp_path_ + ".vxconv-", 0), 0u) << out[0];
  EXPECT_EQ(out[0].back(), '/') << out[0];
  EXPECT_EQ(result_seen, out[0] + "result-0.pdf");
  EXPECT_NE(notes_seen.find(out[0] + "\n"), std::string::npos) << notes_seen;
  EXPECT_EQ(engine_lines(u"Exp", "500|"), std::vector<std::string>{out[0] + "result-0.pdf"});
  EXPECT_EQ(count_rows("DOC9"), 0);
  EXPECT_FALSE(std::filesystem::exists(out[0]));
  EXPECT_TRUE(std::filesystem::is_empty(temp_path_));
}

// The id becomes part of the temp file's name and of the backup folder.
TEST_P(Pipeline, AnIdWithSlashesStaysInsideTheTempAndBackupFolders) {
  configure([](TDaemonSettings& s) { s.CreateBackup = true; });
  store_export_engine(u"Keep");
  PipelineDocument document{.id = "../../x/DOC2"};
  document.export_service = u"Keep";
  write_and_process(document);
  const std::vector<std::string> files = engine_lines(u"Keep", "500|");
  ASSERT_EQ(files.size(), 1u) << ::testing::PrintToString(new_lines());
  EXPECT_EQ(files[0].rfind(temp_path_ + "TOKEN7-", 0), 0u) << files[0];
  EXPECT_EQ(files[0].find('/', temp_path_.size()), std::string::npos) << files[0];
  EXPECT_EQ(count_rows("../../x/DOC2"), 0);
  // One backup folder right below the backup path, holding the XML.
  std::vector<std::string> backups;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(base_ + "/backup"))
    if (entry.is_regular_file()) backups.push_back(entry.path().lexically_relative(base_ + "/backup").string());
  ASSERT_FALSE(backups.empty());
  for (const std::string& backup : backups) EXPECT_EQ(std::count(backup.begin(), backup.end(), '/'), 1) << backup;
  EXPECT_FALSE(std::filesystem::exists(base_ + "/x"));
}

// Outcomes of the pre-processing scheme: state, retries, retry date and
// the process log's last line.
TEST_P(Pipeline, PreProcessingSchemeRefusesDeletesOrFails) {
  put_script_scheme(u"Silent", u"vxDocument.Message := '';");
  put_script_scheme(u"Later", u"vxDocument.Retries := 0; vxDocument.RetryDate := EncodeDate(2026, 12, 21);");
  put_script_scheme(u"Drop", u"vxDocument.DeleteFromQueue := True; vxDocument.Message := 'bye';");
  put_script_scheme(u"Broken", u"this is no script");
  configure([](TDaemonSettings& s) { s.RetryTime = 30; });
  const TDateTime now = Now();

  write_and_process({.id = "SILENT", .script_scheme = u"Silent"});
  EXPECT_EQ(column("SILENT", "STATE"), "WARNING");
  EXPECT_EQ(column("SILENT", "RETRIES"), "1");
  EXPECT_EQ(column("SILENT", "RETRYDATE"), queue_date_text(IncMinute(now, 30)));
  const std::string log = column("SILENT", "PROCESSLOG");
  // One line more, after the trimmed log.
  const std::string last = "note......: script defined abort ()";
  ASSERT_GE(log.size(), last.size());
  EXPECT_EQ(log.substr(log.size() - last.size()), last) << log;
  EXPECT_NE(log.find(")\r\n14.12.26 08:59:00-000 localhost       note"), std::string::npos) << log;
  EXPECT_TRUE(has(audit_of("SILENT"), "note script defined abort ()"));

  write_and_process({.id = "LATER", .script_scheme = u"Later"});
  EXPECT_EQ(column("LATER", "STATE"), "WARNING");
  EXPECT_EQ(column("LATER", "RETRIES"), "0");
  EXPECT_EQ(column("LATER", "RETRYDATE"), queue_date_text(EncodeDate(2026, 12, 21)));

  write_and_process({.id = "DROP", .script_scheme = u"Drop"});
  EXPECT_EQ(count_rows("DROP"), 0);
  EXPECT_TRUE(has(new_lines(), "note: script defined deletion (bye)"));

  // With RetryTime 0 a failure leaves the retry date as it was.
  configure([](TDaemonSettings& s) { s.RetryTime = 0; });
  write({.id = "BROKEN", .script_scheme = u"Broken"});
  const std::string before = column("BROKEN", "RETRYDATE");
  TProcessQueueEntry job = job_of("STACK1", {{"BROKEN", ""}});
  ProcessJobRecord(context(), job, 0);
  EXPECT_EQ(column("BROKEN", "STATE"), "ERROR");
  EXPECT_EQ(column("BROKEN", "RETRIES"), "1");
  EXPECT_EQ(column("BROKEN", "RETRYDATE"), before);
  EXPECT_NE(column("BROKEN", "PROCESSLOG").find("pre script scheme (Broken) processing exception ("),
            std::string::npos);
  EXPECT_EQ(exports(), 0);
  // Refusals count with their time.
  EXPECT_EQ(context().ProcessedDocuments.load(), 3u);
  EXPECT_TRUE(temp_files().empty());
}

// Only one of two pipelines that selected the row processes it; a record
// at the retry limit is not touched.
TEST_P(Pipeline, OnlyTheClaimantProcessesTheRow) {
  const std::string hash = write({.id = "RACE"});
  TProcessQueueEntry first_job = job_of("STACK1", {{"RACE", hash}});
  TProcessQueueEntry second_job = first_job;
  TDocumentPipeline first(context(), first_job, 0);
  first.AfterSelect = [&] { ProcessJobRecord(context(), second_job, 0); };
  new_lines();
  first.Run();
  EXPECT_EQ(exports(), 1);
  EXPECT_EQ(count_rows("RACE"), 0);
  const std::vector<std::string> lines = new_lines();
  EXPECT_TRUE(has(lines, "warning: record not found in database - possible state problem"));
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "success: job successfully processed (0ms)"), 1);

  write({.id = "TIRED"});
  run_sql("UPDATE vx_queue SET RETRIES = 10, STATE = 'ERROR' WHERE ID = 'TIRED'");
  const std::string change_date = column("TIRED", "CHANGEDATE");
  TProcessQueueEntry job = job_of("STACK1", {{"TIRED", ""}});
  ProcessJobRecord(context(), job, 0);
  EXPECT_TRUE(has(new_lines(), "warning: record not found in database - possible state problem"));
  EXPECT_EQ(column("TIRED", "STATE"), "ERROR");
  EXPECT_EQ(column("TIRED", "CHANGEDATE"), change_date);
  EXPECT_EQ(exports(), 1);
}

TEST_P(Pipeline, IndexLogCutsLongValuesOnlyInTheProcessLog) {
  const std::u16string value(250, u'v');
  PipelineDocument document{.id = "LONG"};
  document.fields = {{u"NOTE", value}};
  write_and_process(document);
  const std::string expected_log = "meta: NOTE [" + std::string(200, 'v') + "...] UCS2STR";
  EXPECT_TRUE(has(new_lines(), expected_log));
  EXPECT_TRUE(has(audit_of("LONG"), "meta NOTE [" + std::string(250, 'v') + "] UCS2STR"));
}

TEST_P(Pipeline, BlobsFromTheTableAndTheBlobFolder) {
  // A compressed table blob is inflated; a referenced one is copied.
  write({.id = "PACKED", .blobs = {{u".txt", "x"}}});
  const std::string packed = TvxStrings::CompressString("inflated text");
  vx::Statement(writer_, "UPDATE vx_queue SET BLOBDATA = :DATA, COMPRESSED = 'X' WHERE ID = 'PACKED' AND SUBID = 0")
      .bind("DATA", Variant::FromBytes(packed))
      .execute();
  vx::test::write_file(blob_path_ + "linked.tif", "linked bytes");
  write({.id = "LINKED", .blobs = {{u".tif", "y"}}});
  run_sql("UPDATE vx_queue SET BLOBLINK = 'C:\\old\\linked.tif', BLOBDATA = NULL WHERE ID = 'LINKED' AND SUBID = 0");
  store_export_engine(u"Look");
  for (const char* id : {"PACKED", "LINKED"}) {
    run_sql(std::string("UPDATE vx_queue SET EXPORTSERVICE = 'Look' WHERE ID = '") + id + "'");
    TProcessQueueEntry job = job_of("STACK1", {{id, ""}});
    ProcessJobRecord(context(), job, 0);
    EXPECT_EQ(count_rows(id), 0) << id;
  }
  const std::vector<std::string> files = engine_lines(u"Look", "500|");
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0], temp_path_ + "TOKEN7-PACKED-001.txt");
  EXPECT_EQ(files[1], temp_path_ + "linked.tif");
  const std::vector<std::string> lines = new_lines();
  EXPECT_TRUE(has(lines, "blob: TOKEN7-PACKED-001.txt [blob1] (13 byte)"));
  EXPECT_TRUE(has(lines, "blob: linked.tif [blob1] (12 byte)"));

  // A missing referenced file fails the document; a wrong checksum is only
  // reported; the temp files of the failed run are gone.
  write({.id = "MISSING", .blobs = {{u".pdf", "a"}, {u".tif", "b"}}});
  run_sql("UPDATE vx_queue SET BLOBLINK = 'gone.tif', BLOBDATA = NULL WHERE ID = 'MISSING' AND SUBID = 1");
  run_sql("UPDATE vx_queue SET CHECKSUM = 'BAD' WHERE ID = 'MISSING' AND SUBID = 0");
  TProcessQueueEntry job = job_of("STACK1", {{"MISSING", ""}});
  ProcessJobRecord(context(), job, 0);
  EXPECT_EQ(column("MISSING", "STATE"), "ERROR");
  EXPECT_NE(column("MISSING", "PROCESSLOG").find("referenced file gone.tif not found"), std::string::npos);
  const std::vector<std::string> failed = new_lines();
  EXPECT_TRUE(has(failed, "warning: record checksum mismatch"));
  EXPECT_TRUE(has(failed, "error: referenced file gone.tif not found"));
  EXPECT_TRUE(has(audit_of("MISSING"), "warning record checksum mismatch"));
  EXPECT_TRUE(temp_files().empty());
}

// A temp folder on a full volume: the copy of a referenced blob fails with
// the system's reason in its line, so a full volume reads as one.
TEST_P(Pipeline, ACopyToAFullTempVolumeNamesTheReason) {
  vx::test::SmallVolume volume(temp_path_, 64 << 10);
  if (!volume.mounted()) GTEST_SKIP() << "no tmpfs for the temp folder: " << volume.error();
  vx::test::write_file(blob_path_ + "large.tif", std::string(512 << 10, 'x'));
  write({.id = "FULL", .blobs = {{u".tif", "y"}}});
  run_sql("UPDATE vx_queue SET BLOBLINK = 'large.tif', BLOBDATA = NULL WHERE ID = 'FULL' AND SUBID = 0");
  TProcessQueueEntry job = job_of("STACK1", {{"FULL", ""}});
  ProcessJobRecord(context(), job, 0);
  EXPECT_EQ(column("FULL", "STATE"), "ERROR");
  const std::string expected = "unable to copy referenced file " + blob_path_ + "large.tif to temp folder (" +
                               temp_path_ + "large.tif): no space left on device";
  EXPECT_NE(column("FULL", "PROCESSLOG").find(expected), std::string::npos) << column("FULL", "PROCESSLOG");
  EXPECT_TRUE(has(new_lines(), "error: " + expected));
  EXPECT_TRUE(temp_files().empty());
}

TEST_P(Pipeline, FailedExportSchemeKeepsTheFailedStep) {
  store_export_engine(u"E1");
  store_export_engine(u"E2", u"fail=600");
  put_export_scheme(u"Two", {u"E1", u"E2"});
  write_and_process({.id = "SCHEME", .export_service = u"", .export_scheme = u"Two"});
  EXPECT_EQ(column("SCHEME", "STATE"), "ERROR");
  EXPECT_EQ(column("SCHEME", "EXPORTSERVICE"), "E2");
  const std::string log = column("SCHEME", "PROCESSLOG");
  const size_t saving = log.find("export scheme processing failed - saving process state");
  const size_t error = log.find("error during export scheme document processing - engine manager returned: ");
  ASSERT_NE(saving, std::string::npos) << log;
  ASSERT_NE(error, std::string::npos) << log;
  EXPECT_LT(saving, error);
  EXPECT_TRUE(temp_files().empty());
}

// Three documents of one stack with one key hash.
TEST_P(Pipeline, IdenticalDocumentsAreMergedOnlyWithStackProcessing) {
  for (const bool stack_processing : {true, false}) {
    SCOPED_TRACE(stack_processing);
    configure([&](TDaemonSettings& s) {
      s.MergeIdenticalDocuments = true;
      s.StackProcessing = stack_processing;
    });
    const std::string stack = stack_processing ? "MERGED" : "SINGLE";
    std::vector<std::pair<std::string, std::string>> entries;
    for (int i = 1; i <= 3; ++i) {
      const std::string id = stack + std::to_string(i);
      entries.emplace_back(id, write({.id = id, .stack_id = stack, .blobs = {{u".pdf", "blob of " + id}}}));
    }
    ASSERT_EQ(entries[0].second, entries[2].second);
    TProcessQueueEntry job = job_of(stack, entries);
    const int exports_before = exports();
    const size_t files_before = engine_lines(u"Exp", "500|").size();
    const size_t ends_before = engine_lines(u"Exp", "650|").size();
    for (int32_t i = 0; i < 3; ++i)
      if (job.Records[static_cast<size_t>(i)].Active) ProcessJobRecord(context(), job, i);
    for (const auto& [id, hash] : entries) EXPECT_EQ(count_rows(id), 0) << id;
    // Each blob goes out once; the stack end goes with the last export.
    EXPECT_EQ(exports() - exports_before, stack_processing ? 1 : 3);
    EXPECT_EQ(engine_lines(u"Exp", "500|").size() - files_before, 3u);
    const std::vector<std::string> ends = engine_lines(u"Exp", "650|");
    ASSERT_EQ(ends.size() - ends_before, 1u);
    EXPECT_EQ(ends.back(), stack);
    if (stack_processing) {
      for (const TvxJobRecordEntry& entry : job.Records) EXPECT_FALSE(entry.Active);
    }
  }
}

// After the export the rows are POSTSCRIPT until deleted; the maintenance
// deletes old ones without exporting again, and the bulk changes spare them.
TEST_P(Pipeline, ExportedRowsArePostScriptUntilDeleted) {
  configure([](TDaemonSettings& s) {
    s.MergeIdenticalDocuments = true;
    s.StackProcessing = true;
  });
  std::vector<std::pair<std::string, std::string>> entries;
  for (const char* id : {"P1", "P2", "P3"}) entries.emplace_back(id, write({.id = id, .stack_id = "PSTACK"}));
  refuse_when("DELETE", "OLD.STACKID = 'PSTACK'");
  TProcessQueueEntry job = job_of("PSTACK", entries);
  ProcessJobRecord(context(), job, 0);
  for (const char* id : {"P1", "P2", "P3"}) EXPECT_EQ(column(id, "STATE"), "POSTSCRIPT") << id;
  EXPECT_EQ(exports(), 1);
  const std::vector<std::string> lines = new_lines();
  EXPECT_TRUE(has_prefix(lines, "error: unable to delete queue record with id P1 ("));
  EXPECT_TRUE(has(lines, "warning: job finished with errors (0ms)"));
  EXPECT_EQ(context().UnfinishedDocId, "P1");
  Variant fallback(u"");
  EXPECT_EQ(
      u8(TvxRegistry::GetValue(HKEY_LOCAL_MACHINE, context().InstanceRegistryKey(), u"UnfinishedDocId", fallback, false)
             .to_string()),
      "P1");

  TvxQueueManager& queue = *context().QueueManager;
  EXPECT_TRUE(queue.ResetAllQueueRecords(u"test"));
  EXPECT_TRUE(queue.SuspendAllQueueRecords(u"test"));
  EXPECT_EQ(column("P1", "STATE"), "POSTSCRIPT");

  // Young rows stay; old ones go, the one whose deletion is refused with an
  // error, the others all the same.
  EXPECT_EQ(context().ProcessedDocuments.load(), 1u);
  allow();
  refuse("P1");
  CheckDatabaseProcessQueue(context());
  EXPECT_EQ(column("P1", "STATE"), "POSTSCRIPT");
  fixed_->advance_msecs(int64_t(1441) * 60 * 1000);
  new_lines();
  CheckDatabaseProcessQueue(context());
  EXPECT_EQ(count_rows("P2"), 0);
  EXPECT_EQ(count_rows("P3"), 0);
  EXPECT_EQ(column("P1", "STATE"), "POSTSCRIPT");
  const std::vector<std::string> maintenance = new_lines();
  EXPECT_TRUE(has(maintenance, "warning: deleting exported queue record P2"));
  EXPECT_TRUE(has_prefix(maintenance, "error: unable to delete queue record with id P1 ("));
  EXPECT_EQ(exports(), 1);
}

TEST_P(Pipeline, ARefusedMarkerStillFinishesTheDocument) {
  write({.id = "NOMARK"});
  refuse("NOMARK", "POSTSCRIPT");
  TProcessQueueEntry job = job_of("STACK1", {{"NOMARK", ""}});
  ProcessJobRecord(context(), job, 0);
  EXPECT_TRUE(has_prefix(new_lines(), "error: unable to mark queue record with id NOMARK as exported ("));
  EXPECT_EQ(count_rows("NOMARK"), 0);
  EXPECT_EQ(exports(), 1);
}

// A failure handler whose own state change is refused leaves the pipeline
// with the database's reason; the temp files go all the same.
TEST_P(Pipeline, ARefusedErrorStateReachesTheCaller) {
  store_export_engine(u"Bad", u"fail=600");
  write({.id = "STUCK", .export_service = u"Bad"});
  refuse("STUCK", "ERROR");
  TProcessQueueEntry job = job_of("STACK1", {{"STUCK", ""}});
  try {
    ProcessJobRecord(context(), job, 0);
    ADD_FAILURE() << "no exception";
  } catch (const std::exception& error) {
    EXPECT_NE(std::string(error.what()).find("refused by test"), std::string::npos) << error.what();
  }
  EXPECT_EQ(column("STUCK", "STATE"), "PROCESSING");
  EXPECT_TRUE(has_prefix(new_lines(), "error: error during document processing - engine manager returned: "));
  EXPECT_TRUE(temp_files().empty());
}

// A row whose state cannot be written (its claim refused, as on a full
// disk) keeps its state and retry date; its job is not queued again before
// its retry time (RetryTime, one minute) has passed, then it is.
TEST_P(Pipeline, AJobWhoseStateCannotBeWrittenWaitsItsRetryTime) {
  write({.id = "FULLDISK"});
  refuse("FULLDISK", "PROCESSING");
  PrepareProcessQueue(context());
  TProcessQueueEntry job = job_of("FULLDISK", {{"FULLDISK", ""}});
  ProcessJobRecord(context(), job, 0);
  EXPECT_EQ(column("FULLDISK", "STATE"), "IDLE");
  const int64_t failed_at = fixed_->unix_msecs();
  for (int seconds : {0, 30, 58}) {
    SCOPED_TRACE(seconds);
    fixed_->set_unix_msecs(failed_at + seconds * 1000);
    FillProcessQueue(context());
    EXPECT_FALSE(IsJobQueued(context(), "FULLDISK"));
  }
  fixed_->set_unix_msecs(failed_at + 61000);
  FillProcessQueue(context());
  EXPECT_TRUE(IsJobQueued(context(), "FULLDISK"));
}

// The statements of one exported document of 20 fields and 1 blob, over
// every connection (the audit log's included).
TEST_P(Pipeline, StatementsOfOneDocument) {
  if (!vx::StatementCounter::available()) GTEST_SKIP() << "no statement counter in this build";
  PipelineDocument document{.id = "COUNTED"};
  document.fields.clear();
  for (int i = 0; i < 20; ++i) document.fields.emplace_back(u"FIELD" + vx::utf8_to_utf16(std::to_string(i)), u"value");
  // A first document downloads the engine.
  write_and_process({.id = "WARMUP"});
  const std::string hash = write(document);
  TProcessQueueEntry job = job_of("STACK1", {{"COUNTED", hash}});
  vx::StatementCounter::start_capture();
  ProcessJobRecord(context(), job, 0);
  const std::vector<vx::CapturedStatement> statements = vx::StatementCounter::stop_capture();
  EXPECT_EQ(count_rows("COUNTED"), 0);
  // The audit log's statements: every one on a connection that wrote it.
  std::set<const vx::Connection*> audit_connections;
  for (const vx::CapturedStatement& statement : statements)
    if (statement.sql.find("vx_log") != std::string::npos || statement.sql.find("vx_meta") != std::string::npos)
      audit_connections.insert(statement.connection);
  size_t audit = 0;
  for (const vx::CapturedStatement& statement : statements) audit += audit_connections.count(statement.connection);
  std::cout << "statements of one document (20 fields, 1 blob): " << statements.size() << " (queue and other "
            << statements.size() - audit << ", audit log " << audit << ")\n";
  EXPECT_LE(statements.size(), 80u);
}

VX_INSTANTIATE_DB_ENGINES(Pipeline);

}  // namespace
