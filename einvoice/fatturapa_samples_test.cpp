// The vendored public FatturaPA invoices (and a lot derived from one) read
// through the pipeline and compared with an independent libxml2 XPath
// reading; each written again and checked against the FatturaPA 1.2.1
// schema.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "einvoice/fatturapa_test_util.h"
#include "platform/files/file_io.h"
#include "platform/text/text_convert.h"
#include "testing/xsd_test_util.h"

namespace {

using vx::test::FatturaXPath;

std::vector<std::pair<std::string, std::string>> fattura_samples() {
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& entry : std::filesystem::directory_iterator("testdata/einvoice/fatturapa")) {
    if (entry.path().extension() != ".xml") continue;
    std::string bytes;
    EXPECT_TRUE(vx::read_whole_file(entry.path().string(), bytes).ok()) << entry.path();
    out.emplace_back(entry.path().filename().string(), std::move(bytes));
  }
  EXPECT_EQ(out.size(), 2u);
  // A lot: the body of FPA02 three times.
  for (const auto& [name, bytes] : std::vector(out)) {
    if (name.find("FPA02") == std::string::npos) continue;
    const size_t begin = bytes.find("<FatturaElettronicaBody>");
    const size_t end = bytes.find("</FatturaElettronicaBody>") + std::string("</FatturaElettronicaBody>").size();
    const std::string body = bytes.substr(begin, end - begin);
    out.emplace_back("lot of " + name, bytes.substr(0, end) + body + body + bytes.substr(end));
  }
  return out;
}

using vx::test::iso_date;

TEST(FatturaPASamples, PublicInvoicesReadLikeAnIndependentReading) {
  for (const auto& [name, bytes] : fattura_samples()) {
    SCOPED_TRACE(name);
    FatturaXPath x(bytes);
    ASSERT_TRUE(x.ok());
    const std::string body = "/p:FatturaElettronica/FatturaElettronicaBody[1]";
    const std::string document = body + "/DatiGenerali/DatiGeneraliDocumento";
    auto read = vx::test::read_fattura(bytes);
    ASSERT_EQ(read->result, 0);
    const TvxEINVOICEDocument& d = read->document;
    EXPECT_EQ(vx::utf16_to_utf8(d.documentId), x.text(document + "/Numero"));
    EXPECT_EQ(d.issueDate, iso_date(x.text(document + "/Data")));
    const double grand_total = x.count(document + "/ImportoTotaleDocumento") > 0
                                   ? x.number(document + "/ImportoTotaleDocumento")
                                   : x.number("(" + body + "/DatiPagamento/DettaglioPagamento/ImportoPagamento)[1]");
    EXPECT_DOUBLE_EQ(d.monetarySum->grandTotalAmount, grand_total);
    EXPECT_EQ(d.lineItems.Count(), x.count(body + "/DatiBeniServizi/DettaglioLinee"));
    EXPECT_EQ(d.tax.Count(), x.count(body + "/DatiBeniServizi/DatiRiepilogo"));
  }
}

// The writer's rules that the schema rejects (FatturaPAWriter.
// RulesTheSchemaRejects) are not met by these samples: no message is
// expected.
TEST(FatturaPASamples, WrittenAgainTheyAreSchemaValid) {
  for (const auto& [name, bytes] : fattura_samples()) {
    SCOPED_TRACE(name);
    auto read = vx::test::read_fattura(bytes);
    ASSERT_EQ(read->result, 0);
    TvxEINVOICEDocument& d = read->document;
    // what the reader does not fill
    d.transmitterId = u"IT01234567890";
    d.progresiveId = u"00001";
    d.accountingDate = d.issueDate;
    d.sapDocumentType = d.name;
    const std::string written = vx::test::write_fattura(d);
    for (const std::string& message : vx::test::validate_against_xsd(written, vx::test::kFatturaSchema))
      ADD_FAILURE() << message;
    // the description comes back in the same parts
    FatturaXPath original(bytes), again(written);
    const std::string causale =
        "/p:FatturaElettronica/FatturaElettronicaBody[1]/DatiGenerali/"
        "DatiGeneraliDocumento/Causale";
    ASSERT_EQ(again.count(causale), original.count(causale));
    for (int i = 1; i <= original.count(causale); ++i)
      EXPECT_EQ(again.text(causale + "[" + std::to_string(i) + "]"),
                original.text(causale + "[" + std::to_string(i) + "]"));
  }
}

}  // namespace
