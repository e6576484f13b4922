// PDF creation of TvxImaging: the conformance table (version headers,
// PDF/A claims the structural checker accepts), one page per image and TIFF
// page, mixed raster content for images other than TIFF pages, JPEG bytes
// passed on, what raises before anything is written (also a source that
// does not load and a save that fails), and searchable PDFs: the invisible
// text at the zones' places, the colour compression, the tagged PDF/A-1a
// and the bookmarks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "imaging/testing/image_fixtures_test_util.h"
#include "imaging/testing/pdf_fixtures_test_util.h"
#include "imaging/testing/pdf_inspect_test_util.h"
#include "imaging/testing/tiff_fixtures_test_util.h"
#include "imaging/vx_imaging.h"
#include "platform/files/file_io.h"
#include "platform/imaging_sdk/gd_picture_pdf.h"
#include "platform/pdf/pdfa_check.h"
#include "platform/text/text_convert.h"
#include "testing/temp_dir_test_util.h"

namespace {

std::u16string create_pdf_u16(const std::string& text) { return vx::utf8_to_utf16(text); }

// EXPECT is used because ASSERT macros cannot return from a function with a result. A failed read
// is reported with its path and the test goes on with whatever the string holds.
std::string create_pdf_bytes(const std::string& path) {
  std::string bytes;
  EXPECT_TRUE(vx::read_whole_file(path, bytes).ok()) << path;
  return bytes;
}

// The conformance code the PDF object reads from a file, and its page count.
void create_pdf_facts(const std::string& path, int32_t& conformance, int32_t& pages) {
  vx::imaging_sdk::GdPicturePDF pdf;
  // A failed ASSERT leaves this helper but not the calling test, and both outputs then keep their
  // old values. Callers therefore set them beforehand to something that does not pass for a good
  // result.
  ASSERT_EQ(pdf.LoadFromFile(create_pdf_u16(path), false), 0u) << path;
  conformance = pdf.GetPDFAConformance();
  pages = pdf.GetPageCount();
  pdf.CloseDocument();
}

// Joins each failure's rule and text into one string. Comparing that with "" passes when the
// checker reports nothing, and otherwise prints the broken rules in the test log.
std::string create_pdf_failures(const std::string& path) {
  std::string text;
  for (const vx::pdf::PdfaFailure& failure : vx::pdf::check_pdfa_file(path))
    text += std::to_string(failure.rule) + " " + failure.text + "; ";
  return text;
}

// The list is handed over by pointer. A temporary written as *create_pdf_list(...) inside a call
// lives until that full expression ends, so CreatePDF can read it throughout.
std::unique_ptr<TStringList> create_pdf_list(const std::vector<std::string>& files) {
  auto list = std::make_unique<TStringList>();
  for (const std::string& file : files) list->Add(create_pdf_u16(file));
  return list;
}

// Sources shared by the tests: one colour picture as JPEG and PNG, and a bitonal TIFF of three
// pages. The page counts, the 144 x 96 point page and the compression results expected below
// depend on these sizes and formats, so changing SetUp means recalculating them.
class CreatePdfTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vx::test::TestImageSpec colour;
    colour.width = 300;
    colour.height = 200;
    colour.xres = colour.yres = 150;
    jpeg_ = dir_ / "scan.jpg";
    vx::test::write_test_image(jpeg_, colour, vx::image::FileKind::jpeg);
    png_ = dir_ / "scan.png";
    vx::test::write_test_image(png_, colour, vx::image::FileKind::png);
    vx::test::TestImageSpec bitonal;
    bitonal.bit_depth = 1;
    bitonal.width = 240;
    bitonal.height = 160;
    tiff_ = dir_ / "three.tif";
    vx::test::write_test_tiff(tiff_, vx::test::tiff_of_pages(3, bitonal, 4));
  }

  vx::test::TempDir dir_{"vx-createpdf-"};
  std::string jpeg_, png_, tiff_;
  TvxFileMetaData meta_ = TvxImaging::GetFileMetaDataRecord(u"Title", u"Author", u"Subject", u"Keys", u"Creator");
};

