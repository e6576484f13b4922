// The proxy's properties and count operations: the list families and their
// selection rules, the attachments' and the allowances' index errors, a
// proxy without a document, indices across loads, and the kinds.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "einvoice/model_lists.h"
#include "einvoice/proxy_test_util.h"
#include "platform/classes/classes_errors.h"
#include "platform/text/text_convert.h"
#include "testing/utf16_test_util.h"

namespace {

using P = TvxEINVOICEDocumentProxy;
using vx::test::u8;

std::u16string proxyprop_number(double value) { return vx::utf8_to_utf16(std::to_string(static_cast<int>(value))); }

// A document with two or three entries in every list; line 0 has two
// allowances or charges, line 1 none.
TvxEINVOICEDocument* proxyprop_document() {
  // The unique_ptr holds the document while the lists are filled, so a throwing add frees it
  // instead of leaking it.
  auto d = std::make_unique<TvxEINVOICEDocument>();
  // The three banks differ in the name alone, so BankName is what tells the tests which entry an
  // index has reached.
  for (const char16_t* name : {u"B0", u"B1", u"B2"}) d->addSellerBank(u"BIC", u"BLZ", u"IBAN", name, u"ID");
  d->addTermsOfConditions(u"T0", 45000);
  d->addTermsOfConditions(u"T1", 45001);
  d->addOrder(u"O0", 45000);
  d->addOrder(u"O1", 45001);
  d->addDelivery(45010);
  d->addDelivery(45011);
  d->addDeliveryNote(u"N0", 0);
  d->addDeliveryNote(u"N1", 0);
  d->addDespatchAdvice(u"D0", 0);
  d->addDespatchAdvice(u"D1", 0);
  d->addTax(19, u"S", u"VAT0", 100, 19);
  d->addTax(7, u"S", u"VAT1", 100, 7);
  for (const char16_t* name : {u"L0", u"L1", u"L2"}) d->addLineItem(name, u"C62", 2);
  // line0 is borrowed from the list; the document keeps ownership. The order of the two adds
  // matters: index 0 is the discount and index 1 the freight that the allowance test selects.
  auto* line0 = vx::entry_at<TvxEINVOICELineItem>(d->lineItems, 0);
  line0->addTradeAllowanceCharge(1, -1, 0, 5, u"EUR", u"discount");
  line0->addTradeAllowanceCharge(1, 1, 0, 3, u"EUR", u"freight");
  d->addattachment(u"a.pdf", u"first", u"/tmp/a.pdf", u"application/pdf", u"916");
  d->addattachment(u"b.pdf", u"second", u"/tmp/b.pdf", u"application/pdf", u"916");
  // The result is a raw pointer that the caller must take over, which proxyprop_proxy does by
  // passing it straight to SetDocument.
  return d.release();
}

// A proxy that owns a new proxyprop_document.
std::unique_ptr<P> proxyprop_proxy() {
  auto proxy = std::make_unique<P>();
  // No ownership flag is set here because a new proxy already reports OwnObject as true.
  proxy->SetDocument(proxyprop_document());
  return proxy;
}

// One row of the table-driven list test. The member pointers name the proxy's count and index
// setter, while read and write reach one property of whichever entry the setter selected last.
struct Family {
  const char* name;
  int32_t (P::*count)() const;
  void (P::*select)(int32_t);
  std::function<std::u16string(const P&)> read;
  std::function<void(P&)> write;  // writes "X" (or 1 for a date)
  // The expected texts in list order. The whole vector is compared, so it fixes the number of
  // entries as well as their content.
  std::vector<std::u16string> entries;
};

// A row wired to the wrong list would show up in the test, because the texts of different lists
// never coincide: B0 can only come from the banks and L0 only from the lines. Deliveries have no
// text property here and are told apart by their day numbers.
std::vector<Family> proxyprop_families() {
  return {
      {"banks",
       &P::GetSellerBankCount,
       &P::SetBankIndex,
       [](const P& p) { return p.BankName(); },
       [](P& p) { p.SetBankName(u"X"); },
       {u"B0", u"B1", u"B2"}},
      {"terms",
       &P::GetTermsOfPaymentCount,
       &P::SetPaymentTermsIndex,
       [](const P& p) { return p.PaymentTermsDesc(); },
       [](P& p) { p.SetPaymentTermsDesc(u"X"); },
       {u"T0", u"T1"}},
      {"orders",
       &P::GetOrderCount,
       &P::SetOrderIndex,
       [](const P& p) { return p.OrderId(); },
       [](P& p) { p.SetOrderId(u"X"); },
       {u"O0", u"O1"}},
      {"deliveries",
       &P::GetDeliveryCount,
       &P::SetDeliveryIndex,
       [](const P& p) { return proxyprop_number(p.DeliveryDate()); },
       [](P& p) { p.SetDeliveryDate(1); },
       {u"45010", u"45011"}},
      {"delivery notes",
       &P::GetDeliveryNoteCount,
       &P::SetDeliveryNoteIndex,
       [](const P& p) { return p.DeliveryNoteId(); },
       [](P& p) { p.SetDeliveryNoteId(u"X"); },
       {u"N0", u"N1"}},
      {"despatch advices",
       &P::GetDespatchAdviceCount,
       &P::SetDespatchAdviceIndex,
       [](const P& p) { return p.despatchAdviceNo(); },
       [](P& p) { p.SetDespatchAdviceNo(u"X"); },
       {u"D0", u"D1"}},
      {"taxes",
       &P::GetTaxCount,
       &P::SetTaxIndex,
       [](const P& p) { return p.TaxTypeCode(); },
       [](P& p) { p.SetTaxTypeCode(u"X"); },
       {u"VAT0", u"VAT1"}},
      {"lines",
       &P::GetLineItemCount,
       &P::SetLineIndex,
       [](const P& p) { return p.LineName(); },
       [](P& p) { p.SetLineName(u"X"); },
       {u"L0", u"L1", u"L2"}},
  };
}

// Each family gets its own proxy, so the writes of one row cannot disturb the next. The entries
// are read before and after the out-of-range writes, and both passes must give the same texts.
TEST(ProxyProperties, ListFamiliesReachEachEntryInOrderAndNothingBeyond) {
  for (const Family& f : proxyprop_families()) {
    SCOPED_TRACE(f.name);
    std::unique_ptr<P> proxy = proxyprop_proxy();
    // Walks the list the way a caller does, setting the index and then reading. It captures the
    // proxy by reference and leaves the index on the last entry, so the loop below has to select
    // its own position.
    const auto all = [&] {
      std::vector<std::u16string> seen;
      for (int32_t i = 0; i < (proxy.get()->*f.count)(); ++i) {
        (proxy.get()->*f.select)(i);
        seen.push_back(f.read(*proxy));
      }
      return seen;
    };
    EXPECT_EQ(all(), f.entries);
    const int32_t count = (proxy.get()->*f.count)();
    // One index below the list, the first one past its end and one far beyond; for the three banks
    // these are -1, 3 and 1000.
    for (const int32_t outside : {-1, count, 1000}) {
      SCOPED_TRACE(outside);
      (proxy.get()->*f.select)(outside);
      // The name is a char pointer, so it is compared with a std::string to compare the text and
      // not the addresses. Deliveries expect "0" because their absent date is the number 0 passed
      // through proxyprop_number.
      EXPECT_EQ(f.read(*proxy), f.name == std::string("deliveries") ? u"0" : u"");
      // This write must be dropped without an error. Its effect is checked after the loop, where
      // an "X" in one of the entries would mean that the index had been clamped or wrapped.
      f.write(*proxy);
    }
    EXPECT_EQ(all(), f.entries);
  }
}

TEST(ProxyProperties, NumbersOutsideTheListsReadZeroAndThePriceBasisOne) {
  std::unique_ptr<P> proxy = proxyprop_proxy();
  proxy->SetLineIndex(3);
  proxy->SetPaymentTermsIndex(-1);
  proxy->SetTaxIndex(2);
  EXPECT_EQ(proxy->LineQuantity(), 0);
  // A missing line gives 1 here, unlike the other numbers, which fall back to 0.
  EXPECT_EQ(proxy->LinePriceBasisQuantity(), 1);
  EXPECT_EQ(proxy->PaymentTermsTypeId(), 0);
  EXPECT_EQ(proxy->PaymentTermsDueDate(), 0);
  EXPECT_EQ(proxy->TaxBasisAmount(), 0);
  proxy->SetLineIndex(0);
  EXPECT_EQ(proxy->LineQuantity(), 2);
  EXPECT_EQ(proxy->LinePriceBasisQuantity(), 0);
}

TEST(ProxyProperties, AttachmentsTestOnlyTheUpperBound) {
  std::unique_ptr<P> proxy = proxyprop_proxy();
  proxy->SetAttachmentIndex(1);
  // AttachmentId and AttachmentName are two names for one value, so the test writes through one
  // and reads through the other, in both directions. The path must stay as it was.
  proxy->SetAttachmentId(u"renamed.pdf");
  EXPECT_EQ(proxy->AttachmentName(), u"renamed.pdf");
  proxy->SetAttachmentName(u"again.pdf");
  EXPECT_EQ(proxy->AttachmentId(), u"again.pdf");
  EXPECT_EQ(proxy->AttachmentPath(), u"/tmp/b.pdf");

  // The count is 2, so this index is one past the end: reads give an empty text and writes are
  // dropped.
  proxy->SetAttachmentIndex(proxy->GetAttachmentCount());
  EXPECT_EQ(proxy->AttachmentName(), u"");
  proxy->SetAttachmentDescription(u"ignored");
  // A negative index passes the upper-bound test and reaches the string list, which raises its
  // index error for reads and writes alike.
  proxy->SetAttachmentIndex(-1);
  EXPECT_THROW(proxy->AttachmentName(), EStringListError);
  EXPECT_THROW(proxy->SetAttachmentMimeType(u"text/plain"), EStringListError);
  // The write that threw must not have landed on the first attachment instead.
  EXPECT_EQ(vx::entry_at<TvxEINVOICEAttachment>(proxy->Document()->attachments, 0)->MimeType, u"application/pdf");
}

TEST(ProxyProperties, AllowancesTestOnlyTheUpperBoundOfTheLine) {
  std::unique_ptr<P> proxy = proxyprop_proxy();
  // The count takes the line as an argument and does not use LineIndex. A line without allowances
  // gives 0, whereas a line past the end gives -1, so callers can tell the two apart.
  EXPECT_EQ(proxy->GetAllowanceChargeCount(0), 2);
  EXPECT_EQ(proxy->GetAllowanceChargeCount(1), 0);
  EXPECT_EQ(proxy->GetAllowanceChargeCount(proxy->GetLineItemCount()), -1);
  EXPECT_THROW(proxy->GetAllowanceChargeCount(-1), EStringListError);

  proxy->SetLineIndex(0);
  proxy->SetAllowanceChargeIndex(1);
  EXPECT_EQ(proxy->AllChargeAmountDescription(), u"freight");
  EXPECT_EQ(proxy->AllChargeIndexTypeID(), 1);
  proxy->SetAllChargeAmountValue(4);
  EXPECT_EQ(proxy->AllChargeAmountValue(), 4);

  // The allowance index is still 1, but the missing line decides first, so reads are empty and the
  // write is dropped.
  proxy->SetLineIndex(proxy->GetLineItemCount());
  EXPECT_EQ(proxy->AllChargeAmountValue(), 0);
  EXPECT_EQ(proxy->AllChargeAmountCurrency(), u"");
  proxy->SetAllChargeAmountCurrency(u"ignored");
  proxy->SetLineIndex(-1);
  EXPECT_THROW(proxy->AllChargeAmountValue(), EStringListError);
  proxy->SetLineIndex(1);  // a line without allowances
  // Allowance index 0 equals the count of 0 and is still not caught: the upper bound is tested for
  // the line, not for the allowance within it, so the list raises its error.
  proxy->SetAllowanceChargeIndex(0);
  EXPECT_THROW(proxy->AllChargeAmountDescription(), EStringListError);
}

TEST(ProxyProperties, WithoutADocumentEverythingReadsEmptyAndWritesNothing) {
  P proxy;
  // With a document, index -1 makes the attachment and allowance getters throw. Setting it here
  // shows that the document is checked before the lists are touched.
  proxy.SetAttachmentIndex(-1);
  proxy.SetLineIndex(-1);
  EXPECT_EQ(proxy.Document(), nullptr);
  EXPECT_FALSE(proxy.IsDocumentCreated());
  EXPECT_TRUE(proxy.OwnObject());
  EXPECT_EQ(proxy.DocumentProxy(), &proxy);
  for (int32_t count : {proxy.GetDeliveryCount(), proxy.GetDeliveryNoteCount(), proxy.GetDespatchAdviceCount(),
                        proxy.GetOrderCount(), proxy.GetSellerBankCount(), proxy.GetTermsOfPaymentCount(),
                        proxy.GetTaxCount(), proxy.GetLineItemCount(), proxy.GetAttachmentCount()})
    EXPECT_EQ(count, 0);
  EXPECT_EQ(proxy.GetAllowanceChargeCount(0), -1);
  // The setters must neither throw nor create a document; the empty reads below show that nothing
  // was kept.
  proxy.SetDocumentID(u"x");
  proxy.SetSellerName(u"x");
  proxy.SetMonetarySumGrandTotalAmount(1);
  EXPECT_EQ(proxy.DocumentID(), u"");
  EXPECT_EQ(proxy.SellerName(), u"");
  EXPECT_EQ(proxy.AttachmentName(), u"");
  EXPECT_EQ(proxy.AllChargeAmountValue(), 0);
  EXPECT_EQ(proxy.MonetarySumGrandTotalAmount(), 0);
  EXPECT_EQ(proxy.IssueDate(), 0);
  EXPECT_EQ(proxy.LinePriceBasisQuantity(), 1);
  EXPECT_EQ(proxy.DocumentType(), 0);
  EXPECT_EQ(proxy.XMLFileType(), u"");
}

// The results are read from the model and not through the proxy's getters, since a getter and a
// setter sharing the same wrong field would agree with each other.
TEST(ProxyProperties, WritesReachTheirModelField) {
  std::unique_ptr<P> proxy = proxyprop_proxy();
  TvxEINVOICEDocument& d = *proxy->Document();
  proxy->SetSellerID(u"S-1");
  proxy->SetBuyerSchemeId(u"0088");
  proxy->SetDeliveryPeriodStart(45100);
  proxy->SetMonetarySumTaxBasisTotalAmount(80);
  // The indices used here are 2 and 1, never 0, so a setter that ignored its index would write the
  // first entry and fail the test.
  proxy->SetBankIndex(2);
  proxy->SetBankBLZ(u"37040044");
  proxy->SetLineIndex(1);
  proxy->SetLineUnit(u"HUR");
  proxy->SetPaymentTermsIndex(1);
  proxy->SetPaymentTermsBasisPeriodMeasureUnit(u"DAY");
  EXPECT_EQ(d.seller->id, u"S-1");
  EXPECT_EQ(d.buyer->schemeID, u"0088");
  EXPECT_EQ(d.payment->billingPeriodStart, 45100);
  EXPECT_EQ(d.monetarySum->taxBasisTotalAmount, 80);
  EXPECT_EQ(vx::entry_at<TvxEINVOICESellerBank>(d.seller->bankDatas, 2)->germanBankleitzahlID, u"37040044");
  EXPECT_EQ(vx::entry_at<TvxEINVOICELineItem>(d.lineItems, 1)->unitId, u"HUR");
  EXPECT_EQ(vx::entry_at<TvxEINVOICETermsOfPayment>(d.termsOfPaym, 1)->basisPeriodUnicode, u"DAY");
}

// The description goes through the term's parser; other texts are kept as
// they are.
TEST(ProxyProperties, PaymentTermsDescGoesThroughTheParser) {
  std::unique_ptr<P> proxy = proxyprop_proxy();
  // The outer blanks are trimmed, and the parser takes the percentage 2 from PROZENT and sets the
  // type to -1.
  proxy->SetPaymentTermsDesc(u"  #SKONTO#TAGE=14#PROZENT=2#  ");
  EXPECT_EQ(proxy->PaymentTermsDesc(), u"#SKONTO#TAGE=14#PROZENT=2#");
  EXPECT_EQ(proxy->PaymentTermsTypeId(), -1);
  EXPECT_EQ(proxy->PaymentTermsCalcPercent(), 2);
  // The counter-case: an order id keeps its outer blanks, so trimming belongs to the payment terms
  // and not to text setters in general.
  proxy->SetOrderId(u"  O-9  ");
  EXPECT_EQ(proxy->OrderId(), u"  O-9  ");
}

using ProxyKinds = vx::test::ProxyTest;

TEST_F(ProxyKinds, IndicesKeepTheirValuesAcrossLoads) {
  P proxy;
  ASSERT_EQ(proxy.LoadFromFile(vx::test::kProxyCiiSample), 0);
  // The indices are set between the two loads, one of them negative, so a load that reset or
  // clamped them would be noticed.
  proxy.SetLineIndex(3);
  proxy.SetTaxIndex(-1);
  proxy.SetAttachmentIndex(7);
  ASSERT_EQ(proxy.LoadFromFile(u"testdata/einvoice/cii/CII_example2.xml"), 0);
  EXPECT_EQ(proxy.LineIndex(), 3);
  EXPECT_EQ(proxy.TaxIndex(), -1);
  EXPECT_EQ(proxy.AttachmentIndex(), 7);
  // The kept index now selects the fourth line of the newly loaded document, which therefore needs
  // at least four lines.
  EXPECT_EQ(proxy.LineName(), vx::entry_at<TvxEINVOICELineItem>(proxy.Document()->lineItems, 3)->name);
}

TEST_F(ProxyKinds, XmlFileTypeAndDocumentTypeOfTheSamples) {
  struct Case {
    std::u16string path;
    std::u16string xml_file_type;
    int32_t document_type;
  };
  // The two ZUGFeRD rows expect document type 0, the FatturaPA row 1 and the XInvoice rows 2.
  const Case cases[] = {
      {vx::test::kProxyCiiSample, u"CEFACT/XInvoice", 2}, {vx::test::kProxyUblSample, u"UBL/XInvoice", 2},
      {vx::test::kProxyFatturaSample, u"FatturaPA", 1},   {vx::test::kProxyZugferd1Pdf, u"CEFACT/ZUGFeRD", 0},
      {vx::test::kProxyFacturXPdf, u"CEFACT/ZUGFeRD", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(u8(c.path));
    // A new proxy for each sample, so no kind can be left over from the load before.
    P proxy;
    ASSERT_EQ(proxy.LoadFromFile(c.path), 0);
    EXPECT_EQ(proxy.XMLFileType(), c.xml_file_type);
    EXPECT_EQ(proxy.DocumentType(), c.document_type);
  }
}

TEST(ProxyProperties, KindsOfBuiltDocuments) {
  std::unique_ptr<P> proxy = proxyprop_proxy();
  TvxEINVOICEDocument& d = *proxy->Document();
  // The fields are changed directly in the model, and the next read already gives the new kind:
  // XMLFileType is worked out from them on reading. With the same xmlType and documentType,
  // changing the standard alone turns XInvoice into ZUGFeRD.
  d.xmlType = CEFACT;
  d.documentType = ZUGFeRD;
  d.standard = u"urn:xoev-de:kosit:standard:XRECHNUNG_3.0";
  EXPECT_EQ(proxy->XMLFileType(), u"CEFACT/XInvoice");
  d.standard = u"2p3";
  EXPECT_EQ(proxy->XMLFileType(), u"CEFACT/ZUGFeRD");
  // The standard is still "2p3", which gave ZUGFeRD a moment ago; the document type XRechnung now
  // outweighs it.
  d.xmlType = ZUGFeRD_v1;
  d.documentType = XRechnung;
  EXPECT_EQ(proxy->XMLFileType(), u"CEFACT/XInvoice");
  d.documentType = WithLookALike;
  EXPECT_EQ(proxy->DocumentType(), 3);
}

}  // namespace
