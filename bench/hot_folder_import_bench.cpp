// ScanHotFolders over 1,000 document XML files of 20 fields and one
// referenced blob each in one hot folder (detection, reading, claim, queue
// insert with the blob copied, deletion of the files) beside
// CreateQueueRecord of the same records, read once beforehand, directly on
// the queue manager. One SQLite file in WAL mode; the queue table is
// emptied and the files written again outside the timing; "items" are
// documents.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_installation.h"
#include "bench/peer_ratio.h"
#include "daemon/daemon_context.h"
#include "daemon/hot_folder_import.h"
#include "platform/db/connection.h"
#include "platform/process/heap_policy.h"
#include "platform/text/text_convert.h"
#include "queue/vx_queue_manager.h"
#include "queue/vx_queue_tools.h"
#include "runtime/vx_console_tools.h"

namespace {

// Measures documents per second for a whole hot folder scan and for the queue inserts alone. Both
// benchmarks share an installation whose reset() must run before each timed pass, because a scan
// uses up its input files and every pass inserts the same 1,000 documents. The scan starts from
// the files on disk; the other benchmark parses them once into records and then inserts only
// copies of those.
constexpr int kDocuments = 1000;
constexpr int kFields = 20;

class ImportInstallation : public vx::bench::BenchInstallation {
 public:
  ImportInstallation() : vx::bench::BenchInstallation("hotbench", u"") {
    // The process id in the name keeps two runs at the same time out of each other's folder. The
    // paths end in a slash because file names are appended to them directly.
    hot_ = (std::filesystem::temp_directory_path() / ("vx-hotbench-" + std::to_string(::getpid()))).string() + "/";
    blobs_ = hot_ + "blobs/";
    folder_ = hot_ + "in/";
  }
  ~ImportInstallation() { std::filesystem::remove_all(hot_); }

  // The hot folder's files, written anew; the queue table and the blob
  // folder emptied.
  void reset() {
    // Removing the whole tree also clears what an earlier pass left in the blob folder, which lies
    // inside it.
    std::filesystem::remove_all(hot_);
    std::filesystem::create_directories(folder_);
    std::filesystem::create_directories(blobs_);
    for (int i = 0; i < kDocuments; ++i) {
      const std::string n = std::to_string(i);
      std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<vxDocument Id=\"HOTBENCH" + n +
                        "\">\n  <Options><Exportservice>Exp</Exportservice></Options>\n  <Content>\n    <Index>";
      for (int f = 0; f < kFields; ++f)
        xml += "<Field Name=\"Field" + std::to_string(f) + "\">value " + std::to_string(f) + " of document " + n +
               "</Field>";
      // Reference and Extension together give the blob's file name: document 7 has "scan7" and
      // ".pdf", written below as scan7.pdf beside doc7.xml.
      xml += "</Index>\n    <Blobs><Blob><Extension>.pdf</Extension><Reference>scan" + n +
             "</Reference></Blob></Blobs>\n  </Content>\n</vxDocument>\n";
      std::ofstream(folder_ + "doc" + n + ".xml", std::ios::binary) << xml;
      // The stream is a temporary, so the file is flushed and closed at the end of the statement,
      // before a scan can read it. The 20,000 bytes repeat one letter chosen by the document
      // number: document 27 gets 'B', as 27 % 26 is 1.
      std::ofstream(folder_ + "scan" + n + ".pdf", std::ios::binary) << std::string(20000, char('A' + i % 26));
    }
    vx::Connection connection;
    open(connection);
    connection.run_script("DELETE FROM vx_queue");
  }

  std::string folder() const { return folder_; }
  std::u16string blobs() const { return vx::utf8_to_utf16(blobs_); }

 private:
  std::string hot_;
  std::string blobs_;
  std::string folder_;
};

void BM_HotFolderImport_Scan(benchmark::State& state) {
  vx::keep_freed_heap_for_reuse();  // as the daemon runs
  ImportInstallation installation;
  TDaemonContext context;
  context.ConsoleTools = std::make_unique<TvxConsoleTools>(false);
  context.ConsoleTools->AsService = true;
  context.ConsoleTools->LogToFile = false;
  context.QueueManager = std::make_unique<TvxQueueManager>();
  context.QueueManager->BlobPath = installation.blobs();
  TvxKESPHotFolder folder;
  folder.Active = true;
  folder.Name = u"Bench";
  // The mask matches the document files only; the PDFs in the same folder are reached through the
  // references in the XML.
  folder.Path = vx::utf8_to_utf16(installation.folder() + "*.xml");
  context.HotFolders.push_back(folder);
  for (auto _ : state) {
    state.PauseTiming();
    installation.reset();
    // HotFolderUploads keeps counting over the passes, so the check needs the difference: a third
    // full pass goes from 2,000 to 3,000.
    const int64_t before = context.HotFolderUploads;
    state.ResumeTiming();
    ScanHotFolders(context);
    state.PauseTiming();
    if (context.HotFolderUploads - before != kDocuments) state.SkipWithError("the scan imported too few documents");
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kDocuments);
}

void BM_HotFolderImport_CreateQueueRecord(benchmark::State& state) {
  vx::keep_freed_heap_for_reuse();
  ImportInstallation installation;
  TvxQueueManager manager;
  manager.BlobPath = installation.blobs();
  // The files must exist before the loop below parses them; this parsing is not timed.
  installation.reset();
  std::vector<TDocumentQueueRecord> records(kDocuments);
  TvxQueueTools tools;
  for (int i = 0; i < kDocuments; ++i) {
    const std::u16string file = vx::utf8_to_utf16(installation.folder() + "doc" + std::to_string(i) + ".xml");
    if (!tools.LoadDocumentXMLFile(records[size_t(i)], file, false, true, false)) {
      state.SkipWithError("a document could not be read");
      return;
    }
  }
  for (auto _ : state) {
    state.PauseTiming();
    installation.reset();
    state.ResumeTiming();
    for (const TDocumentQueueRecord& record : records) {
      // Each insert works on its own copy, so the loaded records are the same in the next pass.
      // The copying counts in the measured time.
      TDocumentQueueRecord copy = record;
      if (!manager.CreateQueueRecord(copy, vxBD_FileSystem, vxTM_Copy, u"VELMO KESP DAEMON")) {
        state.SkipWithError("a record could not be created");
        // SkipWithError does not leave the function by itself, so the return ends both loops.
        return;
      }
    }
  }
  state.SetItemsProcessed(state.iterations() * kDocuments);
}

// The fixed count keeps the library from raising the iterations until its minimum time is reached;
// each one needs 2,000 files written outside the timing.
BENCHMARK(BM_HotFolderImport_Scan)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_HotFolderImport_CreateQueueRecord)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

VX_BENCH_PEER(BM_HotFolderImport_Scan, BM_HotFolderImport_CreateQueueRecord);
VX_BENCH_MAIN_WITH_RATIOS()
