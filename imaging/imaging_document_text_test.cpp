// The document text and page facts of TvxImaging: the full text of TIFF,
// scan PDF, text and office files (page order, the blanks between pages,
// the list form, no temporary file left), resolutions and sizes, the
// document information of a created PDF, the density of zones and the
// bitmap of a packed DIB, with the bounds of its header checked.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "imaging/testing/image_fixtures_test_util.h"
#include "imaging/testing/pdf_fixtures_test_util.h"
#include "imaging/testing/pdf_inspect_test_util.h"
#include "imaging/testing/text_page_fixtures_test_util.h"
#include "imaging/testing/tmpdir_test_util.h"
#include "imaging/vx_imaging.h"
#include "platform/files/file_io.h"
#include "platform/graphics/graphics.h"
#include "platform/image/image_build.h"
#include "platform/image/image_io.h"
#include "platform/image/image_registry.h"
#include "platform/imaging_sdk/gd_picture_imaging.h"
#include "platform/imaging_sdk/gd_picture_pdf.h"
#include "platform/office/office_settings.h"
#include "platform/process/system_paths.h"
#include "platform/text/text_convert.h"
#include "testing/process_settings_test_util.h"
#include "testing/temp_dir_test_util.h"

namespace {

using vx::image::ImageRegistry;
using vx::imaging_sdk::GdPictureImaging;

std::u16string doc_text_u16(const std::string& text) { return vx::utf8_to_utf16(text); }

// The words of each page of the text fixtures: one line a page, words the
// recogniser reads reliably.
const std::vector<std::string> kDocTextPages = {"Harbour lantern seventeen", "Meadow violin ninety",
                                                "Copper tractor eleven"};

// Five by one inch at 200 dpi gives 1000 x 200 pixels, the size the scan PDF test states for its
// images. Changing one means changing the other.
std::unique_ptr<vx::image::Image> doc_text_page(const std::string& line) {
  vx::test::TextPageSpec spec;
  spec.width_inches = 5;
  spec.height_inches = 1;
  spec.dpi = 200;
  spec.font_points = 18;
  spec.lines = {line};
  return std::move(vx::test::make_text_page(spec).image);
}

// The position of each wanted word (lower case) in the lower-cased text,
// npos for a missing one.
std::vector<size_t> doc_text_positions(const std::u16string& text, const std::vector<std::string>& words) {
  // The positions are byte offsets in the UTF-8 form. They can be compared with each other, but
  // are not indexes into the UTF-16 text.
  std::string lower = vx::utf16_to_utf8(text);
  // The cast to unsigned char is required: std::tolower is undefined for the negative values that
  // bytes above 127 have where char is signed.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::vector<size_t> at;
  for (const std::string& word : words) {
    std::string w = word;
    for (char& c : w) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    at.push_back(lower.find(w));
  }
  return at;
}

// The first word of each page, found in page order.
void expect_pages_in_order(const std::u16string& text) {
  const std::vector<size_t> at = doc_text_positions(text, {"harbour", "meadow", "copper"});
  // ASSERT_NE leaves this helper at the first missing word, so npos does not reach the comparisons
  // below. It does not stop the calling test, which runs on with the failure recorded.
  for (size_t i = 0; i < at.size(); ++i) ASSERT_NE(at[i], std::string::npos) << i << ": " << vx::utf16_to_utf8(text);
  EXPECT_LT(at[0], at[1]) << vx::utf16_to_utf8(text);
  EXPECT_LT(at[1], at[2]) << vx::utf16_to_utf8(text);
}

// Points TMPDIR (the installation's temporary folder when not installed) at
// a fresh folder, so that every temporary file of a call shows there.
class DocumentTextTest : public ::testing::Test {
 protected:
  // The office settings get a temporary folder of their own, apart from the one TMPDIR names, so
  // files put there are not counted as leftovers. The time limit keeps a hanging conversion from
  // holding up the test.
  void SetUp() override {
    vx::office::OfficeProcessSettings settings;
    settings.temp_folder = scratch_.folder();
    settings.time_limit = std::chrono::seconds(5);
    vx::office::office_process_setting().set(settings);
  }

