// The PDF writer's text: embedded TrueType subsets found through
// fontconfig (with their metric-compatible aliases), invisible and
// coloured, turned and half-transparent text, the Courier standard font
// with its fixed metrics, units and origins.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "imaging/testing/image_fixtures_test_util.h"
#include "imaging/testing/pdf_fixtures_test_util.h"
#include "platform/image/image_registry.h"
#include "platform/imaging_sdk/gd_picture_pdf.h"
#include "platform/pdf/pdf_document.h"
#include "platform/pdf/pdfa_check.h"
#include "platform/text/text_convert.h"
#include "testing/basic_test_util.h"

namespace {

using vx::image::Image;
using vx::image::ImageRegistry;
using vx::imaging_sdk::GdPicturePDF;

std::u16string text_writer_path(const std::string& path) { return vx::utf8_to_utf16(path); }

// A word of `pdftotext -bbox`: its box in points from the top-left corner.
struct BoxedWord {
  std::string text;
  double x_min = 0, y_min = 0, x_max = 0, y_max = 0;
};

std::vector<BoxedWord> boxed_words(const std::string& pdf, int32_t page) {
  std::string html;
  EXPECT_EQ(vx::test::run_program({"pdftotext", "-bbox", "-f", std::to_string(page), "-l", std::to_string(page), pdf,
                                   "-"},
                                  html),
            0)
      << html;
  std::vector<BoxedWord> words;
  const std::regex word(
      "<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)</word>");
  for (std::sregex_iterator it(html.begin(), html.end(), word), end; it != end; ++it) {
    const std::smatch& m = *it;
    words.push_back({m[5].str(), std::stod(m[1].str()), std::stod(m[2].str()), std::stod(m[3].str()),
                     std::stod(m[4].str())});
  }
  return words;
}

// The rendering of a page of a file at 72 dpi (a point is a pixel, rows
// from the top edge), released at the end of the holder.
struct RenderedPage {
  RenderedPage(const std::string& path, int32_t page) {
    GdPicturePDF pdf;
    EXPECT_EQ(pdf.LoadFromFile(text_writer_path(path), false), 0u);
    pdf.SelectPage(page);
    id = pdf.RenderPageToGdPictureImage_2(72, true, vx::image::kFormat24bppRgb);
    image = ImageRegistry::instance().find(id);
  }
  ~RenderedPage() {
    if (id) ImageRegistry::instance().release(id);
  }
  int64_t count(int32_t left, int32_t top, int32_t right, int32_t bottom,
                const std::function<bool(uint8_t, uint8_t, uint8_t)>& test) const {
    return image ? vx::test::count_pixels(*image, left, top, right, bottom, test) : -1;
  }
  int32_t id = 0;
  std::shared_ptr<Image> image;
};

bool dark(uint8_t r, uint8_t g, uint8_t b) { return r < 160 && g < 160 && b < 160; }
// Red at half strength over white.
bool half_red(uint8_t r, uint8_t g, uint8_t b) { return r > 230 && g > 90 && g < 200 && b > 90 && b < 200; }

class PdfWriterText : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"pdftotext", "pdffonts"})
      if (!vx::test::have_program(tool)) GTEST_SKIP() << tool << " is not installed";
  }
  vx::test::TempDir dir_;
};

