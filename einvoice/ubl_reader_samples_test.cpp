// The vendored public UBL invoices read through the pipeline, compared with
// an independent libxml2 XPath reading of the same files and, where the
// same invoice was vendored in CII too, with the CII reading.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "einvoice/cii_test_util.h"
#include "einvoice/model_lists.h"
#include "einvoice/ubl_test_util.h"
#include "einvoice/xpath_ns_test_util.h"
#include "platform/files/file_io.h"
#include "platform/text/text_convert.h"

namespace {

// Looks at the folders themselves, not at subfolders, and matches the extension exactly, in lower
// case. The order of the result is whatever the directory gives. The relative paths need the right
// working directory; a folder that does not exist throws.
std::vector<std::pair<std::filesystem::path, std::string>> files_in(const std::vector<std::string>& folders) {
  std::vector<std::pair<std::filesystem::path, std::string>> out;
  for (const std::string& folder : folders)
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      if (entry.path().extension() != ".xml") continue;
      std::string bytes;
      EXPECT_TRUE(vx::read_whole_file(entry.path().string(), bytes).ok()) << entry.path();
      out.emplace_back(entry.path(), std::move(bytes));
    }
  return out;
}

using vx::test::iso_date;

TEST(UblReaderSamples, PublicInvoicesReadLikeAnIndependentReading) {
  const auto samples = files_in({"testdata/einvoice/ubl", "testdata/einvoice/xrechnung-ubl"});
  // Pins the number of samples, since an empty or partly filled folder would otherwise let the
  // loop pass with little or nothing compared.
  EXPECT_EQ(samples.size(), 23u);
  for (const auto& [path, bytes] : samples) {
    SCOPED_TRACE(path.filename().string());
    // The prefixes are bound to the namespaces here, so the expressions find the elements whatever
    // prefixes a sample itself declares.
    vx::test::NsXPathReader x(bytes,
                              {{"cac", vx::test::ubl_namespace("CommonAggregateComponents")},
                               {"cbc", vx::test::ubl_namespace("CommonBasicComponents")}});
    ASSERT_TRUE(x.ok());
    EXPECT_TRUE(TvxUBLMashaller::IsOwnDocumentType(vx::utf8_to_utf16(path.string()), nullptr));
    auto read = vx::test::read_ubl(bytes);
    ASSERT_EQ(read->result, 0);
    const TvxEINVOICEDocument& d = read->document;
    EXPECT_EQ(vx::utf16_to_utf8(d.documentId), x.text("/*/cbc:ID"));
    EXPECT_EQ(d.issueDate, iso_date(x.text("/*/cbc:IssueDate")));
    EXPECT_DOUBLE_EQ(d.monetarySum->grandTotalAmount, x.number("/*/cac:LegalMonetaryTotal/cbc:TaxInclusiveAmount"));
    // The amount due (negative in one sample), the prepaid amount and the
    // allowance total as the file gives them (0 where it has none).
    const auto amount = [&](const std::string& name) {
      // std::stod throws on an empty string, so an absent amount has to be turned into 0 before
      // the conversion.
      const std::string text = x.text("/*/cac:LegalMonetaryTotal/cbc:" + name);
      return text.empty() ? 0.0 : std::stod(text);
    };
    // The lambda maps an absent amount to 0, which would hide a sample without an amount due. This
    // makes sure that there is exactly one to compare.
    ASSERT_EQ(x.count("/*/cac:LegalMonetaryTotal/cbc:PayableAmount"), 1);
    EXPECT_DOUBLE_EQ(d.monetarySum->duePayableAmount, amount("PayableAmount"));
    EXPECT_DOUBLE_EQ(d.monetarySum->prePaidAmount, amount("PrepaidAmount"));
    EXPECT_DOUBLE_EQ(d.monetarySum->allowanceTotalAmount, amount("AllowanceTotalAmount"));
    // The union counts both kinds of line, so one expression serves invoices and credit notes.
    EXPECT_EQ(d.lineItems.Count(), x.count("/*/cac:InvoiceLine | /*/cac:CreditNoteLine"));
    EXPECT_EQ(d.tax.Count(), x.count("/*/cac:TaxTotal/cac:TaxSubtotal"));
  }
}

// The UBL twins of the vendored CII test-suite invoices give the same
// figures as the CII reading; party names may differ by design.
TEST(UblReaderSamples, TwinsReadLikeTheirCiiReading) {
  // Counts the pairs that were compared to the end, because mismatched pairs are skipped below.
  int compared = 0;
  for (const auto& [path, bytes] : files_in({"testdata/einvoice/xrechnung-ubl"})) {
    std::string name = path.filename().string();
    // The 8 is the length of "_ubl.xml": a_ubl.xml becomes a_uncefact.xml. A file name without
    // that ending makes replace throw std::out_of_range.
    name.replace(name.find("_ubl.xml"), 8, "_uncefact.xml");
    std::string cii_bytes;
    ASSERT_TRUE(vx::read_whole_file("testdata/einvoice/xrechnung/" + name, cii_bytes).ok()) << name;
    auto ubl = vx::test::read_ubl(bytes);
    auto cii = vx::test::read_cii(cii_bytes);
    ASSERT_EQ(ubl->result, 0);
    ASSERT_EQ(cii->result, 0);
    TvxEINVOICEDocument& u = ubl->document;
    TvxEINVOICEDocument& c = cii->document;
    // Number and date decide whether two files describe the same invoice. A mismatch is reported
    // once and skipped, which spares a series of follow-up failures.
    if (u.documentId != c.documentId || u.issueDate != c.issueDate) {
      ADD_FAILURE() << path.filename() << " is no twin of " << name << "; skipped";
      continue;
    }
    SCOPED_TRACE(path.filename().string());
    EXPECT_EQ(u.typeCodeRaw, c.typeCodeRaw);
    EXPECT_DOUBLE_EQ(u.monetarySum->grandTotalAmount, c.monetarySum->grandTotalAmount);
    EXPECT_DOUBLE_EQ(u.monetarySum->taxBasisTotalAmount, c.monetarySum->taxBasisTotalAmount);
    EXPECT_DOUBLE_EQ(u.monetarySum->taxTotalAmount, c.monetarySum->taxTotalAmount);
    EXPECT_DOUBLE_EQ(u.monetarySum->duePayableAmount, c.monetarySum->duePayableAmount);
    EXPECT_DOUBLE_EQ(u.monetarySum->prePaidAmount, c.monetarySum->prePaidAmount);
    EXPECT_EQ(u.tax.Count(), c.tax.Count());
    // Must be an ASSERT: the loop below uses one index for both lists and would run past the
    // shorter one.
    ASSERT_EQ(u.lineItems.Count(), c.lineItems.Count());
    for (int32_t i = 0; i < u.lineItems.Count(); ++i) {
      const auto& a = *vx::entry_at<TvxEINVOICELineItem>(u.lineItems, i);
      const auto& b = *vx::entry_at<TvxEINVOICELineItem>(c.lineItems, i);
      EXPECT_DOUBLE_EQ(a.lineTotalAmount, b.lineTotalAmount) << "line " << i;
      EXPECT_DOUBLE_EQ(a.quantity, b.quantity) << "line " << i;
    }
    ++compared;
  }
  // Fails when pairs were skipped and also when samples were added or removed without adjusting
  // the number.
  EXPECT_EQ(compared, 12);
}

}  // namespace
