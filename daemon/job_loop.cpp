// ProcessJobs: see job_loop.h. The job in hand is held by THeldJob, which
// releases it (FinishProcessJob) when it is processed, when the loop ends
// before processing it, and when an exception leaves the loop; so no slot
// of the process queue waits for its time-out because of this loop.
#include "daemon/job_loop.h"

#include <exception>
#include <memory>
#include <string>

#include "daemon/daemon_context.h"
#include "daemon/daemon_log.h"
#include "daemon/document_pipeline.h"
#include "daemon/exception_text.h"
#include "daemon/instance_cluster.h"
#include "daemon/process_queue.h"
#include "platform/rtl/last_error.h"
#include "platform/text/text_convert.h"
#include "runtime/vx_console_tools.h"

namespace {

using vx::daemon_internal::log_line;

// The current job of one ProcessJobs call and whether it still has to be
// released.
class THeldJob {
 public:
  explicit THeldJob(TDaemonContext& context) : context_(context) {}
  ~THeldJob() {
    try {
      Release();
    } catch (...) {
      // A destructor must not raise (it also runs while an exception
      // unwinds); the queue thread frees the slot after its time-out.
      vx::record_current_exception("releasing a job");
    }
  }
  THeldJob(const THeldJob&) = delete;
  THeldJob& operator=(const THeldJob&) = delete;

  // Releases the job in hand, then takes the next one (Job.Active tells
  // whether one was handed out).
  void TakeNext() {
    Release();
    TakeProcessJob(context_, Job, context_.InstanceId, context_.ConsoleTools->InstanceToken);
    held_ = Job.Active;
  }
  // Releases the job in hand once; afterwards it is inactive.
  void Release() {
    if (!held_) return;
    held_ = false;
    Job.Active = false;
    FinishProcessJob(context_, Job.JobId);
  }

  TProcessQueueEntry Job;

 private:
  TDaemonContext& context_;
  bool held_ = false;
};

std::u16string stack_line(const TProcessQueueEntry& job) {
  const size_t count = job.Records.size();
  return u"processing stack with id " + vx::ansi_to_utf16(job.StackId) + u" and " +
         vx::utf8_to_utf16(std::to_string(count)) + u" record" + (count == 1 ? u"" : u"s");
}

void run_jobs(TDaemonContext& context, const TJobEntryRunner& run_entry) {
  if (!context.Registered) {
    log_line(context, vxLog_Trace, u"instance is not registered");
    return;
  }
  THeldJob held(context);
  if (IsWithinOperatingTime(context)) held.TakeNext();
  while (!context.StopRequested && held.Job.Active && IsWithinOperatingTime(context) &&
         DeleteUnfinishedQueueRecord(context)) {
    TProcessQueueEntry& job = held.Job;
    if (context.Settings.Get()->StackProcessing) log_line(context, vxLog_Process, stack_line(job));
    for (size_t i = 0; i < job.Records.size(); ++i) {
      if (job.Records[i].Active) run_entry(job, static_cast<int32_t>(i));
      if (!DeleteUnfinishedQueueRecord(context)) break;
    }
    held.Release();
    if (IsWithinOperatingTime(context)) held.TakeNext();
  }
}

}  // namespace

void ProcessJobs(TDaemonContext& Context) {
  ProcessJobs(Context, [&Context](TProcessQueueEntry& Job, int32_t Index) { ProcessJobRecord(Context, Job, Index); });
}

void ProcessJobs(TDaemonContext& Context, const TJobEntryRunner& RunEntry) {
  try {
    run_jobs(Context, RunEntry);
  } catch (const std::exception& e) {
    // The job in hand was released while the exception left run_jobs.
    log_line(Context, vxLog_Error,
             u"processing exception (" + ExceptionClassName(e) + u" - " + ExceptionMessage(e) + u")");
    Context.Connections.CheckDatabaseConnection(Context.Connections.PRAdoConnection);
  }
}

int32_t JobRecordCount(const TProcessQueueEntry& Job) { return static_cast<int32_t>(Job.Records.size()); }

int32_t JobRecordIndex(const TProcessQueueEntry& Job, const TIdType& DocId) {
  for (size_t i = 0; i < Job.Records.size(); ++i)
    if (Job.Records[i].DocId == DocId) return static_cast<int32_t>(i);
  return -1;
}
