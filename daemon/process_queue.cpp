// The slots of the process queue and the operating-time test: see
// process_queue.h. The filling is in process_queue_fill.cpp, the
// maintenance in queue_maintenance.cpp.
#include "daemon/process_queue.h"

#include <mutex>
#include <utility>

#include "daemon/daemon_context.h"
#include "daemon/process_queue_entry.h"
#include "platform/datetime/clock.h"
#include "platform/db/result_set.h"
#include "platform/text/text_convert.h"

namespace {

// The slot index as the operations report it (the queue has at most 10000
// slots).
int32_t slot_index(size_t index) { return static_cast<int32_t>(index); }

}  // namespace

void PrepareProcessQueue(TDaemonContext& Context) {
  // A size of zero or below gives a queue without slots, where every search for a free slot
  // answers -1. The sign is tested before the cast because a negative value would turn into a huge
  // unsigned count.
  const int32_t size = Context.Settings.Get()->QueueStackSize;
  std::lock_guard<TDaemonLock> guard(Context.ProcessQueueLock);
  Context.ProcessQueue.assign(size > 0 ? static_cast<size_t>(size) : 0, TProcessQueueEntry{});
}

void ClearQueueEntry(TDaemonContext& Context, int32_t Index) {
  // The sign test comes first: -1, the "no slot" answer of the searches, would become a huge index
  // in the cast.
  if (Index < 0 || static_cast<size_t>(Index) >= Context.ProcessQueue.size()) return;
  // Assigning a fresh entry resets every field to its default, so a field added to the entry later
  // is cleared here too.
  Context.ProcessQueue[static_cast<size_t>(Index)] = TProcessQueueEntry{};
}

int32_t ActiveQueueEntryCount(TDaemonContext& Context) {
  std::lock_guard<TDaemonLock> guard(Context.ProcessQueueLock);
  int32_t count = 0;
  for (const TProcessQueueEntry& entry : Context.ProcessQueue)
    if (entry.Active) ++count;
  return count;
}

bool HasActiveQueueEntry(TDaemonContext& Context) {
  std::lock_guard<TDaemonLock> guard(Context.ProcessQueueLock);
  for (const TProcessQueueEntry& entry : Context.ProcessQueue)
    if (entry.Active) return true;
  return false;
}

int32_t FindFreeQueueSlot(TDaemonContext& Context) {
  for (size_t i = 0; i < Context.ProcessQueue.size(); ++i)
    if (!Context.ProcessQueue[i].Active) return slot_index(i);
  return -1;
}

bool IsJobQueued(TDaemonContext& Context, const std::string& JobId) {
  std::lock_guard<TDaemonLock> guard(Context.ProcessQueueLock);
  // A job id in an inactive slot does not count. The answer holds only while the lock is held, so
  // the queue may have changed by the time the caller acts on it.
  for (const TProcessQueueEntry& entry : Context.ProcessQueue)
    if (entry.Active && entry.JobId == JobId) return true;
  return false;
}

int32_t AddQueueEntry(TDaemonContext& Context, const std::string& JobId, const std::string& StackId,
                      const vx::ResultSet& Records) {
  TProcessQueueEntry entry = QueueEntryFromRecords(Records, TQueueRecordColumns::Of(Records), Context.StopRequested);
  entry.JobId = JobId;
  entry.StackId = StackId;
  // The search starts at slot 0. Nothing here looks for the same job id in another slot, so a
  // caller that must avoid duplicates asks IsJobQueued first.
  return PlaceQueueEntry(Context, 0, std::move(entry));
}

bool IsWithinOperatingTime(TDaemonContext& Context) {
  const auto settings = Context.Settings.Get();
  if (!settings->ManageOperatingTime) return true;
  static constexpr char16_t kDays[7][3] = {u"SU", u"MO", u"TU", u"WE", u"TH", u"FR", u"SA"};
  const TDateTime now = Now();
  uint16_t hour = 0, minute = 0, second = 0, msec = 0;
  DecodeTime(now, hour, minute, second, msec);
  // Sunday is 1, so Monday gives 2 - 1 = 1, "MO".
  std::u16string token = kDays[(DayOfWeek(now) - 1) % 7];  // 1 = Sunday
  // Two digits are always written, so hour 8 becomes "08" and the token "MO08".
  token += static_cast<char16_t>(u'0' + hour / 10);
  token += static_cast<char16_t>(u'0' + hour % 10);
  // A plain substring search: whatever separates the tokens in the setting does not matter, and a
  // setting without any token allows no hour.
  return settings->OperatingTime.find(token) != std::u16string::npos;
}
