// Resizing and cutting images (see image_resize.h). The resampler is our
// own, two passes of one axis each: leptonica's area mapping hands factors
// of 0.7 and above to its sharpening scaler, and its scalers tie the two
// axes together.
#include "platform/image/image_resize.h"

#include <leptonica/allheaders.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/image/codec_internal.h"
#include "platform/image/image_process_internal.h"
#include "platform/image/library_messages.h"

namespace vx::image {

namespace {

// The source pixels of one axis that each new pixel takes, with weights
// in fixed point that add up to exactly kWeightOne (so that a flat area
// stays flat).
constexpr int32_t kWeightBits = 12;
constexpr int32_t kWeightOne = 1 << kWeightBits;

struct AxisTaps {
  std::vector<uint32_t> first;   // per new pixel
  std::vector<uint32_t> offset;  // per new pixel, into weights; one more at the end
  std::vector<int32_t> weights;
};

// Shrinking: each new pixel averages the source pixels it covers, in
// proportion to the share covered. Growing: linear interpolation between
// the two nearest source pixels, centres aligned.
AxisTaps axis_taps(uint32_t from, uint32_t to) {
  AxisTaps taps;
  taps.first.resize(to);
  taps.offset.resize(to + 1);
  const double step = static_cast<double>(from) / to;
  std::vector<double> shares;
  for (uint32_t i = 0; i < to; ++i) {
    taps.offset[i] = static_cast<uint32_t>(taps.weights.size());
    shares.clear();
    if (to < from) {
      const double start = i * step, end = std::min<double>(from, (i + 1) * step);
      uint32_t j = std::min(from - 1, static_cast<uint32_t>(start));
      const uint32_t last = std::min(from, static_cast<uint32_t>(std::ceil(end)));
      taps.first[i] = j;
      do {
        shares.push_back(std::max(0.0, std::min(end, j + 1.0) - std::max(start, static_cast<double>(j))));
      } while (++j < last);
    } else {
      const double position = std::clamp((i + 0.5) * step - 0.5, 0.0, static_cast<double>(from - 1));
      const uint32_t j = static_cast<uint32_t>(position);
      const double fraction = position - j;
      taps.first[i] = j;
      shares.push_back(1 - fraction);
      if (fraction > 0 && j + 1 < from) shares.push_back(fraction);
    }
    double total = 0;
    for (double share : shares) total += share;
    int32_t given = 0;
    size_t largest = 0;
    for (size_t k = 0; k < shares.size(); ++k) {
      const int32_t w = total > 0 ? static_cast<int32_t>(std::lround(shares[k] / total * kWeightOne)) : 0;
      taps.weights.push_back(w);
      given += w;
      if (shares[k] > shares[largest]) largest = k;
    }
    // The rounding rest goes to the largest share.
    taps.weights[taps.offset[i] + largest] += kWeightOne - given;
  }
  taps.offset[to] = static_cast<uint32_t>(taps.weights.size());
  return taps;
}

inline uint8_t to_byte(int32_t sum) {
  return static_cast<uint8_t>(std::clamp((sum + kWeightOne / 2) >> kWeightBits, 0, 255));
}

// The rows of `source` (8 bits without a colour map, or 32 bits) at the new
// width; the height stays.
GdPictureStatus resample_rows(Pix* source, uint32_t width, PixPtr& out) {
  const uint32_t from = codec::pix_width(source), height = codec::pix_height(source);
  const int32_t depth = pixGetDepth(source);
  GdPictureStatus status = codec::new_pix_unset(width, height, depth, pixGetSpp(source) == 4, out);
  if (status != kStatusOk) return status;
  const AxisTaps taps = axis_taps(from, width);
  if (depth == 8) {
    std::vector<uint8_t> in(from), result(width);
    for (uint32_t y = 0; y < height; ++y) {
      codec::get_packed_row(codec::pix_line(source, y), in.data(), from);
      for (uint32_t x = 0; x < width; ++x) {
        int32_t sum = 0;
        const uint8_t* p = in.data() + taps.first[x];
        for (uint32_t k = taps.offset[x]; k < taps.offset[x + 1]; ++k) sum += taps.weights[k] * *p++;
        result[x] = to_byte(sum);
      }
      codec::put_packed_row(codec::pix_line(out.get(), y), result.data(), width);
    }
    return kStatusOk;
  }
  // A 32-bit pixel is one word; its four bytes are summed alike.
  for (uint32_t y = 0; y < height; ++y) {
    const uint32_t* in = codec::pix_line(source, y);
    uint32_t* result = codec::pix_line(out.get(), y);
    for (uint32_t x = 0; x < width; ++x) {
      int32_t s0 = 0, s1 = 0, s2 = 0, s3 = 0;
      const uint32_t* p = in + taps.first[x];
      for (uint32_t k = taps.offset[x]; k < taps.offset[x + 1]; ++k) {
        const int32_t w = taps.weights[k];
        const uint32_t v = *p++;
        s0 += w * static_cast<int32_t>(v >> 24);
        s1 += w * static_cast<int32_t>((v >> 16) & 0xFF);
        s2 += w * static_cast<int32_t>((v >> 8) & 0xFF);
        s3 += w * static_cast<int32_t>(v & 0xFF);
      }
      result[x] = (uint32_t{to_byte(s0)} << 24) | (uint32_t{to_byte(s1)} << 16) | (uint32_t{to_byte(s2)} << 8) |
                  to_byte(s3);
    }
  }
  return kStatusOk;
}

// The columns of `source` at the new height; the width stays. Each new row
// is a weighted sum of whole source rows, so the bytes of a row are taken
// in memory order whatever the depth.
GdPictureStatus resample_columns(Pix* source, uint32_t height, PixPtr& out) {
  const uint32_t width = codec::pix_width(source), from = codec::pix_height(source);
  GdPictureStatus status = codec::new_pix_unset(width, height, pixGetDepth(source), pixGetSpp(source) == 4, out);
  if (status != kStatusOk) return status;
  const AxisTaps taps = axis_taps(from, height);
  const size_t bytes = static_cast<size_t>(pixGetWpl(source)) * 4;
  std::vector<int32_t> sum(bytes);
  for (uint32_t y = 0; y < height; ++y) {
    std::fill(sum.begin(), sum.end(), kWeightOne / 2);
    for (uint32_t k = taps.offset[y]; k < taps.offset[y + 1]; ++k) {
      const auto* row = reinterpret_cast<const uint8_t*>(codec::pix_line(source, taps.first[y] + k - taps.offset[y]));
      const int32_t w = taps.weights[k];
      int32_t* s = sum.data();
      for (size_t i = 0; i < bytes; ++i) s[i] += w * row[i];
    }
    auto* target = reinterpret_cast<uint8_t*>(codec::pix_line(out.get(), y));
    // Weights are never negative: the sums need no clamp below.
    for (size_t i = 0; i < bytes; ++i) target[i] = static_cast<uint8_t>(std::min(sum[i] >> kWeightBits, 255));
  }
  return kStatusOk;
}

// 8 bits without a colour map, or 32 bits, to the new size: the axis that
// shrinks first, so that the second pass has less to do.
GdPictureStatus resample(Pix* source, uint32_t width, uint32_t height, PixPtr& out) {
  const uint32_t from_width = codec::pix_width(source), from_height = codec::pix_height(source);
  PixPtr between;
  GdPictureStatus status = kStatusOk;
  const bool rows_first = width <= from_width || height >= from_height;
  if (rows_first) {
    if (width != from_width) status = resample_rows(source, width, between);
    if (status != kStatusOk) return status;
    Pix* next = between ? between.get() : source;
    if (height != from_height) return resample_columns(next, height, out);
    out = between ? std::move(between) : PixPtr(pixCopy(nullptr, source));
  } else {
    status = resample_columns(source, height, between);
    if (status != kStatusOk) return status;
    if (width != from_width) return resample_rows(between.get(), width, out);
    out = std::move(between);
  }
  return out ? kStatusOk : kStatusOutOfMemory;
}

// A 1-bit image enlarged by taking the source pixel under each new pixel's
// centre.
GdPictureStatus sample_bilevel(Pix* source, uint32_t width, uint32_t height, PixPtr& out) {
  const uint32_t from_width = codec::pix_width(source), from_height = codec::pix_height(source);
  GdPictureStatus status = codec::new_pix(width, height, 1, false, out);
  if (status != kStatusOk) return status;
  std::vector<uint32_t> column(width);
  for (uint32_t x = 0; x < width; ++x)
    column[x] = std::min(from_width - 1, static_cast<uint32_t>((x + 0.5) * from_width / width));
  std::vector<uint8_t> packed((from_width + 7) / 8), bits(from_width), row((width + 7) / 8);
  uint32_t unpacked = UINT32_MAX;
  for (uint32_t y = 0; y < height; ++y) {
    const uint32_t sy = std::min(from_height - 1, static_cast<uint32_t>((y + 0.5) * from_height / height));
    if (sy != unpacked) {
      codec::get_packed_row(codec::pix_line(source, sy), packed.data(), packed.size());
      for (uint32_t x = 0; x < from_width; ++x) bits[x] = (packed[x / 8] >> (7 - x % 8)) & 1;
      unpacked = sy;
    }
    std::fill(row.begin(), row.end(), 0);
    for (uint32_t x = 0; x < width; ++x)
      if (bits[column[x]]) row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    codec::put_packed_row(codec::pix_line(out.get(), y), row.data(), row.size());
  }
  return kStatusOk;
}

}  // namespace

GdPictureStatus resize_image(Image& image, int32_t width, int32_t height) {
  if (width < 1 || height < 1) return kStatusInvalidParameter;
  if (width == image.width() && height == image.height()) return kStatusOk;
  install_library_message_handlers();
  LibraryMessageScope scope;
  const uint32_t w = static_cast<uint32_t>(width), h = static_cast<uint32_t>(height);
  Pix* pix = image.pix();
  const int32_t depth = pixGetDepth(pix);
  GdPictureStatus status = codec::check_size(w, h, depth == 1 ? 8 : depth);
  if (status != kStatusOk) return status == kStatusGenericError ? kStatusInvalidParameter : status;
  PixPtr out;
  if (depth == 1) {
    if (w >= codec::pix_width(pix) && h >= codec::pix_height(pix)) {
      status = sample_bilevel(pix, w, h, out);
    } else {
      PixPtr grey(pixConvert1To8(nullptr, pix, 255, 0));
      if (!grey) return kStatusOutOfMemory;
      PixPtr scaled;
      status = resample(grey.get(), w, h, scaled);
      if (status == kStatusOk) {
        out.reset(pixThresholdToBinary(scaled.get(), 128));
        if (!out) status = kStatusOutOfMemory;
      }
    }
    if (status != kStatusOk) return status;
    image.replace_pixels(std::move(out), kFormat1bppIndexed);
    return kStatusOk;
  }
  PixelFormat format = image.pixel_format();
  PixPtr unmapped;
  if (depth == 8 && pixGetColormap(pix)) {
    unmapped = process::unmapped_pixels(image, format);
    if (!unmapped) return kStatusOutOfMemory;
    pix = unmapped.get();
  }
  status = resample(pix, w, h, out);
  if (status != kStatusOk) return status;
  image.replace_pixels(std::move(out), format);
  return kStatusOk;
}

GdPictureStatus clone_area(const Image& image, int32_t left, int32_t top, int32_t width, int32_t height,
                           std::unique_ptr<Image>& area) {
  if (width <= 0 || height <= 0 || left < 0 || top < 0 || left > image.width() - width ||
      top > image.height() - height)
    return kStatusInvalidParameter;
  install_library_message_handlers();
  LibraryMessageScope scope;
  Pix* pix = image.pix();
  BOX* box = boxCreate(left, top, width, height);
  if (!box) return kStatusOutOfMemory;
  PageState page;
  page.pix.reset(pixClipRectangle(pix, box, nullptr));
  boxDestroy(&box);
  if (!page.pix) return kStatusOutOfMemory;
  pixSetSpp(page.pix.get(), pixGetSpp(pix));
  page.format = image.pixel_format();
  page.xres = image.xres();
  page.yres = image.yres();
  area = std::make_unique<Image>(std::move(page));
  return kStatusOk;
}

}  // namespace vx::image