// Creates the same document for several conformance members and reads it back. For vxPDF_Common
// the file reports 19 and a 1.7 header, although conformance_code gives 0: that 0 just selects
// NewPDF() without a code.
TEST_F(CreatePdfTest, ConformanceMembersGiveTheirVersionOrClaimWithOnePagePerImageAndTiffPage) {
  struct Case {
    TvxPDFConformance member;
    int32_t code;
    const char* header;
    bool pdfa;
  } cases[] = {
      {vxPDF_A_2u, 4, nullptr, true}, {vxPDF_A_2b, 5, nullptr, true},     {vxPDF_A_3b, 8, nullptr, true},
      {vxPDF_A_1b, 2, nullptr, true}, {vxPDF_1_4, 16, "%PDF-1.4", false}, {vxPDF_Common, 19, "%PDF-1.7", false},
  };
  // One JPEG page plus three TIFF pages make the 4 pages expected of each target.
  const std::unique_ptr<TStringList> sources = create_pdf_list({jpeg_, tiff_});
  for (const Case& c : cases) {
    // The code names the file, so it must be unique among the cases; made/4.pdf, read again after
    // the loop, is the vxPDF_A_2u row. The folder "made" does not exist at first, so this also
    // relies on CreatePath in CreatePDF.
    const std::string target = dir_ / ("made/" + std::to_string(c.code) + ".pdf");
    ASSERT_TRUE(TvxImaging::CreatePDF(*sources, create_pdf_u16(target), meta_, c.member, false, 80, 10)) << c.code;
    int32_t code = 0, pages = 0;
    create_pdf_facts(target, code, pages);
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(pages, 4) << c.code;
    const std::string bytes = create_pdf_bytes(target);
    // The PDF/A rows have a null header and are judged by their claim and the structural checker
    // instead of the version. The eight characters compared are the whole of "%PDF-1.4".
    if (c.header) {
      EXPECT_EQ(bytes.substr(0, 8), c.header);
    }
    if (c.pdfa) {
      EXPECT_EQ(create_pdf_failures(target), "") << c.code;
    }
    EXPECT_EQ(vx::test::info_entry(bytes, "/Title"), "Title") << c.code;
    EXPECT_EQ(vx::test::info_entry(bytes, "/Producer"), "VELMO\xC2\xAE MOSREL\xE2\x84\xA2 (Imaging SDK Version 7.2.0)");
  }
  // The JPEG page carries the file's own bytes.
  const std::vector<vx::test::StoredImage> images = vx::test::stored_images(create_pdf_bytes(dir_ / "made/4.pdf"));
  ASSERT_FALSE(images.empty());
  EXPECT_EQ(images[0].page, 1);
  EXPECT_EQ(images[0].filter, "/DCTDecode");
  // EXPECT_TRUE on a comparison, not EXPECT_EQ, keeps a mismatch from printing two binary files
  // into the log.
  EXPECT_TRUE(images[0].raw == create_pdf_bytes(jpeg_)) << "the JPEG was coded again";
}

