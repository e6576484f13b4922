// Text and images drawn on images (see image_draw.h).
#include "platform/image/image_draw.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <leptonica/allheaders.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "platform/image/codec_internal.h"
#include "platform/text/text_convert.h"

namespace vx::image {

namespace {

// The code points of UTF-16 text (a lone surrogate as U+FFFD).
std::vector<char32_t> draw_code_points(const std::u16string& text) {
  std::vector<char32_t> out;
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    // Only a high surrogate directly followed by a low one forms a pair; the bounds test comes
    // before the look at the next unit.
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
      // Ten bits from each half on top of 0x10000: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
      // 0x1F600. The index then skips the second half.
      out.push_back(0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (text[i + 1] - 0xDC00));
      ++i;
    } else if (c >= 0xD800 && c < 0xE000) {
      out.push_back(0xFFFD);
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// A FreeType face of the family at the size, released with the holder.
struct DrawFace {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  DrawFace() = default;
  DrawFace(const DrawFace&) = delete;
  DrawFace& operator=(const DrawFace&) = delete;
  ~DrawFace() {
    // The face goes first: closing the library releases its faces too, so the other order would
    // free the face twice. The null checks cover a holder that was only partly opened.
    if (face) FT_Done_Face(face);
    if (library) FT_Done_FreeType(library);
  }
};

GdPictureStatus open_draw_face(const std::u16string& family, double size, bool bold, DrawFace& holder) {
  // The negated comparison refuses NaN along with zero and negative sizes.
  if (!(size > 0) || size > 100000) return kStatusInvalidParameter;
  if (!FcInit()) return kStatusFontFamilyNotFound;
  FcPattern* pattern = FcPatternCreate();
  if (!pattern) return kStatusOutOfMemory;
  const std::string name = vx::utf16_to_utf8(family);
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
  FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  // The configuration's substitutions and then the defaults have to be applied before FcFontMatch,
  // which relies on a completed pattern.
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  // Looks for the closest font, not an exact name, so an unknown family normally yields a
  // substitute and no error.
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  if (!match) return kStatusFontFamilyNotFound;
  FcChar8* file = nullptr;
  int index = 0;
  std::string path;
  // The string belongs to the match, so it is copied before the match is destroyed.
  if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) path = reinterpret_cast<const char*>(file);
  // Selects the face inside a file that holds several; without an entry the index stays 0.
  FcPatternGetInteger(match, FC_INDEX, 0, &index);
  FcPatternDestroy(match);
  if (path.empty()) return kStatusFontFamilyNotFound;
  // From here on whatever was opened sits in the holder, whose destructor releases it on every
  // later return.
  if (FT_Init_FreeType(&holder.library) != 0) return kStatusGenericError;
  if (FT_New_Face(holder.library, path.c_str(), index, &holder.face) != 0) return kStatusFontFamilyNotFound;
  // Sizes in 26.6 at 72 dpi: the em is `size` pixels.
  if (FT_Set_Char_Size(holder.face, 0, static_cast<FT_F26Dot6>(std::lround(size * 64)), 72, 72) != 0)
    return kStatusGenericError;
  return kStatusOk;
}

// The advance of the text in 1/64 pixel (unhinted, so that the width grows
// with the size).
int64_t draw_advance(FT_Face face, const std::vector<char32_t>& points) {
  int64_t pen = 0;
  for (char32_t c : points) {
    // A character that fails to load adds no width. draw_coverage skips it in the same way, so the
    // measured box and the drawn text agree.
    if (FT_Load_Char(face, c, FT_LOAD_NO_HINTING) != 0) continue;
    pen += face->glyph->advance.x;
  }
  return pen;
}

// The text drawn upright into a coverage map (0-255) of its box.
struct Coverage {
  int32_t width = 0;
  int32_t height = 0;
  // Row by row from the top, width * height bytes without padding.
  std::vector<uint8_t> values;
  uint8_t at(int32_t x, int32_t y) const {
    // Outside the box there is no ink. Because of this, sample_coverage may ask for neighbours
    // beyond the edge without checks of its own.
    if (x < 0 || y < 0 || x >= width || y >= height) return 0;
    return values[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
  }
};

GdPictureStatus draw_coverage(FT_Face face, const std::vector<char32_t>& points, bool antialias, Coverage& out) {
  const double ascender = static_cast<double>(face->size->metrics.ascender) / 64;
  // Normally negative, as it lies below the baseline, so ascender minus descender is the full
  // height: 15 and -4 give 19, and 21 with the two spare pixels.
  const double descender = static_cast<double>(face->size->metrics.descender) / 64;
  const double advance = static_cast<double>(draw_advance(face, points)) / 64;
  const double width = std::ceil(advance) + 2, height = std::ceil(ascender - descender) + 2;
  // Checked before the map is allocated, so an oversized text is turned away without taking the
  // memory.
  if (codec::check_size(static_cast<uint64_t>(width), static_cast<uint64_t>(height), 8) != kStatusOk)
    return kStatusMaxDocumentSizeReached;
  out.width = static_cast<int32_t>(width);
  out.height = static_cast<int32_t>(height);
  out.values.assign(static_cast<size_t>(out.width) * static_cast<size_t>(out.height), 0);
  const int32_t baseline = static_cast<int32_t>(std::lround(ascender));
  int64_t pen = 0;
  // Unhinted like draw_advance, so the pen moves by the same advances the box was measured with.
  // Without anti-aliasing FreeType renders 1-bit glyphs.
  const FT_Int32 flags = FT_LOAD_NO_HINTING | FT_LOAD_RENDER | (antialias ? 0 : FT_LOAD_TARGET_MONO);
  for (char32_t c : points) {
    if (FT_Load_Char(face, c, flags) != 0) continue;
    const FT_GlyphSlot slot = face->glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    // The pen keeps its 1/64 fractions and only the position is cut to whole pixels, so rounding
    // does not add up: with advances of 7.5 pixels the glyphs start at 0, 7 and 15.
    const int32_t x0 = static_cast<int32_t>(pen / 64) + slot->bitmap_left;
    // bitmap_top counts upwards from the baseline, whereas rows count downwards.
    const int32_t y0 = baseline - slot->bitmap_top;
    for (uint32_t row = 0; row < bitmap.rows; ++row) {
      // Rows are `pitch` bytes apart, which can be more than the pixels need.
      const uint8_t* line = bitmap.buffer + static_cast<ptrdiff_t>(row) * bitmap.pitch;
      for (uint32_t col = 0; col < bitmap.width; ++col) {
        // Stays 0 for bitmaps that are neither 1-bit nor grey, so they leave no ink.
        uint8_t value = 0;
        if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO)
          value = (line[col / 8] >> (7 - col % 8)) & 1 ? 255 : 0;
        else if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY)
          value = line[col];
        const int32_t x = x0 + static_cast<int32_t>(col), y = y0 + static_cast<int32_t>(row);
        // Parts of a glyph that reach outside the box are dropped.
        if (x < 0 || y < 0 || x >= out.width || y >= out.height) continue;
        uint8_t& cell = out.values[static_cast<size_t>(y) * static_cast<size_t>(out.width) + static_cast<size_t>(x)];
        // Where neighbouring glyphs overlap the stronger coverage wins, so a later glyph cannot
        // erase ink that is already there.
        cell = std::max(cell, value);
      }
    }
    pen += slot->advance.x;
  }
  return kStatusOk;
}

// The coverage at a point of the upright box: bilinear, or the nearest
// cell without anti-aliasing.
double sample_coverage(const Coverage& coverage, double u, double v, bool antialias) {
  // floor and not a plain cast: -0.3 has to become -1, outside the box, where a cast would give
  // cell 0.
  if (!antialias) return coverage.at(static_cast<int32_t>(std::floor(u)), static_cast<int32_t>(std::floor(v))) / 255.0;
  // Values sit at cell centres, hence the half: u = 2.5 reads cell 2 alone, and u = 3.0 takes half
  // each of cells 2 and 3.
  const double fu = u - 0.5, fv = v - 0.5;
  const int32_t x = static_cast<int32_t>(std::floor(fu)), y = static_cast<int32_t>(std::floor(fv));
  const double ax = fu - x, ay = fv - y;
  const double top = coverage.at(x, y) * (1 - ax) + coverage.at(x + 1, y) * ax;
  const double bottom = coverage.at(x, y + 1) * (1 - ax) + coverage.at(x + 1, y + 1) * ax;
  return (top * (1 - ay) + bottom * ay) / 255.0;
}

uint32_t blend_channel(uint32_t under, uint32_t over, double weight) {
  // Weight 0 keeps what is there and 1 replaces it; halfway between 0 and 255 gives 127.5, rounded
  // to 128.
  return static_cast<uint32_t>(std::lround(under * (1 - weight) + over * weight));
}

}  // namespace

