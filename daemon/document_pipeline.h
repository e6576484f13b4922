// The document pipeline: ProcessJobRecord processes one entry of the job the
// job loop took. Runs only in the processing thread.
#pragma once

#include <cstdint>

#include "daemon/process_queue_records.h"

class TDaemonContext;

// Runs the pipeline on Job.Records[Index]; every failure of the document
// becomes state ERROR; only a failure of that handler itself reaches the
// caller. May clear Active of later entries of Job.
void ProcessJobRecord(TDaemonContext& Context, TProcessQueueEntry& Job, int32_t Index);
