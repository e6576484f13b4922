// Making a process-queue entry from a job's record rows and placing it into
// a free slot: see process_queue_entry.h.
#include "daemon/process_queue_entry.h"

#include <mutex>
#include <string>
#include <string_view>
#include <utility>

#include "daemon/daemon_context.h"
#include "daemon/daemon_internal.h"
#include "platform/datetime/clock.h"
#include "platform/db/db_error.h"
#include "platform/db/result_set.h"
#include "platform/text/trim.h"

namespace {

using vx::daemon_internal::text_of;

}  // namespace

size_t QueueColumn(const vx::ResultSet& Rows, const char* Name) {
  const int index = Rows.column_index(Name);
  // Raised before the cast below, which would turn a negative index into a huge column position.
  if (index < 0) throw vx::EDatabaseError(std::string("the queue query has no column ") + Name);
  return static_cast<size_t>(index);
}

TQueueRecordColumns TQueueRecordColumns::Of(const vx::ResultSet& Rows) {
  // The lookup needs the columns, not rows: a result without rows passes, while one missing column
  // fails the job before any record is read.
  TQueueRecordColumns columns;
  columns.Id = QueueColumn(Rows, "ID");
  columns.KeyHash = QueueColumn(Rows, "KEYHASH");
  columns.Priority = QueueColumn(Rows, "PRIORITY");
  columns.Application = QueueColumn(Rows, "APPLICATION");
  columns.Origin = QueueColumn(Rows, "ORIGIN");
  columns.User = QueueColumn(Rows, "USERNAME");
  columns.Host = QueueColumn(Rows, "CLIENT");
  columns.Subject = QueueColumn(Rows, "SUBJECT");
  columns.Project = QueueColumn(Rows, "PROJECT");
  return columns;
}

TProcessQueueEntry QueueEntryFromRecords(const vx::ResultSet& Rows, const TQueueRecordColumns& Columns,
                                         const std::atomic<bool>& Stop) {
  TProcessQueueEntry entry;
  entry.Records.reserve(Rows.row_count());
  std::u16string scratch;
  // Stop is tested before each row, so a stop already set yields an entry without records.
  for (size_t row = 0; row < Rows.row_count() && !Stop; ++row) {
    TvxJobRecordEntry& record = entry.Records.emplace_back();
    record.Active = true;
    record.DocId = TIdType(vx::trim_view(text_of(Rows, row, Columns.Id, scratch)));
    record.KeyHash = TIdType(vx::trim_view(text_of(Rows, row, Columns.KeyHash, scratch)));
  }
  // Without records there is no last row, and the size minus one below would wrap around.
  if (entry.Records.empty()) return entry;
  // Counted from the records, not from the result's rows: if a stop ends reading after 3 of 5
  // rows, this is row 2, the last one that has a record.
  const size_t last = entry.Records.size() - 1;
  TvxMetaInfos& meta = entry.MetaInfos;
  const Variant& priority = Rows.value(last, Columns.Priority);
  // A null priority counts as 0, the same as the field's default.
  meta.Priority = priority.is_null() ? 0 : priority.to_int32();
  meta.Application = text_of(Rows, last, Columns.Application, scratch);
  meta.Origin = text_of(Rows, last, Columns.Origin, scratch);
  meta.User = text_of(Rows, last, Columns.User, scratch);
  meta.Host = text_of(Rows, last, Columns.Host, scratch);
  meta.Subject = text_of(Rows, last, Columns.Subject, scratch);
  meta.Project = text_of(Rows, last, Columns.Project, scratch);
  return entry;
}

int32_t PlaceQueueEntry(TDaemonContext& Context, int32_t FirstSlot, TProcessQueueEntry Entry) {
  std::lock_guard<TDaemonLock> guard(Context.ProcessQueueLock);
  TProcessQueue& queue = Context.ProcessQueue;
  // The filling passes the slot after its last one, which can equal the queue size. The first loop
  // then finds nothing and the second starts again at slot 0.
  const size_t first = FirstSlot > 0 ? static_cast<size_t>(FirstSlot) : 0;
  // The queue size stands for "none found" and both loops run only while it is unchanged. With 4
  // slots, FirstSlot 3 and only slot 1 free, the first loop tests slot 3, the second slots 0 and
  // 1, and the result is 1.
  size_t index = queue.size();
  for (size_t i = first; i < queue.size() && index == queue.size(); ++i)
    if (!queue[i].Active) index = i;
  for (size_t i = 0; i < first && i < queue.size() && index == queue.size(); ++i)
    if (!queue[i].Active) index = i;
  // The queue is left untouched here and the entry, passed by value, is dropped.
  if (index == queue.size()) return -1;
  Entry.InProcess = false;
  Entry.TimeStamp = Now();
  Entry.Active = true;
  // The whole slot is replaced under the lock, with flags and time already set, so nothing of the
  // slot's previous job remains and no other holder of the lock sees a half-filled slot.
  queue[index] = std::move(Entry);
  return static_cast<int32_t>(index);
}
