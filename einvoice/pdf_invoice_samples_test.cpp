// The vendored public PDFs through the format factory: each gets the
// marshaller of the invoice it embeds, and the embedded XML, extracted and
// read by that marshaller, gives the figures of an independent libxml2
// reading; the broken PDFs get none, raise nothing and leave nothing behind.
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <memory>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

#include "einvoice/marshaller_factory.h"
#include "einvoice/pdf_invoice_marshaller.h"
#include "einvoice/pdf_invoice_test_util.h"
#include "einvoice/zugferd1_marshaller.h"
#include "imaging/vx_xmp.h"
#include "platform/files/file_io.h"
#include "testing/utf16_test_util.h"

namespace {

using vx::test::u16;
using vx::test::u8;

using PdfInvoiceSamples = vx::test::PdfInvoiceTest;

// The prefixes of the XPath reading bound to the namespaces of the file's
// root: "rsm" its own, "ram" the declared one of the reusable entities.
std::vector<std::pair<std::string, std::string>> pdfsample_root_namespaces(const std::string& bytes) {
  std::vector<std::pair<std::string, std::string>> namespaces;
  xmlDocPtr doc = xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), "invoice.xml", nullptr, XML_PARSE_NONET);
  if (doc == nullptr) return namespaces;
  const xmlNode* root = xmlDocGetRootElement(doc);
  if (root != nullptr && root->ns != nullptr)
    namespaces.emplace_back("rsm", reinterpret_cast<const char*>(root->ns->href));
  for (const xmlNs* ns = root != nullptr ? root->nsDef : nullptr; ns != nullptr; ns = ns->next) {
    const std::string href = reinterpret_cast<const char*>(ns->href);
    if (href.find("ReusableAggregateBusinessInformationEntity") != std::string::npos)
      namespaces.emplace_back("ram", href);
  }
  xmlFreeDoc(doc);
  return namespaces;
}

struct PdfSampleFigures {
  std::string id;
  double grand_total = 0;
  int lines = 0;
};

PdfSampleFigures pdfsample_figures(const std::string& bytes, bool zugferd1) {
  vx::test::NsXPathReader x(bytes, pdfsample_root_namespaces(bytes));
  EXPECT_TRUE(x.ok());
  const std::string root = zugferd1 ? "/rsm:CrossIndustryDocument" : "/rsm:CrossIndustryInvoice";
  const std::string tx = root + (zugferd1 ? "/rsm:SpecifiedSupplyChainTradeTransaction" : "/rsm:SupplyChainTradeTransaction");
  const std::string sums = tx + (zugferd1 ? "/ram:ApplicableSupplyChainTradeSettlement/"
                                            "ram:SpecifiedTradeSettlementMonetarySummation"
                                          : "/ram:ApplicableHeaderTradeSettlement/"
                                            "ram:SpecifiedTradeSettlementHeaderMonetarySummation");
  PdfSampleFigures f;
  f.id = x.text(root + (zugferd1 ? "/rsm:HeaderExchangedDocument/ram:ID" : "/rsm:ExchangedDocument/ram:ID"));
  f.grand_total = x.number("(" + sums + "/ram:GrandTotalAmount)[1]");
  f.lines = x.count(tx + "/ram:IncludedSupplyChainTradeLineItem");
  return f;
}

TEST_F(PdfInvoiceSamples, EachPdfGetsTheMarshallerOfTheInvoiceItEmbeds) {
  struct Case {
    const char* file;
    const char16_t* embedded;  // null: no marshaller
    bool zugferd1;
  };
  const Case cases[] = {
      {"validV1WithAdditionalData.pdf", u"ZUGFeRD-invoice.xml", true},
      // A CII invoice (ZUGFeRD 2) under the ZUGFeRD name in lower case.
      {"ZTESTZUGFERD_1_INVDSS_012015738820PDF-1.pdf", u"ZUGFeRD-invoice.xml", false},
      {"EN16931_Einfach.pdf", u"factur-x.xml", false},
      {"zugferd_2p1_EXTENDED_PDFA-3A.pdf", u"factur-x.xml", false},
      {"Facture_F20180027.pdf", u"factur-x.xml", false},
      {"validXRechnung.pdf", u"factur-x.xml", false},
      // No PDF/A, but a PDF that loads and embeds a CII invoice.
      {"invalidPDF.pdf", u"factur-x.xml", false},
      // Damaged; once repaired it holds no embedded file.
      {"corruptedV2PDF.pdf", nullptr, false},
  };
  const std::string out = folder("out");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::u16string path = u16("testdata/einvoice/pdf/" + std::string(c.file));
    TvxEINVOICEDocument document;
    std::unique_ptr<TvxEINVOICEMarshaller> marshaller;
    EXPECT_NO_THROW(marshaller = TvxEINVOICE_MashallerFactory::GetInstanceByPath(path, &document, false, nullptr));
    EXPECT_TRUE(temp_files().empty()) << "the detection left a file behind";
    if (c.embedded == nullptr) {
      EXPECT_EQ(marshaller, nullptr);
      continue;
    }
    ASSERT_NE(marshaller, nullptr);
    EXPECT_TRUE(c.zugferd1 ? typeid(*marshaller) == typeid(TvxZUGFerdDocumentMashaller)
                           : typeid(*marshaller) == typeid(TvxZUGFerdDocumentMashallerV2))
        << typeid(*marshaller).name();
    EXPECT_EQ(document.filePath, path);

    // Read the embedded XML as a script's load does.
    const std::u16string xml_path = u16(out) + u"invoice.xml";
    ASSERT_TRUE(TvxXMPPartWriterPDF_GDP::DrevaEmbededFileByNameWithWriter(path, c.embedded, xml_path));
    std::string bytes;
    ASSERT_TRUE(vx::read_whole_file(u8(xml_path), bytes).ok());
    const PdfSampleFigures expected = pdfsample_figures(bytes, c.zugferd1);
    EXPECT_FALSE(expected.id.empty());
    EXPECT_GT(expected.lines, 0);
    marshaller->SetLookALikePath(u16(folder(std::string("files-") + c.file)));
    vx::XmlDocument xml;
    std::string error;
    ASSERT_TRUE(vx::load_einvoice_xml_file(xml, xml_path, error)) << error;
    EXPECT_EQ(marshaller->XmlToDocument(xml), 0);
    EXPECT_EQ(u8(document.documentId), expected.id);
    EXPECT_DOUBLE_EQ(document.monetarySum->grandTotalAmount, expected.grand_total);
    EXPECT_EQ(document.lineItems.Count(), expected.lines);
  }
}

}  // namespace
