// The vendored public CII invoices read through the pipeline and compared
// with an independent libxml2 XPath reading of the same files.
#include <gtest/gtest.h>

#include <filesystem>
#include <utility>
#include <vector>

#include "einvoice/cii_test_util.h"
#include "einvoice/cii_write_test_util.h"
#include "einvoice/xpath_test_util.h"
#include "platform/files/file_io.h"
#include "platform/text/text_convert.h"
#include "platform/text/trim.h"
#include "testing/xsd_test_util.h"

namespace {

// Relative paths, so the tests have to be started from the folder that contains testdata.
const char* const kSampleFolders[] = {"testdata/einvoice/cii", "testdata/einvoice/xrechnung"};

// What the independent reading finds in one invoice.
struct Figures {
  // The issue date stays the raw yyyymmdd text, so that the comparison does not depend on the
  // reader's own date conversion.
  std::string id, issue_date, type_code, seller, buyer;
  double grand_total = 0, tax_basis_total = 0;
  int lines = 0, taxes = 0;
};

using vx::test::XPathReader;

// Reads the expected values by XPath without going through the marshaller, so a mistake there
// cannot hide in both sides of the comparison.
Figures independent_figures(const std::string& bytes) {
  XPathReader x(bytes);
  EXPECT_TRUE(x.ok());
  const std::string tx = "/rsm:CrossIndustryInvoice/rsm:SupplyChainTradeTransaction";
  const std::string sums =
      tx + "/ram:ApplicableHeaderTradeSettlement/ram:SpecifiedTradeSettlementHeaderMonetarySummation";
  Figures f;
  f.id = x.text("/rsm:CrossIndustryInvoice/rsm:ExchangedDocument/ram:ID");
  f.issue_date = x.text("/rsm:CrossIndustryInvoice/rsm:ExchangedDocument/ram:IssueDateTime/udt:DateTimeString");
  f.type_code = x.text("/rsm:CrossIndustryInvoice/rsm:ExchangedDocument/ram:TypeCode");
  // The brackets apply [1] to the whole result, which picks the first match in the document, as
  // the reader does; without them it would mean the first within each parent.
  f.seller = x.text("(" + tx + "/ram:ApplicableHeaderTradeAgreement/ram:SellerTradeParty/ram:Name)[1]");
  f.buyer = x.text("(" + tx + "/ram:ApplicableHeaderTradeAgreement/ram:BuyerTradeParty/ram:Name)[1]");
  f.grand_total = x.number("(" + sums + "/ram:GrandTotalAmount)[1]");
  f.tax_basis_total = x.number("(" + sums + "/ram:TaxBasisTotalAmount)[1]");
  f.lines = x.count(tx + "/ram:IncludedSupplyChainTradeLineItem");
  f.taxes = x.count(tx + "/ram:ApplicableHeaderTradeSettlement/ram:ApplicableTradeTax");
  return f;
}

void expect_figures(TvxEINVOICEDocument& document, const Figures& f, const std::string& label) {
  SCOPED_TRACE(label);
  EXPECT_EQ(vx::utf16_to_utf8(document.documentId), f.id);
  // Guards the substr and stoi calls below, which need eight characters: 20240131 is cut into
  // 2024, 01 and 31. On a mismatch it leaves this helper, not the calling test.
  ASSERT_EQ(f.issue_date.size(), 8u);
  EXPECT_EQ(document.issueDate, EncodeDate(std::stoi(f.issue_date.substr(0, 4)), std::stoi(f.issue_date.substr(4, 2)),
                                           std::stoi(f.issue_date.substr(6, 2))));
  EXPECT_EQ(vx::utf16_to_utf8(document.typeCodeRaw), f.type_code);
  EXPECT_EQ(vx::utf16_to_utf8(document.seller->name), f.seller);
  EXPECT_EQ(vx::utf16_to_utf8(document.buyer->name), f.buyer);
  // Allows for tiny rounding differences, as two separate number parsers are being compared.
  EXPECT_DOUBLE_EQ(document.monetarySum->grandTotalAmount, f.grand_total);
  EXPECT_DOUBLE_EQ(document.monetarySum->taxBasisTotalAmount, f.tax_basis_total);
  EXPECT_EQ(document.lineItems.Count(), f.lines);
  EXPECT_EQ(document.tax.Count(), f.taxes);
}

// The search resumes behind the inserted text, so a replacement that contains the searched text
// cannot loop forever. The searched text must not be empty.
std::string replace_all(std::string text, const std::string& from, const std::string& to) {
  for (size_t pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size()))
    text.replace(pos, from.size(), to);
  return text;
}

