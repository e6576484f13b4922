// The PDF/A conversion keeps pages as they are where a rule-keeping change
// fits: an annotated page, a form with text fields and check boxes, a page
// in process colours, and pages in the standard fonts that it embeds. Each
// converts with status 0, no page becomes an image page, the output passes
// the checker and PDFBox's preflight on the shared rules, keeps every word
// pdftotext reads from the source and looks as before at 72 dpi.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <mutex>
#include <regex>
#include <sstream>
#include <set>
#include <string>
#include <vector>

#include "imaging/sdk_hooks.h"
#include "imaging/testing/image_fixtures_test_util.h"
#include "imaging/testing/pdf_fixtures_test_util.h"
#include "imaging/testing/pdf_inspect_test_util.h"
#include "imaging/testing/pdf_width_fixtures_test_util.h"
#include "imaging/testing/text_page_fixtures_test_util.h"
#include "platform/image/image_registry.h"
#include "platform/image/library_messages.h"
#include "platform/imaging_sdk/gd_picture_pdf.h"
#include "platform/pdf/pdf_font_licence.h"
#include "platform/pdf/pdfa_check.h"
#include "platform/text/text_convert.h"
#include "testing/basic_test_util.h"
#include "testing/pdf_preflight_test_util.h"

namespace {

using vx::imaging_sdk::GdPicturePDF;

// The conversion's trace of the pages it turns into images (or of its
// other messages holding `part`); a trace set before still hears them.
class ImagePageTrace {
 public:
  explicit ImagePageTrace(std::string part = "becomes an image page") : part_(std::move(part)) {
    previous_ = vx::image::library_message_hook_setting().get();
    vx::image::library_message_hook_setting().set([this](const std::string& library, const std::string& text) {
      if (previous_) previous_(library, text);
      if (library != "pdfa" || text.find(part_) == std::string::npos) return;
      std::lock_guard<std::mutex> lock(mutex_);
      pages_ += text + "\n";
    });
  }
  ~ImagePageTrace() { vx::image::library_message_hook_setting().set(previous_); }
  std::string pages() {
    std::lock_guard<std::mutex> lock(mutex_);
    return pages_;
  }

