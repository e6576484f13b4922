// TIFF files for the tests, written with libtiff itself (not through the
// layer under test): pages of chosen size, depth, compression, resolution
// and layout, either byte order, the size tags as SHORT or LONG. Test-only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "imaging/testing/image_fixtures_test_util.h"

namespace vx::test {

struct TestTiffPage {
  // Size, depth (1, 8, 24, 32 with alpha), resolution and content.
  TestImageSpec image;
  uint16_t compression = 1;   // any libtiff writes: 1, 4, 5, 7, 8, 32773, ...
  bool tiled = false;         // 16 x 16 tiles instead of strips
  bool min_is_black = false;  // 1 bit: 0 is black
  bool palette = false;       // 8 bits: a colour map
};

struct TestTiffFile {
  bool big_endian = false;
  // ImageWidth and ImageLength as LONG (else SHORT, as libtiff writes them).
  bool long_size_tags = false;
  std::vector<TestTiffPage> pages;
};

void write_test_tiff(const std::string& path, const TestTiffFile& file);

// A file of `pages` pages so described (seeds 1, 2, ...), each compressed so.
TestTiffFile tiff_of_pages(int pages, const TestImageSpec& spec, uint16_t compression);

}  // namespace vx::test
