// The helpers of the TULM document operations: see tulm_documents_internal.h.
#include "tulm/tulm_documents_internal.h"

#include <new>
#include <string>

#include "foundation/vx_conversion.h"
#include "foundation/vx_date_time.h"
#include "platform/db/db_error.h"
#include "platform/rtl/exception.h"
#include "platform/text/text_convert.h"
#include "platform/text/trim.h"
#include "runtime/vx_console_tools.h"
#include "tulm/tulm_paths.h"

namespace vx::tulm_internal {
namespace {

// White space (9-13, 32, 133, 160, 5760, 8192-8202, 8232, 8233, 8239,
// 12288) and control characters (below 32, 127-159).
bool subject_trim_char(char16_t c) {
  // The range from 127 to 160 takes in the control characters together with the spaces 133 and
  // 160. The zero-width space 8203 lies just past the 8192-8202 range and is kept.
  return c <= 32 || (c >= 127 && c <= 160) || c == 5760 || (c >= 8192 && c <= 8202) || c == 8232 || c == 8233 ||
         c == 8239 || c == 12288;
}

// Returns a view into the caller's text, so the result must not outlive it. Text made up of such
// characters alone gives an empty view.
std::u16string_view subject_trimmed(std::u16string_view text) {
  size_t begin = 0, end = text.size();
  while (begin < end && subject_trim_char(text[begin])) ++begin;
  while (end > begin && subject_trim_char(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

}  // namespace

std::u16string number_text(int64_t number) { return utf8_to_utf16(std::to_string(number)); }

Variant date_value(TDateTime value) {
  return Variant(utf8_to_utf16(TvxDateTime::DateTimeToTimeStampStr(value, false)));
}

Variant id_value(const TIdType& id) { return Variant(id.text()); }

Variant state_value(TvxQueueState state) { return Variant(ansi_to_utf16(QueueStateToStr(state))); }

// NULL reads as 0, so a page count of NULL and one of 0 look the same to callers.
int64_t int_of(const ResultSet& rows, size_t row, std::string_view column) {
  const Variant& value = rows.value(row, column);
  return value.is_null() ? 0 : value.to_int64();
}

TDateTime date_of(const ResultSet& rows, size_t row, std::string_view column) {
  const std::u16string text = rows.text(row, column);
  // Blank text gives 0 without reaching the parser, so an unset date is not a conversion matter.
  return vx::trim_view(text).empty() ? 0 : TvxDateTime::TimeStampStrToDateTime(text);
}

TIdType id_of(const ResultSet& rows, size_t row, std::string_view column) { return TIdType(rows.text(row, column)); }

// The value may arrive as bytes or as text. Bytes are returned unchanged, text is encoded as
// UTF-8, and NULL gives an empty string.
std::string bytes_of(const ResultSet& rows, size_t row, std::string_view column) {
  const Variant& value = rows.value(row, column);
  if (value.is_null()) return {};
  if (const std::string* bytes = value.bytes()) return *bytes;
  return utf16_to_utf8(value.to_string());
}

// Each value is trimmed and followed by one blank: "A" and "B   C" give "A B   C " before the
// final trim. An empty value still adds its blank.
std::u16string metadata_subject(const TvxMetaData& fields, int32_t max_length, bool collapse_blanks) {
  std::u16string subject;
  for (const TvxMetaField& field : fields) subject.append(subject_trimmed(field.Value)).push_back(u' ');
  if (collapse_blanks) {
    std::u16string single;
    single.reserve(subject.size());
    for (size_t i = 0; i < subject.size(); ++i) {
      single.push_back(subject[i]);
      // Skips the second blank of each adjacent pair in a single pass, so two blanks leave one and
      // three leave two.
      if (subject[i] == u' ' && i + 1 < subject.size() && subject[i + 1] == u' ') ++i;
    }
    subject.swap(single);
  }
  // Removes the blank after the last value, and must come before the length check so that this
  // blank is not counted.
  subject = std::u16string(subject_trimmed(subject));
  // A negative limit means no limit. The dots come on top of it: with 5, "ABCDEFG" becomes
  // "ABCDE...", eight characters long.
  if (max_length >= 0 && subject.size() > static_cast<size_t>(max_length)) {
    subject.resize(static_cast<size_t>(max_length));
    subject += u"...";
  }
  return subject;
}

std::u16string process_log_with(const std::u16string& log, const std::u16string& type, const std::u16string& message,
                                TDateTime time) {
  const std::u16string line = TvxConsoleTools::CreateLogTextW(type, message, time, u"localhost", false);
  // The old log is trimmed before CR LF is added, so a line break at its end does not produce an
  // empty line.
  return log.empty() ? line : vx::trim_copy(log) + u"\r\n" + line;
}

std::u16string blob_link_of(const ResultSet& rows, size_t row, const std::u16string& blob_path) {
  std::u16string stored = rows.text(row, "BLOBLINK");
  // A slash or backslash means that the stored link names a folder and is used as it stands. A
  // bare file name or an empty link is replaced by the path in the queue folder.
  if (stored.find_first_of(u"/\\") != std::u16string::npos) return stored;
  return tulm_path(TulmPath::blob_file, blob_path, rows.text(row, "QUEUEID"), rows.text(row, "ID"),
                   rows.text(row, "EXTENSION"));
}

// With for_list the document id, sort id and state are filled, otherwise the page count; the other
// group keeps its defaults. BlobLink is built from queue, id and extension, and the BLOBLINK
// column is not consulted here.
TvxBlob blob_of_row(const ResultSet& rows, size_t row, const std::u16string& blob_path, bool for_list) {
  TvxBlob blob;
  blob.Id = utf16_to_ansi(rows.text(row, "ID"));
  blob.BlobRefId = blob.Id;
  blob.Extension = rows.text(row, "EXTENSION");
  blob.MimeType = rows.text(row, "MIMETYPE");
  blob.BlobName = rows.text(row, "BLOBNAME");
  blob.BlobLink =
      tulm_path(TulmPath::blob_file, blob_path, rows.text(row, "QUEUEID"), rows.text(row, "ID"), blob.Extension);
  blob.BlobSize = int_of(rows, row, "BLOBSIZE");
  blob.BlobDate = date_of(rows, row, "CREATIONDATE");
  blob.Compressed = TvxConversion::SingleByteStrToBool(rows.text(row, "COMPRESSED"));
  if (for_list) {
    blob.TackId = utf16_to_ansi(rows.text(row, "TACKID"));
    blob.SortId = static_cast<int32_t>(int_of(rows, row, "SORTID"));
    // State text that is not recognised becomes vxQS_Unknown.
    blob.State = StrToQueueState(rows.text(row, "STATE"), vxQS_Unknown);
  } else {
    blob.PageCount = static_cast<int32_t>(int_of(rows, row, "PAGECOUNT"));
  }
  return blob;
}

// The first matching cast decides, so a type derived from one listed here must be tested before
// its base. Casting pointers gives null on a mismatch where a reference cast would throw.
std::u16string exception_class_name(const std::exception& failure) {
  if (dynamic_cast<const EDatabaseError*>(&failure)) return u"EDatabaseError";
  if (dynamic_cast<const EConvertError*>(&failure)) return u"EConvertError";
  if (dynamic_cast<const EInOutError*>(&failure)) return u"EInOutError";
  if (dynamic_cast<const EListError*>(&failure)) return u"EListError";
  if (dynamic_cast<const std::bad_alloc*>(&failure)) return u"EOutOfMemory";
  return u"Exception";
}

}  // namespace vx::tulm_internal
