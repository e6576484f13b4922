// The two halves of putting a job into the process queue, for AddQueueEntry
// and the filling: a slot entry made from the rows of the job's record query
// (outside ProcessQueueLock), and its placement into a free slot (under the
// lock). The filling looks the record columns up once and searches for free
// slots from the one after the slot it filled last.
// Thread-safety: QueueEntryFromRecords is stateless; PlaceQueueEntry takes
// ProcessQueueLock.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "daemon/process_queue_records.h"

namespace vx {
class ResultSet;
}
class TDaemonContext;

// The position of a column of a queue query; raises EDatabaseError when the
// result has no such column.
size_t QueueColumn(const vx::ResultSet& Rows, const char* Name);

// The positions of the columns AddQueueEntry reads in a record query.
struct TQueueRecordColumns {
  size_t Id = 0, KeyHash = 0, Priority = 0, Application = 0, Origin = 0, User = 0, Host = 0, Subject = 0, Project = 0;
  // Raises EDatabaseError when the result lacks one of them.
  static TQueueRecordColumns Of(const vx::ResultSet& Rows);
};

// The job's record entries (ID and KEYHASH trimmed, cut to 32 characters),
// one per row read, and its filter data from the last row read (none
// without rows); reading ends early when Stop is set. JobId, StackId,
// TimeStamp and Active are left to the caller.
TProcessQueueEntry QueueEntryFromRecords(const vx::ResultSet& Rows, const TQueueRecordColumns& Columns,
                                         const std::atomic<bool>& Stop);

// (locked) Puts Entry into the first free slot at or after FirstSlot, else
// into the first free slot before it, with TimeStamp now and Active true.
// The slot index, or -1 when every slot is active.
int32_t PlaceQueueEntry(TDaemonContext& Context, int32_t FirstSlot, TProcessQueueEntry Entry);
