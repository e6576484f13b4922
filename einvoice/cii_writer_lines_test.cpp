// The CII writer of lines, references, settlement and totals.
#include <gtest/gtest.h>

#include <string>

#include "einvoice/cii_test_util.h"
#include "einvoice/cii_write_test_util.h"
#include "einvoice/model_lists.h"

namespace {

using vx::test::kAgreementX;
using vx::test::kDeliveryX;
using vx::test::kLineX;
using vx::test::kSettlementX;
using vx::test::write_cii;
using vx::test::XPathReader;

// Adds a line with fixed name, unit and quantity and returns the entry just added, so that each
// test sets only the fields it is about.
TvxEINVOICELineItem& add_line(TvxEINVOICEDocument& document) {
  document.addLineItem(u"Item", u"H87", 1);
  return *vx::entry_at<TvxEINVOICELineItem>(document.lineItems, document.lineItems.Count() - 1);
}

// XPath positions start at 1, while the ids the writer generates start at 0. The line at position
// 1 therefore carries id 0.
std::string line(int n, const std::string& rest) { return kLineX + "[" + std::to_string(n) + "]/" + rest; }

// Checks the written values and the model together, because the writer stores its defaults in the
// line entries.
TEST(CiiWriterLines, IdsPriceQuantityAndTotalsWithTheModelChanges) {
  TvxEINVOICEDocument document;
  // The ids are cleared so that the writer has to generate all three.
  for (int i = 0; i < 3; ++i) add_line(document).id = u"";
  TvxEINVOICELineItem& first = *vx::entry_at<TvxEINVOICELineItem>(document.lineItems, 0);
  first.singlePrice = 12.5;
  // ST is one of the two inputs, besides a blank unit, that the writer replaces with C62.
  first.unitId = u"ST";
  first.quantity = 3;
  first.lineTotalAmount = 37.5;
  first.orderPos = u"10";
  // The callback changes the type before the document is written; ZUGFeRD keeps the XRechnung
  // rules out of this test.
  XPathReader x(write_cii(document, [&](TvxCEFACTMashaller&) { document.documentType = ZUGFeRD; }));
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(x.text(line(i + 1, "ram:AssociatedDocumentLineDocument/ram:LineID")), std::to_string(i));
    EXPECT_EQ(vx::entry_at<TvxEINVOICELineItem>(document.lineItems, i)->id, vx::utf8_to_utf16(std::to_string(i)));
  }
  const std::string price = "ram:SpecifiedLineTradeAgreement/ram:NetPriceProductTradePrice/";
  // Prices and quantities have four fixed decimals, while the basis quantity uses the general form
  // and shows a plain 1.
  EXPECT_EQ(x.text(line(1, price + "ram:ChargeAmount")), "12.5000");
  EXPECT_EQ(x.text(line(1, price + "ram:BasisQuantity")), "1");
  EXPECT_EQ(x.text(line(1, price + "ram:BasisQuantity/@unitCode")), "C62");
  // The basis quantity, unit and currency were never set to these values above; they are the
  // defaults the writer left in the model.
  EXPECT_EQ(first.priceBasisQuantity, 1);
  EXPECT_EQ(first.unitId, u"C62");
  EXPECT_EQ(first.currency, u"EUR");
  EXPECT_EQ(x.text(line(1, "ram:SpecifiedLineTradeDelivery/ram:BilledQuantity")), "3.0000");
  EXPECT_EQ(x.text(line(1,
                        "ram:SpecifiedLineTradeSettlement/ram:SpecifiedTradeSettlementLineMonetarySummation/"
                        "ram:LineTotalAmount")),
            "37.5000");
  // The level was not set to extended: the order position appears because the line's id was
  // generated.
  EXPECT_EQ(x.text(line(1, "ram:SpecifiedLineTradeAgreement/ram:BuyerOrderReferencedDocument/ram:LineID")), "10");
  // No amount names a currency here, although the currency of the line was filled in the model.
  EXPECT_EQ(x.count(kLineX + "//@currencyID"), 0);
  EXPECT_EQ(x.text(line(1, "ram:SpecifiedTradeProduct/ram:Name")), "Item");
}