// The same invoice with other prefixes, without the qdt declaration, with
// comments between the elements.
std::vector<std::pair<std::string, std::string>> derived(const std::string& bytes) {
  // Start tags, end tags and declarations must be renamed together, or the XML would no longer be
  // well-formed.
  std::string renamed = bytes;
  for (const auto& [from, to] : {std::pair<std::string, std::string>{"ram", "ns3"}, {"rsm", "x"}, {"udt", "u"}}) {
    renamed = replace_all(renamed, "<" + from + ":", "<" + to + ":");
    renamed = replace_all(renamed, "</" + from + ":", "</" + to + ":");
    renamed = replace_all(renamed, "xmlns:" + from + "=", "xmlns:" + to + "=");
  }
  std::string without_qdt = bytes;
  // The searched text is 11 characters long, so at + 11 is where the value starts. Everything from
  // xmlns through the closing quote is erased; elements with the qdt prefix are left undeclared
  // and must still be read.
  if (const size_t at = without_qdt.find("xmlns:qdt=\""); at != std::string::npos)
    without_qdt.erase(at, without_qdt.find('"', at + 11) + 1 - at);
  // A comment of the sample is copied as it stands: one inside it would
  // put "--" into it.
  std::string commented;
  // Comments go in after the root's start tag has begun, so the prolog stays as it was. If the
  // root has another prefix, the position is npos and no comment is inserted.
  const size_t root = bytes.find("<rsm:CrossIndustryInvoice");
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes.compare(i, 4, "<!--") == 0) {
      const size_t close = bytes.find("-->", i + 4);
      const size_t end = close == std::string::npos ? bytes.size() : close + 3;
      commented.append(bytes, i, end - i);
      // One less than the end, because the loop adds one before the next round.
      i = end - 1;
      continue;
    }
    // A note is put before start tags but not before end tags, so the text of a leaf element stays
    // in one piece while walks over siblings meet comment nodes.
    if (i > root && bytes[i] == '<' && i + 1 < bytes.size() && bytes[i + 1] != '/' && bytes[i + 1] != '!')
      commented += "<!-- note -->";
    commented += bytes[i];
  }
  return {{"renamed prefixes", renamed}, {"no qdt declaration", without_qdt}, {"comments", commented}};
}

// The vendored samples: path and bytes.
std::vector<std::pair<std::filesystem::path, std::string>> samples() {
  std::vector<std::pair<std::filesystem::path, std::string>> out;
  for (const char* folder : kSampleFolders)
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      // Other files in the folders, such as notes, are not invoices.
      if (entry.path().extension() != ".xml") continue;
      std::string bytes;
      EXPECT_TRUE(vx::read_whole_file(entry.path().string(), bytes).ok()) << entry.path();
      out.emplace_back(entry.path(), std::move(bytes));
    }
  // With empty folders the loops over the samples would pass without testing a thing. EXPECT is
  // used because the ASSERT macros cannot be used in a function that returns a value.
  EXPECT_GE(out.size(), 24u);
  return out;
}

TEST(CiiReaderSamples, PublicInvoicesReadLikeAnIndependentReading) {
  for (const auto& [path, bytes] : samples()) {
    // Worked out once from the unchanged bytes: the variants differ in form but not in content, so
    // they must give the same figures.
    const Figures expected = independent_figures(bytes);
    // Takes the path and not the bytes, since the check covers the file's ending as well as its
    // root element.
    EXPECT_TRUE(TvxCEFACTMashaller::IsOwnDocumentType(vx::utf8_to_utf16(path.string()), nullptr));
    auto read = vx::test::read_cii(bytes);
    EXPECT_EQ(read->result, 0) << path;
    expect_figures(read->document, expected, path.filename().string());
    for (const auto& [label, variant] : derived(bytes)) {
      auto again = vx::test::read_cii(variant);
      EXPECT_EQ(again->result, 0) << path << " " << label;
      expect_figures(again->document, expected, path.filename().string() + ", " + label);
    }
  }
}

// Each sample read, written again with the template of its version, checked
// against the CII D16B schema and read back to the same figures.
TEST(CiiWriterSamples, PublicInvoicesWriteSchemaValidAndReadBack) {
  const std::string schema = "testdata/einvoice/schemas/cii-d16b/data/standard/CrossIndustryInvoice_100pD16B.xsd";
  for (const auto& [path, bytes] : samples()) {
    const Figures expected = independent_figures(bytes);
    auto read = vx::test::read_cii(bytes);
    // Stops the test here, because writing out a document that was not read properly would just
    // produce follow-on errors.
    ASSERT_EQ(read->result, 0) << path;
    // The reader keeps its internal type codes; the writer writes typeCode
    // as it stands, so the UNTDID code goes back there first.
    read->document.typeCode = read->document.typeCodeRaw;
    const std::string written = vx::test::write_cii(read->document);
    // Every schema message becomes a failure of its own without ending the test, so the read-back
    // below still runs and one pass shows all the problems.
    for (const std::string& message : vx::test::validate_against_xsd(written, schema))
      ADD_FAILURE() << path.filename() << ": " << message;
    auto again = vx::test::read_cii(written);
    EXPECT_EQ(again->result, 0) << path;
    // The expected figures are still those of the original sample, so a value lost in either
    // reading or writing is noticed.
    expect_figures(again->document, expected, path.filename().string() + ", written");
  }
}

}  // namespace