TEST_F(PdfWriterText, InvisibleAndTurnedTextInAnEmbeddedSubset) {
  const std::u16string line = u"Größe € äöü ß";
  GdPicturePDF pdf;
  ASSERT_EQ(pdf.NewPDF(), 0u);
  ASSERT_EQ(pdf.NewPage(595, 842), 0u);
  const std::u16string font = pdf.AddTrueTypeFontU_2(u"Arial", false, false, true);
  ASSERT_FALSE(font.empty()) << pdf.GetStat();
  ASSERT_EQ(pdf.SetTextSize(12), 0u);
  ASSERT_EQ(pdf.SetTextMode(3), 0u);
  ASSERT_EQ(pdf.DrawText(font, 100, 700, line), 0u);
  const float width = pdf.GetTextWidth(font, 12, u"Größe");
  const float height = pdf.GetTextHeight(font, 12);
  ASSERT_EQ(pdf.SetTextMode(0), 0u);
  ASSERT_EQ(pdf.SetFillColor(255, 0, 0), 0u);
  ASSERT_EQ(pdf.SetFillAlpha(128), 0u);
  ASSERT_EQ(pdf.SetTextSize(40), 0u);
  ASSERT_EQ(pdf.DrawRotatedText(font, 100, 300, u"Größe Größe", 45), 0u);
  const std::string out = dir_ / "text.pdf";
  ASSERT_EQ(pdf.SaveToFile(text_writer_path(out)), 0u);

  // The invisible words lie at their place: the baseline 142 points below
  // the top edge, the box from the font's ascent to its descent.
  std::vector<BoxedWord> words = boxed_words(out, 1);
  // The turned words lie lower on the page.
  words.erase(std::remove_if(words.begin(), words.end(), [](const BoxedWord& w) { return w.y_max > 300; }),
              words.end());
  ASSERT_EQ(words.size(), 4u);
  const std::vector<std::string> expected = {"Größe", "€", "äöü", "ß"};
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(words[i].text, expected[i]);
  EXPECT_NEAR(words[0].x_min, 100, 1);
  EXPECT_NEAR(words[0].x_max - words[0].x_min, width, 1);
  EXPECT_NEAR(words[0].y_min, 142 - 12 * 0.905, 1);
  EXPECT_NEAR(words[0].y_max, 142 + 12 * 0.212, 1);
  EXPECT_NEAR(height, 12 * (1854 + 434) / 2048.0, 0.01);

  std::string fonts;
  ASSERT_EQ(vx::test::run_program({"pdffonts", out}, fonts), 0) << fonts;
  const std::regex subset("[A-Z]{6}\\+LiberationSans +CID TrueType +Identity-H +yes +yes +yes");
  EXPECT_TRUE(std::regex_search(fonts, subset)) << fonts;
  EXPECT_EQ(std::count(fonts.begin(), fonts.end(), '\n'), 3) << "one font:\n" << fonts;

  // Nothing dark where the invisible text lies; red at half strength
  // along 45 degrees from (100, 542) and none along the horizontal.
  RenderedPage page(out, 1);
  ASSERT_NE(page.id, 0);
  EXPECT_EQ(page.count(95, 125, 200, 150, dark), 0);
  EXPECT_GT(page.count(110, 470, 150, 530, half_red), 30);
  EXPECT_GT(page.count(170, 410, 210, 470, half_red), 30);
  EXPECT_EQ(page.count(220, 525, 595, 560, half_red), 0);
  EXPECT_EQ(page.count(0, 0, 595, 842, dark), 0);
}

TEST_F(PdfWriterText, FontsAreFoundByFamilyStyleAndKind) {
  GdPicturePDF pdf;
  ASSERT_EQ(pdf.NewPDF(), 0u);
  EXPECT_TRUE(pdf.AddTrueTypeFontU_2(u"No Such Family Anywhere", false, false, true).empty());
  EXPECT_EQ(pdf.GetStat(), 14u);
  EXPECT_FALSE(pdf.AddTrueTypeFontU_2(u"Liberation Mono", true, true, false).empty()) << pdf.GetStat();
  // The standard fonts' names give their TrueType twins also where the
  // Type 1 fonts of the same metrics are the closest match.
  for (const char16_t* standard : {u"Helvetica", u"Times", u"Courier"})
    EXPECT_FALSE(pdf.AddTrueTypeFontU_2(standard, false, false, true).empty()) << pdf.GetStat();
  // A family without a bold face, and a font that is not TrueType, where installed.
  std::string listing;
  vx::test::run_program({"fc-list", ":style=Regular", "family"}, listing);
  if (listing.find("DejaVu Math TeX Gyre") != std::string::npos) {
    EXPECT_TRUE(pdf.AddTrueTypeFontU_2(u"DejaVu Math TeX Gyre", true, false, true).empty());
    EXPECT_EQ(pdf.GetStat(), 15u);
  }
  vx::test::run_program({"fc-list", ":fontformat=CFF", "family"}, listing);
  const std::string cff = listing.substr(0, listing.find_first_of(",\n"));
  if (!cff.empty()) {
    EXPECT_TRUE(pdf.AddTrueTypeFontU_2(vx::utf8_to_utf16(cff), false, false, true).empty());
    EXPECT_EQ(pdf.GetStat(), 16u) << cff;
  }
}

