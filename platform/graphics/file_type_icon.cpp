// File-type icons (file_type_icon.h): the page shape, the colours of the
// categories and the letters through FreeType.
#include "platform/graphics/file_type_icon.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <array>
#include <mutex>
#include <string>
#include <vector>

#include "platform/graphics/graphics_internal.h"
#include "platform/text/case_fold.h"

namespace vx::graphics {

namespace {

bool contains(std::u16string_view text, std::u16string_view part) { return text.find(part) != std::u16string_view::npos; }

// The face of Liberation Sans Bold, loaded once; null when the font is not
// installed. FreeType faces are not thread-safe: every use holds the lock.
struct IconFont {
  std::mutex lock;
  FT_Library library = nullptr;
  FT_Face face = nullptr;
};

std::string liberation_sans_bold_file() {
  if (FcInit() != FcTrue) return {};
  FcPattern* pattern = FcPatternCreate();
  if (!pattern) return {};
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("Liberation Sans"));
  FcPatternAddInteger(pattern, FC_WEIGHT, FC_WEIGHT_BOLD);
  FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  if (!match) return {};
  std::string file;
  FcChar8* family = nullptr;
  FcChar8* path = nullptr;
  int weight = 0;
  // Only the family itself: another family's letters would change the look.
  if (FcPatternGetString(match, FC_FAMILY, 0, &family) == FcResultMatch &&
      std::string(reinterpret_cast<const char*>(family)) == "Liberation Sans" &&
      FcPatternGetInteger(match, FC_WEIGHT, 0, &weight) == FcResultMatch && weight >= FC_WEIGHT_BOLD &&
      FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch)
    file = reinterpret_cast<const char*>(path);
  FcPatternDestroy(match);
  return file;
}

IconFont& icon_font() {
  // Lives as long as the process, so no thread can use a face being freed.
  static IconFont* font = [] {
    auto* f = new IconFont;
    const std::string file = liberation_sans_bold_file();
    if (!file.empty() && FT_Init_FreeType(&f->library) == 0 && FT_New_Face(f->library, file.c_str(), 0, &f->face) != 0)
      f->face = nullptr;
    return f;
  }();
  return *font;
}

uint32_t argb_of(TColor rgb) {
  const uint32_t v = static_cast<uint32_t>(rgb);
  return 0xFF000000u | ((v & 0xFF) << 16) | (v & 0xFF00) | ((v >> 16) & 0xFF);
}

// `rgb` moved toward white (amount > 0) or black (amount < 0) by |amount| / 100.
TColor tint(TColor rgb, int amount) {
  TColor result = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    const int c = (static_cast<int>(rgb) >> shift) & 0xFF;
    const int t = amount > 0 ? c + (255 - c) * amount / 100 : c + c * amount / 100;
    result |= static_cast<TColor>(t << shift);
  }
  return result;
}

// White letters over the page: each glyph's coverage blended onto opaque
// pixels only.
void draw_label(std::vector<uint32_t>& argb, int32_t size, std::u16string_view label, int32_t left, int32_t right,
                int32_t top, int32_t bottom) {
  IconFont& font = icon_font();
  if (label.empty()) return;
  std::lock_guard<std::mutex> hold(font.lock);
  if (!font.face) return;
  const int32_t room = right - left - 1;
  // The largest pixel size (from 3/8 of the icon down to 4) whose advances fit.
  int32_t pixels = size * 3 / 8, width = 0;
  for (; pixels >= 4; --pixels) {
    if (FT_Set_Pixel_Sizes(font.face, 0, static_cast<FT_UInt>(pixels)) != 0) return;
    width = 0;
    for (char16_t c : label)
      if (FT_Load_Char(font.face, c, FT_LOAD_DEFAULT) == 0) width += static_cast<int32_t>(font.face->glyph->advance.x >> 6);
    if (width <= room) break;
  }
  if (pixels < 4) return;
  // Capitals stand about 0.73 em high: centred in the space given.
  const int32_t cap = pixels * 73 / 100;
  const int32_t baseline = top + (bottom - top + 1 + cap) / 2;
  int32_t pen = left + 1 + (room - width) / 2;
  // Letters of a few pixels stay legible only without shades.
  const bool mono = pixels < 8;
  const FT_Int32 flags = FT_LOAD_RENDER | (mono ? FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME : FT_LOAD_TARGET_NORMAL);
  for (char16_t c : label) {
    if (FT_Load_Char(font.face, c, flags) != 0) continue;
    const FT_GlyphSlot glyph = font.face->glyph;
    const FT_Bitmap& bitmap = glyph->bitmap;
    const bool gray = bitmap.pixel_mode == FT_PIXEL_MODE_GRAY;
    if (gray || bitmap.pixel_mode == FT_PIXEL_MODE_MONO)
      for (unsigned row = 0; row < bitmap.rows; ++row)
        for (unsigned col = 0; col < bitmap.width; ++col) {
          const int32_t x = pen + glyph->bitmap_left + static_cast<int32_t>(col);
          const int32_t y = baseline - glyph->bitmap_top + static_cast<int32_t>(row);
          if (x < 0 || y < 0 || x >= size || y >= size) continue;
          uint32_t& p = argb[static_cast<size_t>(y) * size + x];
          if ((p >> 24) != 0xFF) continue;
          const uint8_t* line = bitmap.buffer + static_cast<size_t>(row) * static_cast<size_t>(std::abs(bitmap.pitch));
          const uint32_t cover = gray ? line[col] : ((line[col / 8] >> (7 - col % 8)) & 1) * 255u;
          p = 0xFF000000u | blend_rgb(0xFFFFFF, p, cover);
        }
    pen += static_cast<int32_t>(glyph->advance.x >> 6);
  }
}

}  // namespace

