// The job exchange on both sides: TakeProcessJob and FinishProcessJob work
// on the process queue on the primary and ask the primary over HTTP on a
// secondary; RegisterToPrimaryInstance is the secondary's registration.
#include <exception>
#include <mutex>
#include <string>

#include "daemon/cluster_messages.h"
#include "daemon/daemon_context.h"
#include "daemon/daemon_internal.h"
#include "daemon/daemon_log.h"
#include "daemon/exception_text.h"
#include "daemon/instance_cluster.h"
#include "daemon/instance_task_matching.h"
#include "daemon/process_queue.h"
#include "platform/datetime/clock.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/last_error.h"
#include "platform/text/text_convert.h"
#include "platform/text/trim.h"
#include "runtime/config_tools.h"
#include "runtime/vx_console_tools.h"

namespace {

using vx::daemon_internal::log_line;
using vx::daemon_internal::number;

// The primary's hand-out: the first active slot not in process that the
// instance may take (it has no active filter, or one of its filters
// accepts the job). Both locks are held for the whole search, the task
// lock inside the queue lock; a filter error leaves through both guards.
void take_from_process_queue(TDaemonContext& context, TProcessQueueEntry& job, int32_t instance_id,
                             const std::string& token) {
  const std::u16string token_text = vx::ansi_to_utf16(token);
  std::lock_guard<TDaemonLock> queue_guard(context.ProcessQueueLock);
  std::lock_guard<TDaemonLock> task_guard(context.InstanceTaskLock);
  const bool filtered = TaskTableNamesInstance(context.InstanceTasks, instance_id, token_text);
  for (TProcessQueueEntry& slot : context.ProcessQueue) {
    if (!slot.Active || slot.InProcess) continue;
    if (filtered && !TaskTableAcceptsJob(context.InstanceTasks, instance_id, token_text, slot.MetaInfos)) continue;
    slot.InProcess = true;
    slot.TimeStamp = Now();
    job = slot;
    return;
  }
}

// The job of a "vxJob" answer: one record per "DocId" parameter, in answer
// order, with its attribute "KeyHash"; without "DocId" the job stays empty.
void read_job_answer(std::string answer, TProcessQueueEntry& job) {
  TvxConfigTools config;
  config.AllowMultiParams = true;
  std::u16string root;
  config.ParseConfigString(answer, root, true);
  const std::u16string doc_id_key = TvxConfigTools::GetParamKey(u"DocId");
  for (size_t i = 0; i < config.ConfigList.size(); ++i) {
    const TvxConfigPart& part = config.ConfigList[i];
    if (!part.Active || part.SORTL != doc_id_key) continue;
    TvxJobRecordEntry record;
    record.DocId = TIdType(part.Value.to_string());
    record.KeyHash = TIdType(config.GetAttribute(static_cast<int32_t>(i), u"KeyHash", Variant(u""), true).to_string());
    record.Active = true;
    job.Records.push_back(record);
  }
  if (job.Records.empty()) return;
  job.JobId = vx::utf16_to_ansi(vx::trim_copy(config.GetConfigParam(u"JobId").to_string()));
  job.StackId = vx::utf16_to_ansi(vx::trim_copy(config.GetConfigParam(u"StackId").to_string()));
  job.TimeStamp = Now();
  job.InProcess = true;
  job.Active = true;
}

// The secondary's hand-out: asks the primary for a job.
void take_from_primary(TDaemonContext& context, TProcessQueueEntry& job) {
  const std::u16string primary_url = context.Settings.Get()->PrimaryUrl;
  log_line(context, vxLog_Debug, u"requesting jobid from primary instance on " + primary_url);
  try {
    int32_t code = 0;
    read_job_answer(SendToPrimaryInstance(context, u"vxgetjobid", {}, code), job);
    if (job.JobId.empty() || !job.Active) log_line(context, vxLog_Debug, u"no jobs available");
  } catch (const std::exception& e) {
    job.Active = false;
    job.JobId.clear();
    job.Records.clear();
    log_line(context, vxLog_Warning, u"requesting jobib from primary instance failed (" + ExceptionMessage(e) + u")");
  }
}

}  // namespace

TProcessQueueEntry& TakeProcessJob(TDaemonContext& Context, TProcessQueueEntry& Job, int32_t InstanceId,
                                   const std::string& Token) {
  Job.Active = false;
  Job.JobId.clear();
  Job.Records.clear();
  if (Context.IsPrimary())
    take_from_process_queue(Context, Job, InstanceId, Token);
  else
    take_from_primary(Context, Job);
  return Job;
}

bool FinishProcessJob(TDaemonContext& Context, const std::string& JobId) {
  if (JobId.empty()) return false;
  if (Context.IsPrimary()) {
    std::lock_guard<TDaemonLock> guard(Context.ProcessQueueLock);
    for (size_t slot = 0; slot < Context.ProcessQueue.size(); ++slot)
      if (Context.ProcessQueue[slot].Active && Context.ProcessQueue[slot].JobId == JobId) {
        ClearQueueEntry(Context, static_cast<int32_t>(slot));
        break;
      }
    return true;
  }
  log_line(Context, vxLog_Debug, u"finishing job on primary instance on " + Context.Settings.Get()->PrimaryUrl);
  try {
    int32_t code = 0;
    SendToPrimaryInstance(Context, u"vxfinishjobid", {u"jobid=" + vx::ansi_to_utf16(JobId)}, code);
    return true;
  } catch (const std::exception& e) {
    log_line(Context, vxLog_Warning, u"finishing job on primary instance failed (" + ExceptionMessage(e) + u")");
    return false;
  }
}

bool RegisterToPrimaryInstance(TDaemonContext& Context) {
  log_line(Context, vxLog_Register, u"registering to primary instance on " + Context.Settings.Get()->PrimaryUrl);
  try {
    int32_t code = 0;
    SendToPrimaryInstance(Context, u"vxregister", {}, code);
    if (code != 200) throw Exception(u"server returned code " + number(code));
    log_line(Context, vxLog_Success, u"registration successful");
    Context.Registered = true;
    Context.ProcessTrigger = true;
    return true;
  } catch (const std::exception&) {
    // The reason is not logged ("registration failed" once per attempt).
    vx::record_current_exception("registering to primary instance");
    log_line(Context, vxLog_Warning, u"registration failed");
    Context.Registered = false;
    return false;
  }
}
