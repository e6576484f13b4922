// The cap on the blobs of one document read from outside (a document XML or
// JSON: an upload, a direct-processing request, a hot-folder exchange file,
// a script's load). Each blob becomes a record at once and, when the
// document is queued or processed, a file and a row of its own, so the
// count is refused before any record is made. One process-wide setting with
// a default far above real documents, for tests and the daemon. Internally
// locked.
#pragma once

#include <cstdint>

#include "platform/rtl/process_setting.h"

namespace vx {

struct DocumentLimits {
  uint64_t max_blobs = 10000;
};

// The process-wide setting itself (get, set, scoped).
ProcessSetting<DocumentLimits>& document_limits_setting();

// Raises "a document of " + Count + " blobs, above the limit of " + the
// cap + " blobs per document" when Count is above the cap.
void check_document_blob_count(uint64_t Count);

}  // namespace vx