  // Call it after GetFullText has returned, when each temporary file should be gone. The message
  // names the first file left over.
  void expect_no_temporary_files(const char* what) {
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(temp_.path()))
      left.push_back(entry.path().filename().string());
    EXPECT_TRUE(left.empty()) << what << ": " << (left.empty() ? "" : left[0]);
  }

  // A multi-page TIFF of the text pages.
  std::string write_text_tiff(const std::string& name) {
    // The first page's id opens the file and also serves as the handle for adding the others and
    // closing, so the ids are released only after the close. The checks are EXPECT because ASSERT
    // cannot be used in a function that returns a value.
    const std::string path = dir_ / name;
    GdPictureImaging imaging;
    std::vector<int32_t> ids;
    for (const std::string& line : kDocTextPages) {
      int32_t id = 0;
      EXPECT_EQ(ImageRegistry::instance().add(std::shared_ptr<vx::image::Image>(doc_text_page(line)), id), 0u);
      ids.push_back(id);
    }
    EXPECT_EQ(imaging.TiffSaveAsMultiPageFile_2(ids[0], doc_text_u16(path), 5, 90), 0u);
    // Starts at 1, since the save above has already written page 0.
    for (size_t i = 1; i < ids.size(); ++i) EXPECT_EQ(imaging.TiffAddToMultiPageFile(ids[0], ids[i]), 0u);
    EXPECT_EQ(imaging.TiffCloseMultiPageFile(ids[0]), 0u);
    for (int32_t id : ids) imaging.ReleaseGdPictureImage(id);
    return path;
  }

  // The order of these members counts. tmpdir_ reads the path of temp_ and so must come after it;
  // on the way out it is destroyed first, while that folder still exists, and saver_ goes last.
  vx::test::ProcessSettingsSaver saver_;
  vx::test::TempDir temp_{"vx-doctext-tmp-"};
  vx::test::TempDir scratch_{"vx-doctext-office-"};
  vx::test::TempDir dir_{"vx-doctext-"};
  vx::test::TmpdirOverride tmpdir_{temp_.path()};
};

TEST_F(DocumentTextTest, TiffPagesGiveOneTextEachInOrderAndTheListHoldsTheirWords) {
  const std::u16string tiff = doc_text_u16(write_text_tiff("three.tif"));
  // Starts with text in it, to show that the call appends and does not overwrite.
  std::u16string text = u"kept|";
  ASSERT_TRUE(TvxImaging::GetFullText(tiff, text));
  EXPECT_EQ(text.substr(0, 5), u"kept|") << "the text is appended to";
  expect_pages_in_order(text);
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.back(), u' ') << "each page's text is followed by a blank";

  TStringList words;
  // An entry made beforehand shows that the list form adds behind what is there.
  words.Add(u"first");
  ASSERT_TRUE(TvxImaging::GetFullText(tiff, words));
  // Three pages of three words make nine, and the entry added beforehand makes ten. More are
  // accepted, as the recogniser may split a word.
  ASSERT_GE(words.Count(), 10);
  EXPECT_EQ(words.Get(0), u"first");
  std::u16string joined;
  // Starts at 1 to skip the entry added above; the joined words then pass through the same order
  // check as the string form.
  for (int32_t i = 1; i < words.Count(); ++i) {
    const std::u16string& word = words.Get(i);
    EXPECT_FALSE(word.empty());
    EXPECT_EQ(word.find_first_of(u" \r\n\t"), std::u16string::npos) << vx::utf16_to_utf8(word);
    joined += word + u" ";
  }
  expect_pages_in_order(joined);
  expect_no_temporary_files("tiff");
}