// Passes MRC as true for a JPEG and a TIFF together. CreatePDF hands the flag on for the JPEG but
// a fixed false for TIFF pages, so page 1 is split into layers and pages 2 to 4 are not.
TEST_F(CreatePdfTest, MixedRasterContentIsForTheImagesThatAreNoTiffPages) {
  const std::string target = dir_ / "mrc.pdf";
  ASSERT_TRUE(
      TvxImaging::CreatePDF(*create_pdf_list({jpeg_, tiff_}), create_pdf_u16(target), meta_, vxPDF_A_2u, true, 80, 10));
  // Five slots let the page number, 1 to 4, be the index; slot 0 stays unused.
  std::vector<int32_t> per_page(5, 0), masked(5, 0);
  for (const vx::test::StoredImage& image : vx::test::stored_images(create_pdf_bytes(target)))
    if (image.page >= 1 && image.page <= 4) {
      ++per_page[static_cast<size_t>(image.page)];
      // The leading slash matters: a soft mask entry, "/SMask", does not contain "/Mask" and is
      // not counted.
      if (image.dictionary.find("/Mask") != std::string::npos) ++masked[static_cast<size_t>(image.page)];
    }
  EXPECT_GE(per_page[1], 2) << "background and masked foreground";
  EXPECT_EQ(masked[1], 1) << "the foreground shown through its mask";
  for (int32_t page = 2; page <= 4; ++page) {
    EXPECT_EQ(per_page[static_cast<size_t>(page)], 1) << page;
    EXPECT_EQ(masked[static_cast<size_t>(page)], 0) << page;
  }
  EXPECT_EQ(create_pdf_failures(target), "");
}

// The shorter overloads all end in the conformance overload, with true becoming vxPDF_A_1b (code
// 2) and false vxPDF_Common (read back as 19). The one-file form gets the TIFF, which shows that a
// single name can still give three pages.
TEST_F(CreatePdfTest, TheFlagTextAndOneFileOverloadsMakePdfA1bOrAPlainPdf) {
  const std::string flag = dir_ / "flag.pdf", one = dir_ / "one.pdf", texts = dir_ / "texts.pdf",
                    plain = dir_ / "plain.pdf";
  ASSERT_TRUE(TvxImaging::CreatePDF(*create_pdf_list({jpeg_}), create_pdf_u16(flag), meta_, true, false, 80, 10));
  ASSERT_TRUE(TvxImaging::CreatePDF(create_pdf_u16(tiff_), create_pdf_u16(one), meta_, true, false, 80, 10));
  ASSERT_TRUE(TvxImaging::CreatePDF(*create_pdf_list({jpeg_}), create_pdf_u16(texts), u"T", u"A", u"S", u"K", u"C",
                                    true, false, 80, 10));
  ASSERT_TRUE(TvxImaging::CreatePDF(*create_pdf_list({jpeg_}), create_pdf_u16(plain), meta_, false, false, 80, 10));
  const struct {
    std::string file;
    int32_t code, pages;
  } expected[] = {{flag, 2, 1}, {one, 2, 3}, {texts, 2, 1}, {plain, 19, 1}};
  for (const auto& e : expected) {
    int32_t code = 0, pages = 0;
    create_pdf_facts(e.file, code, pages);
    EXPECT_EQ(code, e.code) << e.file;
    EXPECT_EQ(pages, e.pages) << e.file;
  }
  EXPECT_EQ(vx::test::info_entry(create_pdf_bytes(texts), "/Keywords"), "K");
  EXPECT_EQ(create_pdf_failures(one), "");
}

