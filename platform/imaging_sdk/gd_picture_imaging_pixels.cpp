// GdPictureImaging: the pixels of an area (see gd_picture_imaging.h).
#include "platform/image/image_pixel_array.h"
#include "platform/imaging_sdk/gd_picture_imaging.h"
#include "platform/imaging_sdk/gd_picture_imaging_internal.h"

namespace vx::imaging_sdk {

// Fills the caller's array with the luminance of a rectangle of an image. The array is emptied
// before the lookup, so an unknown id or a failed decode cannot leave earlier bytes in it.
GdPictureStatus GdPictureImaging::GetPixelArrayByte8bpp(int32_t ImageID, std::vector<uint8_t>& Array, int32_t Left,
                                                        int32_t Top, int32_t Width, int32_t Height) {
  Array.clear();
  const std::shared_ptr<vx::image::Image> image = find_pixels(ImageID, status_);
  if (!image) return status_;
  return set(vx::image::luminance_area(*image, Left, Top, Width, Height, Array));
}

}  // namespace vx::imaging_sdk
