// The free-name loop: see free_name_attempts.h.
#include "foundation/free_name_attempts.h"

#include <algorithm>

#include "platform/files/path_parts.h"
#include "platform/text/text_convert.h"

namespace vx {

std::u16string numbered_name(const std::u16string& name, uint32_t number) {
  if (number <= 1) return name;
  const std::u16string ext = extract_file_ext(name);
  return name.substr(0, name.size() - ext.size()) + u"-" + utf8_to_utf16(std::to_string(number)) + ext;
}

uint32_t create_at_free_name(const std::u16string& name, uint32_t first,
                             const std::function<FreeNameAttempt(const std::u16string& candidate)>& attempt) {
  for (uint32_t n = std::max<uint32_t>(first, 1); n < 99999999; ++n) {
    switch (attempt(numbered_name(name, n))) {
      case FreeNameAttempt::created: return n;
      case FreeNameAttempt::taken: continue;
      case FreeNameAttempt::failed: return 0;
    }
  }
  return 0;
}

}  // namespace vx
