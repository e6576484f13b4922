#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "einvoice/lookalike_test_util.h"
#include "imaging/testing/pdf_fixtures_test_util.h"
#include "platform/files/file_io.h"
#include "platform/text/text_convert.h"
#include "testing/temp_dir_test_util.h"

namespace {

using vx::test::OpenLookALikeBuilder;

// The tools' output; fails the test when the tool does not run cleanly.
std::string lookalike_tool(const std::vector<std::string>& argv) {
  std::string output;
  EXPECT_EQ(vx::test::run_program(argv, output), 0) << argv[0] << ": " << output;
  return output;
}

// The page sizes pdfinfo gives, one "W x H" in points per page (from its
// lines "Page    1 size: 841.89 x 595.276 pts (A4)").
std::vector<std::string> lookalike_page_sizes(const std::string& pdf) {
  const std::string info = lookalike_tool({"pdfinfo", "-f", "1", "-l", "999", pdf});
  std::vector<std::string> sizes;
  for (size_t at = 0; (at = info.find(" size: ", at)) != std::string::npos; ++at) {
    const size_t from = info.find_first_not_of(' ', at + 7);
    const size_t to = info.find(" pts", from);
    if (info.compare(info.rfind('\n', at) + 1, 4, "Page") == 0 && to != std::string::npos)
      sizes.push_back(info.substr(from, to - from));
  }
  return sizes;
}

// The text of one page as `pdftotext -layout` lays it out.
std::string lookalike_page_text(const std::string& pdf, int page) {
  return lookalike_tool({"pdftotext", "-layout", "-f", std::to_string(page), "-l", std::to_string(page), pdf, "-"});
}

std::string lookalike_first_text_line(const std::string& text) {
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string line = text.substr(start, end - start);
    if (line.find_first_not_of(" \f\r") != std::string::npos) return line.substr(line.find_first_not_of(" \f"));
  }
  return "";
}

// A text-showing operator of the page content: the baseline's y in points
// (from the bottom) and the string shown.
struct LookALikeShownText {
  double y;
  std::string text;
};

// The text-showing operators of all pages, read from the content streams of
// the PDF rewritten by `qpdf --qdf` (uncompressed).
std::vector<LookALikeShownText> lookalike_shown_texts(const std::string& pdf, const std::string& folder) {
  const std::string qdf = folder + "content.qdf.pdf";
  lookalike_tool({"qpdf", "--qdf", "--object-streams=disable", pdf, qdf});
  std::string bytes;
  EXPECT_TRUE(vx::read_whole_file(qdf, bytes).ok());
  // Each text is written as "1 0 0 1 x y Tm", a line break and "(...) Tj".
  std::vector<LookALikeShownText> texts;
  for (size_t at = 0; (at = bytes.find(" Tm\n(", at)) != std::string::npos; ++at) {
    const size_t y_start = bytes.rfind(' ', at - 1) + 1;
    LookALikeShownText shown{std::stod(bytes.substr(y_start, at - y_start)), ""};
    size_t i = at + 5;
    for (; i < bytes.size() && bytes[i] != ')'; ++i) shown.text += bytes[i] == '\\' ? bytes[++i] : bytes[i];
    if (bytes.compare(i, 4, ") Tj") == 0) texts.push_back(shown);
  }
  return texts;
}

class LookALikePdf : public vx::test::LookALikeTest {
 protected:
  std::string path(const std::string& name) const { return dir_ / name; }
  std::u16string upath(const std::string& name) const { return vx::utf8_to_utf16(path(name)); }
  std::u16string write(const std::string& name, const std::string& bytes) {
    vx::test::write_bytes_file(path(name), bytes);
    return upath(name);
  }
  bool exists(const std::string& name) const { return std::filesystem::exists(path(name)); }

  vx::test::TempDir dir_;
};

TEST_F(LookALikePdf, BlankTextGives28AndNoFile) {
  for (const std::u16string& text : {std::u16string(), std::u16string(u" \r\n\t\n\f ")}) {
    TvxLookALikeBuilder builder(upath("blank.pdf"), true, 1, nullptr);
    builder.InvoiceText = text;
    EXPECT_EQ(builder.GeneratePDF(), 28);
    EXPECT_FALSE(exists("blank.pdf"));
  }
}

// The long look-alike on landscape A4 pages, the form feed starting the
// line items on page 2; the short one on portrait Letter pages.
TEST_F(LookALikePdf, PageFormatsAndThePageBreakBeforeTheLineItems) {
  auto doc = vx::test::golden_lookalike_model();
  // Without its description the model's header takes 62 lines, as many as
  // a landscape page holds at the long form's text size.
  doc->description.clear();
  TvxLookALikeBuilder landscape(upath("long.pdf"), true, 1, doc.get());
  ASSERT_TRUE(landscape.DocumentToText());
  ASSERT_EQ(landscape.GeneratePDF(), 0);
  const std::vector<std::string> long_pages = lookalike_page_sizes(path("long.pdf"));
  ASSERT_GE(long_pages.size(), 2u);
  for (const std::string& size : long_pages) EXPECT_EQ(size, "841.89 x 595.276");  // 297 x 210 mm
  EXPECT_NE(lookalike_page_text(path("long.pdf"), 1).find("CREDITOR:"), std::string::npos);
  EXPECT_EQ(lookalike_first_text_line(lookalike_page_text(path("long.pdf"), 2)).rfind("Pos.", 0), 0u)
      << lookalike_page_text(path("long.pdf"), 2);

  TvxLookALikeBuilder portrait(upath("short.pdf"), true, 1, doc.get());
  ASSERT_TRUE(portrait.DocumentToTextShort());
  ASSERT_EQ(portrait.GeneratePDF(), 0);
  const std::vector<std::string> short_pages = lookalike_page_sizes(path("short.pdf"));
  ASSERT_GE(short_pages.size(), 2u);
  for (const std::string& size : short_pages) EXPECT_EQ(size, "612 x 792");  // 215.9 x 279.4 mm
  EXPECT_NE(lookalike_page_text(path("short.pdf"), 1).find("Lieferantendaten (Lieferant )"), std::string::npos);
}

