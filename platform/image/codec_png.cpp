// PNG through libpng: the reader (every colour type and depth; 1-bit grey
// stays 1 bit, palettes stay indexed unless they carry transparency; the
// size is checked after the header read, and libpng's own limits are set
// from the caps) and the writer (level 0-9, not interlaced, pHYs). libpng's
// messages go to the library message hook.
#include <png.h>

#include <cmath>
#include <cstring>

#include <leptonica/allheaders.h>

#include "platform/image/codec_internal.h"
#include "platform/image/image_limits.h"
#include "platform/image/library_messages.h"

// Decodes PNG bytes into a leptonica image and encodes one back, with all I/O in memory. read_png
// and write_png each own a state struct and hand it to decode_png or encode_png, which hold the
// setjmp point. Any libpng error goes through png_fail and jumps back there, skipping destructors
// in between, so whatever needs freeing is kept in the state struct, one frame further out. In
// both directions the transforms are chosen so that 32-bit pixels pass directly between libpng and
// leptonica's little-endian words, while 1-bit and 8-bit rows need their bytes swapped.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the rows below follow leptonica's little-endian words");

namespace vx::image::codec {

namespace {

// libpng requires its error handler not to return, hence the jump to the setjmp in decode_png or
// encode_png after the message is reported.
void png_fail(png_structp png, png_const_charp text) {
  report_library_message("libpng", text ? text : "");
  png_longjmp(png, 1);
}

void png_warn(png_structp, png_const_charp text) { report_library_message("libpng", text ? text : ""); }

// A read cursor over the caller's bytes, which it borrows and does not copy.
struct PngSource {
  const unsigned char* data;
  size_t size;
  size_t at = 0;
};

void png_read_bytes(png_structp png, png_bytep out, size_t count) {
  auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
  // at never exceeds size, so the subtraction cannot wrap, whereas at + count could. png_error
  // does not return, so the copy below runs only when enough bytes remain.
  if (count > source->size - source->at) png_error(png, "unexpected end of the data");
  std::memcpy(out, source->data + source->at, count);
  source->at += count;
}

void png_write_bytes(png_structp png, png_bytep data, size_t count) {
  // Appends, so anything already in the string stays in front, and a failed write leaves the bytes
  // produced so far.
  static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), count);
}

// A real function is needed here: given null, libpng installs its default flush, which treats the
// I/O pointer as a FILE*.
void png_flush_nothing(png_structp) {}

// Swaps the bytes of each word of a row read in file order into
// leptonica's order.
void swap_row_words(uint32_t* line, size_t words) {
  // The file bytes 11 22 33 44 load as 0x44332211 and become 0x11223344, with the leftmost pixel
  // in the high byte.
  for (size_t i = 0; i < words; ++i) line[i] = __builtin_bswap32(line[i]);
}

struct PngReadState {
  png_structp png = nullptr;
  png_infop info = nullptr;
  PixPtr pix;
  std::vector<png_bytep> rows;
  // The value returned when libpng jumps out, so it has to be a failure whenever libpng is
  // running.
  GdPictureStatus status = kStatusGenericError;
  ~PngReadState() { png_destroy_read_struct(&png, &info, nullptr); }
};