TEST_F(PdfWriterText, CharactersWithoutAGlyphComeFromAFallbackFontOrKeepTheirCodePoint) {
  // Liberation Sans has no CJK glyph: fontconfig's fallback font draws it.
  // No installed font has U+10FFFD: it shows the font's "?" and keeps its
  // code point for search and copy. In an archive document (PDF/A-1b, with
  // its CID sets) as in a plain one, embedded whole or subset.
  for (int32_t conformance : {0, 2}) {
    SCOPED_TRACE(conformance);
    GdPicturePDF pdf;
    ASSERT_EQ(conformance == 0 ? pdf.NewPDF() : pdf.NewPDF_3(conformance), 0u);
    ASSERT_EQ(pdf.NewPage(300, 200), 0u);
    const std::u16string font = pdf.AddTrueTypeFontU_2(u"Liberation Sans", false, false, conformance != 0);
    ASSERT_FALSE(font.empty());
    const float narrow = pdf.GetTextWidth(font, 20, u"A?B");
    const float wide = pdf.GetTextWidth(font, 20, u"A\u4E2DB");
    EXPECT_GT(wide, narrow) << "the CJK glyph's width, not the question mark's";
    ASSERT_EQ(pdf.DrawText(font, 20, 100, u"A\u4E2DB \U0010FFFD"), 0u);
    const std::string out = dir_ / "missing.pdf";
    ASSERT_EQ(pdf.SaveToFile(text_writer_path(out)), 0u);
    const std::vector<BoxedWord> words = boxed_words(out, 1);
    ASSERT_EQ(words.size(), 2u);
    EXPECT_EQ(words[0].text, "A\xE4\xB8\xAD" "B");
    EXPECT_EQ(words[1].text, "\xF4\x8F\xBF\xBD");
    EXPECT_TRUE(vx::pdf::check_pdfa_file(out).empty() || conformance == 0);
    std::string fonts;
    ASSERT_EQ(vx::test::run_program({"pdffonts", out}, fonts), 0);
    if (conformance == 0) {
      EXPECT_NE(fonts.find("\nLiberationSans "), std::string::npos) << "embedded whole: " << fonts;
    }
    int32_t embedded = 0;
    for (size_t at = fonts.find("Identity-H       yes"); at != std::string::npos;
         at = fonts.find("Identity-H       yes", at + 1))
      ++embedded;
    EXPECT_EQ(embedded, 2) << fonts;
  }
  // The document counts the characters drawn without any glyph, in Courier
  // too.
  std::unique_ptr<vx::pdf::Document> document;
  ASSERT_EQ(vx::pdf::Document::create(0, document), 0u);
  ASSERT_EQ(document->add_page(300, 200), 0u);
  std::string sans, courier;
  ASSERT_EQ(document->add_truetype_font(u"Liberation Sans", false, false, true, sans), 0u);
  ASSERT_EQ(document->add_standard_font(1, courier), 0u);
  ASSERT_EQ(document->draw_text(0, sans, 20, 100, 0, {}, u"A\u4E2DB \U0010FFFD"), 0u);
  ASSERT_EQ(document->draw_text(0, courier, 20, 50, 0, {}, u"\u20AC \u0100"), 0u);
  EXPECT_EQ(document->warnings(), 2);
}

