// Tagging and the export run into the processing queue on both engines:
// the two tagging forms with bound ids, the order and content of exported
// documents, the finishing of a queue, inactive queues, the leftover check
// of stacks, interrupted and concurrent runs.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "foundation/vx_date_time.h"
#include "platform/db/statement_counter.h"
#include "platform/process/child_process.h"
#include "platform/rtl/exception.h"
#include "runtime/config_tools.h"
#include "testing/basic_test_util.h"
#include "tulm/tulm_manager_test_util.h"

namespace vx::test {
namespace {

class ExportRuns : public TulmManagerTest {
 protected:
  void SetUp() override {
    TulmManagerTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    active_queue(u"/QUARNEL/Invoices", u"QINV",
                 {{u"Priority", Variant(int32_t{5})},
                  {u"ExportScheme", Variant(u"ES")},
                  {u"PreScriptScheme", Variant(u"PRE")},
                  {u"PostScriptScheme", Variant(u"POST")},
                  {u"ConversionScheme", Variant(u"CONV")},
                  {u"ExportService", Variant(u"SERVICE")},
                  {u"Project", Variant(u"PROJ")}});
    active_queue(u"/QUARNEL/Orders", u"QORD");
  }
  std::string daemon_blobs() const { return root_ + "data/blobs/"; }
  size_t daemon_files() const {
    size_t count = 0;
    if (std::filesystem::exists(daemon_blobs()))
      for (const auto& entry : std::filesystem::directory_iterator(daemon_blobs())) count += entry.is_regular_file();
    return count;
  }
  // "ID:STATE" of the header rows of vx_queue, by id.
  std::string queue_states() {
    std::string text;
    const ResultSet set = rows("SELECT ID, STATE FROM vx_queue WHERE SUBID = 0 ORDER BY ID");
    for (size_t i = 0; i < set.row_count(); ++i)
      text += (i ? " " : "") + u8(set.text(i, "ID")) + ":" + u8(set.text(i, "STATE"));
    return text;
  }
  std::string tack_states() {
    std::string text;
    const ResultSet set = rows("SELECT ID, STATE FROM vx_tulm_tacks ORDER BY ID");
    for (size_t i = 0; i < set.row_count(); ++i)
      text += (i ? " " : "") + u8(set.text(i, "ID")) + ":" + u8(set.text(i, "STATE"));
    return text;
  }
  // The ids of the "processing record with id" lines, in order.
  static std::string processed_order(TvxConsoleTools& tools) {
    std::string order;
    const std::u16string marker = u"processing record with id ";
    for (const std::u16string& line : tools.IntLogLines()) {
      const size_t at = line.find(marker);
      if (at != std::u16string::npos) order += (order.empty() ? "" : " ") + u8(line.substr(at + marker.size()));
    }
    return order;
  }
  static std::string id_list(const std::vector<std::u16string>& ids) {
    TvxConfigTools config;
    for (size_t i = 0; i < ids.size(); ++i)
      config.AddConfigParam(u"Id" + utf8_to_utf16(std::to_string(i)), Variant(ids[i]), false, false);
    return config.BuiltConfigString(u"vxTacks", false, false, false);
  }
  // Documents D0 ... in both queues and six stacks, two blobs each, all
  // EXPORT; the processing queue and the daemon's blob folder emptied.
  void exported_documents(int count) {
    run("DELETE FROM vx_queue; DELETE FROM vx_tulm_tacks; DELETE FROM vx_tulm_blobs");
    std::filesystem::remove_all(daemon_blobs());
    std::string script = "BEGIN;\n";
    for (int i = 0; i < count; ++i) {
      const std::string id = "D" + std::to_string(1000 + i);
      const std::string queue = i % 2 ? "QINV" : "QORD";
      script += tack_sql(id, queue, "S" + std::to_string(i % 6), 0, i % 60) +
                blob_with_files("B" + id + "A", id, queue, 1) + blob_with_files("B" + id + "B", id, queue, 2);
    }
    run(script + "COMMIT;\n");
  }
  // Every document of exported_documents(count) exported once and released,
  // none left in the TULM tables, a file for each of their blobs and no
  // other.
  void expect_exported_once(int count) {
    EXPECT_EQ(count_of("SELECT COUNT(*) FROM vx_queue WHERE SUBID = 0 AND STATE = 'IDLE'"), count);
    EXPECT_EQ(count_of("SELECT COUNT(DISTINCT ID) FROM vx_queue WHERE SUBID = 0"), count);
    EXPECT_EQ(count_of("SELECT COUNT(*) FROM vx_tulm_tacks"), 0);
    EXPECT_EQ(count_of("SELECT COUNT(*) FROM vx_tulm_blobs"), 0);
    EXPECT_EQ(daemon_files(), static_cast<size_t>(2 * count));
  }
  void drop_trigger(const std::string& table) {
    run(postgres() ? "DROP TRIGGER vx_fail_" + table + " ON " + table : "DROP TRIGGER vx_fail_" + table);
  }
};

TEST_P(ExportRuns, TaggingSetsExportWithBoundIdsAndReleasesLocks) {
  active_queue(u"/QUARNEL/Stacks", u"QSTK", {{u"StackProcessing", Variant(true)}});
  std::unique_ptr<TvxTULMManager> m = manager();
  tack("D1", "QINV", "OLD1", 0, 1, "IDLE");
  tack("D2", "QORD", "OLD2", 0, 2, "IDLE");
  tack("D3", "QINV", "OLD1", 0, 3, "IDLE");
  ASSERT_TRUE(m->LockTack(TIdType("QINV"), TIdType("D1"), TIdType("SESSION")));
  ASSERT_TRUE(m->LockTack(TIdType("QORD"), TIdType("D2"), TIdType("SESSION")));

  // Without parameters nothing changes and the locks stay.
  m->TagQueueRecordsForExport(u"QINV", u"Tagger", id_list({}));
  EXPECT_EQ(tack_states(), "D1:IDLE D2:IDLE D3:IDLE");
  EXPECT_FALSE(m->LockTack(TIdType("QINV"), TIdType("D1"), TIdType("OTHER")));

  // An id with a quote is a value like any other.
  m->TagQueueRecordsForExport(u"QINV", u"Tagger", id_list({u"a'b"}));
  EXPECT_EQ(tack_states(), "D1:IDLE D2:IDLE D3:IDLE");

  // An XML that does not parse changes nothing and raises the parser's text.
  EXPECT_THROW(m->TagQueueRecordsForExport(u"QINV", u"Tagger", "<vxTacks><Id0>D1"), Exception);
  EXPECT_EQ(tack_states(), "D1:IDLE D2:IDLE D3:IDLE");

  // The plain form: two documents of two queues become one new stack.
  m->TagQueueRecordsForExport(u"QINV", u"Tagger", id_list({u"D1", u"D2"}));
  EXPECT_EQ(tack_states(), "D1:EXPORT D2:EXPORT D3:IDLE");
  const ResultSet tagged = rows("SELECT STACKID, USERNAME FROM vx_tulm_tacks WHERE ID IN ('D1','D2') ORDER BY ID");
  EXPECT_EQ(u8(tagged.text(0, "STACKID")).size(), 32u);
  EXPECT_EQ(u8(tagged.text(0, "STACKID")), u8(tagged.text(1, "STACKID")));
  EXPECT_EQ(u8(tagged.text(1, "USERNAME")), "Tagger");
  EXPECT_TRUE(m->LockTack(TIdType("QINV"), TIdType("D1"), TIdType("OTHER")));
  EXPECT_TRUE(m->LockTack(TIdType("QORD"), TIdType("D2"), TIdType("OTHER")));

  // The stack form: every document of the first listed document's stack.
  tack("S1", "QSTK", "STACK-S", 0, 4, "IDLE");
  tack("S2", "QSTK", "STACK-S", 0, 5, "IDLE");
  tack("T1", "QSTK", "STACK-T", 0, 6, "IDLE");
  tack("N1", "QSTK", "", 0, 7, "IDLE");
  tack("N2", "QSTK", "", 0, 8, "IDLE");
  m->TagQueueRecordsForExport(u"/QUARNEL/Stacks", u"Stacker", id_list({u"S2", u"T1"}));
  m->TagQueueRecordsForExport(u"/QUARNEL/Stacks", u"Stacker", id_list({u"N1"}));
  const ResultSet stack = rows("SELECT ID, STATE, STACKID, USERNAME FROM vx_tulm_tacks WHERE QUEUEID = 'QSTK' ORDER BY ID");
  std::string seen;
  for (size_t i = 0; i < stack.row_count(); ++i)
    seen += u8(stack.text(i, "ID")) + ":" + u8(stack.text(i, "STATE")) + ":" + u8(stack.text(i, "STACKID")) + ":" +
            u8(stack.text(i, "USERNAME")) + " ";
  EXPECT_EQ(seen,
            "N1:IDLE::Peter N2:IDLE::Peter S1:EXPORT:STACK-S:Stacker S2:EXPORT:STACK-S:Stacker "
            "T1:IDLE:STACK-T:Peter ");
}

// Within a queue by PRIORITY descending, then STACKID, then oldest first;
// the new documents carry the queue's settings, stay IMPORT until the queue
// is finished and are IDLE afterwards; the TULM rows, files and page images
// are gone.
TEST_P(ExportRuns, ExportedDocumentsCarryTheQueueAndLeaveNothingBehind) {
  std::unique_ptr<TvxTULMManager> m = manager();
  std::unique_ptr<TvxConsoleTools> tools = log_target();
  m->ConsoleTools = tools.get();
  tack("DA", "QINV", "S2", 1, 1);
  tack("DB", "QINV", "S1", 9, 3);
  tack("DC", "QINV", "S1", 1, 4);
  tack("DE", "QINV", "S1", 1, 2);
  tack("DI", "QINV", "S1", 1, 5, "IDLE");
  blob("B1", "DB", "QINV", 2);
  blob("B2", "DB", "QINV", 1);
  blob("B3", "DC", "QINV", 1);
  EXPECT_EQ(m->ExportRecordsAvailable(), 4);

  m->ProcessExportRecords();
  EXPECT_EQ(processed_order(*tools), "DB DE DC DA");
  EXPECT_EQ(logged(*tools, u"4 queue records processed"), 1u);
  EXPECT_EQ(queue_states(), "DA:IDLE DB:IDLE DC:IDLE DE:IDLE");
  const ResultSet header = rows("SELECT * FROM vx_queue WHERE ID = 'DB' AND SUBID = 0");
  EXPECT_EQ(header.value(0, "PRIORITY").to_int32(), 5);
  EXPECT_EQ(u8(header.text(0, "APPLICATION")), "VELMO TULM DAEMON");
  EXPECT_EQ(u8(header.text(0, "ORIGIN")), "/VXTULM/QUARNEL/Invoices");
  EXPECT_EQ(u8(header.text(0, "TASK")), "EXPORT");
  EXPECT_EQ(u8(header.text(0, "STACKID")), "S1");
  EXPECT_EQ(u8(header.text(0, "KEYHASH")), "KDB");
  EXPECT_EQ(u8(header.text(0, "USERNAME")), "Peter");
  EXPECT_EQ(u8(header.text(0, "EXPORTSCHEME")) + u8(header.text(0, "SCRIPTSCHEME")) +
                u8(header.text(0, "POSTSCRIPTSCHEME")) + u8(header.text(0, "CONVERTSCHEME")) +
                u8(header.text(0, "EXPORTSERVICE")) + u8(header.text(0, "PROJECT")),
            "ESPREPOSTCONVSERVICEPROJ");
  // The blobs in SORTID order, copied into the daemon's blob folder.
  const ResultSet links = rows("SELECT BLOBLINK FROM vx_queue WHERE ID = 'DB' ORDER BY SUBID");
  ASSERT_EQ(links.row_count(), 2u);
  EXPECT_EQ(file_bytes(utf8_to_utf16(daemon_blobs() + u8(links.text(0, "BLOBLINK")))), "bytes of B2");
  EXPECT_EQ(file_bytes(utf8_to_utf16(daemon_blobs() + u8(links.text(1, "BLOBLINK")))), "bytes of B1");
  // A document without blobs has an empty blob list.
  EXPECT_EQ(count_of("SELECT COUNT(*) FROM vx_queue WHERE ID = 'DA' AND BLOBSIZE > 0"), 0);

  EXPECT_EQ(tack_states(), "DI:IDLE");
  EXPECT_EQ(count_of("SELECT COUNT(*) FROM vx_tulm_blobs"), 0);
  for (const char* id : {"B1", "B2", "B3"}) {
    EXPECT_FALSE(std::filesystem::exists(blob_root() + "QINV/" + id + ".pdf")) << id;
    EXPECT_FALSE(std::filesystem::exists(blob_root() + "cache/" + std::string(id).substr(0, 2) + "/" + id +
                                         "_00000.jpg"))
        << id;
  }
  EXPECT_EQ(m->ExportRecordsAvailable(), 0);
  m->ProcessExportRecords();
  EXPECT_EQ(logged(*tools, u"0 queue records processed"), 1u);
}

// Documents of an inactive queue wait through every run and are counted;
// one document gives the closing line without plural.
TEST_P(ExportRuns, InactiveQueuesWaitAndOneDocumentIsSingular) {
  queue_node(u"/QUARNEL/Closed", {{u"Id", Variant(u"QOFF")}, {u"Active", Variant(false)}});
  std::unique_ptr<TvxTULMManager> m = manager();
  std::unique_ptr<TvxConsoleTools> tools = log_target();
  m->ConsoleTools = tools.get();
  tack("W1", "QOFF", "S9", 0, 1);
  tack("D1", "QINV", "S1", 0, 2);
  m->ProcessExportRecords();
  m->ProcessExportRecords();
  EXPECT_EQ(logged(*tools, u"1 queue record processed"), 1u);
  EXPECT_EQ(tack_states(), "W1:EXPORT");
  EXPECT_EQ(m->ExportRecordsAvailable(), 1);
}

// A stack is checked for leftovers once per queue, and again in the next
// queue that meets it.
TEST_P(ExportRuns, AStackIsCheckedOncePerQueue) {
  std::unique_ptr<TvxTULMManager> m = manager();
  tack("D1", "QINV", "S1", 0, 1);
  tack("D2", "QINV", "S1", 0, 2);
  tack("D3", "QORD", "S1", 0, 3);
  StatementCounter::start_capture();
  m->ProcessExportRecords();
  const std::vector<CapturedStatement> statements = StatementCounter::stop_capture();
  const auto checks = std::count_if(statements.begin(), statements.end(), [](const CapturedStatement& s) {
    return s.sql.find("BADRECORDCOUNT") != std::string::npos;
  });
  EXPECT_EQ(checks, 2);
  EXPECT_EQ(queue_states(), "D1:IDLE D2:IDLE D3:IDLE");
}

// A run that fails at the second document leaves the first IMPORT; the next
// run deletes it with the files of all its rows and exports both again.
TEST_P(ExportRuns, AnInterruptedRunIsRepeatedByTheNext) {
  std::unique_ptr<TvxTULMManager> m = manager();
  std::unique_ptr<TvxConsoleTools> tools = log_target();
  m->ConsoleTools = tools.get();
  tack("D1", "QINV", "S1", 9, 1);
  tack("D2", "QINV", "S1", 1, 2);
  blob("B1", "D1", "QINV", 1);
  blob("B2", "D1", "QINV", 2);
  blob("B3", "D2", "QINV", 1);
  fail_inserts("vx_queue", "NEW.ID = 'D2'");
  m->ProcessExportRecords();
  EXPECT_TRUE(logged_containing(*tools, "process export records exception (")) << u8(tools->IntLogLines().back());
  EXPECT_TRUE(logged_containing(*tools, "injected failure"));
  EXPECT_EQ(queue_states(), "D1:IMPORT");
  EXPECT_EQ(tack_states(), "D1:EXPORT D2:EXPORT");
  EXPECT_EQ(daemon_files(), 2u);

  drop_trigger("vx_queue");
  m->ProcessExportRecords();
  EXPECT_EQ(logged(*tools, u"found unfinished import task for stack with id S1 - deleting bad records"), 1u);
  EXPECT_EQ(logged(*tools, u"1 record deleted"), 1u);
  EXPECT_EQ(queue_states(), "D1:IDLE D2:IDLE");
  EXPECT_EQ(tack_states(), "");
  // The files of both rows of the left-over document went with it.
  EXPECT_EQ(daemon_files(), 3u);
}

// A failure in the finishing transaction releases nothing and removes
// nothing; the next run finishes the queue.
TEST_P(ExportRuns, AFailedFinishingChangesNothing) {
  std::unique_ptr<TvxTULMManager> m = manager();
  tack("D1", "QINV", "S1", 0, 1);
  tack("D2", "QINV", "S2", 0, 2);
  blob("B1", "D2", "QINV", 1);
  fail_writes("vx_tulm_blobs", "DELETE", "OLD.ID = 'B1'");
  m->ProcessExportRecords();
  EXPECT_EQ(queue_states(), "D1:IMPORT D2:IMPORT");
  EXPECT_EQ(tack_states(), "D1:EXPORT D2:EXPORT");
  EXPECT_TRUE(std::filesystem::exists(blob_root() + "QINV/B1.pdf"));

  drop_trigger("vx_tulm_blobs");
  m->ProcessExportRecords();
  EXPECT_EQ(queue_states(), "D1:IDLE D2:IDLE");
  EXPECT_EQ(tack_states(), "");
}

TEST_P(ExportRuns, ConcurrentRunsOfOneManagerExportEachDocumentOnce) {
  std::unique_ptr<TvxTULMManager> m = manager();
  std::unique_ptr<TvxConsoleTools> tools = log_target();
  m->ConsoleTools = tools.get();
  for (int i = 0; i < 6; ++i) tack("D" + std::to_string(i), i % 2 ? "QINV" : "QORD", "S" + std::to_string(i), 0, i);
  std::thread other([&] { m->ProcessExportRecords(); });
  m->ProcessExportRecords();
  other.join();
  EXPECT_EQ(queue_states(), "D0:IDLE D1:IDLE D2:IDLE D3:IDLE D4:IDLE D5:IDLE");
  EXPECT_EQ(tack_states(), "");
  EXPECT_FALSE(logged_containing(*tools, "exception"));
}

// Two managers run the export at once (as the daemon's and a script's
// document object do), and a third run finishes: the runs exclude each
// other by the database's export lock, so no run's leftover check meets
// the documents another is still creating.
TEST_P(ExportRuns, TwoManagersExportingAtOnceLoseNothing) {
  constexpr int kDocuments = 60;
  std::unique_ptr<TvxTULMManager> first = manager(), second = manager(), third = manager();
  std::unique_ptr<TvxConsoleTools> tools = log_target();
  for (TvxTULMManager* m : {first.get(), second.get(), third.get()}) m->ConsoleTools = tools.get();
  for (int round = 0; round < 10; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    exported_documents(kDocuments);
    std::thread other([&] { second->ProcessExportRecords(); });
    first->ProcessExportRecords();
    other.join();
    // Between the runs every document is in exactly one of the two stores.
    EXPECT_EQ(count_of("SELECT COUNT(*) FROM vx_queue WHERE SUBID = 0") + count_of("SELECT COUNT(*) FROM vx_tulm_tacks"),
              kDocuments);
    third->ProcessExportRecords();
    expect_exported_once(kDocuments);
    EXPECT_FALSE(logged_containing(*tools, "deleting bad records"));
    EXPECT_FALSE(logged_containing(*tools, "exception"));
    if (HasFailure()) break;
  }
}

// The same with two processes on one database: each runs one export of a
// manager of its own (this test program started again for the child case
// below).
TEST_P(ExportRuns, TwoProcessesExportingAtOnceLoseNothing) {
  constexpr int kDocuments = 60;
  const std::string program = std::filesystem::read_symlink("/proc/self/exe").string();
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    exported_documents(kDocuments);
    std::string outputs[2];
    uint32_t codes[2] = {1, 1};
    bool ran[2] = {false, false};
    setenv("VX_TULM_EXPORT_CHILD", "1", 1);
    std::thread children[2];
    for (int c = 0; c < 2; ++c)
      children[c] = std::thread([&, c] {
        ran[c] = run_and_capture({program, "--gtest_filter=TulmExportChild.OneExportRun"}, std::chrono::minutes(2),
                                 outputs[c], codes[c]);
      });
    for (std::thread& child : children) child.join();
    unsetenv("VX_TULM_EXPORT_CHILD");
    for (int c = 0; c < 2; ++c) {
      ASSERT_TRUE(ran[c]);
      EXPECT_EQ(codes[c], 0u) << outputs[c];
      EXPECT_EQ(outputs[c].find("deleting bad records"), std::string::npos) << outputs[c];
      EXPECT_EQ(outputs[c].find("exception"), std::string::npos) << outputs[c];
      EXPECT_NE(outputs[c].find("RUN DONE"), std::string::npos) << outputs[c];
    }
    std::unique_ptr<TvxTULMManager> m = manager();
    m->ProcessExportRecords();
    expect_exported_once(kDocuments);
    if (HasFailure()) break;
  }
}

// What one exported document costs, counted over all connections.
TEST_P(ExportRuns, StatementsPerExportedDocument) {
  ASSERT_TRUE(StatementCounter::available());
  std::unique_ptr<TvxTULMManager> m = manager();
  auto statements_for = [&](int documents) {
    run("DELETE FROM vx_queue");
    for (int i = 0; i < documents; ++i) {
      const std::string id = "D" + std::to_string(documents) + "_" + std::to_string(i);
      tack(id, "QINV", "S" + std::to_string(documents), 0, i);
      blob("B" + id, id, "QINV", 1);
    }
    const uint64_t before = StatementCounter::count();
    m->ProcessExportRecords();
    return StatementCounter::count() - before;
  };
  const uint64_t one = statements_for(1);
  const uint64_t three = statements_for(3);
  // The queue manager's start, the run's reads and the finishing, then per
  // document its blob read, its creation in vx_queue and its audit lines.
  // The database's export lock: taken, and on PostgreSQL given back.
  const uint64_t lock = postgres() ? 2 : 1;
  EXPECT_EQ(one, 50u + lock);
  EXPECT_EQ(three, 75u + lock);
}

}  // namespace

VX_INSTANTIATE_DB_ENGINES(ExportRuns);

// The child of TwoProcessesExportingAtOnceLoseNothing: one export run of a
// manager of its own on the installation the parent's registry folder (in
// the environment) names; its log lines on stdout.
TEST(TulmExportChild, OneExportRun) {
  if (getenv("VX_TULM_EXPORT_CHILD") == nullptr) GTEST_SKIP() << "run by TwoProcessesExportingAtOnceLoseNothing";
  auto tools = std::make_unique<TvxConsoleTools>(false);
  tools->LogToFile = false;
  tools->AsService = true;
  {
    TvxTULMManager m;
    m.ConsoleTools = tools.get();
    m.ProcessExportRecords();
  }
  for (const std::u16string& line : tools->IntLogLines()) std::printf("LOG %s\n", u8(line).c_str());
  std::printf("RUN DONE\n");
}

}  // namespace vx::test
