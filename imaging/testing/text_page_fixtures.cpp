// The text pages of the fixtures (see text_page_fixtures_test_util.h).
#include <cairo.h>

#include <cctype>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "imaging/testing/cairo_font_internal.h"
#include "imaging/testing/text_page_fixtures_test_util.h"
#include "platform/image/image_build.h"
#include "platform/image/image_samples.h"
#include "platform/text/text_convert.h"

namespace vx::test {

namespace {

// A grid of cells turned clockwise by quarter turns.
template <class Cell>
std::vector<Cell> turned_grid(const std::vector<Cell>& cells, int32_t width, int32_t height, int32_t quarters,
                              int32_t& out_width, int32_t& out_height) {
  // An odd number of quarter turns swaps the sides. Both are set before the loop because out_width
  // is the row length used for every target index.
  out_width = quarters % 2 ? height : width;
  out_height = quarters % 2 ? width : height;
  std::vector<Cell> out(cells.size());
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      int32_t nx = x, ny = y;
      // Maps a source cell to its place after the turn. For a grid 3 wide and 2 high and one
      // quarter, the top left cell (0, 0) goes to nx = 2 - 1 - 0 = 1, ny = 0, the top right of the
      // 2 by 3 result. Zero quarters keep the position.
      switch (quarters) {
        case 1:
          nx = height - 1 - y;
          ny = x;
          break;
        case 2:
          nx = width - 1 - x;
          ny = height - 1 - y;
          break;
        case 3:
          nx = y;
          ny = width - 1 - x;
          break;
      }
      out[static_cast<size_t>(ny) * out_width + nx] = cells[static_cast<size_t>(y) * width + x];
    }
  return out;
}

// One pixel as a single cell, so that turned_grid moves its three channels together.
struct Rgb {
  uint8_t r = 255, g = 255, b = 255;
};

}  // namespace

// Built on the first call and kept for the life of the program, so the reference stays valid for
// callers.
const std::vector<std::string>& text_page_lines() {
  static const std::vector<std::string> lines = {
      "The quick brown fox jumps over the lazy dog.",   "Invoice 4711 of March 12 for the delivery.",
      "Please transfer the amount within thirty days.", "Orders placed before noon are shipped today.",
      "Customer number 80315, reference ZX-2209.",      "Questions? Call our office on working days."};
  return lines;
}

