#include "daemon/direct_admission.h"

#include <algorithm>
#include <memory>
#include <mutex>

#include "daemon/daemon_context.h"
#include "platform/datetime/clock.h"

namespace {

int64_t parallel_limit(const TDaemonContext& context) {
  return std::max<int64_t>(1, context.Settings.Get()->MaxParallelTasks);
}

}  // namespace

TDirectAdmission::TDirectAdmission(TDaemonContext& Context) : context_(Context) {
  // The lock stays held while sleeping, so later requests queue on it.
  std::lock_guard<TDaemonLock> guard(context_.DirectProcessingLock);
  while (context_.RunningDirectRequests.load() >= parallel_limit(context_)) vx::sleep_msecs(kWaitMsecs);
  context_.RunningDirectRequests.fetch_add(1);
}

TDirectAdmission::~TDirectAdmission() { context_.RunningDirectRequests.fetch_sub(1); }
