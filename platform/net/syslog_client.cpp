/*
 * Formats one log message as a syslog datagram: priority, time stamp, host, tag and text, joined
 * as UTF-8 and cut to the size limit at the end, so that the tail of the text is what normally
 * gets lost.
 */
#include "platform/net/syslog_client.h"

#include <cstdio>

#include "platform/sysutils/format_settings.h"
#include "platform/text/control_chars.h"
#include "platform/text/text_convert.h"

namespace vx {
namespace {

constexpr size_t kMaxDatagram = 1024;

// Cuts UTF-8 bytes to at most `limit` without splitting a sequence.
void cut_utf8(std::string& bytes, size_t limit) {
  if (bytes.size() <= limit) return;
  // Steps back while the first dropped byte continues a sequence. With limit 4, "abc" plus the
  // bytes C3 A9 is cut to "abc".
  size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(bytes[end]) & 0xC0) == 0x80) --end;
  bytes.resize(end);
}

}  // namespace

std::string syslog_datagram(const SyslogMessage& message) {
  uint16_t year, month, day, hour, minute, second, msec;
  DecodeDateTime(message.local_time, year, month, day, hour, minute, second, msec);
  static const TFormatSettings invariant = TFormatSettings::Invariant();
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, " %2u %02u:%02u:%02u ", static_cast<unsigned>(day), static_cast<unsigned>(hour),
                static_cast<unsigned>(minute), static_cast<unsigned>(second));
  // Facility 16 with severity 6 gives 134, written "<134>".
  const int32_t pri = message.facility * 8 + message.severity;
  std::string out = "<" + std::to_string(pri) + ">";
  // A month outside 1 to 12 falls back to the first name, keeping the index inside the array.
  out += utf16_to_utf8(invariant.ShortMonthNames[(month >= 1 && month <= 12 ? month : 1) - 1]);
  out += stamp;
  out += utf16_to_utf8(blank_control_characters(message.host));
  out += ' ';
  out += utf16_to_utf8(blank_control_characters(message.tag));
  out += ": ";
  out += utf16_to_utf8(blank_control_characters(message.text));
  cut_utf8(out, kMaxDatagram);
  return out;
}

}  // namespace vx
