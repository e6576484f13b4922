// Temporary bodies of the cluster operations (instance_cluster.h): the
// declarations compile and link; the real bodies follow.
#include "daemon/instance_cluster.h"

#include "daemon/daemon_context.h"

bool RegisterInstance(TDaemonContext&, int32_t, int32_t, const std::string&, const std::string&) { return true; }

void TriggerRegisteredInstances(TDaemonContext&) {}

bool HasInstanceTask(TDaemonContext&, int32_t, const std::string&) { return false; }

bool MatchesInstanceTask(TDaemonContext&, int32_t, int32_t, const std::string&) { return false; }

bool MatchesTaskFilter(const std::u16string& Filter, const std::u16string& Value) {
  return Filter.empty() || Filter == Value;
}

bool MatchesTaskFilter(const TTaskFilter&, const std::u16string&) { return true; }

TProcessQueueEntry& TakeProcessJob(TDaemonContext&, TProcessQueueEntry& Job, int32_t, const std::string&) {
  Job.Active = false;
  Job.JobId.clear();
  Job.Records.clear();
  return Job;
}

bool FinishProcessJob(TDaemonContext&, const std::string& JobId) { return !JobId.empty(); }

bool RegisterToPrimaryInstance(TDaemonContext&) { return false; }