 private:
  std::string part_;
  vx::image::LibraryMessageHook previous_;
  std::mutex mutex_;
  std::string pages_;
};

std::set<std::string> keep_words(const std::string& path) {
  std::string text;
  EXPECT_EQ(vx::test::run_program({"pdftotext", path, "-"}, text), 0) << text;
  return vx::test::words_of(text);
}

// A page (from 1) rendered at 72 dpi with its annotations and fields.
std::shared_ptr<vx::image::Image> keep_render(const std::string& path, int32_t page = 1) {
  GdPicturePDF pdf;
  EXPECT_EQ(pdf.LoadFromFile(vx::utf8_to_utf16(path), true), 0) << path;
  EXPECT_EQ(pdf.SelectPage(page), 0) << path;
  const int32_t id = pdf.RenderPageToGdPictureImage_2(72, true, vx::image::kFormat24bppRgb);
  EXPECT_NE(id, 0) << path;
  auto image = vx::image::ImageRegistry::instance().find(id);
  vx::image::ImageRegistry::instance().release(id);
  return image;
}

// The names of the fonts pdffonts lists as not embedded, one a line.
std::string keep_fonts_not_embedded(const std::string& listing) {
  std::istringstream in(listing);
  std::string line, names;
  for (int i = 0; std::getline(in, line); ++i) {
    if (i < 2) continue;  // the heading and its rule
    std::istringstream fields(line);
    std::vector<std::string> words;
    for (std::string word; fields >> word;) words.push_back(word);
    // name, type (one or more words), encoding, emb, sub, uni, object, generation
    if (words.size() >= 7 && words[words.size() - 5] != "yes") names += words[0] + "\n";
  }
  return names;
}

// The words pdftotext places on a page, each with its left and right edge.
struct PlacedWord {
  std::string word;
  double left = 0, right = 0;
};
std::vector<PlacedWord> keep_placed_words(const std::string& path) {
  std::string html;
  EXPECT_EQ(vx::test::run_program({"pdftotext", "-bbox", path, "-"}, html), 0) << html;
  std::vector<PlacedWord> words;
  const std::regex word(R"re(<word xMin="([0-9.]+)" yMin="[0-9.]+" xMax="([0-9.]+)" yMax="[0-9.]+">([^<]*)</word>)re");
  for (auto it = std::sregex_iterator(html.begin(), html.end(), word); it != std::sregex_iterator(); ++it)
    words.push_back({(*it)[3].str(), std::stod((*it)[1].str()), std::stod((*it)[2].str())});
  return words;
}

// The /Widths of codes 32 to 126 from a URW font's metrics file, with "e"
// and "r" wider than the program's glyphs; empty when the file is not
// installed.
std::string keep_wider_e_and_r(const std::string& afm_name) {
  const std::string afm = vx::test::read_file("/usr/share/fonts/type1/urw-base35/" + afm_name);
  std::map<int, int> widths;
  const std::regex metric(R"re(\nC (\d+) ; WX (\d+) ;)re");
  for (auto it = std::sregex_iterator(afm.begin(), afm.end(), metric); it != std::sregex_iterator(); ++it)
    widths[std::stoi((*it)[1].str())] = std::stoi((*it)[2].str());
  if (widths.size() < 95) return {};
  widths['e'] += 40;
  widths['r'] += 25;
  std::string entry = "/FirstChar 32 /LastChar 126 /Widths [";
  for (int code = 32; code <= 126; ++code) entry += " " + std::to_string(widths[code]);
  return entry + " ]";
}

// A page in Helvetica and Times-Bold, not embedded, whose /Widths make "e"
// and "r" wider than the standard metrics.
std::string keep_wide_standard_fonts_bytes() {
  const std::string sans = keep_wider_e_and_r("NimbusSans-Regular.afm");
  const std::string serif = keep_wider_e_and_r("NimbusRoman-Bold.afm");
  if (sans.empty() || serif.empty()) return {};
  return vx::test::raw_pdf_bytes({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R /Resources << /Font << /F1 5 0 R "
      "/F2 6 0 R >> >> >>",
      vx::test::raw_pdf_stream("", "BT /F1 12 Tf 72 760 Td (Invoice number 4711 paid for the order) Tj ET\n"
                                   "BT /F2 14 Tf 72 730 Td (Reminder: the remaining amount) Tj ET"),
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding " + sans + " >>",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Bold /Encoding /WinAnsiEncoding " + serif + " >>",
  });
}

// A bare CFF program: NimbusSans as a simple Type 1 font (/FontFile3
// /Type1C, WinAnsiEncoding), or NimbusRoman (whose "e" has its width pushed
// by a subroutine) as a CIDFontType0 font over the program made CID-keyed
// (CID = glyph + 100, /FontFile3 /CIDFontType0C). Its widths are the
// program's advances, with "e" 40 and "r" 25 wider when `wrong`. Empty when
// the font is not installed.
std::string keep_cff_widths_bytes(bool cid, bool wrong) {
  const std::string cff = vx::test::opentype_cff_program(std::string("/usr/share/fonts/opentype/urw-base35/") +
                                                         (cid ? "NimbusRoman-Regular.otf" : "NimbusSans-Regular.otf"));
  if (cff.empty()) return {};
  const auto width = [&](char32_t c) {
    const double advance = vx::test::width_font_advance(cff, vx::test::width_font_glyph(cff, c));
    return advance + (wrong && c == U'e' ? 40 : wrong && c == U'r' ? 25 : 0);
  };
  const std::string line = "Invoice number 4711 paid for the order";
  if (!cid) {
    vx::test::SimpleFontPdf spec;
    spec.subtype = "/Type1";
    spec.file_key = "/FontFile3";
    spec.file_entries = "/Subtype /Type1C";
    spec.program = cff;
    for (char32_t c = 32; c <= 126; ++c) spec.widths.push_back(width(c));
    spec.shown = "(" + line + ")";
    return vx::test::simple_font_pdf_bytes(spec);
  }
  constexpr uint32_t kShift = 100;
  vx::test::CidFontPdf spec;
  spec.cid_subtype = "/CIDFontType0";
  spec.program = vx::test::cid_keyed_cff_program(cff, kShift);
  spec.file_key = "/FontFile3";
  spec.file_entries = "/Subtype /CIDFontType0C";
  std::map<uint32_t, double> w;
  for (char c : line) {
    const uint32_t cid = vx::test::width_font_glyph(cff, static_cast<unsigned char>(c)) + kShift;
    spec.shown.push_back(static_cast<uint16_t>(cid));
    spec.unicode.emplace_back(static_cast<uint16_t>(cid), static_cast<char16_t>(c));
    w[cid] = width(static_cast<unsigned char>(c));
  }
  spec.w = "[";
  for (const auto& [cid, width] : w) spec.w += " " + std::to_string(cid) + " [" + std::to_string(width) + "]";
  spec.w += " ]";
  return vx::test::cid_font_pdf_bytes(spec);
}

TEST(PdfaConversionKeeps, AnnotationsFormsAndProcessColoursWithoutImagePages) {
  if (!vx::test::have_program("pdftotext")) GTEST_SKIP() << "pdftotext is not installed";
  vx::imaging::install_sdk_hooks();
  struct Case {
    const char* name;
    std::string bytes;
  };
  const Case cases[] = {{"annotated", vx::test::pdfa_keep_annotated_bytes()},
                        {"form", vx::test::pdfa_keep_form_bytes()},
                        {"cmyk", vx::test::pdfa_keep_cmyk_bytes()},
                        {"cmyk-filtered", vx::test::pdfa_keep_cmyk_filtered_bytes()},
                        {"standard-fonts", vx::test::pdfa_standard_fonts_bytes()},
                        {"standard-form", vx::test::pdfa_standard_form_bytes()},
                        {"standard-annotated", vx::test::pdfa_standard_annotated_bytes()},
                        {"widths", vx::test::width_repair_pdf_bytes()},
                        {"type1-widths", keep_wide_standard_fonts_bytes()},
                        {"type1c-widths", keep_cff_widths_bytes(false, true)},
                        {"type1c-widths-control", keep_cff_widths_bytes(false, false)},
                        {"cid-cff-widths", keep_cff_widths_bytes(true, true)},
                        {"cid-cff-widths-control", keep_cff_widths_bytes(true, false)},
                        {"installed-form", vx::test::pdfa_installed_form_bytes()}};
  vx::test::TempDir dir;
  std::vector<std::string> outputs;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.bytes.empty()) << "a font of the fixture is not installed";
    const std::string in = dir / (std::string(c.name) + ".pdf"), out = dir / (std::string(c.name) + "-pdfa.pdf");
    vx::test::write_bytes_file(in, c.bytes);
    ImagePageTrace trace;
    GdPicturePDF pdf;
    ASSERT_EQ(pdf.LoadFromFile(vx::utf8_to_utf16(in), false), 0);
    ASSERT_EQ(pdf.ConvertToPDFA(vx::utf8_to_utf16(out), 5, true, true), 0);
    EXPECT_EQ(trace.pages(), "");
    const auto failures = vx::pdf::check_pdfa_file(out);
    EXPECT_TRUE(failures.empty()) << vx::test::pdfa_failures_text(failures);
    const std::set<std::string> kept = keep_words(out);
    for (const std::string& word : keep_words(in)) EXPECT_TRUE(kept.count(word)) << word;
    const auto before = keep_render(in), after = keep_render(out);
    ASSERT_TRUE(before && after);
    const int64_t differing = vx::test::count_differing_pixels(*before, *after, 32);
    // A few pixels of antialiased edges at most.
    EXPECT_GE(differing, 0);
    EXPECT_LT(differing, static_cast<int64_t>(before->width()) * before->height() / 500) << differing;
    // Every font the output names carries its program.
    std::string fonts;
    ASSERT_EQ(vx::test::run_program({"pdffonts", out}, fonts), 0) << fonts;
    EXPECT_EQ(keep_fonts_not_embedded(fonts), "") << fonts;
    outputs.push_back(out);
  }
  const std::string missing = vx::test::preflight_missing();
  if (!missing.empty()) GTEST_SKIP() << "preflight cannot run: " << missing;
  for (const auto& result : vx::test::preflight_files(outputs)) {
    const auto shared = vx::test::preflight_findings_of(result);
    EXPECT_TRUE(shared.empty()) << result.path << ":\n" << vx::test::preflight_text(shared);
  }
}

