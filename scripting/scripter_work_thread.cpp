/*
 * Runs a loop on its own thread that alternates heartbeat requests with draining the runner's
 * watch queue until a stop is requested. Start launches Execute, the destructor stops and joins
 * it, and the debug flag, once cleared by a failed heartbeat, silences later ones while watches
 * are still served.
 */
#include "scripting/scripter_work_thread.h"

#include <mutex>

#include "config/vx_class_factory.h"
#include "config/vx_net.h"
#include "platform/datetime/clock.h"
#include "platform/text/text_convert.h"
#include "scripting/vx_scripter.h"

TvxWorkThread::TvxWorkThread(TvxScripter& Runner, std::function<void()> OnTerminate)
    : FvxScripter(Runner), on_terminate_(std::move(OnTerminate)) {}

TvxWorkThread::~TvxWorkThread() {
  // A thread that was never started is not joinable, so there is nothing to stop.
  if (thread_.joinable()) {
    thread_.request_stop();
    thread_.join();
  }
}

void TvxWorkThread::Start() {
  if (!thread_.joinable()) thread_ = std::jthread([this](std::stop_token stop) { Execute(stop); });
}

void TvxWorkThread::SendHeartbeat(const TvxClassFactory& factory) {
  // An exception leaving the thread function would terminate the process, so a throwing request
  // only clears the flag.
  try {
    std::lock_guard lock(FvxScripter.FHttpClientLock);
    const std::string url =
        TvxNet::BuildUrl(vx::ansi_to_utf16(FDebugServerUrl), u"vxheartbeat",
                         {u"sessionid=" + FSessionId.text(), u"apptag=" + vx::ansi_to_utf16(FApplicationTag)}, vxENC_None);
    vx::HttpClientRequest request;
    request.url = url;
    const vx::HttpClientResult result = factory.CreateHttpClient(vx::ansi_to_utf16(url))->perform(request);
    // No connection to the debug server: no more heartbeats this session.
    if (!result.ok || result.status_code != 200) FDebugActive = false;
  } catch (const std::exception&) {
    FDebugActive = false;
  }
}

void TvxWorkThread::Execute(std::stop_token stop) {
  {
    // The inner scope destroys the factory before on_terminate_ is called.
    TvxClassFactory factory;
    for (uint64_t round = 1; !stop.stop_requested(); ++round) {
      // Rounds count from 1, so the first heartbeat comes after 29 full rounds, about 29 seconds
      // in.
      if (round % kHeartbeatRounds == 0 && FDebugActive && !FDebugServerUrl.empty()) SendHeartbeat(factory);
      for (int step = 0; step < kStepsPerRound && !stop.stop_requested(); ++step) {
        for (const std::string& expression : FvxScripter.take_watch_requests()) FvxScripter.AddWatcher(expression);
        vx::sleep_msecs(kStepMsecs);
      }
    }
  }
  if (on_terminate_) on_terminate_();
}