// CreatePDF saves after its loop over the sources, so an entry that raises leaves no target, even
// when an earlier entry has already become a page in memory. The office and damaged cases put a
// good JPEG first for that reason.
TEST_F(CreatePdfTest, RefusedListsRaiseAndWriteNothingAnEmptyListWritesNoPages) {
  const std::string docx = dir_ / "letter.docx";
  vx::test::write_bytes_file(docx, "PK");
  const std::string damaged = dir_ / "damaged.jpg";
  // Keeps the first 300 bytes, so the name still says JPEG but the picture data is cut off.
  vx::test::write_bytes_file(damaged, create_pdf_bytes(jpeg_).substr(0, 300));
  const std::string missing = dir_ / "missing.png";
  // A target that is a folder: the save fails.
  std::filesystem::create_directories(dir_ / "folder.pdf");
  struct Case {
    const char* what;
    std::vector<std::string> files;
    TvxPDFConformance member;
    std::string target;
    std::u16string message;  // empty: a status text
  } cases[] = {
      {"unknown conformance", {jpeg_}, vxPDF_Unknown, dir_ / "unknown.pdf", u"unknown PDF conformance type"},
      {"value outside the enumeration",
       {jpeg_},
       static_cast<TvxPDFConformance>(77),
       dir_ / "outside.pdf",
       u"unknown PDF conformance type"},
      {"office entry",
       {jpeg_, docx},
       vxPDF_A_2u,
       dir_ / "docx.pdf",
       u"invalid file type (" + create_pdf_u16(docx) + u")"},
      {"damaged JPEG", {jpeg_, damaged}, vxPDF_Common, dir_ / "damaged.pdf", u""},
      {"missing image", {missing, jpeg_}, vxPDF_Common, dir_ / "missing.pdf", u""},
      {"target is a folder", {jpeg_}, vxPDF_Common, dir_ / "folder.pdf", u""},
  };
  for (const Case& c : cases) {
    try {
      TvxImaging::CreatePDF(*create_pdf_list(c.files), create_pdf_u16(c.target), meta_, c.member, false, 80, 10);
      // Reached when CreatePDF returns normally. The failure is recorded without ending the test,
      // so the remaining cases still run.
      ADD_FAILURE() << c.what << " did not raise";
    } catch (const Exception& e) {
      if (!c.message.empty())
        EXPECT_EQ(e.Message(), c.message) << c.what;
      else
        EXPECT_FALSE(e.Message().empty()) << c.what;
    }
    // The folder was made before the call, so its path exists whatever CreatePDF does. The
    // std::string makes this a comparison of text, not of pointers.
    if (std::string(c.what) != "target is a folder") {
      EXPECT_FALSE(std::filesystem::exists(c.target)) << c.what;
    }
  }

  const std::string empty = dir_ / "new/empty.pdf";
  ASSERT_TRUE(TvxImaging::CreatePDF(TStringList(), create_pdf_u16(empty), meta_, vxPDF_Common, false, 80, 10));
  // Pages starts at -1 because 0 is the expected result here; with 0, a file that could not be
  // read would pass the check below.
  int32_t code = 0, pages = -1;
  create_pdf_facts(empty, code, pages);
  EXPECT_EQ(pages, 0);
}

// A page record of `width` x `height` pixels whose zones are the words, each
// 100 pixels right of the last, on the baseline 150.
TvxTextObjectsPage readable_page(int32_t width, int32_t height, const std::vector<std::u16string>& words) {
  TvxTextObjectsPage page;
  page.Width = width;
  page.Height = height;
  // Words start at 20, 120, 220 and so on, whatever the width. In the bookmark test, with a width
  // of 300, the fourth word at 320 already lies beyond the page edge; that test compares titles,
  // not places.
  int32_t left = 20;
  for (const std::u16string& word : words) {
    TvxTextObjectW zone;
    zone.Left = left;
    zone.Bottom = 150;
    zone.Text = word;
    zone.FontSize = 10;
    page.Zones.push_back(zone);
    left += 100;
  }
  return page;
}

// pdftotext's words of page 1 with their boxes (points from the top left).
struct ReadableWord {
  std::string word;
  double x_min, y_min, x_max, y_max;
};
// Runs pdftotext for page 1 with its output sent to standard output, and picks the word elements
// out by plain text search. Entities in the words are not decoded, so expected words should be
// free of markup characters.
std::vector<ReadableWord> readable_words(const std::string& pdf) {
  std::string html;
  EXPECT_EQ(vx::test::run_program({"pdftotext", "-bbox", "-f", "1", "-l", "1", pdf, "-"}, html), 0) << html;
  std::vector<ReadableWord> words;
  for (size_t at = html.find("<word "); at != std::string::npos; at = html.find("<word ", at + 1)) {
    ReadableWord w{};
    // An element whose four numbers cannot all be read is skipped; the tests notice it through the
    // word count.
    if (std::sscanf(html.c_str() + at, "<word xMin=\"%lf\" yMin=\"%lf\" xMax=\"%lf\" yMax=\"%lf\">", &w.x_min, &w.y_min,
                    &w.x_max, &w.y_max) != 4)
      continue;
    const size_t from = html.find('>', at) + 1, to = html.find("</word>", from);
    w.word = html.substr(from, to - from);
    words.push_back(w);
  }
  return words;
}