TEST(PdfaConversionKeeps, StandardFontsKeepEveryGlyphWhereItWas) {
  // The widths a reader used for the fonts not embedded (the standard
  // metrics where a font has no /Widths) are those of the embedded program:
  // every word keeps its left and right edge.
  if (!vx::test::have_program("pdftotext")) GTEST_SKIP() << "pdftotext is not installed";
  vx::imaging::install_sdk_hooks();
  vx::test::TempDir dir;
  const std::string in = dir / "standard.pdf", out = dir / "standard-pdfa.pdf";
  vx::test::write_bytes_file(in, vx::test::pdfa_standard_fonts_bytes());
  GdPicturePDF pdf;
  ASSERT_EQ(pdf.LoadFromFile(vx::utf8_to_utf16(in), false), 0);
  ASSERT_EQ(pdf.ConvertToPDFA(vx::utf8_to_utf16(out), 5, true, true), 0);
  const std::vector<PlacedWord> before = keep_placed_words(in), after = keep_placed_words(out);
  ASSERT_EQ(after.size(), before.size());
  ASSERT_GE(before.size(), 20u);
  for (size_t i = 0; i < before.size(); ++i) {
    EXPECT_EQ(after[i].word, before[i].word);
    EXPECT_NEAR(after[i].left, before[i].left, 0.01) << before[i].word;
    EXPECT_NEAR(after[i].right, before[i].right, 0.01) << before[i].word;
  }
}

