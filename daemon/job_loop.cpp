#include "daemon/job_loop.h"

int32_t JobRecordCount(const TProcessQueueEntry& Job) { return static_cast<int32_t>(Job.Records.size()); }

int32_t JobRecordIndex(const TProcessQueueEntry& Job, const TIdType& DocId) {
  for (size_t i = 0; i < Job.Records.size(); ++i)
    if (Job.Records[i].DocId == DocId) return static_cast<int32_t>(i);
  return -1;
}
