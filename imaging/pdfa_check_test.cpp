// The PDF/A structural checker on the PDF/A-2b fixture and on one variant
// per rule, each breaking that rule alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "imaging/testing/pdf_fixtures_test_util.h"
#include "imaging/testing/pdf_inspect_test_util.h"
#include "platform/pdf/pdfa_check.h"
#include "testing/basic_test_util.h"

namespace {

using vx::test::pdfa_failures_text;

TEST(PdfaCheck, TheFixturePassesTheCheckerAndQpdf) {
  const std::string bytes = vx::test::pdfa_fixture_bytes(0);
  EXPECT_TRUE(vx::pdf::check_pdfa(bytes).empty()) << pdfa_failures_text(vx::pdf::check_pdfa(bytes));
  if (!vx::test::have_program("qpdf")) GTEST_SKIP() << "qpdf (the program) is not installed";
  vx::test::TempDir dir;
  vx::test::write_bytes_file(dir / "pdfa.pdf", bytes);
  std::string output;
  EXPECT_EQ(vx::test::run_program({"qpdf", "--check", dir / "pdfa.pdf"}, output), 0) << output;
  EXPECT_NE(output.find("No syntax or stream encoding errors found"), std::string::npos) << output;
}

TEST(PdfaCheck, EachVariantFailsItsOwnRuleAlone) {
  // The rules that a page breaks name the page.
  const int32_t page_rules[] = {vx::pdf::kRuleDeviceColour,    vx::pdf::kRuleFontsEmbedded,
                                vx::pdf::kRuleFontWidths,      vx::pdf::kRuleFontProgram,
                                vx::pdf::kRuleAnnotationFlags, vx::pdf::kRuleAnnotationAppearance,
                                vx::pdf::kRuleGraphics,        vx::pdf::kRuleTransparency};
  for (int32_t rule = 1; rule <= vx::pdf::kPdfaRuleCount; ++rule) {
    const std::vector<vx::pdf::PdfaFailure> failures = vx::pdf::check_pdfa(vx::test::pdfa_fixture_bytes(rule));
    ASSERT_EQ(failures.size(), 1u) << "variant " << rule << ": " << pdfa_failures_text(failures);
    EXPECT_EQ(failures[0].rule, rule) << pdfa_failures_text(failures);
    EXPECT_EQ(failures[0].text, vx::pdf::pdfa_rule_text(rule));
    const bool page_rule = std::find(std::begin(page_rules), std::end(page_rules), rule) != std::end(page_rules);
    EXPECT_EQ(failures[0].pages, page_rule ? std::vector<int32_t>{1} : std::vector<int32_t>{}) << "rule " << rule;
  }
}

TEST(PdfaCheck, CairoFontsPassTheFontRules) {
  // An outside writer's embedded subsets: the file claims nothing (no XMP,
  // no output intent), but every font is embedded, readable and has the
  // widths of its program.
  const std::vector<vx::pdf::PdfaFailure> failures = vx::pdf::check_pdfa(vx::test::default_text_pdf_bytes());
  for (const auto& f : failures)
    EXPECT_TRUE(f.rule == vx::pdf::kRuleMetadataStream || f.rule == vx::pdf::kRuleXmpClaim ||
                f.rule == vx::pdf::kRuleInfoMatchesXmp || f.rule == vx::pdf::kRuleDeviceColour)
        << pdfa_failures_text(failures);
}

TEST(PdfaCheck, UnreadableInputFailsTheSyntaxRule) {
  for (const std::string& bytes : {std::string(), std::string("%PDF-1.7\nnot a document")}) {
    const auto failures = vx::pdf::check_pdfa(bytes);
    ASSERT_EQ(failures.size(), 1u) << pdfa_failures_text(failures);
    EXPECT_EQ(failures[0].rule, vx::pdf::kRuleSyntax);
  }
  const auto missing = vx::pdf::check_pdfa_file("/nonexistent/file.pdf");
  ASSERT_EQ(missing.size(), 1u);
  EXPECT_EQ(missing[0].rule, vx::pdf::kRuleSyntax);
  EXPECT_EQ(std::string(vx::pdf::pdfa_rule_text(0)), "");
  EXPECT_EQ(std::string(vx::pdf::pdfa_rule_text(vx::pdf::kPdfaRuleCount + 1)), "");
}

}  // namespace