// Lines are measured at size 7 against the page width: a token wider than
// the page begins a line of its own after one empty line and is drawn whole;
// a line that is too wide goes on with the blanks before the token that did
// not fit. Tabs are 7 blanks; leading blanks are drawn.
TEST_F(LookALikePdf, LongTokensAndLinesWiderThanThePage) {
  const std::string wide(250, 'W');
  std::u16string words;
  for (int i = 0; i < 30; ++i) words += u"abcdefg ";
  TvxLookALikeBuilder builder(upath("wide.pdf"), true, 1, nullptr);
  builder.InvoiceText = u"abc\r\n" + vx::utf8_to_utf16(wide) + u"\r\n" + words + u"\r\n\tx\r\n";
  ASSERT_EQ(builder.GeneratePDF(), 0);
  const std::vector<LookALikeShownText> texts = lookalike_shown_texts(path("wide.pdf"), dir_.folder());
  ASSERT_EQ(texts.size(), 5u);
  // 297 mm at 7 points of 600/1000 em: 200 characters. 25 words of 8 less
  // the first blank fit.
  std::string fitted;
  for (int i = 0; i < 25; ++i) fitted += " abcdefg";
  const std::string expected[] = {"abc", wide, fitted.substr(1), " abcdefg abcdefg abcdefg abcdefg abcdefg ",
                                  "       x"};
  for (size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(texts[i].text, expected[i]) << i;
  // Line height: the text height at size 8 ((629 + 157) / 1000 of it) and 1 mm.
  const double line = 8 * 0.786 + 72 / 25.4;
  EXPECT_NEAR(texts[0].y - texts[1].y, 2 * line, 0.01);  // one empty line before the wide token
  EXPECT_NEAR(texts[1].y - texts[2].y, line, 0.01);
  EXPECT_NEAR(595.276 - texts[0].y, 10 * 72 / 25.4 + line, 0.01);  // the top margin and one line
}

TEST_F(LookALikePdf, AttachmentsAreEmbeddedWithTheirDescriptionsAndTheirFilesDeleted) {
  const std::string xml = "<?xml version=\"1.0\"?><Invoice/>";
  const std::string binary("\x00\x01\xFF\r\nPDF\x00", 9);
  TvxEINVOICEDocument doc;
  doc.addattachment(u"orig.xml", u"Rechnung XML", write("invoice-data.xml", xml), u"text/xml", u"916");
  doc.addattachment(u"orig.bin", u"Anlage zur Rechnung", write("annex.bin", binary), u"", u"916");
  TvxLookALikeBuilder builder(upath("attached.pdf"), true, 1, &doc);
  builder.InvoiceText = u"text\r\n";
  ASSERT_EQ(builder.GeneratePDF(), 0);
  EXPECT_FALSE(exists("invoice-data.xml"));
  EXPECT_FALSE(exists("annex.bin"));
  EXPECT_EQ(doc.attachments.Count(), 2);

  const std::string listing = lookalike_tool({"qpdf", "--list-attachments", "--verbose", path("attached.pdf")});
  EXPECT_NE(listing.find("invoice-data.xml -> "), std::string::npos) << listing;
  EXPECT_NE(listing.find("description: Rechnung XML"), std::string::npos) << listing;
  EXPECT_NE(listing.find("annex.bin -> "), std::string::npos) << listing;
  EXPECT_NE(listing.find("description: Anlage zur Rechnung"), std::string::npos) << listing;
  EXPECT_EQ(lookalike_tool({"qpdf", "--show-attachment=invoice-data.xml", path("attached.pdf")}), xml);
  EXPECT_EQ(lookalike_tool({"qpdf", "--show-attachment=annex.bin", path("attached.pdf")}), binary);
}

// The second file is missing: its status is the result, no PDF is saved, and
// the first file, embedded before, is already gone.
TEST_F(LookALikePdf, AMissingAttachmentFileFailsAfterTheFilesBeforeItWereDeleted) {
  TvxEINVOICEDocument doc;
  doc.addattachment(u"a.xml", u"a", write("first.xml", "<a/>"), u"text/xml", u"916");
  doc.addattachment(u"b.xml", u"b", upath("missing.xml"), u"text/xml", u"916");
  TvxLookALikeBuilder builder(upath("failed.pdf"), true, 1, &doc);
  builder.InvoiceText = u"text\r\n";
  EXPECT_NE(builder.GeneratePDF(), 0);
  EXPECT_FALSE(exists("failed.pdf"));
  EXPECT_FALSE(exists("first.xml"));
}

}  // namespace
