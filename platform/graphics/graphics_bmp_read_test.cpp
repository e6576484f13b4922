// BMP files loaded into bitmaps: what the bitmap's own writer makes comes
// back unchanged, the depths and row orders other writers use, and bytes
// that do not hold the whole bitmap refused with the bitmap left as it was.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/graphics/graphics.h"

namespace {

// A BMP file of the rows as given (padded by the caller), with the table.
std::string bmp_file(int32_t width, int32_t height, uint16_t bits, const std::vector<uint32_t>& table,
                     const std::string& rows, uint32_t compression = 0, const std::string& masks = "") {
  // Fields are appended in file order, which fixes their offsets: pixel offset at 10, header size
  // at 14, width at 18, height at 22, bit count at 28, compression at 30. The refusal test patches
  // files at these positions, so a field added or moved here breaks its cases.
  std::string out;
  auto u16 = [&](uint32_t v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>((v >> 8) & 0xFF));
  };
  auto u32 = [&](uint32_t v) {
    u16(v & 0xFFFF);
    u16(v >> 16);
  };
  // Masks and table lie between the headers and the rows: four table entries put the rows at 54 +
  // 16 = 70.
  const uint32_t offset = 14 + 40 + static_cast<uint32_t>(masks.size()) + 4 * static_cast<uint32_t>(table.size());
  out += "BM";
  u32(offset + static_cast<uint32_t>(rows.size()));
  u32(0);
  u32(offset);
  u32(40);
  u32(static_cast<uint32_t>(width));
  // A negative height keeps its bit pattern through the cast, and the reader casts it back to a
  // signed value.
  u32(static_cast<uint32_t>(height));
  u16(1);
  u16(bits);
  u32(compression);
  u32(static_cast<uint32_t>(rows.size()));
  u32(2835);
  u32(2835);
  u32(static_cast<uint32_t>(table.size()));
  u32(0);
  out += masks;
  // Written low byte first, an entry is 0x00RRGGBB here, while the bitmap's colours are $00BBGGRR.
  for (uint32_t entry : table) u32(entry);
  out += rows;
  return out;
}

TEST(BitmapLoad, TheBitmapsOwnFilesComeBackUnchanged) {
  for (TPixelFormat format : {pf24bit, pf8bit}) {
    TBitmap bitmap;
    bitmap.SetPixelFormat(format);
    // Width 5 forces row padding in both formats: 15 bytes grow to 16 at 24 bits, 5 to 8 at 8
    // bits.
    bitmap.SetSize(5, 3);
    // Each pixel gets its own value, so swapped rows or columns would show. The grey levels run
    // from 0 to 4 * 40 + 2 = 162 and stay within a byte.
    for (int32_t y = 0; y < 3; ++y)
      for (int32_t x = 0; x < 5; ++x)
        bitmap.set_pixel(x, y,
                         format == pf8bit ? 0x010101u * static_cast<TColor>(x * 40 + y)
                                          : static_cast<TColor>(0x10203 * (x + 1) + 0x300000 * y));
    std::string bytes;
    bitmap.SaveToStream(bytes);
    TBitmap loaded;
    loaded.LoadFromStream(bytes);
    ASSERT_EQ(loaded.Width(), 5);
    ASSERT_EQ(loaded.Height(), 3);
    // The 8-bit round comes back as pf8bit only if the saved table is the complete grey ramp.
    EXPECT_EQ(loaded.PixelFormat(), format);
    for (int32_t y = 0; y < 3; ++y)
      for (int32_t x = 0; x < 5; ++x) EXPECT_EQ(loaded.pixel(x, y), bitmap.pixel(x, y)) << x << "," << y;
  }
}

