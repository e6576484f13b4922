// Filters and pixel-depth conversions (see image_filters.h), on leptonica.
#include "platform/image/image_filters.h"

#include <leptonica/allheaders.h>

#include "platform/image/codec_internal.h"
#include "platform/image/image_process_internal.h"
#include "platform/image/library_messages.h"

namespace vx::image {

namespace process {

PixPtr unmapped_pixels(const Image& image, PixelFormat& format) {
  Pix* source = image.pix();
  if (codec::is_plain_grey(image.page())) {
    PixPtr grey(pixCopy(nullptr, source));
    if (grey) pixDestroyColormap(grey.get());
    return grey;
  }
  format = kFormat24bppRgb;
  return PixPtr(pixRemoveColormap(source, REMOVE_CMAP_TO_FULL_COLOR));
}

}  // namespace process

namespace {

// The pixels a filter works on, 8-bit grey without a colour map or 32 bits,
// and the format they stand for.
GdPictureStatus filter_input(const Image& image, PixPtr& pix, PixelFormat& format) {
  Pix* source = image.pix();
  format = image.pixel_format();
  const int32_t depth = pixGetDepth(source);
  if (depth == 1) {
    pix.reset(pixConvert1To8(nullptr, source, 255, 0));
    format = kFormat8bppIndexed;
  } else if (depth == 8 && pixGetColormap(source)) {
    pix = process::unmapped_pixels(image, format);
  } else {
    pix.reset(pixClone(source));
  }
  return pix ? kStatusOk : kStatusOutOfMemory;
}

// Clears the low three bits of each channel of a 32-bit image.
void keep_five_bits(Pix* pix) {
  const uint32_t height = codec::pix_height(pix), width = codec::pix_width(pix);
  for (uint32_t y = 0; y < height; ++y) {
    uint32_t* line = codec::pix_line(pix, y);
    for (uint32_t x = 0; x < width; ++x) line[x] = (line[x] & 0xF8F8F800u) | 0xFFu;
  }
}

// A filter's result takes the image's place: the alpha channel of the
// original back in, five-bit channels kept five-bit.
GdPictureStatus take_filtered(Image& image, PixPtr result, PixelFormat format) {
  if (!result) return kStatusGenericError;
  Pix* pix = result.get();
  if (pixGetDepth(pix) == 32) {
    if (format == kFormat32bppArgb) {
      pixCopyRGBComponent(pix, image.pix(), L_ALPHA_CHANNEL);
      pixSetSpp(pix, 4);
    } else {
      pixSetSpp(pix, 3);
    }
    if (format == kFormat16bppRgb555) keep_five_bits(pix);
  }
  image.replace_pixels(std::move(result), format);
  return kStatusOk;
}

// Runs a filter on the filter input of the image.
template <class Filter>
GdPictureStatus run_filter(Image& image, Filter filter) {
  install_library_message_handlers();
  LibraryMessageScope scope;
  PixPtr input;
  PixelFormat format = kFormat24bppRgb;
  const GdPictureStatus status = filter_input(image, input, format);
  if (status != kStatusOk) return status;
  return take_filtered(image, PixPtr(filter(input.get())), format);
}

// The pixels as 32 bits with three samples (a copy), from any depth.
PixPtr rgb_copy(Pix* pix) {
  PixPtr out(pixGetDepth(pix) == 32 ? pixCopy(nullptr, pix) : pixConvertTo32(pix));
  if (out) pixSetSpp(out.get(), 3);
  return out;
}

}  // namespace

GdPictureStatus smooth_image(Image& image) {
  return run_filter(image, [](Pix* pix) { return pixBlockconv(pix, 1, 1); });
}

GdPictureStatus soften_image(Image& image, int32_t percent) {
  if (percent < 0 || percent > 100) return kStatusInvalidParameter;
  return run_filter(image, [percent](Pix* pix) {
    Pix* mean = pixBlockconv(pix, 1, 1);
    if (!mean) return mean;
    // Both have the same rows; every byte of a row is one sample.
    const size_t bytes = static_cast<size_t>(pixGetWpl(pix)) * 4;
    const uint32_t keep = static_cast<uint32_t>(100 - percent), take = static_cast<uint32_t>(percent);
    for (uint32_t y = 0; y < codec::pix_height(pix); ++y) {
      const auto* own = reinterpret_cast<const uint8_t*>(codec::pix_line(pix, y));
      auto* blended = reinterpret_cast<uint8_t*>(codec::pix_line(mean, y));
      for (size_t i = 0; i < bytes; ++i) blended[i] = static_cast<uint8_t>((own[i] * keep + blended[i] * take + 50) / 100);
    }
    return mean;
  });
}

GdPictureStatus sharpen_image(Image& image) {
  return run_filter(image, [](Pix* pix) { return pixUnsharpMasking(pix, 1, 0.7f); });
}

GdPictureStatus grayscale_image(Image& image) {
  install_library_message_handlers();
  LibraryMessageScope scope;
  PixPtr grey;
  const GdPictureStatus status = process::luminance(image.page(), grey);
  if (status != kStatusOk) return status;
  // A plain grey page comes back shared: the image gets its own copy.
  PixPtr own(pixCopy(nullptr, grey.get()));
  if (!own) return kStatusOutOfMemory;
  image.replace_pixels(std::move(own), kFormat8bppIndexed);
  return kStatusOk;
}

GdPictureStatus quantize_to_8bit(Image& image, int32_t colours) {
  if (colours < 8 || colours > 256) return kStatusInvalidParameter;
  install_library_message_handlers();
  LibraryMessageScope scope;
  Pix* pix = image.pix();
  const int32_t depth = pixGetDepth(pix);
  if (depth == 8) return kStatusOk;
  PixPtr out;
  if (depth == 1) {
    out.reset(pixConvert1To8(nullptr, pix, 255, 0));
  } else {
    // Up to 16 colours leptonica gives 4 bits a pixel.
    out.reset(pixOctreeQuantNumColors(pix, colours, 0));
    if (out && pixGetDepth(out.get()) != 8) out.reset(pixConvertTo8(out.get(), 1));
  }
  if (!out) return kStatusGenericError;
  image.replace_pixels(std::move(out), kFormat8bppIndexed);
  return kStatusOk;
}

GdPictureStatus convert_to_rgb555(Image& image) {
  install_library_message_handlers();
  LibraryMessageScope scope;
  PixPtr out = rgb_copy(image.pix());
  if (!out) return kStatusOutOfMemory;
  keep_five_bits(out.get());
  image.replace_pixels(std::move(out), kFormat16bppRgb555);
  return kStatusOk;
}

GdPictureStatus convert_to_rgb(Image& image, PixelFormat format) {
  if (format != kFormat24bppRgb && format != kFormat32bppRgb) return kStatusInvalidParameter;
  // Same pixels, only the format named differently: the encoded origin stays.
  if (image.pixel_format() == format) return kStatusOk;
  install_library_message_handlers();
  LibraryMessageScope scope;
  PixPtr out = rgb_copy(image.pix());
  if (!out) return kStatusOutOfMemory;
  image.replace_pixels(std::move(out), format);
  return kStatusOk;
}

}  // namespace vx::image
