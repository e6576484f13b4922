// The luminance of an area: values of colour, grey, 1-bit and alpha images
// at the right places, the areas that are refused or empty, and a JPEG whose
// pixels are decoded only when an area is read.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/image/image_build.h"
#include "platform/image/image_io.h"
#include "platform/image/image_pixel_array.h"
#include "platform/image/image_test_util.h"

namespace {

using namespace vx::image;
using namespace vx::image::test;

// Small images with known pixels go through luminance_area and are compared byte by byte, so both
// the weighting and the position of the area are checked. Later tests cover refused and empty
// areas, then an image read from JPEG bytes. The output vector often starts with leftover values,
// which would show if a call failed to clear it.
TEST(LuminanceArea, EachPixelOfTheAreaGivesItsLuminanceRowByRow) {
  // 3 x 2 colour: red, green, blue / white, black, grey 100.
  const auto colour = image_from_rows({255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255, 0, 0, 0, 100, 100, 100}, 3, 2,
                                      BufferLayout::rgb8, kFormat24bppRgb, 300, 300);
  // 0.299 R + 0.587 G + 0.114 B, rounded.
  struct Case {
    const char* what;
    // A reference, so the images created below have to outlive the table of cases.
    const Image& image;
    int32_t left, top, width, height;
    std::vector<uint8_t> expected;
  };
  // Each row is one byte with its first pixel in the top bit: 0xA0 starts with bits 1, 0, 1,
  // expected as 0, 255, 0, so a set bit is black.
  const auto bilevel = image_from_rows({0xA0, 0x40}, 3, 2, BufferLayout::bilevel, kFormat1bppIndexed, 300, 300);
  const auto grey = image_from_rows({10, 20, 30, 40, 50, 60}, 3, 2, BufferLayout::grey8, kFormat8bppIndexed, 300, 300);
  // Half-transparent black over white: 128 or 127 by rounding.
  const auto alpha =
      image_from_rows({0, 0, 0, 128, 0, 0, 0, 255}, 2, 1, BufferLayout::bgra8, kFormat32bppArgb, 300, 300);
  // Pure red gives 0.299 * 255 = 76.2, green 149.7 and blue 29.1, hence 76, 150 and 29.
  const Case cases[] = {
      {"whole colour image", *colour, 0, 0, 3, 2, {76, 150, 29, 255, 0, 100}},
      {"colour area", *colour, 1, 1, 2, 1, {0, 100}},
      {"1 bit: black 0, white 255", *bilevel, 0, 0, 3, 2, {0, 255, 0, 255, 0, 255}},
      {"grey column", *grey, 2, 0, 1, 2, {30, 60}},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = {1, 2, 3};
    ASSERT_EQ(luminance_area(c.image, c.left, c.top, c.width, c.height, bytes), kStatusOk) << c.what;
    EXPECT_EQ(bytes, c.expected) << c.what;
  }
  std::vector<uint8_t> bytes;
  ASSERT_EQ(luminance_area(*alpha, 0, 0, 2, 1, bytes), kStatusOk);
  ASSERT_EQ(bytes.size(), 2u);
  // The margin of 1 accepts both 127 and 128.
  EXPECT_NEAR(bytes[0], 127.5, 1) << "alpha composed over white";
  EXPECT_EQ(bytes[1], 0);
}

TEST(LuminanceArea, AreasOutsideTheImageAreRefusedEmptyOnesGiveNothing) {
  const auto image =
      image_from_rows(std::vector<uint8_t>(20 * 10, 7), 20, 10, BufferLayout::grey8, kFormat8bppIndexed, 300, 300);
  struct Case {
    int32_t left, top, width, height;
    GdPictureStatus status;
  } cases[] = {
      {0, 0, 0, 5, kStatusOk},
      {5, 5, 5, 0, kStatusOk},
      {20, 10, 0, 0, kStatusOk},
      {-1, 0, 5, 5, kStatusInvalidParameter},
      {0, -1, 5, 5, kStatusInvalidParameter},
      {0, 0, -1, 5, kStatusInvalidParameter},
      {0, 0, 5, -1, kStatusInvalidParameter},
      {16, 0, 5, 5, kStatusInvalidParameter},
      {0, 6, 5, 5, kStatusInvalidParameter},
      {21, 0, 0, 5, kStatusInvalidParameter},
      {1, 1, INT32_MAX, 1, kStatusInvalidParameter},
      {1, 1, 1, INT32_MAX, kStatusInvalidParameter},
  };
  // The refused areas include near misses: left 16 with width 5 ends at 21 on an image 20 wide.
  // With INT32_MAX, left + width would overflow, so those cases need the bounds check to work
  // without that sum.
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = {9};
    EXPECT_EQ(luminance_area(*image, c.left, c.top, c.width, c.height, bytes), c.status)
        << c.left << "," << c.top << " " << c.width << "x" << c.height;
    // Holds for accepted and refused cases alike: the 9 put in beforehand must be gone.
    EXPECT_TRUE(bytes.empty());
  }
}

TEST(LuminanceArea, AJpegIsDecodedWhenItsAreaIsRead) {
  const auto source =
      image_from_rows(std::vector<uint8_t>(16 * 16, 200), 16, 16, BufferLayout::grey8, kFormat8bppIndexed, 300, 300);
  std::string jpeg;
  ASSERT_EQ(encode_image(*source, FileKind::jpeg, {}, jpeg), kStatusOk);
  std::unique_ptr<Image> image;
  ASSERT_EQ(read_image_bytes(jpeg, image), kStatusOk);
  std::vector<uint8_t> bytes;
  // No decode is requested before this call. The area from 4 to 11 in both directions touches all
  // four 8 x 8 blocks of the picture.
  ASSERT_EQ(luminance_area(*image, 4, 4, 8, 8, bytes), kStatusOk);
  ASSERT_EQ(bytes.size(), 64u);
  // JPEG is lossy, so values within 3 of the source are accepted.
  for (uint8_t value : bytes) EXPECT_NEAR(value, 200, 3);
}

}  // namespace
