// The in-memory log lines of the console tools (IntLog, IntErrorLog): the
// most recent lines, oldest first, read like a string list (Count, Get,
// [i]). Adding past the maximum drops the oldest lines in constant time per
// line, where a string list would move every line it holds. No lock of its
// own: TvxConsoleTools guards it with its LogLock.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

namespace vx {

class RecentLogLines {
 public:
  int32_t Count() const { return static_cast<int32_t>(lines_.size()); }
  // Raises EStringListError "List index out of bounds (n)" as a string list does.
  const std::u16string& Get(int32_t Index) const;
  const std::u16string& operator[](int32_t Index) const { return Get(Index); }
  // Appends the line, then drops the oldest lines while more than `max` are held.
  void Add(std::u16string line, int32_t max);
  void Clear() { lines_.clear(); }

 private:
  std::deque<std::u16string> lines_;
};

}  // namespace vx