// The order line is referenced once a line id was generated; with all ids
// given only the extended level writes order data.
TEST(CiiWriterLines, OrderReferenceFollowsGeneratedIdsAndLevel) {
  // In each case the second line has its own id and an order position. The first row shows a
  // generated id on the first line affecting the second; the third shows that an order id alone is
  // not enough below the extended level.
  const struct {
    bool first_id_empty;
    const char16_t* level;
    bool order_id;
    int references;  // of the second line
  } cases[] = {
      {true, u"basic", false, 1},
      {false, u"basic", false, 0},
      {false, u"basic", true, 0},
      {false, u"extended", true, 1},
  };
  for (const auto& c : cases) {
    TvxEINVOICEDocument document;
    document.level = c.level;
    add_line(document).id = c.first_id_empty ? u"" : u"A";
    TvxEINVOICELineItem& second = add_line(document);
    second.id = u"B";
    second.orderPos = u"10";
    if (c.order_id) second.orderId = u"PO-1";
    XPathReader x(write_cii(document));
    // The path selects the second line only, so a reference written for the first one would not be
    // counted.
    EXPECT_EQ(x.count(line(2, "ram:SpecifiedLineTradeAgreement/ram:BuyerOrderReferencedDocument")), c.references)
        << c.first_id_empty << " " << c.order_id;
  }
}

TEST(CiiWriterLines, TaxCategoryAndRate) {
  // Each row gives the amounts and category put in, then the category and rate expected in the XML
  // and the rate left in the model. The first row derives its rate, 7.13 * 100 / 37.5, and is
  // written with 15 significant digits. The last two differ only in the document type: the same
  // rate of 19 with amount 0 is written for XRechnung alone.
  const struct {
    double tax_amount, trade_tax, total;
    const char16_t* category;
    bool xrechnung;
    const char* written_category;
    const char* rate;  // nullptr: no rate element
    // Differs from trade_tax only where the writer computes the rate. A rate of -1 is not zero, so
    // it is neither derived nor changed.
    double model_rate;
  } cases[] = {
      {7.13, 0, 37.5, u"", false, "S", "19.0133333333333", 7.13 * 100 / 37.5},
      {0, 0, 10, u"S", false, "Z", "0", 0},
      {0, 0, 10, u"E", false, "E", "0", 0},
      {5, -1, 10, u"", false, "S", nullptr, -1},
      {0, 19, 10, u"", false, "S", nullptr, 19},
      {0, 19, 10, u"", true, "S", "19", 19},
  };
  for (const auto& c : cases) {
    TvxEINVOICEDocument document;
    TvxEINVOICELineItem& item = add_line(document);
    item.taxAmount = c.tax_amount;
    item.tradeTax = c.trade_tax;
    item.lineTotalAmount = c.total;
    item.taxCategory = c.category;
    XPathReader x(write_cii(document, [&](TvxCEFACTMashaller&) {
      // Rows marked as XRechnung leave the type alone and still expect its rules, so the type must
      // already be XRechnung when the callback runs.
      if (!c.xrechnung) document.documentType = ZUGFeRD;
    }));
    const std::string tax = line(1, "ram:SpecifiedLineTradeSettlement/ram:ApplicableTradeTax/");
    SCOPED_TRACE(std::to_string(c.tax_amount) + " " + std::to_string(c.trade_tax));
    EXPECT_EQ(x.text(tax + "ram:TypeCode"), "VAT");
    EXPECT_EQ(x.text(tax + "ram:CategoryCode"), c.written_category);
    // The count separates a missing rate element from an empty one, which the text alone might not
    // show.
    EXPECT_EQ(x.count(tax + "ram:RateApplicablePercent"), c.rate ? 1 : 0);
    if (c.rate) {
      EXPECT_EQ(x.text(tax + "ram:RateApplicablePercent"), c.rate);
    }
    // The derived rate is a quotient of doubles, so it is compared with a tolerance of a few units
    // in the last place.
    EXPECT_DOUBLE_EQ(item.tradeTax, c.model_rate);
    EXPECT_EQ(x.count(tax + "ram:CalculatedAmount"), 0);  // not extended
  }
}

