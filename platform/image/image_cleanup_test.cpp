// Page clean-up and mark reading: properties of the results (what is gone,
// what stays, where the page is cut), not the SDK's exact pixels.
#include "platform/image/image_cleanup.h"

#include <gtest/gtest.h>
#include <leptonica/allheaders.h>

#include <memory>
#include <vector>

namespace {

using namespace vx::image;

// A white 1-bit page.
std::unique_ptr<Image> cleanup_page(int32_t width, int32_t height) {
  PageState page;
  // pixCreate clears the pixels, and a clear bit is white at this depth.
  page.pix.reset(pixCreate(width, height, 1));
  page.format = kFormat1bppIndexed;
  page.xres = page.yres = 300;
  return std::make_unique<Image>(std::move(page));
}

// A white 24-bit page.
std::unique_ptr<Image> cleanup_colour_page(int32_t width, int32_t height) {
  PageState page;
  page.pix.reset(pixCreate(width, height, 32));
  // At 32 bits cleared pixels would be black, so all bits are set to get white.
  pixSetAll(page.pix.get());
  page.format = kFormat24bppRgb;
  return std::make_unique<Image>(std::move(page));
}

void cleanup_fill(Image& image, int32_t x, int32_t y, int32_t w, int32_t h) {
  // Sets all bits in the rectangle, which is black on the 1-bit pages these tests use it on.
  pixRasterop(image.pix_for_change(), x, y, w, h, PIX_SET, nullptr, 0, 0);
}

int32_t cleanup_black(const Image& image, int32_t x, int32_t y, int32_t w, int32_t h) {
  // The count works on 1-bit pages only. Box coordinates refer to the image as it is now, so after
  // a crop they start at the new corner.
  Box* box = boxCreate(x, y, w, h);
  l_int32 count = 0;
  pixCountPixelsInRect(image.pix(), box, &count, nullptr);
  boxDestroy(&box);
  return count;
}

int32_t cleanup_black(const Image& image) { return cleanup_black(image, 0, 0, image.width(), image.height()); }

TEST(ImageCleanup, CropTakesOnlyAreasWhollyInsideTheImage) {
  struct Case {
    int32_t left, top, width, height;
    GdPictureStatus status;
  };
  // The refused areas include one column too many (60 + 41 = 101) and one row too many (75 + 6 =
  // 81). In the last, left plus width exceeds the 32-bit range and must not wrap round to an
  // accepted value.
  const Case cases[] = {
      {10, 20, 50, 30, kStatusOk},           {0, 0, 100, 80, kStatusOk},
      {60, 0, 41, 10, kStatusInvalidParameter}, {-1, 0, 10, 10, kStatusInvalidParameter},
      {0, 75, 10, 6, kStatusInvalidParameter},  {5, 5, 0, 10, kStatusInvalidParameter},
      {5, 5, 10, -3, kStatusInvalidParameter},  {2147483000, 0, 2000, 10, kStatusInvalidParameter},
  };
  for (const Case& c : cases) {
    // A fresh page for each case, because a successful crop changes the image.
    auto image = cleanup_page(100, 80);
    cleanup_fill(*image, 10, 20, 1, 1);  // the area's top-left pixel
    EXPECT_EQ(crop_image(*image, c.left, c.top, c.width, c.height), c.status) << c.left << "," << c.top;
    if (c.status == kStatusOk) {
      EXPECT_EQ(image->width(), c.width);
      EXPECT_EQ(image->height(), c.height);
      EXPECT_EQ(image->xres(), 300);
    } else {
      // A refused crop must leave the page as it was.
      EXPECT_EQ(image->width(), 100);
    }
  }
  auto cut = cleanup_page(100, 80);
  cleanup_fill(*cut, 10, 20, 1, 1);
  ASSERT_EQ(crop_image(*cut, 10, 20, 50, 30), kStatusOk);
  // The pixel set at (10, 20) has to arrive at (0, 0), which proves the offset and not just the
  // size.
  EXPECT_EQ(cleanup_black(*cut, 0, 0, 1, 1), 1);
}

TEST(ImageCleanup, DespeckleRemovesSmallSpecksAndKeepsFullStops) {
  auto page = cleanup_page(200, 100);
  cleanup_fill(*page, 10, 10, 1, 1);   // 1 pixel
  cleanup_fill(*page, 30, 10, 3, 1);   // 3
  cleanup_fill(*page, 50, 10, 1, 5);   // 5
  cleanup_fill(*page, 70, 10, 2, 2);   // two diagonal neighbours join 8-connected: 4 + 4 = 8
  cleanup_fill(*page, 72, 12, 2, 2);
  cleanup_fill(*page, 100, 10, 6, 1);  // 6
  cleanup_fill(*page, 150, 50, 5, 5);  // a full stop of 10 points at 300 dpi is about 5 x 5
  // The limit is inclusive: the speck of exactly 5 pixels goes and the run of 6 stays.
  ASSERT_EQ(despeckle_bitonal(*page, 5), kStatusOk);
  // This strip holds the specks of 1, 3 and 5 pixels and nothing else.
  EXPECT_EQ(cleanup_black(*page, 0, 0, 60, 100), 0);
  // Both squares survive only as one component of 8; taken singly, each has 4 pixels and would
  // fall under the limit.
  EXPECT_EQ(cleanup_black(*page, 70, 10, 4, 4), 8);
  EXPECT_EQ(cleanup_black(*page, 100, 10, 6, 1), 6);
  EXPECT_EQ(cleanup_black(*page, 150, 50, 5, 5), 25);
  EXPECT_EQ(despeckle_bitonal(*cleanup_colour_page(10, 10), 5), kStatusUnsupportedPixelFormat);
}

TEST(ImageCleanup, NegativeMeansMoreThanHalfBlackAndInvertingTurnsIt) {
  struct Case {
    int32_t black_rows;  // of 10
    bool negative;
  };
  // Five of ten rows is the boundary: exactly half does not count as negative.
  for (const Case c : {Case{0, false}, Case{5, false}, Case{6, true}, Case{10, true}}) {
    auto page = cleanup_page(20, 10);
    if (c.black_rows) cleanup_fill(*page, 0, 0, 20, c.black_rows);
    EXPECT_EQ(is_negative(*page), c.negative) << c.black_rows;
    ASSERT_EQ(negate_image(*page), kStatusOk);
    // Inversion swaps the two counts: 6 black rows of 20 pixels leave 80 black pixels.
    EXPECT_EQ(cleanup_black(*page), 20 * (10 - c.black_rows));
  }
  EXPECT_FALSE(is_negative(*cleanup_colour_page(4, 4)));
}

TEST(ImageCleanup, DilationGrowsByTheCrossOrTheSquare) {
  struct Case {
    int32_t kernel;  // 0: the cross
    int32_t black;
  };
  // The expected counts are the areas grown from one pixel: 5 for the cross and (2 * kernel + 1)
  // squared for the squares, 9 and 25.
  for (const Case c : {Case{0, 5}, Case{1, 9}, Case{2, 25}}) {
    // The pixel sits in the middle with 10 free pixels on every side, so no growth is cut off at
    // an edge.
    auto page = cleanup_page(21, 21);
    cleanup_fill(*page, 10, 10, 1, 1);
    ASSERT_EQ(c.kernel ? dilate_bitonal_square(*page, c.kernel) : dilate_bitonal_cross(*page), kStatusOk);
    EXPECT_EQ(cleanup_black(*page), c.black) << c.kernel;
    EXPECT_EQ(cleanup_black(*page, 10, 10, 1, 1), 1);
  }
  auto page = cleanup_page(5, 5);
  EXPECT_EQ(dilate_bitonal_square(*page, 0), kStatusInvalidParameter);
  EXPECT_EQ(dilate_bitonal_cross(*cleanup_colour_page(5, 5)), kStatusUnsupportedPixelFormat);
}

TEST(ImageCleanup, LineRemovalTakesLinesAndKeepsStrokesOutsideThem) {
  // One table per orientation: the long line, a stroke crossing it, and a
  // run shorter than the shortest line (50 pixels) that stays.
  for (const int32_t orientation : {1, 2}) {
    const bool horizontal = orientation == 1;
    // The page is turned with the orientation, so the lines always run along the side of 1000
    // pixels and the shortest line is 50 in both rounds.
    auto page = horizontal ? cleanup_page(1000, 600) : cleanup_page(600, 1000);
    // Takes positions along and across the line and swaps them for the vertical round, so that one
    // set of numbers serves both.
    const auto fill = [&](int32_t along, int32_t across, int32_t length, int32_t thickness) {
      if (horizontal)
        cleanup_fill(*page, along, across, length, thickness);
      else
        cleanup_fill(*page, across, along, thickness, length);
    };
    const auto black = [&](int32_t along, int32_t across, int32_t length, int32_t thickness) {
      return horizontal ? cleanup_black(*page, along, across, length, thickness)
                        : cleanup_black(*page, across, along, thickness, length);
    };
    fill(100, 300, 800, 3);  // the line
    fill(500, 250, 4, 100);  // a stroke across it
    fill(100, 100, 45, 3);   // too short for a line
    ASSERT_EQ(remove_lines(*page, orientation), kStatusOk);
    // The crossing itself must be empty as well, since its pixels belong to the line.
    EXPECT_EQ(black(100, 300, 800, 3), 0) << orientation;
    EXPECT_EQ(black(500, 250, 4, 50), 200) << orientation;
    EXPECT_EQ(black(500, 303, 4, 47), 188) << orientation;
    EXPECT_EQ(black(100, 100, 45, 3), 135) << orientation;
  }
  // The page is also too small to hold any line, which alone would return success, so this shows
  // that the orientation is checked first.
  EXPECT_EQ(remove_lines(*cleanup_page(10, 10), 3), kStatusInvalidParameter);
}

TEST(ImageCleanup, BlackBordersAreCutAway) {
  auto page = cleanup_page(400, 300);
  cleanup_fill(*page, 0, 0, 20, 300);   // left border
  cleanup_fill(*page, 0, 0, 400, 15);   // top border
  cleanup_fill(*page, 380, 0, 20, 300); // right border
  cleanup_fill(*page, 150, 100, 60, 10);  // text
  ASSERT_EQ(crop_black_borders(*page), kStatusOk);
  // 400 less 20 on either side, and below 300 less the 15 at the top.
  EXPECT_EQ(page->width(), 360);
  EXPECT_EQ(page->height(), 285);
  // Exactly the text, 60 x 10 pixels: no border pixel is left and no text is lost.
  EXPECT_EQ(cleanup_black(*page), 600);

  auto clean = cleanup_page(100, 100);
  // It touches the edge and so counts as a border component, but covers only 10 of the 100 pixels
  // in its rows and columns, well below half.
  cleanup_fill(*clean, 0, 40, 10, 10);  // a mark at the edge, not a border
  ASSERT_EQ(crop_black_borders(*clean), kStatusOk);
  EXPECT_EQ(clean->width(), 100);
  EXPECT_EQ(clean->height(), 100);
}

TEST(ImageCleanup, SwapColorReplacesColoursWithinTheThreshold) {
  struct Case {
    uint8_t r, g, b;
    bool swapped;
  };
  // From (200, 30, 30) with 10 percent: each channel within 25 of it.
  const Case cases[] = {{200, 30, 30, true},  {225, 55, 5, true},   {226, 30, 30, false},
                        {200, 30, 56, false}, {0, 0, 0, false},     {175, 5, 55, true}};
  auto image = cleanup_colour_page(static_cast<int32_t>(std::size(cases)), 1);
  for (size_t i = 0; i < std::size(cases); ++i) {
    l_uint32 pixel = 0;
    composeRGBPixel(cases[i].r, cases[i].g, cases[i].b, &pixel);
    pixSetPixel(image->pix_for_change(), static_cast<l_int32>(i), 0, pixel);
  }
  // 0xFFC81E1E is (200, 30, 30) with full alpha. Ten percent of 255 is 25.5, rounded down to 25.
  ASSERT_EQ(swap_color(*image, 0xFFC81E1Eu, 0xFFFFFFFFu, 10), kStatusOk);
  for (size_t i = 0; i < std::size(cases); ++i) {
    l_uint32 pixel = 0;
    pixGetPixel(image->pix(), static_cast<l_int32>(i), 0, &pixel);
    l_int32 r = 0, g = 0, b = 0;
    extractRGBValues(pixel, &r, &g, &b);
    // None of the source colours is white, so a white pixel can only come from the swap.
    EXPECT_EQ(r == 255 && g == 255 && b == 255, cases[i].swapped) << i;
  }
  EXPECT_EQ(swap_color(*cleanup_page(4, 4), 0, 0, 10), kStatusUnsupportedPixelFormat);
  EXPECT_EQ(swap_color(*image, 0, 0, 101), kStatusInvalidParameter);
}

TEST(ImageCleanup, MarksAreReadByTheShareOfBlackInsideTheFrame) {
  // A row of 100 x 100 boxes with a printed frame of 4 pixels: empty,
  // filled, a thin cross, a filled disc.
  auto form = cleanup_page(500, 120);
  // The boxes start at 0, 120, 240 and 360. The gap of 20 pixels keeps each reading clear of its
  // neighbour's frame.
  for (int32_t box = 0; box < 4; ++box) {
    const int32_t x = box * 120;
    cleanup_fill(*form, x, 0, 100, 4);
    cleanup_fill(*form, x, 96, 100, 4);
    cleanup_fill(*form, x, 0, 4, 100);
    cleanup_fill(*form, x + 96, 0, 4, 100);
  }
  // The 10 pixel band hides the frame and leaves 80 x 80. This square fills 4900 of those 6400
  // pixels, a share of 0.77.
  cleanup_fill(*form, 120 + 15, 15, 70, 70);
  // The two bars make 240 + 240 - 9 = 471 pixels, a share of 0.074. That lies between the
  // thresholds 0.05 and 0.35, so the sensitivity alone decides about this box.
  cleanup_fill(*form, 240 + 10, 49, 80, 3);
  cleanup_fill(*form, 240 + 49, 10, 3, 80);
  for (int32_t y = 0; y < 100; ++y)
    for (int32_t x = 0; x < 100; ++x)
      if ((x - 49.5) * (x - 49.5) + (y - 49.5) * (y - 49.5) <= 36 * 36) pixSetPixel(form->pix_for_change(), 360 + x, y, 1);

  struct Case {
    int32_t box;
    double sensitivity;
    bool oval;
    bool marked;
    int32_t min_confidence;
  };
  // The sensitivities -20 and 250 must read like 0 and 100, as they are clamped. The cross passes
  // the threshold at 100 only narrowly, hence the minimum confidence of 1.
  const Case cases[] = {
      {0, 50, false, false, 90}, {1, 50, false, true, 50}, {0, 50, true, false, 90}, {3, 50, true, true, 50},
      {2, 100, false, true, 1},  {2, 0, false, false, 50}, {2, -20, false, false, 50}, {2, 250, false, true, 1},
  };
  for (const Case& c : cases) {
    const MarkReading reading = read_mark(*form, c.box * 120, 0, 100, 100, c.sensitivity, c.oval);
    EXPECT_EQ(reading.marked, c.marked) << c.box << " " << c.sensitivity;
    EXPECT_GE(reading.confidence, c.min_confidence) << c.box << " " << c.sensitivity;
    EXPECT_LE(reading.confidence, 100);
  }
  // Clipped to the image; nothing left: not marked, confidence 0.
  EXPECT_TRUE(read_mark(*form, 120 + 15 - 1000, 15, 1070, 70, 50, false).marked);
  // Right of the page, without width, and wholly above and left of it.
  for (const auto& area : {std::vector<int32_t>{600, 0, 50, 50}, {0, 0, 0, 50}, {-100, -100, 50, 50}}) {
    const MarkReading empty = read_mark(*form, area[0], area[1], area[2], area[3], 50, false);
    EXPECT_FALSE(empty.marked);
    EXPECT_EQ(empty.confidence, 0);
  }
}

}  // namespace
