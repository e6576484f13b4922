/*
 * Feeds small UBL documents, written inline, to the reader and compares the resulting document
 * model field by field. A test builds its XML with ubl_document from a body and an optional root
 * name, passes it to read_ubl and checks the result code before it looks at the fields. Detection
 * and embedded files need real files and work in temporary directories. The bodies are cut down to
 * what a case needs and do not follow the element order of the UBL schema. Many expected values
 * pin down fallbacks, carry-over and tolerance, so a change there shows up here first.
 */
#include "einvoice/ubl_reader.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "einvoice/cii_test_util.h"
#include "einvoice/model_lists.h"
#include "einvoice/ubl_test_util.h"
#include "foundation/vx_base64.h"
#include "platform/files/file_io.h"
#include "platform/text/text_convert.h"
#include "testing/temp_dir_test_util.h"

namespace {

using vx::test::read_ubl;
using vx::test::ubl_document;

using vx::test::line;

TEST(UblReader, DetectsByExtensionAndRootLocalName) {
  vx::test::TempDir dir;
  // The extension counts without regard to case and the root by its local name. The last three
  // files have a fitting extension and still fail, because the whole file must parse: one breaks
  // off, one has a second root element, and one contains the byte FC, which is not valid UTF-8.
  struct Case {
    std::string name;
    std::string xml;
    bool expected;
  } cases[] = {
      {"invoice.XML", ubl_document("<cbc:ID>1</cbc:ID>"), true},
      {"invoice.txt", ubl_document("<cbc:ID>1</cbc:ID>"), false},
      {"credit.xml", ubl_document("", "ubl:CreditNote"), true},
      {"other.xml", ubl_document("", "ubl:Order"), false},
      {"broken.xml", "<Invoice", false},
      {"twice.xml", ubl_document("<cbc:ID>1</cbc:ID>") + "<Invoice/>", false},
      {"not-utf8.xml", ubl_document("<cbc:ID>\xFC</cbc:ID>"), false},
  };
  for (const Case& c : cases) {
    // The file must exist on disk before the call, since detection gets a path and not the
    // content.
    ASSERT_TRUE(vx::replace_file(dir / c.name, c.xml, {}).ok());
    EXPECT_EQ(TvxUBLMashaller::IsOwnDocumentType(vx::utf8_to_utf16(dir / c.name), nullptr), c.expected) << c.name;
  }
  vx::test::DevLogRecorder log;  // the class-level test traces whatever Debug says
  // The same broken file as in the table, now with a log: the refusal has to leave both the start
  // of the check and its reason there. The null log in the loop above shows that tracing is
  // optional.
  EXPECT_FALSE(TvxUBLMashaller::IsOwnDocumentType(vx::utf8_to_utf16(dir / "broken.xml"), log.log()));
  EXPECT_TRUE(log.has_line(u"UBL tests its accountability"));
  EXPECT_TRUE(log.has_line(u"wrong document format"));
  TvxEINVOICEDocument document;
  // Create hands over a raw pointer, which the unique_ptr takes into ownership. The document is
  // declared first and therefore outlives the marshaller that was made for it.
  std::unique_ptr<TvxEINVOICEMarshaller> made(TvxUBLMashaller::ClassInfo().Create(&document));
  // No root has been tested yet, so this is the initial name and not the outcome of a read.
  EXPECT_EQ(made->GetMainNodeName(), u"ubl:Invoice");
  EXPECT_EQ(document.xmlType, UBL);
  EXPECT_TRUE(made->SaveXMLAttachm());
  EXPECT_EQ(made->DocumentToXML(nullptr, nullptr), nullptr);
  EXPECT_EQ(made->GetMainDocumentText(), nullptr);
  // A null element will do, because the write steps do nothing with it. Shipping stands for the
  // steps that answer true, the header for those that answer false.
  EXPECT_TRUE(made->WriteShippinInformation(vx::XmlElement()));
  EXPECT_FALSE(made->WriteHeaderInformation(vx::XmlElement()));
}

TEST(UblReader, RootTestAndTypeCode) {
  // Result 4 is what a well-formed document with a foreign root gives, as opposed to 5 for a
  // failed conversion further down.
  EXPECT_EQ(read_ubl(ubl_document("", "ubl:Order"))->result, 4);
  // The raw code is kept as trimmed text, while type is derived from it: 381 and 389 give GO, 380
  // gives RO. The code 38 has only two digits, so it is not converted, raises nothing and stays at
  // RO.
  struct Case {
    std::string root, body;
    std::u16string main, type, raw;
  } cases[] = {
      {"ubl:CreditNote", "<cbc:CreditNoteTypeCode>381</cbc:CreditNoteTypeCode>", u"ubl:CreditNote", u"GO", u"381"},
      {"ubl:Invoice", "<cbc:InvoiceTypeCode> 380 </cbc:InvoiceTypeCode>", u"ubl:Invoice", u"RO", u"380"},
      {"ubl:Invoice", "<cbc:InvoiceTypeCode>38</cbc:InvoiceTypeCode>", u"ubl:Invoice", u"RO", u"38"},
      {"ubl:Invoice", "<cbc:InvoiceTypeCode>389</cbc:InvoiceTypeCode>", u"ubl:Invoice", u"GO", u"389"},
  };
  for (const Case& c : cases) {
    auto read = read_ubl(ubl_document(c.body, c.root));
    EXPECT_EQ(read->result, 0);
    // Shows that the root test recorded which of the two names it saw.
    EXPECT_EQ(read->main_node_name, c.main);
    EXPECT_EQ(read->document.typeCodeRaw, c.raw);
    // the pipeline's correction keeps RO and GO without an order
    EXPECT_EQ(read->document.typeCode, c.type) << vx::utf16_to_utf8(c.raw);
  }
  // three digits among other characters: the conversion fails and ends the read
  EXPECT_EQ(read_ubl(ubl_document("<cbc:InvoiceTypeCode>3x80</cbc:InvoiceTypeCode>"))->result, 5);
}

// Covers the single values of the header together with the lists for orders, deliveries and
// payment terms, all in one document.
TEST(UblReader, HeaderNotesDatesAndTerms) {
  // The dates come in three spellings: with hyphens, as plain digits and with a trailing Z. The
  // element cbc:Other stands between the notes to show whether collecting them survives an
  // interruption.
  auto read = read_ubl(ubl_document(
      "<cbc:ID> R-1 </cbc:ID><cbc:IssueDate>2024-03-09</cbc:IssueDate><cbc:DueDate>20240409</cbc:DueDate>"
      "<cbc:Note>A</cbc:Note><cbc:Note> B </cbc:Note><cbc:Other>x</cbc:Other><cbc:Note>C</cbc:Note>"
      "<cac:InvoicePeriod><cbc:StartDate>2024-02-01</cbc:StartDate><cbc:EndDate>2024-02-29Z</cbc:EndDate>"
      "</cac:InvoicePeriod><cac:OrderReference><cbc:ID>O-7</cbc:ID><cbc:IssueDate>2024-01-05</cbc:IssueDate>"
      "</cac:OrderReference><cac:Delivery><cbc:ActualDeliveryDate>2024-02-15</cbc:ActualDeliveryDate></cac:Delivery>"
      "<cac:DeliveryTerms><cbc:LossRiskResponsibilityCode>DAP</cbc:LossRiskResponsibilityCode></cac:DeliveryTerms>"
      "<cac:PaymentTerms><cbc:Note>net</cbc:Note><cbc:Note>30 days</cbc:Note></cac:PaymentTerms>"
      "<cac:PaymentTerms><cbc:Note>x</cbc:Note><cbc:PaymentDueDate>bad</cbc:PaymentDueDate></cac:PaymentTerms>"
      "<cbc:DocumentCurrencyCode>EUR</cbc:DocumentCurrencyCode>"));
  TvxEINVOICEDocument& d = read->document;
  ASSERT_EQ(read->result, 0);
  EXPECT_EQ(d.documentId, u"R-1");
  EXPECT_EQ(d.issueDate, EncodeDate(2024, 3, 9));
  // All three notes arrive, trimmed and joined by CR LF, although another element precedes the
  // last one.
  EXPECT_EQ(d.description, u"A\r\nB\r\nC");
  EXPECT_EQ(d.payment->billingPeriodStart, EncodeDate(2024, 2, 1));
  // Removing the hyphens from 2024-02-29Z leaves 20240229Z, and the first eight characters give
  // the date; the Z is ignored.
  EXPECT_EQ(d.payment->billingPeriodEnd, EncodeDate(2024, 2, 29));
  EXPECT_EQ(d.payment->invoiceCurrencyCode, u"EUR");
  EXPECT_EQ(d.deliveryTerms, u"DAP");
  ASSERT_EQ(d.orders.Count(), 1);
  // The order number is the key of the entry, which is why the next check can fetch the order by
  // O-7.
  EXPECT_EQ(d.orders.Strings(0), u"O-7");
  EXPECT_EQ(static_cast<TvxEINVOICEOrder*>(d.orders.Get(u"O-7"))->issueDate, EncodeDate(2024, 1, 5));
  ASSERT_EQ(d.deliveries.Count(), 1);
  EXPECT_EQ(vx::entry_at<TvxEINVOICEDelivery>(d.deliveries, 0)->issueDate, EncodeDate(2024, 2, 15));
  ASSERT_EQ(d.termsOfPaym.Count(), 2);
  auto* first = vx::entry_at<TvxEINVOICETermsOfPayment>(d.termsOfPaym, 0);
  // Two notes inside one PaymentTerms become one description, whereas two PaymentTerms elements
  // become two entries.
  EXPECT_EQ(first->desc(), u"net\r\n30 days");
  EXPECT_EQ(first->issueDate, EncodeDate(2024, 4, 9));                                 // the document's due date
  EXPECT_EQ(vx::entry_at<TvxEINVOICETermsOfPayment>(d.termsOfPaym, 1)->issueDate, 0);  // its own, unreadable

  // Without any note the description stays empty.
  EXPECT_EQ(read_ubl(ubl_document("<cbc:ID>1</cbc:ID>"))->document.description, u"");
}

// Builds one party element. The text in outer goes directly below the role, ahead of cac:Party,
// where the assigned account numbers belong; inner goes inside cac:Party.
std::string party(const std::string& role, const std::string& inner, const std::string& outer = "") {
  return "<cac:" + role + ">" + outer + "<cac:Party>" + inner + "</cac:Party></cac:" + role + ">";
}

// Two tax registrations shared by seller and buyer. The scheme "vat", in lower case on purpose,
// has to lead to salesTaxId, and "FC" to taxId.
const std::string kVatScheme =
    "<cac:PartyTaxScheme><cbc:CompanyID>DE123</cbc:CompanyID><cac:TaxScheme><cbc:ID>vat</cbc:ID></cac:TaxScheme>"
    "</cac:PartyTaxScheme><cac:PartyTaxScheme><cbc:CompanyID>201/113</cbc:CompanyID><cac:TaxScheme><cbc:ID>FC</cbc:ID>"
    "</cac:TaxScheme></cac:PartyTaxScheme>";

// Seller and buyer differ in what they supply, so the two halves exercise different sources for
// id, name and address lines.
TEST(UblReader, Parties) {
  auto read = read_ubl(ubl_document(
      party("AccountingSupplierParty",
            "<cac:PartyName><cbc:Name>Seller Ltd</cbc:Name></cac:PartyName><cac:PartyLegalEntity>"
            "<cbc:RegistrationName>Legal</cbc:RegistrationName><cbc:CompanyID>HRB 1</cbc:CompanyID>"
            "</cac:PartyLegalEntity><cac:Contact><cbc:ElectronicMail>s@x.test</cbc:ElectronicMail></cac:Contact>"
            "<cac:PostalAddress><cbc:StreetName>Main Street</cbc:StreetName><cbc:BuildingNumber>5</cbc:BuildingNumber>"
            "<cac:AddressLine><cbc:Line>ignored</cbc:Line></cac:AddressLine><cbc:CityName>Town</cbc:CityName>"
            "<cbc:PostalZone>12345</cbc:PostalZone><cac:Country><cbc:IdentificationCode>DE</cbc:IdentificationCode>"
            "</cac:Country></cac:PostalAddress>" +
                kVatScheme,
            "<cbc:CustomerAssignedAccountID>S-1</cbc:CustomerAssignedAccountID>") +
      party("AccountingCustomerParty",
            "<cac:PartyIdentification><cbc:ID>P-9</cbc:ID></cac:PartyIdentification><cac:PartyLegalEntity>"
            "<cbc:RegistrationName>Buyer GmbH</cbc:RegistrationName><cbc:CompanyID>HRB 2</cbc:CompanyID>"
            "</cac:PartyLegalEntity><cac:PostalAddress><cac:AddressLine><cbc:Line>Line 1</cbc:Line></cac:AddressLine>"
            "<cac:AddressLine><cbc:Line>Line 2</cbc:Line></cac:AddressLine></cac:PostalAddress>" +
                kVatScheme,
            "<cbc:SupplierAssignedAccountID>B-1</cbc:SupplierAssignedAccountID>")));
  ASSERT_EQ(read->result, 0);
  const TvxEINVOICESeller& s = *read->document.seller;
  // The id comes from the account number beside cac:Party, not from inside it.
  EXPECT_EQ(s.id, u"S-1");
  // PartyName wins over the registration name of the legal entity, and the company number HRB 1
  // does not turn up as schemeID.
  EXPECT_EQ(s.name, u"Seller Ltd");
  EXPECT_EQ(s.schemeID, u"");
  EXPECT_EQ(s.emailAddress, u"s@x.test");
  // Street and building number are joined with a space. Once there is a street name the
  // AddressLine is not used, which is why lineTwo is empty.
  EXPECT_EQ(s.lineOne, u"Main Street 5");
  EXPECT_EQ(s.lineTwo, u"");
  EXPECT_EQ(s.postcode, u"12345");
  EXPECT_EQ(s.city, u"Town");
  EXPECT_EQ(s.countryId, u"DE");
  EXPECT_EQ(s.salesTaxId, u"DE123");
  EXPECT_EQ(s.taxId, u"201/113");
  const TvxEINVOICEBuyer& b = *read->document.buyer;
  // Both an account number and a party identification are given; B-1 takes precedence over P-9.
  EXPECT_EQ(b.id, u"B-1");
  // This party has no PartyName, so the name is taken from the legal entity, and so is the company
  // number as schemeID.
  EXPECT_EQ(b.name, u"Buyer GmbH");
  EXPECT_EQ(b.schemeID, u"HRB 2");
  // Without a street name the address lines fill lineOne and lineTwo in document order.
  EXPECT_EQ(b.lineOne, u"Line 1");
  EXPECT_EQ(b.lineTwo, u"Line 2");
  EXPECT_EQ(b.salesTaxId, u"DE123");

  // no postal address: no tax registrations; party identification as id
  auto bare = read_ubl(
      ubl_document(party("AccountingCustomerParty",
                         "<cac:PartyIdentification><cbc:ID>P-9</cbc:ID></cac:PartyIdentification>" + kVatScheme)));
  EXPECT_EQ(bare->document.buyer->id, u"P-9");
  // The registrations are the same kVatScheme that gave the buyer above its DE123; that buyer had
  // a postal address and this one has none.
  EXPECT_EQ(bare->document.buyer->salesTaxId, u"");
  EXPECT_EQ(bare->document.buyer->taxId, u"");
}

// Puts foreign elements between repeated ones to show which lists stop at them and which carry on.
TEST(UblReader, DespatchReferencesPaymentMeansAndTaxes) {
  // D3 follows a receipt reference, and the second payment means follows a note. The second
  // subtotal lacks amount, percentage and scheme, and the second tax total has no subtotals at
  // all. The monetary amounts mix decimal points, decimal commas and blanks.
  auto read = read_ubl(ubl_document(
      "<cac:DespatchDocumentReference><cbc:ID>D1</cbc:ID><cbc:IssueDate>2024-01-02</cbc:IssueDate>"
      "</cac:DespatchDocumentReference><cac:DespatchDocumentReference><cbc:ID>D2</cbc:ID>"
      "</cac:DespatchDocumentReference><cac:ReceiptDocumentReference><cbc:ID>R</cbc:ID></cac:ReceiptDocumentReference>"
      "<cac:DespatchDocumentReference><cbc:ID>D3</cbc:ID></cac:DespatchDocumentReference>"
      "<cac:PaymentMeans><cbc:PaymentMeansCode>58</cbc:PaymentMeansCode><cac:PayeeFinancialAccount><cbc:ID>DE02</"
      "cbc:ID>"
      "<cac:FinancialInstitutionBranch><cbc:ID>BIC1</cbc:ID></cac:FinancialInstitutionBranch></"
      "cac:PayeeFinancialAccount>"
      "</cac:PaymentMeans><cbc:Note>between</cbc:Note><cac:PaymentMeans><cbc:PaymentMeansCode>30</cbc:PaymentMeansCode>"
      "</cac:PaymentMeans>"
      "<cac:TaxTotal><cbc:TaxAmount>26.6</cbc:TaxAmount><cac:TaxSubtotal><cbc:TaxableAmount>100</cbc:TaxableAmount>"
      "<cbc:TaxAmount>19</cbc:TaxAmount><cac:TaxCategory><cbc:ID>S</cbc:ID><cbc:Percent>19</cbc:Percent><cac:TaxScheme>"
      "<cbc:ID>VAT</cbc:ID></cac:TaxScheme></cac:TaxCategory></cac:TaxSubtotal><cac:TaxSubtotal><cbc:TaxableAmount>"
      "200</cbc:TaxableAmount><cac:TaxCategory><cbc:ID>Z</cbc:ID></cac:TaxCategory></cac:TaxSubtotal></cac:TaxTotal>"
      "<cac:TaxTotal><cbc:TaxAmount>30</cbc:TaxAmount></cac:TaxTotal>"
      "<cac:LegalMonetaryTotal><cbc:LineExtensionAmount>300</cbc:LineExtensionAmount><cbc:TaxExclusiveAmount>300"
      "</cbc:TaxExclusiveAmount><cbc:TaxInclusiveAmount>330</cbc:TaxInclusiveAmount><cbc:ChargeTotalAmount/>"
      "<cbc:AllowanceTotalAmount> 2.5 </cbc:AllowanceTotalAmount><cbc:PrepaidAmount>1.000,50</cbc:PrepaidAmount>"
      "<cbc:PayableAmount>330,00</cbc:PayableAmount></cac:LegalMonetaryTotal>"));
  TvxEINVOICEDocument& d = read->document;
  ASSERT_EQ(read->result, 0);
  // Delivery notes are read as one adjacent run: the receipt reference ends it, so D3 is not
  // taken.
  ASSERT_EQ(d.deliveryNotes.Count(), 2);
  // The keys are running numbers from 0, not the ids of the notes; the id is a field of the entry.
  EXPECT_EQ(d.deliveryNotes.Strings(0), u"0");
  EXPECT_EQ(d.deliveryNotes.Strings(1), u"1");
  EXPECT_EQ(vx::entry_at<TvxEINVOICEDeliveryNote>(d.deliveryNotes, 0)->issueDate, EncodeDate(2024, 1, 2));
  EXPECT_EQ(vx::entry_at<TvxEINVOICEDeliveryNote>(d.deliveryNotes, 1)->id, u"D2");
  // Payment means are found across the note that separates them, unlike the despatch references.
  // They end up as bank entries of the seller.
  ASSERT_EQ(d.seller->bankDatas.Count(), 2);
  auto* bank = vx::entry_at<TvxEINVOICESellerBank>(d.seller->bankDatas, 0);
  EXPECT_EQ(bank->typeCode, u"58");
  EXPECT_EQ(bank->ibanID, u"DE02");
  EXPECT_EQ(bank->bicID, u"BIC1");
  EXPECT_EQ(vx::entry_at<TvxEINVOICESellerBank>(d.seller->bankDatas, 1)->typeCode, u"30");
  // One entry for each subtotal; the second tax total has none and adds nothing to the list.
  ASSERT_EQ(d.tax.Count(), 2);
  auto* second = vx::entry_at<TvxEINVOICETax>(d.tax, 1);
  // the tax amount, percent and scheme of the first subtotal carry over
  EXPECT_EQ(second->calculatedAmount, 19);
  // Basis and category are the two values which the second subtotal brings itself, so they replace
  // 100 and S.
  EXPECT_EQ(second->basisAmount, 200);
  EXPECT_EQ(second->applicablePercent, 19);
  EXPECT_EQ(second->category, u"Z");
  EXPECT_EQ(second->typeCode, u"VAT");
  EXPECT_EQ(d.monetarySum->taxTotalAmount, 30);  // the later tax total wins
  EXPECT_EQ(d.monetarySum->grandTotalAmount, 330);
  EXPECT_EQ(d.monetarySum->taxBasisTotalAmount, 300);
  EXPECT_EQ(d.monetarySum->lineTotalAmount, 300);
  // Numbers read tolerantly, as everywhere in the readers.
  EXPECT_EQ(d.monetarySum->allowanceTotalAmount, 2.5);
  // In 1.000,50 the point is read as a thousands separator and the comma as the decimal sign,
  // while the point in 2.5 above is a decimal point.
  EXPECT_EQ(d.monetarySum->prePaidAmount, 1000.5);
  EXPECT_EQ(d.monetarySum->duePayableAmount, 330);
}

TEST(UblReader, LinesWithAllowancesAndCharges) {
  // The indicator in capitals still has to count as a charge, and 5 on a base of 50 has to give 10
  // percent.
  const std::string charge =
      "<cac:AllowanceCharge><cbc:ChargeIndicator>TRUE</cbc:ChargeIndicator><cbc:Amount "
      "currencyID=\"EUR\">5</cbc:Amount><cbc:BaseAmount>50</cbc:BaseAmount>"
      "<cbc:AllowanceChargeReason>Freight</cbc:AllowanceChargeReason></cac:AllowanceCharge>";
  // Has two reasons but neither currency nor base amount, so it covers the joined description and
  // the percentage that stays 0.
  const std::string allowance =
      "<cac:AllowanceCharge><cbc:ChargeIndicator>false</cbc:ChargeIndicator><cbc:Amount>1.5</cbc:Amount>"
      "<cbc:AllowanceChargeReason>Discount</cbc:AllowanceChargeReason><cbc:AllowanceChargeReason>B"
      "</cbc:AllowanceChargeReason></cac:AllowanceCharge>";
  // The allowance is inserted twice ahead of the charge so that order and numbering can be
  // checked. The tax percent of the first line is present but blank, and the second line is a
  // credit note line after a note, in a document that began with an invoice line.
  auto read = read_ubl(ubl_document(
      "<cac:InvoiceLine><cbc:ID>1</cbc:ID><cbc:InvoicedQuantity unitCode=\"C62\">2,5</cbc:InvoicedQuantity>"
      "<cbc:LineExtensionAmount>25</cbc:LineExtensionAmount><cbc:AccountingCostCode>CC</cbc:AccountingCostCode>"
      "<cac:InvoicePeriod><cbc:StartDate>2024-01-01</cbc:StartDate></cac:InvoicePeriod>"
      "<cac:OrderLineReference><cbc:LineID>3</cbc:LineID><cac:OrderReference><cbc:ID>O1</cbc:ID></cac:OrderReference>"
      "</cac:OrderLineReference><cac:DespatchLineReference><cbc:LineID>4</cbc:LineID><cac:DocumentReference><cbc:ID>"
      "D1</cbc:ID></cac:DocumentReference></cac:DespatchLineReference>" +
      allowance + allowance + charge +
      "<cac:Item><cbc:Name>Thing</cbc:Name><cac:SellersItemIdentification><cbc:ID>S1</cbc:ID>"
      "</cac:SellersItemIdentification><cac:ClassifiedTaxCategory><cbc:Percent/></cac:ClassifiedTaxCategory></cac:Item>"
      "<cac:Price><cbc:PriceAmount>10</cbc:PriceAmount></cac:Price></cac:InvoiceLine>"
      "<cbc:Note>between</cbc:Note>"
      "<cac:CreditNoteLine><cbc:ID>2</cbc:ID><cbc:CreditedQuantity>1</cbc:CreditedQuantity><cac:Item><cbc:Name>Other"
      "</cbc:Name></cac:Item><cac:Price><cbc:PriceAmount>4</cbc:PriceAmount><cbc:BaseQuantity>10</cbc:BaseQuantity>"
      "</cac:Price></cac:CreditNoteLine>"));
  TvxEINVOICEDocument& d = read->document;
  ASSERT_EQ(read->result, 0);
  // The note between the lines is passed over, and both kinds of line land in the same list.
  ASSERT_EQ(d.lineItems.Count(), 2);
  TvxEINVOICELineItem& one = line(d, 0);
  EXPECT_EQ(one.id, u"1");
  EXPECT_EQ(one.name, u"Thing");
  EXPECT_EQ(one.sellerArticleId, u"S1");
  // The file has 2,5 with a decimal comma.
  EXPECT_EQ(one.quantity, 2.5);
  EXPECT_EQ(one.unitId, u"C62");
  EXPECT_EQ(one.singlePrice, 10);
  // There is no BaseQuantity in this line, so the price applies to one unit.
  EXPECT_EQ(one.priceBasisQuantity, 1);
  EXPECT_EQ(one.lineTotalAmount, 25);
  EXPECT_EQ(one.costCentre, u"CC");
  // A percent element without text gives -1; the second line, which has no such element, shows 0
  // at the end of this test.
  EXPECT_EQ(one.tradeTax, -1);
  EXPECT_EQ(one.deliveryPeriodStart, EncodeDate(2024, 1, 1));
  EXPECT_EQ(one.orderPos, u"3");
  EXPECT_EQ(one.orderId, u"O1");
  EXPECT_EQ(one.deliveryNoteItem, u"4");
  EXPECT_EQ(one.deliveryNoteNumber, u"D1");
  ASSERT_EQ(one.tradeAllowanceCharge.Count(), 3);
  // Two allowances, then the charge, in document order.
  const int expected_types[] = {-1, -1, 1};
  for (int i = 0; i < 3; ++i) {
    // Entries are keyed by their position, written as a decimal number.
    EXPECT_EQ(one.tradeAllowanceCharge.Strings(i), vx::decimal_key(i));
    EXPECT_EQ(vx::entry_at<TvxEINVOICEItemTradeAllowanceCharge>(one.tradeAllowanceCharge, i)->typeId,
              expected_types[i]);
  }
  auto* first = vx::entry_at<TvxEINVOICEItemTradeAllowanceCharge>(one.tradeAllowanceCharge, 0);
  // The leading space belongs to the result: a space is put in front of every reason, including
  // the first.
  EXPECT_EQ(first->description, u" Discount B");
  EXPECT_EQ(first->calculationPercent, 0);  // no base amount
  auto* freight = vx::entry_at<TvxEINVOICEItemTradeAllowanceCharge>(one.tradeAllowanceCharge, 2);
  EXPECT_EQ(freight->amount, 5);
  EXPECT_EQ(freight->currency, u"EUR");
  EXPECT_EQ(freight->calculationPercent, 10);
  EXPECT_EQ(line(d, 1).quantity, 1);
  EXPECT_EQ(line(d, 1).priceBasisQuantity, 10);
  EXPECT_EQ(line(d, 1).tradeTax, 0);  // no percent element
}

TEST(UblReader, DefaultNamespaceGivesSingleValuesButNoListEntries) {
  // All elements are in the default namespace and carry no prefix. Single values are found by
  // local name, whereas the list readers compare the full name with its prefix and therefore pass
  // these elements over.
  auto read = read_ubl(
      "<Invoice xmlns=\"" + vx::test::ubl_namespace("Invoice") + "\"><ID>7</ID><Note>N</Note>"
      "<DespatchDocumentReference><ID>D</ID></DespatchDocumentReference><PaymentMeans><PaymentMeansCode>58"
      "</PaymentMeansCode></PaymentMeans><TaxTotal><TaxSubtotal><TaxAmount>1</TaxAmount></TaxSubtotal></TaxTotal>"
      "<InvoiceLine><ID>1</ID></InvoiceLine></Invoice>");
  ASSERT_EQ(read->result, 0);
  EXPECT_EQ(read->document.documentId, u"7");
  // Notes are collected by their full name, so the unprefixed one is not seen even though the ID
  // next to it was read.
  EXPECT_EQ(read->document.description, u"");
  EXPECT_EQ(read->document.lineItems.Count(), 0);
  EXPECT_EQ(read->document.seller->bankDatas.Count(), 0);
  EXPECT_EQ(read->document.deliveryNotes.Count(), 0);
  EXPECT_EQ(read->document.tax.Count(), 1);  // taxes have no name test
}

// Builds one document reference with an embedded file. The content is encoded as Base64 and may
// hold any bytes; name and id go into the XML unescaped and must not contain quotes, ampersands or
// angle brackets.
std::string embedded(const std::string& name, const std::string& content, const std::string& id = "A1") {
  return "<cac:AdditionalDocumentReference><cbc:ID>" + id +
         "</cbc:ID><cbc:DocumentTypeCode>916</cbc:DocumentTypeCode><cbc:DocumentDescription>Sheet"
         "</cbc:DocumentDescription><cac:Attachment><cbc:EmbeddedDocumentBinaryObject mimeCode=\"application/pdf\" "
         "filename=\"" +
         name + "\">" + TvxBase64::StrToBase64(content, false) +
         "</cbc:EmbeddedDocumentBinaryObject></cac:Attachment></cac:AdditionalDocumentReference>";
}

TEST(UblReader, EmbeddedDocumentsStayInsideTheFolder) {
  vx::test::TempDir dir;
  // A subfolder of the temporary directory, so that a file written one level too high would land
  // in dir, where the test can look for it.
  const std::string folder = dir / "look";
  std::filesystem::create_directory(folder);
  // Occupies the name a.pdf beforehand, which forces the reader to choose another one for the
  // first attachment.
  ASSERT_TRUE(vx::replace_file(folder + "/a.pdf", "taken", {}).ok());
  // Three names in turn: a plain one that is already taken, one that climbs out of the folder, and
  // an absolute path whose content is blank.
  const std::string xml =
      ubl_document(embedded("a.pdf", "first") + embedded("../x.pdf", "second") + embedded("/tmp/abs.pdf", "   ", "A3"));
  // The folder is passed without a trailing slash; ReadIncludedFiles appends it.
  auto read = read_ubl(xml, folder);
  ASSERT_EQ(read->result, 0);
  TvxEINVOICEDocument& d = read->document;
  ASSERT_EQ(d.attachments.Count(), 2);
  auto* a = vx::entry_at<TvxEINVOICEAttachment>(d.attachments, 0);
  EXPECT_EQ(a->OriginalFileName, u"a.pdf");
  // The free name is formed by a number before the extension: a.pdf is taken, so the file becomes
  // a-2.pdf.
  EXPECT_EQ(a->FilePath, vx::utf8_to_utf16(folder + "/a-2.pdf"));
  EXPECT_EQ(a->ReaderCreatedPath, a->FilePath);
  EXPECT_EQ(a->Description, u"Sheet");
  EXPECT_EQ(a->MimeType, u"application/pdf");
  EXPECT_EQ(a->TypeCode, u"916");
  std::string bytes;
  ASSERT_TRUE(vx::read_whole_file(folder + "/a-2.pdf", bytes).ok());
  EXPECT_EQ(bytes, "first");
  auto* x = vx::entry_at<TvxEINVOICEAttachment>(d.attachments, 1);
  // The name from the invoice is kept as it was for display, while the path on disk uses just its
  // last part, x.pdf, inside the folder.
  EXPECT_EQ(x->OriginalFileName, u"../x.pdf");
  EXPECT_EQ(x->FilePath, vx::utf8_to_utf16(folder + "/x.pdf"));
  EXPECT_FALSE(std::filesystem::exists(dir / "x.pdf"));
  EXPECT_EQ(d.objectId, u"A3");  // the blank third is not written, its id is taken

  // not saved: switched off, or no such folder
  for (const std::string& where : {std::string(), dir / "missing"}) {
    auto none = read_ubl(xml, where);
    EXPECT_EQ(none->document.attachments.Count(), 0);
  }
  // The reader does not create a folder that does not exist; it leaves the files out.
  EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
}

}  // namespace