// Two lines share one document: the first has only a delivery date, the second only a note date, a
// ship-to id without a name and two allowances.
TEST(CiiWriterLines, DeliveryEventNoteReferenceAndAllowances) {
  TvxEINVOICEDocument document;
  document.level = u"extended";
  TvxEINVOICELineItem& dated = add_line(document);
  dated.deliveryDate = EncodeDate(2024, 3, 5);
  TvxEINVOICELineItem& noted = add_line(document);
  noted.deliveryNoteDate = EncodeDate(2024, 3, 6);
  // An id without a name can't give a ship-to party; the writer logs this instead, which is
  // checked below.
  noted.shipToId = u"S-1";
  noted.addTradeAllowanceCharge(1, 1, 0, 0, u"", u"");  // amount 0: skipped
  // A negative amount with an empty description, to show that the sign is kept and the default
  // reason is used.
  noted.addTradeAllowanceCharge(2, 2, 0, -5, u"EUR", u"");
  vx::test::DevLogRecorder log;
  // The log is attached in the callback because the marshaller is only reachable there. The
  // recorder is declared first, so it is alive during the write.
  XPathReader x(write_cii(document, [&](TvxCEFACTMashaller& m) { m.SetDevLog(log.log()); }));
  const std::string delivery = "ram:SpecifiedLineTradeDelivery/";
  EXPECT_EQ(x.text(line(1, delivery + "ram:ActualDeliverySupplyChainEvent/ram:OccurrenceDateTime/udt:DateTimeString")),
            "20240305");
  EXPECT_EQ(x.count(line(1, delivery + "ram:DeliveryNoteReferencedDocument")), 0);
  // One child is expected: the number and the item are blank, so the date stands alone in the
  // note.
  EXPECT_EQ(x.count(line(2, delivery + "ram:DeliveryNoteReferencedDocument/*")), 1);
  EXPECT_EQ(
      x.text(line(2, delivery + "ram:DeliveryNoteReferencedDocument/ram:FormattedIssueDateTime/a:DateTimeString")),
      "20240306");
  EXPECT_EQ(x.count(line(2, delivery + "ram:ShipToTradeParty")), 0);
  EXPECT_TRUE(
      log.has_line(u"ShipToId is not empty. ShipToName is a mandatory field, so 'shipTo section' cannot be written."));
  const std::string charge = "ram:SpecifiedLineTradeSettlement/ram:SpecifiedTradeAllowanceCharge";
  // Two entries were added and one is left after the zero amount is skipped. The assertion stops
  // the test here, since the checks below read this one element.
  ASSERT_EQ(x.count(line(2, charge)), 1);
  EXPECT_EQ(x.text(line(2, charge + "/ram:ChargeIndicator/udt:Indicator")), "false");
  EXPECT_EQ(x.text(line(2, charge + "/ram:ActualAmount")), "-5");
  // The entry names EUR, but without the marshaller's currency switch the attribute is not
  // written.
  EXPECT_EQ(x.count(line(2, charge + "/ram:ActualAmount/@currencyID")), 0);
  EXPECT_EQ(x.text(line(2, charge + "/ram:Reason")), "No reason aviable");
  EXPECT_TRUE(log.has_line(u"Surchage or discount has a amount with 0 but amounttag is mandatory > exit"));
}

