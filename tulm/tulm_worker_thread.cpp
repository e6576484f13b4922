// The TULM manager's worker thread: see tulm_worker_thread.h.
#include "tulm/tulm_worker_thread.h"

#include <exception>
#include <utility>

#include "platform/db/connection.h"
#include "platform/db/dialect.h"
#include "platform/text/text_convert.h"
#include "queue/queue_check_thread.h"
#include "tulm/tulm_documents_internal.h"

namespace {

constexpr int32_t kPageCountPassRows = 1000;

}  // namespace

TvxTULMManager::TvxTULMWorkerThread::TvxTULMWorkerThread(TvxTULMManager& AOwner,
                                                         std::shared_ptr<vx::CheckTickSource> Ticks)
    : FOwner(AOwner), ticks_(std::move(Ticks)) {
  thread_ = std::jthread([this](std::stop_token stop) { Execute(stop); });
}

TvxTULMManager::TvxTULMWorkerThread::~TvxTULMWorkerThread() {
  thread_.request_stop();
  if (thread_.joinable()) thread_.join();
}

void TvxTULMManager::TvxTULMWorkerThread::Execute(std::stop_token Stop) {
  uint64_t round = 0;
  while (!Stop.stop_requested()) {
    RunRound(round, Stop);
    for (int wait = 0; wait < kWaitsPerRound; ++wait)
      if (!ticks_->next_tick(Stop)) return;
    rounds_.store(++round);
  }
}

void TvxTULMManager::TvxTULMWorkerThread::RunRound(uint64_t Round, const std::stop_token& Stop) {
  if (Round % 2 != 0 || !FOwner.WebImageGenerate) return;
  TvxBlobs list;
  FOwner.GetBlobWorkList(list);
  RenderBlobs(list, Stop);
  if (Round % 10 == 0 && !Stop.stop_requested()) {
    list.clear();
    CollectPageCountBlobs(list);
    RenderBlobs(list, Stop);
  }
}

// The blobs whose page count is unknown, with their file's path by
// GetBlobLink's rule; a failure keeps what was collected. A row whose id or
// extension is no plain file-name part gets no path: its rendering fails
// and it is counted 0.
void TvxTULMManager::TvxTULMWorkerThread::CollectPageCountBlobs(TvxBlobs& List) {
  try {
    const std::string blobs = FOwner.blob_table();
    vx::PooledConnection connection = FOwner.CreateMyADOConnection();
    const vx::ResultSet rows =
        FOwner
            .CreateMyADODataSet(*connection,
                                connection->dialect().first_rows("SELECT ID,PAGECOUNT,QUEUEID,BLOBLINK,EXTENSION FROM " +
                                                                 blobs + " WHERE PAGECOUNT = -1 OR PAGECOUNT IS NULL"))
            .bind(vx::Dialect::row_limit_parameter, Variant(kPageCountPassRows))
            .query();
    for (size_t row = 0; row < rows.row_count(); ++row) {
      TvxBlob entry;
      entry.BlobRefId = vx::utf16_to_ansi(rows.text(row, "ID"));
      entry.PageCount = -1;
      try {
        entry.BlobLink = vx::tulm_internal::blob_link_of(rows, row, FOwner.BlobPath);
      } catch (const std::exception&) {
        entry.BlobLink.clear();  // refused path component: rendered as a failure below
      }
      List.push_back(std::move(entry));
    }
  } catch (const std::exception&) {
    // The worker swallows its failures; the next pass tries again.
  }
}

// Each entry rendered and its page count stored; a rendering that raises
// (a damaged file) counts 0, so that the blob is not taken up again.
void TvxTULMManager::TvxTULMWorkerThread::RenderBlobs(const TvxBlobs& List, const std::stop_token& Stop) {
  for (const TvxBlob& entry : List) {
    int32_t page_count = 0;
    try {
      FOwner.GenerateAlternativeBlob(TIdType(entry.BlobRefId), page_count, entry.BlobLink, true);
    } catch (const std::exception&) {
      page_count = 0;  // swallowed; stored as for a missing file
    }
    StorePageCount(entry, page_count);
    if (Stop.stop_requested()) return;
  }
}

void TvxTULMManager::TvxTULMWorkerThread::StorePageCount(const TvxBlob& Entry, int32_t PageCount) {
  try {
    const std::string blobs = FOwner.blob_table();
    vx::PooledConnection connection = FOwner.CreateMyADOConnection();
    FOwner.CreateMyADOCommand(*connection, "UPDATE " + blobs + " SET PAGECOUNT = :PAGECOUNT WHERE ID = :ID")
        .bind("PAGECOUNT", Variant(PageCount))
        .bind("ID", Variant(vx::ansi_to_utf16(Entry.BlobRefId)))
        .execute();
  } catch (const std::exception&) {
    // Swallowed: the blob keeps its page count and a later pass counts it.
  }
}
