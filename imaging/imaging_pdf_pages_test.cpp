// TvxImaging's PDF page operations: empty pages removed (the walk over
// pages that move up, pages kept for form fields and invisible text, files
// left alone or deleted), merging (copies, order, producer, every load
// tested), text stamps on PDFs (place, size, incremental update, embedded
// bold subset) and on images (place, the 365 - Angle turn, multi-page
// 1-bit TIFFs, no working file left), and the file-type answers.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "imaging/testing/image_fixtures_test_util.h"
#include "imaging/testing/pdf_fixtures_test_util.h"
#include "imaging/testing/tiff_fixtures_test_util.h"
#include "imaging/vx_imaging.h"
#include "platform/image/image_registry.h"
#include "platform/image/image_samples.h"
#include "platform/imaging_sdk/gd_picture_imaging.h"
#include "platform/imaging_sdk/gd_picture_pdf.h"
#include "platform/rtl/exception.h"
#include "platform/text/text_convert.h"
#include "testing/basic_test_util.h"

namespace {

using vx::image::Image;
using vx::image::ImageRegistry;
using vx::imaging_sdk::GdPictureImaging;
using vx::imaging_sdk::GdPicturePDF;

// Spelled out here and not taken from kPdfProducer, so that a change to that constant fails the
// tests.
constexpr char16_t kProducer[] = u"VELMO® MOSREL™ (Imaging SDK Version 7.2.0)";

std::u16string pages_path(const std::string& path) { return vx::utf8_to_utf16(path); }

// The message of the exception the call raises ("" when it raises none).
template <class Call>
std::string pages_error(Call call) {
  // A call that returns false without raising also gives "". Exceptions of other types are not
  // caught and fail the test.
  try {
    call();
  } catch (const Exception& e) {
    return e.what();
  }
  return "";
}

// The status text a direct load of the file gives.
std::string load_error_text(const std::string& path) {
  GdPicturePDF pdf;
  // Asking the SDK directly yields the expected message without spelling its wording out in a
  // test.
  const uint32_t status = pdf.LoadFromFile(pages_path(path), false);
  pdf.CloseDocument();
  return vx::utf16_to_utf8(TvxImaging::GetGdPictureErrorMessage(status));
}

// What the tests compare after an operation, read back from the saved file. There is one text per
// page, so texts has as many entries as pages.
struct PdfFacts {
  int32_t pages = 0;
  std::vector<std::string> texts;  // each page's text, trimmed
  std::string producer;
};

PdfFacts pdf_facts(const std::string& path) {
  PdfFacts facts;
  GdPicturePDF pdf;
  // A failed load is recorded with the path, and the helper carries on so that it can still return
  // a value.
  EXPECT_EQ(pdf.LoadFromFile(pages_path(path), false), 0u) << path;
  facts.pages = pdf.GetPageCount();
  for (int32_t p = 1; p <= facts.pages; ++p) {
    pdf.SelectPage(p);
    // Line ends and blanks after the text are cut so that it compares equal to the string that was
    // drawn. Blanks before the text stay.
    std::string text = vx::utf16_to_utf8(pdf.GetPageText());
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
    facts.texts.push_back(text);
  }
  facts.producer = vx::utf16_to_utf8(pdf.GetProducer());
  pdf.CloseDocument();
  return facts;
}

// A PDF written by our own writer: per entry one A4 page, empty or with
// one line of text in the mode given (3 invisible).
struct WrittenPage {
  // An empty text makes a page with nothing drawn on it, which is what DeleteEmptyPDFPages
  // removes.
  std::u16string text;
  int32_t mode = 0;
};
// The assertions need a function returning void. A failed one leaves this helper but not the test
// that called it.
void write_writer_pdf(const std::string& path, const std::vector<WrittenPage>& pages) {
  GdPicturePDF pdf;
  ASSERT_EQ(pdf.NewPDF(), 0u);
  const std::u16string font = pdf.AddTrueTypeFontU_2(u"Liberation Sans", false, false, true);
  ASSERT_FALSE(font.empty());
  for (const WrittenPage& page : pages) {
    ASSERT_EQ(pdf.NewPage(595, 842), 0u);
    // The page has already been added at this point, so skipping the drawing leaves a blank page
    // and not a missing one.
    if (page.text.empty()) continue;
    pdf.SetTextMode(page.mode);
    pdf.SetTextSize(12);
    ASSERT_EQ(pdf.DrawText(font, 72, 700, page.text), 0u);
  }
  ASSERT_EQ(pdf.SaveToFile(pages_path(path)), 0u);
  pdf.CloseDocument();
}

// Whole seconds are enough, because pages_make_old sets a time many years back.
int64_t pages_mtime(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return static_cast<int64_t>(st.st_mtim.tv_sec);
}

void pages_make_old(const std::string& path) {
  struct utimbuf times {};
  // A moment in 2001, so that any later write to the file gives a clearly different time.
  times.actime = times.modtime = 1'000'000'000;
  ASSERT_EQ(::utime(path.c_str(), &times), 0);
}

std::vector<std::string> names_in(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  // Directory iteration has no fixed order, so the names are sorted before they are compared with
  // a list.
  std::sort(names.begin(), names.end());
  return names;
}

class PdfPagesTest : public ::testing::Test {
 protected:
  // The framework builds a new fixture for each test, so the tests share no files.
  vx::test::TempDir dir_;
};

// ---- DeleteEmptyPDFPages -----------------------------------------------------------

TEST_F(PdfPagesTest, EmptyPagesGoAndTheFollowingPageIsTestedAfterEachRemoval) {
  const std::string path = dir_ / "doc.pdf";
  // Pages 2, 3 and 5 are blank and page 6 holds an image without text. The two blanks in a row
  // matter: a walk that moved on after each deletion would skip old page 3 and keep four pages.
  vx::test::write_bytes_file(
      path, vx::test::simple_pdf_bytes(
                {{0, 0, 0, 0, 0, "page one"}, {}, {}, {0, 0, 0, 0, 0, "page four"}, {}, {40, 100, 100, 200, 200, ""}}));
  ASSERT_TRUE(TvxImaging::DeleteEmptyPDFPages(pages_path(path)));
  const PdfFacts facts = pdf_facts(path);
  // Asserted and not just expected, because the lines below index three texts.
  ASSERT_EQ(facts.pages, 3);
  EXPECT_EQ(facts.texts[0], "page one");
  EXPECT_EQ(facts.texts[1], "page four");
  EXPECT_EQ(facts.texts[2], "");  // the image page
  EXPECT_EQ(facts.producer, vx::utf16_to_utf8(kProducer));
  // The rewrite was moved onto the old name, so no second file may be left in the folder.
  EXPECT_EQ(names_in(dir_.path()), std::vector<std::string>{"doc.pdf"});
}

// Covers the outcomes without a rewrite: true with the file untouched, true with the file deleted,
// and false for a missing file.
TEST_F(PdfPagesTest, AFileWithoutEmptyPagesIsNotWrittenAndOneOfOnlyEmptyPagesIsDeleted) {
  // Kept pages: text, a filled form field alone, invisible text alone.
  const std::string text = dir_ / "text.pdf", form = dir_ / "form.pdf", hidden = dir_ / "hidden.pdf";
  vx::test::write_bytes_file(text, vx::test::simple_pdf_bytes({{0, 0, 0, 0, 0, "one"}, {0, 0, 0, 0, 0, "two"}}));
  vx::test::write_bytes_file(form, vx::test::form_pdf_bytes());
  // Mode 3 text is not visible on the page, but it still counts as text, so the page has to stay.
  write_writer_pdf(hidden, {{u"an OCR layer", 3}});
  for (const std::string& path : {text, form, hidden}) {
    SCOPED_TRACE(path);
    // Bytes and time are both checked, since a rewrite with the same bytes would show in the time
    // alone.
    pages_make_old(path);
    const std::string before = vx::test::read_file(path);
    EXPECT_TRUE(TvxImaging::DeleteEmptyPDFPages(pages_path(path)));
    EXPECT_EQ(vx::test::read_file(path), before);
    EXPECT_EQ(pages_mtime(path), 1'000'000'000);
  }
  const std::string empty = dir_ / "empty.pdf";
  // Three blank pages: the walk deletes page 1 three times and leaves nothing to save, so the file
  // itself goes.
  write_writer_pdf(empty, {{}, {}, {}});
  EXPECT_TRUE(TvxImaging::DeleteEmptyPDFPages(pages_path(empty)));
  EXPECT_FALSE(vx::test::exists(empty));
  EXPECT_FALSE(TvxImaging::DeleteEmptyPDFPages(pages_path(dir_ / "missing.pdf")));
}

// ---- MergePDFs ------------------------------------------------------------------------

TEST_F(PdfPagesTest, MergingCopiesOneEntryAndJoinsMoreInListOrder) {
  // The files have two, one and two pages, each with its own text, so the joined texts show both
  // the order and any lost page.
  const std::string a = dir_ / "a.pdf", b = dir_ / "b.pdf", c = dir_ / "c.pdf";
  vx::test::write_bytes_file(a, vx::test::simple_pdf_bytes({{0, 0, 0, 0, 0, "a1"}, {0, 0, 0, 0, 0, "a2"}}));
  vx::test::write_bytes_file(b, vx::test::simple_pdf_bytes({{0, 0, 0, 0, 0, "b1"}}));
  vx::test::write_bytes_file(c, vx::test::simple_pdf_bytes({{0, 0, 0, 0, 0, "c1"}, {0, 0, 0, 0, 0, "c2"}}));
  TStringList list;
  // An empty list gives false and must not create the target.
  EXPECT_FALSE(TvxImaging::MergePDFs(list, pages_path(dir_ / "none.pdf")));
  EXPECT_FALSE(vx::test::exists(dir_ / "none.pdf"));

  list.Add(pages_path(b));
  EXPECT_TRUE(TvxImaging::MergePDFs(list, pages_path(dir_ / "copy.pdf")));
  // Equal bytes prove a plain copy. A load and save would at least have set another producer.
  EXPECT_EQ(vx::test::read_file(dir_ / "copy.pdf"), vx::test::read_file(b));
  // The same call again now finds its target in place, and the copy refuses to overwrite it.
  EXPECT_FALSE(TvxImaging::MergePDFs(list, pages_path(dir_ / "copy.pdf")));

  list.Clear();
  // The order c, a, b is not alphabetical, so a merge that sorted its entries would fail below.
  for (const std::string& path : {c, a, b}) list.Add(pages_path(path));
  ASSERT_TRUE(TvxImaging::MergePDFs(list, pages_path(dir_ / "all.pdf")));
  const PdfFacts facts = pdf_facts(dir_ / "all.pdf");
  EXPECT_EQ(facts.texts, (std::vector<std::string>{"c1", "c2", "a1", "a2", "b1"}));
  EXPECT_EQ(facts.producer, vx::utf16_to_utf8(kProducer));

  // The folders do not exist, so all entries load and the save at the end is what fails.
  const std::string nowhere = dir_ / "no/such/folder/all.pdf";
  EXPECT_EQ(pages_error([&] { TvxImaging::MergePDFs(list, pages_path(nowhere)); }),
            "saving pdf to " + nowhere + " exception!");
}

// The bad entry stands last, first, and third after two good ones. In the third order a merge has
// already happened in memory, and the target must still not appear.
TEST_F(PdfPagesTest, AnEntryThatDoesNotLoadStopsTheMergeBeforeAnythingIsWritten) {
  const std::string good = dir_ / "good.pdf", damaged = dir_ / "damaged.pdf", target = dir_ / "merged.pdf";
  vx::test::write_bytes_file(good, vx::test::simple_pdf_bytes({{0, 0, 0, 0, 0, "good"}}));
  // The header looks like a PDF but no document follows, so the failure comes from the load
  // itself.
  ASSERT_TRUE(vx::test::write_file(damaged, "%PDF-1.4\nthis is no document at all\n"));
  const std::string text = load_error_text(damaged);
  ASSERT_FALSE(text.empty());
  for (const auto& order : {std::vector<std::string>{good, damaged}, std::vector<std::string>{damaged, good},
                            std::vector<std::string>{good, good, dir_ / "missing.pdf"}}) {
    TStringList list;
    for (const std::string& path : order) list.Add(pages_path(path));
    // A missing file and a damaged one may give different messages, so each order expects the text
    // of its own bad entry.
    const std::string expected = order.back() == dir_ / "missing.pdf" ? load_error_text(order.back()) : text;
    EXPECT_EQ(pages_error([&] { TvxImaging::MergePDFs(list, pages_path(target)); }), expected);
    EXPECT_FALSE(vx::test::exists(target));
  }
}

// ---- StampPDF ----------------------------------------------------------------------------

struct WordBox {
  // The corners are in points with y counted from the top. Zeros are also the defaults, so found
  // has to be tested before the corners are used.
  double x_min = 0, y_min = 0, x_max = 0, y_max = 0;
  bool found = false;
};

// The box of a word on page 1 from pdftotext -bbox (points from the top).
WordBox word_box(const std::string& pdf, const std::string& word) {
  std::string out;
  WordBox box;
  // The page options limit the output to page 1 and the final dash sends it to standard output. A
  // failing program returns a box that is not found.
  if (vx::test::run_program({"pdftotext", "-bbox", "-f", "1", "-l", "1", pdf, "-"}, out) != 0) return box;
  const std::string needle = ">" + word + "</word>";
  const size_t at = out.find(needle);
  if (at == std::string::npos) return box;
  // The output has the form <word xMin="72.0" yMin="130.1" ...>COPY</word>. The needle matches the
  // end of the element, and the search back from there finds its beginning.
  const size_t start = out.rfind("<word", at);
  std::istringstream attributes(out.substr(start, at - start));
  std::string token;
  while (attributes >> token) {
    const size_t eq = token.find('=');
    // The leading "<word" piece has no equals sign and is passed over.
    if (eq == std::string::npos) continue;
    const std::string key = token.substr(0, eq);
    // Two characters are skipped, the equals sign and the opening quote. The number ends at the
    // closing quote, where stod stops reading.
    const double value = std::stod(token.substr(eq + 2));
    if (key == "xMin") box.x_min = value;
    if (key == "yMin") box.y_min = value;
    if (key == "xMax") box.x_max = value;
    if (key == "yMax") box.y_max = value;
  }
  box.found = true;
  return box;
}

// Runs one stamp with all automatic values and one with given values, and checks the saved file
// with outside programs instead of the SDK that wrote it.
TEST_F(PdfPagesTest, APdfStampSitsWhereTheArgumentsSayAndIsAppendedAsAnUpdate) {
  if (!vx::test::have_program("pdftotext") || !vx::test::have_program("qpdf") || !vx::test::have_program("pdffonts"))
    GTEST_SKIP() << "poppler-utils or qpdf missing";
  struct Case {
    const char* name;
    int32_t left, top, font_size;
    double x, baseline;  // points from the left and the top
    double width;        // expected width, 0 when not checked
  };
  const double half = vx::test::kA4Height / 2;
  // In the second case 1440 and 2880 twips are one and two inches, so 72 and 144 points. In the
  // first, the text starts 5 percent in, sits half way down and is 1.3 times as wide as that
  // distance: on a page 842 points high, 421 and about 547.
  const Case cases[] = {
      {"automatic", -1, -1, -1, 0.05 * vx::test::kA4Width, half, 1.3 * half},
      {"placed", 1440, 2880, 20, 72, 144, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir_ / (std::string(c.name) + ".pdf");
    vx::test::write_bytes_file(path, vx::test::simple_pdf_bytes({{0, 0, 0, 0, 0, "under"}, {}}));
    const std::string before = vx::test::read_file(path);
    ASSERT_TRUE(TvxImaging::Stamp(pages_path(path), u"COPY", c.left, c.top, 0, u"Arial", c.font_size, 200, 0, 0, 255));
    const std::string after = vx::test::read_file(path);
    ASSERT_GT(after.size(), before.size());
    // The old file has to be the exact beginning of the new one, which holds for an appended
    // update but not for a full rewrite.
    EXPECT_EQ(after.substr(0, before.size()), before);
    std::string out;
    EXPECT_EQ(vx::test::run_program({"qpdf", "--check", path}, out), 0) << out;
    EXPECT_EQ(vx::test::run_program({"pdffonts", path}, out), 0);
    // Arial is requested, and the bold Liberation Sans is what gets embedded.
    EXPECT_NE(out.find("LiberationSans-Bold"), std::string::npos) << out;
    EXPECT_NE(out.find("+LiberationSans-Bold"), std::string::npos) << out;  // a subset tag
    const WordBox box = word_box(path, "COPY");
    ASSERT_TRUE(box.found);
    // Two points of tolerance allow for the blank space beside the first letter.
    EXPECT_NEAR(box.x_min, c.x, 2);
    // The baseline has to run through the word's box, below its top and above its bottom.
    EXPECT_LT(box.y_min, c.baseline);
    EXPECT_GT(box.y_max, c.baseline);
    if (c.width > 0) {
      // The stamp size is rounded to a whole number, so the width can miss the exact ratio
      // slightly.
      EXPECT_NEAR(box.x_max - box.x_min, c.width, 0.02 * c.width);
    }
    EXPECT_EQ(pdf_facts(path).producer, vx::utf16_to_utf8(kProducer));
  }
}

// The same text file makes StampPDF raise an exception, while Stamp and StampImage answer false.
// In none of these cases may the file change.
TEST_F(PdfPagesTest, StampsAnswerByFileKind) {
  const std::string text = dir_ / "notes.txt";
  ASSERT_TRUE(vx::test::write_file(text, "notes"));
  EXPECT_EQ(pages_error([&] { TvxImaging::StampPDF(pages_path(text), u"X", -1, -1, 0, u"Arial", -1, 0, 0, 0, 255); }),
            "invalid file type (" + text + ")");
  EXPECT_FALSE(TvxImaging::Stamp(pages_path(text), u"X", -1, -1, 0, u"Arial", -1, 0, 0, 0, 255));
  EXPECT_FALSE(TvxImaging::StampImage(pages_path(text), u"X", -1, -1, 0, u"Arial", -1, 0, 0, 0, 255));
  EXPECT_EQ(vx::test::read_file(text), "notes");
  // A missing file gives false whatever its extension suggests.
  for (const char* missing : {"missing.pdf", "missing.png", "missing.txt"})
    EXPECT_FALSE(TvxImaging::Stamp(pages_path(dir_ / missing), u"X", -1, -1, 0, u"Arial", -1, 0, 0, 0, 255));
  // Also shows that StampImage, which picks a working name before its type test, leaves no file
  // under it.
  EXPECT_EQ(names_in(dir_.path()), std::vector<std::string>{"notes.txt"});
}

// ---- StampImage ---------------------------------------------------------------------------

struct DarkPixels {
  // Pairs of x and y, collected row by row from the top.
  std::vector<std::pair<int32_t, int32_t>> points;
};

DarkPixels dark_pixels(const Image& image) {
  DarkPixels dark;
  std::string samples, palette;
  EXPECT_EQ(vx::image::image_samples(image, vx::image::SampleLayout::rgb, samples, palette), 0u);
  // Three bytes per pixel with no padding between rows, as the rgb layout delivers them.
  const size_t row = static_cast<size_t>(image.width()) * 3;
  for (int32_t y = 0; y < image.height(); ++y)
    for (int32_t x = 0; x < image.width(); ++x) {
      const size_t at = static_cast<size_t>(y) * row + static_cast<size_t>(x) * 3;
      const int sum = static_cast<uint8_t>(samples[at]) + static_cast<uint8_t>(samples[at + 1]) +
                      static_cast<uint8_t>(samples[at + 2]);
      // A sum below 300 means an average below 100 per channel: 100, 100 and 99 count as dark,
      // three times 100 does not. Faint edge pixels of the letters stay out of the measurement.
      if (sum < 300) dark.points.emplace_back(x, y);
    }
  return dark;
}

// An angle of 0 is passed to the drawing as 365, which shows as a fall of five degrees. The test
// measures that fall, the width and the starting point from the pixels.
TEST_F(PdfPagesTest, AnImageStampStartsAtTheLeftEdgeHalfWayDownFallingFiveDegrees) {
  const std::string path = dir_ / "photo.png";
  {
    GdPictureImaging imaging;
    // Half of 400 is 200, so the automatic width is 260 and the stamp fits into the 600 columns.
    // On a white ground, dark pixels can come from the stamp alone.
    const int32_t id = imaging.CreateNewGdPictureImage(600, 400, 24, 0xFFFFFFFF);
    imaging.SetHorizontalResolution(id, 150);
    imaging.SetVerticalResolution(id, 150);
    ASSERT_EQ(imaging.SaveAsPNG(id, pages_path(path)), 0u);
    imaging.ReleaseGdPictureImage(id);
  }
  ASSERT_TRUE(TvxImaging::Stamp(pages_path(path), u"STAMPED", -1, -1, 0, u"Arial", -1, 0, 0, 0, 255));
  EXPECT_EQ(names_in(dir_.path()), std::vector<std::string>{"photo.png"});
  GdPictureImaging imaging;
  const int32_t id = imaging.CreateGdPictureImageFromFile(pages_path(path));
  ASSERT_NE(id, 0);
  // The points are copied out while the id is still valid, and the image is released afterwards.
  const DarkPixels dark = dark_pixels(*ImageRegistry::instance().find(id));
  imaging.ReleaseGdPictureImage(id);
  // Without enough points the line fitted below would mean nothing, and with none it would divide
  // zero by zero.
  ASSERT_GT(dark.points.size(), 100u);
  // The line through the dark pixels falls by tan 5 degrees.
  double sx = 0, sy = 0, sxx = 0, sxy = 0;
  // The start value exceeds any column of the image, so the first point replaces it.
  int32_t min_x = 1 << 30, max_x = 0;
  for (const auto& [x, y] : dark.points) {
    sx += x, sy += y, sxx += double(x) * x, sxy += double(x) * y;
    min_x = std::min(min_x, x), max_x = std::max(max_x, x);
  }
  const double n = static_cast<double>(dark.points.size());
  // The least squares slope of y over x. Rows count downwards, so a positive slope is a falling
  // line.
  const double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx);
  EXPECT_NEAR(std::atan(slope) * 180 / std::numbers::pi, 5, 1);
  EXPECT_LT(min_x, 15);
  // 1.3 times half the height wide (the turn makes the run a little shorter).
  EXPECT_NEAR(max_x - min_x, 1.3 * 200 * std::cos(5 * std::numbers::pi / 180), 0.1 * 260);
  // The leftmost glyph hangs from the box's top-left corner at half height.
  int32_t top_at_left = 1 << 30;
  // The ten leftmost columns are enough to catch the beginning of the first letter.
  for (const auto& [x, y] : dark.points)
    if (x < min_x + 10) top_at_left = std::min(top_at_left, y);
  // The text box begins at row 200. Two rows of tolerance lie above it, and the upper bound allows
  // for the space over the letter and the tilt.
  EXPECT_GE(top_at_left, 198);
  EXPECT_LT(top_at_left, 240);
}

// Follows three one-bit pages through the stamp and checks that each page is marked and that depth
// and compression suit a one-bit file.
TEST_F(PdfPagesTest, EveryPageOfAOneBitTiffIsStampedAndWrittenAsGroupFour) {
  const std::string path = dir_ / "fax.tif";
  vx::test::TestImageSpec spec;
  // With a height of 300 the stamp starts at row 150 and is about 195 pixels wide, so it falls
  // into the lower half.
  spec.width = 400;
  spec.height = 300;
  spec.bit_depth = 1;
  spec.xres = spec.yres = 200;
  vx::test::write_test_tiff(path, vx::test::tiff_of_pages(3, spec, 5));
  std::vector<int64_t> black_before;
  GdPictureImaging imaging;
  // Counts black in the lower half alone, where the stamp lands. One channel is enough, since
  // these pixels are either black or white.
  const auto black_of = [&](int32_t id) {
    return vx::test::count_pixels(*ImageRegistry::instance().find(id), 0, 150, 400, 300,
                                  [](uint8_t r, uint8_t, uint8_t) { return r < 128; });
  };
  {
    const int32_t id = imaging.TiffCreateMultiPageFromFile(pages_path(path));
    for (int32_t p = 1; p <= 3; ++p) {
      // An id shows one page at a time, so the page is selected before its pixels are counted.
      imaging.TiffSelectPage(id, p);
      black_before.push_back(black_of(id));
    }
    // Released before the stamp, which replaces the file this image was opened from.
    imaging.ReleaseGdPictureImage(id);
  }
  ASSERT_TRUE(TvxImaging::StampImage(pages_path(path), u"RECEIVED", -1, -1, 0, u"Arial", -1, 0, 0, 0, 255));
  EXPECT_EQ(names_in(dir_.path()), std::vector<std::string>{"fax.tif"});
  const int32_t id = imaging.TiffCreateMultiPageFromFile(pages_path(path));
  ASSERT_EQ(imaging.TiffGetPageCount(id), 3);
  for (int32_t p = 1; p <= 3; ++p) {
    SCOPED_TRACE(p);
    ASSERT_EQ(imaging.TiffSelectPage(id, p), 0u);
    EXPECT_EQ(imaging.GetBitDepth(id), 1);
    EXPECT_EQ(imaging.GetTiffCompression(id), 4);
    // The pages already contain black pixels, so the count is compared with the same page's
    // earlier one. The list starts at 0 and the pages at 1, hence p - 1.
    EXPECT_GT(black_of(id), black_before[static_cast<size_t>(p - 1)] + 500);
  }
  imaging.ReleaseGdPictureImage(id);
}

}  // namespace
