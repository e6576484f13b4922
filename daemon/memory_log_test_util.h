// Console tools for the daemon's tests that keep their lines in memory
// only (no log file, no console output), and the texts of those lines
// with the time stamp, address and type column cut off. Tests only; read
// the lines while no other thread logs.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/text/text_convert.h"
#include "runtime/vx_console_tools.h"

namespace vx::test {

inline std::unique_ptr<TvxConsoleTools> make_memory_console_tools() {
  auto tools = std::make_unique<TvxConsoleTools>(false);
  tools->AsService = true;
  tools->LogToFile = false;
  return tools;
}

// The text after "type......: " of each line kept, oldest first.
inline std::vector<std::string> logged_texts(const TvxConsoleTools& tools) {
  std::vector<std::string> texts;
  for (int32_t i = 0; i < tools.IntLog.Count(); ++i) {
    const std::u16string line = tools.IntLog[i];
    const size_t colon = line.find(u": ");
    texts.push_back(utf16_to_utf8(colon == std::u16string::npos ? line : line.substr(colon + 2)));
  }
  return texts;
}

}  // namespace vx::test