TEST(PdfaConversionKeeps, ABareCffProgramTakesTheWidthsOfItsFontWithoutMovingAGlyph) {
  // A simple Type1C font and a CID-keyed CIDFontType0C font whose widths
  // make "e" and "r" wider than their glyphs fail the width rule; the
  // conversion rewrites the charstring widths of the program, so every word
  // keeps its edges, and leaves the programs of the correct controls alone.
  if (!vx::test::have_program("pdftotext")) GTEST_SKIP() << "pdftotext is not installed";
  vx::imaging::install_sdk_hooks();
  struct Case {
    const char* what;
    std::string bytes;
    bool wrong;
  };
  const Case cases[] = {
      {"Type1C, e and r wider", keep_cff_widths_bytes(false, true), true},
      {"Type1C, its program's widths", keep_cff_widths_bytes(false, false), false},
      {"CIDFontType0C, e and r wider", keep_cff_widths_bytes(true, true), true},
      {"CIDFontType0C, its program's widths", keep_cff_widths_bytes(true, false), false},
  };
  vx::test::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_FALSE(c.bytes.empty()) << "NimbusSans or NimbusRoman is not installed";
    bool widths_fail = false;
    for (const auto& f : vx::pdf::check_pdfa(c.bytes)) widths_fail = widths_fail || f.rule == vx::pdf::kRuleFontWidths;
    EXPECT_EQ(widths_fail, c.wrong);
    const std::string in = dir / "source.pdf", out = dir / "out.pdf";
    vx::test::write_bytes_file(in, c.bytes);
    ImagePageTrace images, rewrites("widths:");
    GdPicturePDF pdf;
    ASSERT_EQ(pdf.LoadFromFile(vx::utf8_to_utf16(in), false), 0);
    ASSERT_EQ(pdf.ConvertToPDFA(vx::utf8_to_utf16(out), 5, true, true), 0);
    EXPECT_EQ(images.pages(), "");
    EXPECT_EQ(rewrites.pages(),
              c.wrong ? "widths: 1 font programs take the advances of their fonts' widths\n" : "");
    const auto failures = vx::pdf::check_pdfa_file(out);
    EXPECT_TRUE(failures.empty()) << vx::test::pdfa_failures_text(failures);
    const std::vector<PlacedWord> before = keep_placed_words(in), after = keep_placed_words(out);
    EXPECT_EQ(before.size(), 7u);
    EXPECT_EQ(after.size(), before.size());
    for (size_t i = 0; i < std::min(before.size(), after.size()); ++i) {
      EXPECT_EQ(after[i].word, before[i].word);
      EXPECT_NEAR(after[i].left, before[i].left, 0.01) << before[i].word;
      EXPECT_NEAR(after[i].right, before[i].right, 0.01) << before[i].word;
    }
  }
}

TEST(PdfaConversionKeeps, AnEmbeddedSubstituteIsHeldToTheWidthsOfItsFont) {
  // A page of text in one font not embedded: a substitute is embedded where
  // the set has one (a TrueType look-alike's name and style included), and
  // its advances meet the font's own /Widths like any program's: where they
  // differ, the Type 1 program's charstring widths are made the font's
  // widths, so the checker finds them equal. A font named after an
  // installed TrueType program gets that program, whose advances are then
  // made the font's widths like those of any embedded TrueType program. A
  // font outside the set that is not installed still makes an image page.
  std::string narrow = "/FirstChar 32 /LastChar 126 /Widths [";
  for (int code = 32; code <= 126; ++code) narrow += " 500";
  narrow += " ]";
  struct Case {
    const char* what;
    std::string font;
    const char* trace;
  };
  const Case cases[] = {
      {"Helvetica", "/Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding", ""},
      {"a bold TrueType Arial by its name",
       "/Subtype /TrueType /BaseFont /Arial,Bold /Encoding /WinAnsiEncoding /FontDescriptor << /Type /FontDescriptor "
       "/FontName /Arial,Bold /Flags 32 /FontBBox [0 0 1000 1000] /ItalicAngle 0 /Ascent 905 /Descent -212 "
       "/CapHeight 716 /StemV 80 >>",
       ""},
      {"Helvetica with widths of its own", "/Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding " + narrow,
       ""},
      {"an installed TrueType font by its name and style, without widths",
       "/Subtype /TrueType /BaseFont /LiberationSerif,Italic /Encoding /WinAnsiEncoding", ""},
      {"an installed TrueType font without an encoding", "/Subtype /TrueType /BaseFont /LiberationSans", ""},
      {"an installed TrueType font whose widths are not its program's",
       "/Subtype /TrueType /BaseFont /LiberationSerif /Encoding /WinAnsiEncoding " + narrow, ""},
      {"a font outside the set", "/Subtype /Type1 /BaseFont /Verdana /Encoding /WinAnsiEncoding",
       "conversion: page 1 becomes an image page: rule 11\n"},
  };
  vx::imaging::install_sdk_hooks();
  vx::test::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string source = vx::test::raw_pdf_bytes({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> "
        ">>",
        vx::test::raw_pdf_stream("", "BT /F1 12 Tf 72 760 Td (Invoice number 4711 paid) Tj ET"),
        "<< /Type /Font " + c.font + " >>",
    });
    const std::string in = dir / "source.pdf", out = dir / "out.pdf";
    vx::test::write_bytes_file(in, source);
    ImagePageTrace trace;
    GdPicturePDF pdf;
    ASSERT_EQ(pdf.LoadFromFile(vx::utf8_to_utf16(in), false), 0);
    ASSERT_EQ(pdf.ConvertToPDFA(vx::utf8_to_utf16(out), 5, true, true), 0);
    EXPECT_EQ(trace.pages(), c.trace);
    const std::string bytes = vx::test::read_file(out);
    EXPECT_TRUE(vx::pdf::check_pdfa(bytes).empty()) << vx::test::pdfa_failures_text(vx::pdf::check_pdfa(bytes));
  }
}

