// Blanking control characters in texts from outside (peer addresses,
// messages) before they reach a terminal or a syslog receiver, where an
// escape sequence or a lone carriage return would change what is shown.
// Stateless; safe on any thread.
#pragma once

#include <string>
#include <string_view>

namespace vx {

// The text with every C0 control but tab, DEL and every C1 control replaced
// by a blank; same length.
inline std::u16string blank_control_characters(std::u16string_view text) {
  std::u16string out(text);
  for (char16_t& c : out)
    if ((c < 0x20 && c != u'\t') || (c >= 0x7F && c <= 0x9F)) c = u' ';
  return out;
}

}  // namespace vx
