// Clean-up of page images and the reading of marks (see image_cleanup.h).
#include "platform/image/image_cleanup.h"

#include <leptonica/allheaders.h>

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "platform/image/image_binarize.h"

namespace vx::image {

namespace {

struct CleanupBoxDeleter {
  // boxDestroy wants the address of the pointer so that it can null it; here that is the deleter's
  // own parameter.
  void operator()(Box* box) const { boxDestroy(&box); }
};
using CleanupBoxPtr = std::unique_ptr<Box, CleanupBoxDeleter>;

struct CleanupSelDeleter {
  void operator()(Sel* sel) const { selDestroy(&sel); }
};

struct CleanupNumaDeleter {
  void operator()(Numa* numa) const { numaDestroy(&numa); }
};
using CleanupNumaPtr = std::unique_ptr<Numa, CleanupNumaDeleter>;

// The shortest run that counts as a line, whatever the image's size.
constexpr int32_t kMinLineLength = 50;

// A 1-bit pixel image of the image, or null when it has another depth.
Pix* bitonal_pix(const Image& image) {
  // Both the depth the image reports and the real depth of its pixels must be 1. Callers never
  // free the pointer, and they must not use it after replace_pixels.
  if (image.bit_depth() != 1) return nullptr;
  Pix* pix = image.pix();
  return pix && pixGetDepth(pix) == 1 ? pix : nullptr;
}

// Replaces the pixels of a 1-bit image by a result of leptonica.
GdPictureStatus take_bitonal(Image& image, Pix* result) {
  // A null result means that leptonica failed; the image then keeps its pixels. Otherwise the
  // result passes into the image's ownership.
  if (!result) return kStatusGenericError;
  image.replace_pixels(PixPtr(result), kFormat1bppIndexed);
  return kStatusOk;
}

// The clipped part of the area inside the image; false when nothing is left.
bool clip_area(int32_t image_width, int32_t image_height, int64_t& left, int64_t& top, int64_t& width,
               int64_t& height) {
  // The far edges are fixed before left and top are clamped, since the size counts from the
  // original corner: left -10 with width 30 ends at 20 and leaves 20 columns, not 30. With 64 bits
  // the sum of two 32-bit values cannot overflow.
  int64_t right = left + width, bottom = top + height;
  left = std::max<int64_t>(left, 0);
  top = std::max<int64_t>(top, 0);
  right = std::min<int64_t>(right, image_width);
  bottom = std::min<int64_t>(bottom, image_height);
  // An area beyond the image gives a negative size here: left 600 on a width of 500 gives -100,
  // hence the test below. The arguments are overwritten even when the answer is false.
  width = right - left;
  height = bottom - top;
  return width > 0 && height > 0;
}

// Whether the black pixels counted for row or column `index` cover at
// least half of its `length`.
bool mostly_covered(const Numa* counts, int32_t index, int32_t length) {
  float value = 0;
  numaGetFValue(const_cast<Numa*>(counts), index, &value);
  // Doubling the count avoids halving an odd length: of 300 pixels 150 are enough, of 5 it takes
  // 3.
  return length > 0 && value * 2 >= static_cast<float>(length);
}

}  // namespace

GdPictureStatus crop_image(Image& image, int32_t left, int32_t top, int32_t width, int32_t height) {
  // Added in 64 bits, so that a left near the top of the 32-bit range cannot wrap to a small value
  // and pass the check. Both edges are exclusive and may equal the image's size.
  const int64_t right = static_cast<int64_t>(left) + width, bottom = static_cast<int64_t>(top) + height;
  if (left < 0 || top < 0 || width < 1 || height < 1 || right > image.width() || bottom > image.height())
    return kStatusInvalidParameter;
  Pix* source = image.pix();
  if (!source) return kStatusGenericError;
  CleanupBoxPtr box(boxCreate(left, top, width, height));
  if (!box) return kStatusOutOfMemory;
  PixPtr cut(pixClipRectangle(source, box.get(), nullptr));
  if (!cut) return kStatusGenericError;
  // The number of samples tells negate_image and swap_color whether the low byte is an alpha, so
  // the cut must carry the same one as its source.
  pixSetSpp(cut.get(), pixGetSpp(source));
  image.replace_pixels(std::move(cut), image.pixel_format());
  return kStatusOk;
}

GdPictureStatus despeckle_bitonal(Image& image, int32_t max_pixels) {
  Pix* pix = bitonal_pix(image);
  if (!pix) return kStatusUnsupportedPixelFormat;
  // Nothing can be that small, so the image stays. The depth is checked first: a colour image is
  // refused whatever the limit.
  if (max_pixels < 1) return kStatusOk;
  l_int32 changed = 0;
  // Keeps the components with more than max_pixels pixels: with 5, a speck of 5 goes and one of 6
  // stays. Connectivity 8 joins diagonal neighbours into one component.
  return take_bitonal(image, pixSelectByArea(pix, static_cast<l_float32>(max_pixels), 8, L_SELECT_IF_GT, &changed));
}

bool is_negative(const Image& image) {
  Pix* pix = bitonal_pix(image);
  if (!pix) return false;
  l_int32 black = 0;
  if (pixCountPixels(pix, &black, nullptr) != 0) return false;
  // Exactly half black is not negative: on 20 x 10 pixels, 100 black ones give 200 > 200, which is
  // false. The products are 64-bit because the doubled count of a large page may not fit into 32.
  return static_cast<int64_t>(black) * 2 > static_cast<int64_t>(pixGetWidth(pix)) * pixGetHeight(pix);
}

GdPictureStatus negate_image(Image& image) {
  Pix* pix = image.pix_for_change();
  if (!pix) return kStatusGenericError;
  // With a colormap the pixels are indices, and inverting those would select other entries instead
  // of the opposite colours. So the map is resolved into real values first.
  if (pixGetColormap(pix)) {
    PixPtr plain(pixRemoveColormap(pix, REMOVE_CMAP_BASED_ON_SRC));
    if (!plain) return kStatusGenericError;
    const PixelFormat format = pixGetDepth(plain.get()) == 32 ? kFormat24bppRgb : image.pixel_format();
    image.replace_pixels(std::move(plain), format);
    // The earlier pointer belongs to the replaced pixels, so it has to be fetched again.
    pix = image.pix_for_change();
  }
  if (pixGetDepth(pix) == 32 && pixGetSpp(pix) == 4) {
    // The alpha (low byte) stays as it was.
    const int32_t count = pixGetWidth(pix) * pixGetHeight(pix);
    // At 32 bits a row takes exactly one word per pixel without padding, so all rows can be walked
    // as one array.
    l_uint32* data = pixGetData(pix);
    // Flips the three colour bytes only: 0xC8782880 becomes 0x3787D780.
    for (int32_t i = 0; i < count; ++i) data[i] ^= 0xFFFFFF00u;
    return kStatusOk;
  }
  return pixInvert(pix, pix) ? kStatusOk : kStatusGenericError;
}

GdPictureStatus dilate_bitonal_cross(Image& image) {
  Pix* pix = bitonal_pix(image);
  if (!pix) return kStatusUnsupportedPixelFormat;
  // The nine characters are three rows of three: the letters are hits, the capital marks the
  // origin and the blanks do not matter. A single black pixel grows into five.
  std::unique_ptr<Sel, CleanupSelDeleter> cross(selCreateFromString(" x xXx x ", 3, 3, "cross"));
  if (!cross) return kStatusOutOfMemory;
  return take_bitonal(image, pixDilate(nullptr, pix, cross.get()));
}

GdPictureStatus dilate_bitonal_square(Image& image, int32_t kernel) {
  Pix* pix = bitonal_pix(image);
  if (!pix) return kStatusUnsupportedPixelFormat;
  if (kernel < 1 || kernel > 1000) return kStatusInvalidParameter;
  // Each black pixel grows by `kernel` pixels to every side, hence the odd brick: 2 gives 5 x 5.
  // The result is a new image, and take_bitonal swaps it in.
  return take_bitonal(image, pixDilateBrick(nullptr, pix, 2 * kernel + 1, 2 * kernel + 1));
}

GdPictureStatus remove_lines(Image& image, int32_t orientation) {
  Pix* pix = bitonal_pix(image);
  if (!pix) return kStatusUnsupportedPixelFormat;
  if (orientation != 1 && orientation != 2) return kStatusInvalidParameter;
  const bool horizontal = orientation == 1;
  const int32_t side = horizontal ? pixGetWidth(pix) : pixGetHeight(pix);
  // A page 3000 pixels wide asks for runs of 150; one of 600 would ask for 30 and gets the minimum
  // of 50.
  const int32_t length = std::max(side / 20, kMinLineLength);
  if (length > side) return kStatusOk;  // no line fits
  // An opening with a brick one pixel thick keeps just the runs at least `length` long in that
  // direction. Text and crossing strokes vanish from `lines`, so the subtraction leaves them in
  // the page.
  PixPtr lines(horizontal ? pixOpenBrick(nullptr, pix, length, 1) : pixOpenBrick(nullptr, pix, 1, length));
  if (!lines) return kStatusGenericError;
  Pix* target = image.pix_for_change();
  // Clears in place every pixel that is set in `lines`. Where a stroke crosses a line the shared
  // pixels go too, so the stroke is left in two pieces.
  return pixSubtract(target, target, lines.get()) ? kStatusOk : kStatusGenericError;
}

GdPictureStatus crop_black_borders(Image& image) {
  Pix* pix = bitonal_pix(image);
  if (!pix) return kStatusUnsupportedPixelFormat;
  // Only components that touch an edge are counted below, so dense text inside the page cannot be
  // taken for a border.
  PixPtr border(pixExtractBorderConnComps(pix, 8));
  if (!border) return kStatusGenericError;
  const int32_t width = pixGetWidth(pix), height = pixGetHeight(pix);
  CleanupNumaPtr rows(pixCountPixelsByRow(border.get(), nullptr));
  CleanupNumaPtr columns(pixCountPixelsByColumn(border.get()));
  if (!rows || !columns) return kStatusGenericError;
  // Half-open ranges, moved inwards until a row or column is less than half covered. Coverage is
  // measured over the full page. On 400 x 300 with borders of 20 left and right and 15 on top,
  // this ends at rows 15-300 and columns 20-380, a page of 360 x 285.
  int32_t top = 0, bottom = height, left = 0, right = width;
  while (top < bottom && mostly_covered(rows.get(), top, width)) ++top;
  while (bottom > top && mostly_covered(rows.get(), bottom - 1, width)) --bottom;
  while (left < right && mostly_covered(columns.get(), left, height)) ++left;
  while (right > left && mostly_covered(columns.get(), right - 1, height)) --right;
  if (top == 0 && left == 0 && bottom == height && right == width) return kStatusOk;
  if (bottom <= top || right <= left) return kStatusOk;  // all border: nothing would be left
  return crop_image(image, left, top, right - left, bottom - top);
}

GdPictureStatus swap_color(Image& image, uint32_t from, uint32_t to, float threshold) {
  if (image.bit_depth() == 1) return kStatusUnsupportedPixelFormat;
  // Written as a negation so that a NaN, which fails every comparison, is refused too.
  if (!(threshold >= 0 && threshold <= 100)) return kStatusInvalidParameter;
  Pix* pix = image.pix();
  if (!pix) return kStatusGenericError;
  // Images of another depth are turned into one word per pixel, which the loop below relies on.
  if (pixGetDepth(pix) != 32) {
    PixPtr colour(pixConvertTo32(pix));
    if (!colour) return kStatusGenericError;
    image.replace_pixels(std::move(colour), kFormat24bppRgb);
  }
  pix = image.pix_for_change();
  // 10 percent is 25.5 and becomes a limit of 25 per channel. The small addition keeps a product
  // that lands just under a whole number from losing a full step.
  const int32_t limit = static_cast<int32_t>(std::floor(threshold * 255.0 / 100.0 + 1e-6));
  const int32_t from_r = (from >> 16) & 0xFF, from_g = (from >> 8) & 0xFF, from_b = from & 0xFF;
  l_uint32 replacement = 0;
  // Reorders the colour from ARGB to the word layout of the pixels, alpha last: 0xFFC81E1E becomes
  // 0xC81E1EFF.
  composeRGBAPixel((to >> 16) & 0xFF, (to >> 8) & 0xFF, to & 0xFF, (to >> 24) & 0xFF, &replacement);
  const bool alpha = pixGetSpp(pix) == 4;
  const int32_t count = pixGetWidth(pix) * pixGetHeight(pix);
  l_uint32* data = pixGetData(pix);
  for (int32_t i = 0; i < count; ++i) {
    l_int32 r = 0, g = 0, b = 0;
    extractRGBValues(data[i], &r, &g, &b);
    if (std::abs(r - from_r) <= limit && std::abs(g - from_g) <= limit && std::abs(b - from_b) <= limit)
      data[i] = alpha ? replacement : (replacement | (data[i] & 0xFFu));
  }
  return kStatusOk;
}

MarkReading read_mark(const Image& image, int32_t left, int32_t top, int32_t width, int32_t height,
                      double sensitivity, bool oval) {
  // Starts as not marked with confidence 0, which is what every early return below hands back.
  MarkReading reading;
  int64_t x = left, y = top, w = width, h = height;
  if (!clip_area(image.width(), image.height(), x, y, w, h)) return reading;
  Pix* source = image.pix();
  if (!source) return reading;
  CleanupBoxPtr box(boxCreate(static_cast<l_int32>(x), static_cast<l_int32>(y), static_cast<l_int32>(w),
                              static_cast<l_int32>(h)));
  // The result has no status field, so running out of memory is reported by an exception.
  if (!box) throw std::bad_alloc();
  PageState area;
  // The cut has its own pixels, so binarising it leaves the page alone, and the Otsu threshold
  // comes from this area instead of the whole page.
  area.pix.reset(pixClipRectangle(source, box.get(), nullptr));
  if (!area.pix) return reading;
  pixSetSpp(area.pix.get(), pixGetSpp(source));
  area.format = image.pixel_format();
  Image bitonal(std::move(area));
  if (binarize_otsu(bitonal) != kStatusOk) return reading;
  Pix* pix = bitonal.pix();
  // The inner area without the band of the printed frame.
  const int32_t band_x = static_cast<int32_t>(w / 10), band_y = static_cast<int32_t>(h / 10);
  // The band follows from the clipped size: 100 pixels lose 10 on each side and keep 80, while a
  // side under 10 pixels has no band at all.
  const int32_t inner_w = static_cast<int32_t>(w) - 2 * band_x, inner_h = static_cast<int32_t>(h) - 2 * band_y;
  if (inner_w < 1 || inner_h < 1) return reading;
  const double cx = band_x + inner_w / 2.0, cy = band_y + inner_h / 2.0;
  const double rx = inner_w / 2.0, ry = inner_h / 2.0;
  int64_t inside = 0, black = 0;
  for (int32_t row = band_y; row < band_y + inner_h; ++row) {
    const l_uint32* line = pixGetData(pix) + static_cast<int64_t>(row) * pixGetWpl(pix);
    // Measured from the pixel's centre and scaled by the radius, so the ellipse becomes the unit
    // circle: with 80 inner rows from row 10, the first gives (10.5 - 50) / 40 = -0.9875.
    const double dy = (row + 0.5 - cy) / ry;
    for (int32_t column = band_x; column < band_x + inner_w; ++column) {
      if (oval) {
        const double dx = (column + 0.5 - cx) / rx;
        if (dx * dx + dy * dy > 1.0) continue;
      }
      ++inside;
      if (GET_DATA_BIT(line, column)) ++black;
    }
  }
  if (inside == 0) return reading;
  const double share = static_cast<double>(black) / static_cast<double>(inside);
  // NaN is replaced before the clamp, which would pass it through.
  const double s = std::clamp(std::isnan(sensitivity) ? 0.0 : sensitivity, 0.0, 100.0);
  // 0.35 at sensitivity 0, 0.20 at 50 and 0.05 at 100. It never reaches 0 or 1, so both divisions
  // below are defined.
  const double threshold = 0.35 - 0.30 * s / 100.0;
  reading.marked = share >= threshold;
  // Each side has its own scale: at threshold 0.20 an empty box is 100 percent sure, and a share
  // of 0.766 gives 0.566 / 0.80, about 71.
  const double distance = reading.marked ? (share - threshold) / (1.0 - threshold) : (threshold - share) / threshold;
  reading.confidence = static_cast<int32_t>(std::nearbyint(std::clamp(distance, 0.0, 1.0) * 100.0));
  return reading;
}

}  // namespace vx::image
