// The blob cap of the document readers: see document_limits.h.
#include "queue/document_limits.h"

#include <string>

#include "platform/rtl/exception.h"

namespace vx {

ProcessSetting<DocumentLimits>& document_limits_setting() {
  static ProcessSetting<DocumentLimits> setting;
  return setting;
}

void check_document_blob_count(uint64_t Count) {
  const uint64_t cap = document_limits_setting().get().max_blobs;
  if (Count > cap)
    throw Exception("a document of " + std::to_string(Count) + " blobs, above the limit of " + std::to_string(cap) +
                    " blobs per document");
}

}  // namespace vx