FileTypeCategory file_type_category(std::u16string_view mime_type) {
  const std::u16string m = vx::ascii_lower_copy(mime_type);
  if (m == u"application/pdf") return FileTypeCategory::pdf;
  if (m.starts_with(u"image/")) return FileTypeCategory::image;
  if (m.starts_with(u"audio/")) return FileTypeCategory::audio;
  if (m.starts_with(u"video/")) return FileTypeCategory::video;
  if (m.starts_with(u"message/") || contains(m, u"ms-outlook") || m == u"application/x-msg")
    return FileTypeCategory::mail;
  if (contains(m, u"spreadsheet") || contains(m, u"ms-excel") || m == u"text/csv") return FileTypeCategory::spreadsheet;
  if (contains(m, u"presentation") || contains(m, u"powerpoint")) return FileTypeCategory::presentation;
  if (contains(m, u"wordprocessing") || contains(m, u"msword") || contains(m, u"opendocument.text") ||
      m == u"application/rtf" || m == u"text/rtf" || contains(m, u"ms-works") || m == u"application/x-mswrite")
    return FileTypeCategory::word_processing;
  if (contains(m, u"zip") || contains(m, u"compress") || contains(m, u"tar") || contains(m, u"rar") ||
      contains(m, u"7z") || contains(m, u"bzip") || contains(m, u"xz") || contains(m, u"stuffit") ||
      contains(m, u"cpio") || contains(m, u"lha") || contains(m, u"lzh"))
    return FileTypeCategory::archive;
  if (m.starts_with(u"text/")) return FileTypeCategory::text;
  return FileTypeCategory::other;
}

TColor file_type_color(FileTypeCategory category) {
  // $00BBGGRR, one hue per category.
  static constexpr std::array<TColor, 11> kColors = {
      0x2F2FD3,  // pdf: red
      0xAA248E,  // image: purple
      0x8B7D60,  // text: slate
      0xA85A1E,  // word processing: blue
      0x3C7B1E,  // spreadsheet: green
      0x1E53D9,  // presentation: orange
      0x0091C7,  // mail: amber
      0x485579,  // archive: brown
      0x7B8900,  // audio: teal
      0x5B18C2,  // video: crimson
      0x8C8C8C,  // other: grey
  };
  return kColors[static_cast<size_t>(category)];
}

void draw_file_type_icon(FileTypeCategory category, std::u16string_view label, int32_t size, TIcon& icon) {
  const int32_t left = size * 3 / 32, right = size - 1 - left, top = size / 32, bottom = size - 1 - top;
  const int32_t fold = size / 4;
  const TColor page = file_type_color(category);
  const uint32_t fill = argb_of(page), flap = argb_of(tint(page, 55)), edge = argb_of(tint(page, -35));
  // Inside the page: the rectangle less the corner cut at the top right.
  const auto inside = [&](int32_t x, int32_t y) {
    return x >= left && x <= right && y >= top && y <= bottom && x - (right - fold) <= y - top;
  };
  std::vector<uint32_t> argb(static_cast<size_t>(size) * size, 0);
  for (int32_t y = 0; y < size; ++y)
    for (int32_t x = 0; x < size; ++x) {
      if (!inside(x, y)) continue;
      const bool border = !inside(x - 1, y) || !inside(x + 1, y) || !inside(x, y - 1) || !inside(x, y + 1);
      const bool in_flap = x >= right - fold && y <= top + fold;
      argb[static_cast<size_t>(y) * size + x] = border ? edge : in_flap ? flap : fill;
    }
  // The flap's inner edges.
  for (int32_t i = 0; i <= fold; ++i) {
    argb[static_cast<size_t>(top + fold) * size + (right - fold + i)] = edge;
    argb[static_cast<size_t>(top + i) * size + (right - fold)] = edge;
  }
  draw_label(argb, size, vx::ascii_upper_copy(label.substr(0, 3)), left, right, top + fold + 1, bottom - 1);
  icon.SetImage(size, size, std::move(argb));
}

}  // namespace vx::graphics