TEST(PdfaConversionKeeps, DingbatsKeepTheirCharactersOnceEmbedded) {
  // The glyph names of ZapfDingbats ("a71" for the black circle) are not in
  // the common glyph list; a reader knows them at best by the font's name.
  // The embedded substitute says the characters of the codes it shows,
  // through the font's own encoding or its /Differences, in a /ToUnicode
  // map where the font has none of its own: the level u conversion, which
  // asks each font for its Unicode, keeps such a page as text, and
  // pdftotext reads from the output what it reads from the source (a line
  // in Helvetica beside it included). Symbol's glyph names are common ones.
  if (!vx::test::have_program("pdftotext")) GTEST_SKIP() << "pdftotext is not installed";
  struct Case {
    const char* what;
    std::string font;    // object 5, shown as /F1
    std::string shown;   // the string /F1 shows
    const char* expect;  // what pdftotext reads from it in the source
    int32_t conformance;
    std::string extra;  // object 7
  };
  const std::string own_map = vx::test::raw_pdf_stream(
      "",
      "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n/CMapName /Own def\n/CMapType 2 def\n"
      "1 begincodespacerange\n<00> <FF>\nendcodespacerange\n3 beginbfchar\n<6C> <2022>\n<33> <0078>\n<B6> <0031>\n"
      "endbfchar\n"
      "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n");
  const Case cases[] = {
      {"ZapfDingbats in its own encoding", "/Subtype /Type1 /BaseFont /ZapfDingbats", "l3\\266", "\u25CF\u2713\u2776",
       5, ""},
      {"ZapfDingbats through /Differences",
       "/Subtype /Type1 /BaseFont /ZapfDingbats /Encoding << /Type /Encoding /Differences [65 /a71 /a19 /a130] >>",
       "ABC", "\u25CF\u2713\u2776", 5, ""},
      {"ZapfDingbats at level u", "/Subtype /Type1 /BaseFont /ZapfDingbats", "l3\\266", "\u25CF\u2713\u2776", 4, ""},
      {"Symbol in its own encoding", "/Subtype /Type1 /BaseFont /Symbol", "abgd\\245\\326\\304",
       "\u03B1\u03B2\u03B3\u03B4\u221E\u221A\u2297", 5, ""},
      {"ZapfDingbats with a map of its own", "/Subtype /Type1 /BaseFont /ZapfDingbats /ToUnicode 7 0 R", "l3\\266",
       "\u2022x1", 5, own_map},
  };
  vx::imaging::install_sdk_hooks();
  vx::test::TempDir dir;
  std::vector<std::string> outputs;
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    const std::string source = vx::test::raw_pdf_bytes({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R /Resources << /Font << /F1 5 0 R "
        "/F2 6 0 R >> >> >>",
        vx::test::raw_pdf_stream(
            "", "BT /F2 12 Tf 72 760 Td (Approved) Tj ET\nBT /F1 14 Tf 72 730 Td (" + c.shown + ") Tj ET"),
        "<< /Type /Font " + c.font + " >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
        c.extra.empty() ? std::string("<< >>") : c.extra,
    });
    const std::string in = dir / ("source" + std::to_string(i) + ".pdf"),
                      out = dir / ("out" + std::to_string(i) + ".pdf");
    vx::test::write_bytes_file(in, source);
    ImagePageTrace trace;
    GdPicturePDF pdf;
    ASSERT_EQ(pdf.LoadFromFile(vx::utf8_to_utf16(in), false), 0);
    ASSERT_EQ(pdf.ConvertToPDFA(vx::utf8_to_utf16(out), c.conformance, true, true), 0);
    EXPECT_EQ(trace.pages(), "");
    const auto failures = vx::pdf::check_pdfa_file(out);
    EXPECT_TRUE(failures.empty()) << vx::test::pdfa_failures_text(failures);
    std::string before, after;
    ASSERT_EQ(vx::test::run_program({"pdftotext", in, "-"}, before), 0) << before;
    ASSERT_EQ(vx::test::run_program({"pdftotext", out, "-"}, after), 0) << after;
    EXPECT_NE(before.find(std::string("Approved\n\n") + c.expect), std::string::npos) << before;
    EXPECT_EQ(after, before);
    outputs.push_back(out);
  }
  const std::string missing = vx::test::preflight_missing();
  if (!missing.empty()) GTEST_SKIP() << "preflight cannot run: " << missing;
  for (const auto& result : vx::test::preflight_files(outputs)) {
    const auto shared = vx::test::preflight_findings_of(result);
    EXPECT_TRUE(shared.empty()) << result.path << ":\n" << vx::test::preflight_text(shared);
  }
}

