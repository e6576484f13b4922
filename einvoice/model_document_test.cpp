/*
 * Checks how an e-invoice document is built, filled through its add operations and destroyed. A
 * new document already has its parts and empty owning lists, and each add operation tested for
 * keys names its entry after the list's count at that moment. Further tests cover how payment
 * terms treat their description text, how the totals are replaced as a whole, and that nested
 * objects are released together with the document.
 */
#include "einvoice/model_document.h"

#include <gtest/gtest.h>

#include <memory>

#include "einvoice/model_lists.h"

namespace {

TEST(EInvoiceDocument, NewDocumentHasPartsEmptyListsAndDefaults) {
  TvxEINVOICEDocument doc;
  EXPECT_NE(doc.seller, nullptr);
  EXPECT_NE(doc.buyer, nullptr);
  EXPECT_NE(doc.shippingAddress, nullptr);
  EXPECT_NE(doc.payment, nullptr);
  EXPECT_NE(doc.monetarySum, nullptr);
  EXPECT_NE(doc.contract, nullptr);
  EXPECT_NE(doc.taxExemption, nullptr);
  // The lists own their objects, so entries are freed with them. The last one belongs to the
  // seller part, which must therefore exist before the loop runs.
  for (TvxObjectHashList* list : {&doc.tax, &doc.orders, &doc.termsOfPaym, &doc.lineItems, &doc.deliveries,
                                  &doc.deliveryNotes, &doc.despatchAdvices, &doc.attachments,
                                  &doc.seller->bankDatas}) {
    EXPECT_EQ(list->Count(), 0);
    EXPECT_TRUE(list->OwnObjects());
  }
  EXPECT_FALSE(doc.IsIncommingInvoice);
  EXPECT_EQ(doc.documentType, ZUGFeRD);
  EXPECT_EQ(doc.xmlType, ZUGFeRD_v1);
}

TEST(EInvoiceDocument, AddOperationsKeyEntriesByCount) {
  TvxEINVOICEDocument doc;
  EXPECT_TRUE(doc.addTax(19, u"S", u"VAT", 100, 19));
  doc.addTax(7, u"S", u"VAT", 100, 7);
  doc.addTax(0, u"E", u"VAT", 50, 0);
  ASSERT_EQ(doc.tax.Count(), 3);
  // The key is the count before the entry was added, so three entries get "0", "1" and "2" and key
  // equals position while nothing is removed.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(doc.tax.Strings(i), vx::decimal_key(i));
  EXPECT_EQ(vx::entry_at<TvxEINVOICETax>(doc.tax, 1)->applicablePercent, 7);

  doc.addLineItem(u"a", u"C62", 1);
  doc.addLineItem(u"b", u"C62", 2);
  // The result is the index of the new item: two items exist already, so the third gets 2 and is
  // found below under key "2".
  EXPECT_EQ(doc.addLineItemEx(u"c", u"H87", u"EUR", 3, 4.5, 13.5), 2);
  auto* line = static_cast<TvxEINVOICELineItem*>(doc.lineItems.Get(u"2"));
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->name, u"c");
  EXPECT_EQ(line->unitId, u"H87");
  EXPECT_EQ(line->currency, u"EUR");
  EXPECT_EQ(line->quantity, 3);
  EXPECT_EQ(line->singlePrice, 4.5);
  EXPECT_EQ(line->lineTotalAmount, 13.5);

  // Zero and negative counts are accepted as a request for nothing: the result is true and the
  // list stays at three.
  EXPECT_TRUE(doc.addLineItems(0));
  EXPECT_TRUE(doc.addLineItems(-1));
  EXPECT_EQ(doc.lineItems.Count(), 3);
  EXPECT_TRUE(doc.addLineItems(2));
  // Two more items after three continue the numbering with "3" and "4".
  EXPECT_EQ(doc.lineItems.Strings(4), u"4");
}