// Runs the same document at two levels to show which references disappear below extended and which
// only lose their date.
TEST(CiiWriterSettlement, ReferencesFollowTheLevel) {
  for (bool extended : {false, true}) {
    TvxEINVOICEDocument document;
    document.level = extended ? u"extended" : u"comfort";
    document.deliveryTerms = u"FCA";
    document.addDespatchAdvice(u"DA-1", EncodeDate(2024, 1, 2));
    document.addDeliveryNote(u"DN-1", EncodeDate(2024, 1, 3));
    document.addOrder(u"PO-1", EncodeDate(2024, 1, 4));
    document.contract->id = u"C-1";
    document.contract->issueDate = EncodeDate(2024, 1, 5);
    XPathReader x(write_cii(document));
    SCOPED_TRACE(extended);
    // The expected count of everything that is tied to the extended level: 1 there, 0 at comfort.
    const int dated = extended ? 1 : 0;
    EXPECT_EQ(x.text(kDeliveryX + "/ram:DespatchAdviceReferencedDocument/ram:IssuerAssignedID"), "DA-1");
    EXPECT_EQ(x.count(kDeliveryX + "/ram:DespatchAdviceReferencedDocument/ram:FormattedIssueDateTime"), dated);
    // The whole delivery note depends on the level, whereas despatch advice, order and contract
    // keep their number at both levels and lose only the date.
    EXPECT_EQ(x.count(kDeliveryX + "/ram:DeliveryNoteReferencedDocument"), dated);
    EXPECT_EQ(x.count(kAgreementX + "/ram:ApplicableTradeDeliveryTerms"), dated);
    EXPECT_EQ(x.text(kAgreementX + "/ram:BuyerOrderReferencedDocument/ram:IssuerAssignedID"), "PO-1");
    EXPECT_EQ(x.count(kAgreementX + "/ram:BuyerOrderReferencedDocument/ram:FormattedIssueDateTime"), dated);
    EXPECT_EQ(x.text(kAgreementX + "/ram:ContractReferencedDocument/ram:IssuerAssignedID"), "C-1");
    EXPECT_EQ(x.count(kAgreementX + "/ram:ContractReferencedDocument/ram:FormattedIssueDateTime"), dated);
  }
}

// Covers lists with entries that are written only in part or not at all: a delivery without a
// date, a bank with too little data and taxes with blank codes.
TEST(CiiWriterSettlement, DeliveriesBanksAndTaxBreakdown) {
  TvxEINVOICEDocument document;
  // The undated delivery comes first on purpose of the check below: one event is written for two
  // deliveries, and it is empty, so it belongs to the first entry and not to the dated one.
  document.addDelivery(0);
  document.addDelivery(EncodeDate(2024, 2, 2));
  document.addSellerBank(u"", u"", u"DE02120300000000202051", u"Acme", u"");
  // A BIC without an account is not written, so three banks give two payment means.
  document.addSellerBank(u"BYLADEM1001", u"", u"", u"Only BIC", u"");
  document.addSellerBank(u"BYLADEM1001", u"", u"", u"", u"12345");
  // Blank category and type with rate 0 become Z and VAT in the XML; the next row has a rate of 19
  // and becomes S.
  document.addTax(0, u"", u"", 100, 0);
  document.addTax(19, u"", u"", 100, 19);
  document.addTax(7.6, u"S", u"VAT", 100, 7.6);
  // The two tiny values lie on either side of 0.00001, where the general form changes: 0.00005
  // stays in fixed notation and 0.000001 is written as 1E-6.
  document.addTax(0.00005, u"S", u"VAT", 0.000001, 0.00005);
  vx::test::DevLogRecorder log;
  XPathReader x(write_cii(document, [&](TvxCEFACTMashaller& m) { m.SetDevLog(log.log()); }));
  EXPECT_EQ(x.count(kDeliveryX + "/ram:ActualDeliverySupplyChainEvent"), 1);
  EXPECT_EQ(x.count(kDeliveryX + "/ram:ActualDeliverySupplyChainEvent/*"), 0);
  EXPECT_TRUE(
      log.has_line(u"CEFACT standard didn't accept more then one delivery reference in header but count is : 2"));
  const std::string means = kSettlementX + "/ram:SpecifiedTradeSettlementPaymentMeans";
  ASSERT_EQ(x.count(means), 2);
  // The first child is compared by position, so the test also holds the code at the front of the
  // element.
  EXPECT_EQ(x.text(means + "[1]/*[1]"), "58");
  EXPECT_EQ(x.text(means + "[1]/ram:PayeePartyCreditorFinancialAccount/ram:IBANID"), "DE02120300000000202051");
  EXPECT_EQ(x.text(means + "[2]/*[1]"), "58");
  EXPECT_EQ(x.text(means + "[2]/ram:PayeePartyCreditorFinancialAccount/ram:ProprietaryID"), "12345");
  EXPECT_EQ(x.text(means + "[2]/ram:PayeeSpecifiedCreditorFinancialInstitution/ram:BICID"), "BYLADEM1001");
  const std::string tax = kSettlementX + "/ram:ApplicableTradeTax";
  // The columns are category, rate, calculated amount and basis amount, in the order of the taxes
  // added above.
  const char* expected[][4] = {{"Z", "0", "0", "100"},
                               {"S", "19", "19", "100"},
                               {"S", "7.6", "7.6", "100"},
                               {"S", "0.00005", "0.00005", "1E-6"}};
  for (int i = 0; i < 4; ++i) {
    const std::string entry = tax + "[" + std::to_string(i + 1) + "]/";
    EXPECT_EQ(x.text(entry + "ram:CategoryCode"), expected[i][0]) << i;
    EXPECT_EQ(x.text(entry + "ram:RateApplicablePercent"), expected[i][1]) << i;
    EXPECT_EQ(x.text(entry + "ram:CalculatedAmount"), expected[i][2]) << i;
    EXPECT_EQ(x.text(entry + "ram:BasisAmount"), expected[i][3]) << i;
    EXPECT_EQ(x.text(entry + "ram:TypeCode"), "VAT") << i;
  }
  // The header tax keeps its blank category in the model although Z was written, unlike a line
  // item, where the writer stores the category it chose.
  EXPECT_EQ(vx::entry_at<TvxEINVOICETax>(document.tax, 0)->category, u"");
}

