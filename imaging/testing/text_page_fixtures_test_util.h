// Text pages for the tests of binarisation, orientation, OCR and mixed
// raster content: lines of ordinary English drawn with cairo's image
// surface in Liberation Sans at a chosen size and resolution, black on
// white or dark blue on a shaded light background, turned by a quarter
// turn, with the known ink of every pixel. And the words of a recognised
// text for comparisons. Test-only.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/image/image.h"

namespace vx::test {

struct TextPageSpec {
  double width_inches = 6;
  double height_inches = 3;
  double dpi = 150;
  double font_points = 12;
  // Empty: text_page_lines().
  std::vector<std::string> lines;
  // The page as scanned: turned clockwise by 0, 90, 180 or 270 degrees.
  int32_t turned = 0;
  // Dark blue text (30, 30, 90) on a background shaded from (250, 247, 235)
  // at the top left to (175, 185, 205) at the bottom right, instead of
  // black on white.
  bool shaded = false;
};

// What a pixel of a text page shows.
enum class Ink : uint8_t {
  background = 0,  // no part of a glyph
  edge = 1,        // partly covered by a glyph
  text = 2,        // covered by a glyph for at least three quarters
};

struct TextPage {
  std::unique_ptr<vx::image::Image> image;  // 24-bit RGB at the described resolution
  int32_t width = 0;
  int32_t height = 0;
  std::vector<Ink> ink;  // row by row, as turned
  Ink at(int32_t x, int32_t y) const { return ink[static_cast<size_t>(y) * width + x]; }
};

TextPage make_text_page(const TextPageSpec& spec);

// Six lines of about 45 characters: letters, numbers and punctuation.
const std::vector<std::string>& text_page_lines();

// The pixels of a 1-bit image row by row, 1 for black (empty for an image
// of another depth).
std::vector<uint8_t> black_pixels(const vx::image::Image& image);

// The words of a text: runs of letters and digits of at least three
// characters, lower-cased (ASCII).
std::set<std::string> words_of(const std::string& text);
std::set<std::string> words_of(const std::u16string& text);

}  // namespace vx::test
