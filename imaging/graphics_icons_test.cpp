/*
 * Checks the file-type icons, the JPEG thumbnails and the JPEG to BMP conversion of TvxGraphics
 * through the files and bytes they produce. The fixture gives each test one folder for its own
 * files and a second one that TMPDIR points to, so counting the entries of the second shows what
 * the code under test leaves there. Results that went through JPEG are compared with a tolerance,
 * icons drawn directly are compared exactly. The last test needs no folders and runs without the
 * fixture.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>

#include "imaging/testing/tmpdir_test_util.h"
#include "imaging/vx_graphics.h"
#include "platform/files/file_io.h"
#include "platform/graphics/file_type_icon.h"
#include "platform/text/text_convert.h"
#include "testing/temp_dir_test_util.h"

namespace {

std::u16string icons_u16(const std::string& text) { return vx::utf8_to_utf16(text); }

// Compares channel by channel and ignores bits 24 to 31. JPEG coding shifts colours slightly, most
// of all next to sharp edges, so an exact comparison would fail.
bool icons_near_color(TColor a, TColor b, int tolerance) {
  for (int shift = 0; shift < 24; shift += 8)
    if (std::abs(((a >> shift) & 0xFF) - ((b >> shift) & 0xFF)) > tolerance) return false;
  return true;
}

// A JPEG file decoded into a 24-bit bitmap.
void icons_load_jpeg(const std::string& path, TBitmap& bitmap) {
  TJPEGImage jpeg;
  jpeg.LoadFromFile(icons_u16(path));
  bitmap.Assign(jpeg);
}

// Counts direct entries, hidden ones included, and does not go into subfolders.
size_t icons_files_in(const std::string& folder) {
  size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) ++count;
  return count;
}

// Points TMPDIR (the temporary folder of TvxFiles::GetTempPath) at a fresh
// folder for one test.
class TvxGraphicsIconsTest : public ::testing::Test {
 protected:
  // Becomes the temporary folder during a test, so it should hold nothing but what the code under
  // test writes there.
  vx::test::TempDir temp_{"vxgraphics-tmp-"};
  // Holds the inputs and targets of the test itself, kept apart so that they do not disturb the
  // counts in temp_.
  vx::test::TempDir dir_{"vxgraphics-"};
  // Last: the folders above are made in the usual temporary folder.
  vx::test::TmpdirOverride tmpdir_{temp_.path()};
};

TEST_F(TvxGraphicsIconsTest, FileIconsComeFromTheNameAlone) {
  TIcon icon;
  // The file x.pdf is never created: the icon follows from the extension, so a missing file still
  // gets one.
  ASSERT_TRUE(TvxGraphics::GetIconFromFile(icons_u16(dir_ / "x.pdf"), icon, 0));
  TIcon expected;
  vx::graphics::draw_file_type_icon(vx::graphics::FileTypeCategory::pdf, u"pdf", 32, expected);
  ASSERT_EQ(icon.Width(), 32);
  for (int32_t y = 0; y < 32; ++y)
    for (int32_t x = 0; x < 32; ++x) ASSERT_EQ(icon.argb(x, y), expected.argb(x, y)) << x << "," << y;
  EXPECT_EQ(icons_files_in(temp_.path()), 0u);  // no stand-in file for the missing one
  EXPECT_EQ(icons_files_in(dir_.path()), 0u);

  TIcon small;
  // Bit 0 of the size flag asks for 16 pixels; the call above passes 0 and gets 32.
  ASSERT_TRUE(TvxGraphics::GetIconFromFile(u"report.DOCX", small, 1));
  EXPECT_EQ(small.Width(), 16);

  // The ICO bytes load back: small up to a width of 16 (as unsigned), large above.
  const struct {
    // The width passed in and the icon size expected. A width of -1 becomes 4294967295 as
    // unsigned, which is above 16 and so takes the large icon.
    int32_t width;
    int32_t size;
  } cases[] = {{16, 16}, {0, 16}, {17, 32}, {-1, 32}};
  for (const auto& c : cases) {
    // The height of 999 has no effect, as the width alone picks the size.
    const std::string data = TvxGraphics::GetIconDataFromFile(u"a.xlsx", c.width, 999);
    const std::unique_ptr<TIcon> loaded = TvxGraphics::StringToIcon(data);
    ASSERT_TRUE(loaded) << c.width;
    EXPECT_EQ(loaded->Width(), c.size) << c.width;
    TIcon drawn;
    TvxGraphics::GetIconFromFile(u"a.xlsx", drawn, c.size == 16 ? 1 : 0);
    EXPECT_EQ(loaded->argb(c.size / 2, c.size - 3), drawn.argb(c.size / 2, c.size - 3)) << c.width;
  }
}

TEST_F(TvxGraphicsIconsTest, JpegIconsFramedCentredAndStretched) {
  constexpr TColor kFrame = 0x000000, kBack = 0xC0C0C0;
  const std::string target = dir_ / "icon.jpg";
  // The icon is 32 pixels wide, so centring it in 64 puts it at (64 - 32) / 2 = 16 on both axes.
  ASSERT_TRUE(TvxGraphics::GetJpegIconFromFile(u"report.docx", icons_u16(target), true, kFrame, kBack, 64, 64, true));
  TBitmap bitmap;
  icons_load_jpeg(target, bitmap);
  ASSERT_EQ(bitmap.Width(), 64);
  ASSERT_EQ(bitmap.Height(), 64);
  TCanvas& c = bitmap.Canvas();
  // The frame is drawn with Width - 1 and Height - 1 as its far corner, which is itself left out.
  // The right and bottom lines therefore fall on 62, and column and row 63 keep the white of the
  // new bitmap.
  for (int32_t i : {3, 30, 60}) {
    EXPECT_TRUE(icons_near_color(c.Pixels(0, i), kFrame, 40)) << "column 0, row " << i;
    EXPECT_TRUE(icons_near_color(c.Pixels(i, 0), kFrame, 40)) << "row 0, column " << i;
    EXPECT_TRUE(icons_near_color(c.Pixels(62, i), kFrame, 40)) << "column 62, row " << i;
    EXPECT_TRUE(icons_near_color(c.Pixels(i, 62), kFrame, 40)) << "row 62, column " << i;
    EXPECT_TRUE(icons_near_color(c.Pixels(63, i), clWhite, 40)) << "column 63, row " << i;
    EXPECT_TRUE(icons_near_color(c.Pixels(i, 63), clWhite, 40)) << "row 63, column " << i;
  }
  // Around the 32-pixel icon at (16, 16): the background, also where the
  // icon is transparent; inside its page the colour of word processing.
  EXPECT_TRUE(icons_near_color(c.Pixels(8, 32), kBack, 24));
  EXPECT_TRUE(icons_near_color(c.Pixels(18, 32), kBack, 24));
  EXPECT_TRUE(icons_near_color(c.Pixels(56, 40), kBack, 24));
  const TColor page = vx::graphics::file_type_color(vx::graphics::FileTypeCategory::word_processing);
  EXPECT_TRUE(icons_near_color(c.Pixels(25, 43), page, 40)) << std::hex << c.Pixels(25, 43);

  // Not centred: the icon on white stretched over (0, 0)-(63, 63); the last
  // column and row keep the background.
  ASSERT_TRUE(TvxGraphics::GetJpegIconFromFile(u"report.docx", icons_u16(target), false, kFrame, kBack, 64, 64, false));
  TBitmap stretched;
  icons_load_jpeg(target, stretched);
  // White rather than kBack, because the icon is first drawn on a white bitmap of its own and that
  // bitmap is then stretched.
  EXPECT_TRUE(icons_near_color(stretched.Canvas().Pixels(3, 32), clWhite, 24));
  EXPECT_TRUE(icons_near_color(stretched.Canvas().Pixels(63, 20), kBack, 24));
  EXPECT_TRUE(icons_near_color(stretched.Canvas().Pixels(20, 63), kBack, 24));
  // The stretch from 32 to 63 pixels is close to double, so (32, 52) shows roughly icon pixel (16,
  // 26), inside the page.
  EXPECT_TRUE(icons_near_color(stretched.Canvas().Pixels(32, 52), page, 40)) << std::hex << stretched.Canvas().Pixels(32, 52);

  // A width of 16 takes the small icon, drawn at (0, 0): its page reaches
  // column 7 (the large icon would leave it transparent there).
  ASSERT_TRUE(TvxGraphics::GetJpegIconFromFile(u"report.docx", icons_u16(target), false, kFrame, kBack, 16, 16, true));
  TBitmap small;
  icons_load_jpeg(target, small);
  ASSERT_EQ(small.Width(), 16);
  const TColor inside = small.Canvas().Pixels(7, 13);
  // Compares the blue channel with the red one instead of a fixed colour, as JPEG blurs an icon
  // this small heavily.
  EXPECT_GT((inside >> 16) & 0xFF, (inside & 0xFF) + 40) << std::hex << inside;  // blue, not grey

  // A target that cannot be written raises; the size is held to the caps.
  EXPECT_THROW(TvxGraphics::GetJpegIconFromFile(u"a.pdf", icons_u16(dir_ / "missing/x.jpg"), false, 0, 0, 32, 32, true),
               EInvalidGraphic);
  EXPECT_THROW(TvxGraphics::GetJpegIconFromFile(u"a.pdf", icons_u16(target), false, 0, 0, 1 << 30, 1 << 30, true),
               EInvalidGraphic);
}

TEST_F(TvxGraphicsIconsTest, BytesToIconsAndJpegImages) {
  // Empty input gives a null pointer, while bytes that cannot be read give an object that is
  // Empty(). Callers have to check for both.
  EXPECT_EQ(TvxGraphics::StringToIcon(""), nullptr);
  EXPECT_EQ(TvxGraphics::StringToJpegImage(""), nullptr);
  const std::unique_ptr<TIcon> bad_icon = TvxGraphics::StringToIcon("garbage");
  ASSERT_TRUE(bad_icon);
  EXPECT_TRUE(bad_icon->Empty());
  const std::unique_ptr<TJPEGImage> bad_jpeg = TvxGraphics::StringToJpegImage("garbage");
  ASSERT_TRUE(bad_jpeg);
  EXPECT_TRUE(bad_jpeg->Empty());

  TBitmap bitmap;
  bitmap.SetSize(7, 5);
  TJPEGImage jpeg;
  jpeg.Assign(bitmap);
  std::string bytes;
  jpeg.SaveToStream(bytes);
  const std::unique_ptr<TJPEGImage> good = TvxGraphics::StringToJpegImage(bytes);
  ASSERT_TRUE(good);
  EXPECT_EQ(good->Width(), 7);
  EXPECT_EQ(good->Height(), 5);
}

TEST_F(TvxGraphicsIconsTest, JpegToBmp) {
  TBitmap bitmap;
  bitmap.SetSize(8, 8);
  bitmap.Canvas().Brush.Color = 0x0000FF;
  // Half red and half white, so the source has real colour to lose in the 8-bit conversion.
  bitmap.Canvas().FillRect(TRect{0, 0, 4, 8});
  TJPEGImage jpeg;
  jpeg.Assign(bitmap);
  const std::string source = dir_ / "in.jpg";
  jpeg.SaveToFile(icons_u16(source));

  const struct {
    bool to_8_bit;
    int bits;
  } cases[] = {{true, 8}, {false, 24}};
  for (const auto& c : cases) {
    // Both passes write the same name, so the second one also covers replacing an existing file.
    const std::string target = dir_ / "out.bmp";
    ASSERT_TRUE(TvxGraphics::JPGToBMP(icons_u16(source), icons_u16(target), c.to_8_bit));
    std::string bmp;
    ASSERT_TRUE(vx::read_whole_file(target, bmp));
    // A BMP starts with a 14-byte file header and a 40-byte info header, 54 bytes in all. The bit
    // count is at offset 28 and the width starts at offset 18, low byte first.
    ASSERT_GE(bmp.size(), 54u);
    EXPECT_EQ(bmp.substr(0, 2), "BM");
    EXPECT_EQ(static_cast<uint8_t>(bmp[28]), c.bits);
    EXPECT_EQ(static_cast<uint8_t>(bmp[18]), 8);  // width
  }
  // A missing source, a source that is no image and a missing target folder each return false
  // without throwing.
  EXPECT_FALSE(TvxGraphics::JPGToBMP(icons_u16(dir_ / "missing.jpg"), icons_u16(dir_ / "m.bmp"), false));
  const std::string text = dir_ / "text.jpg";
  ASSERT_TRUE(vx::write_exclusive_file(text, "no image", 0600));
  EXPECT_FALSE(TvxGraphics::JPGToBMP(icons_u16(text), icons_u16(dir_ / "t.bmp"), false));
  EXPECT_FALSE(TvxGraphics::JPGToBMP(icons_u16(source), icons_u16(dir_ / "missing/t.bmp"), false));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "m.bmp"));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "t.bmp"));

  // In the temporary folder under a new name, readable by the owner alone.
  const std::u16string name = TvxGraphics::JPGToBMPInTemp(icons_u16(source), true);
  const std::string path = vx::utf16_to_utf8(name);
  EXPECT_TRUE(std::regex_match(path, std::regex(temp_.path() + "/vxtocr[0-9A-F]{32}~~~\\.bmp"))) << path;
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  std::string bmp;
  ASSERT_TRUE(vx::read_whole_file(path, bmp));
  EXPECT_EQ(static_cast<uint8_t>(bmp[28]), 8);
  const std::u16string second = TvxGraphics::JPGToBMPInTemp(icons_u16(source), false);
  EXPECT_NE(second, name);
  // A failed conversion still gives a name, and no file.
  const std::u16string failed = TvxGraphics::JPGToBMPInTemp(icons_u16(text), false);
  EXPECT_FALSE(std::filesystem::exists(vx::utf16_to_utf8(failed)));
  // One file for each of the two successful conversions. The failed one adds none, and JPGToBMP
  // leaves nothing here because its temporary file is made beside the target.
  EXPECT_EQ(icons_files_in(temp_.path()), 2u);
}

TEST(TvxGraphicsWindows, NoDropShadowsNorIconsOfExecutables) {
  // The handle is never looked at, so an arbitrary number will do.
  EXPECT_FALSE(TvxGraphics::DropShadow(0x1234));
  TIcon icon;
  EXPECT_FALSE(TvxGraphics::GetIconFromExecutable(u"/bin/sh", icon, 0));
  EXPECT_TRUE(icon.Empty());
}

}  // namespace
