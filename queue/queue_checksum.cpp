// The record digest: see queue_checksum.h.
#include "queue/queue_checksum.h"

#include "foundation/vx_md5.h"

namespace vx {

TIdType queue_record_checksum(const TIdType& id, const std::string& meta_data_buffer) {
  return TIdType(TvxMD5::GetMD5FromString(id.str() + kQueueCheckSumInfix + meta_data_buffer));
}

}  // namespace vx
