// The console tools' in-memory log lines: see recent_log_lines.h.
#include "runtime/recent_log_lines.h"

#include "platform/classes/classes_errors.h"

namespace vx {

const std::u16string& RecentLogLines::Get(int32_t Index) const {
  if (Index < 0 || Index >= Count()) throw EStringListError("List index out of bounds (" + std::to_string(Index) + ")");
  return lines_[static_cast<size_t>(Index)];
}

void RecentLogLines::Add(std::u16string line, int32_t max) {
  // The new line goes in first, so a maximum of 0 drops it again. The empty check ends the loop
  // for a negative maximum, which Count() always exceeds.
  lines_.push_back(std::move(line));
  while (Count() > max && !lines_.empty()) lines_.pop_front();
}

}  // namespace vx
