// The value texts that the document XML and its lists share: whole numbers,
// queue date texts and cleaned texts. Used by the writers of TvxQueueTools
// only. Stateless; safe on any thread.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/vx_date_time.h"
#include "foundation/vx_tools.h"
#include "platform/text/text_convert.h"

namespace vx {

inline std::u16string xml_number_text(int64_t value) { return ansi_to_utf16(std::to_string(value)); }
// Day number and milliseconds, each as eight hexadecimal digits and "h".
inline std::u16string xml_date_text(double value) {
  return ansi_to_utf16(TvxDateTime::DateTimeToTimeStampStr(value, false));
}
// Every code unit XML 1.0 cannot carry as a blank.
inline std::u16string xml_cleaned(const std::u16string& text) { return TvxTools::PrepareXMLStringW(text, false); }

}  // namespace vx
