#include "foundation/profile_text.h"

#include "platform/files/file_io.h"
#include "platform/text/case_fold.h"
#include "platform/text/text_convert.h"
#include "platform/text/trim.h"

namespace vx {
namespace {

constexpr size_t kMaxProfileValue = 2047;  // characters the profile reader returns

}  // namespace

std::optional<std::u16string> find_profile_value(std::u16string_view text, std::u16string_view section,
                                                 std::u16string_view key) {
  const std::u16string want_section = upper_copy(section), want_key = upper_copy(key);
  bool in_section = false;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find_first_of(u"\r\n", start);
    if (end == std::u16string_view::npos) end = text.size();
    const std::u16string_view line = trim_view(text.substr(start, end - start));
    start = end + 1;
    if (line.empty() || line.front() == u';') continue;
    if (line.front() == u'[') {
      const size_t close = line.find(u']');
      in_section = upper_copy(trim_view(line.substr(1, close == line.npos ? line.npos : close - 1))) == want_section;
      continue;
    }
    const size_t eq = line.find(u'=');
    if (!in_section || eq == line.npos || upper_copy(trim_view(line.substr(0, eq))) != want_key) continue;
    std::u16string_view value = trim_view(line.substr(eq + 1));
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') && value.back() == value.front()) {
      value = value.substr(1, value.size() - 2);
    }
    return std::u16string(value.substr(0, kMaxProfileValue));
  }
  return std::nullopt;
}

std::u16string read_profile_file(const std::string& path) {
  std::string bytes;
  read_whole_file(path, bytes);
  return decode_text_file(bytes);
}

}  // namespace vx
