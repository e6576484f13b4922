// The PDF writer's page edits: merges of two documents closed before the
// save, deleted and turned pages, normalised pages that look as before,
// pages of other documents drawn as forms, and bookmarks with GoTo actions.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "imaging/testing/image_fixtures_test_util.h"
#include "imaging/testing/pdf_fixtures_test_util.h"
#include "imaging/testing/pdf_inspect_test_util.h"
#include "platform/image/image_registry.h"
#include "platform/imaging_sdk/gd_picture_pdf.h"
#include "platform/pdf/pdf_limits.h"
#include "platform/text/text_convert.h"
#include "testing/basic_test_util.h"
#include "testing/process_settings_test_util.h"

namespace {

using vx::image::Image;
using vx::image::ImageRegistry;
using vx::imaging_sdk::GdPicturePDF;

// The PDF calls take UTF-16 paths, while the test helpers that read and write files take UTF-8.
std::u16string pages_test_path(const std::string& path) { return vx::utf8_to_utf16(path); }

// The selected page rendered at 72 dpi, held until the end of the holder.
struct PageRendering {
  // At 72 dpi one pixel stands for one point of the page. The id is 0 when the rendering fails, so
  // the tests check it before they touch the image.
  explicit PageRendering(GdPicturePDF& pdf) : id(pdf.RenderPageToGdPictureImage_2(72, true, 137224)) {
    image = ImageRegistry::instance().find(id);
  }
  ~PageRendering() {
    // The rendering belongs to the caller until it is released by its id; a failed one has the id
    // 0 and leaves nothing to release.
    if (id) ImageRegistry::instance().release(id);
  }
  int32_t id;
  std::shared_ptr<Image> image;
};

// The share of pixels whose colour differs by more than a quarter in any
// channel (1 when the sizes differ).
double differing_share(const Image& a, const Image& b) {
  // Besides giving the worst score, this return ensures that both byte lists below have the same
  // length, so the loop can index the second by the size of the first.
  if (a.width() != b.width() || a.height() != b.height()) return 1;
  // Each image's pixels compared with the other's at the same place.
  std::vector<uint8_t> first, second;
  for (const Image* image : {&a, &b}) {
    std::vector<uint8_t>& out = image == &a ? first : second;
    // The counting helper serves as a pixel visitor here: the callback stores the colour of each
    // pixel, and the count that comes back is ignored.
    vx::test::count_pixels(*image, 0, 0, image->width(), image->height(), [&](uint8_t r, uint8_t g, uint8_t bl) {
      out.insert(out.end(), {r, g, bl});
      return true;
    });
  }
  int64_t differing = 0;
  // Three bytes make one pixel. A channel has to be off by 65 or more: 200 against 136 still
  // counts as equal, 200 against 135 does not. This tolerates softened edges, while a shifted or
  // turned shape shows up.
  for (size_t i = 0; i + 2 < first.size(); i += 3)
    if (std::abs(first[i] - second[i]) > 64 || std::abs(first[i + 1] - second[i + 1]) > 64 ||
        std::abs(first[i + 2] - second[i + 2]) > 64)
      ++differing;
  // The list size divided by 3 is the number of pixels, so 30 differing pixels among 3000 give
  // 0.01, the highest share the tests accept.
  return static_cast<double>(differing) / (static_cast<double>(first.size()) / 3);
}

// A one-page PDF: the page box and rotation given, coloured rectangles and
// a black frame inside the box.
std::string boxed_page_pdf(double x0, double y0, double x1, double y1, int32_t rotate) {
  // The marks sit off centre, red near the lower left corner and blue near the upper right, so a
  // wrong turn or a lost offset moves them. For the box 100,50 to 500,650 the red one starts at
  // 130,90, the blue one at 410,450, and the frame at 110,60 with a size of 380 by 580.
  char content[512];
  std::snprintf(content, sizeof content,
                "1 0 0 rg %.2f %.2f 120 60 re f 0 0 1 rg %.2f %.2f 40 140 re f 0 G 4 w %.2f %.2f %.2f %.2f re S\n",
                x0 + 30, y0 + 40, x1 - 90, y1 - 200, x0 + 10, y0 + 10, x1 - x0 - 20, y1 - y0 - 20);
  char page[256];
  std::snprintf(page, sizeof page, "<< /Type /Page /Parent 2 0 R /MediaBox [%.2f %.2f %.2f %.2f] /Rotate %d "
                "/Contents 4 0 R >>", x0, y0, x1, y1, rotate);
  // The references rely on the order of this list, since an object's number is its place in it:
  // catalog 1, page tree 2, page 3, content 4.
  return vx::test::raw_pdf_bytes({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                  page, vx::test::raw_pdf_stream("", content)});
}

// A page that runs JavaScript when it opens, has links that start a
// program and run JavaScript, and draws an image whose data lies in
// another file.
std::string unsafe_page_pdf() {
  // The objects are numbered by their place: page 3, content 4, image 5, links 6 and 7. The key /F
  // has two meanings here. In the image's stream dictionary it names the outside file, and in the
  // link annotations it holds their flags. The blue square is ordinary content.
  return vx::test::raw_pdf_bytes({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 4 0 R /Resources << /XObject << /Im1 5 0 R "
      ">> >> /AA << /O << /S /JavaScript /JS (app.alert\\(1\\)) >> >> /Annots [6 0 R 7 0 R] >>",
      vx::test::raw_pdf_stream("", "0 0 1 rg 20 20 100 100 re f q 50 0 0 50 150 150 cm /Im1 Do Q"),
      vx::test::raw_pdf_stream(
          "/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 "
          "/F (image.raw)",
          "\x80"),
      "<< /Type /Annot /Subtype /Link /Rect [20 20 120 120] /F 4 /Border [0 0 0] /A << /S /Launch /F (calc.exe) >> "
      ">>",
      "<< /Type /Annot /Subtype /Link /Rect [150 20 250 120] /F 4 /Border [0 0 0] /A << /S /JavaScript /JS "
      "(this.print\\(\\)) >> >>",
  });
}

// Googletest builds a new fixture object for each test, so the tests can use the same file names
// without meeting each other's files.
class PdfWriterPages : public ::testing::Test {
 protected:
  vx::test::TempDir dir_;
};

// The merge has to own what it needs from its sources. Their objects are closed and destroyed
// before the first save, so anything still read through them would be gone by then.
TEST_F(PdfWriterPages, MergedPagesKeepTheirImagesAfterTheSourcesClose) {
  const std::string text = dir_ / "text.pdf", scan = dir_ / "scan.pdf", form = dir_ / "form.pdf";
  vx::test::write_bytes_file(text, vx::test::default_text_pdf_bytes());
  vx::test::write_bytes_file(scan, vx::test::default_scan_pdf_bytes());
  vx::test::write_bytes_file(form, vx::test::form_pdf_bytes());
  GdPicturePDF merged;
  {
    GdPicturePDF a, b;
    // The two sources are loaded in both ways: the first is read from its file as needed (false),
    // the second is held in memory (true).
    ASSERT_EQ(a.LoadFromFile(pages_test_path(text), false), 0u);
    ASSERT_EQ(b.LoadFromFile(pages_test_path(scan), true), 0u);
    ASSERT_EQ(merged.Merge2Documents_2(a, b), 0u);
    // Ten text pages and five scan pages, in the order of the arguments.
    EXPECT_EQ(merged.GetPageCount(), 15);
    // The sources close before the merge is saved.
    a.CloseDocument();
    b.CloseDocument();
  }
  // Taking out a text page moves the scan pages from 11 to 15 down to 10 to 14. That is why the
  // images below must lie on page 10 or later, and why page 15 no longer exists for the next call,
  // which answers 2.
  ASSERT_EQ(merged.DeletePage(2), 0u);
  EXPECT_EQ(merged.GetPageCount(), 14);
  EXPECT_EQ(merged.DeletePage(15), 2u);
  const std::string out = dir_ / "merged.pdf";
  ASSERT_EQ(merged.SaveToFile(pages_test_path(out)), 0u);
  const std::string bytes = vx::test::read_file(out);
  // The hashes cover the stored image data as it stands in the file, so equality means that the
  // merge copied the streams without encoding them again. The lists are compared in page order and
  // therefore also catch a swapped or doubled image.
  const auto& manifest = vx::test::default_scan_manifest();
  std::vector<std::string> expected;
  for (const auto& page : manifest.pages)
    for (const auto& image : page.images) expected.push_back(image.sha256);
  std::vector<std::string> found;
  for (const auto& image : vx::test::stored_images(bytes)) {
    EXPECT_GE(image.page, 10);
    found.push_back(vx::test::sha256_hex(image.raw));
  }
  EXPECT_EQ(found, expected);
  GdPicturePDF back;
  ASSERT_EQ(back.LoadFromFile(pages_test_path(out), false), 0u);
  ASSERT_EQ(back.GetPageCount(), 14);
  // Page 2 was deleted, so the former page 3 has moved up and its text must be found here.
  ASSERT_EQ(back.SelectPage(2), 0u);
  EXPECT_NE(vx::utf16_to_utf8(back.GetPageText()).find("Seite 3 Zeile 1"), std::string::npos);

  // The receiving object's own document as a source, and annotations come along.
  GdPicturePDF with_form;
  ASSERT_EQ(with_form.LoadFromFile(pages_test_path(form), false), 0u);
  // The target is also the first source, so its 14 pages must be taken over before the old
  // document is replaced. With the one form page that makes 15.
  ASSERT_EQ(merged.Merge2Documents_2(merged, with_form), 0u);
  EXPECT_EQ(merged.GetPageCount(), 15);
  ASSERT_EQ(merged.SaveToFile(pages_test_path(out)), 0u);
  EXPECT_NE(vx::test::page_entry(vx::test::read_file(out), 15, "/Annots"), "");
  // The page keeps its annotations, but the merged catalog gets no form dictionary.
  EXPECT_EQ(vx::test::catalog_entry(vx::test::read_file(out), "/AcroForm"), "");

  // What a merge copies keeps to the stream cap (the scan's images are larger).
  vx::test::ProcessSettingsSaver settings;
  // The limit is a setting of the whole process. The saver declared above puts the earlier one
  // back when the test ends, so that later tests do not run with the small cap.
  vx::pdf::PdfLimits limits;
  limits.max_stream_bytes = 100'000;
  vx::pdf::pdf_limits_setting().set(limits);
  GdPicturePDF text_pdf, scan_pdf, capped;
  // Both files still load under the cap; only copying a stream larger than 100,000 bytes fails.
  ASSERT_EQ(text_pdf.LoadFromFile(pages_test_path(text), false), 0u);
  ASSERT_EQ(scan_pdf.LoadFromFile(pages_test_path(scan), false), 0u);
  EXPECT_EQ(capped.Merge2Documents_2(text_pdf, scan_pdf), 65u);
  // The failed merge is followed by a fresh document with a page to draw on, so the second refusal
  // comes from DrawPage alone. It copies the source's streams too and reports the same 65.
  ASSERT_EQ(capped.NewPDF(), 0u);
  ASSERT_EQ(capped.NewPage(100, 100), 0u);
  EXPECT_EQ(capped.DrawPage(scan_pdf, 1, 0, 0, 100, 100), 65u);
}

// Pages can be taken over in two ways, by a merge and by drawing them as a form, and both must
// leave the same parts behind. The text document comes first in the merge, so the copied page
// becomes page 11 there.
TEST_F(PdfWriterPages, CopiesLeaveJavaScriptLaunchesAndOutsideDataBehind) {
  const std::string unsafe = dir_ / "unsafe.pdf";
  vx::test::write_bytes_file(unsafe, unsafe_page_pdf());
  const std::string text = dir_ / "text.pdf";
  vx::test::write_bytes_file(text, vx::test::default_text_pdf_bytes());
  GdPicturePDF source, text_pdf, merged, drawn;
  ASSERT_EQ(source.LoadFromFile(pages_test_path(unsafe), false), 0u);
  ASSERT_EQ(text_pdf.LoadFromFile(pages_test_path(text), false), 0u);
  ASSERT_EQ(merged.Merge2Documents_2(text_pdf, source), 0u);
  ASSERT_EQ(drawn.NewPDF(), 0u);
  ASSERT_EQ(drawn.NewPage(300, 300), 0u);
  ASSERT_EQ(drawn.DrawPage(source, 1, 0, 0, 300, 300), 0u);
  for (GdPicturePDF* pdf : {&merged, &drawn}) {
    const std::string out = dir_ / "copy.pdf";
    ASSERT_EQ(pdf->SaveToFile(pages_test_path(out)), 0u);
    const std::string bytes = vx::test::read_file(out);
    // The search runs over the bytes of the whole file, so an action that is no longer referenced
    // but was still written would be found as well.
    for (const char* unwanted : {"/JavaScript", "/JS", "/Launch", "/AA", "image.raw"})
      EXPECT_EQ(bytes.find(unwanted), std::string::npos) << unwanted;
    // The link annotations themselves come along with the merged page.
    if (pdf == &merged) {
      // The pattern must match the whole entry: exactly two references, one for each link. The
      // links have lost their actions but not their place on the page.
      EXPECT_TRUE(std::regex_match(vx::test::page_entry(bytes, 11, "/Annots"),
                                   std::regex("\\[ [0-9]+ 0 R [0-9]+ 0 R \\]")));
    }
  }
}

TEST_F(PdfWriterPages, RotationsAddUpInQuarterTurns) {
  vx::test::TextPdfSpec spec;
  // Pages 1, 2 and 3 start at 270, 90 and 0 degrees.
  for (int32_t rotate : {270, 90, 0}) spec.pages.push_back({{u"Zeile"}, vx::test::TextDirection::upright, rotate});
  const std::string path = dir_ / "turned.pdf";
  vx::test::write_text_pdf(path, spec);
  GdPicturePDF pdf;
  ASSERT_EQ(pdf.LoadFromFile(pages_test_path(path), false), 0u);
  ASSERT_EQ(pdf.SelectPage(1), 0u);
  // The turn is added to what the page has and brought into the range 0 to 270: 270 + 90 = 360
  // becomes 0. Below, 90 - 180 = -90 becomes 270, and 0 + 450 becomes 90.
  EXPECT_EQ(pdf.RotatePage(90), 0u);
  EXPECT_EQ(pdf.GetPageRotation(), 0);
  // Anything but a multiple of 90 is refused with 2 and leaves the page as it was, which the next
  // line checks.
  EXPECT_EQ(pdf.RotatePage(45), 2u);
  EXPECT_EQ(pdf.GetPageRotation(), 0);
  ASSERT_EQ(pdf.SelectPage(2), 0u);
  EXPECT_EQ(pdf.RotatePage(-180), 0u);
  EXPECT_EQ(pdf.GetPageRotation(), 270);
  ASSERT_EQ(pdf.SelectPage(3), 0u);
  EXPECT_EQ(pdf.RotatePage(450), 0u);
  EXPECT_EQ(pdf.GetPageRotation(), 90);
}

// Normalising moves the page's rotation and the offset of its box into the content. The page must
// then report no rotation and yet look the same, so it is rendered before and after and the two
// pictures are compared.
TEST_F(PdfWriterPages, NormalisedPagesLookAsBefore) {
  struct Case {
    const char* name;
    std::string pdf;
    int32_t page;
  };
  // The cases cover an offset box without rotation, a box that begins below zero, and quarter and
  // half turns, so that an offset applied before instead of after the turn shows up.
  std::vector<Case> cases = {
      {"text page 3, /Rotate 90", vx::test::default_text_pdf_bytes(), 3},
      {"box at 100,50", boxed_page_pdf(100, 50, 500, 650, 0), 1},
      {"box at -20,30 and /Rotate 270", boxed_page_pdf(-20, 30, 400, 330, 270), 1},
      {"box at 10,10 and /Rotate 180", boxed_page_pdf(10, 10, 310, 410, 180), 1},
  };
  for (const Case& c : cases) {
    const std::string path = dir_ / "normalise.pdf";
    vx::test::write_bytes_file(path, c.pdf);
    GdPicturePDF pdf;
    ASSERT_EQ(pdf.LoadFromFile(pages_test_path(path), false), 0u) << c.name;
    ASSERT_EQ(pdf.SelectPage(c.page), 0u);
    PageRendering before(pdf);
    ASSERT_NE(before.id, 0) << c.name;
    const int32_t rotation = pdf.GetPageRotation();
    // The sizes are those of the unturned box. The box from -20,30 to 400,330 is 420 wide and 300
    // high; turned by 270 degrees it must be 300 wide once normalised.
    const float width = pdf.GetPageWidth(), height = pdf.GetPageHeight();
    ASSERT_EQ(pdf.NormalizePage(), 0u) << c.name;
    EXPECT_EQ(pdf.GetPageRotation(), 0) << c.name;
    EXPECT_FLOAT_EQ(pdf.GetPageWidth(), rotation % 180 ? height : width) << c.name;
    PageRendering after(pdf);
    ASSERT_NE(after.id, 0) << c.name;
    EXPECT_EQ(after.image->width(), before.image->width()) << c.name;
    EXPECT_EQ(after.image->height(), before.image->height()) << c.name;
    // One pixel in a hundred may differ, which leaves room for edges that fall differently on the
    // pixel grid.
    EXPECT_LE(differing_share(*before.image, *after.image), 0.01) << c.name;
    // Text drawn afterwards lies in the page's new upright coordinates.
    const std::u16string font = pdf.AddStandardFont(1);
    // With origin 1 the y values are measured from the top of the page downwards, as pdftotext
    // reports them. It is set back to 0 after the text.
    ASSERT_EQ(pdf.SetOrigin(1), 0u);
    ASSERT_EQ(pdf.DrawText(font, 20, 30, u"Oben"), 0u);
    ASSERT_EQ(pdf.SetOrigin(0), 0u);
    ASSERT_EQ(pdf.SaveToFile(pages_test_path(dir_ / "normalised.pdf")), 0u);
    std::string words;
    // The -bbox output lists each word with its box, and -f and -l limit it to the page of this
    // case, so words of other pages cannot match.
    ASSERT_EQ(vx::test::run_program({"pdftotext", "-bbox", "-f", std::to_string(c.page), "-l",
                                     std::to_string(c.page), dir_ / "normalised.pdf", "-"},
                                    words),
              0);
    std::smatch m;
    // The groups catch the left edge and the bottom edge of the word. The match object points into
    // the text it searched, so that string must stay unchanged while the groups are read.
    ASSERT_TRUE(std::regex_search(words, m, std::regex("xMin=\"([0-9.]+)\" yMin=\"[0-9.]+\" xMax=\"[0-9.]+\" "
                                                       "yMax=\"([0-9.]+)\">Oben<")))
        << c.name << "\n"
        << words;
    EXPECT_NEAR(std::stod(m[1].str()), 20, 0.5) << c.name;
    // The text is drawn with its baseline 30 points below the top. The bottom of the word's box
    // lies 12 * 0.157 = 1.884 lower, so about 31.88 is expected.
    EXPECT_NEAR(std::stod(m[2].str()), 30 + 12 * 0.157, 0.5) << c.name;
  }
}

TEST_F(PdfWriterPages, DrawnPagesLookLikeTheirSource) {
  const std::string text = dir_ / "text.pdf";
  vx::test::write_bytes_file(text, vx::test::default_text_pdf_bytes());
  // The target outlives its source on purpose: the source is closed before the save, so the drawn
  // pages have to be copied into the target by then.
  GdPicturePDF target;
  ASSERT_EQ(target.NewPDF(), 0u);
  {
    GdPicturePDF source;
    ASSERT_EQ(source.LoadFromFile(pages_test_path(text), false), 0u);
    ASSERT_EQ(target.NewPage(595.276f, 841.89f), 0u);
    ASSERT_EQ(target.DrawPage(source, 1, 0, 0, 595.276f, 841.89f), 0u);
    // Page 3 turned by /Rotate 90, drawn upright as displayed at half size.
    ASSERT_EQ(target.NewPage(841.89f, 595.276f), 0u);
    ASSERT_EQ(target.SetOrigin(1), 0u);
    // With origin 1 the y value is the distance of the rectangle's lower edge from the top, so
    // 595.276 is the bottom of this page and the rectangle covers all of it. The source page is
    // displayed as landscape, hence the swapped sides.
    ASSERT_EQ(target.DrawPage(source, 3, 0, 595.276f, 841.89f, 595.276f), 0u);
    // The source has ten pages; asking for one past the end is refused with 2 and draws nothing
    // that would disturb the comparison.
    EXPECT_EQ(target.DrawPage(source, 11, 0, 0, 10, 10), 2u);
    source.CloseDocument();
  }
  const std::string out = dir_ / "drawn.pdf";
  ASSERT_EQ(target.SaveToFile(pages_test_path(out)), 0u);
  GdPicturePDF drawn, original;
  ASSERT_EQ(drawn.LoadFromFile(pages_test_path(out), false), 0u);
  ASSERT_EQ(original.LoadFromFile(pages_test_path(text), false), 0u);
  for (int32_t page : {1, 3}) {
    ASSERT_EQ(original.SelectPage(page), 0u);
    // Page 3 of the source was drawn on the target's second page.
    ASSERT_EQ(drawn.SelectPage(page == 1 ? 1 : 2), 0u);
    PageRendering a(original), b(drawn);
    ASSERT_NE(a.id, 0);
    ASSERT_NE(b.id, 0);
    EXPECT_LE(differing_share(*a.image, *b.image), 0.01) << "page " << page;
  }
}

TEST_F(PdfWriterPages, BookmarksReadBackAsATree) {
  const std::string text = dir_ / "text.pdf";
  vx::test::write_bytes_file(text, vx::test::default_text_pdf_bytes());
  GdPicturePDF pdf;
  ASSERT_EQ(pdf.LoadFromFile(pages_test_path(text), false), 0u);
  // Parent 0 puts a bookmark at the top level. The ids count from 1 and serve as parents for the
  // next calls, so a parent must be made before its children.
  const int32_t top = pdf.NewBookmark(0, u"Größe");
  ASSERT_EQ(top, 1);
  const int32_t child = pdf.NewBookmark(top, u"Seite zwei");
  const int32_t second = pdf.NewBookmark(top, u"Seite drei");
  const int32_t last = pdf.NewBookmark(0, u"Ende");
  // The first argument chooses the kind of destination, 0 for a position and 1 for the whole page,
  // and the second the page. For a position the third is the left edge, the sixth the top and the
  // last the zoom, and a 0 is written as null: 72, 144 and 0 give /XYZ 72 144 null.
  ASSERT_EQ(pdf.SetBookmarkAction(child, pdf.NewActionGoTo(0, 2, 0, 0, 0, 0, 1)), 0u);
  ASSERT_EQ(pdf.SetBookmarkAction(second, pdf.NewActionGoTo(0, 3, 72, 0, 0, 144, 0)), 0u);
  ASSERT_EQ(pdf.SetBookmarkAction(last, pdf.NewActionGoTo(1, 10, 0, 0, 0, 0, 0)), 0u);
  // An unknown parent, a page past the tenth and an unknown action are each refused. The last one
  // must also leave the child's earlier action in place, which the expected table confirms.
  EXPECT_EQ(pdf.NewBookmark(9, u"x"), 0);
  EXPECT_EQ(pdf.GetStat(), 2u);
  EXPECT_EQ(pdf.NewActionGoTo(0, 11, 0, 0, 0, 0, 0), 0);
  EXPECT_EQ(pdf.SetBookmarkAction(child, 99), 2u);
  const std::string out = dir_ / "outline.pdf";
  ASSERT_EQ(pdf.SaveToFileInc(pages_test_path(out)), 0u);
  const std::vector<vx::test::OutlineItem> items = vx::test::outline_items(vx::test::read_file(out));
  // Fatal, because the loop below uses the same index for the table of four.
  ASSERT_EQ(items.size(), 4u);
  // The first entry has no action and therefore no page. The items come in reading order, each
  // parent before its children, with the depth counted from 0.
  const vx::test::OutlineItem expected[] = {{0, "Größe", 0, false, ""},
                                            {1, "Seite zwei", 2, true, "/XYZ null null 1"},
                                            {1, "Seite drei", 3, true, "/XYZ 72 144 null"},
                                            {0, "Ende", 10, true, "/Fit"}};
  for (size_t i = 0; i < items.size(); ++i) {
    EXPECT_EQ(items[i].depth, expected[i].depth) << i;
    EXPECT_EQ(items[i].title, expected[i].title) << i;
    EXPECT_EQ(items[i].page, expected[i].page) << i;
    EXPECT_EQ(items[i].goto_action, expected[i].goto_action) << i;
    EXPECT_EQ(items[i].destination, expected[i].destination) << i;
  }
  // The outline root counts the visible entries of all levels, here two top entries and two
  // children, so the first branch is written as open.
  EXPECT_NE(vx::test::catalog_entry(vx::test::read_file(out), "/Outlines").find("/Count 4"), std::string::npos);
}

}  // namespace
