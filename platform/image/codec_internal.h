// Inside the image layer: the readers and writers of each file kind, the
// cap checks every reader makes before it allocates, and the row
// conversions between leptonica's pixels and the byte rows the codec
// libraries take. Only the .cpp files of platform/image include it; each
// codec's library header stays in that codec's .cpp file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/image/image.h"
#include "platform/image/image_status.h"

namespace vx::image::codec {

// ---- caps and new pixels ------------------------------------------------------

// kStatusOk when an image of width x height at the leptonica depth (1, 8,
// 32) stays within the pixel and byte caps; 65 above them, 1 for an empty size.
GdPictureStatus check_size(uint64_t width, uint64_t height, int32_t depth);
// An image of zero pixels after check_size; status 3 when the allocation
// fails. Depth 32 gets three samples, or four with alpha.
GdPictureStatus new_pix(uint32_t width, uint32_t height, int32_t depth, bool alpha, PixPtr& pix);
// As new_pix with the pixels left unset, for a caller that writes every
// word of every line (a rendered page is tens of megabytes).
GdPictureStatus new_pix_unset(uint32_t width, uint32_t height, int32_t depth, bool alpha, PixPtr& pix);
// The resolution readers give when the file holds none.
constexpr double kDefaultResolution = 96;

// ---- rows ------------------------------------------------------------------------

uint32_t* pix_line(Pix* pix, uint32_t y);
uint32_t pix_width(Pix* pix);
uint32_t pix_height(Pix* pix);
int32_t pix_depth(Pix* pix);
// A row of byte-packed samples (1-bit rows most significant bit first, or
// 8-bit rows) into a leptonica line and back; count is the row's bytes.
void put_packed_row(uint32_t* line, const uint8_t* bytes, size_t count);
void get_packed_row(const uint32_t* line, uint8_t* bytes, size_t count);
// One pixel of a 32-bit leptonica image.
inline uint32_t rgba_word(uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
  return (r << 24) | (g << 16) | (b << 8) | a;
}

// The row layouts the writers take.
enum class RowKind {
  bilevel,  // 1 bit, most significant first, 1 = black
  grey,     // 8 bits
  rgb,      // 3 bytes R G B
  rgba,     // 4 bytes R G B A
};
// What a page is written as where a format has all four: 1 bit, grey for
// 8 bits without colours, rgba for 32 bits with alpha, rgb otherwise.
RowKind natural_row_kind(const PageState& page);
// Bytes of one row of that kind.
size_t row_bytes(RowKind kind, uint32_t width);

// Reads rows of any page as one row kind. A page with alpha read as rgb or
// grey is composed over white when compose_over_white is set (JPEG), else
// its alpha is dropped; a colour page read as grey takes the luminance.
class RowReader {
 public:
  RowReader(const PageState& page, RowKind kind, bool compose_over_white);
  void read(uint32_t y, uint8_t* out) const;

 private:
  Pix* pix_;
  RowKind kind_;
  int32_t depth_;
  bool has_alpha_;
  bool compose_;
  bool has_map_ = false;
  uint8_t map_[256][4] = {};
  mutable std::vector<uint8_t> packed_;
};

// True when an 8-bit page holds grey values only (no colour map, or a map
// of greys that is its own index: entry i is (i, i, i)).
bool is_plain_grey(const PageState& page);

// ---- readers (the first page or frame of the bytes) ---------------------------

GdPictureStatus read_jpeg(std::string_view bytes, PageState& page);
// A JPEG checked to its end (its data read as coefficients, so that a
// damaged or truncated file fails here as in read_jpeg) whose pixels are
// decoded from its kept bytes when they are first used: the page has the
// origin, format and resolution, and no pixels (Image decodes them).
GdPictureStatus read_jpeg_deferred(std::string_view bytes, PageState& page);
GdPictureStatus read_png(std::string_view bytes, PageState& page);
GdPictureStatus read_webp(std::string_view bytes, PageState& page);
GdPictureStatus read_jp2(std::string_view bytes, PageState& page);
GdPictureStatus read_tga(std::string_view bytes, PageState& page);
GdPictureStatus read_gif(std::string_view bytes, PageState& page);
GdPictureStatus read_bmp(std::string_view bytes, PageState& page);
GdPictureStatus read_pnm(std::string_view bytes, PageState& page);

// ---- writers (to bytes) ------------------------------------------------------------

GdPictureStatus write_jpeg(const PageState& page, int32_t quality, bool progressive, std::string& out);
GdPictureStatus write_png(const PageState& page, int32_t level, std::string& out);
GdPictureStatus write_webp(const PageState& page, float quality, int32_t method, std::string& out);
GdPictureStatus write_jp2(const PageState& page, float rate, std::string& out);
GdPictureStatus write_tga(const PageState& page, std::string& out);
GdPictureStatus write_gif(const PageState& page, std::string& out);
GdPictureStatus write_bmp(const PageState& page, std::string& out);

// The JPEG bytes of an origin with their JFIF density set to (xres, yres)
// where they differ from what the bytes hold; false when the bytes hold no
// JFIF segment to change.
bool set_jfif_density(std::string& jpeg, double xres, double yres);

}  // namespace vx::image::codec
