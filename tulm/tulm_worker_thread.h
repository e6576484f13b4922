// The TULM manager's worker thread: from the manager's construction to its
// destruction it runs rounds; between two rounds it waits ten times for a
// tick of its source (100 ms each in the program), and a stop request ends
// a wait at once. While WebImageGenerate is on, rounds with an even number
// render the blobs of the manager's work list and every tenth round (0, 10,
// 20, ...) at most 1000 blobs whose page count is unknown (PAGECOUNT -1 or
// NULL); each rendered blob's page count is stored, 0 for a blob whose file
// is missing or whose rendering raises. Failures are swallowed; a stop
// request ends the rendering after the current blob. Owned by
// TvxTULMManager; the round counter is atomic, everything else belongs to
// the thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <stop_token>
#include <thread>

#include "tulm/vx_tulm_manager.h"

class TvxTULMManager::TvxTULMWorkerThread {
 public:
  static constexpr int kWaitsPerRound = 10;
  static constexpr uint32_t kWaitMsecs = 100;

  // Starts the thread at once.
  TvxTULMWorkerThread(TvxTULMManager& AOwner, std::shared_ptr<vx::CheckTickSource> Ticks);
  // Asks the thread to stop and joins it.
  ~TvxTULMWorkerThread();
  TvxTULMWorkerThread(const TvxTULMWorkerThread&) = delete;
  TvxTULMWorkerThread& operator=(const TvxTULMWorkerThread&) = delete;

  uint64_t Rounds() const { return rounds_.load(); }

 private:
  void Execute(std::stop_token Stop);
  void RunRound(uint64_t Round, const std::stop_token& Stop);
  void CollectPageCountBlobs(TvxBlobs& List);
  void RenderBlobs(const TvxBlobs& List, const std::stop_token& Stop);
  void StorePageCount(const TvxBlob& Entry, int32_t PageCount);

  TvxTULMManager& FOwner;
  std::shared_ptr<vx::CheckTickSource> ticks_;
  std::atomic<uint64_t> rounds_{0};
  std::jthread thread_;
};