// The tax total is derived as 119 - 100 = 19. The due amount is written as 119.00, the grand total
// with nothing prepaid, and the 5 set in the model does not appear.
TEST(CiiWriterSettlement, TotalsComputeTaxAndDueAmounts) {
  TvxEINVOICEDocument document;
  document.monetarySum->grandTotalAmount = 119;
  document.monetarySum->taxBasisTotalAmount = 100;
  document.monetarySum->duePayableAmount = 5;
  XPathReader x(write_cii(document));
  const std::string sums = kSettlementX + "/ram:SpecifiedTradeSettlementHeaderMonetarySummation/";
  EXPECT_EQ(x.text(sums + "ram:TaxTotalAmount"), "19.00");
  EXPECT_EQ(x.text(sums + "ram:TotalPrepaidAmount"), "0.00");
  EXPECT_EQ(x.text(sums + "ram:DuePayableAmount"), "119.00");
  // The tax total carries a currency here even though the test never switches currencies on.
  EXPECT_EQ(x.count(sums + "ram:TaxTotalAmount/@currencyID"), 1);
  EXPECT_EQ(x.count(sums + "*"), 8);
  // The computed tax total goes to the XML only; the model still holds 0.
  EXPECT_EQ(document.monetarySum->taxTotalAmount, 0);
}

// The third term has a date but no text. It adds nothing in either form: XRechnung joins A and B
// and takes the date of B, the other type writes one element each for A and B.
TEST(CiiWriterSettlement, PaymentTermsInOneElementForXRechnung) {
  for (bool xrechnung : {true, false}) {
    TvxEINVOICEDocument document;
    document.addTermsOfConditions(u"A", EncodeDate(2024, 6, 10));
    document.addTermsOfConditions(u"B", EncodeDate(2024, 6, 30));
    document.addTermsOfConditions(u"", EncodeDate(2024, 7, 30));
    // The bytes are kept in a variable because the line ends have to be checked before a parser
    // changes them.
    const std::string bytes = write_cii(document, [&](TvxCEFACTMashaller&) {
      if (!xrechnung) document.documentType = ZUGFeRD;
    });
    XPathReader x(bytes);
    const std::string terms = kSettlementX + "/ram:SpecifiedTradePaymentTerms";
    SCOPED_TRACE(xrechnung);
    // An assertion, because the paths below rely on this count to pick the right element.
    ASSERT_EQ(x.count(terms), xrechnung ? 1 : 2);
    if (xrechnung) {
      // A parser turns the line ends into LF: the saved bytes show them.
      EXPECT_NE(bytes.find("<ram:Description>A\r\nB\r\n</ram:Description>"), std::string::npos);
      // The due date is that of the last term with a text, 30 June, not the later 30 July of the
      // blank one.
      EXPECT_EQ(x.text(terms + "/ram:DueDateDateTime/udt:DateTimeString"), "20240630");
    } else {
      EXPECT_EQ(x.text(terms + "[2]/ram:Description"), "B");
    }
  }
}

}  // namespace