TEST(EInvoiceDocument, TermsKeepTheirDescriptionOrExplicitValues) {
  TvxEINVOICETermsOfPayment fresh;
  // For days and percentage, -1 stands for "not set", which keeps it distinct from a real 0.
  EXPECT_EQ(fresh.days, -1);
  EXPECT_EQ(fresh.calcPercent, -1);
  EXPECT_EQ(fresh.typeId, 0);

  // Explicit values win over the text: 30 days and 0 percent are kept, not the 14 and 2 it names.
  // The text is stored with its outer blanks and is not split into multiValues.
  TvxEINVOICETermsOfPayment given(u" #SKONTO#TAGE=14#PROZENT=2# ", 45000, 30, 0);
  EXPECT_EQ(given.desc(), u" #SKONTO#TAGE=14#PROZENT=2# ");
  EXPECT_EQ(given.days, 30);
  EXPECT_EQ(given.calcPercent, 0);
  EXPECT_EQ(given.issueDate, 45000);
  EXPECT_EQ(given.multiValues().Count(), 0);

  TvxEINVOICEDocument doc;
  doc.addAdvTermsOfConditions(u"#SKONTO#TAGE=14#PROZENT=2#", 45010, 45000, 0, u"DAY", 12.5, 3, 14);
  auto* term = vx::entry_at<TvxEINVOICETermsOfPayment>(doc.termsOfPaym, 0);
  // The percentage argument 3 replaces the 2 named in the text.
  EXPECT_EQ(term->calcPercent, 3);
  EXPECT_EQ(term->days, 14);  // from the description; no argument overrides it
  EXPECT_EQ(term->typeId, 0);
  EXPECT_EQ(term->calcAmount, 12.5);
  EXPECT_EQ(term->baseDate, 45000);
  EXPECT_EQ(term->basisPeriodUnicode, u"DAY");
}

TEST(EInvoiceDocument, ProxyFilePathIsFilePath) {
  TvxEINVOICEDocument doc;
  // Path and proxy path are one value seen from two sides, so a write to either shows up in the
  // other.
  doc.SetProxyFilePath(u"/in/a.pdf");
  EXPECT_EQ(doc.filePath, u"/in/a.pdf");
  doc.filePath = u"/in/b.xml";
  EXPECT_EQ(doc.proxyFilePath(), u"/in/b.xml");
}

TEST(EInvoiceDocument, AddMonetarySumsReplacesTheSummation) {
  TvxEINVOICEDocument doc;
  // These values have no argument in addMonetarySums. Presetting them shows that the call starts
  // from a clean summation instead of merging into the old one.
  doc.monetarySum->prePaidAmount = 5;
  doc.monetarySum->duePayableAmount = 6;
  doc.monetarySum->initialChargeTotalIsEmpty = true;
  // The arguments run in the order allowance, charge, grand total, line total, tax basis, tax. Six
  // different numbers make a swapped pair visible.
  EXPECT_TRUE(doc.addMonetarySums(1, 2, 3, 4, 5, 6));
  const TvxEINVOICEMonetarySummation& sums = *doc.monetarySum;
  EXPECT_EQ(sums.allowanceTotalAmount, 1);
  EXPECT_EQ(sums.chargeTotalAmount, 2);
  EXPECT_EQ(sums.grandTotalAmount, 3);
  EXPECT_EQ(sums.lineTotalAmount, 4);
  EXPECT_EQ(sums.taxBasisTotalAmount, 5);
  EXPECT_EQ(sums.taxTotalAmount, 6);
  EXPECT_EQ(sums.prePaidAmount, 0);
  EXPECT_EQ(sums.duePayableAmount, 0);
  EXPECT_FALSE(sums.initialChargeTotalIsEmpty);
}

// Run under AddressSanitizer: every nested owner must free what it holds.
TEST(EInvoiceDocument, FreesEveryNestedPart) {
  auto doc = std::make_unique<TvxEINVOICEDocument>();
  doc->addLineItem(u"a", u"C62", 1);
  auto* line = vx::entry_at<TvxEINVOICELineItem>(doc->lineItems, 0);
  line->addTradeAllowanceCharge(0, -1, 2, 5, u"EUR", u"early");
  line->addTradeAllowanceCharge(1, 1, 0, 3, u"EUR", u"freight");
  doc->addSellerBank(u"BIC", u"BLZ", u"IBAN", u"Bank", u"");
  // The text holds two discount groups, 10 days at 3 percent and 30 days at 0 percent, which
  // become two nested entries that must be freed as well.
  doc->addTermsOfConditions(u"#SKONTO#TAGE=10#PROZENT=3#SKONTO#TAGE=30#PROZENT=0#", 0);
  doc->addOrder(u"PO-1", 45000);
  vx::entry_at<TvxEINVOICEOrder>(doc->orders, 0)->LineOrderPosRef.Put(u"1", u"10");
  doc->addDeliveryNote(u"DN-1", 45001);
  vx::entry_at<TvxEINVOICEDeliveryNote>(doc->deliveryNotes, 0)->LineReference.Add(u"1");
  doc->addattachment(u"a.pdf", u"", u"/tmp/a.pdf", u"application/pdf", u"916");
  doc->addDelivery(45002);
  doc->addDespatchAdvice(u"DA-1", 45003);
  EXPECT_EQ(vx::entry_at<TvxEINVOICETermsOfPayment>(doc->termsOfPaym, 0)->multiValues().Count(), 2);
  EXPECT_EQ(line->tradeAllowanceCharge.Count(), 2);
  // Destroys the document while the test still runs. The pointer in line dangles from here on, so
  // the checks that use it come before.
  doc.reset();
}

}  // namespace
