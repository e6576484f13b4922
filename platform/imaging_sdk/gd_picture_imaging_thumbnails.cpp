// GdPictureImaging: thumbnails and bitmap handles (see gd_picture_imaging.h).
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/graphics.h"
#include "platform/image/image_draw.h"
#include "platform/image/image_filters.h"
#include "platform/image/image_io.h"
#include "platform/image/image_registry.h"
#include "platform/image/image_resize.h"
#include "platform/image/image_samples.h"
#include "platform/imaging_sdk/gd_picture_imaging.h"
#include "platform/imaging_sdk/gd_picture_imaging_internal.h"

namespace vx::imaging_sdk {

namespace {

using vx::image::Image;
using vx::image::ImageRegistry;

// A copy of the image scaled to width x height by area averaging; a 1-bit
// copy turns grey before it shrinks.
GdPictureStatus thumbnail_copy(const Image& source, int32_t width, int32_t height, std::unique_ptr<Image>& copy) {
  // Refused before the clone, so a bad size costs no copy of the pixels.
  if (width < 1 || height < 1) return vx::image::kStatusInvalidParameter;
  // The whole image is cloned because the grey conversion and the resize work in place and the
  // source must stay unchanged.
  GdPictureStatus status = vx::image::clone_area(source, 0, 0, source.width(), source.height(), copy);
  if (status != vx::image::kStatusOk) return status;
  // Averaging black and white pixels gives greys, which one bit per pixel cannot hold.
  if (copy->bit_depth() == 1) {
    status = vx::image::grayscale_image(*copy);
    if (status != vx::image::kStatusOk) return status;
  }
  return vx::image::resize_image(*copy, width, height);
}

// The side that keeps the aspect ratio, rounded, from 1 to `limit`.
int32_t fitted_side(double side, double scale, int32_t limit) {
  // A 2000 x 3 image at scale 0.05 has a height of 0.15, which rounds to 0 and is raised to 1. The
  // upper limit keeps the side inside the requested box.
  const double value = std::nearbyint(side * scale);
  return value < 1 ? 1 : value > limit ? limit : static_cast<int32_t>(value);
}

}  // namespace

int32_t GdPictureImaging::CreateThumbnailHQ(int32_t ImageID, int32_t Width, int32_t Height) {
  GdPictureStatus found = vx::image::kStatusOk;
  const std::shared_ptr<Image> source = find_pixels(ImageID, found);
  if (!source) return add(found, nullptr);
  std::unique_ptr<Image> copy;
  const GdPictureStatus status = thumbnail_copy(*source, Width, Height, copy);
  // A later step can fail after the clone succeeded, so a half-made copy is dropped and add gets
  // null.
  return add(status, status == vx::image::kStatusOk ? std::move(copy) : nullptr);
}

int32_t GdPictureImaging::CreateThumbnailHQ_2(int32_t ImageID, int32_t Width, int32_t Height, uint32_t BackColor) {
  GdPictureStatus found = vx::image::kStatusOk;
  const std::shared_ptr<Image> source = find_pixels(ImageID, found);
  if (!source) return add(found, nullptr);
  // Needed here although thumbnail_copy checks too: with a Width of 0 the scale is 0 and
  // fitted_side would return 1, hiding the bad size.
  if (Width < 1 || Height < 1) return add(vx::image::kStatusInvalidParameter, nullptr);
  // The smaller ratio makes both sides fit: 1000 x 500 into 200 x 200 takes 0.2, not 0.4, and
  // gives 200 x 100.
  const double scale = std::min(static_cast<double>(Width) / source->width(),
                                static_cast<double>(Height) / source->height());
  const int32_t width = fitted_side(source->width(), scale, Width);
  const int32_t height = fitted_side(source->height(), scale, Height);
  std::unique_ptr<Image> fitted;
  GdPictureStatus status = thumbnail_copy(*source, width, height, fitted);
  std::unique_ptr<Image> canvas;
  // From here each step runs only if the ones before it succeeded, so the first failure is the
  // status reported.
  if (status == vx::image::kStatusOk) status = vx::image::new_image(Width, Height, 24, BackColor, canvas);
  // The fitted copy is centred at its own size. In the 200 x 200 example it sits 50 down; an odd
  // remainder leaves the extra pixel at the right or bottom.
  if (status == vx::image::kStatusOk)
    status = vx::image::draw_image(*fitted, *canvas, (Width - width) / 2, (Height - height) / 2, width, height);
  if (status == vx::image::kStatusOk) {
    // new_image is given no resolution, so the source's is carried over.
    canvas->set_xres(source->xres());
    canvas->set_yres(source->yres());
  }
  return add(status, status == vx::image::kStatusOk ? std::move(canvas) : nullptr);
}

// The handle is built from a separate copy of the pixels, and the caller gives it back through
// ReleaseHBitmapI. A result of 0 means failure, with the reason in status_.
uintptr_t GdPictureImaging::GetHBitmapFromGdPictureImageI(int32_t ImageID) {
  const std::shared_ptr<Image> image = find_pixels(ImageID, status_);
  if (!image) return 0;
  std::string samples, palette;
  if (set(vx::image::image_samples(*image, vx::image::SampleLayout::rgb, samples, palette)) != vx::image::kStatusOk)
    return 0;
  // Widened before multiplying, since 50000 x 50000 already exceeds int32_t.
  const size_t pixels = static_cast<size_t>(image->width()) * static_cast<size_t>(image->height());
  // The loop below reads exactly three bytes per pixel, so any other length, such as padded rows,
  // must stop here.
  if (samples.size() != pixels * 3) {
    set(vx::image::kStatusGenericError);
    return 0;
  }
  std::vector<uint32_t> rgb(pixels);
  const auto* bytes = reinterpret_cast<const uint8_t*>(samples.data());
  // The first byte of a pixel lands lowest: 0x11, 0x22, 0x33 become 0x00332211.
  for (size_t i = 0; i < pixels; ++i, bytes += 3)
    rgb[i] = static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
             static_cast<uint32_t>(bytes[2]) << 16;
  // Only EInvalidGraphic is turned into a status; other exceptions reach the caller.
  try {
    const uintptr_t handle = CreateBitmapHandle(image->width(), image->height(), std::move(rgb));
    set(vx::image::kStatusOk);
    return handle;
  } catch (const EInvalidGraphic&) {
    // Only a size beyond the caps gets here: the status says so.
    set(vx::image::kStatusMaxDocumentSizeReached);
    return 0;
  }
}

GdPictureStatus GdPictureImaging::ReleaseHBitmapI(uintptr_t HBitmap) {
  return set(DeleteBitmapHandle(HBitmap) ? vx::image::kStatusOk : vx::image::kStatusInvalidParameter);
}

}  // namespace vx::imaging_sdk