GdPictureStatus decode_png(PngReadState& s, std::string_view bytes, PageState& page) {
  PngSource source{reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()};
  s.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, png_fail, png_warn);
  if (!s.png) return kStatusOutOfMemory;
  s.info = png_create_info_struct(s.png);
  if (!s.info) return kStatusOutOfMemory;
  if (setjmp(png_jmpbuf(s.png))) return s.status;
  const ImageLimits limits = image_limits();
  // Each side may be as long as the whole pixel cap, since an image one row high can be that wide;
  // new_pix checks the product later.
  const png_uint_32 side = static_cast<png_uint_32>(std::min<uint64_t>(limits.max_pixels, PNG_UINT_31_MAX));
  png_set_user_limits(s.png, side, side);
  png_set_chunk_malloc_max(s.png, 16u << 20);
  png_set_read_fn(s.png, &source, png_read_bytes);
  png_read_info(s.png, s.info);
  png_uint_32 width = 0, height = 0;
  int depth = 0, colour = 0, interlace = 0;
  png_get_IHDR(s.png, s.info, &width, &height, &depth, &colour, &interlace, nullptr, nullptr);
  const bool transparency = png_get_valid(s.png, s.info, PNG_INFO_tRNS) != 0;
  int pix_depth = 32;
  bool alpha = false;
  PixelFormat format = kFormat24bppRgb;
  // Keeps the high byte of each 16-bit sample, so the branches below deal with 8 bits at most.
  if (depth == 16) png_set_strip_16(s.png);
  if (colour == PNG_COLOR_TYPE_GRAY && depth == 1 && !transparency) {
    pix_depth = 1;
    format = kFormat1bppIndexed;
    png_set_invert_mono(s.png);  // PNG: 0 is black; leptonica: 1 is black
  } else if ((colour == PNG_COLOR_TYPE_GRAY || colour == PNG_COLOR_TYPE_PALETTE) && !transparency) {
    pix_depth = 8;
    format = kFormat8bppIndexed;
    // Grey samples are scaled to the full range (4-bit 5 becomes 85), but palette indices are only
    // unpacked to a byte each, as scaling would point them at other entries.
    if (colour == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(s.png);
    if (colour == PNG_COLOR_TYPE_PALETTE && depth < 8) png_set_packing(s.png);
  } else {
    // Everything else becomes 32 bits in leptonica's byte order.
    if (colour == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(s.png);
    if (colour == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(s.png);
    if (transparency) png_set_tRNS_to_alpha(s.png);
    if (colour == PNG_COLOR_TYPE_GRAY || colour == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(s.png);
    alpha = transparency || (colour & PNG_COLOR_MASK_ALPHA) != 0;
    format = alpha ? kFormat32bppArgb : kFormat24bppRgb;
    // Blue first with alpha or filler in front gives the bytes A B G R, which a little-endian load
    // reads as red in the high byte and alpha in the low one. The filler 0xFF makes pixels without
    // alpha opaque.
    png_set_bgr(s.png);
    if (alpha)
      png_set_swap_alpha(s.png);
    else
      png_set_filler(s.png, 0xFF, PNG_FILLER_BEFORE);
  }
  if (interlace != PNG_INTERLACE_NONE) png_set_interlace_handling(s.png);
  // Must follow every transform above: it fixes the output row layout that png_get_rowbytes
  // reports.
  png_read_update_info(s.png, s.info);
  s.status = new_pix(width, height, pix_depth, alpha, s.pix);
  if (s.status != kStatusOk) return s.status;
  // new_pix left kStatusOk here; without the reset, a libpng error during the pixel read would
  // jump back and return success.
  s.status = kStatusGenericError;
  // libpng writes straight into the image's rows, so a transformed row has to fit in the padded
  // row.
  if (png_get_rowbytes(s.png, s.info) > static_cast<size_t>(pixGetWpl(s.pix.get())) * 4) return kStatusGenericError;
  if (colour == PNG_COLOR_TYPE_PALETTE && pix_depth == 8) {
    png_colorp palette = nullptr;
    int count = 0;
    png_get_PLTE(s.png, s.info, &palette, &count);
    PIXCMAP* map = pixcmapCreate(8);
    for (int i = 0; i < count && i < 256; ++i) pixcmapAddColor(map, palette[i].red, palette[i].green, palette[i].blue);
    // Indices past the palette read as black.
    for (int i = count; i < 256; ++i) pixcmapAddColor(map, 0, 0, 0);
    // The image takes ownership of the map.
    pixSetColormap(s.pix.get(), map);
  }
  s.rows.resize(height);
  for (png_uint_32 y = 0; y < height; ++y) s.rows[y] = reinterpret_cast<png_bytep>(pix_line(s.pix.get(), y));
  // Makes all the passes of an interlaced image, which is why it needs pointers to all the rows at
  // once.
  png_read_image(s.png, s.rows.data());
  // Reads on to the end chunk, so data cut short after the pixels also fails. The page is not
  // touched until this has succeeded.
  png_read_end(s.png, nullptr);
  if (pix_depth != 32)
    for (png_uint_32 y = 0; y < height; ++y) swap_row_words(pix_line(s.pix.get(), y), pixGetWpl(s.pix.get()));
  png_uint_32 xppm = 0, yppm = 0;
  int unit = 0;
  page.xres = page.yres = kDefaultResolution;
  // Without the metre unit pHYs gives only an aspect ratio, so the default resolution stays. 3780
  // pixels per metre gives 96.012 per inch.
  if (png_get_pHYs(s.png, s.info, &xppm, &yppm, &unit) && unit == PNG_RESOLUTION_METER && xppm > 0 && yppm > 0) {
    page.xres = xppm * 0.0254;
    page.yres = yppm * 0.0254;
  }
  page.pix = std::move(s.pix);
  page.format = format;
  return kStatusOk;
}

struct PngWriteState {
  png_structp png = nullptr;
  png_infop info = nullptr;
  std::vector<uint8_t> row;
  ~PngWriteState() { png_destroy_write_struct(&png, &info); }
};

png_uint_32 ppm_of(double ppi) {
  // 96 per inch is 3779.53 per metre, rounded to 3780. Zero, negative, NaN and values beyond PNG's
  // 31-bit range give 0, which encode_png takes as no resolution.
  const double ppm = std::nearbyint(ppi / 0.0254);
  return ppm >= 1 && ppm < 2147483647.0 ? static_cast<png_uint_32>(ppm) : 0;
}

GdPictureStatus encode_png(PngWriteState& s, const PageState& page, int32_t level, std::string& out) {
  s.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, png_fail, png_warn);
  if (!s.png) return kStatusOutOfMemory;
  s.info = png_create_info_struct(s.png);
  if (!s.info) return kStatusOutOfMemory;
  if (setjmp(png_jmpbuf(s.png))) return kStatusGenericError;
  png_set_write_fn(s.png, &out, png_write_bytes, png_flush_nothing);
  png_set_compression_level(s.png, level < 0 ? 6 : level > 9 ? 9 : level);
  Pix* pix = page.pix.get();
  const uint32_t width = pixGetWidth(pix), height = pixGetHeight(pix);
  const RowKind kind = natural_row_kind(page);
  PIXCMAP* map = pixGetColormap(pix);
  // An 8-bit image whose map is just the grey ramp has kind grey and is written without a palette.
  const bool indexed = pixGetDepth(pix) == 8 && map && kind == RowKind::rgb;
  int colour = PNG_COLOR_TYPE_RGB, depth = 8;
  if (kind == RowKind::bilevel) {
    colour = PNG_COLOR_TYPE_GRAY;
    depth = 1;
  } else if (kind == RowKind::grey) {
    colour = PNG_COLOR_TYPE_GRAY;
  } else if (indexed) {
    colour = PNG_COLOR_TYPE_PALETTE;
  } else if (kind == RowKind::rgba) {
    colour = PNG_COLOR_TYPE_RGB_ALPHA;
  }
  png_set_IHDR(s.png, s.info, width, height, depth, colour, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (indexed) {
    png_color palette[256];
    png_byte alphas[256];
    const int count = pixcmapGetCount(map);
    bool any_alpha = false;
    for (int i = 0; i < count; ++i) {
      l_int32 r, g, b, a;
      pixcmapGetRGBA(map, i, &r, &g, &b, &a);
      palette[i] = png_color{static_cast<png_byte>(r), static_cast<png_byte>(g), static_cast<png_byte>(b)};
      alphas[i] = static_cast<png_byte>(a);
      any_alpha |= a != 255;
    }
    png_set_PLTE(s.png, s.info, palette, count);
    // The transparency chunk is written only if some entry is not opaque.
    if (any_alpha) png_set_tRNS(s.png, s.info, alphas, count, nullptr);
  }
  const png_uint_32 xppm = ppm_of(page.xres), yppm = ppm_of(page.yres);
  if (xppm && yppm) png_set_pHYs(s.png, s.info, xppm, yppm, PNG_RESOLUTION_METER);
  png_write_info(s.png, s.info);
  const bool words = pixGetDepth(pix) == 32;
  // The transforms from here on come after png_write_info because the header describes the file's
  // pixels, while they describe how rows in memory differ from it.
  if (kind == RowKind::bilevel) png_set_invert_mono(s.png);
  if (words) {
    // Undoes the reader's order: memory holds A B G R. For rgb the filler call makes libpng drop
    // the low byte, and its value 0 is not used.
    png_set_bgr(s.png);
    if (kind == RowKind::rgba)
      png_set_swap_alpha(s.png);
    else
      png_set_filler(s.png, 0, PNG_FILLER_BEFORE);
  }
  const size_t packed = pixGetDepth(pix) == 1 ? (width + 7) / 8 : width;
  s.row.resize(packed);
  for (uint32_t y = 0; y < height; ++y) {
    if (words) {
      // libpng copies the row into its own buffer before transforming it, so the page's pixels
      // stay unchanged.
      png_write_row(s.png, reinterpret_cast<png_bytep>(pix_line(pix, y)));
    } else {
      get_packed_row(pix_line(pix, y), s.row.data(), packed);
      png_write_row(s.png, s.row.data());
    }
  }
  png_write_end(s.png, s.info);
  return kStatusOk;
}

}  // namespace

GdPictureStatus read_png(std::string_view bytes, PageState& page) {
  PngReadState state;
  return decode_png(state, bytes, page);
}

GdPictureStatus write_png(const PageState& page, int32_t level, std::string& out) {
  PngWriteState state;
  return encode_png(state, page, level, out);
}

}  // namespace vx::image::codec