TEST(BitmapLoad, DepthsAndRowOrdersOfOtherWriters) {
  // In the 1-bit case 0x40 is 0100 0000: black, white, black for the bottom row. 0xA0 is 1010
  // 0000: white, black, white for the top row, which is expected first.
  const std::vector<uint32_t> two = {0x000000, 0xFFFFFF};
  // Four entries of a possible sixteen, to exercise the colours-used field. The byte 0x13 selects
  // entries 1 and 3, red and blue in file order, expected as 0x0000FF and 0xFF0000.
  const std::vector<uint32_t> sixteen = {0x000000, 0x00FF0000, 0x0000FF00, 0x000000FF};
  struct Case {
    const char* what;
    std::string file;
    int32_t width, height;
    std::vector<TColor> pixels;  // row by row from the top, $00BBGGRR
  } cases[] = {
      {"1 bit, bottom row first",
       bmp_file(3, 2, 1, two, std::string("\x40\0\0\0\xA0\0\0\0", 8)),
       3,
       2,
       {0xFFFFFF, 0, 0xFFFFFF, 0, 0xFFFFFF, 0}},
      {"4 bits, colours used 4", bmp_file(2, 1, 4, sixteen, std::string("\x13\0\0\0", 4)), 2, 1, {0x0000FF, 0xFF0000}},
      {"32 bits, top row first",
       bmp_file(1, -2, 32, {}, std::string("\x01\x02\x03\0\x04\x05\x06\0", 8)),
       1,
       2,
       {0x010203, 0x040506}},
      {"32 bits with the standard bit fields",
       bmp_file(1, 1, 32, {}, std::string("\x0A\x0B\x0C\0", 4), 3, std::string("\0\0\xFF\0\0\xFF\0\0\xFF\0\0\0", 12)),
       1,
       1,
       {0x0A0B0C}},
  };
  for (const Case& c : cases) {
    TBitmap bitmap;
    bitmap.LoadFromStream(c.file);
    ASSERT_EQ(bitmap.Width(), c.width) << c.what;
    ASSERT_EQ(bitmap.Height(), c.height) << c.what;
    // No case has an 8-bit grey ramp, so 24 bits is expected throughout.
    EXPECT_EQ(bitmap.PixelFormat(), pf24bit) << c.what;
    for (int32_t y = 0; y < c.height; ++y)
      for (int32_t x = 0; x < c.width; ++x)
        EXPECT_EQ(bitmap.pixel(x, y), c.pixels[static_cast<size_t>(y * c.width + x)]) << c.what << " " << x << "," << y;
  }
}

TEST(BitmapLoad, BytesThatDoNotHoldTheBitmapAreRefusedAndTheBitmapStays) {
  const std::string rows("\x01\x02\x03\0\x04\x05\x06\0", 8);
  // The rows match the header in this 62-byte file, so a case made from it is refused for the one
  // thing changed.
  const std::string good = bmp_file(1, 2, 32, {}, rows);
  // Overwrites as many bytes as it is given, so the file keeps its length and later fields stay in
  // place.
  auto with = [&](size_t at, const std::string& bytes) {
    std::string file = good;
    file.replace(at, bytes.size(), bytes);
    return file;
  };
  // Most cases fail at a different check of the reader. The 8-bit file is cut to 200 bytes while
  // its table would end at 1078; the pixel offset of 0x10 = 16 falls before the headers end at 54.
  const struct Bad {
    const char* what;
    std::string file;
  } bad[] = {
      {"empty", ""},
      {"no signature", with(0, "XX")},
      {"cut in the header", good.substr(0, 30)},
      {"cut in the rows", good.substr(0, good.size() - 1)},
      {"pixel offset beyond the file", with(10, std::string("\xFF\xFF\0\0", 4))},
      {"pixel offset inside the header", with(10, std::string("\x10\0\0\0", 4))},
      {"information header beyond the file", with(14, std::string("\xFF\xFF\0\0", 4))},
      {"no width", with(18, std::string("\0\0\0\0", 4))},
      {"height of the lowest integer", with(22, std::string("\0\0\0\x80", 4))},
      {"a size beyond the caps", with(18, std::string("\xFF\xFF\xFF\x7F", 4))},
      {"run-length compression", with(30, std::string("\x01\0\0\0", 4))},
      {"bit count 16", with(28, std::string("\x10\0", 2))},
      {"colour table beyond the file",
       bmp_file(1, 1, 8, std::vector<uint32_t>(256, 0), std::string(4, '\0')).substr(0, 200)},
      {"bit fields of another layout", bmp_file(1, 1, 32, {}, std::string(4, '\0'), 3, std::string(12, '\x01'))},
  };
  for (const Bad& b : bad) {
    TBitmap bitmap;
    // A size set beforehand makes a change visible: a new bitmap is 0 x 0, and width 2 occurs in
    // none of the files.
    bitmap.SetSize(2, 2);
    EXPECT_THROW(bitmap.LoadFromStream(b.file), EInvalidGraphic) << b.what;
    EXPECT_EQ(bitmap.Width(), 2) << b.what;
    EXPECT_EQ(bitmap.Height(), 2) << b.what;
  }
}

}  // namespace