GdPictureStatus text_width(const std::u16string& text, const std::u16string& family, double size, bool bold,
                           double& width) {
  // Cleared first, so the caller gets 0 and no stale value when the font cannot be opened.
  width = 0;
  DrawFace face;
  const GdPictureStatus status = open_draw_face(family, size, bold, face);
  if (status != kStatusOk) return status;
  width = static_cast<double>(draw_advance(face.face, draw_code_points(text))) / 64;
  return kStatusOk;
}

GdPictureStatus draw_text(Image& image, const TextDrawing& drawing) {
  DrawFace face;
  GdPictureStatus status = open_draw_face(drawing.family, drawing.size, drawing.bold, face);
  if (status != kStatusOk) return status;
  Coverage coverage;
  // The font and the coverage are finished before the image is opened for change, so a failure up
  // to here leaves it untouched.
  status = draw_coverage(face.face, draw_code_points(drawing.text), drawing.antialias, coverage);
  if (status != kStatusOk) return status;

  Pix* pix = image.pix_for_change();
  if (!pix) return kStatusGenericError;
  // Palette indices cannot be blended, so such an image becomes full colour before anything is
  // drawn.
  if (pixGetColormap(pix)) {
    PixPtr full(pixRemoveColormap(pix, REMOVE_CMAP_TO_FULL_COLOR));
    if (!full) return kStatusOutOfMemory;
    image.replace_pixels(std::move(full), kFormat24bppRgb);
    pix = image.pix_for_change();
  }
  const int32_t depth = pixGetDepth(pix);
  const int32_t width = pixGetWidth(pix), height = pixGetHeight(pix);
  const uint32_t alpha = drawing.argb >> 24, red = (drawing.argb >> 16) & 0xFF, green = (drawing.argb >> 8) & 0xFF,
                 blue = drawing.argb & 0xFF;
  // Integer luminance, with 500 added to round: pure red gives 76745 / 1000 = 76.
  const uint32_t grey = (299 * red + 587 * green + 114 * blue + 500) / 1000;

  // The turned box's bounds on the image, then every pixel within them
  // samples the upright box through the inverse turn.
  const double radians = drawing.angle * std::numbers::pi / 180;
  // The turn is about (left, top), the corner of the text box. As y grows downwards, a positive
  // angle turns clockwise: at 90 degrees a 100 x 20 box spans x from -20 to 0 and y from 0 to 100.
  const double cs = std::cos(radians), sn = std::sin(radians);
  double min_x = 0, max_x = 0, min_y = 0, max_y = 0;
  for (const auto& [u, v] : {std::pair<double, double>{0, 0},
                             {coverage.width, 0},
                             {0, coverage.height},
                             {coverage.width, coverage.height}}) {
    const double x = u * cs - v * sn, y = u * sn + v * cs;
    min_x = std::min(min_x, x), max_x = std::max(max_x, x);
    min_y = std::min(min_y, y), max_y = std::max(max_y, y);
  }
  // One extra pixel on each side catches smoothed edges, and the clamps keep the loops inside the
  // image. Text wholly outside gives an empty range and still returns success.
  const int32_t x_from = std::max(0, static_cast<int32_t>(std::floor(drawing.left + min_x)) - 1);
  const int32_t x_to = std::min(width, static_cast<int32_t>(std::ceil(drawing.left + max_x)) + 1);
  const int32_t y_from = std::max(0, static_cast<int32_t>(std::floor(drawing.top + min_y)) - 1);
  const int32_t y_to = std::min(height, static_cast<int32_t>(std::ceil(drawing.top + max_y)) + 1);
  for (int32_t y = y_from; y < y_to; ++y) {
    uint32_t* line = pixGetData(pix) + static_cast<ptrdiff_t>(y) * pixGetWpl(pix);
    for (int32_t x = x_from; x < x_to; ++x) {
      const double dx = x + 0.5 - drawing.left, dy = y + 0.5 - drawing.top;
      // Takes the pixel's centre back into the upright box. Starting from the target pixels leaves
      // no holes, which turning each cell forwards could.
      const double u = dx * cs + dy * sn, v = -dx * sn + dy * cs;
      // Coverage times the colour's own alpha: full ink with alpha 0x80 has a weight of about 0.5.
      const double weight = sample_coverage(coverage, u, v, drawing.antialias) * alpha / 255.0;
      if (weight <= 0) continue;
      if (depth == 1) {
        // One bit cannot hold a mixture, so a pixel changes only from half weight up, to black or
        // white by the grey of the colour.
        if (weight >= 0.5) {
          if (grey < 128)
            SET_DATA_BIT(line, x);
          else
            CLEAR_DATA_BIT(line, x);
        }
      } else if (depth == 8) {
        SET_DATA_BYTE(line, x, blend_channel(GET_DATA_BYTE(line, x), grey, weight));
      } else if (depth == 32) {
        const uint32_t word = line[x];
        // Only the three colour bytes are blended; the low byte passes through unchanged.
        line[x] =
            codec::rgba_word(blend_channel(word >> 24, red, weight), blend_channel((word >> 16) & 0xFF, green, weight),
                             blend_channel((word >> 8) & 0xFF, blue, weight), word & 0xFF);
      } else {
        return kStatusUnsupportedPixelFormat;
      }
    }
  }
  return kStatusOk;
}

