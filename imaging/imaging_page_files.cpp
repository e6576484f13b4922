// The page file helpers of the imaging layer (see imaging_page_files.h).
#include "imaging/imaging_page_files.h"

#include <algorithm>

#include "foundation/vx_strings.h"
#include "imaging/vx_imaging.h"
#include "platform/files/path_parts.h"
#include "platform/rtl/exception.h"

namespace vx::imaging {

std::u16string page_number(int32_t page, int32_t page_count) {
  // The digits of the count set the width, with three as the floor: counts from 1 to 999 give
  // three digits, 12000 gives five.
  const auto digits = static_cast<int32_t>(std::to_string(page_count).size());
  return TvxStrings::FillIntNullW(page, std::max(digits, 3));
}

std::u16string name_without_extension(const std::u16string& path) {
  const std::u16string name = vx::extract_file_name(path);
  return name.substr(0, name.size() - vx::extract_file_ext(name).size());
}

void raise_invalid_file_type(const std::u16string& path) { throw Exception(u"invalid file type (" + path + u")"); }

int32_t loaded_image(vx::imaging_sdk::GdPictureImaging& imaging, int32_t id) {
  // The status is read only for the id 0 and must still be the load's own, so no other call on
  // this imaging object may come between.
  if (!id) TvxImaging::CheckGdPictureResult(imaging.GetStat(), true);
  return id;
}

}  // namespace vx::imaging