TEST_F(DocumentTextTest, ScanPdfGivesABlankForEachEmptyPageTextThenTheTextOfItsImage) {
  vx::test::ScanPdfSpec spec;
  for (size_t i = 0; i < 2; ++i) {
    vx::test::ScanImage image;
    image.kind = vx::test::ScanImageKind::jpeg_rgb;
    // 1000 x 200 are the pixels of the encoded page below; 360 x 72 is its place in points, five
    // by one inch at 72 to the inch, so the image fills the page.
    image.width = 1000;
    image.height = 200;
    image.w = 360;
    image.h = 72;
    image.x = 0;
    image.y = 0;
    vx::image::EncodeOptions options;
    options.quality = 90;
    // The pages carry an image and no text, so every word found later must have come from
    // recognising the extracted image.
    ASSERT_EQ(
        vx::image::encode_image(*doc_text_page(kDocTextPages[i]), vx::image::FileKind::jpeg, options, image.bytes), 0u);
    vx::test::ScanPage page;
    page.width = 360;
    page.height = 72;
    page.images.push_back(image);
    spec.pages.push_back(page);
  }
  const std::string pdf = dir_ / "scan.pdf";
  vx::test::write_bytes_file(pdf, vx::test::scan_pdf_bytes(spec));
  std::u16string text;
  ASSERT_TRUE(TvxImaging::GetFullText(doc_text_u16(pdf), text));
  ASSERT_GE(text.size(), 2u);
  EXPECT_EQ(text[0], u' ') << "the empty text of page 1 and its blank come first";
  const std::vector<size_t> at = doc_text_positions(text, {"harbour", "meadow"});
  ASSERT_NE(at[0], std::string::npos) << vx::utf16_to_utf8(text);
  ASSERT_NE(at[1], std::string::npos) << vx::utf16_to_utf8(text);
  // The words come from different pages, so their order shows that the text of an image follows
  // its own page and is not gathered at the end.
  EXPECT_LT(at[0], at[1]);
  expect_no_temporary_files("scan pdf");
}

// One page showing "ABA" in Helvetica whose ToUnicode map gives A as
// U+FFFF, B as itself.
std::string doc_text_ffff_pdf() {
  // The string is shown as the codes 41 42 41, so the mapped character stands on both sides of the
  // B.
  const std::string content = "BT /F1 24 Tf 20 40 Td (ABA) Tj ET";
  const std::string cmap =
      "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /X def /CMapType 2 def\n"
      "1 begincodespacerange <00> <FF> endcodespacerange\n"
      "2 beginbfchar <41> <FFFF> <42> <0042> endbfchar\n"
      "endcmap CMapName currentdict /CMap defineresource pop end end";
  // The objects are numbered by their place in this list, starting at 1: the content is 4, the
  // font 5 and the map 6. Moving an entry breaks the references such as "4 0 R".
  return vx::test::raw_pdf_bytes(
      {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 100] /Resources << /Font << /F1 5 0 R >> >> /Contents 4 0 R >>",
       vx::test::raw_pdf_stream("", content), "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /ToUnicode 6 0 R >>",
       vx::test::raw_pdf_stream("", cmap)});
}

TEST_F(DocumentTextTest, PageTextsNeverCarryTheNonCharacterFFFF) {
  const std::string path = dir_ / "ffff.pdf";
  vx::test::write_bytes_file(path, doc_text_ffff_pdf());
  std::u16string text;
  ASSERT_TRUE(TvxImaging::GetFullText(doc_text_u16(path), text));
  // The page renderer gives U+FFFD in place of the mapping to U+FFFF.
  EXPECT_EQ(text.find(u'\uFFFF'), std::u16string::npos);
  // Finding the B proves that the page text was read at all; an empty text would pass the check
  // above too.
  EXPECT_NE(text.find(u"B"), std::u16string::npos) << vx::utf16_to_utf8(text);
}

