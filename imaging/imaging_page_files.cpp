// The page file helpers of the imaging layer (see imaging_page_files.h).
#include "imaging/imaging_page_files.h"

#include <algorithm>

#include "foundation/vx_strings.h"
#include "platform/files/path_parts.h"

namespace vx::imaging {

std::u16string page_number(int32_t page, int32_t page_count) {
  const auto digits = static_cast<int32_t>(std::to_string(page_count).size());
  return TvxStrings::FillIntNullW(page, std::max(digits, 3));
}

std::u16string name_without_extension(const std::u16string& path) {
  const std::u16string name = vx::extract_file_name(path);
  return name.substr(0, name.size() - vx::extract_file_ext(name).size());
}

}  // namespace vx::imaging