// LZW as PDF writes it (early change), with a code no table holds before
// the end when `broken`.
std::string keep_lzw(const std::string& data, bool broken) {
  std::map<std::string, int> table;
  for (int i = 0; i < 256; ++i) table[std::string(1, static_cast<char>(i))] = i;
  int next = 258, width = 9;
  uint32_t bits = 0;
  int count = 0;
  std::string out;
  auto emit = [&](int code) {
    bits = (bits << width) | static_cast<uint32_t>(code);
    count += width;
    while (count >= 8) {
      count -= 8;
      out.push_back(static_cast<char>((bits >> count) & 0xFF));
    }
  };
  emit(256);
  std::string w;
  for (char c : data) {
    if (table.count(w + c)) {
      w += c;
      continue;
    }
    emit(table[w]);
    table[w + c] = next++;
    if (next + 1 > (1 << width) && width < 12) ++width;
    w = std::string(1, c);
  }
  if (!w.empty()) emit(table[w]);
  if (broken) emit(500);
  emit(257);
  if (count > 0) out.push_back(static_cast<char>((bits << (8 - count)) & 0xFF));
  return out;
}

// An installed font is embedded only where its licence bits allow it: the
// installed Liberation Sans with its OS/2 fsType set to each value.
TEST(PdfaConversionKeeps, InstalledFontsAreEmbeddedOnlyWhereTheirLicenceAllows) {
  std::string program = vx::test::read_file("/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf");
  ASSERT_GT(program.size(), 12u);
  size_t fs_type_at = 0;
  const auto number = [&](size_t at, size_t count) {
    uint32_t value = 0;
    for (size_t i = 0; i < count; ++i) value = value << 8 | static_cast<unsigned char>(program[at + i]);
    return value;
  };
  for (uint32_t i = 0; i < number(4, 2); ++i)
    if (program.compare(12 + 16 * i, 4, "OS/2") == 0) fs_type_at = number(12 + 16 * i + 8, 4) + 8;
  ASSERT_NE(fs_type_at, 0u);
  const struct {
    uint16_t fs_type;
    bool permitted;
  } rows[] = {{0x0000, true},  {0x0002, false}, {0x0004, true},  {0x0008, true},  {0x000A, true},
              {0x0104, false}, {0x0200, false}, {0x0208, false}, {0x0006, true}};
  for (const auto& row : rows) {
    program[fs_type_at] = static_cast<char>(row.fs_type >> 8);
    program[fs_type_at + 1] = static_cast<char>(row.fs_type & 0xFF);
    EXPECT_EQ(vx::pdf::detail::installed_font_embedding_permitted(program), row.permitted) << std::hex << row.fs_type;
  }
  // Without an OS/2 table: installable; a cut file: not.
  std::string without = program;
  for (uint32_t i = 0; i < number(4, 2); ++i)
    if (without.compare(12 + 16 * i, 4, "OS/2") == 0) without.replace(12 + 16 * i, 4, "OS/3");
  EXPECT_TRUE(vx::pdf::detail::installed_font_embedding_permitted(without));
  EXPECT_FALSE(vx::pdf::detail::installed_font_embedding_permitted(program.substr(0, fs_type_at)));
}