TEST_F(DocumentTextTest, TextFilesGoThroughAPdfOfficeFailuresAndUnknownKindsAddNothing) {
  {
    // This block has to run before the next one, which replaces the office program for the whole
    // process and does not put it back itself.
    const std::string path = dir_ / "note.txt";
    vx::test::write_bytes_file(path, "Quarterly turbine report\r\nsecond line\n");
    std::u16string text;
    ASSERT_TRUE(TvxImaging::GetFullText(doc_text_u16(path), text));
    EXPECT_NE(text.find(u"Quarterly turbine report"), std::u16string::npos) << vx::utf16_to_utf8(text);
    expect_no_temporary_files("text file");
  }
  {
    // The office suite fails on the document: true, and no text.
    const std::string fake = dir_ / "soffice-fail";
    // The link takes the place of the office program, so the conversion fails without a real
    // installation being touched.
    std::filesystem::create_symlink(VX_FAKE_OFFICE, fake);
    vx::SystemPaths paths = vx::system_paths();
    paths.soffice = fake;
    vx::set_system_paths(paths);
    const std::string path = dir_ / "letter.docx";
    vx::test::write_bytes_file(path, "PK not a document");
    // Unchanged text at the end shows that the failed conversion appended nothing, not even a
    // blank.
    std::u16string text = u"before";
    EXPECT_TRUE(TvxImaging::GetFullText(doc_text_u16(path), text));
    EXPECT_EQ(text, u"before");
    expect_no_temporary_files("failed office conversion");
  }
  {
    // An extension of no supported kind: both forms return false and leave their output as it was.
    const std::string path = dir_ / "data.xyz";
    vx::test::write_bytes_file(path, "words");
    std::u16string text = u"before";
    TStringList list;
    EXPECT_FALSE(TvxImaging::GetFullText(doc_text_u16(path), text));
    EXPECT_FALSE(TvxImaging::GetFullText(doc_text_u16(path), list));
    EXPECT_EQ(text, u"before");
    EXPECT_EQ(list.Count(), 0);
  }
}

TEST_F(DocumentTextTest, ResolutionAndSizeOfImagesAndTheFilesThatRaise) {
  // An A4 page at 300 dpi: 2480 / 300 is about 8.27 inches and 3508 / 300 about 11.69.
  vx::test::TestImageSpec a4;
  a4.width = 2480;
  a4.height = 3508;
  a4.xres = 300;
  a4.yres = 300;
  const std::string jpeg = dir_ / "a4.jpg";
  vx::test::write_test_image(jpeg, a4, vx::image::FileKind::jpeg);
  // Width and height are not set here, so the expected 120 x 80 below are the defaults of the
  // spec. The unequal resolutions would show up a swap of x and y.
  vx::test::TestImageSpec uneven;
  uneven.xres = 200.5;  // halves go to the even neighbour
  uneven.yres = 150;
  uneven.bit_depth = 1;
  const std::string tiff = dir_ / "uneven.tif";
  vx::test::write_test_image(tiff, uneven, vx::image::FileKind::tiff);
  struct Case {
    std::string file;
    int32_t x, y, width, height;
  } cases[] = {{jpeg, 300, 300, 2480, 3508}, {tiff, 200, 150, 120, 80}};
  for (const Case& c : cases) {
    int32_t x = 0, y = 0, width = 0, height = 0;
    ASSERT_TRUE(TvxImaging::GetResolution2(doc_text_u16(c.file), x, y, width, height)) << c.file;
    EXPECT_EQ(x, c.x) << c.file;
    EXPECT_EQ(y, c.y) << c.file;
    EXPECT_EQ(width, c.width) << c.file;
    EXPECT_EQ(height, c.height) << c.file;
    // Cleared so that the values checked next can only come from GetResolution.
    x = y = 0;
    ASSERT_TRUE(TvxImaging::GetResolution(doc_text_u16(c.file), x, y));
    EXPECT_EQ(x, c.x);
    EXPECT_EQ(y, c.y);
  }

  // The file exists, so it is the type check that raises, and the upper-case extension shows that
  // the message keeps the spelling of the name.
  const std::string pdf = dir_ / "text.PDF";
  vx::test::write_bytes_file(pdf, vx::test::no_pages_pdf_bytes());
  // The extension is a supported one, so only the missing file can be the cause.
  const std::string missing = dir_ / "missing.jpg";
  struct Raise {
    std::string file;
    std::string message;
  } raises[] = {{pdf, "unsupported file type (.PDF)"}, {missing, "file " + missing + " not found"}};
  for (const Raise& r : raises) {
    int32_t x = -1, y = -1, width = -1, height = -1;
    try {
      TvxImaging::GetResolution2(doc_text_u16(r.file), x, y, width, height);
      ADD_FAILURE() << r.file << " did not raise";
    } catch (const Exception& e) {
      EXPECT_EQ(e.what(), r.message);
    }
    // Both entry points share their checks, so the shorter one must raise the same message.
    try {
      TvxImaging::GetResolution(doc_text_u16(r.file), x, y);
      ADD_FAILURE() << r.file << " did not raise";
    } catch (const Exception& e) {
      EXPECT_EQ(e.what(), r.message);
    }
  }
}

