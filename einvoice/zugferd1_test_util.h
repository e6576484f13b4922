// Test support of the ZUGFeRD 1.0 reader and writer tests: a small
// document around a body, its read through the pipeline, a model written
// onto the writer's template, and the independent XPath reading of
// ZUGFeRD 1.0 bytes. Test-only.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "einvoice/write_test_util.h"
#include "einvoice/xml_load.h"
#include "einvoice/xpath_ns_test_util.h"
#include "einvoice/zugferd1_marshaller.h"

namespace vx::test {

inline const std::string kZf1RsmNamespace = "urn:ferd:CrossIndustryDocument:invoice:1p0";
inline const std::string kZf1RamNamespace =
    "urn:un:unece:uncefact:data:standard:ReusableAggregateBusinessInformationEntity:12";
inline const std::string kZf1UdtNamespace = "urn:un:unece:uncefact:data:standard:UnqualifiedDataType:15";

// rsm:CrossIndustryDocument with the ZUGFeRD 1.0 declarations around body.
inline std::string zf1_document(const std::string& body, const std::string& root = "rsm:CrossIndustryDocument") {
  return "<" + root + " xmlns:rsm=\"" + kZf1RsmNamespace + "\" xmlns:ram=\"" + kZf1RamNamespace +
         "\" xmlns:udt=\"" + kZf1UdtNamespace + "\">" + body + "</" + root + ">";
}

// body inside rsm:SpecifiedSupplyChainTradeTransaction.
inline std::string zf1_transaction(const std::string& body) {
  return zf1_document("<rsm:SpecifiedSupplyChainTradeTransaction>" + body +
                      "</rsm:SpecifiedSupplyChainTradeTransaction>");
}

// A document read by a fresh ZUGFeRD 1.0 marshaller; result the
// pipeline's, xml the document read.
struct Zf1Read {
  TvxEINVOICEDocument document;
  XmlDocument xml;
  int32_t result = -1;
};

inline std::unique_ptr<Zf1Read> read_zf1(const std::string& xml) {
  auto read = std::make_unique<Zf1Read>();
  std::string error;
  EXPECT_TRUE(load_einvoice_xml(read->xml, xml, error)) << error;
  TvxZUGFerdDocumentMashaller marshaller(&read->document);
  read->result = marshaller.XmlToDocument(read->xml);
  return read;
}

// The saved bytes of document written by a fresh marshaller onto its
// template; setup runs on the marshaller before the write.
inline std::string write_zf1(TvxEINVOICEDocument& document,
                             const std::function<void(TvxZUGFerdDocumentMashaller&)>& setup = nullptr) {
  return write_on_template<TvxZUGFerdDocumentMashaller>(document, setup);
}

// The independent reading of ZUGFeRD 1.0 bytes, prefixes rsm, ram and udt.
class Zf1XPathReader : public NsXPathReader {
 public:
  explicit Zf1XPathReader(const std::string& bytes, const std::string& rsm = kZf1RsmNamespace)
      : NsXPathReader(bytes, {{"rsm", rsm}, {"ram", kZf1RamNamespace}, {"udt", kZf1UdtNamespace}}) {}
};

// Paths below the transaction, for the XPath reading of written bytes.
inline const std::string kZf1Tx = "/rsm:CrossIndustryDocument/rsm:SpecifiedSupplyChainTradeTransaction";
inline const std::string kZf1AgreementX = kZf1Tx + "/ram:ApplicableSupplyChainTradeAgreement";
inline const std::string kZf1DeliveryX = kZf1Tx + "/ram:ApplicableSupplyChainTradeDelivery";
inline const std::string kZf1SettlementX = kZf1Tx + "/ram:ApplicableSupplyChainTradeSettlement";
inline const std::string kZf1LineX = kZf1Tx + "/ram:IncludedSupplyChainTradeLineItem";

}  // namespace vx::test
