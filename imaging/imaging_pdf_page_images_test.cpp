// TvxImaging's PDF operations on whole pages and their images: a
// background under every page (PDF/A-1a, sizes kept, file or bytes, the
// source kept on every failure), the embedded images saved as files (names,
// coded bytes passed on, Group 4), pages drawn from their images only into
// a multi-page LZW TIFF (page limit, places, rotation), and printing to an
// IPP printer that the test runs on loopback.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cups/cups.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "foundation/vx_files.h"
#include "imaging/testing/image_fixtures_test_util.h"
#include "imaging/testing/pdf_fixtures_test_util.h"
#include "imaging/testing/pdf_inspect_test_util.h"
#include "imaging/testing/pdf_width_fixtures_test_util.h"
#include "imaging/testing/text_page_fixtures_test_util.h"
#include "imaging/vx_imaging.h"
#include "platform/image/image_registry.h"
#include "platform/image/image_samples.h"
#include "platform/image/library_messages.h"
#include "platform/imaging_sdk/gd_picture_imaging.h"
#include "platform/imaging_sdk/gd_picture_pdf.h"
#include "platform/pdf/pdfa_check.h"
#include "platform/print/print.h"
#include "platform/rtl/exception.h"
#include "platform/text/text_convert.h"
#include "testing/basic_test_util.h"
#include "testing/free_port_test_util.h"
#include "testing/process_settings_test_util.h"

