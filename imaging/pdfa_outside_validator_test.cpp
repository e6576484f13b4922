// The PDF/A files of this layer read by an outside validator beside the
// project's checker: the conversions of testdata's PDFs and of the
// conversion fixtures, a created PDF/A document and the saves of a loaded
// PDF/A file (whole and incremental) pass the checker and raise no
// finding of PDFBox's preflight on the rules PDF/A-2 shares with PDF/A-1b
// (stream keywords and lengths, widths, glyphs).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "imaging/sdk_hooks.h"
#include "imaging/testing/pdf_fixtures_test_util.h"
#include "imaging/testing/pdf_inspect_test_util.h"
#include "platform/files/file_io.h"
#include "platform/imaging_sdk/gd_picture_pdf.h"
#include "platform/pdf/pdfa_check.h"
#include "platform/text/text_convert.h"
#include "testing/basic_test_util.h"
#include "testing/pdf_preflight_test_util.h"

namespace {

using vx::imaging_sdk::GdPicturePDF;

std::u16string outside_path(const std::string& path) { return vx::utf8_to_utf16(path); }

TEST(PdfaOutsideValidator, PdfaFilesPassTheCheckerAndPreflightOnTheSharedRules) {
  const std::string missing = vx::test::preflight_missing();
  if (!missing.empty()) GTEST_SKIP() << "preflight cannot run: " << missing;
  vx::imaging::install_sdk_hooks();
  vx::test::TempDir dir;
  std::vector<std::string> outputs;

  // Conversions to PDF/A-2b.
  struct Source {
    std::string name;
    std::string bytes;
  };
  std::vector<Source> sources = {{"text", vx::test::default_text_pdf_bytes()},
                                 {"conversion-source", vx::test::pdfa_conversion_source_bytes()},
                                 {"form", vx::test::pdfa_conversion_form_bytes()}};
  for (const char* name : {"fontconfig-user.pdf", "bzip2-manual.pdf"}) {
    Source source{name, {}};
    ASSERT_TRUE(vx::read_whole_file(std::string(VX_SOURCE_DIR) + "/testdata/pdf/" + name, source.bytes).ok());
    sources.push_back(std::move(source));
  }
  for (const Source& source : sources) {
    const std::string in = dir / (source.name + "-in.pdf"), out = dir / (source.name + "-pdfa.pdf");
    vx::test::write_bytes_file(in, source.bytes);
    GdPicturePDF pdf;
    ASSERT_EQ(pdf.LoadFromFile(outside_path(in), false), 0) << source.name;
    ASSERT_EQ(pdf.ConvertToPDFA(outside_path(out), 5, true, true), 0) << source.name;
    outputs.push_back(out);
  }

  // A created PDF/A-2b document.
  {
    GdPicturePDF pdf;
    ASSERT_EQ(pdf.NewPDF_3(5), 0);
    ASSERT_EQ(pdf.NewPage(595, 842), 0);
    const std::u16string font = pdf.AddTrueTypeFontU_2(u"Liberation Sans", false, false, true);
    ASSERT_FALSE(font.empty());
    ASSERT_EQ(pdf.DrawText(font, 72, 700, u"Archived text"), 0);
    outputs.push_back(dir / "created.pdf");
    ASSERT_EQ(pdf.SaveToFile(outside_path(outputs.back())), 0);
  }

  // The converted text fixture loaded, drawn on and saved whole, and
  // saved again as an update: both keep its claim.
  {
    GdPicturePDF pdf;
    ASSERT_EQ(pdf.LoadFromFile(outside_path(dir / "text-pdfa.pdf"), true), 0);
    const std::u16string font = pdf.AddTrueTypeFontU_2(u"Liberation Sans", false, false, true);
    ASSERT_EQ(pdf.DrawText(font, 72, 100, u"Stamped"), 0);
    outputs.push_back(dir / "resaved.pdf");
    ASSERT_EQ(pdf.SaveToFile(outside_path(outputs.back())), 0);
    std::filesystem::copy_file(outputs.back(), dir / "updated.pdf");
    GdPicturePDF again;
    ASSERT_EQ(again.LoadFromFile(outside_path(dir / "updated.pdf"), false), 0);
    ASSERT_EQ(again.SetTitle(u"Updated"), 0);
    ASSERT_EQ(again.SaveToFileInc(outside_path(dir / "updated.pdf")), 0);
    outputs.push_back(dir / "updated.pdf");
  }

  for (const std::string& out : outputs) {
    const auto failures = vx::pdf::check_pdfa_file(out);
    EXPECT_TRUE(failures.empty()) << out << ": " << vx::test::pdfa_failures_text(failures);
  }
  const std::vector<vx::test::PreflightResult> results = vx::test::preflight_files(outputs);
  ASSERT_EQ(results.size(), outputs.size());
  for (const vx::test::PreflightResult& result : results) {
    EXPECT_FALSE(vx::test::preflight_stopped_at_opentype(result)) << result.path;
    const auto shared = vx::test::preflight_findings_of(result);
    EXPECT_TRUE(shared.empty()) << result.path << ":\n" << vx::test::preflight_text(shared);
  }
}

}  // namespace
