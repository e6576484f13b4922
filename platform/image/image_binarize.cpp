// Binarisation (see image_binarize.h) and the luminance and Sauvola helpers
// of image_process_internal.h.
#include "platform/image/image_binarize.h"

#include <leptonica/allheaders.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/image/codec_internal.h"
#include "platform/image/image_process_internal.h"
#include "platform/image/library_messages.h"

namespace vx::image {

namespace process {

GdPictureStatus luminance(const PageState& page, PixPtr& grey) {
  Pix* pix = page.pix.get();
  if (pixGetDepth(pix) == 8 && !pixGetColormap(pix)) {
    grey.reset(pixClone(pix));
    return grey ? kStatusOk : kStatusOutOfMemory;
  }
  const uint32_t width = codec::pix_width(pix), height = codec::pix_height(pix);
  const GdPictureStatus status = codec::new_pix_unset(width, height, 8, false, grey);
  if (status != kStatusOk) return status;
  const codec::RowReader reader(page, codec::RowKind::grey, true);
  std::vector<uint8_t> row(width);
  for (uint32_t y = 0; y < height; ++y) {
    reader.read(y, row.data());
    codec::put_packed_row(codec::pix_line(grey.get(), y), row.data(), width);
  }
  return kStatusOk;
}

namespace {

// Sauvola's threshold over the whole image, for images too small for a
// window of two pixels each side.
GdPictureStatus sauvola_whole(Pix* grey, float factor, PixPtr& mask) {
  const uint32_t width = codec::pix_width(grey), height = codec::pix_height(grey);
  std::vector<uint8_t> row(width);
  double sum = 0, squares = 0;
  for (uint32_t y = 0; y < height; ++y) {
    codec::get_packed_row(codec::pix_line(grey, y), row.data(), width);
    for (uint8_t v : row) {
      sum += v;
      squares += static_cast<double>(v) * v;
    }
  }
  const double n = static_cast<double>(width) * height;
  const double mean = sum / n;
  const double deviation = std::sqrt(std::max(0.0, squares / n - mean * mean));
  const double threshold = mean * (1 + factor * (deviation / 128 - 1));
  const GdPictureStatus status = codec::new_pix(width, height, 1, false, mask);
  if (status != kStatusOk) return status;
  std::vector<uint8_t> bits((width + 7) / 8);
  for (uint32_t y = 0; y < height; ++y) {
    codec::get_packed_row(codec::pix_line(grey, y), row.data(), width);
    std::fill(bits.begin(), bits.end(), 0);
    for (uint32_t x = 0; x < width; ++x)
      if (row[x] < threshold) bits[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    codec::put_packed_row(codec::pix_line(mask.get(), y), bits.data(), bits.size());
  }
  return kStatusOk;
}

}  // namespace

GdPictureStatus sauvola(Pix* grey, float factor, int32_t half_window, PixPtr& mask) {
  if (!(factor >= 0) || !std::isfinite(factor) || half_window < 2) return kStatusInvalidParameter;
  // leptonica takes a window only when the image holds it twice and 3 more.
  const int32_t smaller = std::min(pixGetWidth(grey), pixGetHeight(grey));
  const int32_t window = std::min(half_window, (smaller - 3) / 2);
  if (window < 2) return sauvola_whole(grey, factor, mask);
  Pix* out = nullptr;
  if (pixSauvolaBinarize(grey, window, factor, 1, nullptr, nullptr, nullptr, &out) != 0 || !out)
    return kStatusGenericError;
  mask.reset(out);
  return kStatusOk;
}

}  // namespace process

namespace {

// The new 1-bit pixels of the image.
GdPictureStatus take_binary_pixels(Image& image, Pix* bits) {
  if (!bits) return kStatusGenericError;
  image.replace_pixels(PixPtr(bits), kFormat1bppIndexed);
  return kStatusOk;
}

// Binarises with `method`, which gives the 1-bit pixels of the
// luminance (or a status).
template <class Method>
GdPictureStatus binarize_luminance(Image& image, Method method) {
  if (image.bit_depth() == 1) return kStatusOk;
  install_library_message_handlers();
  LibraryMessageScope scope;
  PixPtr grey;
  GdPictureStatus status = process::luminance(image.page(), grey);
  if (status != kStatusOk) return status;
  PixPtr bits;
  status = method(grey.get(), bits);
  if (status != kStatusOk) return status;
  return take_binary_pixels(image, bits.release());
}

// Otsu's threshold of a histogram: the grey value t that best separates
// the values up to t from those above it (the largest between-class
// variance); -1 when no value separates (a single grey value).
int32_t otsu_threshold_of(const std::vector<uint64_t>& histogram) {
  double total = 0, weighted = 0;
  for (int32_t v = 0; v < 256; ++v) {
    total += static_cast<double>(histogram[v]);
    weighted += static_cast<double>(v) * static_cast<double>(histogram[v]);
  }
  double below = 0, below_weighted = 0, best = 0;
  int32_t chosen = -1;
  for (int32_t t = 0; t < 255; ++t) {
    below += static_cast<double>(histogram[t]);
    below_weighted += static_cast<double>(t) * static_cast<double>(histogram[t]);
    const double above = total - below;
    if (below == 0 || above == 0) continue;
    const double difference = below_weighted / below - (weighted - below_weighted) / above;
    const double between = below * above * difference * difference;
    if (between > best) {
      best = between;
      chosen = t;
    }
  }
  return chosen;
}

}  // namespace

GdPictureStatus binarize_otsu(Image& image) {
  return binarize_luminance(image, [](Pix* grey, PixPtr& bits) {
    const uint32_t width = codec::pix_width(grey), height = codec::pix_height(grey);
    std::vector<uint64_t> histogram(256, 0);
    std::vector<uint8_t> row(width);
    for (uint32_t y = 0; y < height; ++y) {
      codec::get_packed_row(codec::pix_line(grey, y), row.data(), width);
      for (uint8_t v : row) ++histogram[v];
    }
    const int32_t t = otsu_threshold_of(histogram);
    // Values up to t are black; pixThresholdToBinary makes those below its
    // threshold black.
    bits.reset(pixThresholdToBinary(grey, t < 0 ? 128 : t + 1));
    return bits ? kStatusOk : kStatusGenericError;
  });
}

GdPictureStatus binarize_fixed(Image& image, int32_t threshold) {
  if (threshold < 0 || threshold > 256) return kStatusInvalidParameter;
  return binarize_luminance(image, [threshold](Pix* grey, PixPtr& bits) {
    bits.reset(pixThresholdToBinary(grey, threshold));
    return bits ? kStatusOk : kStatusGenericError;
  });
}

GdPictureStatus binarize_bradley(Image& image, int32_t percent) {
  if (percent < 0 || percent > 100) return kStatusInvalidParameter;
  return binarize_luminance(image, [percent](Pix* grey, PixPtr& bits) {
    const uint32_t width = codec::pix_width(grey), height = codec::pix_height(grey);
    GdPictureStatus status = codec::new_pix(width, height, 1, false, bits);
    if (status != kStatusOk) return status;
    uint32_t window = std::max<uint32_t>(3, width / 8);
    if (window % 2 == 0) ++window;
    const uint32_t half = window / 2;
    // Column sums over the rows of the window around the current row,
    // moved down one row at a time; each is at most the window's height
    // (bounded by the pixel cap) times 255.
    std::vector<uint64_t> columns(width, 0);
    std::vector<uint8_t> row(width), bits_row((width + 7) / 8);
    auto add_row = [&](uint32_t y, bool add) {
      codec::get_packed_row(codec::pix_line(grey, y), row.data(), width);
      for (uint32_t x = 0; x < width; ++x) columns[x] = add ? columns[x] + row[x] : columns[x] - row[x];
    };
    for (uint32_t y = 0; y <= std::min(half, height - 1); ++y) add_row(y, true);
    const uint64_t keep = static_cast<uint64_t>(100 - percent);
    std::vector<uint8_t> current(width);
    for (uint32_t y = 0; y < height; ++y) {
      if (y > 0) {
        if (y + half < height) add_row(y + half, true);
        if (y > half) add_row(y - half - 1, false);
      }
      const uint64_t rows = std::min(height - 1, y + half) - (y > half ? y - half : 0) + 1;
      codec::get_packed_row(codec::pix_line(grey, y), current.data(), width);
      std::fill(bits_row.begin(), bits_row.end(), 0);
      // The running sum of the column sums from x - half to x + half.
      uint64_t sum = 0;
      for (uint32_t x = 0; x <= std::min(half, width - 1); ++x) sum += columns[x];
      for (uint32_t x = 0; x < width; ++x) {
        if (x > 0) {
          if (x + half < width) sum += columns[x + half];
          if (x > half) sum -= columns[x - half - 1];
        }
        const uint64_t count = (std::min(width - 1, x + half) - (x > half ? x - half : 0) + 1) * rows;
        // value < mean * (1 - percent / 100), without a division.
        if (static_cast<uint64_t>(current[x]) * count * 100 < sum * keep)
          bits_row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
      }
      codec::put_packed_row(codec::pix_line(bits.get(), y), bits_row.data(), bits_row.size());
    }
    return kStatusOk;
  });
}

GdPictureStatus binarize_sauvola(Image& image, float factor, int32_t half_window) {
  if (!(factor >= 0) || !std::isfinite(factor) || half_window < 2) return kStatusInvalidParameter;
  return binarize_luminance(image, [factor, half_window](Pix* grey, PixPtr& bits) {
    return process::sauvola(grey, factor, half_window, bits);
  });
}

GdPictureStatus binarize_adaptive_otsu(Image& image) {
  return binarize_luminance(image, [](Pix* grey, PixPtr& bits) {
    const int32_t tile_width = std::max(16, pixGetWidth(grey) / 2);
    const int32_t tile_height = std::max(16, pixGetHeight(grey) / 2);
    Pix* out = nullptr;
    // A score fraction of 0.1: the threshold is the middle of the values
    // whose Otsu score is within 10 % of the best, steadier on tiles of
    // background.
    if (pixOtsuAdaptiveThreshold(grey, tile_width, tile_height, 0, 0, 0.1f, nullptr, &out) != 0 || !out)
      return kStatusGenericError;
    bits.reset(out);
    return kStatusOk;
  });
}

}  // namespace vx::image
