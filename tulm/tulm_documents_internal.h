// Helpers shared by the document operations of TvxTULMManager (internal to
// tulm/): the values they bind and read, the subject built from metadata,
// the process-log line, the blob read from a row and the name of an
// exception's class for the audit trail. Stateless; safe on any thread.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

#include "foundation/records_basic.h"
#include "foundation/records_document.h"
#include "platform/datetime/date_time.h"
#include "platform/db/result_set.h"
#include "platform/variant/variant.h"
#include "queue/queue_record.h"

namespace vx::tulm_internal {

// The configuration node whose child nodes are the work queues.
inline constexpr char16_t kTulmQueuesNode[] = u"/velmo/Software/velmo tulm daemon/Queues";

// A number as decimal text, for messages.
std::u16string number_text(int64_t number);

// The TULM tables' value forms, bound as text: a date text ("yyyy..."
// time stamp of 18 characters), an id and a state text.
Variant date_value(TDateTime value);
Variant id_value(const TIdType& id);
Variant state_value(TvxQueueState state);

// Column values of a read; NULL gives "", 0 or the zero date.
int64_t int_of(const ResultSet& rows, size_t row, std::string_view column);
TDateTime date_of(const ResultSet& rows, size_t row, std::string_view column);
TIdType id_of(const ResultSet& rows, size_t row, std::string_view column);
// A byte column (METADATA, METATABLEDATA): its bytes; a text value (rows
// written by other programs) as UTF-8; NULL as "".
std::string bytes_of(const ResultSet& rows, size_t row, std::string_view column);

// The subject made of the fields' text values: each trimmed of white space
// and control characters and followed by a blank; with collapse_blanks
// every pair of blanks becomes one in a single pass; trimmed again and,
// beyond max_length characters, cut there with "..." appended.
std::u16string metadata_subject(const TvxMetaData& fields, int32_t max_length, bool collapse_blanks);

// The process log with a line of CreateLogText appended (type, message,
// the call's time, "localhost"): the line alone for an empty log, else the
// log trimmed at both ends, CR LF and the line.
std::u16string process_log_with(const std::u16string& log, const std::u16string& type, const std::u16string& message,
                                TDateTime time);

// A blob of a document or blob list read from a row of the blob table
// (ID, QUEUEID, EXTENSION, MIMETYPE, BLOBNAME, BLOBSIZE, CREATIONDATE,
// COMPRESSED and, for a list, TACKID, SORTID and STATE), its BlobLink the
// path of its file below blob_path. A full document's blob also takes
// PAGECOUNT (NULL reads 0).
TvxBlob blob_of_row(const ResultSet& rows, size_t row, const std::u16string& blob_path, bool for_list);

// The file of the blob row (ID, QUEUEID, BLOBLINK, EXTENSION): a BLOBLINK
// holding "/" or "\" is a full path as another program of the family
// stored it and stands as it is; else the blob's file below blob_path
// (tulm_path's refusal raises).
std::u16string blob_link_of(const ResultSet& rows, size_t row, const std::u16string& blob_path);

// "EDatabaseError", "EConvertError", ... : the class of the failure as the
// audit trail names it ("Exception" for the others).
std::u16string exception_class_name(const std::exception& failure);

}  // namespace vx::tulm_internal
