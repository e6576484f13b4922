// Colour rows read for the writers: every width around the four-pixel steps,
// with and without alpha, opaque rows and rows with one translucent pixel,
// composed over white or with the alpha dropped.
#include <gtest/gtest.h>

#include <leptonica/allheaders.h>

#include <string>
#include <vector>

#include "platform/image/codec_internal.h"

namespace {

using namespace vx::image;

uint8_t over_white(uint32_t value, uint32_t alpha) {
  return static_cast<uint8_t>((value * alpha + 255 * (255 - alpha) + 127) / 255);
}

TEST(CodecRows, ColourRowsKeepEveryPixelAndComposeOnlyTranslucentOnes) {
  for (uint32_t width = 1; width <= 13; ++width) {
    for (const bool alpha : {false, true}) {
      for (const bool compose : {false, true}) {
        // -1: every pixel opaque; else the one translucent pixel's place.
        for (int32_t translucent = -1; translucent < static_cast<int32_t>(width); ++translucent) {
          PageState page;
          ASSERT_EQ(codec::new_pix(width, 1, 32, alpha, page.pix), kStatusOk);
          page.format = alpha ? kFormat32bppArgb : kFormat32bppRgb;
          uint32_t* line = codec::pix_line(page.pix.get(), 0);
          std::vector<uint8_t> expected;
          for (uint32_t x = 0; x < width; ++x) {
            const uint32_t r = 17 * x + 3, g = 255 - 11 * x, b = 5 * x + 100;
            const uint32_t a = static_cast<int32_t>(x) == translucent ? 64 : 255;
            line[x] = r << 24 | g << 16 | b << 8 | a;
            const bool composed = alpha && compose && a != 255;
            for (const uint32_t v : {r, g, b}) expected.push_back(composed ? over_white(v, a) : static_cast<uint8_t>(v));
          }
          const codec::RowReader reader(page, codec::RowKind::rgb, compose);
          std::vector<uint8_t> row(codec::row_bytes(codec::RowKind::rgb, width) + 4, 0xEE);
          reader.read(0, row.data());
          EXPECT_EQ(std::vector<uint8_t>(row.begin(), row.begin() + 3 * width), expected)
              << "width " << width << " alpha " << alpha << " compose " << compose << " translucent " << translucent;
          EXPECT_EQ(row[3 * width], 0xEE) << "written past the row, width " << width;
        }
      }
    }
  }
}

}  // namespace
