// The record digest of a queued document (column CHECKSUM): MD5 of the
// document id, a fixed two-character infix and the metadata buffer, all as
// 8-bit text in the ANSI code page, as 32 upper-case hexadecimal digits.
// The queue manager forms it when it creates and changes documents; the
// daemon's pipeline forms it again, with the same function, to test a
// document it loads. Stateless; safe on any thread.
#pragma once

#include <string>
#include <string_view>

#include "foundation/records_basic.h"

namespace vx {

// The infix between the id and the metadata buffer. Changing it makes
// every stored digest fail the pipeline's test.
inline constexpr char kQueueCheckSumInfix[] = "~#";

// `meta_data` is the METADATA text as read from the table.
TIdType queue_record_checksum(const TIdType& id, std::u16string_view meta_data);
// The same for the record's metadata buffer (UTF-8).
TIdType queue_record_checksum(const TIdType& id, std::string_view meta_data_buffer);

}  // namespace vx
