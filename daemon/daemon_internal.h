// Small helpers that several of the daemon's sources share: number and
// UTF-8 texts, the hot folders' file names and attribute mask, the texts of
// query rows and the queue's date values. Internal to daemon/; stateless.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/vx_date_time.h"
#include "platform/db/result_set.h"
#include "platform/files/path_parts.h"
#include "platform/text/text_convert.h"
#include "platform/variant/variant.h"

namespace vx::daemon_internal {

// Decimal digits, with a "-" when negative.
inline std::u16string number(int64_t value) { return utf8_to_utf16(std::to_string(value)); }

inline std::u16string u16(const std::string& text) { return utf8_to_utf16(text); }

// The file name without its extension.
inline std::u16string without_extension(const std::u16string& name) {
  return name.substr(0, name.size() - extract_file_ext(name).size());
}

// Every file attribute: the hot folders list all files.
inline constexpr int32_t kAnyFileAttribute = 511;

// A column's text without a copy when the value holds one; `scratch` keeps
// the converted text of other values (null gives empty).
inline std::u16string_view text_of(const ResultSet& rows, size_t row, size_t column, std::u16string& scratch) {
  const Variant& value = rows.value(row, column);
  if (const std::u16string* text = value.text()) return *text;
  scratch = value.is_null() ? std::u16string() : value.to_string();
  return scratch;
}

// A date-time as the queue table stores it: the time-stamp text.
inline Variant queue_date(TDateTime value) {
  return Variant(utf8_to_utf16(TvxDateTime::DateTimeToTimeStampStr(value, false)));
}

}  // namespace vx::daemon_internal
