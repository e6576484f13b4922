// The PDF object's PDF/A conversion: every variant of the checker's fixture
// comes out passing (its broken page rasterised or the broken part
// removed), text pages keep their text, failing pages become image pages
// (JPEG, Group 4 for a scan), without rasterisation such a document gives
// 511 and nothing is written, attachments make part 3, and the codes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "imaging/sdk_hooks.h"
#include "imaging/testing/pdf_fixtures_test_util.h"
#include "imaging/testing/image_fixtures_test_util.h"
#include "imaging/testing/pdf_inspect_test_util.h"
#include "imaging/testing/text_page_fixtures_test_util.h"
#include "platform/files/file_io.h"
#include "platform/image/image_registry.h"
#include "platform/imaging_sdk/gd_picture_pdf.h"
#include "platform/pdf/pdfa_check.h"
#include "platform/text/text_convert.h"
#include "testing/basic_test_util.h"

namespace {

using vx::imaging_sdk::GdPicturePDF;

struct CvtResult {
  int32_t status = -1;
  bool written = false;
  std::string bytes;
  std::string path;
};

// Loads the bytes into a PDF object and converts them into out.pdf.
CvtResult cvt_convert(const vx::test::TempDir& dir, const std::string& source, int32_t conformance,
                      bool rasterise) {
  vx::imaging::install_sdk_hooks();
  const std::string in = dir / "source.pdf", out = dir / "out.pdf";
  std::filesystem::remove(out);
  vx::test::write_bytes_file(in, source);
  GdPicturePDF pdf;
  EXPECT_EQ(pdf.LoadFromFile(vx::utf8_to_utf16(in), false), 0);
  CvtResult result;
  result.path = out;
  result.status = pdf.ConvertToPDFA(vx::utf8_to_utf16(out), conformance, true, rasterise);
  result.written = std::filesystem::exists(out);
  if (result.written) {
    EXPECT_TRUE(vx::read_whole_file(out, result.bytes).ok());
  }
  return result;
}

// The images page `page` (from 1) draws, as stored.
std::vector<vx::test::StoredImage> cvt_images(const std::string& pdf, int32_t page) {
  std::vector<vx::test::StoredImage> found;
  for (auto& image : vx::test::stored_images(pdf))
    if (image.page == page) found.push_back(image);
  return found;
}

// A page redrawn as an image page: one image of that filter and no font.
void cvt_expect_image_page(const std::string& pdf, int32_t page, const std::string& filter) {
  const auto images = cvt_images(pdf, page);
  ASSERT_EQ(images.size(), 1u) << "page " << page;
  EXPECT_EQ(images[0].filter, filter) << "page " << page;
  EXPECT_EQ(vx::test::page_entry(pdf, page, "/Resources").find("/Font"), std::string::npos) << "page " << page;
}

void cvt_expect_text_page(const std::string& pdf, int32_t page) {
  EXPECT_NE(vx::test::page_entry(pdf, page, "/Resources").find("/Font"), std::string::npos) << "page " << page;
}

int32_t cvt_conformance(const std::string& path) {
  GdPicturePDF pdf;
  EXPECT_EQ(pdf.LoadFromFile(vx::utf8_to_utf16(path), true), 0);
  return pdf.GetPDFAConformance();
}

TEST(PdfaConversion, EachCheckerVariantComesOutAsPassingPdfA2b) {
  // The variant whose page breaks a page rule that only an image page
  // mends: an unreadable font program. The rest is mended in place (device
  // CMYK turned into RGB, the image whose data lay in another file drawing
  // nothing, the TrueType program taking the widths its font declares, the
  // font not embedded getting the installed Liberation Sans it names).
  const std::set<int32_t> rasterised = {vx::pdf::kRuleFontProgram};
  vx::test::TempDir dir;
  for (int32_t rule = 0; rule <= vx::pdf::kPdfaRuleCount; ++rule) {
    SCOPED_TRACE("variant " + std::to_string(rule));
    const CvtResult result = cvt_convert(dir, vx::test::pdfa_fixture_bytes(rule), 5, true);
    ASSERT_EQ(result.status, 0);
    ASSERT_TRUE(result.written);
    EXPECT_TRUE(vx::pdf::check_pdfa(result.bytes).empty()) << vx::test::pdfa_failures_text(vx::pdf::check_pdfa(result.bytes));
    const int32_t expected = rule == vx::pdf::kRuleEmbeddedFiles ? 8 : 5;  // an attachment makes part 3
    EXPECT_EQ(cvt_conformance(result.path), expected);
    if (rasterised.count(rule)) {
      cvt_expect_image_page(result.bytes, 1, "/DCTDecode");
    } else {
      cvt_expect_text_page(result.bytes, 1);
      // The annotation stays (printed: the checker's rule 19 holds).
      EXPECT_NE(vx::test::page_entry(result.bytes, 1, "/Annots"), "");
    }
    EXPECT_EQ(vx::test::catalog_entry(result.bytes, "/OpenAction"), "");
  }
}

TEST(PdfaConversion, TheTextFixtureKeepsEveryPageAsText) {
  vx::test::TempDir dir;
  const CvtResult result = cvt_convert(dir, vx::test::default_text_pdf_bytes(), 5, true);
  ASSERT_EQ(result.status, 0);
  EXPECT_TRUE(vx::pdf::check_pdfa(result.bytes).empty()) << vx::test::pdfa_failures_text(vx::pdf::check_pdfa(result.bytes));
  for (int32_t page = 1; page <= 10; ++page) {
    cvt_expect_text_page(result.bytes, page);
    EXPECT_TRUE(cvt_images(result.bytes, page).empty()) << "page " << page;
  }
  if (!vx::test::have_program("pdftotext")) GTEST_SKIP() << "pdftotext is not installed";
  std::string text;
  ASSERT_EQ(vx::test::run_program({"pdftotext", result.path, "-"}, text), 0) << text;
  const std::set<std::string> words = vx::test::words_of(text);
  for (const auto& page : vx::test::default_text_pdf().pages)
    for (const std::u16string& line : page.lines)
      for (const std::string& word : vx::test::words_of(line)) EXPECT_TRUE(words.count(word)) << word;
  std::string info;
  ASSERT_EQ(vx::test::run_program({"pdfinfo", "-meta", result.path}, info), 0) << info;
  EXPECT_NE(info.find("<pdfaid:part>2</pdfaid:part>"), std::string::npos) << info;
  EXPECT_NE(info.find("<pdfaid:conformance>B</pdfaid:conformance>"), std::string::npos) << info;
  std::string check;
  EXPECT_EQ(vx::test::run_program({"qpdf", "--check", result.path}, check), 0) << check;
}

TEST(PdfaConversion, PagesThatFailBecomeImagePagesTheOthersKeepTheirText) {
  vx::test::TempDir dir;
  const std::string source = vx::test::pdfa_conversion_source_bytes();
  const CvtResult result = cvt_convert(dir, source, 5, true);
  ASSERT_EQ(result.status, 0);
  EXPECT_TRUE(vx::pdf::check_pdfa(result.bytes).empty()) << vx::test::pdfa_failures_text(vx::pdf::check_pdfa(result.bytes));
  cvt_expect_text_page(result.bytes, 1);
  cvt_expect_image_page(result.bytes, 2, "/DCTDecode");
  // Its DeviceCMYK rectangle is drawn in RGB: the page keeps its text.
  cvt_expect_text_page(result.bytes, 3);
  EXPECT_TRUE(cvt_images(result.bytes, 3).empty());
  cvt_expect_text_page(result.bytes, 4);
  // The scan with its invisible text in a font not embedded: a 1-bit page.
  cvt_expect_image_page(result.bytes, 5, "/CCITTFaxDecode");
  // Rendered at 300 dpi on a page of the same size.
  for (int32_t page : {2}) {
    const std::string dict = cvt_images(result.bytes, page)[0].dictionary;
    EXPECT_NE(dict.find("/Width 2480"), std::string::npos) << dict;
    EXPECT_NE(vx::test::page_entry(result.bytes, page, "/MediaBox").find("595.27"), std::string::npos);
  }
  EXPECT_EQ(vx::test::catalog_entry(result.bytes, "/OpenAction"), "");
  EXPECT_EQ(result.bytes.find("JavaScript"), std::string::npos);
  if (!vx::test::have_program("pdftotext")) GTEST_SKIP() << "pdftotext is not installed";
  for (int32_t page : {1, 3, 4}) {
    std::string text;
    ASSERT_EQ(vx::test::run_program({"pdftotext", "-f", std::to_string(page), "-l", std::to_string(page),
                                     result.path, "-"},
                                    text),
              0);
    const std::set<std::string> words = vx::test::words_of(text);
    for (const std::u16string& line : vx::test::pdfa_conversion_text_lines(page))
      for (const std::string& word : vx::test::words_of(line)) EXPECT_TRUE(words.count(word)) << page << ": " << word;
  }
}

TEST(PdfaConversion, ATeXManualKeepsItsText) {
  // pdfTeX's Type 1 subsets list widths for codes that their encoding does
  // not name and that the pages never show: every page stays a text page
  // and keeps its words.
  vx::test::TempDir dir;
  const std::string path = std::string(VX_SOURCE_DIR) + "/testdata/pdf/fontconfig-user.pdf";
  std::string source;
  ASSERT_TRUE(vx::read_whole_file(path, source).ok()) << path;
  const CvtResult result = cvt_convert(dir, source, 5, true);
  ASSERT_EQ(result.status, 0);
  GdPicturePDF original, converted;
  ASSERT_EQ(original.LoadFromFile(vx::utf8_to_utf16(path), true), 0);
  ASSERT_EQ(converted.LoadFromFile(vx::utf8_to_utf16(result.path), true), 0);
  ASSERT_EQ(converted.GetPageCount(), original.GetPageCount());
  for (int32_t page = 1; page <= original.GetPageCount(); ++page) {
    cvt_expect_text_page(result.bytes, page);
    ASSERT_EQ(original.SelectPage(page), 0);
    ASSERT_EQ(converted.SelectPage(page), 0);
    const std::set<std::string> words = vx::test::words_of(converted.GetPageText());
    for (const std::string& word : vx::test::words_of(original.GetPageText()))
      EXPECT_TRUE(words.count(word)) << "page " << page << ": " << word;
  }
}

TEST(PdfaConversion, WithoutRasterisationAFailingPageGives511AndNothingIsWritten) {
  vx::test::TempDir dir;
  const CvtResult mixed = cvt_convert(dir, vx::test::pdfa_conversion_source_bytes(), 5, false);
  EXPECT_EQ(mixed.status, 511);
  EXPECT_FALSE(mixed.written);
  // What needs no image page converts without rasterisation.
  const CvtResult text = cvt_convert(dir, vx::test::default_text_pdf_bytes(), 5, false);
  EXPECT_EQ(text.status, 0);
}

TEST(PdfaConversion, AttachmentsMakePartThreeOfTheLevelAsked) {
  vx::test::AttachmentPdfSpec spec;
  vx::test::PdfAttachment invoice;
  invoice.name = u"factur-x.xml";
  invoice.bytes = "<invoice/>";
  vx::test::PdfAttachment other;
  other.name = u"notes.txt";
  other.bytes = "notes";
  spec.files = {invoice, other};
  vx::test::TempDir dir;
  for (int32_t asked : {2, 5}) {
    const CvtResult result = cvt_convert(dir, vx::test::attachment_pdf_bytes(spec), asked, true);
    ASSERT_EQ(result.status, 0) << asked;
    EXPECT_TRUE(vx::pdf::check_pdfa(result.bytes).empty()) << vx::test::pdfa_failures_text(vx::pdf::check_pdfa(result.bytes));
    EXPECT_EQ(cvt_conformance(result.path), 8) << asked;
    const auto files = vx::test::stored_attachments(result.bytes);
    ASSERT_EQ(files.size(), 2u);
    EXPECT_NE(files[0].filespec.find("/AFRelationship /Alternative"), std::string::npos) << files[0].filespec;
    EXPECT_NE(files[1].filespec.find("/AFRelationship /Unspecified"), std::string::npos) << files[1].filespec;
    for (const auto& file : files) EXPECT_NE(file.stream_dictionary.find("/Subtype"), std::string::npos);
    EXPECT_EQ(files[1].bytes, "notes");
  }
}

TEST(PdfaConversion, FieldsGetTheirAppearanceBeforeTheFormFlagsGoAndAnnotationsAreCleaned) {
  vx::test::TempDir dir;
  const CvtResult result = cvt_convert(dir, vx::test::pdfa_conversion_form_bytes(), 5, true);
  ASSERT_EQ(result.status, 0);
  EXPECT_TRUE(vx::pdf::check_pdfa(result.bytes).empty()) << vx::test::pdfa_failures_text(vx::pdf::check_pdfa(result.bytes));
  const std::string form = vx::test::catalog_entry(result.bytes, "/AcroForm");
  EXPECT_EQ(form.find("/NeedAppearances"), std::string::npos) << form;
  EXPECT_EQ(form.find("/XFA"), std::string::npos) << form;
  EXPECT_EQ(result.bytes.find("JavaScript"), std::string::npos);
  EXPECT_EQ(vx::test::page_entry(result.bytes, 2, "/AA"), "");
  // The field's appearance (qpdf's, in the standard Helvetica, embedded
  // now) shows the value on a page that is not made an image page.
  EXPECT_TRUE(cvt_images(result.bytes, 1).empty());
  GdPicturePDF pdf;
  ASSERT_EQ(pdf.LoadFromFile(vx::utf8_to_utf16(result.path), true), 0);
  const int32_t id = pdf.RenderPageToGdPictureImage_2(72, true, vx::image::kFormat24bppRgb);
  ASSERT_NE(id, 0);
  const auto image = vx::image::ImageRegistry::instance().find(id);
  // The field's rectangle from the top: x 100-400, y 842-650 to 842-600.
  const int64_t ink = vx::test::count_pixels(*image, 100, 192, 400, 242,
                                             [](uint8_t r, uint8_t g, uint8_t b) { return r + g + b < 300; });
  EXPECT_GT(ink, 100);
  vx::image::ImageRegistry::instance().release(id);
  // Page 2 keeps its content; of its annotations the hidden one went, the
  // square not printed is printed now, the link stays without its action.
  EXPECT_TRUE(cvt_images(result.bytes, 2).empty());
  const std::string annotations = vx::test::page_entry(result.bytes, 2, "/Annots");
  EXPECT_EQ(std::count(annotations.begin(), annotations.end(), 'R'), 2) << annotations;
}

TEST(PdfaConversion, ADocumentWithoutPagesIsRefusedAndNothingIsWritten) {
  // A catalog whose /Pages is null, or a tree without kids, and the text
  // fixture cut in half (qpdf rebuilds what it can find).
  const std::string text = vx::test::default_text_pdf_bytes();
  const std::vector<std::string> sources = {
      vx::test::raw_pdf_bytes({"<< /Type /Catalog /Pages null >>"}),
      vx::test::raw_pdf_bytes({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>"}),
      text.substr(0, text.size() / 2),
  };
  vx::test::TempDir dir;
  for (size_t i = 0; i < sources.size(); ++i) {
    const std::string in = dir / "source.pdf", out = dir / "out.pdf";
    vx::test::write_bytes_file(in, sources[i]);
    GdPicturePDF pdf;
    if (pdf.LoadFromFile(vx::utf8_to_utf16(in), false) != 0) continue;  // refused at the load: nothing to convert
    if (pdf.GetPageCount() > 0) continue;                               // the cut kept pages: a document to convert
    const int32_t status = pdf.ConvertToPDFA(vx::utf8_to_utf16(out), 5, true, true);
    EXPECT_TRUE(status == 504 || status == 511) << i << ": " << status;
    EXPECT_FALSE(std::filesystem::exists(out)) << i;
  }
}

TEST(PdfaConversion, ThePageTreeCountsThePagesKept) {
  // A tree that says /Count 0 over its one page.
  const std::string source = vx::test::raw_pdf_bytes(
      {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 0 >>",
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R /Resources << >> >>",
       vx::test::raw_pdf_stream("", "0 0 1 rg 100 100 200 200 re f")});
  vx::test::TempDir dir;
  const CvtResult result = cvt_convert(dir, source, 5, true);
  ASSERT_EQ(result.status, 0);
  EXPECT_TRUE(vx::pdf::check_pdfa(result.bytes).empty())
      << vx::test::pdfa_failures_text(vx::pdf::check_pdfa(result.bytes));
  EXPECT_NE(vx::test::catalog_entry(result.bytes, "/Pages").find("/Count 1"), std::string::npos)
      << vx::test::catalog_entry(result.bytes, "/Pages");
  if (!vx::test::have_program("pdfinfo")) GTEST_SKIP() << "pdfinfo is not installed";
  std::string info;
  ASSERT_EQ(vx::test::run_program({"pdfinfo", result.path}, info), 0) << info;
  EXPECT_TRUE(std::regex_search(info, std::regex("\nPages: +1\n"))) << info;
}

TEST(PdfaConversion, InformationThatXmpCannotHoldIsNormalisedInBothPlaces) {
  // A scanner's title: UTF-16BE ending in U+0000; a subject with a control
  // character and U+FFFE.
  const std::string page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R /Resources << >> >>";
  std::string bytes = vx::test::raw_pdf_bytes(
      {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", page,
       vx::test::raw_pdf_stream("", "0 0 1 rg 100 100 200 200 re f"),
       "<< /Title <FEFF005300630061006E0000> /Subject <FEFF0041000100420020FFFE0043> /Producer (ImageMagick) >>"});
  // The raw writer's trailer names no information dictionary: object 5 it is.
  bytes.replace(bytes.rfind("/Root 1 0 R"), 11, "/Root 1 0 R /Info 5 0 R");
  // The cross-reference table's offsets stay right: the trailer comes after them.
  vx::test::TempDir dir;
  const CvtResult result = cvt_convert(dir, bytes, 5, true);
  ASSERT_EQ(result.status, 0);
  EXPECT_TRUE(vx::pdf::check_pdfa(result.bytes).empty())
      << vx::test::pdfa_failures_text(vx::pdf::check_pdfa(result.bytes));
  EXPECT_EQ(vx::test::info_entry(result.bytes, "/Title"), "Scan");
  EXPECT_EQ(vx::test::info_entry(result.bytes, "/Subject"), "AB C");
  EXPECT_EQ(vx::test::info_entry(result.bytes, "/Producer"), "ImageMagick");
  GdPicturePDF back;
  ASSERT_EQ(back.LoadFromFile(vx::utf8_to_utf16(result.path), false), 0);
  const std::u16string xmp = back.GetMetadata();
  EXPECT_NE(xmp.find(u">Scan</rdf:li>"), std::u16string::npos) << vx::utf16_to_utf8(xmp);
  EXPECT_NE(xmp.find(u">AB C</rdf:li>"), std::u16string::npos) << vx::utf16_to_utf8(xmp);
}

TEST(PdfaConversion, CodesLevelsAndState) {
  vx::test::TempDir dir;
  const std::string text = vx::test::default_text_pdf_bytes();
  for (int32_t code : {0, 9, 12, 21, -1}) EXPECT_EQ(cvt_convert(dir, text, code, true).status, 2) << code;
  // Level u: cairo's fonts map to Unicode.
  const CvtResult unicode = cvt_convert(dir, text, 4, true);
  ASSERT_EQ(unicode.status, 0);
  EXPECT_EQ(cvt_conformance(unicode.path), 4);
  // Level a needs the document's own structure; the text fixture has none.
  const CvtResult accessible = cvt_convert(dir, text, 3, true);
  EXPECT_EQ(accessible.status, 511);
  EXPECT_FALSE(accessible.written);
  GdPicturePDF empty;
  EXPECT_EQ(empty.ConvertToPDFA(vx::utf8_to_utf16(dir / "x.pdf"), 5, true, true), 8);
  // The target folder does not exist.
  vx::test::write_bytes_file(dir / "in.pdf", text);
  GdPicturePDF pdf;
  ASSERT_EQ(pdf.LoadFromFile(vx::utf8_to_utf16(dir / "in.pdf"), true), 0);
  const int32_t before = pdf.GetPDFAConformance();
  EXPECT_EQ(pdf.ConvertToPDFA(vx::utf8_to_utf16(dir / "missing/out.pdf"), 5, true, true), 41);
  EXPECT_EQ(pdf.ConvertToPDFA(vx::utf8_to_utf16(dir / "out.pdf"), 5, true, true), 0);
  // The loaded document stays as it was.
  EXPECT_EQ(pdf.GetPDFAConformance(), before);
  EXPECT_EQ(pdf.GetMetadata(), u"");
}

}  // namespace