namespace {

using vx::image::Image;
using vx::image::ImageRegistry;
using vx::imaging_sdk::GdPictureImaging;
using vx::imaging_sdk::GdPicturePDF;

// The tests keep paths as UTF-8 strings, while the TvxImaging calls take UTF-16.
std::u16string images_path(const std::string& path) { return vx::utf8_to_utf16(path); }

// The message of the Exception the call raised, or an empty text when it raised none. A test that
// expects an error text must therefore make sure that text is not empty itself.
template <class Call>
std::string images_error(Call call) {
  try {
    call();
  } catch (const Exception& e) {
    return e.what();
  }
  return "";
}

// Sorted, because directory_iterator gives its entries in no fixed order. Tests compare the whole
// list, so a working file left behind by an operation shows up as a difference.
std::vector<std::string> images_names_in(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// An RGB sample test over an image: how many pixels pass.
template <class Test>
int64_t rgb_count(const Image& image, int32_t left, int32_t top, int32_t right, int32_t bottom, Test test) {
  std::string samples, palette;
  EXPECT_EQ(vx::image::image_samples(image, vx::image::SampleLayout::rgb, samples, palette), 0u);
  int64_t count = 0;
  // Rows are taken as packed, three bytes a pixel without padding at the end: in an image 100
  // pixels wide, pixel (2, 1) starts at byte 1 * 300 + 2 * 3 = 306.
  const size_t row = static_cast<size_t>(image.width()) * 3;
  // The rectangle excludes its right and bottom edges and is clipped to the image, so callers may
  // pass limits that reach past the border, such as left - 2 or right + 2.
  for (int32_t y = std::max(top, 0); y < std::min(bottom, image.height()); ++y)
    for (int32_t x = std::max(left, 0); x < std::min(right, image.width()); ++x) {
      const size_t at = static_cast<size_t>(y) * row + static_cast<size_t>(x) * 3;
      if (test(static_cast<uint8_t>(samples[at]), static_cast<uint8_t>(samples[at + 1]),
               static_cast<uint8_t>(samples[at + 2])))
        ++count;
    }
  return count;
}

// Limits around the (0, 160, 255) of write_sky_png, wide enough for the small colour shifts of
// drawing and scaling.
bool is_sky(uint8_t r, uint8_t g, uint8_t b) { return r < 40 && g > 130 && g < 190 && b > 220; }
// The background colour adds up to 0 + 160 + 255 = 415, far above 200, so plain background never
// counts as dark, while black text does.
bool is_dark(uint8_t r, uint8_t g, uint8_t b) { return r + g + b < 200; }
// One channel below 245 is enough to count; the few steps below 255 are still taken as white
// paper.
bool not_white(uint8_t r, uint8_t g, uint8_t b) { return r < 245 || g < 245 || b < 245; }

// A PNG of one colour (0, 160, 255).
void write_sky_png(const std::string& path) {
  GdPictureImaging imaging;
  // The colour is given as alpha, red, green, blue: FF is opaque, 00 no red, A0 is 160 and FF is
  // 255.
  const int32_t id = imaging.CreateNewGdPictureImage(120, 160, 24, 0xFF00A0FF);
  ASSERT_EQ(imaging.SaveAsPNG(id, images_path(path)), 0u);
  imaging.ReleaseGdPictureImage(id);
}

// Our writer's PDF: A4 pages, each with a line of text in embedded
// Liberation Sans (none for an empty text) drawn with the fill alpha given.
void write_writer_text_pdf(const std::string& path, const std::vector<std::u16string>& pages, uint8_t alpha) {
  GdPicturePDF pdf;
  // ASSERT macros return from the function they stand in, which is why this helper and
  // write_sky_png return void.
  ASSERT_EQ(pdf.NewPDF(), 0u);
  const std::u16string font = pdf.AddTrueTypeFontU_2(u"Liberation Sans", false, false, true);
  for (const std::u16string& text : pages) {
    ASSERT_EQ(pdf.NewPage(static_cast<float>(vx::test::kA4Width), static_cast<float>(vx::test::kA4Height)), 0u);
    // The page is already made at this point, so an empty text leaves a blank page in the document
    // rather than dropping it.
    if (text.empty()) continue;
    pdf.SetTextSize(24);
    // 255 draws opaque text; 128 gives about half opacity (128 / 255), which the failure test uses
    // to put transparency into a source.
    ASSERT_EQ(pdf.SetFillAlpha(alpha), 0u);
    ASSERT_EQ(pdf.DrawText(font, 72, 700, text), 0u);
  }
  ASSERT_EQ(pdf.SaveToFile(images_path(path)), 0u);
  pdf.CloseDocument();
}

class PdfPageImagesTest : public ::testing::Test {
 protected:
  // gtest builds a new fixture for each test, so every test starts with its own folder and the
  // checks of complete folder listings see only that test's files.
  vx::test::TempDir dir_;
};

// ---- AddPDFBackground --------------------------------------------------------------------

TEST_F(PdfPageImagesTest, TheBackgroundLiesUnderEveryPageOfAPdfaOneAFile) {
  const std::string sky = dir_ / "sky.png";
  write_sky_png(sky);
  vx::test::ProcessSettingsSaver saver;
  // Any message that reaches this hook fails the test, so both passes below must run without one.
  vx::image::library_message_hook_setting().set(
      [](const std::string& library, const std::string& text) { ADD_FAILURE() << library << ": " << text; });
  // The first pass names the background by its path and leaves the bytes empty, the second leaves
  // the path empty and hands over the bytes. All checks after the call are the same for both.
  for (const bool as_bytes : {false, true}) {
    SCOPED_TRACE(as_bytes ? "bytes" : "file");
    const std::string path = dir_ / (as_bytes ? "bytes.pdf" : "file.pdf");
    // The operation writes its result over the source file, so each pass gets a newly written PDF
    // under its own name. The second page has no text, for the checks that need a bare background.
    write_writer_text_pdf(path, {u"Text over the background", u""}, 255);
    ASSERT_TRUE(as_bytes ? TvxImaging::AddPDFBackground(images_path(path), u"", vx::test::read_file(sky))
                         : TvxImaging::AddPDFBackground(images_path(path), images_path(sky), ""));
    EXPECT_TRUE(vx::pdf::check_pdfa_file(path).empty());
    const std::string bytes = vx::test::read_file(path);
    // One /Figure a page (the background is an artifact), described by
    // the page's text, or its number when it has none.
    std::vector<std::pair<int32_t, std::string>> figures;
    for (const auto& element : vx::test::structure_elements(bytes))
      if (element.type == "/Figure") figures.emplace_back(element.page, element.alt);
    EXPECT_EQ(figures, (std::vector<std::pair<int32_t, std::string>>{{1, "Text over the background"}, {2, "Page 2"}}));
    GdPicturePDF pdf;
    ASSERT_EQ(pdf.LoadFromFile(images_path(path), false), 0u);
    EXPECT_EQ(pdf.GetPDFAConformance(), 1);
    ASSERT_EQ(pdf.GetPageCount(), 2);
    for (int32_t page = 1; page <= 2; ++page) {
      SCOPED_TRACE(page);
      pdf.SelectPage(page);
      EXPECT_NEAR(pdf.GetPageWidth(), vx::test::kA4Width, 0.5);
      EXPECT_NEAR(pdf.GetPageHeight(), vx::test::kA4Height, 0.5);
      const int32_t id = pdf.RenderPageToGdPictureImage_2(36, true, 137224);
      // The id 0 means that no image was made; it is ruled out before the registry is asked for
      // the image.
      ASSERT_NE(id, 0);
      const auto image = ImageRegistry::instance().find(id);
      const int64_t all = int64_t{image->width()} * image->height();
      const int64_t sky_pixels = rgb_count(*image, 0, 0, image->width(), image->height(), is_sky);
      const int64_t dark = rgb_count(*image, 0, 0, image->width(), image->height(), is_dark);
      // More than nine tenths of the page must show the background colour; the remainder leaves
      // room for the text and the blended pixels around its letters.
      EXPECT_GT(sky_pixels, all * 9 / 10);
      if (page == 1)
        EXPECT_GT(dark, 20);  // the text lies on top
      else
        EXPECT_EQ(dark, 0);
      // The id came from the PDF object but is released through an imaging object made just for
      // this: ids are found through one shared registry, not tied to the object that made them.
      GdPictureImaging().ReleaseGdPictureImage(id);
    }
    pdf.CloseDocument();
  }
  // The two results and the background are all that may lie in the folder, so the operation must
  // not leave a working file beside the source.
  EXPECT_EQ(images_names_in(dir_.path()), (std::vector<std::string>{"bytes.pdf", "file.pdf", "sky.png"}));
}

TEST_F(PdfPageImagesTest, TheBackgroundKeepsTextWhoseFontWidthsDisagreeWithItsPrograms) {
  // The source's fonts declare widths their programs do not have; drawn
  // into the PDF/A-1a file, they pass once their programs take the widths,
  // and the text stays.
  if (!vx::test::have_program("pdftotext")) GTEST_SKIP() << "pdftotext is not installed";
  const std::string source = vx::test::width_repair_pdf_bytes();
  ASSERT_FALSE(source.empty()) << "a font of the fixture is not installed";
  const std::string sky = dir_ / "sky.png", path = dir_ / "widths.pdf";
  write_sky_png(sky);
  vx::test::write_bytes_file(path, source);
  // The "-" makes pdftotext write to standard output, which run_program collects. The words are
  // compared as a set, so their order and repetitions do not matter, only whether a word is lost
  // or a new one appears.
  auto words = [](const std::string& file) {
    std::string text;
    EXPECT_EQ(vx::test::run_program({"pdftotext", file, "-"}, text), 0) << text;
    return vx::test::words_of(text);
  };
  // Taken before the operation, because the background call replaces the file at this path.
  const std::set<std::string> before = words(path);
  ASSERT_TRUE(TvxImaging::AddPDFBackground(images_path(path), images_path(sky), ""));
  const auto failures = vx::pdf::check_pdfa_file(path);
  EXPECT_TRUE(failures.empty()) << vx::test::pdfa_failures_text(failures);
  EXPECT_EQ(words(path), before);
}

TEST_F(PdfPageImagesTest, EachPageWithTheBackgroundLooksAsItWasDisplayed) {
  // Pages with /Rotate 90, 180, 270 and 0 over the same upright text, under
  // a white background: every page reads as before, landscape ones too.
  GdPictureImaging imaging;
  // White on white paper changes no pixel of its own, so a difference between the two renderings
  // comes from where and how the page content was placed.
  const std::string white = dir_ / "white.png";
  const int32_t blank = imaging.CreateNewGdPictureImage(60, 80, 24, 0xFFFFFFFF);
  ASSERT_EQ(imaging.SaveAsPNG(blank, images_path(white)), 0u);
  imaging.ReleaseGdPictureImage(blank);
  // The order is that of the pages, so the same index later names the rotation in the trace of a
  // failed page.
  const int32_t rotations[] = {90, 180, 270, 0};
  const std::string path = dir_ / "rotated.pdf";
  {
    GdPicturePDF pdf;
    ASSERT_EQ(pdf.NewPDF(), 0u);
    const std::u16string font = pdf.AddTrueTypeFontU_2(u"Liberation Sans", false, false, true);
    for (const int32_t rotate : rotations) {
      ASSERT_EQ(pdf.NewPage(static_cast<float>(vx::test::kA4Width), static_cast<float>(vx::test::kA4Height)), 0u);
      pdf.SetTextSize(24);
      // One line near the top and one near the foot: a page turned the wrong way or shifted puts
      // its dark pixels elsewhere and fails the comparison.
      ASSERT_EQ(pdf.DrawText(font, 72, 700, u"Rotated " + vx::utf8_to_utf16(std::to_string(rotate))), 0u);
      ASSERT_EQ(pdf.DrawText(font, 72, 100, u"A line near the foot"), 0u);
      ASSERT_EQ(pdf.RotatePage(rotate), 0u);
    }
    ASSERT_EQ(pdf.SaveToFile(images_path(path)), 0u);
    pdf.CloseDocument();
  }
  // Gives one image id for each page, in page order. The images outlive the closed document, and
  // the loop at the end of the test releases them.
  const auto render_all = [&](const std::string& file) {
    std::vector<int32_t> ids;
    GdPicturePDF pdf;
    EXPECT_EQ(pdf.LoadFromFile(images_path(file), false), 0u);
    for (int32_t page = 1; page <= pdf.GetPageCount(); ++page) {
      pdf.SelectPage(page);
      ids.push_back(pdf.RenderPageToGdPictureImage_2(36, true, 137224));
    }
    pdf.CloseDocument();
    return ids;
  };
  // The file is rewritten in place, so the pages must be rendered once before the call and once
  // after it.
  const std::vector<int32_t> before = render_all(path);
  ASSERT_TRUE(TvxImaging::AddPDFBackground(images_path(path), images_path(white), ""));
  const std::vector<int32_t> after = render_all(path);
  // An ASSERT, because the loop below uses one index for both vectors.
  ASSERT_EQ(after.size(), before.size());
  for (size_t i = 0; i < before.size(); ++i) {
    SCOPED_TRACE("rotate " + std::to_string(rotations[i]));
    ASSERT_NE(before[i], 0);
    ASSERT_NE(after[i], 0);
    const auto shown = ImageRegistry::instance().find(before[i]);
    const auto drawn = ImageRegistry::instance().find(after[i]);
    EXPECT_EQ(drawn->width(), shown->width());
    EXPECT_EQ(drawn->height(), shown->height());
    // The EXPECTs above let the test go on after a size mismatch, and a pixel comparison only
    // makes sense for equal sizes, so it is guarded once more.
    if (drawn->width() == shown->width() && drawn->height() == shown->height()) {
      EXPECT_LT(vx::test::mean_difference(*drawn, *shown), 2.0);
    }
    imaging.ReleaseGdPictureImage(before[i]);
    imaging.ReleaseGdPictureImage(after[i]);
  }
}

TEST_F(PdfPageImagesTest, ABackgroundThatCannotBeMadeLeavesTheSourceAsItWas) {
  const std::string sky = dir_ / "sky.png";
  write_sky_png(sky);
  struct Case {
    std::string name;
    std::string source;      // written as the source
    std::string background;  // the background file
    std::string error;       // "" for the status text of a direct load
  };
  const std::string standard_font = dir_ / "helvetica.pdf", alpha = dir_ / "alpha.pdf", group = dir_ / "group.pdf",
                    damaged = dir_ / "damaged.pdf", no_background = dir_ / "fine.pdf", text = dir_ / "notes.txt";
  // PDF/A-1 wants fonts embedded and allows no transparency, so this file and the next two each
  // load well but break one of these rules.
  vx::test::write_bytes_file(standard_font, vx::test::simple_pdf_bytes({{0, 0, 0, 0, 0, "not embedded"}}));
  write_writer_text_pdf(alpha, {u"half seen"}, 128);
  // cairo gives its pages a transparency group.
  vx::test::TextPdfSpec cairo;
  cairo.pages = {{{u"in a group"}}};
  vx::test::write_text_pdf(group, cairo);
  ASSERT_TRUE(vx::test::write_file(damaged, "%PDF-1.4\nno document here\n"));
  // A source that passes on its own, so that its case can only fail on the missing background.
  write_writer_text_pdf(no_background, {u"fine"}, 255);
  ASSERT_TRUE(vx::test::write_file(text, "notes"));
  std::string damaged_text, missing_text;
  {
    // The expected messages come from direct loads of the same files, so the test does not depend
    // on the wording of the status texts.
    GdPicturePDF pdf;
    damaged_text =
        vx::utf16_to_utf8(TvxImaging::GetGdPictureErrorMessage(pdf.LoadFromFile(images_path(damaged), false)));
    GdPictureImaging imaging;
    imaging.CreateGdPictureImageFromFile(images_path(dir_ / "missing.png"));
    // The status is that of the last call on this object, so it is read straight after the failed
    // load.
    missing_text = vx::utf16_to_utf8(TvxImaging::GetGdPictureErrorMessage(imaging.GetStat()));
  }
  // images_error gives an empty text when nothing was raised, so an empty expectation would let a
  // call that raised nothing pass.
  ASSERT_FALSE(damaged_text.empty());
  ASSERT_FALSE(missing_text.empty());
  const Case cases[] = {
      {"a font that is not embedded", standard_font, sky,
       "add background to pdf file " + standard_font + " exception!"},
      {"an alpha below 1", alpha, sky, "add background to pdf file " + alpha + " exception!"},
      {"a transparency group", group, sky, "add background to pdf file " + group + " exception!"},
      {"a source that does not load", damaged, sky, damaged_text},
      {"a background that does not load", no_background, dir_ / "missing.png", missing_text},
      {"no pdf", text, sky, "invalid source file type (" + text + ")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Kept to compare byte for byte after the failure: the source must not be touched before the
    // new file is complete.
    const std::string before = vx::test::read_file(c.source);
    EXPECT_EQ(images_error([&] { TvxImaging::AddPDFBackground(images_path(c.source), images_path(c.background), ""); }),
              c.error);
    EXPECT_EQ(vx::test::read_file(c.source), before);
  }
  // A missing source is answered with false, unlike the cases above, which raise.
  EXPECT_FALSE(TvxImaging::AddPDFBackground(images_path(dir_ / "missing.pdf"), images_path(sky), ""));
  // Only the files the test wrote may be there: no missing.pdf was created, and no partial result
  // of the six failures was left.
  EXPECT_EQ(images_names_in(dir_.path()), (std::vector<std::string>{"alpha.pdf", "damaged.pdf", "fine.pdf", "group.pdf",
                                                                    "helvetica.pdf", "notes.txt", "sky.png"}));
}

// ---- ExtractPDFImages ----------------------------------------------------------------------

TEST_F(PdfPageImagesTest, PageImagesAreSavedUnderPageAndImageNumbers) {
  // Twelve pages make the page number in the file names two digits wide, so the padding can be
  // seen: page 3 becomes "03".
  vx::test::ScanPdfSpec spec;
  for (int32_t p = 0; p < 12; ++p) spec.pages.push_back({vx::test::kA4Width, vx::test::kA4Height, {}, ""});
  // 300 x 200 pixels on 72 x 48 points, that is 1 by 2/3 inch, come to 300 dpi in both directions.
  vx::test::ScanImage jpeg;
  jpeg.kind = vx::test::ScanImageKind::jpeg_rgb;
  // Placed at the resolution its bytes name (300 dpi), so that nothing in
  // them changes.
  jpeg.width = 300, jpeg.height = 200, jpeg.x = 50, jpeg.y = 500, jpeg.w = 72, jpeg.h = 48;
  vx::test::ScanImage g4;
  g4.kind = vx::test::ScanImageKind::group4;
  g4.width = 400, g4.height = 304, g4.x = 50, g4.y = 100, g4.w = 200, g4.h = 152, g4.seed = 7;
  // Index 2 is page 3, the only page with images; their order here gives them the image numbers 1
  // and 2.
  spec.pages[2].images = {jpeg, g4};
  const std::string source = dir_ / "scan.pdf";
  vx::test::write_bytes_file(source, vx::test::scan_pdf_bytes(spec));
  const std::string out = dir_ / "out/";
  ASSERT_TRUE(TvxFiles::CreatePath(images_path(out), false));
  // Occupies the name the first image would get, so the operation has to move on to the "-2" name
  // expected below.
  ASSERT_TRUE(vx::test::write_file(out + "scan_03_1.jpg", "taken"));

  TStringList files;
  // An entry from before the call: the count of 2 afterwards shows that the list is emptied first
  // and not appended to.
  files.Add(u"stale entry");
  // Only the folder of the target path is used; its last part, "ignored.name", appears in none of
  // the names.
  ASSERT_TRUE(TvxImaging::ExtractPDFImages(images_path(source), images_path(out + "ignored.name"), &files));
  ASSERT_EQ(files.Count(), 2);
  EXPECT_EQ(files[0], images_path(out + "scan_03_1-2.jpg"));
  EXPECT_EQ(files[1], images_path(out + "scan_03_2.tif"));
  // Equal bytes show that the JPEG data was passed on as it was, not decoded and coded again.
  EXPECT_EQ(vx::test::read_file(out + "scan_03_1-2.jpg"), spec.pages[2].images[0].bytes);
  GdPictureImaging imaging;
  const int32_t id = imaging.TiffCreateMultiPageFromFile(images_path(out + "scan_03_2.tif"));
  ASSERT_NE(id, 0);
  EXPECT_EQ(imaging.GetBitDepth(id), 1);
  // In TIFF, compression 4 is CCITT Group 4, so the bilevel image keeps the kind of coding it had
  // in the PDF.
  EXPECT_EQ(imaging.GetTiffCompression(id), 4);
  EXPECT_EQ(imaging.GetWidth(id), 400);
  imaging.ReleaseGdPictureImage(id);

  // Without a list, into a folder made for it.
  ASSERT_TRUE(TvxImaging::ExtractPDFImages(images_path(source), images_path(dir_ / "new/folder/x"), nullptr));
  // Nothing occupies a name in the new folder, so the first image gets its plain name without
  // "-2".
  EXPECT_EQ(images_names_in(dir_ / "new/folder"), (std::vector<std::string>{"scan_03_1.jpg", "scan_03_2.tif"}));
  EXPECT_FALSE(TvxImaging::ExtractPDFImages(images_path(dir_ / "missing.pdf"), images_path(out), &files));
  const std::string text = dir_ / "notes.txt";
  ASSERT_TRUE(vx::test::write_file(text, "notes"));
  EXPECT_EQ(images_error([&] { TvxImaging::ExtractPDFImages(images_path(text), images_path(out), &files); }),
            "invalid file type (" + text + ")");
}

TEST_F(PdfPageImagesTest, AnImageThatCannotBeSavedIsListedWithoutAFile) {
  // A 60,000 x 60,000 image is above the pixel cap: its save fails, which
  // the operation does not test. The name is listed, the result is true,
  // and nothing (not even part of a file) lies under that name.
  vx::test::ImagePdfSpec bomb;
  bomb.width = 595;
  bomb.height = 842;
  bomb.entries = "/Width 60000 /Height 60000 /ColorSpace /DeviceGray /BitsPerComponent 8";
  // 60,000 x 60,000 grey pixels at 8 bits would need 3,600,000,000 bytes; the stream holds 64. The
  // size exists only in the image's entries.
  bomb.data = std::string(64, '\x80');
  const std::string source = dir_ / "bomb.pdf";
  vx::test::write_bytes_file(source, vx::test::image_pdf_bytes(bomb));
  const std::string out = dir_ / "out/";
  TStringList files;
  ASSERT_TRUE(TvxImaging::ExtractPDFImages(images_path(source), images_path(out + "x"), &files));
  ASSERT_EQ(files.Count(), 1);
  EXPECT_EQ(files[0], images_path(out + "bomb_1_1.jpg"));
  EXPECT_FALSE(TvxFiles::FileExists(files[0]));
  // The folder was not made by the test. Listing it would throw if it were missing, so this also
  // shows that the operation created it.
  EXPECT_EQ(images_names_in(out), std::vector<std::string>{});
}

// ---- RenderPDFImageOnly ------------------------------------------------------------------------

TEST_F(PdfPageImagesTest, OnlyTheImagesOfEachPageAreDrawnIntoAnLzwTiff) {
  // Five A4 pages of small images; page 1 carries the logo at (400, 720)
  // sized 120 x 60 points, page 3 two images, page 4 is turned by /Rotate.
  vx::test::ScanPdfSpec spec;
  for (int32_t p = 0; p < 5; ++p) {
    vx::test::ScanImage image;
    image.kind = vx::test::ScanImageKind::jpeg_grey;
    image.width = 80, image.height = 60, image.x = 100, image.y = 100, image.w = 80, image.h = 60;
    // A different seed for each page gives the pages different image content.
    image.seed = static_cast<uint32_t>(p + 1);
    spec.pages.push_back({vx::test::kA4Width, vx::test::kA4Height, {image}, "text is not drawn"});
  }
  vx::test::ScanImage logo;
  logo.kind = vx::test::ScanImageKind::jpeg_rgb;
  logo.width = 400, logo.height = 200, logo.x = 400, logo.y = 720, logo.w = 120, logo.h = 60, logo.seed = 9;
  // Replaces the small image of page 1, while page 3 gets a second one next: 1 + 1 + 2 + 1 + 1
  // makes the 6 images expected without a limit.
  spec.pages[0].images = {logo};
  spec.pages[2].images.push_back(spec.pages[2].images[0]);
  spec.pages[2].images[1].x = 300;
  const std::string plain = dir_ / "plain.pdf", source = dir_ / "scan.pdf";
  vx::test::write_bytes_file(plain, vx::test::scan_pdf_bytes(spec));
  {
    // The fixture is loaded and saved again to add the rotation; page numbers start at 1, so page
    // 4 is spec.pages[3].
    GdPicturePDF pdf;
    ASSERT_EQ(pdf.LoadFromFile(images_path(plain), false), 0u);
    ASSERT_EQ(pdf.SelectPage(4), 0u);
    ASSERT_EQ(pdf.RotatePage(90), 0u);
    ASSERT_EQ(pdf.SaveToFile(images_path(source)), 0u);
    pdf.CloseDocument();
  }
  struct Case {
    int32_t limit;
    int32_t pages;
    int32_t images;
  };
  // The limit 0 means all pages, and a limit above the page count does the same. With the limit 2
  // only the images of pages 1 and 2 count, so the second image of page 3 adds nothing.
  for (const Case& c : {Case{2, 2, 2}, Case{0, 5, 6}, Case{9, 5, 6}}) {
    SCOPED_TRACE(c.limit);
    const std::string target = dir_ / ("pages" + std::to_string(c.limit) + ".tif");
    // Starts at a value no run can give, so a count that the call did not set would be noticed.
    int32_t count = -1;
    ASSERT_TRUE(TvxImaging::RenderPDFImageOnly(images_path(source), images_path(target), count, c.limit, 150));
    EXPECT_EQ(count, c.images);
    std::string info;
    ASSERT_EQ(vx::test::run_program({"tiffinfo", target}, info), 0) << info;
    int32_t lzw = 0;
    // tiffinfo prints one compression line for each image in the file, so finding as many LZW
    // lines as pages shows that every page is LZW coded.
    for (size_t at = info.find("Compression Scheme: LZW"); at != std::string::npos;
         at = info.find("Compression Scheme: LZW", at + 1))
      ++lzw;
    EXPECT_EQ(lzw, c.pages);
    GdPictureImaging imaging;
    const int32_t id = imaging.TiffCreateMultiPageFromFile(images_path(target));
    ASSERT_EQ(imaging.TiffGetPageCount(id), c.pages);
    // A point is 1/72 inch, so at 150 dpi the A4 page is about 595 * 150 / 72 = 1240 pixels wide
    // and 842 * 150 / 72 = 1754 high.
    const int32_t page_width = TvxImaging::PointsToPixel(150, 595), page_height = TvxImaging::PointsToPixel(150, 842);
    EXPECT_EQ(imaging.GetWidth(id), page_width);
    EXPECT_EQ(imaging.GetHeight(id), page_height);
    EXPECT_FLOAT_EQ(imaging.GetHorizontalResolution(id), 150);
    // The logo within 2 pixels of its place, nothing else drawn (the text
    // line is not an image).
    const Image& first = *ImageRegistry::instance().find(id);
    // PDF heights count up from the foot, image rows down from the top. The logo's upper edge is
    // at 720 + 60 = 780 points, about 1625 pixels, so its first row is near 1754 - 1625 = 129.
    const int32_t left = TvxImaging::PointsToPixel(150, 400), top = page_height - TvxImaging::PointsToPixel(150, 780);
    const int32_t right = left + TvxImaging::PointsToPixel(150, 120) + 1,
                  bottom = top + TvxImaging::PointsToPixel(150, 60) + 1;
    // Shrunk by 2 pixels on each side, so that rounding at the edges does not decide the result.
    const int64_t inside = rgb_count(first, left + 2, top + 2, right - 2, bottom - 2, not_white);
    // The logo is 250 x 125 pixels; with the added 1 and the margins taken off, 247 x 122 = 30,134
    // pixels are looked at, and more than half must be coloured.
    EXPECT_GT(inside, int64_t{right - left - 4} * (bottom - top - 4) / 2);
    // All coloured pixels less those in the rectangle grown by 2 leaves the ones outside the logo.
    // A drawn text line would make this greater than 0.
    EXPECT_EQ(rgb_count(first, 0, 0, page_width, page_height, not_white) -
                  rgb_count(first, left - 2, top - 2, right + 2, bottom + 2, not_white),
              0);
    // Page 4 exists only in the runs without an effective limit; its quarter turn swaps width and
    // height.
    if (c.pages == 5) {
      ASSERT_EQ(imaging.TiffSelectPage(id, 4), 0u);
      EXPECT_EQ(imaging.GetWidth(id), page_height);
      EXPECT_EQ(imaging.GetHeight(id), page_width);
    }
    imaging.ReleaseGdPictureImage(id);
  }
  // Set to a wrong value beforehand: the call must reset the count to 0 even when it answers
  // false.
  int32_t count = 5;
  EXPECT_FALSE(
      TvxImaging::RenderPDFImageOnly(images_path(dir_ / "missing.pdf"), images_path(dir_ / "x.tif"), count, 0, 150));
  EXPECT_EQ(count, 0);
}

// ---- PrintPDF ---------------------------------------------------------------------------------------

// A small IPP printer on 127.0.0.1 and a free port, run by the test on a
// thread of its own: it answers the printer-attributes, create-job and
// send-document operations and keeps what it received.
class LoopbackIppPrinter {
 public:
  struct Job {
    std::map<std::string, std::string> attributes;  // the create-job request's job attributes as text
    std::string document_format;
    std::string document;
  };

  LoopbackIppPrinter() {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port is left at 0 in the address, so the system picks a free one. If bind or listen
    // fails, no thread starts and port_ stays 0.
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || ::listen(listener_, 4) != 0)
      return;
    socklen_t length = sizeof(address);
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    // Started last, because the thread reads listener_ and port_ without a lock; neither changes
    // after this.
    thread_ = std::thread([this] { serve(); });
  }
  ~LoopbackIppPrinter() {
    // The order matters: the flag ends the loops, the join waits for the thread, and only then is
    // the socket closed that the thread polls.
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    ::close(listener_);
  }
  LoopbackIppPrinter(const LoopbackIppPrinter&) = delete;
  LoopbackIppPrinter& operator=(const LoopbackIppPrinter&) = delete;

  std::string uri() const { return "ipp://127.0.0.1:" + std::to_string(port_) + "/ipp/print"; }
  // A copy made under the lock, so the test can read it while the server thread goes on.
  std::vector<Job> jobs() {
    std::lock_guard<std::mutex> lock(mutex_);
    return jobs_;
  }

 private:
  void serve() {
    while (!stop_) {
      pollfd wait{listener_, POLLIN, 0};
      // Waits at most 100 ms at a time, so that stop_ is seen soon; a timeout and an error both
      // just go round again.
      if (::poll(&wait, 1, 100) <= 0) continue;
      http_t* http = httpAcceptConnection(listener_, 1);
      if (!http) continue;
      // One connection may carry several requests. It is dropped after 2 seconds without data,
      // after a failed answer, or on stop.
      while (!stop_ && httpWait(http, 2000) && answer(http)) {
      }
      httpClose(http);
    }
  }

  // One request on the connection; false when the connection ends.
  bool answer(http_t* http) {
    char resource[1024];
    // IPP requests travel as HTTP POST, so any other method ends the connection.
    if (httpReadRequest(http, resource, sizeof(resource)) != HTTP_STATE_POST) return false;
    http_status_t status = HTTP_STATUS_CONTINUE;
    // Each call takes in more of the header; the loop ends when the header is complete or has
    // failed.
    while ((status = httpUpdate(http)) == HTTP_STATUS_CONTINUE) {
    }
    if (status != HTTP_STATUS_OK) return false;
    // A client that sent "Expect: 100-continue" holds its body back until it gets this interim
    // response, so it must go out before the reading starts.
    if (httpGetExpect(http) == HTTP_STATUS_CONTINUE && httpWriteResponse(http, HTTP_STATUS_CONTINUE) != 0) return false;
    ipp_t* request = ippNew();
    ipp_state_t state = IPP_STATE_IDLE;
    // Reads up to the end of the IPP attributes; document data that follows them stays on the
    // connection for the loop below.
    while ((state = ippRead(http, request)) != IPP_STATE_DATA)
      if (state == IPP_STATE_ERROR) {
        ippDelete(request);
        return false;
      }
    std::string data;
    char buffer[8192];
    ssize_t count = 0;
    while ((count = httpRead2(http, buffer, sizeof(buffer))) > 0) data.append(buffer, static_cast<size_t>(count));
    // The response takes its version and request id from the request, so it is made while the
    // request still exists.
    ipp_t* response = ippNewResponse(request);
    const ipp_op_t operation = ippGetOperation(request);
    if (operation == IPP_OP_GET_PRINTER_ATTRIBUTES) {
      ippAddString(response, IPP_TAG_PRINTER, IPP_TAG_URI, "printer-uri-supported", nullptr, uri().c_str());
      ippAddString(response, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "uri-security-supported", nullptr, "none");
      ippAddString(response, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "uri-authentication-supported", nullptr, "none");
      ippAddString(response, IPP_TAG_PRINTER, IPP_TAG_MIMETYPE, "document-format-supported", nullptr,
                   "application/pdf");
      ippAddInteger(response, IPP_TAG_PRINTER, IPP_TAG_ENUM, "printer-state", IPP_PSTATE_IDLE);
      ippAddBoolean(response, IPP_TAG_PRINTER, "printer-is-accepting-jobs", 1);
    } else if (operation == IPP_OP_CREATE_JOB) {
      Job job;
      for (ipp_attribute_t* attribute = ippFirstAttribute(request); attribute; attribute = ippNextAttribute(request)) {
        // Both groups are kept: job-name arrives among the operation attributes, while the print
        // settings are job attributes.
        if (ippGetGroupTag(attribute) != IPP_TAG_JOB && ippGetGroupTag(attribute) != IPP_TAG_OPERATION) continue;
        // Separators between attribute groups have no name and would give a null key.
        if (!ippGetName(attribute)) continue;
        char text[1024];
        ippAttributeString(attribute, text, sizeof(text));
        job.attributes[ippGetName(attribute)] = text;
      }
      {
        // The lock ends with this block, because jobs() below takes the same mutex, which is not
        // recursive; holding it there would block the thread for good.
        std::lock_guard<std::mutex> lock(mutex_);
        jobs_.push_back(job);
      }
      // The id is the number of jobs so far, so the first job is 1.
      ippAddInteger(response, IPP_TAG_JOB, IPP_TAG_INTEGER, "job-id", static_cast<int>(jobs().size()));
      ippAddInteger(response, IPP_TAG_JOB, IPP_TAG_ENUM, "job-state", IPP_JSTATE_PENDING);
    } else if (operation == IPP_OP_SEND_DOCUMENT) {
      // Held to the end of this branch, which is why the size is read from jobs_ directly and not
      // through jobs().
      std::lock_guard<std::mutex> lock(mutex_);
      if (!jobs_.empty()) {
        ipp_attribute_t* format = ippFindAttribute(request, "document-format", IPP_TAG_MIMETYPE);
        jobs_.back().document_format = format ? ippGetString(format, 0, nullptr) : "";
        // The document goes to the job made last; the job id in the request is not looked at,
        // which suits a test that prints one job after another.
        jobs_.back().document = data;
      }
      ippAddInteger(response, IPP_TAG_JOB, IPP_TAG_INTEGER, "job-id", static_cast<int>(jobs_.size()));
      ippAddInteger(response, IPP_TAG_JOB, IPP_TAG_ENUM, "job-state", IPP_JSTATE_PROCESSING);
    }
    // Reached by every operation, so one that is not handled above is also answered with OK, only
    // without attributes of its own.
    ippSetStatusCode(response, IPP_STATUS_OK);
    // The connection still holds the header fields of the request; they are cleared before those
    // of the response are set.
    httpClearFields(http);
    httpSetField(http, HTTP_FIELD_CONTENT_TYPE, "application/ipp");
    // Needs the finished response: an attribute added later would make the announced length too
    // short.
    httpSetLength(http, ippLength(response));
    bool ok = httpWriteResponse(http, HTTP_STATUS_OK) == 0;
    while (ok && (state = ippWrite(http, response)) != IPP_STATE_DATA)
      if (state == IPP_STATE_ERROR) ok = false;
    ippDelete(response);
    ippDelete(request);
    return ok;
  }

  int listener_ = -1;
  uint16_t port_ = 0;
  // Atomic, because the destructor sets it while the server thread reads it.
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::mutex mutex_;
  // Shared by the server thread and the test; every access holds mutex_.
  std::vector<Job> jobs_;
};

using PrintOptions = std::vector<std::pair<std::string, std::string>>;

TEST_F(PdfPageImagesTest, APrintJobCarriesTheSettingsAndFailuresAnswerFalseInTime) {
  // Nothing listens on the port: the job is recorded, then refused.
  vx::test::ProcessSettingsSaver saver;
  std::vector<vx::print::PrintRequest> requests;
  // The recorder sees a request even though the sending fails, so the settings can be checked
  // without a printer.
  vx::print::print_recorder_setting().set([&](const vx::print::PrintRequest& r) { requests.push_back(r); });
  vx::print::print_timeout_setting().set(3000);
  const std::string source = dir_ / "Letter 7.pdf";
  // Three pages, the last one without text, give the "1-3" of the page range below.
  vx::test::write_bytes_file(source, vx::test::simple_pdf_bytes({{0, 0, 0, 0, 0, "one"}, {0, 0, 0, 0, 0, "two"}, {}}));
  const std::string uri = "ipp://127.0.0.1:" + std::to_string(vx::test::free_tcp_port()) + "/ipp/print";
  // Covers five print calls in all: the refused job, the three unknown names and the dialog.
  // Together they must end within 20 seconds.
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(TvxImaging::PrintPDF(images_path(source), vx::utf8_to_utf16(uri), false));
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].printer.uri, uri);
  // The job is named after the source file, with its extension but without its folder.
  EXPECT_EQ(requests[0].job_name, "Letter 7.pdf");
  EXPECT_EQ(
      requests[0].options,
      (PrintOptions{
          {"print-color-mode", "color"}, {"print-quality", "4"}, {"page-ranges", "1-3"}, {"print-scaling", "fit"}}));
  // A name CUPS does not know (no scheduler runs here), and names that only
  // look like addresses, are looked up and not found; no dialog in a daemon.
  for (const char16_t* name : {u"no such printer", u"http://127.0.0.1:1/printers/x", u"file:///dev/null"})
    EXPECT_FALSE(TvxImaging::PrintPDF(images_path(source), name, false)) << vx::utf16_to_utf8(name);
  // The same address as in the first call, which was recorded; only the last argument differs, so
  // the refusal comes from the request for a dialog.
  EXPECT_FALSE(TvxImaging::PrintPDF(images_path(source), vx::utf8_to_utf16(uri), true));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  // Still only the first request: neither the unknown names nor the dialog got as far as a
  // recorded job.
  EXPECT_EQ(requests.size(), 1u);
  EXPECT_FALSE(TvxImaging::PrintPDF(images_path(dir_ / "missing.pdf"), u"", false));
  const std::string text = dir_ / "notes.txt";
  ASSERT_TRUE(vx::test::write_file(text, "notes"));
  EXPECT_EQ(images_error([&] { TvxImaging::PrintPDF(images_path(text), u"", false); }),
            "invalid source file type (" + text + ")");
}