// Checks that zones are scaled from the recognised page to the PDF page. Zone positions are
// measured from the top, while CreateReadablePDF draws from the bottom: 96 - 96 * 150 / 400 gives
// y = 60.
TEST_F(CreatePdfTest, ReadablePdfPlacesTheInvisibleTextAtTheZonesAndTagsItInPdfA1a) {
  if (!vx::test::have_program("pdftotext")) GTEST_SKIP() << "pdftotext is not installed";
  // The PNG is 300 x 200 pixels at 150 dpi: a page of 144 x 96 points; the
  // recognised page was 600 x 400 pixels.
  const TvxTextObjectsPages pages = {readable_page(600, 400, {u"Invoice", u"4711"})};
  const std::string target = dir_ / "readable/a.pdf";
  ASSERT_TRUE(TvxImaging::CreateReadablePDF(*create_pdf_list({png_}), create_pdf_u16(target), pages, meta_, true, 0,
                                            u"", false, 80, -1));
  int32_t code = 0, count = 0;
  create_pdf_facts(target, code, count);
  EXPECT_EQ(code, 1);
  EXPECT_EQ(create_pdf_failures(target), "");
  const std::vector<ReadableWord> words = readable_words(target);
  // Must stop the test on a mismatch, since the loop picks the expected word and position by
  // index.
  ASSERT_EQ(words.size(), 2u);
  // 36 points. pdftotext also measures from the top, so the value is not flipped as it is for
  // drawing.
  const double baseline = 96.0 * 150 / 400;  // from the top
  for (size_t i = 0; i < words.size(); ++i) {
    EXPECT_EQ(words[i].word, i == 0 ? "Invoice" : "4711");
    // Gives 4.8 points for "Invoice" and 28.8 for "4711", with one point of tolerance.
    EXPECT_NEAR(words[i].x_min, 144.0 * (20 + 100 * static_cast<double>(i)) / 600, 1.0) << words[i].word;
    // The box's height depends on the font, so the test asks just that the baseline lies between
    // its top and bottom.
    EXPECT_LE(words[i].y_min, baseline) << words[i].word;
    EXPECT_GE(words[i].y_max, baseline) << words[i].word;
  }
  bool figure = false, paragraph = false;
  for (const vx::test::StructureElement& element : vx::test::structure_elements(create_pdf_bytes(target))) {
    if (element.type == "/Figure") {
      figure = true;
      // The recognised text is also expected in the alternative text of the page's picture.
      EXPECT_NE(element.alt.find("Invoice"), std::string::npos) << element.alt;
    }
    paragraph = paragraph || element.type == "/P";
  }
  EXPECT_TRUE(figure);
  EXPECT_TRUE(paragraph);
}

// A JP2 quality of 0 or more selects JPEG 2000 and a negative one JPEG. With PDFA the file is
// PDF/A-1a, which does not allow JPEG 2000, so JPEG is expected even for 0. The PNG source makes
// sure the picture has to be encoded.
TEST_F(CreatePdfTest, ReadablePdfColourCompressionFollowsJp2QualityAndPdfAKeepsJpeg) {
  const TvxTextObjectsPages pages = {readable_page(300, 200, {u"Word"})};
  struct Case {
    bool pdfa;
    int32_t jp2_quality;
    const char* filter;
  } cases[] = {{false, 0, "/JPXDecode"}, {false, -1, "/DCTDecode"}, {true, 0, "/DCTDecode"}};
  for (const Case& c : cases) {
    const std::string target = dir_ / ("colour" + std::to_string(c.pdfa) + std::to_string(c.jp2_quality) + ".pdf");
    ASSERT_TRUE(TvxImaging::CreateReadablePDF(*create_pdf_list({png_}), create_pdf_u16(target), pages, meta_, c.pdfa, 0,
                                              u"", false, 80, c.jp2_quality));
    const std::vector<vx::test::StoredImage> images = vx::test::stored_images(create_pdf_bytes(target));
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].filter, c.filter) << c.pdfa << " " << c.jp2_quality;
    if (c.pdfa) {
      EXPECT_EQ(create_pdf_failures(target), "");
    }
  }
}

