// The matching of the instance task filters on a task table that the
// caller holds under InstanceTaskLock: whether a filter names an instance
// and whether one of those accepts a job. The job hand-out runs them for a
// whole search under one hold of the lock (taken inside ProcessQueueLock);
// HasInstanceTask and MatchesInstanceTask (instance_cluster.h) take the
// lock for one question. Stateless; the caller provides the locking.
#pragma once

#include <cstdint>
#include <string>

#include "daemon/instance_task_records.h"
#include "daemon/process_queue_records.h"

// True when an active task of Tasks has this InstanceId or this InstanceToken.
bool TaskTableNamesInstance(const TvxInstanceTasks& Tasks, int32_t InstanceId, const std::u16string& Token);

// True when an active task names the instance and accepts a job with
// MetaInfos: its Priority is -1 or the job's, and each of its six filters
// accepts the job's field. Raises the error of a filter line (task_filter.h).
bool TaskTableAcceptsJob(const TvxInstanceTasks& Tasks, int32_t InstanceId, const std::u16string& Token,
                         const TvxMetaInfos& MetaInfos);
