// Images from pixel buffers: every buffer layout into every kind of image,
// pixel by pixel, on rows whose width is no multiple of 8 or 32 and whose
// stride leaves padding after the pixels.
#include <gtest/gtest.h>

#include <leptonica/allheaders.h>

#include <string>
#include <vector>

#include "platform/image/image_build.h"

namespace {

using namespace vx::image;

// A source colour and what the image must make of it: the grey by
// luminance (0.299 R + 0.587 G + 0.114 B, rounded) and 1 bit black below
// half grey.
struct BuildColour {
  // Of the four samples, the alpha reaches a buffer only in the bgra8 layout; the other layouts
  // have no room for it, and the test then expects 255 in its place.
  uint8_t r, g, b, a;
  // The value an 8-bit image must hold, worked out by hand: (200, 120, 40) gives 59.8 + 70.44 +
  // 4.56 = 134.8, so 135.
  uint8_t grey;
  // The value expected in a 1-bit image, where black is a set bit.
  bool black;
};

// The three pure colours have clearly different greys (76, 150, 29), so swapped channels show up
// in the grey images too, not just in the colour ones.
const BuildColour kBuildColours[] = {
    {0, 0, 0, 255, 0, true},
    {255, 255, 255, 255, 255, false},
    {127, 127, 127, 255, 127, true},
    {128, 128, 128, 255, 128, false},
    {255, 0, 0, 255, 76, true},
    {0, 255, 0, 255, 150, false},
    {0, 0, 255, 255, 29, true},
    {200, 120, 40, 128, 135, false},  // half transparent
    // On either side of half grey: 127.499 and 127.5 before rounding.
    {137, 128, 100, 255, 127, true},
    {22, 206, 0, 255, 128, false},
};

const char* build_layout_name(BufferLayout layout) {
  switch (layout) {
    case BufferLayout::bilevel:
      return "bilevel";
    case BufferLayout::grey8:
      return "grey8";
    case BufferLayout::rgb8:
      return "rgb8";
    case BufferLayout::bgra8:
      return "bgra8";
  }
  // Reached only by a value outside the four enumerators; the name serves the failure trace and
  // nothing else.
  return "?";
}

// The colours a layout can hold: all of them in colour, the greys in grey,
// black and white in 1 bit.
std::vector<BuildColour> build_colours_of(BufferLayout layout) {
  std::vector<BuildColour> out;
  for (const BuildColour& c : kBuildColours) {
    // A translucent colour does not count as grey, even with equal channels, because a grey buffer
    // could not carry its alpha.
    const bool grey = c.r == c.g && c.g == c.b && c.a == 255;
    if (layout == BufferLayout::grey8 && !grey) continue;
    // Leaves two colours for bilevel, where grey8 keeps four (0, 255, 127, 128) and the colour
    // layouts all ten. Black and white pass every filter, so the result is never empty and the
    // modulo in the test has a divisor.
    if (layout == BufferLayout::bilevel && !(grey && (c.r == 0 || c.r == 255))) continue;
    out.push_back(c);
  }
  return out;
}

TEST(ImageBuild, EveryLayoutIntoEveryKindOfImage) {
  // 37 = 32 + 5 pixels, so a 1-bit row ends in a partly used byte and also runs into a second
  // 32-bit word.
  constexpr int32_t kWidth = 37, kHeight = 3;
  const BufferLayout layouts[] = {BufferLayout::bilevel, BufferLayout::grey8, BufferLayout::rgb8,
                                  BufferLayout::bgra8};
  const PixelFormat formats[] = {kFormat1bppIndexed, kFormat8bppIndexed, kFormat24bppRgb, kFormat32bppArgb};
  for (BufferLayout layout : layouts) {
    const std::vector<BuildColour> colours = build_colours_of(layout);
    // Each row starts three colours further on than the row above, so neighbouring rows differ and
    // a wrong stride shows. Filling and checking both go through this lambda, which keeps buffer
    // and expectation in step.
    const auto colour_at = [&](int32_t x, int32_t y) -> const BuildColour& {
      return colours[static_cast<size_t>(x + 3 * y) % colours.size()];
    };
    // The rows, then 5 bytes of padding that must not show.
    const size_t row_bytes = layout == BufferLayout::bilevel ? (kWidth + 7) / 8
                             : layout == BufferLayout::grey8 ? kWidth
                             : layout == BufferLayout::rgb8  ? 3 * kWidth
                                                             : 4 * kWidth;
    // For 37 pixels the strides are 10, 42, 116 and 153 bytes. The last is odd, so the rows of
    // 32-bit pixels do not all begin on a 4-byte boundary.
    const size_t stride = row_bytes + 5;
    std::vector<uint8_t> buffer(stride * kHeight, 0xA5);
    for (int32_t y = 0; y < kHeight; ++y) {
      uint8_t* row = buffer.data() + stride * static_cast<size_t>(y);
      // The bits are ORed in below, so the 0xA5 filler has to go first; the other layouts
      // overwrite every byte of their pixels.
      if (layout == BufferLayout::bilevel) std::fill(row, row + row_bytes, 0);
      for (int32_t x = 0; x < kWidth; ++x) {
        const BuildColour& c = colour_at(x, y);
        switch (layout) {
          case BufferLayout::bilevel:
            // The leftmost pixel is the highest bit: x = 10 is bit 0x20 of byte 1.
            if (c.black) row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
            break;
          case BufferLayout::grey8:
            // One channel is enough, as build_colours_of lets only equal channels through for this
            // layout.
            row[x] = c.r;
            break;
          case BufferLayout::rgb8:
            row[3 * x] = c.r, row[3 * x + 1] = c.g, row[3 * x + 2] = c.b;
            break;
          case BufferLayout::bgra8:
            row[4 * x] = c.b, row[4 * x + 1] = c.g, row[4 * x + 2] = c.r, row[4 * x + 3] = c.a;
            break;
        }
      }
    }
    for (PixelFormat format : formats) {
      SCOPED_TRACE(std::string(build_layout_name(layout)) + " into format " + std::to_string(format));
      std::unique_ptr<Image> image;
      // An assertion, because the lines below dereference the image. The two resolutions differ so
      // that exchanging them would be noticed.
      ASSERT_EQ(image_from_buffer(buffer.data(), stride, kWidth, kHeight, layout, format, 300, 200, image),
                kStatusOk);
      ASSERT_EQ(image->width(), kWidth);
      ASSERT_EQ(image->height(), kHeight);
      EXPECT_EQ(image->pixel_format(), format);
      EXPECT_EQ(image->xres(), 300);
      EXPECT_EQ(image->yres(), 200);
      int32_t wrong = 0;
      for (int32_t y = 0; y < kHeight; ++y) {
        for (int32_t x = 0; x < kWidth; ++x) {
          const BuildColour& c = colour_at(x, y);
          l_uint32 value = 0;
          // Gives the bit, the grey byte or the whole 32-bit word, depending on the depth; the
          // expected value below is built in the same form.
          pixGetPixel(image->pix(), x, y, &value);
          uint32_t expected = 0;
          if (format == kFormat1bppIndexed) {
            expected = c.black ? 1 : 0;
          } else if (format == kFormat8bppIndexed) {
            expected = c.grey;
          } else {
            // Alpha survives only from bgra8 into the 32-bit format. The half transparent colour
            // is expected as 0xC8782880 there and as 0xC87828FF in the other colour cases.
            const uint32_t alpha = format == kFormat32bppArgb && layout == BufferLayout::bgra8 ? c.a : 255;
            expected = (uint32_t{c.r} << 24) | (uint32_t{c.g} << 16) | (uint32_t{c.b} << 8) | alpha;
          }
          // The count goes up only on a mismatch, and all mismatches are counted, but just the
          // first five are printed.
          if (value != expected && ++wrong <= 5)
            ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << std::hex << value << ", expected "
                          << expected;
        }
      }
      EXPECT_EQ(wrong, 0);
    }
  }
}

TEST(ImageBuild, RefusesBadSizesAndFormats) {
  // Sixteen bytes are more than the single 4-byte pixel needs, so each call below has just one
  // thing wrong with it.
  const uint8_t pixels[16] = {};
  std::unique_ptr<Image> image;
  EXPECT_EQ(image_from_buffer(pixels, 4, 0, 1, BufferLayout::bgra8, kFormat24bppRgb, 72, 72, image),
            kStatusInvalidParameter);
  EXPECT_EQ(image_from_buffer(nullptr, 4, 1, 1, BufferLayout::bgra8, kFormat24bppRgb, 72, 72, image),
            kStatusInvalidParameter);
  EXPECT_EQ(image_from_buffer(pixels, 4, 1, 1, BufferLayout::bgra8, 12345, 72, 72, image), kStatusInvalidParameter);
  // None of the refused calls may leave an image behind.
  EXPECT_EQ(image, nullptr);
}

}  // namespace
