// TvxWorkThread (of the script runner): the heartbeat thread of a debugged
// runner. Every 30th round of ten 100 ms steps it sends "vxheartbeat" to
// the debug server while its debug flag is set; in every step it adds the
// watch expressions the command listener queued on the runner. Waits go
// through the clock seam, so tests run rounds on a clock of their own.
// Used by TvxScripter only (not the thread class of the script threads).
//
// Thread-safety: FDebugActive is atomic; FSessionId and FApplicationTag are
// written and read only under the runner's client lock; FDebugServerUrl
// and the runner are set before Start and then only read.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

#include "foundation/records_basic.h"

class TvxScripter;

class TvxWorkThread {
 public:
  // Not started; OnTerminate runs on the thread when it ends.
  TvxWorkThread(TvxScripter& Runner, std::function<void()> OnTerminate);
  // Requests the stop and waits for the thread (within one step).
  ~TvxWorkThread();
  TvxWorkThread(const TvxWorkThread&) = delete;
  TvxWorkThread& operator=(const TvxWorkThread&) = delete;

  void Start();
  bool Started() const { return thread_.joinable(); }

  // Rounds per heartbeat, steps per round and the length of a step.
  static constexpr uint64_t kHeartbeatRounds = 30;
  static constexpr int kStepsPerRound = 10;
  static constexpr uint32_t kStepMsecs = 100;

  std::atomic<bool> FDebugActive{false};
  std::string FDebugServerUrl;
  TIdType FSessionId;
  std::string FApplicationTag;
  TvxScripter& FvxScripter;

 private:
  void Execute(std::stop_token stop);
  void SendHeartbeat(const class TvxClassFactory& factory);

  std::function<void()> on_terminate_;
  std::jthread thread_;
};
