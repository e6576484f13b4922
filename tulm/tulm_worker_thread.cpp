// The TULM manager's worker thread: see tulm_worker_thread.h.
#include "tulm/tulm_worker_thread.h"

#include <utility>

#include "queue/queue_check_thread.h"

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
    RunRound(round);
    for (int wait = 0; wait < kWaitsPerRound; ++wait)
      if (!ticks_->next_tick(Stop)) return;
    rounds_.store(++round);
  }
}

void TvxTULMManager::TvxTULMWorkerThread::RunRound(uint64_t Round) {
  // The work-list pass (even rounds) and the page-count pass (every tenth
  // round) render page images and count pages; until they are built a
  // round does nothing, as with WebImageGenerate off.
  (void)Round;
  (void)FOwner;
}
