/*
 * Fetches the system's text for an errno value and lowers only a leading ASCII capital.
 */
#include "platform/rtl/system_reason.h"

#include <cstring>

namespace vx {

std::string system_reason(int error) {
  if (error == 0) return std::string();
  char buffer[256];
  // The GNU strerror_r returns the text's address, which need not be the buffer.
  std::string text = strerror_r(error, buffer, sizeof buffer);
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') text[0] = static_cast<char>(text[0] - 'A' + 'a');
  return text;
}

}  // namespace vx
