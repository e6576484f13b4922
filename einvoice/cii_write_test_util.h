// Test support of the CII writer tests: a model written by a fresh CII
// marshaller onto its own template and saved, and the independent XPath
// reading of the result. Test-only.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "einvoice/cii_reader.h"
#include "einvoice/write_test_util.h"
#include "einvoice/xml_load.h"
#include "einvoice/xpath_test_util.h"

namespace vx::test {

// The saved bytes of document written with the marshaller's template;
// setup runs on the marshaller before the write (its constructor makes the
// document an XRechnung one: a setup may change that).
inline std::string write_cii(TvxEINVOICEDocument& document,
                             const std::function<void(TvxCEFACTMashaller&)>& setup = nullptr,
                             TStringList* attachments = nullptr) {
  return write_on_template<TvxCEFACTMashaller>(document, setup, attachments);
}

// Paths below the transaction, for the XPath reading of written bytes.
inline const std::string kTx = "/rsm:CrossIndustryInvoice/rsm:SupplyChainTradeTransaction";
inline const std::string kAgreementX = kTx + "/ram:ApplicableHeaderTradeAgreement";
inline const std::string kDeliveryX = kTx + "/ram:ApplicableHeaderTradeDelivery";
inline const std::string kSettlementX = kTx + "/ram:ApplicableHeaderTradeSettlement";
inline const std::string kLineX = kTx + "/ram:IncludedSupplyChainTradeLineItem";

}  // namespace vx::test
