// TvxImaging::IsImagePDF on fixture PDFs: scans, text layers, readable
// and unreadable text, files that do not load.
#include <gtest/gtest.h>

#include <string>

#include "imaging/testing/pdf_fixtures_test_util.h"
#include "imaging/vx_imaging.h"
#include "platform/rtl/exception.h"
#include "platform/text/text_convert.h"
#include "testing/basic_test_util.h"

namespace {

class ImagePdfTest : public ::testing::Test {
 protected:
  std::u16string file(const std::string& name, const std::string& bytes) {
    const std::string path = dir_ / name;
    vx::test::write_bytes_file(path, bytes);
    return vx::utf8_to_utf16(path);
  }
  // A text PDF of one upright page holding the line three times.
  std::u16string text_page(const std::string& name, const std::u16string& line) {
    vx::test::TextPdfSpec spec;
    vx::test::TextPdfPage page;
    page.lines = {line, line, line};
    spec.pages.push_back(page);
    return file(name, vx::test::text_pdf_bytes(spec));
  }
  vx::test::TempDir dir_;
};

TEST_F(ImagePdfTest, DecisionsOfThePartsCases) {
  // A full-page scan (800 x 800 pixels over an A4 page: more pixels than
  // 0.9 times its area in points) and a page with a small logo only.
  const std::u16string scan_then_logo =
      file("scan_logo.pdf", vx::test::simple_pdf_bytes({{800, 0, 0, 595, 842, ""}, {200, 400, 700, 100, 100, ""}}));
  const std::u16string unreadable =
      file("unreadable.pdf", vx::test::simple_pdf_bytes({{0, 0, 0, 0, 0, "--- +++ ### !!! ??? ;;; ::: a1"}}));
  struct Case {
    const char* name;
    std::u16string path;
    bool without_test;
    bool with_test;
  };
  const Case cases[] = {
      {"no pages", file("none.pdf", vx::test::no_pages_pdf_bytes()), true, true},
      {"scan then logo page", scan_then_logo, false, true},
      {"unreadable text", unreadable, false, true},
      {"all scans", file("scan.pdf", vx::test::default_scan_pdf_bytes()), true, true},
      {"text PDF", file("text.pdf", vx::test::default_text_pdf_bytes()), false, false},
      {"scan under a text line",
       file("scan_text.pdf", vx::test::simple_pdf_bytes({{800, 0, 0, 595, 842, "Invoice 4711 dated 12.05.2020"}})),
       false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TvxImaging::IsImagePDF(c.path, false), c.without_test) << c.name;
    EXPECT_EQ(TvxImaging::IsImagePDF(c.path, true), c.with_test) << c.name;
  }
}

TEST_F(ImagePdfTest, ReadableCharactersAtTheEdgesOfTheRanges) {
  // A page's text counts as readable when at least a fifth of its
  // characters are readable; each line holds one kind only.
  struct Case {
    const char* name;
    std::u16string line;
    bool image_pdf;
  };
  const Case cases[] = {
      {"Latin-1 and Extended-A letters", u"ÀÖØöøþĀİĲķĹňŊž", false},
      {"letters left out of the ranges", u"ÿıĸŉſ×÷", true},
      {"Greek", u"ΆΈΊΌΎΡΣΩάίαρσώ", false},
      {"final sigma and upsilon with both marks", u"ςΰςΰςΰςΰ", true},
      {"Cyrillic", u"ЀЯаяѐџ", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TvxImaging::IsImagePDF(text_page("chars.pdf", c.line), true), c.image_pdf) << c.name;
}

TEST_F(ImagePdfTest, MissingAndUnloadableFiles) {
  EXPECT_FALSE(TvxImaging::IsImagePDF(vx::utf8_to_utf16(dir_ / "missing.pdf"), true));
  for (const std::string& bytes : {std::string(), std::string("%PDF-1.7\n") + std::string(20 * 1024, '\x9C')}) {
    const std::u16string path = file("broken.pdf", bytes);
    try {
      TvxImaging::IsImagePDF(path, false);
      ADD_FAILURE() << "no exception for " << bytes.size() << " bytes";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), u"pdf cannot open file exception");
    }
  }
}

}  // namespace
