// The record digest of a queued document (column CHECKSUM): MD5 of the
// document id, a fixed two-character infix and the metadata buffer, as 32
// upper-case hexadecimal digits. The queue manager forms it when it creates
// and changes documents; the daemon's pipeline forms it again to test a
// document it loads. Stateless; safe on any thread.
#pragma once

#include <string>

#include "foundation/records_basic.h"

namespace vx {

// The infix between the id and the metadata buffer. Changing it makes
// every stored digest fail the pipeline's test.
inline constexpr char kQueueCheckSumInfix[] = "~#";

TIdType queue_record_checksum(const TIdType& id, const std::string& meta_data_buffer);

}  // namespace vx
