// Helpers shared by the source files of TvxQueueManager (internal to
// queue/): the values the manager binds and reads. Stateless; safe on any
// thread.
#pragma once

#include <string>

#include "foundation/records_basic.h"
#include "foundation/vx_date_time.h"
#include "queue/queue_record.h"
#include "platform/db/result_set.h"
#include "platform/text/text_convert.h"
#include "platform/variant/variant.h"

namespace vx::queue_internal {

// The file-name part of a stored link: after its last "/" or "\" (rows of
// the Windows programs of the family hold "\" paths).
inline std::u16string link_file_name(const std::u16string& link) {
  const size_t slash = link.find_last_of(u"/\\");
  return slash == std::u16string::npos ? link : link.substr(slash + 1);
}

// A date-time as queue date text, bound as text.
inline Variant queue_date(TDateTime value) {
  return Variant(utf8_to_utf16(TvxDateTime::DateTimeToTimeStampStr(value, false)));
}
inline Variant id_value(const TIdType& id) { return Variant(id.text()); }
inline Variant ansi_value(const std::string& text) { return Variant(ansi_to_utf16(text)); }
// An 8-bit UTF-8 buffer (the metadata buffers), bound as text.
inline Variant utf8_value(const std::string& text) { return Variant(utf8_to_utf16(text)); }

// Column values of a read; NULL gives "" or 0.
inline std::string ansi_of(const ResultSet& rows, size_t row, std::string_view column) {
  return utf16_to_ansi(rows.text(row, column));
}
inline int64_t int_of(const ResultSet& rows, size_t row, std::string_view column) {
  const Variant& value = rows.value(row, column);
  return value.is_null() ? 0 : value.to_int64();
}
// A queue date text; an empty (NULL) date gives 0.
inline TDateTime date_of(const ResultSet& rows, size_t row, std::string_view column) {
  const std::u16string text = rows.text(row, column);
  return text.empty() ? 0 : TvxDateTime::TimeStampStrToDateTime(text);
}

// The columns a header list and a full read share: ids, state, task, dates,
// priority and the origin texts (`StateStr`/`TaskStr` are left to the read).
inline void read_listed_columns(const ResultSet& rows, size_t row, TDocumentQueueRecord& r) {
  r.Id = ansi_of(rows, row, "ID");
  r.StackId = ansi_of(rows, row, "STACKID");
  r.State = StrToQueueState(rows.text(row, "STATE"), vxQS_Unknown);
  r.Task = StrToQueueTask(rows.text(row, "TASK"), vxQT_Unknown);
  r.Retries = int32_t(int_of(rows, row, "RETRIES"));
  r.CreationDate = date_of(rows, row, "CREATIONDATE");
  r.ChangeDate = date_of(rows, row, "CHANGEDATE");
  r.RetryDate = date_of(rows, row, "RETRYDATE");
  r.Priority = int32_t(int_of(rows, row, "PRIORITY"));
  r.UserName = rows.text(row, "USERNAME");
  r.Client = rows.text(row, "CLIENT");
  r.Application = rows.text(row, "APPLICATION");
  r.Origin = rows.text(row, "ORIGIN");
  r.Subject = rows.text(row, "SUBJECT");
  r.Messages = rows.text(row, "MESSAGES");
}

}  // namespace vx::queue_internal
