// The checker's rule on stream keywords: an end-of-line after `stream` (CR
// LF or LF) and before `endstream`, /Length counting the data alone, in
// every revision of the file; and the PDF/A saves that write them so.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imaging/testing/pdf_fixtures_test_util.h"
#include "imaging/testing/pdf_inspect_test_util.h"
#include "platform/pdf/pdfa_check.h"
#include "platform/pdf/pdfa_stream_keywords.h"

namespace {

using vx::test::pdfa_failures_text;

bool fails_stream_rule(const std::vector<vx::pdf::PdfaFailure>& failures) {
  for (const auto& f : failures)
    if (f.rule == vx::pdf::kRuleStreamKeywords) return true;
  return false;
}

// One page drawing `content` whose stream object (4) is `stream_body` as
// written; object 5 is `indirect` (an indirect /Length may name it).
std::string keyword_pdf(const std::string& stream_body, const std::string& indirect = "null",
                        const std::string& catalog_extra = "") {
  return vx::test::raw_pdf_bytes({
      "<< /Type /Catalog /Pages 2 0 R" + catalog_extra + " >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R /Resources << >> >>",
      stream_body,
      indirect,
  });
}

// The bytes with an update appended that replaces object `object` with
// `body` (a classic cross-reference section with /Prev).
std::string keyword_update(const std::string& bytes, int object, const std::string& body) {
  const size_t at = bytes.rfind("startxref");
  const std::string previous = bytes.substr(at + 10, bytes.find('\n', at + 10) - (at + 10));
  std::string out = bytes;
  const size_t offset = out.size();
  out += std::to_string(object) + " 0 obj\n" + body + "\nendobj\n";
  const size_t xref = out.size();
  char entry[32];
  std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
  out += "xref\n" + std::to_string(object) + " 1\n" + entry + "trailer\n<< /Size 6 /Root 1 0 R /Prev " + previous +
         " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return out;
}

TEST(PdfaStreamKeywords, EndOfLinesAndLengthsInEveryRevision) {
  const std::string data = "0 0 1 rg 100 100 200 200 re f";
  const std::string n = std::to_string(data.size());
  const std::string n_plus = std::to_string(data.size() + 1);
  const std::string n_minus = std::to_string(data.size() - 1);
  const std::string good = "<< /Length " + n + " >>\nstream\n" + data + "\nendstream";
  const std::string bare = "<< /Length " + n + " >>\nstream\n" + data + "endstream";
  // Data that holds the keywords themselves, counted by /Length.
  const std::string tricky = "% endstream\n7 0 obj\nendobj stream\n" + data;
  struct Case {
    const char* what;
    std::string pdf;
    bool fails;
  };
  const Case cases[] = {
      {"LF after stream, LF before endstream", keyword_pdf(good), false},
      {"CR LF after stream and before endstream",
       keyword_pdf("<< /Length " + n + " >>\nstream\r\n" + data + "\r\nendstream"), false},
      {"CR alone before endstream", keyword_pdf("<< /Length " + n + " >>\nstream\n" + data + "\rendstream"), false},
      {"data ending in a line feed of its own",
       keyword_pdf("<< /Length " + n_plus + " >>\nstream\n" + data + "\n\nendstream"), false},
      {"an indirect /Length", keyword_pdf("<< /Length 5 0 R >>\nstream\n" + data + "\nendstream", n), false},
      {"keywords inside the data and inside strings",
       keyword_pdf("<< /Length " + std::to_string(tricky.size()) + " >>\nstream\n" + tricky + "\nendstream", "null",
                   " /Lang (en\\) 9 0 obj \\(stream\\) endstream)"),
       false},
      {"no end-of-line before endstream", keyword_pdf(bare), true},
      {"CR alone after stream", keyword_pdf("<< /Length " + n + " >>\nstream\r" + data + "\nendstream"), true},
      {"a space before the line feed after stream",
       keyword_pdf("<< /Length " + n + " >>\nstream \n" + data + "\nendstream"), true},
      {"/Length counting the end-of-line", keyword_pdf("<< /Length " + n_plus + " >>\nstream\n" + data + "\nendstream"),
       true},
      {"/Length one short", keyword_pdf("<< /Length " + n_minus + " >>\nstream\n" + data + "\nendstream"), true},
      {"/Length past the end of the file", keyword_pdf("<< /Length 99999 >>\nstream\n" + data + "\nendstream"), true},
      {"no /Length", keyword_pdf("<< >>\nstream\n" + data + "\nendstream"), true},
      {"an indirect /Length one too many",
       keyword_pdf("<< /Length 5 0 R >>\nstream\n" + data + "\nendstream", n_plus), true},
      // qpdf reads only the last revision's object 4.
      {"an earlier revision without the end-of-line", keyword_update(keyword_pdf(bare), 4, good), true},
      {"an update without the end-of-line", keyword_update(keyword_pdf(good), 4, bare), true},
      {"both revisions with it", keyword_update(keyword_pdf(good), 4, good), false},
  };
  for (const Case& c : cases) {
    const auto failures = vx::pdf::check_pdfa(c.pdf);
    EXPECT_EQ(fails_stream_rule(failures), c.fails) << c.what << ": " << pdfa_failures_text(failures);
  }
  // The reason names the object.
  const auto problem = vx::pdf::find_stream_keyword_problem(keyword_pdf(bare), nullptr);
  ASSERT_TRUE(problem.has_value());
  EXPECT_EQ(problem->object, 4);
  EXPECT_EQ(problem->text, "no end-of-line before endstream");
}

}  // namespace
