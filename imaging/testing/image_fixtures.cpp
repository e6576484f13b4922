// Test images with leptonica (see image_fixtures_test_util.h).
#include <leptonica/allheaders.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <stdexcept>

#include "imaging/testing/image_fixtures_test_util.h"
#include "platform/image/image_registry.h"

namespace vx::test {

namespace {

// Scrambles the bits with shifts and odd multipliers, each step reversible modulo 2^32, so
// different inputs give different results and 0 stays 0. The same input gives the same value on
// every run.
uint32_t mix(uint32_t v) {
  v ^= v >> 16;
  v *= 0x7feb352d;
  v ^= v >> 15;
  v *= 0x846ca68b;
  v ^= v >> 16;
  return v;
}

// A whole-image copy as 32-bit RGBA words (1 and 8 bits, colour maps
// resolved).
struct Words {
  // Null until to_words fills it; pixDestroy accepts that, so a throw between two conversions
  // frees just what was made.
  PIX* pix = nullptr;
  ~Words() { pixDestroy(&pix); }
};

}  // namespace

// Depends on its arguments alone, so a test can compute the value expected at a pixel without
// keeping the image.
uint8_t test_pattern(const TestImageSpec& spec, int32_t x, int32_t y, int channel) {
  const uint32_t seed = spec.seed * 7919u;
  switch (spec.bit_depth) {
    case 1:  // blocks of 3 x 3 with some noise
      // Black when the two low bits are zero, about one block in four; x 0 to 2 share a block, x 3
      // starts the next.
      return (mix(seed + (x / 3) * 131u + (y / 3) * 977u) & 3) == 0 ? 0 : 255;
    case 8:
      // A colour map index below `colours`, not a grey level, constant over tiles of 4 x 4 pixels.
      if (spec.colours > 0) return static_cast<uint8_t>(mix(seed + x / 4 + (y / 4) * 64) % spec.colours);
      // A slope plus noise of 0 to 7 that wraps at 256: x 100, y 20 gives 260 plus noise, stored
      // as 4 to 11.
      return static_cast<uint8_t>((x * 2 + y * 3 + (mix(seed + x + y * 1000) & 7)) & 0xFF);
    default:
      // Alpha runs from 255 down to 128 and starts again, so no pixel is fully transparent.
      if (channel == 3) return static_cast<uint8_t>(255 - ((x + y) % 128));
      if (spec.colours > 0) {
        // The inner mix picks a number below `colours` for the 6 x 6 tile and the outer one turns
        // it into a colour, so at most `colours` different ones appear.
        const uint32_t colour = mix(seed + mix(x / 6 + (y / 6) * 1000) % spec.colours);
        return static_cast<uint8_t>(colour >> (8 * channel));
      }
      switch (channel) {
        case 0:
          // The last column reaches 255; max keeps a width of 1 from dividing by zero.
          return static_cast<uint8_t>(x * 255 / std::max(1, spec.width - 1));
        case 1:
          return static_cast<uint8_t>(y * 255 / std::max(1, spec.height - 1));
        default:
          // The seed changes only this channel of the gradient: with seed 1 the top left is 37 and
          // the bottom right 255 + 37 = 292, wrapped to 36.
          return static_cast<uint8_t>(((x + y) * 255 / std::max(1, spec.width + spec.height - 2) + spec.seed * 37) &
                                      0xFF);
      }
  }
}

std::unique_ptr<vx::image::Image> make_test_image(const TestImageSpec& spec) {
  using namespace vx::image;
  // Depths other than 1 and 8 use 32-bit words; 24 and 32 differ later in alpha, samples per pixel
  // and format.
  const int32_t depth = spec.bit_depth == 1 ? 1 : spec.bit_depth == 8 ? 8 : 32;
  PageState page;
  page.pix.reset(pixCreate(spec.width, spec.height, depth));
  if (!page.pix) throw std::runtime_error("test image too large");
  PIX* pix = page.pix.get();
  if (depth == 8 && spec.colours > 0) {
    PIXCMAP* map = pixcmapCreate(8);
    // An 8-bit index reaches 256 entries at most. The indexes from test_pattern stay below the
    // same `colours`, so each has an entry.
    for (int32_t i = 0; i < spec.colours && i < 256; ++i) {
      const uint32_t colour = mix(spec.seed * 31u + i);
      pixcmapAddColor(map, colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
    }
    // The pix owns the map from here and frees it with itself.
    pixSetColormap(pix, map);
  }
  for (int32_t y = 0; y < spec.height; ++y) {
    for (int32_t x = 0; x < spec.width; ++x) {
      if (depth == 1) {
        // In leptonica a set bit of a 1-bit image is black, so the pattern's 0 becomes 1.
        pixSetPixel(pix, x, y, test_pattern(spec, x, y, 0) == 0 ? 1 : 0);
      } else if (depth == 8) {
        pixSetPixel(pix, x, y, test_pattern(spec, x, y, 0));
      } else {
        const uint32_t a = spec.bit_depth == 32 ? test_pattern(spec, x, y, 3) : 255;
        // Leptonica's word order: red in the top byte, alpha in the lowest.
        pixSetPixel(pix, x, y,
                    (uint32_t{test_pattern(spec, x, y, 0)} << 24) | (uint32_t{test_pattern(spec, x, y, 1)} << 16) |
                        (uint32_t{test_pattern(spec, x, y, 2)} << 8) | a);
      }
    }
  }
  if (depth == 32) pixSetSpp(pix, spec.bit_depth == 32 ? 4 : 3);
  page.format = spec.bit_depth == 1    ? kFormat1bppIndexed
                : spec.bit_depth == 8  ? kFormat8bppIndexed
                : spec.bit_depth == 32 ? kFormat32bppArgb
                                       : kFormat24bppRgb;
  page.xres = spec.xres;
  page.yres = spec.yres;
  return std::make_unique<Image>(std::move(page));
}

void write_test_image(const std::string& path, const TestImageSpec& spec, vx::image::FileKind kind,
                      const vx::image::EncodeOptions& options) {
  const auto image = make_test_image(spec);
  if (vx::image::save_image(*image, path, kind, options) != vx::image::kStatusOk)
    throw std::runtime_error("cannot write test image " + path);
}

namespace {

void to_words(const vx::image::Image& image, Words& words) {
  words.pix = pixConvertTo32(image.pix());
  if (!words.pix) throw std::runtime_error("cannot compare the image");
}

}  // namespace

// Compares after conversion to 32 bits, so images of different depths can be equal when their
// colours match.
bool same_pixels(const vx::image::Image& a, const vx::image::Image& b) {
  if (a.width() != b.width() || a.height() != b.height()) return false;
  Words wa, wb;
  to_words(a, wa);
  to_words(b, wb);
  // Alpha counts only when both images carry it; otherwise the mask drops the low byte, and a
  // 24-bit image can match a 32-bit one.
  const bool alpha = a.pixel_format() == vx::image::kFormat32bppArgb && b.pixel_format() == vx::image::kFormat32bppArgb;
  const uint32_t mask = alpha ? 0xFFFFFFFFu : 0xFFFFFF00u;
  for (int32_t y = 0; y < a.height(); ++y) {
    const l_uint32* la = pixGetData(wa.pix) + y * pixGetWpl(wa.pix);
    const l_uint32* lb = pixGetData(wb.pix) + y * pixGetWpl(wb.pix);
    for (int32_t x = 0; x < a.width(); ++x)
      if ((la[x] & mask) != (lb[x] & mask)) return false;
  }
  return true;
}

namespace {

// Calls `visit` with the red, green and blue differences of each pair of
// pixels of two images of one size.
void each_pixel_difference(const vx::image::Image& a, const vx::image::Image& b,
                           const std::function<void(const int (&difference)[3])>& visit) {
  Words wa, wb;
  to_words(a, wa);
  to_words(b, wb);
  // The loops follow the size of `a` and index `b` alike, so callers must rule out unequal sizes
  // first.
  for (int32_t y = 0; y < a.height(); ++y) {
    const l_uint32* la = pixGetData(wa.pix) + y * pixGetWpl(wa.pix);
    const l_uint32* lb = pixGetData(wb.pix) + y * pixGetWpl(wb.pix);
    for (int32_t x = 0; x < a.width(); ++x) {
      int difference[3];
      for (int c = 0; c < 3; ++c)
        difference[c] = std::abs(static_cast<int>((la[x] >> (24 - 8 * c)) & 0xFF) -
                                 static_cast<int>((lb[x] >> (24 - 8 * c)) & 0xFF));
      visit(difference);
    }
  }
}

}  // namespace

// Averages over all three channels: two pixels, one of them off by 30 in red, give 30 / 6 = 5.
// Unequal sizes give 255, the largest mean possible.
double mean_difference(const vx::image::Image& a, const vx::image::Image& b) {
  if (a.width() != b.width() || a.height() != b.height()) return 255;
  double sum = 0;
  each_pixel_difference(a, b, [&](const int (&difference)[3]) { sum += difference[0] + difference[1] + difference[2]; });
  return sum / (3.0 * a.width() * a.height());
}

// A pixel counts once, by its largest channel difference, which must exceed the threshold: at 10,
// a difference of 10 passes and 11 counts. Unequal sizes give -1, since 0 would read as a match.
int64_t count_differing_pixels(const vx::image::Image& a, const vx::image::Image& b, int32_t threshold) {
  if (a.width() != b.width() || a.height() != b.height()) return -1;
  int64_t count = 0;
  each_pixel_difference(a, b, [&](const int (&difference)[3]) {
    if (std::max({difference[0], difference[1], difference[2]}) > threshold) ++count;
  });
  return count;
}

int64_t count_pixels(const vx::image::Image& image, int32_t left, int32_t top, int32_t right, int32_t bottom,
                     const std::function<bool(uint8_t red, uint8_t green, uint8_t blue)>& test) {
  Words words;
  to_words(image, words);
  int64_t count = 0;
  // Right and bottom are exclusive and the area is clipped to the image: left -5 and right 3 visit
  // columns 0 to 2, and an empty area counts 0.
  for (int32_t y = std::max(top, 0); y < std::min(bottom, image.height()); ++y) {
    const l_uint32* line = pixGetData(words.pix) + y * pixGetWpl(words.pix);
    for (int32_t x = std::max(left, 0); x < std::min(right, image.width()); ++x)
      if (test(static_cast<uint8_t>(line[x] >> 24), static_cast<uint8_t>(line[x] >> 16),
               static_cast<uint8_t>(line[x] >> 8)))
        ++count;
  }
  return count;
}

HeldImage::HeldImage(std::shared_ptr<vx::image::Image> made) {
  vx::image::ImageRegistry::instance().add(std::move(made), id);
  image = vx::image::ImageRegistry::instance().find(id);
}

// Takes over an id that is already registered; the destructor releases it like one added by the
// other constructor.
HeldImage::HeldImage(int32_t image_id) : id(image_id), image(vx::image::ImageRegistry::instance().find(image_id)) {}

HeldImage::~HeldImage() {
  // An id of 0 stands for no registration, so there is nothing to release.
  if (id) vx::image::ImageRegistry::instance().release(id);
}

}  // namespace vx::test
