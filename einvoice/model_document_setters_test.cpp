/*
 * Exercises the calls that fill an e-invoice from named fields: the document's setters for list
 * entries and the line item's fill by name. A setter takes the key of a list entry, a field name,
 * a value and a flag that lets it create a missing entry. The tests mostly create an entry first,
 * then address it again with the flag off and read the result back through the list. Two helpers
 * support this, one showing a list's keys and one recognising the not-found exception.
 */
#include <gtest/gtest.h>

#include <functional>

#include "einvoice/model_document.h"
#include "einvoice/model_lists.h"
#include "platform/rtl/exception.h"
#include "platform/variant/variant.h"

namespace {

// Keys of a list in position order, joined by ",".
std::u16string keys_of(const TvxObjectHashList& list) {
  std::u16string keys;
  for (int32_t i = 0; i < list.Count(); ++i) keys += (i ? u"," : u"") + list.Strings(i);
  return keys;
}

// False covers both a call that returns normally and an Exception with another message. An
// exception that does not derive from Exception passes through and fails the test.
bool throws_not_found(const std::function<void()>& call) {
  try {
    call();
  } catch (const Exception& e) {
    return e.Message() == u"element not found exception...";
  }
  return false;
}

TEST(EInvoiceFieldSetters, OrderIsCreatedThenAddressedByIndex) {
  TvxEINVOICEDocument doc;
  EXPECT_TRUE(doc.setOrderField(0, u"h_ordernumber", Variant(u"PO-4711"), true));
  ASSERT_EQ(keys_of(doc.orders), u"0");
  // entry_at takes a position, while the setter's first argument is a key. The pointer serves for
  // the later checks too, because the next call must change this same entry and not replace it.
  auto* order = vx::entry_at<TvxEINVOICEOrder>(doc.orders, 0);
  EXPECT_EQ(order->id, u"PO-4711");
  EXPECT_TRUE(doc.setOrderField(0, u"H_ORDERDATE1", Variant::FromDate(45123), false));
  EXPECT_EQ(order->issueDate, 45123);
  // The number at the end matters for this name: the call with 1 was accepted above, even in
  // capitals, while 2 selects no field and gives false.
  EXPECT_FALSE(doc.setOrderField(0, u"h_orderdate2", Variant::FromDate(1), false));

  // Key 1 does not exist and the flag is off, so the setter must raise and leave the list as it
  // was. The bank setter below follows the same rule on an empty list.
  EXPECT_TRUE(throws_not_found([&] { doc.setOrderField(1, u"h_ordernumber", Variant(u"x"), false); }));
  EXPECT_EQ(keys_of(doc.orders), u"0");
  EXPECT_TRUE(throws_not_found([&] { doc.setBankField(0, u"h_creditoriban", Variant(u"DE"), false); }));
  EXPECT_EQ(doc.seller->bankDatas.Count(), 0);
}

// The count test alone lets countId 0 through on a list holding only "2";
// the setter must not take the missing entry.
TEST(EInvoiceFieldSetters, GapInTheKeysIsNotFound) {
  TvxEINVOICEDocument doc;
  // With the flag on, the entry is stored under the requested key even though the list was empty:
  // key "2" at position 0.
  EXPECT_TRUE(doc.setTaxField(2, u"h_taxrate1", Variant(19), true));
  ASSERT_EQ(keys_of(doc.tax), u"2");
  EXPECT_EQ(vx::entry_at<TvxEINVOICETax>(doc.tax, 0)->applicablePercent, 19);
  // Were 0 taken as a position, this call would find the entry with key "2" and overwrite 19 with
  // 7. The checks below rule that out.
  EXPECT_TRUE(throws_not_found([&] { doc.setTaxField(0, u"h_taxrate1", Variant(7), false); }));
  EXPECT_EQ(keys_of(doc.tax), u"2");
  EXPECT_EQ(vx::entry_at<TvxEINVOICETax>(doc.tax, 0)->applicablePercent, 19);
}

TEST(EInvoiceFieldSetters, TaxNamesWithAnySuffixSetTheirField) {
  TvxEINVOICEDocument doc;
  // The comma in the text has to be read as a decimal sign, so "100,5" is stored as 100.5.
  EXPECT_TRUE(doc.setTaxField(0, u"H_TaxBasisAmount3", Variant(u"100,5"), true));
  EXPECT_TRUE(doc.setTaxField(0, u"h_taxamount2", Variant(19.5), false));
  EXPECT_TRUE(doc.setTaxField(0, u"h_taxtypecode1", Variant(u"VAT"), false));
  EXPECT_TRUE(doc.setTaxField(0, u"h_taxexemptionreasoncode1", Variant(u"VATEX-EU-G"), false));
  EXPECT_TRUE(doc.setTaxField(0, u"h_taxcategorycode1", Variant(u"S"), false));
  EXPECT_TRUE(doc.setTaxField(0, u"h_mwskz1", Variant(u"V1"), false));
  EXPECT_TRUE(doc.setTaxField(0, u"h_taxstamp1", Variant(1), false));
  EXPECT_TRUE(doc.setTaxField(0, u"h_taxcodetext1", Variant(u"standard"), false));
  // Unlike the names above, this one selects nothing, so the result is false although the entry
  // exists.
  EXPECT_FALSE(doc.setTaxField(0, u"h_taxrate4", Variant(7), false));
  auto* entry = vx::entry_at<TvxEINVOICETax>(doc.tax, 0);
  EXPECT_EQ(entry->basisAmount, 100.5);
  EXPECT_EQ(entry->calculatedAmount, 19.5);
  EXPECT_EQ(entry->typeCode, u"VAT");
  EXPECT_EQ(entry->exemptionReason, u"VATEX-EU-G");
  EXPECT_EQ(entry->category, u"S");
  EXPECT_EQ(entry->mwskz, u"V1");
  EXPECT_TRUE(entry->taxStamp);
  EXPECT_EQ(entry->taxDescription, u"standard");

  // A name that selects nothing leaves the created entry in place.
  EXPECT_FALSE(doc.setBankField(0, u"h_creditor", Variant(u"x"), true));
  EXPECT_EQ(doc.seller->bankDatas.Count(), 1);
  // The flag is off, so success here proves that the entry created by the failed call is found and
  // filled.
  EXPECT_TRUE(doc.setBankField(0, u"h_creditorproperitarybankid", Variant(u"4711"), false));
  EXPECT_EQ(vx::entry_at<TvxEINVOICESellerBank>(doc.seller->bankDatas, 0)->proprietaryID, u"4711");
}

TEST(EInvoiceFieldSetters, PrefixNamedListsTestTheNameFirst) {
  TvxEINVOICEDocument doc;
  // The flag is on in these three calls, yet no entry may appear. These setters reject an unknown
  // name before they touch the list, whereas the bank setter creates its entry first.
  EXPECT_FALSE(doc.setDeliveryNote(0, u"h_note", Variant(u"x"), true));
  EXPECT_FALSE(doc.setTermsOfConditions(0, u"h_terms", Variant(u"x"), true));
  EXPECT_FALSE(doc.setDespatchAdvice(0, u"h_despatch", Variant(u"x"), true));
  EXPECT_EQ(doc.deliveryNotes.Count() + doc.termsOfPaym.Count() + doc.despatchAdvices.Count(), 0);

  EXPECT_TRUE(doc.setDeliveryNote(0, u"h_deliverynotedate1", Variant::FromDate(45001), true));
  auto* note = vx::entry_at<TvxEINVOICEDeliveryNote>(doc.deliveryNotes, 0);
  EXPECT_EQ(note->issueDate, 45001);
  // Only the date was given, so the number stays empty until its own call, which in turn must not
  // disturb the date.
  EXPECT_EQ(note->id, u"");
  EXPECT_TRUE(doc.setDeliveryNote(0, u"h_deliverynotenumber1", Variant(u"DN-7"), false));
  EXPECT_EQ(note->id, u"DN-7");
  EXPECT_EQ(note->issueDate, 45001);

  // The leading blank and the capitals in the name must not prevent a match.
  EXPECT_TRUE(doc.setTermsOfConditions(0, u" H_TermsOfPayment1", Variant(u"#SKONTO#TAGE=14#PROZENT=2#"), true));
  auto* term = vx::entry_at<TvxEINVOICETermsOfPayment>(doc.termsOfPaym, 0);
  EXPECT_EQ(term->desc(), u"#SKONTO#TAGE=14#PROZENT=2#");
  // The text names 14 days, but this setter only stores it: days keeps the -1 of a new term.
  EXPECT_EQ(term->days, -1);
  // This name also begins with h_termsofpayment, so it must be told apart from the description
  // field and reach the date.
  EXPECT_TRUE(doc.setTermsOfConditions(0, u"h_termsofpaymentduedate1", Variant::FromDate(45030), false));
  EXPECT_EQ(term->issueDate, 45030);

  EXPECT_TRUE(doc.setDespatchAdvice(3, u"h_despatchadviceno1", Variant(u"DA-1"), true));
  // The flag is on again, but key 3 exists by now. The call must reuse that entry, which is why a
  // single key remains and both values end up in one object.
  EXPECT_TRUE(doc.setDespatchAdvice(3, u"h_despatchadvicedate", Variant::FromDate(45002), true));
  ASSERT_EQ(keys_of(doc.despatchAdvices), u"3");
  auto* advice = vx::entry_at<TvxEINVOICEDespatchAdvice>(doc.despatchAdvices, 0);
  EXPECT_EQ(advice->id, u"DA-1");
  EXPECT_EQ(advice->issueDate, 45002);
}

TEST(EInvoiceFieldSetters, DateThatDoesNotConvertRaises) {
  TvxEINVOICEDocument doc;
  doc.setOrderField(0, u"h_ordernumber", Variant(u"PO"), true);
  // The conversion has to fail before anything is assigned, so the entry made above keeps its date
  // of 0.
  EXPECT_THROW(doc.setOrderField(0, u"h_orderdate1", Variant(u"no date"), false), EVariantTypeCastError);
  EXPECT_EQ(vx::entry_at<TvxEINVOICEOrder>(doc.orders, 0)->issueDate, 0);
}

TEST(EInvoiceLineFill, AllowanceFieldsMergeIntoOneEntry) {
  TvxEINVOICELineItem line;
  // Number 1 in the name becomes 0 in the key and a discount has type -1, so these three calls
  // meet in the entry "0_-1".
  EXPECT_TRUE(line.fillFieldByName(u"P_DISCOUNT1", Variant(5), 0));
  EXPECT_TRUE(line.fillFieldByName(u"p_discountrate1", Variant(2), 0));
  EXPECT_TRUE(line.fillFieldByName(u"p_discountreason1", Variant(u"early payment"), 0));
  ASSERT_EQ(keys_of(line.tradeAllowanceCharge), u"0_-1");
  auto* allowance = vx::entry_at<TvxEINVOICEItemTradeAllowanceCharge>(line.tradeAllowanceCharge, 0);
  EXPECT_EQ(allowance->typeId, -1);
  EXPECT_EQ(allowance->amount, 5);
  EXPECT_EQ(allowance->calculationPercent, 2);
  EXPECT_EQ(allowance->description, u"early payment");
  EXPECT_TRUE(allowance->IsObjectValid());

  // Zero and blank values leave what an earlier call set.
  line.fillFieldByName(u"p_discount1", Variant(0), 0);
  line.fillFieldByName(u"p_discountreason1", Variant(u"  "), 0);
  EXPECT_EQ(allowance->amount, 5);
  EXPECT_EQ(allowance->description, u"early payment");

  // Both names ending in 5 share the entry "4_1". Reason 2 opens "1_1" and discount rate 3 opens
  // "2_-1", so the keys follow the order of first use and not the numbers.
  line.fillFieldByName(u"p_extracharge5", Variant(7.5), 0);
  line.fillFieldByName(u"p_extrachargerate5", Variant(1), 0);
  line.fillFieldByName(u"p_extrachargereason2", Variant(u"freight"), 0);
  line.fillFieldByName(u"p_discountrate3", Variant(4), 0);
  EXPECT_EQ(keys_of(line.tradeAllowanceCharge), u"0_-1,4_1,1_1,2_-1");
  auto* charge = static_cast<TvxEINVOICEItemTradeAllowanceCharge*>(line.tradeAllowanceCharge.Get(u"4_1"));
  EXPECT_EQ(charge->typeId, 1);
  EXPECT_EQ(charge->amount, 7.5);
  EXPECT_EQ(charge->calculationPercent, 1);
  // The reason text went to "1_1", so this charge has an amount and a percentage but no
  // description, and it does not count as valid.
  EXPECT_FALSE(charge->IsObjectValid());
}

TEST(EInvoiceLineFill, NamesSelectTheirFields) {
  TvxEINVOICELineItem line;
  // The end date alone must not spill into the start or the delivery date, and it is not enough
  // for the period to be written; that takes the start date as well.
  EXPECT_TRUE(line.fillFieldByName(u"p_deliveryperiodend", Variant::FromDate(45100), 0));
  EXPECT_EQ(line.deliveryPeriodEnd, 45100);
  EXPECT_EQ(line.deliveryPeriodStart, 0);
  EXPECT_EQ(line.deliveryDate, 0);
  EXPECT_FALSE(line.writeDeliveryPeriode());
  line.fillFieldByName(u"p_deliveryperiodstart", Variant::FromDate(45090), 0);
  EXPECT_TRUE(line.writeDeliveryPeriode());

  line.fillFieldByName(u"p_number", Variant(10), 0);
  line.fillFieldByName(u"p_quantity", Variant(u"2,5"), 0);
  line.fillFieldByName(u"p_taxcategory", Variant(u"S"), 0);
  line.fillFieldByName(u"p_buyerarticlenumber", Variant(u"B-1"), 0);
  line.fillFieldByName(u"p_accountingid", Variant(u"4711"), 0);
  // An unknown name is ignored and still reported as true, so the result does not tell whether a
  // field was filled.
  EXPECT_TRUE(line.fillFieldByName(u"p_unknown", Variant(u"x"), 0));
  EXPECT_EQ(line.id, u"10");
  EXPECT_EQ(line.quantity, 2.5);
  EXPECT_EQ(line.taxCategory, u"S");
  EXPECT_EQ(line.buyerArticleId, u"B-1");
  // p_accountingid is a known name that fills nothing, so the value 4711 is dropped.
  EXPECT_EQ(line.accountingId, u"");
  EXPECT_EQ(line.tradeAllowanceCharge.Count(), 0);
}

}  // namespace
