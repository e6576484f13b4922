// The job loop of the processing thread: ProcessJobs takes a job from the
// primary's process queue (locally or over HTTP), runs the document pipeline
// on each active entry and releases the job; between documents it retries a
// finished document's deletion that failed earlier. Runs only in the
// processing thread; the two job functions are pure.
#pragma once

#include <cstdint>
#include <functional>

#include "daemon/process_queue_records.h"

class TDaemonContext;

// What the loop runs on one active entry of a job.
using TJobEntryRunner = std::function<void(TProcessQueueEntry& Job, int32_t Index)>;

// Takes jobs and runs the document pipeline on their active entries until
// no job is handed out, the operating time has ended, a stop is requested
// or the deletion of an unfinished record keeps failing. Every job taken is
// released before the call returns, also a job that was not processed. An
// exception of the loop is logged ("processing exception (...)") and the
// processing connection is checked; nothing escapes.
void ProcessJobs(TDaemonContext& Context);
// The same with RunEntry in place of the document pipeline.
void ProcessJobs(TDaemonContext& Context, const TJobEntryRunner& RunEntry);

// Retries the deletion of the record named by UnfinishedDocId (and the
// registry value of the same name): true when none is pending any more
// (nothing set, deleted now, or the record is gone); false while the
// deletion fails, also when the existence test fails.
bool DeleteUnfinishedQueueRecord(TDaemonContext& Context);

// The number of entries of the job's Records, inactive ones included.
int32_t JobRecordCount(const TProcessQueueEntry& Job);
// The index (from 0) of the first entry of the job's Records whose DocId
// equals DocId exactly, or -1.
int32_t JobRecordIndex(const TProcessQueueEntry& Job, const TIdType& DocId);