GdPictureStatus draw_image(const Image& source, Image& target, int32_t left, int32_t top, int32_t width,
                           int32_t height) {
  if (width <= 0 || height <= 0) return kStatusInvalidParameter;
  // Checked for the size after scaling, at 32 bits per pixel, before any copy is made.
  if (codec::check_size(static_cast<uint64_t>(width), static_cast<uint64_t>(height), 32) != kStatusOk)
    return kStatusMaxDocumentSizeReached;
  PixPtr colour(pixConvertTo32(source.pix()));
  if (!colour) return kStatusOutOfMemory;
  // Fits width and height independently, so the proportions change when the target area has
  // others. The target is opened only after this copy is complete.
  PixPtr scaled(pixScaleToSize(colour.get(), width, height));
  if (!scaled) return kStatusOutOfMemory;
  Pix* pix = target.pix_for_change();
  if (!pix) return kStatusGenericError;
  if (pixGetColormap(pix)) {
    PixPtr full(pixRemoveColormap(pix, REMOVE_CMAP_TO_FULL_COLOR));
    if (!full) return kStatusOutOfMemory;
    // Decides the format from the depth the removal really produced: 32 bits is recorded as 24-bit
    // RGB, anything else keeps the target's format.
    const PixelFormat format = pixGetDepth(full.get()) == 32 ? kFormat24bppRgb : target.pixel_format();
    target.replace_pixels(std::move(full), format);
    pix = target.pix_for_change();
  }
  PixPtr fitted;
  // The raster operation below needs both images at the same depth, so the scaled copy is
  // converted to that of the target.
  switch (pixGetDepth(pix)) {
    case 1:
      // Greys below 128 turn black, the same limit that draw_text uses for its colour.
      fitted.reset(pixConvertTo1(scaled.get(), 128));
      break;
    case 8:
      fitted.reset(pixConvertRGBToLuminance(scaled.get()));
      break;
    case 32:
      // The copy takes whole words, low byte included, so the alpha is set to opaque first;
      // otherwise the target would take over whatever the scaled copy holds there.
      if (pixGetSpp(pix) == 4) pixSetComponentArbitrary(scaled.get(), L_ALPHA_CHANNEL, 255);
      fitted = std::move(scaled);
      break;
    default:
      return kStatusUnsupportedPixelFormat;
  }
  if (!fitted) return kStatusOutOfMemory;
  // Replaces the pixels without blending and clips to the target: with left -10 and width 50,
  // source columns 10 to 49 land in columns 0 to 39.
  if (pixRasterop(pix, left, top, width, height, PIX_SRC, fitted.get(), 0, 0) != 0) return kStatusGenericError;
  return kStatusOk;
}

}  // namespace vx::image