// An outline item as expected: its depth, title and page (0: not looked at).
struct ExpectedMark {
  int32_t depth;
  std::string title;
  int32_t page;
};

// A word is added while the title so far is no longer than BookmarkLength, so titles can run past
// it. With 20, " Invoice No. 4711" is 17 long and still takes " dated"; at 23 the title is closed
// and "total" is left out. A page without text still gets an entry, with an empty title.
TEST_F(CreatePdfTest, BookmarksHoldTheBeginningOfEachPagesTextUnderTheirParents) {
  const std::vector<std::u16string> words = {u"Invoice", u"No.", u"4711", u"dated", u"12.05.2020", u"total"};
  // The second entry has no page record: its page has no text.
  const TvxTextObjectsPages pages = {readable_page(300, 200, words)};
  struct Case {
    int32_t length;
    std::u16string nested;
    // Listed in outline order, each parent directly before its child. The name of blanks counts as
    // empty and gives no parents, and length 0 gives no outline even with a name.
    std::vector<ExpectedMark> items;
  } cases[] = {
      {20, u"Scan", {{0, "Scan 1", 0}, {1, " Invoice No. 4711 dated", 1}, {0, "Scan 2", 0}, {1, "", 2}}},
      {20, u"   ", {{0, " Invoice No. 4711 dated", 1}, {0, "", 2}}},
      // " Invoice" is 8 long: at most 8, so "No." is still added.
      {8, u"", {{0, " Invoice No.", 1}, {0, "", 2}}},
      {0, u"Scan", {}},
  };
  for (const Case& c : cases) {
    // Length and name size make the file names: marks204, marks203, marks80 and marks04. The text
    // check after the loop opens marks204, so changing the first case means changing that name
    // too.
    const std::string target = dir_ / ("marks" + std::to_string(c.length) + std::to_string(c.nested.size()) + ".pdf");
    ASSERT_TRUE(TvxImaging::CreateReadablePDF(*create_pdf_list({png_, jpeg_}), create_pdf_u16(target), pages, u"T",
                                              u"A", u"S", u"K", u"C", false, c.length, c.nested, false, 80, -1));
    const std::vector<vx::test::OutlineItem> items = vx::test::outline_items(create_pdf_bytes(target));
    ASSERT_EQ(items.size(), c.items.size()) << c.length;
    for (size_t i = 0; i < items.size(); ++i) {
      EXPECT_EQ(items[i].depth, c.items[i].depth) << c.length << " " << i;
      EXPECT_EQ(items[i].title, c.items[i].title) << c.length << " " << i;
      // Parents carry page 0 because CreateReadablePDF attaches the go-to action to the page's own
      // bookmark, not to its parent.
      if (c.items[i].page != 0) {
        EXPECT_EQ(items[i].page, c.items[i].page) << c.length << " " << i;
        EXPECT_TRUE(items[i].goto_action) << i;
      }
    }
  }
  // The page without a record has no text.
  if (vx::test::have_program("pdftotext")) {
    std::string text;
    EXPECT_EQ(vx::test::run_program({"pdftotext", "-f", "2", "-l", "2", dir_ / "marks204.pdf", "-"}, text), 0);
    // pdftotext ends a page with a form feed, so that and white space still count as no text.
    EXPECT_EQ(text.find_first_not_of(" \r\n\f"), std::string::npos) << text;
  }
}

}  // namespace
