/*
 * Checks the totals logic of the e-invoice document and several small queries on the document and
 * its parts. A table drives the completion of missing totals, with each case running on a new
 * document. The other tests cover tax sums, removal of empty tax entries, the document type text,
 * the payment due date and the reference checks of orders, delivery notes and shipping addresses.
 */
#include <gtest/gtest.h>

#include "einvoice/model_document.h"
#include "einvoice/model_lists.h"

namespace {

struct TotalsCase {
  const char* what;
  // Zero means that the total is missing and may be completed.
  double line, charge, basis, taxTotal, grand;
  bool withTaxEntry;  // one entry: basis 100, tax 19
  double expectBasis, expectTax, expectGrand;
  bool expectResult;
};

TEST(EInvoiceTotals, CompletionAndPlausibility) {
  const TotalsCase cases[] = {
      {"basis from the tax entries", 100, 0, 0, 19, 119, true, 100, 19, 119, true},
      {"basis from grand minus tax, no tax entry", 100, 0, 0, 19, 119, false, 100, 19, 119, false},
      {"exact comparison of 0.1 + 0.2", 0.1, 0.2, 0.3, 0, 0.3, false, 0.3, 0, 0.3, false},
      {"basis from line plus charge, tax and grand from the entry", 100, 5, 0, 0, 0, false, 105, 0, 0, false},
      {"tax from grand minus basis", 100, 0, 100, 0, 119, false, 100, 19, 119, false},
      {"grand from basis plus tax", 100, 0, 100, 19, 0, true, 100, 19, 119, true},
  };
  for (const TotalsCase& c : cases) {
    SCOPED_TRACE(c.what);
    TvxEINVOICEDocument doc;
    // The argument order of addMonetarySums differs from the order of the table columns: charge,
    // grand, line, basis, tax after the allowance.
    doc.addMonetarySums(0, c.charge, c.grand, c.line, c.basis, c.taxTotal);
    if (c.withTaxEntry) doc.addTax(19, u"S", u"VAT", 100, 19);
    EXPECT_EQ(doc.testMonetaryPlausibility(), c.expectResult);
    EXPECT_EQ(doc.monetarySum->taxBasisTotalAmount, c.expectBasis);
    EXPECT_EQ(doc.monetarySum->taxTotalAmount, c.expectTax);
    EXPECT_EQ(doc.monetarySum->grandTotalAmount, c.expectGrand);
  }
}

TEST(EInvoiceTotals, TaxSumsAndRemovalOfEmptyEntries) {
  TvxEINVOICEDocument doc;
  // The start values of 1 show that the sums are reset even when there are no tax entries.
  double bases = 1, amounts = 1;
  EXPECT_FALSE(doc.getTaxSummaries(bases, amounts));
  EXPECT_EQ(bases, 0);
  EXPECT_EQ(amounts, 0);
  doc.addTax(0, u"Z", u"VAT", 0, 0);
  doc.addTax(19, u"S", u"VAT", 100, 19);
  doc.addTax(0, u"E", u"VAT", 0, 0);
  doc.addTax(0, u"E", u"VAT", 40, 0);
  EXPECT_TRUE(doc.getTaxSummaries(bases, amounts));
  // The four bases 0, 100, 0 and 40 add up to 140.
  EXPECT_EQ(bases, 140);
  EXPECT_EQ(amounts, 19);
  EXPECT_TRUE(doc.makeSelfTest());
  ASSERT_EQ(doc.tax.Count(), 2);
  // Entries "0" and "2" were empty in both amounts and are gone; the others are not renumbered.
  EXPECT_EQ(doc.tax.Strings(0), u"1");
  EXPECT_EQ(doc.tax.Strings(1), u"3");

  TvxEINVOICEMonetarySummation sums;
  sums.chargeTotalAmount = 3;
  sums.checkInitailChargeAndAllowaTotalAmounts();
  // The flag records whether the total was zero at the time of the check: the charge of 3 clears
  // it, while the untouched allowance total sets its own.
  EXPECT_FALSE(sums.initialChargeTotalIsEmpty);
  EXPECT_TRUE(sums.initialAllowaTotalIsEmpty);
}

TEST(EInvoiceTexts, DocumentTypeText) {
  const struct {
    const char16_t* code;
    const char16_t* text;
  } cases[] = {
      {u"", u"RECHNUNG / INVOICE"},
      {u" 326 ", u"Invoice/Rechnung"},
      {u"384", u"Credit note/Gutschrift"},
      {u"ro", u"Rechnung ohne Bestellbezug / Invoice without order reference"},
      {u" rm ", u"Rechnung mit Bestellbezug / Invoice with order reference"},
      {u"Go", u"Gutschrift ohne Bestellbezug / Credit note without order reference"},
      {u"GM", u"Gutschrift mit Bestellbezug / Credit note with order reference"},
      {u"999", u"RECHNUNG / INVOICE"},
  };
  for (const auto& c : cases) {
    TvxEINVOICEDocument doc;
    doc.typeCode = c.code;
    EXPECT_EQ(doc.getDocumentTypeFromAllPossibleFields(), c.text);
  }
}

TEST(EInvoiceTexts, PaymentDueDateSkipsDiscounts) {
  TvxEINVOICEDocument doc;
  EXPECT_EQ(doc.getPaymentDueDate(), 0);
  doc.addTermsOfConditions(u"", 45010);
  // Turns the first term into a discount of 2 percent, so its date 45010 must be passed over.
  vx::entry_at<TvxEINVOICETermsOfPayment>(doc.termsOfPaym, 0)->calcPercent = 2;
  doc.addTermsOfConditions(u"net 30", 45030);  // a new term: calcPercent -1
  doc.addTermsOfConditions(u"", 45060);
  // The third term has no discount either, but the first match wins, hence 45030 and not 45060.
  EXPECT_EQ(doc.getPaymentDueDate(), 45030);
}

TEST(EInvoiceTexts, OrderReferences) {
  TvxEINVOICEDocument doc;
  EXPECT_FALSE(doc.isOrderBased());
  doc.addLineItem(u"a", u"C62", 1);
  // A blank order number must not make the invoice order based.
  vx::entry_at<TvxEINVOICELineItem>(doc.lineItems, 0)->orderId = u"  ";
  EXPECT_FALSE(doc.isOrderBased());
  vx::entry_at<TvxEINVOICELineItem>(doc.lineItems, 0)->orderId = u"PO-1";
  EXPECT_TRUE(doc.isOrderBased());

  TvxEINVOICEOrder order;
  order.LineOrderPosRef.Put(u"7", u"20");
  // getOrderPos takes a number, which must match the text key "7"; an unknown line gives an empty
  // text and no error.
  EXPECT_EQ(order.getOrderPos(7), u"20");
  EXPECT_EQ(order.getOrderPos(8), u"");
  EXPECT_TRUE(order.isReferingTo(u"7"));
  TvxEINVOICEDeliveryNote note;
  note.LineReference.Add(u"L-a");
  // Line references are compared without regard to letter case.
  EXPECT_TRUE(note.isReferingTo(u"l-A"));
  EXPECT_FALSE(note.isReferingTo(u"L-b"));

  TvxEINVOICEShippingAddress ship;
  EXPECT_FALSE(ship.filled());
  // A blank city does not make the address filled, while a global ID alone is enough.
  ship.city = u" ";
  EXPECT_FALSE(ship.filled());
  ship.globalID = u"4000001000005";
  EXPECT_TRUE(ship.filled());
}

}  // namespace