TEST(PdfaConversionKeeps, PagesWithOutsideImageDataOrLzwKeepTheirContent) {
  // Each page fills a blue square; what else it holds gave an image page
  // before.
  const std::string square = "0 0 1 rg 72 72 100 100 re f\n";
  const std::string pixels(4 * 4 * 3, '\x80');
  struct Case {
    const char* what;
    std::string content;  // object 4, the page's content stream
    std::string xobject;  // object 5, the page's /Im0
  };
  const std::string image_entries = "/Type /XObject /Subtype /Image /Width 4 /Height 4 /BitsPerComponent 8 "
                                    "/ColorSpace /DeviceRGB";
  const Case cases[] = {
      {"an image whose samples lie in another file",
       vx::test::raw_pdf_stream("", square + "q 100 0 0 100 300 300 cm /Im0 Do Q"),
       vx::test::raw_pdf_stream(image_entries + " /F (pixels.raw)", "")},
      {"an inline LZW image",
       vx::test::raw_pdf_stream("", square + "q 100 0 0 100 300 300 cm BI /W 4 /H 4 /BPC 8 /CS /RGB /F /LZW ID " +
                                        keep_lzw(pixels, false) + "\nEI Q"),
       vx::test::raw_pdf_stream(image_entries, pixels)},
      {"LZW content that breaks off", vx::test::raw_pdf_stream("/Filter /LZWDecode", keep_lzw(square, true)),
       vx::test::raw_pdf_stream(image_entries, pixels)},
  };
  vx::imaging::install_sdk_hooks();
  vx::test::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string source = vx::test::raw_pdf_bytes({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R /Resources << /XObject << /Im0 5 0 R "
        ">> >> >>",
        c.content,
        c.xobject,
    });
    const std::string in = dir / "source.pdf", out = dir / "out.pdf";
    vx::test::write_bytes_file(in, source);
    ImagePageTrace trace;
    GdPicturePDF pdf;
    ASSERT_EQ(pdf.LoadFromFile(vx::utf8_to_utf16(in), false), 0);
    ASSERT_EQ(pdf.ConvertToPDFA(vx::utf8_to_utf16(out), 5, true, true), 0);
    EXPECT_EQ(trace.pages(), "");
    const std::string bytes = vx::test::read_file(out);
    EXPECT_TRUE(vx::pdf::check_pdfa(bytes).empty()) << vx::test::pdfa_failures_text(vx::pdf::check_pdfa(bytes));
    EXPECT_EQ(bytes.find("/LZW"), std::string::npos);
    // The square is there, as before.
    const auto before = keep_render(in), after = keep_render(out);
    ASSERT_TRUE(before && after);
    const int64_t blue = vx::test::count_pixels(*after, 72, 842 - 172, 172, 842 - 72,
                                                [](uint8_t r, uint8_t g, uint8_t b) { return b > 200 && r + g < 60; });
    EXPECT_GT(blue, 9000);
    EXPECT_EQ(vx::test::count_differing_pixels(*before, *after, 32), 0);
  }
}

TEST(PdfaConversionKeeps, APageThatCannotBeTurnedKeepsTheColoursOfResourcesItShares) {
  // Two pages share one resource dictionary naming DeviceCMYK /CS0; the
  // second also draws an inline image in CMYK, which is not turned, so it
  // becomes an image page of its own colours while the first is turned.
  const std::string fill = "/CS0 cs 0 1 1 0 sc 72 600 200 100 re f\n";
  const std::string source = vx::test::raw_pdf_bytes({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 5 0 R /Resources 7 0 R >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 6 0 R /Resources 7 0 R >>",
      vx::test::raw_pdf_stream("", fill),
      vx::test::raw_pdf_stream("", fill + "q 100 0 0 100 72 300 cm BI /W 1 /H 1 /BPC 8 /CS /CMYK ID " +
                                       std::string("\xFF\x00\x00\x00", 4) + "\nEI Q\n"),
      "<< /ColorSpace << /CS0 /DeviceCMYK >> >>",
  });
  vx::imaging::install_sdk_hooks();
  vx::test::TempDir dir;
  const std::string in = dir / "source.pdf", out = dir / "out.pdf";
  vx::test::write_bytes_file(in, source);
  ImagePageTrace trace;
  GdPicturePDF pdf;
  ASSERT_EQ(pdf.LoadFromFile(vx::utf8_to_utf16(in), false), 0);
  ASSERT_EQ(pdf.ConvertToPDFA(vx::utf8_to_utf16(out), 5, true, true), 0);
  EXPECT_EQ(trace.pages(), "conversion: page 2 becomes an image page: rule 10\n");
  const std::string bytes = vx::test::read_file(out);
  EXPECT_TRUE(vx::pdf::check_pdfa(bytes).empty()) << vx::test::pdfa_failures_text(vx::pdf::check_pdfa(bytes));
  for (int32_t page : {1, 2}) {
    const auto before = keep_render(in, page), after = keep_render(out, page);
    ASSERT_TRUE(before && after);
    // The red rectangle (0 1 1 0 in CMYK) on both pages.
    const int64_t red = vx::test::count_pixels(*after, 72, 842 - 700, 272, 842 - 600,
                                               [](uint8_t r, uint8_t g, uint8_t b) { return r > 200 && g + b < 120; });
    EXPECT_GT(red, 15000) << "page " << page;
    // Page 2 comes back from a JPEG at 300 dpi: its edges differ a little.
    EXPECT_LT(vx::test::count_differing_pixels(*before, *after, 48), 2000) << "page " << page;
  }
}

