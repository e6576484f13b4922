// The cluster of daemon instances and its job exchange: the primary's table
// of registered secondaries (Instances) with their registration and the
// trigger sent to them after each filling of the process queue, the
// instance task filters that decide which job an instance may take, and
// the hand-out and release of jobs on both sides (the primary works on its
// process queue, a secondary asks the primary over HTTP).
//
// Messages between instances are HTTP GETs whose parameters travel in the
// mega URL encoding: "vxregister", "vxgetjobid" and "vxfinishjobid" from a
// secondary to PrimaryUrl (with "instanceid", "instancetoken",
// "instanceport", then "jobid" for the finish, and "authcode" = the
// primary's token from the service registry when it has one) and
// "vxtrigger" from the primary to a secondary (with "authcode" = the
// secondary's token and "application=vxkespsrv").
//
// Thread-safety: safe on any thread. The instance table and the process
// queue are read and changed under ProcessQueueLock, the task table under
// InstanceTaskLock, taken in that order; no lock is held across a network
// request.
#pragma once

#include <cstdint>
#include <string>

#include "daemon/process_queue_records.h"

class TDaemonContext;
class TTaskFilter;

// --- Primary: the instance table ------------------------------------------------

// Registers the secondary Address/InstanceId (reusing its slot, else the
// first inactive one, else a new one), logging the registration line when
// the slot is new or was inactive; updates token and port. Always true.
bool RegisterInstance(TDaemonContext& Context, int32_t InstanceId, int32_t Port, const std::string& Token,
                      const std::string& Address);

// After a filling: sends "vxtrigger" to every active secondary when more
// than one process-queue slot is active (one is enough in distributor
// mode); a secondary whose trigger fails is deactivated.
void TriggerRegisteredInstances(TDaemonContext& Context);

// --- Primary: task filters ------------------------------------------------------

// True when an active task filter names the instance by id or token.
bool HasInstanceTask(TDaemonContext& Context, int32_t InstanceId, const std::string& Token);

// True when an active task filter names the instance and accepts the job
// of process-queue slot Slot (the caller holds ProcessQueueLock). Raises
// the error of a filter line that does not compile or that hits the
// matching limits.
bool MatchesInstanceTask(TDaemonContext& Context, int32_t InstanceId, int32_t Slot, const std::string& Token);

// One filter field against one value: an empty filter accepts everything,
// an empty value nothing; otherwise true when a line of the trimmed filter
// equals the value or, as a regular expression, finds a non-empty match in
// it. The text form compiles the filter for this call; the table's filters
// are compiled once per load. Raise as MatchesInstanceTask does.
bool MatchesTaskFilter(const std::u16string& Filter, const std::u16string& Value);
bool MatchesTaskFilter(const TTaskFilter& Filter, const std::u16string& Value);

// --- Both sides: the job exchange -----------------------------------------------

// Hands out a job for InstanceId/Token into Job and returns it; Job.Active
// tells whether there was one. On the primary: the first active slot not
// in process that the instance's filters accept (raises on a filter error,
// with both locks released); on a secondary: asks the primary (a failed
// request is logged and gives no job).
TProcessQueueEntry& TakeProcessJob(TDaemonContext& Context, TProcessQueueEntry& Job, int32_t InstanceId,
                                   const std::string& Token);

// Releases the job JobId. False for an empty id; on the primary true (also
// when no slot holds the job); on a secondary true when the primary
// accepted the report.
bool FinishProcessJob(TDaemonContext& Context, const std::string& JobId);

// --- Secondary: registration ----------------------------------------------------

// Sends "vxregister" to the primary. On 200 sets Registered and
// ProcessTrigger and returns true; otherwise clears Registered and returns
// false.
bool RegisterToPrimaryInstance(TDaemonContext& Context);