TEST_F(DocumentTextTest, MetaDataAndTheProducerGoIntoTheDocumentInformation) {
  vx::imaging_sdk::GdPicturePDF pdf;
  ASSERT_EQ(pdf.NewPDF(), 0u);
  ASSERT_EQ(pdf.NewPage(200, 200), 0u);
  EXPECT_TRUE(TvxImaging::SetPDFMetaData(
      pdf, TvxImaging::GetFileMetaDataRecord(u"Title \u00C4", u"Author", u"Subject", u"Key words", u"Creator")));
  const std::string path = dir_ / "info.pdf";
  ASSERT_EQ(pdf.SaveToFile(doc_text_u16(path)), 0u);
  pdf.CloseDocument();
  // The entries are looked up in the bytes of the saved file, so the test covers what was written
  // and not merely what the object holds.
  std::string bytes;
  ASSERT_TRUE(vx::read_whole_file(path, bytes).ok());
  // The producer has no counterpart in the record passed above, as SetPDFMetaData supplies it. The
  // escaped bytes are UTF-8 for the registered and trade mark signs.
  const std::pair<const char*, std::string> expected[] = {
      {"/Title", "Title \xC3\x84"}, {"/Author", "Author"},
      {"/Subject", "Subject"},      {"/Keywords", "Key words"},
      {"/Creator", "Creator"},      {"/Producer", "VELMO\xC2\xAE MOSREL\xE2\x84\xA2 (Imaging SDK Version 7.2.0)"}};
  for (const auto& [key, value] : expected) EXPECT_EQ(vx::test::info_entry(bytes, key), value) << key;
}

// A grey image in the registry for the density tests: 200 x 100 pixels at
// 144 dpi (one pixel is 10 twips), the left half black, the right half
// white, and one row of grey 128 at the bottom of the right half.
class DensityImage {
 public:
  DensityImage() {
    // Everything starts white; the loop then blackens columns 0 to 99 and the last assignment
    // greys row 99 from column 100 on. The bottom row of the left half stays black, so a black
    // zone may cover the full height.
    std::vector<uint8_t> pixels(200 * 100, 255);
    for (int32_t y = 0; y < 100; ++y)
      for (int32_t x = 0; x < 100; ++x) pixels[static_cast<size_t>(y) * 200 + x] = 0;
    for (int32_t x = 100; x < 200; ++x) pixels[static_cast<size_t>(99) * 200 + x] = 128;
    std::unique_ptr<vx::image::Image> image;
    EXPECT_EQ(vx::image::image_from_buffer(pixels.data(), 200, 200, 100, vx::image::BufferLayout::grey8,
                                           vx::image::kFormat8bppIndexed, 144, 144, image),
              0u);
    EXPECT_EQ(ImageRegistry::instance().add(std::shared_ptr<vx::image::Image>(std::move(image)), id), 0u);
  }
  // The registry outlives the test, so the image has to be taken out again here.
  ~DensityImage() { ImageRegistry::instance().release(id); }
  int32_t id = 0;
};