TEST_F(PdfWriterText, CourierHasFixedMetricsInEveryUnit) {
  GdPicturePDF pdf;
  ASSERT_EQ(pdf.NewPDF(), 0u);
  const std::u16string font = pdf.AddStandardFont(1);
  ASSERT_FALSE(font.empty());
  EXPECT_FLOAT_EQ(pdf.GetTextWidth(font, 10, u"abcde"), 30);
  EXPECT_FLOAT_EQ(pdf.GetTextHeight(font, 10), 7.86f);
  ASSERT_EQ(pdf.SetMeasurementUnit(1), 0u);
  EXPECT_NEAR(pdf.GetTextWidth(font, 10, u"abcde"), 10.583, 0.001);
  ASSERT_EQ(pdf.SetOrigin(1), 0u);
  ASSERT_EQ(pdf.NewPage(210, 297), 0u);
  ASSERT_EQ(pdf.SetTextSize(10), 0u);
  ASSERT_EQ(pdf.DrawText(font, 20, 20, u"Courier"), 0u);
  EXPECT_TRUE(pdf.AddStandardFont(2).empty());
  EXPECT_EQ(pdf.GetStat(), 2u);
  const std::string out = dir_ / "courier.pdf";
  ASSERT_EQ(pdf.SaveToFile(text_writer_path(out)), 0u);
  const std::vector<BoxedWord> words = boxed_words(out, 1);
  ASSERT_EQ(words.size(), 1u);
  EXPECT_EQ(words[0].text, "Courier");
  // The baseline 20 mm below the top edge; the box from the ascent above
  // it to the descent below it.
  const double baseline = 20 * 72 / 25.4;
  EXPECT_NEAR(baseline, 56.69, 0.01);
  EXPECT_GE(words[0].y_min, baseline - 6.29 - 0.5);
  EXPECT_LE(words[0].y_max, baseline + 1.57 + 0.5);
  EXPECT_NEAR(words[0].x_min, 20 * 72 / 25.4, 0.5);
  EXPECT_NEAR(words[0].x_max - words[0].x_min, 42, 0.5);
  std::string fonts;
  ASSERT_EQ(vx::test::run_program({"pdffonts", out}, fonts), 0);
  EXPECT_NE(fonts.find("Courier "), std::string::npos) << fonts;

  GdPicturePDF archive;
  ASSERT_EQ(archive.NewPDF_3(5), 0u);
  EXPECT_TRUE(archive.AddStandardFont(1).empty());
  EXPECT_EQ(archive.GetStat(), 511u);
}

TEST_F(PdfWriterText, DocumentsAreWrittenOnSeveralThreadsAtOnce) {
  constexpr int kThreads = 4;
  std::vector<std::thread> threads;
  std::vector<uint32_t> statuses(kThreads, 99);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([this, t, &statuses] {
      GdPicturePDF pdf;
      uint32_t status = t % 2 ? pdf.NewPDF_3(5) : pdf.NewPDF();
      if (status == 0) status = pdf.NewPage(300, 200);
      const std::u16string font = pdf.AddTrueTypeFontU_2(t % 2 ? u"Arial" : u"Liberation Mono", false, false, true);
      if (status == 0 && font.empty()) status = pdf.GetStat();
      if (status == 0) status = pdf.DrawText(font, 20, 100, u"Faden " + vx::utf8_to_utf16(std::to_string(t)));
      if (status == 0) status = pdf.SaveToFile(text_writer_path(dir_ / ("thread" + std::to_string(t) + ".pdf")));
      statuses[static_cast<size_t>(t)] = status;
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(statuses[static_cast<size_t>(t)], 0u) << "thread " << t;
    const std::vector<BoxedWord> words = boxed_words(dir_ / ("thread" + std::to_string(t) + ".pdf"), 1);
    ASSERT_EQ(words.size(), 2u) << "thread " << t;
    EXPECT_EQ(words[1].text, std::to_string(t));
  }
}

TEST_F(PdfWriterText, FillAlphaNeedsTransparency) {
  struct Case {
    int32_t conformance;
    uint32_t status;
  };
  // PDF 1.3 lacks transparency, PDF/A-1 forbids it; 1.4 and PDF/A-2 take it.
  const Case cases[] = {{15, 513}, {2, 511}, {1, 511}, {16, 0}, {5, 0}};
  for (const Case& c : cases) {
    GdPicturePDF pdf;
    ASSERT_EQ(pdf.NewPDF_3(c.conformance), 0u);
    EXPECT_EQ(pdf.SetFillAlpha(128), c.status) << c.conformance;
    EXPECT_EQ(pdf.SetFillAlpha(255), 0u) << c.conformance;
  }
  GdPicturePDF pdf;
  for (int32_t code : {0, 9, 11, 22, -1}) EXPECT_EQ(pdf.NewPDF_3(code), 2u) << code;
  EXPECT_EQ(pdf.SetTextMode(8), 2u);
}

}  // namespace