TEST(PdfaConversionKeeps, TheCheckerHoldsAnnotationsToTheirKindFlagsAndAppearanceForm) {
  struct Case {
    const char* what;
    std::string annotation;  // with /AP holding /N as object 5
    std::string appearance;  // object 5
    bool flags_fail, appearance_fail;
  };
  const std::string stream = vx::test::raw_pdf_stream("/Type /XObject /Subtype /Form /BBox [0 0 10 10]", "0 g");
  const std::string states = "<< /Yes 6 0 R >>";
  const Case cases[] = {
      {"a printed square", "/Subtype /Square /F 4", stream, false, false},
      {"a square that toggles its view", "/Subtype /Square /F 260", stream, true, false},
      {"a media player", "/Subtype /Screen /F 4", stream, true, false},
      {"a kind outside the standard", "/Subtype /Sketch /F 4", stream, true, false},
      {"a check box with its states", "/Subtype /Widget /FT /Btn /AS /Yes /F 4", states, false, false},
      {"a check box with one stream", "/Subtype /Widget /FT /Btn /F 4", stream, false, true},
      {"a button of a parent field with one stream", "/Subtype /Widget /Parent << /FT /Btn /T (b) >> /F 4", stream,
       false, true},
      {"a text field with states", "/Subtype /Widget /FT /Tx /AS /Yes /F 4", states, false, true},
      {"a stamp with states", "/Subtype /Stamp /AS /Yes /F 4", states, false, true},
  };
  for (const Case& c : cases) {
    const std::string pdf = vx::test::raw_pdf_bytes({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R /Resources << >> /Annots [7 0 R] >>",
        vx::test::raw_pdf_stream("", "0 0 1 rg 10 10 50 50 re f"),
        c.appearance,
        stream,
        "<< /Type /Annot /Rect [100 100 110 110] /AP << /N 5 0 R >> " + c.annotation + " >>",
    });
    const auto failures = vx::pdf::check_pdfa(pdf);
    bool flags = false, appearance = false;
    for (const auto& f : failures) {
      flags = flags || f.rule == vx::pdf::kRuleAnnotationFlags;
      appearance = appearance || f.rule == vx::pdf::kRuleAnnotationAppearance;
    }
    EXPECT_EQ(flags, c.flags_fail) << c.what << ": " << vx::test::pdfa_failures_text(failures);
    EXPECT_EQ(appearance, c.appearance_fail) << c.what << ": " << vx::test::pdfa_failures_text(failures);
  }
}

TEST(PdfaConversionKeeps, AnIccSpaceCountsByItsProfileNotItsAlternate) {
  // A CMYK profile's header (the checker reads no further) under an RGB
  // output intent's rule: the ICC space passes whatever its /Alternate
  // names; a Separation whose alternate is DeviceCMYK draws in it.
  std::string profile(128, '\0');
  profile.replace(12, 8, "prtrCMYK");
  struct Case {
    const char* what;
    std::string space;
    bool fails;
  };
  const Case cases[] = {
      {"ICC-based with a DeviceCMYK alternate", "[/ICCBased 5 0 R]", false},
      {"Separation over DeviceCMYK",
       "[/Separation /Spot /DeviceCMYK << /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [0 0.5 1 0] /N 1 >>]",
       true},
      {"DeviceCMYK itself", "/DeviceCMYK", true},
  };
  for (const Case& c : cases) {
    const std::string pdf = vx::test::raw_pdf_bytes({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R /Resources << /ColorSpace << /CS0 " +
            c.space + " >> >> >>",
        vx::test::raw_pdf_stream("", "/CS0 cs 1 sc 10 10 50 50 re f"),
        vx::test::raw_pdf_stream("/N 4 /Alternate /DeviceCMYK", profile),
    });
    const auto failures = vx::pdf::check_pdfa(pdf);
    bool colour = false;
    for (const auto& f : failures) colour = colour || f.rule == vx::pdf::kRuleDeviceColour;
    EXPECT_EQ(colour, c.fails) << c.what << ": " << vx::test::pdfa_failures_text(failures);
  }
}

}  // namespace