// Zones are left, top, right, bottom, with right and bottom exclusive. The white one covers
// columns 100 to 199 and rows 0 to 89, which keeps it clear of the grey row 99.
TEST(RadiographicDensity, WhiteIsZeroBlackIsHundredAndAnEmptyZoneRaises) {
  DensityImage image;
  struct Case {
    const char* what;
    TRect zone;  // twips
    double density;
  } cases[] = {
      {"white", {1000, 0, 2000, 900}, 0},
      {"black", {0, 0, 1000, 1000}, 100},
      {"half black", {500, 0, 1500, 900}, 50},
      // 100 - 100 x 128 / 255 = 49.8039...
      {"grey row", {1000, 990, 2000, 1000}, 49.8},
      // Edges are truncated to whole pixels: 1009 twips is pixel 100.
      {"truncated edges", {1009, 0, 1019, 10}, 0},
  };
  // An exact comparison works because the density is rounded to two decimals: 49.8039... becomes
  // 49.8.
  for (const Case& c : cases)
    EXPECT_DOUBLE_EQ(TvxImaging::GetRadiographicDensity(image.id, c.zone), c.density) << c.what;

  // The empty zones pass the pixel request and are refused by the size check. The other two fail
  // in the request itself: 2500 twips is column 250 of an image 200 wide, and id 0 names no image.
  const struct Raise {
    const char* what;
    TRect zone;
    std::u16string message;
  } raises[] = {
      {"right edge on the left edge", {500, 0, 500, 900}, u"no valid zone"},
      {"no height", {0, 500, 900, 500}, u"no valid zone"},
      {"beyond the image", {1500, 0, 2500, 900}, TvxImaging::GetGdPictureErrorMessage(2)},
      {"unknown image", {0, 0, 100, 100}, TvxImaging::GetGdPictureErrorMessage(2)},
  };
  for (const Raise& r : raises) {
    try {
      // Only the case named "unknown image" uses id 0, so renaming it would make it test the real
      // image.
      TvxImaging::GetRadiographicDensity(std::string(r.what) == "unknown image" ? 0 : image.id, r.zone);
      ADD_FAILURE() << r.what << " did not raise";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), r.message) << r.what;
    }
  }
}

// A packed DIB: the 40-byte information header, the colour table and the
// rows (padded to four bytes, bottom row first).
std::string packed_dib(int32_t width, int32_t height, uint16_t bits, uint32_t colours_used,
                       const std::vector<uint32_t>& table, const std::string& rows, uint32_t image_size) {
  // The colour count and the image size are passed separately from the table and the rows, so that
  // a test can build a header that contradicts its data.
  std::string dib;
  auto u16 = [&](uint32_t v) {
    dib.push_back(static_cast<char>(v & 0xFF));
    dib.push_back(static_cast<char>((v >> 8) & 0xFF));
  };
  auto u32 = [&](uint32_t v) {
    u16(v & 0xFFFF);
    u16(v >> 16);
  };
  u32(40);
  u32(static_cast<uint32_t>(width));
  u32(static_cast<uint32_t>(height));
  u16(1);
  // Lands at byte 14; the image size follows at 20 and the colour count at 32, the places
  // hDIBToTBitmap reads.
  u16(bits);
  u32(0);
  u32(image_size);
  u32(2835);
  u32(2835);
  u32(colours_used);
  u32(0);
  for (uint32_t entry : table) u32(entry);  // B G R 0 as a little-endian word 0x00RRGGBB
  dib += rows;
  return dib;
}

