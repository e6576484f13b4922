// JBIG2 files through the imaging SDK's object: SaveAsJBIG2 and the
// multi-page output calls write files that the jbig2dec program (the
// oracle, run as a child) and our reader decode to their sources; an image
// above 1 bit goes in as ConvertTo1Bpp binarises it; a file with symbols
// is refused with 22.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "imaging/testing/image_fixtures_test_util.h"
#include "platform/image/image_build.h"
#include "platform/image/image_registry.h"
#include "platform/imaging_sdk/gd_picture_imaging.h"
#include "testing/basic_test_util.h"

namespace {

using namespace vx::image;
using vx::imaging_sdk::GdPictureImaging;
using vx::test::TestImageSpec;

std::u16string jbig2_path16(const std::string& path) { return vx::utf8_to_utf16(path); }

// The tests dereference the result at once, so the id must name an image that is still registered.
// The returned shared_ptr keeps the image alive until the comparison that uses it has ended.
std::shared_ptr<Image> jbig2_image_of(int32_t id) { return ImageRegistry::instance().find(id); }

// Puts a generated image into the process-wide registry, where the SDK object finds it by id; the
// test has to release that id. A failed add is recorded as a test failure, but the test goes on
// with the id it got.
int32_t jbig2_registered(const TestImageSpec& spec) {
  int32_t id = 0;
  EXPECT_EQ(ImageRegistry::instance().add(vx::test::make_test_image(spec), id), kStatusOk);
  return id;
}

// The shell's command -v exits with 0 only when it finds the program. Without jbig2dec the tests
// skip the oracle part and still check the file with our own reader.
bool jbig2_have_jbig2dec() { return std::system("command -v jbig2dec >/dev/null 2>&1") == 0; }

// The pages jbig2dec decodes from the file, as 1-bit images.
std::vector<std::unique_ptr<Image>> jbig2dec_pages(const std::string& path) {
  const std::string out = path + ".pbm";
  std::vector<std::unique_ptr<Image>> pages;
  // A run that fails gives an empty list, so the caller's check of the page count fails before it
  // indexes a page.
  if (std::system(("jbig2dec -q -t pbm -o '" + out + "' '" + path + "' >/dev/null 2>&1").c_str()) != 0) return pages;
  const std::string pbm = vx::test::read_file(out);
  size_t at = 0;
  // Several pages arrive as P4 images one after another in a single file, so the loop starts again
  // at each header and ends at the first position that has none.
  while (at + 2 < pbm.size() && pbm.compare(at, 2, "P4") == 0) {
    int width = 0, height = 0, used = 0;
    // %n stores how many characters were read but is not counted in the result, so 2 means that
    // both sizes were found.
    if (std::sscanf(pbm.c_str() + at + 2, " %d %d%n", &width, &height, &used) != 2) break;
    // Skips the two magic characters, what sscanf read and the one whitespace byte before the
    // pixels. For "P4", newline, "16 16", newline, used is 6 and the step is 2 + 6 + 1 = 9.
    at += 2 + static_cast<size_t>(used) + 1;
    // PBM rows are padded to whole bytes: a width of 77 takes (77 + 7) / 8 = 10 bytes.
    const size_t stride = (static_cast<size_t>(width) + 7) / 8;
    // A page cut short ends the loop; the pages before it are kept, and the count tells the caller
    // that some are absent.
    if (at + stride * height > pbm.size()) break;
    std::unique_ptr<Image> page;
    // PBM states no resolution, so 300 dpi is filled in here and says nothing about what the JBIG2
    // file holds.
    if (image_from_buffer(reinterpret_cast<const uint8_t*>(pbm.data() + at), stride, width, height,
                          BufferLayout::bilevel, kFormat1bppIndexed, 300, 300, page) != kStatusOk)
      break;
    pages.push_back(std::move(page));
    at += stride * height;
  }
  return pages;
}

TEST(Jbig2Files, SaveAsJbig2OfAnA4PageDecodesToItWithBothDecoders) {
  vx::test::TempDir dir;
  GdPictureImaging imaging;
  // 2480 x 3508 pixels is A4 (210 x 297 mm) at 300 dpi.
  const int32_t page = jbig2_registered({.width = 2480, .height = 3508, .bit_depth = 1, .xres = 300, .yres = 300});
  ASSERT_EQ(imaging.SaveAsJBIG2(page, jbig2_path16(dir / "page.jb2")), kStatusOk);
  const int32_t read = imaging.CreateGdPictureImageFromFile(jbig2_path16(dir / "page.jb2"));
  ASSERT_NE(read, 0) << imaging.GetStat();
  EXPECT_EQ(imaging.GetPixelFormat(read), 196865);
  // JBIG2 states resolution in pixels per metre. 300 dpi becomes 11811, which turns back into
  // 299.9994, so the way back has to round: cutting off the fraction would give 299.
  EXPECT_EQ(imaging.GetHorizontalResolution(read), 300);
  EXPECT_EQ(imaging.GetVerticalResolution(read), 300);
  EXPECT_TRUE(vx::test::same_pixels(*jbig2_image_of(page), *jbig2_image_of(read)));
  // Smaller than the page's Group 4 TIFF.
  ASSERT_EQ(imaging.SaveAsTIFF(page, jbig2_path16(dir / "page.tif"), 4), kStatusOk);
  EXPECT_LT(vx::test::read_file(dir / "page.jb2").size(), vx::test::read_file(dir / "page.tif").size());
  // Only the image read back is released here; the source page is still compared with the oracle's
  // below.
  imaging.ReleaseGdPictureImage(read);
  if (jbig2_have_jbig2dec()) {
    const auto pages = jbig2dec_pages(dir / "page.jb2");
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_TRUE(vx::test::same_pixels(*jbig2_image_of(page), *pages[0]));
  }
  imaging.ReleaseGdPictureImage(page);
}

TEST(Jbig2Files, MultiPageOutputFilesLiveBehindTheirFirstImage) {
  vx::test::TempDir dir;
  GdPictureImaging imaging;
  // The sizes and seeds differ, so pages that are swapped or repeated cannot pass the comparison.
  // The width of 77 also leaves a partly used last byte in each row.
  const int32_t sources[3] = {jbig2_registered({.width = 300, .height = 200, .bit_depth = 1, .seed = 1}),
                              jbig2_registered({.width = 640, .height = 90, .bit_depth = 1, .seed = 2}),
                              jbig2_registered({.width = 77, .height = 333, .bit_depth = 1, .seed = 3})};
  const std::u16string target = jbig2_path16(dir / "three.jb2");
  ASSERT_EQ(imaging.JBIG2SaveAsMultiPageFile(sources[0], target), kStatusOk);
  // One image can lead only one open output file. The refused call must leave the first output as
  // it was, since the pages added next still go to three.jb2.
  EXPECT_EQ(imaging.JBIG2SaveAsMultiPageFile(sources[0], jbig2_path16(dir / "again.jb2")), kStatusInvalidParameter);
  ASSERT_EQ(imaging.JBIG2AddToMultiPageFile(sources[0], sources[1]), kStatusOk);
  ASSERT_EQ(imaging.JBIG2AddToMultiPageFile(sources[0], sources[2]), kStatusOk);
  EXPECT_FALSE(std::ifstream(dir / "three.jb2").good()) << "written only when closed";
  // The second image was added as a page but leads no output, so neither adding to it nor closing
  // it is accepted.
  EXPECT_EQ(imaging.JBIG2AddToMultiPageFile(sources[1], sources[2]), kStatusInvalidParameter);
  EXPECT_EQ(imaging.JBIG2CloseMultiPageFile(sources[1]), kStatusInvalidParameter);
  ASSERT_EQ(imaging.JBIG2CloseMultiPageFile(sources[0]), kStatusOk);
  // Closing ends the link between the image and its output, so a second close finds nothing to
  // write.
  EXPECT_EQ(imaging.JBIG2CloseMultiPageFile(sources[0]), kStatusInvalidParameter);
  // Our reader gives the first page.
  const int32_t first = imaging.CreateGdPictureImageFromFile(target);
  ASSERT_NE(first, 0) << imaging.GetStat();
  EXPECT_TRUE(vx::test::same_pixels(*jbig2_image_of(sources[0]), *jbig2_image_of(first)));
  imaging.ReleaseGdPictureImage(first);
  if (jbig2_have_jbig2dec()) {
    const auto pages = jbig2dec_pages(dir / "three.jb2");
    ASSERT_EQ(pages.size(), 3u);
    for (int i = 0; i < 3; ++i)
      EXPECT_TRUE(vx::test::same_pixels(*jbig2_image_of(sources[i]), *pages[i])) << "page " << i;
  }

  // Released unclosed, an output file writes nothing; a folder that is not
  // there is reported at once.
  ASSERT_EQ(imaging.JBIG2SaveAsMultiPageFile(sources[1], jbig2_path16(dir / "dropped.jb2")), kStatusOk);
  imaging.ReleaseGdPictureImage(sources[1]);
  EXPECT_FALSE(std::ifstream(dir / "dropped.jb2").good());
  EXPECT_EQ(imaging.JBIG2SaveAsMultiPageFile(sources[2], jbig2_path16(dir / "none/x.jb2")), kStatusCannotCreateFile);
  // The single-page call reports the absent folder with the same status as the multi-page one.
  EXPECT_EQ(imaging.SaveAsJBIG2(sources[2], jbig2_path16(dir / "none/x.jb2")), kStatusCannotCreateFile);
  imaging.ReleaseGdPictureImage(sources[0]);
  imaging.ReleaseGdPictureImage(sources[2]);
}

TEST(Jbig2Files, AnImageAbove1BitIsSavedAsConvertTo1BppBinarisesIt) {
  vx::test::TempDir dir;
  GdPictureImaging imaging;
  vx::test::write_test_image(dir / "colour.png", {.width = 400, .height = 300, .bit_depth = 24}, FileKind::png);
  const int32_t colour = imaging.CreateGdPictureImageFromFile(jbig2_path16(dir / "colour.png"));
  // The same file is loaded twice: one id is saved as it is, the other is converted in place and
  // gives the expected pixels.
  const int32_t binarised = imaging.CreateGdPictureImageFromFile(jbig2_path16(dir / "colour.png"));
  ASSERT_NE(colour, 0);
  const GdPictureStatus saved = imaging.SaveAsJBIG2(colour, jbig2_path16(dir / "colour.jb2"));
  ASSERT_EQ(imaging.ConvertTo1Bpp(binarised), kStatusOk);
  ASSERT_EQ(saved, kStatusOk);
  // SaveAsJBIG2 has to binarise a copy, as the caller's image must still have its 24 bits
  // afterwards.
  EXPECT_EQ(imaging.GetBitDepth(colour), 24) << "the image saved keeps its pixels";
  const int32_t read = imaging.CreateGdPictureImageFromFile(jbig2_path16(dir / "colour.jb2"));
  ASSERT_NE(read, 0) << imaging.GetStat();
  EXPECT_TRUE(vx::test::same_pixels(*jbig2_image_of(binarised), *jbig2_image_of(read)));
  if (jbig2_have_jbig2dec()) {
    const auto pages = jbig2dec_pages(dir / "colour.jb2");
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_TRUE(vx::test::same_pixels(*jbig2_image_of(binarised), *pages[0]));
  }
  for (int32_t id : {colour, binarised, read}) imaging.ReleaseGdPictureImage(id);
}

TEST(Jbig2Files, AFileWithASymbolDictionaryGives22) {
  vx::test::TempDir dir;
  // A page of 16 x 16 pixels whose segments hold a symbol dictionary.
  auto segment = [](uint8_t number, uint8_t type, uint8_t page, const std::string& data) {
    // The short form of a segment header: a four-byte number, the type, a byte for the segments it
    // refers to (none here) and the page it belongs to. The data length follows.
    std::string out{
        '\0', '\0', '\0', static_cast<char>(number), static_cast<char>(type), '\0', static_cast<char>(page)};
    // Only the low 16 bits of the length are written, so the data must stay below 65,536 bytes.
    const uint32_t size = static_cast<uint32_t>(data.size());
    out += {'\0', '\0', static_cast<char>(size >> 8), static_cast<char>(size & 0xFF)};
    return out + data;
  };
  // The explicit length of 19 is needed because the data starts with a zero byte; without it the
  // string would end there and be empty.
  const std::string info("\0\0\0\x10\0\0\0\x10\0\0\0\0\0\0\0\0\x01\0\0", 19);
  std::string file("\x97JB2\r\n\x1A\n\x01\0\0\0\x01", 13);
  // By the standard's segment types, 48 is the page information, 0 a symbol dictionary, 49 the end
  // of the page and 51 the end of the file, which belongs to page 0, that is, to no page.
  file +=
      segment(0, 48, 1, info) + segment(1, 0, 1, std::string(24, '\0')) + segment(2, 49, 1, "") + segment(3, 51, 0, "");
  vx::test::write_file(dir / "symbols.jb2", file);
  GdPictureImaging imaging;
  // A refused file gives the id 0, so there is nothing to release; the reason is in GetStat.
  EXPECT_EQ(imaging.CreateGdPictureImageFromFile(jbig2_path16(dir / "symbols.jb2")), 0);
  EXPECT_EQ(imaging.GetStat(), kStatusUnsupportedImageFormat);
}

}  // namespace
