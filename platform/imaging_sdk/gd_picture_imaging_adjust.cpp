// GdPictureImaging: resizing, filters and pixel depths (see
// gd_picture_imaging.h).
#include <cmath>

#include "platform/image/image_filters.h"
#include "platform/image/image_resize.h"
#include "platform/imaging_sdk/gd_picture_imaging.h"
#include "platform/imaging_sdk/gd_picture_imaging_internal.h"

namespace vx::imaging_sdk {

namespace {

using vx::image::Image;

// Changes an image in place by its id: new sizes, filters and pixel formats. Apart from the area
// clone, the methods hand a lambda to change_image, which finds the image, decodes deferred
// pixels, runs the lambda and stores its result in status_. The image's bytes are counted again
// even when the change fails. CreateClonedGdPictureImageArea instead leaves its source as it is
// and passes a separate image to add.
bool known_interpolation(int32_t mode) { return mode >= 0 && mode <= 7; }

// The other side of a resize that keeps the aspect ratio, at least 1.
int32_t kept_ratio(int32_t side, int32_t new_side, int32_t old_side) {
  // The product is taken in double, so it cannot overflow int32_t. A height of 1000 with the width
  // going from 800 to 300 gives 375. In the default rounding mode a half goes to the even number,
  // so 2.5 becomes 2.
  const double value = std::nearbyint(static_cast<double>(side) * new_side / old_side);
  // The range is tested before the cast because converting a double outside int32_t is undefined.
  return value < 1 ? 1 : value > INT32_MAX ? INT32_MAX : static_cast<int32_t>(value);
}

}  // namespace

GdPictureStatus GdPictureImaging::Resize(int32_t ImageID, int32_t NewImageWidth, int32_t NewImageHeight,
                                         int32_t InterpolationMode) {
  return change_image(ImageID, status_, [&](Image& image) {
    // The mode is only checked to be 0 to 7 and is not passed on, so the accepted modes give the
    // same result. The new sizes are left to resize_image to judge.
    if (!known_interpolation(InterpolationMode)) return vx::image::kStatusInvalidParameter;
    return vx::image::resize_image(image, NewImageWidth, NewImageHeight);
  });
}

GdPictureStatus GdPictureImaging::ResizeWidthRatio(int32_t ImageID, int32_t NewImageWidth, int32_t InterpolationMode) {
  return change_image(ImageID, status_, [&](Image& image) {
    // A width below 1 is refused before kept_ratio runs, since that would clamp the matching
    // height to 1 and hide the bad input.
    if (!known_interpolation(InterpolationMode) || NewImageWidth < 1) return vx::image::kStatusInvalidParameter;
    return vx::image::resize_image(image, NewImageWidth, kept_ratio(image.height(), NewImageWidth, image.width()));
  });
}

GdPictureStatus GdPictureImaging::ResizeHeightRatio(int32_t ImageID, int32_t NewImageHeight,
                                                    int32_t InterpolationMode) {
  return change_image(ImageID, status_, [&](Image& image) {
    if (!known_interpolation(InterpolationMode) || NewImageHeight < 1) return vx::image::kStatusInvalidParameter;
    // Width and height swap roles here: a 800 x 1000 image set to height 500 gets width 400.
    return vx::image::resize_image(image, kept_ratio(image.width(), NewImageHeight, image.height()), NewImageHeight);
  });
}

GdPictureStatus GdPictureImaging::FxSoften(int32_t ImageID, int32_t SoftenValue) {
  return change_image(ImageID, status_, [&](Image& image) { return vx::image::soften_image(image, SoftenValue); });
}

GdPictureStatus GdPictureImaging::FxSmooth(int32_t ImageID) {
  return change_image(ImageID, status_, [](Image& image) { return vx::image::smooth_image(image); });
}

GdPictureStatus GdPictureImaging::FxSharpen(int32_t ImageID) {
  return change_image(ImageID, status_, [](Image& image) { return vx::image::sharpen_image(image); });
}

GdPictureStatus GdPictureImaging::FxGrayscale(int32_t ImageID) {
  return change_image(ImageID, status_, [](Image& image) { return vx::image::grayscale_image(image); });
}

// Colors goes to quantize_to_8bit unchecked, and that function's status is what the caller gets.
GdPictureStatus GdPictureImaging::ConvertTo8BppQ(int32_t ImageID, int32_t Colors) {
  return change_image(ImageID, status_, [&](Image& image) { return vx::image::quantize_to_8bit(image, Colors); });
}

GdPictureStatus GdPictureImaging::ConvertTo16BppRGB555(int32_t ImageID) {
  return change_image(ImageID, status_, [](Image& image) { return vx::image::convert_to_rgb555(image); });
}

GdPictureStatus GdPictureImaging::ConvertTo24BppRGB(int32_t ImageID) {
  return change_image(ImageID, status_,
                      [](Image& image) { return vx::image::convert_to_rgb(image, vx::image::kFormat24bppRgb); });
}

GdPictureStatus GdPictureImaging::ConvertTo32BppRGB(int32_t ImageID) {
  return change_image(ImageID, status_,
                      [](Image& image) { return vx::image::convert_to_rgb(image, vx::image::kFormat32bppRgb); });
}

int32_t GdPictureImaging::CreateClonedGdPictureImageArea(int32_t ImageID, int32_t SrcLeft, int32_t SrcTop,
                                                         int32_t Width, int32_t Height) {
  const std::shared_ptr<Image> image = find_pixels(ImageID, status_);
  // On an unknown id or a failed decode, status_ already holds the reason and add is not called.
  if (!image) return 0;
  std::unique_ptr<Image> area;
  const GdPictureStatus status = vx::image::clone_area(*image, SrcLeft, SrcTop, Width, Height, area);
  return add(status, std::move(area));
}

}  // namespace vx::imaging_sdk