// The same lines are drawn twice, once as bare glyph coverage and once as the visible page, then
// both pixel grids get the same turn. That keeps the ink map aligned with the image pixel for
// pixel, whatever the colours or shading. Throws invalid_argument for any other turn and
// runtime_error when the image cannot be built.
TextPage make_text_page(const TextPageSpec& spec) {
  if (spec.turned % 90 != 0 || spec.turned < 0 || spec.turned > 270)
    throw std::invalid_argument("text page: turned must be 0, 90, 180 or 270");
  // Rounded to whole pixels: 6 inches at 150 dpi give 900.
  const int32_t width = static_cast<int32_t>(std::lround(spec.width_inches * spec.dpi));
  const int32_t height = static_cast<int32_t>(std::lround(spec.height_inches * spec.dpi));
  const std::vector<std::string>& lines = spec.lines.empty() ? text_page_lines() : spec.lines;

  // The glyphs' coverage alone, then the page.
  cairo_surface_t* coverage = cairo_image_surface_create(CAIRO_FORMAT_A8, width, height);
  cairo_surface_t* page = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  cairo_font_face_t* font = liberation_sans();
  // A point is 1/72 inch, so 12 points at 150 dpi are 25 pixels.
  const double size = spec.font_points * spec.dpi / 72;
  // Both surfaces take the same font, size and positions; a difference between the two passes
  // would shift the ink map against the page.
  for (cairo_surface_t* surface : {coverage, page}) {
    cairo_t* cr = cairo_create(surface);
    if (surface == page) {
      if (spec.shaded) {
        cairo_pattern_t* shade = cairo_pattern_create_linear(0, 0, width, height);
        cairo_pattern_add_color_stop_rgb(shade, 0, 250 / 255.0, 247 / 255.0, 235 / 255.0);
        cairo_pattern_add_color_stop_rgb(shade, 1, 175 / 255.0, 185 / 255.0, 205 / 255.0);
        cairo_set_source(cr, shade);
        cairo_paint(cr);
        // The context holds its own reference to the pattern, so this drops only the local one.
        cairo_pattern_destroy(shade);
        // The text colour replaces the shade as the source, so it has to come after the background
        // is painted.
        cairo_set_source_rgb(cr, 30 / 255.0, 30 / 255.0, 90 / 255.0);
      } else {
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        cairo_set_source_rgb(cr, 0, 0, 0);
      }
    } else {
      // An A8 surface keeps alpha alone and starts at 0, so what no glyph touches stays 0 and
      // needs no background.
      cairo_set_source_rgba(cr, 0, 0, 0, 1);
    }
    cairo_set_font_face(cr, font);
    cairo_set_font_size(cr, size);
    for (size_t i = 0; i < lines.size(); ++i) {
      // The point is the start of the baseline. At 150 dpi and 12 points, x is 60 and the
      // baselines lie at 75, 112.5, 150 and so on. Nothing wraps or clips to the margins: a line
      // too long for the page runs off its edge.
      cairo_move_to(cr, 0.4 * spec.dpi, 0.5 * spec.dpi + static_cast<double>(i) * size * 1.5);
      cairo_show_text(cr, lines[i].c_str());
    }
    cairo_destroy(cr);
    // Cairo requires a flush before the pixel memory is read directly, as happens below.
    cairo_surface_flush(surface);
  }
  cairo_font_face_destroy(font);

  std::vector<Rgb> pixels(static_cast<size_t>(width) * height);
  std::vector<Ink> ink(pixels.size());
  const uint8_t* rgb = cairo_image_surface_get_data(page);
  const uint8_t* alpha = cairo_image_surface_get_data(coverage);
  // Cairo pads rows, so the stride can exceed the pixel bytes and differs between the two formats;
  // each buffer is indexed with its own.
  const int page_stride = cairo_image_surface_get_stride(page), alpha_stride = cairo_image_surface_get_stride(coverage);
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      // RGB24: one native 32-bit word xRGB a pixel.
      uint32_t word = 0;
      // Copying into a native word lets the shifts below pick the channels alike on either byte
      // order.
      std::memcpy(&word, rgb + static_cast<size_t>(y) * page_stride + 4 * x, 4);
      const size_t i = static_cast<size_t>(y) * width + x;
      // The casts keep the low eight bits, which drops the unused top byte of the word.
      pixels[i] = Rgb{static_cast<uint8_t>(word >> 16), static_cast<uint8_t>(word >> 8), static_cast<uint8_t>(word)};
      const uint8_t a = alpha[static_cast<size_t>(y) * alpha_stride + x];
      // 192 is three quarters of 256: coverage 191 is still edge, 192 is text, and a single step
      // above 0 is already edge.
      ink[i] = a == 0 ? Ink::background : a >= 192 ? Ink::text : Ink::edge;
    }
  cairo_surface_destroy(page);
  cairo_surface_destroy(coverage);

  TextPage out;
  const int32_t quarters = spec.turned / 90;
  // Both calls get the unturned size and write the same turned size into out.
  std::vector<Rgb> turned = turned_grid(pixels, width, height, quarters, out.width, out.height);
  out.ink = turned_grid(ink, width, height, quarters, out.width, out.height);
  std::vector<uint8_t> bytes(3 * turned.size());
  for (size_t i = 0; i < turned.size(); ++i) {
    bytes[3 * i] = turned[i].r;
    bytes[3 * i + 1] = turned[i].g;
    bytes[3 * i + 2] = turned[i].b;
  }
  // The buffer is packed without row padding, hence the stride of three bytes a pixel. One dpi
  // serves both axes, so a quarter turn leaves the resolution unchanged.
  if (vx::image::image_from_buffer(bytes.data(), 3 * static_cast<size_t>(out.width), out.width, out.height,
                                   vx::image::BufferLayout::rgb8, vx::image::kFormat24bppRgb, spec.dpi, spec.dpi,
                                   out.image) != vx::image::kStatusOk)
    throw std::runtime_error("text page: image not made");
  return out;
}

// Unpacks the bilevel samples to one byte a pixel, taking each bit as it stands. A failed
// conversion also gives the empty vector.
std::vector<uint8_t> black_pixels(const vx::image::Image& image) {
  std::string samples, palette;
  if (image.bit_depth() != 1 ||
      vx::image::image_samples(image, vx::image::SampleLayout::bilevel, samples, palette) != vx::image::kStatusOk)
    return {};
  // Rows start on whole bytes: a width of 10 takes 2 bytes.
  const size_t row = (static_cast<size_t>(image.width()) + 7) / 8;
  std::vector<uint8_t> black(static_cast<size_t>(image.width()) * image.height());
  // The leftmost pixel is the highest bit: x = 10 reads byte 1 of its row, shifted right by 5.
  for (int32_t y = 0; y < image.height(); ++y)
    for (int32_t x = 0; x < image.width(); ++x)
      black[static_cast<size_t>(y) * image.width() + x] =
          (static_cast<uint8_t>(samples[y * row + x / 8]) >> (7 - x % 8)) & 1;
  return black;
}

std::set<std::string> words_of(const std::string& text) {
  std::set<std::string> words;
  std::string word;
  // Runs one step past the end with a space in place of a character, so that a word ending the
  // text is stored too.
  for (size_t i = 0; i <= text.size(); ++i) {
    const unsigned char c = i < text.size() ? static_cast<unsigned char>(text[i]) : ' ';
    // The character is held as unsigned char because isalnum and tolower are undefined for other
    // negative values.
    if (std::isalnum(c)) {
      word += static_cast<char>(std::tolower(c));
      continue;
    }
    // "ZX-2209" splits at the hyphen: "zx" is too short and dropped, "2209" is kept. Duplicates
    // merge in the set.
    if (word.size() >= 3) words.insert(word);
    word.clear();
  }
  return words;
}

std::set<std::string> words_of(const std::u16string& text) { return words_of(vx::utf16_to_utf8(text)); }

}  // namespace vx::test
