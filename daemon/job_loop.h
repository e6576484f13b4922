// The job loop of the processing thread: ProcessJobs takes a job from the
// primary's process queue (locally or over HTTP), runs the document pipeline
// on each active entry and releases the job; between documents it retries a
// finished document's deletion that failed earlier. Runs only in the
// processing thread; the two job functions are pure.
#pragma once

#include <cstdint>

#include "daemon/process_queue_records.h"

class TDaemonContext;

// The number of entries of the job's Records, inactive ones included.
int32_t JobRecordCount(const TProcessQueueEntry& Job);
// The index (from 0) of the first entry of the job's Records whose DocId
// equals DocId exactly, or -1.
int32_t JobRecordIndex(const TProcessQueueEntry& Job, const TIdType& DocId);