TEST(DibToBitmap, PackedDibsGiveTheirPixelsAndHeadersBeyondTheMemoryRaise) {
  // 8 bits, colours-used 0: 256 entries, the pixels at 54 + 1024 = 1078.
  std::vector<uint32_t> grey_ramp, tinted(256, 0);
  // Multiplying by 0x010101 puts the same value into red, green and blue: entry 7 becomes
  // 0x070707.
  for (uint32_t i = 0; i < 256; ++i) grey_ramp.push_back(i * 0x010101u);
  tinted[7] = 0x00FF0000;  // red
  tinted[9] = 0x000000FF;  // blue
  // 3 x 2 pixels, rows padded to 4 bytes, bottom row first.
  const std::string rows8("\x07\x09\x07\0\x09\x09\x07\0", 8);
  {
    // The header of 40 bytes, 1024 of colour table and 8 of rows make 1072 bytes, exactly what the
    // header accounts for: 1078 + 8 - 14.
    const std::unique_ptr<TBitmap> bitmap = TvxImaging::hDIBToTBitmap(packed_dib(3, 2, 8, 0, grey_ramp, rows8, 8));
    ASSERT_TRUE(bitmap);
    ASSERT_EQ(bitmap->Width(), 3);
    ASSERT_EQ(bitmap->Height(), 2);
    EXPECT_EQ(bitmap->PixelFormat(), pf8bit);
    // The first stored row, 7 9 7, is the bottom one; the second, 9 9 7, is the top one. The
    // fourth byte of each is padding and gives no pixel.
    const TColor top[] = {0x090909, 0x090909, 0x070707}, bottom[] = {0x070707, 0x090909, 0x070707};
    for (int32_t x = 0; x < 3; ++x) {
      EXPECT_EQ(bitmap->pixel(x, 0), top[x]) << x;
      EXPECT_EQ(bitmap->pixel(x, 1), bottom[x]) << x;
    }
  }
  {
    const std::unique_ptr<TBitmap> bitmap = TvxImaging::hDIBToTBitmap(packed_dib(3, 2, 8, 0, tinted, rows8, 8));
    // The same pixels with a table that is no grey ramp come out as 24 bits, where the grey ramp
    // above kept 8.
    EXPECT_EQ(bitmap->PixelFormat(), pf24bit);
    // The top left pixel has index 9, the blue entry, and the one below it index 7, the red one.
    // Table words and TColor hold red and blue in opposite order, so a mix-up would show.
    EXPECT_EQ(bitmap->pixel(0, 0), 0xFF0000u);  // blue as $00BBGGRR
    EXPECT_EQ(bitmap->pixel(0, 1), 0x0000FFu);  // red
  }
  {
    // 24 bits: no colour table, the pixels at 54.
    const std::string rows24("\x00\x00\xFF\xFF\xFF\xFF\0\0", 8);
    // Two pixels of three bytes are padded from 6 to 8. The bytes are stored blue, green, red, so
    // 00 00 FF is red.
    const std::unique_ptr<TBitmap> bitmap = TvxImaging::hDIBToTBitmap(packed_dib(2, 1, 24, 0, {}, rows24, 8));
    EXPECT_EQ(bitmap->pixel(0, 0), 0x0000FFu);
    EXPECT_EQ(bitmap->pixel(1, 0), 0xFFFFFFu);
  }
  // The second case needs the 64-bit sum: in 32 bits, 0xFFFFFFF0 + 1078 would wrap to 1062 and
  // pass. The fourth passes the size check, since 1082 - 14 = 1068 is within the 1072 bytes, and
  // is refused only on loading because one of its two rows is missing.
  const struct Bad {
    const char* what;
    std::string dib;
  } bad[] = {
      {"image size beyond the memory", packed_dib(3, 2, 8, 0, grey_ramp, rows8, 4096)},
      {"image size far beyond the memory", packed_dib(3, 2, 8, 0, grey_ramp, rows8, 0xFFFFFFF0u)},
      {"colours used beyond the memory", packed_dib(3, 2, 8, 200000, grey_ramp, rows8, 8)},
      {"image size too small for the rows", packed_dib(3, 2, 8, 0, grey_ramp, rows8, 4)},
      {"a short header", std::string(20, '\0')},
  };
  for (const Bad& b : bad) EXPECT_THROW(TvxImaging::hDIBToTBitmap(b.dib), EInvalidGraphic) << b.what;
}

}  // namespace
