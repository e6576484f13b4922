// The primary's process queue: its slots (the context's ProcessQueue), the
// filling from the queue table vx_queue in both forms (one job per document,
// one job per stack), the hourly maintenance of the slots and of the queue
// table, and the operating-time test the worker threads share.
// Used by start-up (prepare, repair, fill), the queue thread, the job
// exchange, the processing thread and the status command.
// Thread-safety: the operations marked "locked" take ProcessQueueLock for
// their whole run; ClearQueueEntry and FindFreeQueueSlot expect the caller
// to hold it. The filling and the maintenance use the queue thread's data
// sets (STAdoQuery, QUAdoQuery, ADOCommand): one thread at a time (start-up,
// then the queue thread).
#pragma once

#include <cstdint>
#include <string>

namespace vx {
class ResultSet;
}
class TDaemonContext;

// (locked) Replaces the queue by QueueStackSize empty slots.
void PrepareProcessQueue(TDaemonContext& Context);
// Empties slot Index (flags false, texts empty, Priority 0, no records); an
// index outside the queue is ignored. The caller holds ProcessQueueLock.
void ClearQueueEntry(TDaemonContext& Context, int32_t Index);
// (locked) The number of active slots.
int32_t ActiveQueueEntryCount(TDaemonContext& Context);
// (locked) True when a slot is active.
bool HasActiveQueueEntry(TDaemonContext& Context);
// The index of the first inactive slot, -1 when every slot is active. The
// caller holds ProcessQueueLock.
int32_t FindFreeQueueSlot(TDaemonContext& Context);
// (locked) True when an active slot holds this job id.
bool IsJobQueued(TDaemonContext& Context, const std::string& JobId);
// (locked) Fills the first free slot from Records, the rows of the job's
// record query (ID, KEYHASH and the filter columns): one record entry per row
// read (ID and KEYHASH trimmed, cut to 32 characters), the filter data of
// the last row read, TimeStamp now. The slot index, or -1 when the queue is
// full. The rows are read before the lock is taken (reading ends early when
// StopRequested is set); the lock covers the search and the filling.
int32_t AddQueueEntry(TDaemonContext& Context, const std::string& JobId, const std::string& StackId,
                      const vx::ResultSet& Records);
// Fills free slots with the eligible jobs of the queue table, highest
// priority first, then oldest first; one job per document, or per stack
// with StackProcessing on. Stops at the first job without a free slot or
// when StopRequested is set. A failure is logged (debug for a lock conflict
// or a "deadlock" message, error otherwise) and the queue connection is
// tested; never raises.
void FillProcessQueue(TDaemonContext& Context);
// (locked) Frees the slots in process for longer than MaxProcessingTime
// seconds, each with a warning; never raises.
void ResetTimedOutQueueEntries(TDaemonContext& Context);
// Repairs the queue table: stuck PROCESSING / UNKNOWN records older than
// ResetExportStateTime minutes go back to IDLE, IMPORT records older than a
// day are deleted with their blob rows, IDLE records without stack id get a
// new one, and blob files that no row links and that are an hour old are
// deleted (their count logged). Logs a failure as the filling does; never
// raises.
void CheckDatabaseProcessQueue(TDaemonContext& Context);
// True when ManageOperatingTime is off or OperatingTime holds the token of
// the current day and hour ("MO08": Monday 08:00 to 08:59).
bool IsWithinOperatingTime(TDaemonContext& Context);