TEST_F(PdfPageImagesTest, APdfIsPrintedAsOneFittedColourJobToAnIppPrinter) {
  vx::test::ProcessSettingsSaver saver;
  vx::print::print_timeout_setting().set(5000);
  LoopbackIppPrinter printer;
  const std::string source = dir_ / "Letter 7.pdf";
  vx::test::write_bytes_file(source, vx::test::simple_pdf_bytes({{0, 0, 0, 0, 0, "one"}, {0, 0, 0, 0, 0, "two"}, {}}));
  // The platform call first, with the settings' defaults: no options.
  {
    vx::print::PrinterAddress address;
    ASSERT_TRUE(vx::print::find_printer(printer.uri(), address));
    std::string error;
    // Plain default settings through the platform call, as a counterpart to the PrintPDF job that
    // follows.
    EXPECT_TRUE(vx::print::print_pdf(address, source, vx::print::PrintSettings{}, error)) << error;
  }
  ASSERT_TRUE(TvxImaging::PrintPDF(images_path(source), vx::utf8_to_utf16(printer.uri()), false));
  const std::vector<LoopbackIppPrinter::Job> jobs = printer.jobs();
  ASSERT_EQ(jobs.size(), 2u);
  // A missing attribute gives "(none)", so it can be told from one that was sent empty.
  const auto value_of = [](const LoopbackIppPrinter::Job& job, const char* name) {
    const auto found = job.attributes.find(name);
    return found == job.attributes.end() ? std::string("(none)") : found->second;
  };
  // The first job carries none of these, so the values found in the second one were set by
  // PrintPDF and are not defaults of the platform call.
  for (const char* name : {"print-color-mode", "print-quality", "page-ranges", "print-scaling"})
    EXPECT_EQ(value_of(jobs[0], name), "(none)") << name;
  const auto value = [&](const char* name) { return value_of(jobs[1], name); };
  EXPECT_EQ(value("job-name"), "Letter 7.pdf");
  EXPECT_EQ(value("print-color-mode"), "color");
  // The attribute is read back as text: the value 4 that was recorded in the test above appears
  // here as "normal".
  EXPECT_EQ(value("print-quality"), "normal");
  EXPECT_EQ(value("page-ranges"), "1-3");
  EXPECT_EQ(value("print-scaling"), "fit");
  EXPECT_EQ(value("orientation-requested"), "(none)");
  EXPECT_EQ(jobs[1].document_format, "application/pdf");
  // The printer gets the PDF byte for byte, not a rendered or rewritten copy.
  EXPECT_EQ(jobs[1].document, vx::test::read_file(source));
}

}  // namespace
