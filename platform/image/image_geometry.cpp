// Quarter turns and deskewing (see image_geometry.h).
#include "platform/image/image_geometry.h"

#include <leptonica/allheaders.h>

#include "platform/image/library_messages.h"

namespace vx::image {

namespace {

// The format of pixels leptonica gave back for an image of `before`: the
// same when the depth stayed, else the one its depth stands for (a colour
// map that leptonica removed).
PixelFormat format_after_turn(Pix* pix, PixelFormat before) {
  const int32_t depth = pixGetDepth(pix);
  if (depth == bit_depth_of(before) || (depth == 32 && bit_depth_of(before) > 8)) {
    if (before == kFormat32bppArgb && pixGetSpp(pix) != 4) return kFormat32bppRgb;
    return before;
  }
  if (depth == 1) return kFormat1bppIndexed;
  if (depth == 8) return kFormat8bppIndexed;
  return kFormat24bppRgb;
}

}  // namespace

GdPictureStatus rotate_image(Image& image, int32_t code) {
  if (code < 0 || code > 3) return kStatusInvalidParameter;
  if (code == 0) return kStatusOk;
  install_library_message_handlers();
  LibraryMessageScope scope;
  Pix* turned = pixRotateOrth(image.pix(), code);
  if (!turned) return kStatusOutOfMemory;
  const double xres = image.xres(), yres = image.yres();
  image.replace_pixels(PixPtr(turned), format_after_turn(turned, image.pixel_format()));
  if (code != 2) {
    image.set_xres(yres);
    image.set_yres(xres);
  }
  return kStatusOk;
}

GdPictureStatus deskew_image(Image& image, double& angle) {
  angle = 0;
  install_library_message_handlers();
  LibraryMessageScope scope;
  Pix* source = image.pix();
  float found = 0, confidence = 0;
  // Reduction 0: leptonica's default for the binary search.
  Pix* turned = pixFindSkewAndDeskew(source, 0, &found, &confidence);
  if (!turned) return kStatusGenericError;
  if (turned == source) {
    // A clone: nothing was turned.
    pixDestroy(&turned);
    return kStatusOk;
  }
  angle = found;
  image.replace_pixels(PixPtr(turned), format_after_turn(turned, image.pixel_format()));
  return kStatusOk;
}

}  // namespace vx::image
