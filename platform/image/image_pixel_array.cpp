// The luminance of an area of an image (see image_pixel_array.h).
#include "platform/image/image_pixel_array.h"

#include <algorithm>

#include "platform/image/codec_internal.h"
#include "platform/image/library_messages.h"

namespace vx::image {

// Checks the area against the image, then reads each needed row whole as grey and copies out the
// requested columns. The result is emptied first, so a refusal or an empty area returns no values.
GdPictureStatus luminance_area(const Image& image, int32_t left, int32_t top, int32_t width, int32_t height,
                               std::vector<uint8_t>& bytes) {
  bytes.clear();
  const int32_t image_width = image.width(), image_height = image.height();
  if (width < 0 || height < 0 || left < 0 || top < 0 || left > image_width || top > image_height)
    return kStatusInvalidParameter;
  // Comes after the position check: on an image 20 wide, left = 20 with width 0 passes and left =
  // 21 does not.
  if (width == 0 || height == 0) return kStatusOk;
  // Written as differences so that no sum can overflow.
  if (width > image_width - left || height > image_height - top) return kStatusInvalidParameter;
  install_library_message_handlers();
  LibraryMessageScope scope;
  const PageState& page = image.page();
  const codec::RowReader reader(page, codec::RowKind::grey, true);
  // Rows are read across the full image width, whatever the area's width.
  std::vector<uint8_t> row(static_cast<size_t>(image_width));
  bytes.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
  for (int32_t y = 0; y < height; ++y) {
    reader.read(static_cast<uint32_t>(top + y), row.data());
    std::copy_n(row.begin() + left, width, bytes.begin() + static_cast<ptrdiff_t>(y) * width);
  }
  return kStatusOk;
}

}  // namespace vx::image
