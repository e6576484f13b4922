/*
 * Draws, saves or loads small images and compares the pixels and bytes that come back with values
 * worked out by hand. Helpers turn a bitmap row into text and read little-endian numbers from
 * saved files, so BMP and ICO headers can be checked without a second decoder. Bad input must
 * raise EInvalidGraphic, and a failed JPEG or icon load must also leave the object empty. Canvas
 * colours are 0xBBGGRR but icon pixels are 0xAARRGGBB: red is 0x0000FF in one and 0xFFFF0000 in
 * the other. The last tests map MIME types to categories and draw their icons, also from several
 * threads.
 */
#include "platform/graphics/graphics.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/graphics/file_type_icon.h"

#if defined(__SANITIZE_ADDRESS__)
// fontconfig keeps 288 bytes of its parsed configuration where the leak
// checker cannot see them, once per process. The programs that link the
// page renderer get this suppression from it; this one does not link it.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
#endif

namespace {

uint32_t le32(const std::string& b, size_t at) {
  uint32_t v = 0;
  // Starts at the highest byte, so bytes 16 00 00 00 give 0x16. The cast to uint8_t keeps a byte
  // of 0x80 or more from being sign-extended over the bits already gathered. The caller must make
  // sure that four bytes exist at the position.
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(b[at + i]);
  return v;
}
uint32_t le16(const std::string& b, size_t at) {
  return static_cast<uint8_t>(b[at]) | (static_cast<uint32_t>(static_cast<uint8_t>(b[at + 1])) << 8);
}

// The pixels of a row as text, "." for white and "#" for anything else.
std::string row_of(TBitmap& bitmap, int32_t y) {
  std::string row;
  for (int32_t x = 0; x < bitmap.Width(); ++x) row += bitmap.Canvas().Pixels(x, y) == clWhite ? '.' : '#';
  return row;
}

bool near_color(TColor a, TColor b, int tolerance) {
  // Compares the three colour bytes one by one; bits 24 and up are ignored. With tolerance 12,
  // 0x0000FF matches 0x0A05F5 (off by 10, 5 and 10) but not 0x0000F0, whose red is off by 15.
  for (int shift = 0; shift < 24; shift += 8)
    if (std::abs(((a >> shift) & 0xFF) - ((b >> shift) & 0xFF)) > tolerance) return false;
  return true;
}

TEST(GraphicsCanvas, LinesAndRectanglesLeaveOutTheirEndsAsTheClassLibraryDraws) {
  struct Case {
    const char* what;
    void (*draw)(TCanvas&);
    // The expected picture from the top row down, six characters to a row, as row_of writes it.
    std::vector<std::string> rows;
  };
  // The end point of a line is not drawn: from column 1 to 5 paints columns 1 to 4, and from 5
  // back to 1 paints 5 to 2. Rectangles likewise stop before their right and bottom edges, so
  // Rectangle(1, 0, 5, 3) covers columns 1 to 4 of rows 0 to 2. A clear brush leaves the outline
  // of a rectangle but makes FillRect paint nothing, even with a brush colour set.
  const Case cases[] = {
      {"horizontal line", [](TCanvas& c) { c.MoveTo(1, 1); c.LineTo(5, 1); },
       {"......", ".####.", "......", "......"}},
      {"line drawn backwards", [](TCanvas& c) { c.MoveTo(5, 2); c.LineTo(1, 2); },
       {"......", "......", "..####", "......"}},
      {"vertical line", [](TCanvas& c) { c.MoveTo(0, 0); c.LineTo(0, 3); },
       {"#.....", "#.....", "#.....", "......"}},
      {"diagonal line", [](TCanvas& c) { c.MoveTo(0, 0); c.LineTo(3, 3); },
       {"#.....", ".#....", "..#...", "......"}},
      {"line clipped at the edge", [](TCanvas& c) { c.MoveTo(-3, 3); c.LineTo(100, 3); },
       {"......", "......", "......", "######"}},
      {"rectangle", [](TCanvas& c) { c.Brush.Color = clBlack; c.Rectangle(1, 0, 5, 3); },
       {".####.", ".####.", ".####.", "......"}},
      {"rectangle with a clear brush", [](TCanvas& c) { c.Brush.Style = bsClear; c.Rectangle(0, 0, 4, 4); },
       {"####..", "#..#..", "#..#..", "####.."}},
      {"fill", [](TCanvas& c) { c.Brush.Color = clBlack; c.FillRect(TRect{4, 2, 6, 4}); },
       {"......", "......", "....##", "....##"}},
      {"fill with a clear brush", [](TCanvas& c) { c.Brush.Style = bsClear; c.Brush.Color = clBlack; c.FillRect(TRect{0, 0, 6, 4}); },
       {"......", "......", "......", "......"}},
      {"empty rectangle", [](TCanvas& c) { c.Rectangle(2, 2, 2, 4); },
       {"......", "......", "......", "......"}},
  };
  for (const Case& c : cases) {
    // A fresh bitmap for each case, so that brush changes and pixels of one case cannot reach the
    // next.
    TBitmap bitmap;
    bitmap.SetSize(6, 4);
    c.draw(bitmap.Canvas());
    std::vector<std::string> rows;
    for (int32_t y = 0; y < 4; ++y) rows.push_back(row_of(bitmap, y));
    EXPECT_EQ(rows, c.rows) << c.what;
  }
}

TEST(GraphicsCanvas, PixelsSystemColoursAndSizes) {
  TBitmap bitmap;
  EXPECT_TRUE(bitmap.Empty());
  bitmap.SetSize(3, 2);
  TCanvas& canvas = bitmap.Canvas();
  EXPECT_EQ(canvas.Pixels(2, 1), clWhite);  // a new bitmap is white
  // Outside the bitmap the answer is -1, which no stored pixel can give, since those use the low
  // three bytes alone.
  EXPECT_EQ(canvas.Pixels(3, 0), -1);
  EXPECT_EQ(canvas.Pixels(0, -1), -1);
  canvas.SetPixels(9, 9, clBlack);  // outside: ignored
  // System colours become their Windows default; the low three bytes of others count.
  canvas.SetPixels(0, 0, static_cast<TColor>(0xFF00000F));  // button face
  canvas.SetPixels(1, 0, static_cast<TColor>(0xFF000063));  // no such system colour
  canvas.SetPixels(2, 0, static_cast<TColor>(0x02123456));
  EXPECT_EQ(canvas.Pixels(0, 0), 0xF0F0F0);
  EXPECT_EQ(canvas.Pixels(1, 0), 0);
  EXPECT_EQ(canvas.Pixels(2, 0), 0x123456);
  EXPECT_EQ(ColorToRGB(static_cast<TColor>(0xFF000005)), clWhite);  // window

  // Growing keeps the pixels and adds white; 8 bits keep the luminance.
  bitmap.SetSize(4, 3);
  // The canvas reference was taken at 3 x 2 and must stay usable after the bitmap is resized and
  // after its pixel format changes.
  EXPECT_EQ(canvas.Pixels(0, 0), 0xF0F0F0);
  EXPECT_EQ(canvas.Pixels(3, 2), clWhite);
  canvas.SetPixels(3, 2, 0x0000FF);  // red
  bitmap.SetPixelFormat(pf8bit);
  EXPECT_EQ(bitmap.PixelFormat(), pf8bit);
  // 76.245 is stored as 76, which is 0x4C, and read back with that value in all three channels. A
  // pixel that is grey already, like 0xF0F0F0, keeps its value.
  EXPECT_EQ(canvas.Pixels(3, 2), 0x4C4C4C);  // 0.299 x 255
  EXPECT_EQ(canvas.Pixels(0, 0), 0xF0F0F0);

  EXPECT_THROW(bitmap.SetSize(-1, 4), EInvalidGraphic);
  // The product is 2^60 pixels, which 32-bit arithmetic would wrap to 0, so the limit has to be
  // checked in a wider type or before multiplying.
  EXPECT_THROW(bitmap.SetSize(1 << 30, 1 << 30), EInvalidGraphic);
  // A refused size must leave the bitmap as it was, here 4 wide from the last SetSize that
  // succeeded.
  EXPECT_EQ(bitmap.Width(), 4);
}

TEST(GraphicsCanvas, DrawBlendsIconsAndStretchDrawTakesTheNearestPixel) {
  TIcon icon;
  // Opaque red, half-transparent blue, transparent, opaque green.
  icon.SetImage(2, 2, {0xFFFF0000, 0x800000FF, 0x00000000, 0xFF00FF00});
  TBitmap bitmap;
  bitmap.SetSize(4, 4);
  bitmap.Canvas().Draw(1, 1, icon);
  EXPECT_EQ(bitmap.Canvas().Pixels(1, 1), 0x0000FF);
  // Red and green are 255 x 127 / 255 = 127 = 0x7F from the white below, and blue is 255 from both
  // sides, which gives 0xFF7F7F in canvas byte order.
  EXPECT_EQ(bitmap.Canvas().Pixels(2, 1), 0xFF7F7F);  // blue at 128 over white
  EXPECT_EQ(bitmap.Canvas().Pixels(1, 2), clWhite);
  EXPECT_EQ(bitmap.Canvas().Pixels(2, 2), 0x00FF00);
  EXPECT_EQ(bitmap.Canvas().Pixels(0, 0), clWhite);

  TBitmap source;
  source.SetSize(2, 1);
  source.Canvas().SetPixels(0, 0, clBlack);
  TBitmap target;
  target.SetSize(5, 3);
  // Two source columns spread over four: target columns 0 and 1 take the black pixel, 2 and 3 the
  // white one. Column 4 lies outside the target rectangle and stays white.
  target.Canvas().StretchDraw(TRect{0, 0, 4, 2}, source);
  EXPECT_EQ(row_of(target, 0), "##...");
  EXPECT_EQ(row_of(target, 1), "##...");
  EXPECT_EQ(row_of(target, 2), ".....");  // the bottom edge of the target is left out
  target.Canvas().Draw(3, 2, source);
  EXPECT_EQ(row_of(target, 2), "...#.");
}

TEST(GraphicsBitmap, SavesBmpFilesOf24And8Bits) {
  TBitmap bitmap;
  bitmap.SetSize(3, 2);
  bitmap.Canvas().SetPixels(0, 1, 0x0000FF);  // red, bottom left
  std::string bmp;
  bitmap.SaveToStream(bmp);
  ASSERT_GE(bmp.size(), 54u);
  EXPECT_EQ(bmp.substr(0, 2), "BM");
  // Width and height are at bytes 18 and 22, the bits per pixel at 28 and the start of the pixel
  // data at 10. A positive height means that the rows are stored from the bottom up.
  EXPECT_EQ(le32(bmp, 18), 3u);
  EXPECT_EQ(le32(bmp, 22), 2u);
  EXPECT_EQ(le16(bmp, 28), 24u);
  // Rows from the bottom, B G R.
  const size_t pixels = le32(bmp, 10);
  // The length is given because the text holds zero bytes, at which a plain literal would end.
  EXPECT_EQ(bmp.substr(pixels, 3), std::string("\x00\x00\xFF", 3));
  EXPECT_EQ(bmp.substr(pixels + 3, 3), "\xFF\xFF\xFF");

  bitmap.SetPixelFormat(pf8bit);
  std::string grey;
  bitmap.SaveToStream(grey);
  EXPECT_EQ(le16(grey, 28), 8u);
  const size_t grey_pixels = le32(grey, 10);
  // Index 76 of a grey colour table: the red pixel's luminance.
  EXPECT_EQ(static_cast<uint8_t>(grey[grey_pixels]), 76);
  // The colour table follows the 54 header bytes with four bytes per entry, so entry 76 starts at
  // 54 + 304 = 358. Its first three bytes must equal the index for the table to be a grey ramp.
  EXPECT_EQ(grey.substr(54 + 4 * 76, 3), "\x4C\x4C\x4C");

  TBitmap empty;
  std::string none;
  EXPECT_THROW(empty.SaveToStream(none), EInvalidGraphic);
}

TEST(GraphicsJpeg, AssignedBitmapsAreCodedAndDecodedAgain) {
  TBitmap bitmap;
  bitmap.SetSize(16, 8);
  bitmap.Canvas().Brush.Color = 0x0000FF;
  // The left half is red and the right half stays white. The pixels checked later, at columns 2
  // and 13, keep clear of the border at column 8, where lossy coding blurs the two colours.
  bitmap.Canvas().FillRect(TRect{0, 0, 8, 8});
  TJPEGImage jpeg;
  EXPECT_EQ(jpeg.CompressionQuality, 90);
  EXPECT_TRUE(jpeg.Empty());
  jpeg.Assign(bitmap);
  std::string coded;
  jpeg.SaveToStream(coded);
  ASSERT_EQ(coded.substr(0, 3), "\xFF\xD8\xFF");

  TJPEGImage loaded;
  loaded.LoadFromStream(coded);
  EXPECT_EQ(loaded.Width(), 16);
  EXPECT_EQ(loaded.Height(), 8);
  TBitmap colour;
  colour.Assign(loaded);
  EXPECT_EQ(colour.PixelFormat(), pf24bit);
  EXPECT_TRUE(near_color(colour.Canvas().Pixels(2, 2), 0x0000FF, 12)) << std::hex << colour.Canvas().Pixels(2, 2);
  EXPECT_TRUE(near_color(colour.Canvas().Pixels(13, 5), clWhite, 12));

  // Set after loading: the flag must change what a later Assign hands over, an 8-bit bitmap of
  // luminances, without the bytes being loaded again.
  loaded.Grayscale = true;
  TBitmap grey;
  grey.Assign(loaded);
  EXPECT_EQ(grey.PixelFormat(), pf8bit);
  EXPECT_TRUE(near_color(grey.Canvas().Pixels(2, 2), 0x4C4C4C, 12)) << std::hex << grey.Canvas().Pixels(2, 2);

  // A lower quality codes fewer bytes.
  TJPEGImage rough;
  rough.CompressionQuality = 10;
  rough.Assign(bitmap);
  std::string rough_bytes;
  rough.SaveToStream(rough_bytes);
  EXPECT_LT(rough_bytes.size(), coded.size());
}

TEST(GraphicsJpeg, BytesThatAreNoJpegLeaveTheImageEmpty) {
  TBitmap bitmap;
  bitmap.SetSize(4, 4);
  TJPEGImage good;
  good.Assign(bitmap);
  std::string coded;
  good.SaveToStream(coded);
  // Plain text, a start marker with nothing behind it, a stream cut in half, and the signature of
  // another image format.
  const std::string cases[] = {"garbage", "\xFF\xD8\xFF", coded.substr(0, coded.size() / 2),
                               std::string("\x89PNG\r\n\x1A\n", 8)};
  for (const std::string& bytes : cases) {
    TJPEGImage jpeg;
    // A good image goes in first, so that Empty() afterwards shows that the failed load dropped
    // it, not that nothing was ever there.
    jpeg.LoadFromStream(coded);
    EXPECT_THROW(jpeg.LoadFromStream(bytes), EInvalidGraphic) << bytes.size();
    EXPECT_TRUE(jpeg.Empty());
    TBitmap target;
    EXPECT_THROW(target.Assign(jpeg), EInvalidGraphic);
  }
  TJPEGImage missing;
  EXPECT_THROW(missing.LoadFromFile(u"/nonexistent/x.jpg"), EInvalidGraphic);
}

// An ICO file of one 2 x 2 entry of 8 bits with a mask (the top left pixel
// transparent), as older icon editors write them.
std::string eight_bit_icon() {
  std::string b;
  auto u16 = [&](uint32_t v) { b += static_cast<char>(v & 0xFF); b += static_cast<char>(v >> 8); };
  // The low half goes first, which makes the four bytes little-endian.
  auto u32 = [&](uint32_t v) { u16(v & 0xFFFF); u16(v >> 16); };
  u16(0); u16(1); u16(1);
  b += '\x02'; b += '\x02'; b += '\0'; b += '\0'; u16(1); u16(8);
  // 40 + 8 + 8 + 8 = 64 bytes. Rows are padded to four bytes, so two pixels of 8 bits, or two mask
  // bits, still take a whole four.
  const uint32_t size = 40 + 2 * 4 + 2 * 4 + 2 * 4;  // header, two colours, colour rows, mask rows
  // The data starts at 22, behind the 6-byte directory header and one entry of 16 bytes.
  u32(size); u32(22);
  // The height is 4 for an icon of 2 rows because it counts the colour rows and the mask rows
  // together. The 2 near the end is the number of colours in the table.
  u32(40); u32(2); u32(4); u16(1); u16(8); u32(0); u32(0); u32(0); u32(0); u32(2); u32(0);
  u32(0x00FF0000); u32(0x000000FF);  // colour 0 red, colour 1 blue (B G R 0 in the file)
  b += std::string("\x01\x00\x00\x00", 4);  // bottom row: blue, red
  b += std::string("\x00\x01\x00\x00", 4);  // top row: red, blue
  b += std::string("\x00\x00\x00\x00", 4);  // mask, bottom row
  b += std::string("\x80\x00\x00\x00", 4);  // mask, top row: the first pixel transparent
  return b;
}

TEST(GraphicsIcon, IcoFilesRoundTripAndAreReadWithinTheirBytes) {
  TIcon icon;
  // Opaque, half-transparent and fully transparent pixels are mixed. Faint ones such as 0x40010203
  // must come back exactly, which would fail if the colours were multiplied by alpha when saved.
  icon.SetImage(3, 2, {0xFF102030, 0x00000000, 0x80FFFFFF, 0xFF000000, 0xFFABCDEF, 0x40010203});
  std::string ico;
  icon.SaveToStream(ico);
  EXPECT_EQ(le16(ico, 2), 1u);
  TIcon again;
  again.LoadFromStream(ico);
  ASSERT_EQ(again.Width(), 3);
  ASSERT_EQ(again.Height(), 2);
  for (int32_t y = 0; y < 2; ++y)
    for (int32_t x = 0; x < 3; ++x) EXPECT_EQ(again.argb(x, y), icon.argb(x, y)) << x << "," << y;

  TIcon paletted;
  paletted.LoadFromStream(eight_bit_icon());
  // The mask wins over the palette: index 0 would be red here, yet the pixel reads as 0, colour
  // included.
  EXPECT_EQ(paletted.argb(0, 0), 0u);
  EXPECT_EQ(paletted.argb(1, 0), 0xFF0000FFu);
  EXPECT_EQ(paletted.argb(0, 1), 0xFF0000FFu);
  EXPECT_EQ(paletted.argb(1, 1), 0xFFFF0000u);

  std::string outside = ico;
  // The offset is at bytes 18 to 21, lowest first, so this sets its top byte and makes the offset
  // at least 0x7F000000.
  outside[21] = '\x7F';  // the entry's offset far beyond the file
  std::string huge = eight_bit_icon();
  huge[22 + 4] = '\x00';  // width 0 in the bitmap header
  // Besides the two altered files: no bytes at all, plain text, a file cut 10 bytes short, and a
  // directory header that announces zero entries.
  const std::string cases[] = {"", "not an icon", ico.substr(0, ico.size() - 10), outside, huge,
                               std::string("\0\0\1\0\0\0", 6)};
  for (const std::string& bytes : cases) {
    TIcon bad;
    bad.LoadFromStream(ico);
    EXPECT_THROW(bad.LoadFromStream(bytes), EInvalidGraphic) << bytes.size();
    EXPECT_TRUE(bad.Empty());
  }
  EXPECT_THROW(icon.SetImage(2, 2, {1, 2, 3}), EInvalidGraphic);
}

TEST(GraphicsIcon, TheEntryNearest32PixelsIsTaken) {
  TIcon small, large;
  // Different colours tell which entry was taken. The small one comes first in the file, so a
  // reader that simply used the first entry would fail.
  small.SetImage(16, 16, std::vector<uint32_t>(256, 0xFF0000FF));
  large.SetImage(32, 32, std::vector<uint32_t>(1024, 0xFFFF0000));
  std::string a, b;
  small.SaveToStream(a);
  large.SaveToStream(b);
  // One file of both entries: the small one first.
  std::string both = a.substr(0, 4) + std::string("\x02\x00", 2) + a.substr(6, 16) + b.substr(6, 16);
  // The directory now takes 6 + 2 x 16 = 38 bytes. The small icon's data starts there, and the
  // large one's follows after the a.size() - 22 bytes that the small file holds behind its own
  // directory.
  const uint32_t first = 6 + 32, second = first + static_cast<uint32_t>(a.size() - 22);
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) both[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  // The offset is 12 bytes into an entry. The entries start at 6 and 22, so the values copied from
  // the single files, no longer right here, are overwritten at 18 and 34.
  put32(6 + 12, first);
  put32(22 + 12, second);
  both += a.substr(22) + b.substr(22);
  TIcon icon;
  icon.LoadFromStream(both);
  EXPECT_EQ(icon.Width(), 32);
  EXPECT_EQ(icon.argb(5, 5), 0xFFFF0000u);
}

TEST(FileTypeIcons, MimeTypesFallIntoTheirCategories) {
  using vx::graphics::FileTypeCategory;
  // Upper case must not matter, as IMAGE/JPEG shows, and an exact type goes before its family:
  // text/csv is a spreadsheet although text/plain is text. Unknown and empty types fall to other.
  const struct {
    const char16_t* mime;
    FileTypeCategory category;
  } cases[] = {
      {u"application/pdf", FileTypeCategory::pdf},
      {u"IMAGE/JPEG", FileTypeCategory::image},
      {u"text/plain", FileTypeCategory::text},
      {u"text/csv", FileTypeCategory::spreadsheet},
      {u"application/msword", FileTypeCategory::word_processing},
      {u"application/vnd.openxmlformats-officedocument.wordprocessingml.document", FileTypeCategory::word_processing},
      {u"application/vnd.oasis.opendocument.text", FileTypeCategory::word_processing},
      {u"application/rtf", FileTypeCategory::word_processing},
      {u"application/vnd.ms-excel", FileTypeCategory::spreadsheet},
      {u"application/vnd.openxmlformats-officedocument.presentationml.presentation", FileTypeCategory::presentation},
      {u"message/rfc822", FileTypeCategory::mail},
      {u"application/vnd.ms-outlook", FileTypeCategory::mail},
      {u"application/zip", FileTypeCategory::archive},
      {u"application/x-gzip", FileTypeCategory::archive},
      {u"application/x-tar", FileTypeCategory::archive},
      {u"audio/mpeg", FileTypeCategory::audio},
      {u"video/mpeg", FileTypeCategory::video},
      {u"application/octet-stream", FileTypeCategory::other},
      {u"", FileTypeCategory::other},
  };
  for (const auto& c : cases)
    EXPECT_EQ(vx::graphics::file_type_category(c.mime), c.category) << std::string(c.mime, c.mime + std::char_traits<char16_t>::length(c.mime));
}

TEST(FileTypeIcons, APageInTheCategoryColourWithItsLetters) {
  for (int32_t size : {16, 32}) {
    TIcon icon;
    vx::graphics::draw_file_type_icon(vx::graphics::FileTypeCategory::pdf, u"pdf", size, icon);
    ASSERT_EQ(icon.Width(), size);
    ASSERT_EQ(icon.Height(), size);
    EXPECT_EQ(icon.argb(0, size / 2) >> 24, 0u) << "left of the page is transparent";
    EXPECT_EQ(icon.argb(size - 1, 0) >> 24, 0u) << "the folded corner is cut away";
    const TColor page = vx::graphics::file_type_color(vx::graphics::FileTypeCategory::pdf);
    // Swaps the outer bytes to get from 0xBBGGRR to 0xRRGGBB and adds full alpha, so 0x123456
    // becomes 0xFF563412.
    const uint32_t page_argb = 0xFF000000u | ((page & 0xFF) << 16) | (page & 0xFF00) | ((page >> 16) & 0xFF);
    int page_pixels = 0, light_pixels = 0;
    // Just the lower half is counted, so the corner checked above plays no part. The limits grow
    // with the size: at 16, more than 16 page pixels and more than 8 light ones out of 128.
    for (int32_t y = size / 2; y < size; ++y)
      for (int32_t x = 0; x < size; ++x) {
        const uint32_t p = icon.argb(x, y);
        page_pixels += p == page_argb;
        // An opaque pixel counts as light when blue and green are both above 0xC0, which lets in
        // the softened edges of the letters as well as pure white.
        light_pixels += (p >> 24) == 0xFF && (p & 0xFF) > 0xC0 && ((p >> 8) & 0xFF) > 0xC0;
      }
    EXPECT_GT(page_pixels, size) << size;
    EXPECT_GT(light_pixels, size / 2) << "the letters are drawn in white, size " << size;
  }
  // Threads share the one font face.
  TIcon reference;
  // Drawn before the threads start and merely read by them, so it needs no lock. The counter is
  // atomic because four threads add to it.
  vx::graphics::draw_file_type_icon(vx::graphics::FileTypeCategory::text, u"log", 32, reference);
  std::vector<std::thread> threads;
  std::atomic<int> mismatches{0};
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 20; ++i) {
        TIcon icon;
        vx::graphics::draw_file_type_icon(vx::graphics::FileTypeCategory::text, u"log", 32, icon);
        for (int32_t y = 0; y < 32; ++y)
          for (int32_t x = 0; x < 32; ++x) mismatches += icon.argb(x, y) != reference.argb(x, y);
      }
    });
  // The threads use reference and mismatches by reference, so they must have ended before the
  // count is read and these locals go away.
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(mismatches.load(), 0);
  // The categories have colours of their own.
  EXPECT_NE(vx::graphics::file_type_color(vx::graphics::FileTypeCategory::word_processing),
            vx::graphics::file_type_color(vx::graphics::FileTypeCategory::spreadsheet));
}

}  // namespace
