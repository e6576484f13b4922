// The process queue of the primary: its slots (TProcessQueueEntry), the
// queue records of one job (TvxJobRecordEntry) and the filter data of a job
// (TvxMetaInfos). The context's ProcessQueue is guarded by its
// ProcessQueueLock; a copy handed out as a job belongs to its thread.
// Plain values.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/records_basic.h"
#include "platform/datetime/date_time.h"

struct TvxMetaInfos {
  int32_t Priority = 0;
  std::u16string Application;
  std::u16string Origin;
  std::u16string User;
  std::u16string Host;
  std::u16string Subject;
  std::u16string Project;
};

struct TvxJobRecordEntry {
  bool Active = false;
  TIdType DocId;
  TIdType KeyHash;
};

struct TProcessQueueEntry {
  bool Active = false;      // the slot holds a job
  bool InProcess = false;   // the job has been handed to an instance
  TDateTime TimeStamp = 0;  // when filled, then when handed out
  std::string JobId;        // the document id, or the stack id for one job per stack
  std::string StackId;
  TvxMetaInfos MetaInfos;
  std::vector<TvxJobRecordEntry> Records;
};

using TProcessQueue = std::vector<TProcessQueueEntry>;
