// The ZUGFeRD 1.0 reader: root name, dates, type codes, notes, parties,
// references, taxes, totals and lines with their allowances and charges.
// The PDF detection is tested with the PDF-embedded invoices.
#include <gtest/gtest.h>

#include <string>

#include "einvoice/cii_test_util.h"
#include "einvoice/model_lists.h"
#include "einvoice/zugferd1_test_util.h"
#include "platform/rtl/exception.h"
#include "platform/text/text_convert.h"

namespace {

using vx::test::read_zf1;
using vx::test::zf1_document;
using vx::test::zf1_transaction;

// A std::u16string cannot be streamed into a test message, so texts are turned into UTF-8 for the
// failure output.
std::string zf1_u8(const std::u16string& text) { return vx::utf16_to_utf8(text); }

// Covers what the marshaller does before any content is read: it marks the document it is given,
// recognises its root element and answers whether a file is its own.
TEST(Zugferd1Reader, ConstructionRootNameAndDetectionWithoutAPdf) {
  TvxEINVOICEDocument document;
  // Both fields start with values of another format, so the checks below pass only if the
  // constructor overwrites them.
  document.documentType = XRechnung;
  document.xmlType = CEFACT;
  TvxZUGFerdDocumentMashaller marshaller(&document);
  EXPECT_EQ(document.documentType, ZUGFeRD);
  EXPECT_EQ(document.xmlType, ZUGFeRD_v1);
  EXPECT_EQ(marshaller.GetMainNodeName(), u"CrossIndustryDocument");
  struct Case {
    std::u16string name;
    bool own;
  };
  // The prefix is ignored and so is the case: "x:crossindustrydocument" belongs to this reader.
  // The root name CrossIndustryInvoice does not, with or without a prefix.
  for (const Case& c : {Case{u"rsm:CrossIndustryDocument", true}, Case{u"CrossIndustryDocument", true},
                        Case{u"x:crossindustrydocument", true}, Case{u"rsm:CrossIndustryInvoice", false},
                        Case{u"CrossIndustryInvoice", false}})
    EXPECT_EQ(marshaller.TestMainNodeName(c.name), c.own) << zf1_u8(c.name);
  // A document from the cii_document helper is turned down with result 4, a different code from
  // the 5 that unreadable header content gives in the tests below.
  EXPECT_EQ(read_zf1(vx::test::cii_document(""))->result, 4);

  // An ".xml" file is not opened: a missing one answers as a present one.
  vx::test::DevLogRecorder log;
  EXPECT_FALSE(TvxZUGFerdDocumentMashaller::IsOwnDocumentType(u"/nonexistent/ZUGFeRD-invoice.xml", log.log()));
  // The log is compared as a whole, so both the wording and the order of the two lines are fixed;
  // the closing 0 stands for the negative answer.
  EXPECT_EQ(log.lines(), (std::vector<std::u16string>{u"ZUGFeRD 1 tests its accountability",
                                                      u"Is path a pdf file which contains a ZUGFeRD xml : 0"}));
  // A null log is accepted, and a PDF that does not exist gives false instead of raising.
  EXPECT_FALSE(TvxZUGFerdDocumentMashaller::IsOwnDocumentType(u"/nonexistent/x.pdf", nullptr));
}

// Calls the conversion directly, without a document around it. Content that does not parse gives 1
// January 1899, while numbers that parse but name no calendar day raise.
TEST(Zugferd1Reader, DatesInBothForms) {
  TvxEINVOICEDocument document;
  TvxZUGFerdDocumentMashaller marshaller(&document);
  struct Case {
    std::u16string content, format;
    TDateTime expected;
  };
  // Format 102 is read by position as yyyymmdd, and an empty format takes the dashed form and
  // drops the time. Outer blanks are ignored in content and format alike, which is why " 102 "
  // still cuts "2024-03-15" by position. A month of 00 alone becomes 1, so 20240015 is 15 January
  // 2024, whereas 2024ab15 loses its valid year and day as well and falls back to 1 January 1899.
  const Case cases[] = {
      {u"20240315", u"102", EncodeDate(2024, 3, 15)},
      {u"  2024-03-15T10:20:30  ", u"", EncodeDate(2024, 3, 15)},
      {u"2024-03-15", u" 102 ", EncodeDate(1899, 1, 1)},  // "-0" and "3-" are no numbers
      {u"2024", u"102", EncodeDate(1899, 1, 1)},
      {u"00000000", u"102", EncodeDate(1899, 1, 1)},
      {u"20240015", u"102", EncodeDate(2024, 1, 15)},
      {u"2024ab15", u"102", EncodeDate(1899, 1, 1)},
      {u"", u"", EncodeDate(1899, 1, 1)},
  };
  for (const Case& c : cases)
    EXPECT_EQ(marshaller.ConvertDocumentStringToDateTime(c.content, c.format), c.expected) << zf1_u8(c.content);
  // Month 13 and 31 February consist of proper numbers, so they get no fallback date. The reader
  // tests below build on this exception: it ends a header with result 5 but merely drops an order
  // or a line.
  EXPECT_THROW(marshaller.ConvertDocumentStringToDateTime(u"20241301", u"102"), EConvertError);
  EXPECT_THROW(marshaller.ConvertDocumentStringToDateTime(u"2024-02-31", u""), EConvertError);
}

// Follows the header through type code, dates and notes, including how far a read gets before bad
// content stops it.
TEST(Zugferd1Reader, HeaderTypeCodesDatesAndNotes) {
  struct Case {
    std::string code, type_code;
    int32_t result;
  };
  // Several codes fall together in the model: 381, 384 and 389 become GO, 380 and 326 become RO.
  // An unknown code such as ABC ends the read with result 5.
  for (const Case& c : {Case{"381", "GO", 0}, Case{"384", "GO", 0}, Case{"389", "GO", 0}, Case{"380", "RO", 0},
                        Case{"326", "RO", 0}, Case{"ABC", "", 5}}) {
    auto read = read_zf1(zf1_document("<rsm:HeaderExchangedDocument><ram:ID>R-1</ram:ID><ram:TypeCode>" + c.code +
                                      "</ram:TypeCode></rsm:HeaderExchangedDocument>"));
    EXPECT_EQ(read->result, c.result) << c.code;
    EXPECT_EQ(zf1_u8(read->document.typeCode), c.type_code) << c.code;
    // The mapping loses the exact code, so typeCodeRaw keeps it beside typeCode. For a code that
    // is refused both stay blank.
    EXPECT_EQ(zf1_u8(read->document.typeCodeRaw), c.result == 0 ? c.code : "") << c.code;
    EXPECT_EQ(read->document.documentId, u"R-1") << "what was read before stays";
  }

  // Three notes, the middle one with a subject code but no content, plus outer blanks in the name
  // and in the first note to show the trimming.
  const std::string notes =
      "<rsm:HeaderExchangedDocument><ram:ID>R-2</ram:ID><ram:Name> Rechnung </ram:Name>"
      "<ram:IssueDateTime><udt:DateTimeString format=\"102\">20240315</udt:DateTimeString></ram:IssueDateTime>"
      "<ram:IncludedNote><ram:Content> A </ram:Content></ram:IncludedNote>"
      "<ram:IncludedNote><ram:SubjectCode>AAI</ram:SubjectCode></ram:IncludedNote>"
      "<ram:IncludedNote><ram:Content>B</ram:Content></ram:IncludedNote></rsm:HeaderExchangedDocument>";
  auto read = read_zf1(zf1_document(notes));
  ASSERT_EQ(read->result, 0);
  EXPECT_EQ(read->document.name, u"Rechnung");
  EXPECT_EQ(read->document.issueDate, EncodeDate(2024, 3, 15));
  // Each note takes its place in the joined text even when it has no content: "A", an empty text
  // and "B" with a line break between neighbours give two breaks in a row.
  EXPECT_EQ(read->document.description, u"A\r\n\r\nB");
  // The walk asks the note without content for one and adds none.
  EXPECT_NE(read->xml.save_utf8().find("<ram:IncludedNote><ram:SubjectCode>AAI</ram:SubjectCode></ram:IncludedNote>"),
            std::string::npos);

  // Here the date stands directly in ram:IssueDateTime, with no udt:DateTimeString below it and no
  // format attribute, so the reader has to use its second path.
  auto plain = read_zf1(zf1_document(
      "<rsm:HeaderExchangedDocument><ram:IssueDateTime>2024-03-15T00:00:00</ram:IssueDateTime>"
      "</rsm:HeaderExchangedDocument>"));
  EXPECT_EQ(plain->document.issueDate, EncodeDate(2024, 3, 15)) << "the writer's long form reads back";
  EXPECT_EQ(plain->document.description, u"");
  // Month 13 in the header date fails the whole read with 5, because there is no list entry here
  // that could be left out instead.
  EXPECT_EQ(read_zf1(zf1_document("<rsm:HeaderExchangedDocument><ram:IssueDateTime><udt:DateTimeString "
                                  "format=\"102\">20241301</udt:DateTimeString></ram:IssueDateTime>"
                                  "</rsm:HeaderExchangedDocument>"))
                ->result,
            5);
}

// Seller and buyer are read by different rules, so the fixture gives both similar elements and the
// checks show which of them reach the model.
TEST(Zugferd1Reader, PartiesAndTaxRegistrations) {
  // The seller has four tax registrations: two with a VA scheme, one in lower case, one with FC
  // and one that is empty. The buyer has a registration too but no PostalTradeAddress, which is
  // the case the last buyer check needs.
  const std::string agreement =
      "<ram:ApplicableSupplyChainTradeAgreement><ram:SellerTradeParty>"
      "<ram:GlobalID schemeID=\" 0088 \">4000001123452</ram:GlobalID><ram:Name>Seller</ram:Name>"
      "<ram:DefinedTradeContact><ram:PersonName>P</ram:PersonName><ram:EmailURIUniversalCommunication>"
      "<ram:URIID>s@example.com</ram:URIID></ram:EmailURIUniversalCommunication></ram:DefinedTradeContact>"
      "<ram:PostalTradeAddress><ram:PostcodeCode>12345</ram:PostcodeCode><ram:LineOne>Street 1</ram:LineOne>"
      "<ram:LineTwo>Floor 2</ram:LineTwo><ram:CityName>Town</ram:CityName><ram:CountryID>DE</ram:CountryID>"
      "</ram:PostalTradeAddress>"
      "<ram:SpecifiedTaxRegistration><ram:ID schemeID=\"va\">DE111</ram:ID></ram:SpecifiedTaxRegistration>"
      "<ram:SpecifiedTaxRegistration><ram:ID schemeID=\"FC\">201/113/40209</ram:ID></ram:SpecifiedTaxRegistration>"
      "<ram:SpecifiedTaxRegistration/>"
      "<ram:SpecifiedTaxRegistration><ram:ID schemeID=\"VA\">DE222</ram:ID></ram:SpecifiedTaxRegistration>"
      "</ram:SellerTradeParty><ram:BuyerTradeParty><ram:ID>B-7</ram:ID>"
      "<ram:GlobalID schemeID=\"0088\">999</ram:GlobalID><ram:Name>Buyer</ram:Name>"
      "<ram:SpecifiedTaxRegistration><ram:ID schemeID=\"VA\">DE333</ram:ID></ram:SpecifiedTaxRegistration>"
      "</ram:BuyerTradeParty></ram:ApplicableSupplyChainTradeAgreement>";
  auto read = read_zf1(zf1_transaction(agreement));
  ASSERT_EQ(read->result, 0);
  const TvxEINVOICESeller& seller = *read->document.seller;
  // The text of the seller's GlobalID arrives in buyerRef and its scheme, trimmed from " 0088 ",
  // in schemeID. The id stays blank because this seller has no ram:ID.
  EXPECT_EQ(seller.buyerRef, u"4000001123452");
  EXPECT_EQ(seller.schemeID, u"0088");
  EXPECT_EQ(seller.id, u"");
  EXPECT_EQ(seller.name, u"Seller");
  EXPECT_EQ(seller.emailAddress, u"s@example.com");
  // Joining the five parts with a bar checks them in one comparison, and a value that landed in
  // the wrong field shows up in the failure text.
  EXPECT_EQ(seller.postcode + u"|" + seller.lineOne + u"|" + seller.lineTwo + u"|" + seller.city + u"|" +
                seller.countryId,
            u"12345|Street 1|Floor 2|Town|DE");
  // DE111 comes first and DE222 last, with the FC and the empty registration between them, so the
  // walk has to go on to the end to arrive at this value.
  EXPECT_EQ(seller.salesTaxId, u"DE222") << "the later VA registration wins";
  // The FC number goes to a field of its own, which the VA registration after it does not
  // overwrite.
  EXPECT_EQ(seller.taxId, u"201/113/40209");
  EXPECT_EQ(seller.contactPerson, u"");
  const TvxEINVOICEBuyer& buyer = *read->document.buyer;
  // Unlike the seller, the buyer has a ram:ID in the fixture, and that is what fills id.
  EXPECT_EQ(buyer.id, u"B-7");
  EXPECT_EQ(buyer.name, u"Buyer");
  EXPECT_EQ(buyer.schemeID, u"") << "the buyer's global identifier is not read";
  EXPECT_EQ(buyer.salesTaxId, u"") << "registrations are read only with an address";
  // The tree is saved again after the read to prove that looking for a missing child did not
  // create one in it.
  EXPECT_NE(read->xml.save_utf8().find("<ram:SpecifiedTaxRegistration/>"), std::string::npos)
      << "a registration without identifier gets none";
}

// Covers the lists built from agreement, delivery and settlement: which elements become entries,
// which are dropped, and which values an entry gets when parts of it are missing.
TEST(Zugferd1Reader, OrdersDeliveriesNotesPaymentAndBanks) {
  // The four orders are a dashed date with time, the same id with a format 102 date, an impossible
  // month 13 and an element under a foreign prefix. There are two delivery notes but no delivery
  // event, and two payment means of which the first has a full bank and the second just an account
  // number.
  const std::string body =
      "<ram:ApplicableSupplyChainTradeAgreement>"
      "<ram:BuyerOrderReferencedDocument><ram:IssueDateTime>2024-01-02T00:00:00</ram:IssueDateTime>"
      "<ram:ID>PO-1</ram:ID></ram:BuyerOrderReferencedDocument>"
      "<ram:BuyerOrderReferencedDocument><ram:IssueDateTime><udt:DateTimeString format=\"102\">20240103"
      "</udt:DateTimeString></ram:IssueDateTime><ram:ID>PO-1</ram:ID></ram:BuyerOrderReferencedDocument>"
      "<ram:BuyerOrderReferencedDocument><ram:IssueDateTime>2024-13-01</ram:IssueDateTime><ram:ID>PO-X</ram:ID>"
      "</ram:BuyerOrderReferencedDocument>"
      "<x:BuyerOrderReferencedDocument xmlns:x=\"urn:x\"><ram:ID>PO-2</ram:ID></x:BuyerOrderReferencedDocument>"
      "</ram:ApplicableSupplyChainTradeAgreement>"
      "<ram:ApplicableSupplyChainTradeDelivery><ram:DeliveryNoteReferencedDocument><ram:ID> DN-1 </ram:ID>"
      "</ram:DeliveryNoteReferencedDocument><ram:DeliveryNoteReferencedDocument><ram:ID>DN-2</ram:ID>"
      "</ram:DeliveryNoteReferencedDocument></ram:ApplicableSupplyChainTradeDelivery>"
      "<ram:ApplicableSupplyChainTradeSettlement><ram:PaymentReference>REF</ram:PaymentReference>"
      "<ram:InvoiceCurrencyCode>EUR</ram:InvoiceCurrencyCode>"
      "<ram:SpecifiedTradeSettlementPaymentMeans><ram:TypeCode>58</ram:TypeCode>"
      "<ram:PayeePartyCreditorFinancialAccount><ram:IBANID>DE02</ram:IBANID><ram:ProprietaryID/>"
      "</ram:PayeePartyCreditorFinancialAccount><ram:PayeeSpecifiedCreditorFinancialInstitution>"
      "<ram:BICID>BIC1</ram:BICID><ram:GermanBankleitzahlID>10010010</ram:GermanBankleitzahlID>"
      "<ram:Name>Bank</ram:Name></ram:PayeeSpecifiedCreditorFinancialInstitution>"
      "</ram:SpecifiedTradeSettlementPaymentMeans>"
      "<ram:SpecifiedTradeSettlementPaymentMeans><ram:PayeePartyCreditorFinancialAccount>"
      "<ram:ProprietaryID>4711</ram:ProprietaryID></ram:PayeePartyCreditorFinancialAccount>"
      "</ram:SpecifiedTradeSettlementPaymentMeans>"
      "<ram:SpecifiedTradePaymentTerms><ram:Description>30 days</ram:Description></ram:SpecifiedTradePaymentTerms>"
      "</ram:ApplicableSupplyChainTradeSettlement>";
  auto read = read_zf1(zf1_transaction(body));
  // The order with month 13 is dropped without spoiling the read: the result is still 0.
  ASSERT_EQ(read->result, 0);
  TvxEINVOICEDocument& doc = read->document;
  // Both orders of one id are kept under it, a lookup finds the first; the
  // order with an impossible date and the one of another prefix are not.
  ASSERT_EQ(doc.orders.Count(), 2);
  EXPECT_EQ(doc.orders.Strings(0), u"PO-1");
  EXPECT_EQ(doc.orders.Strings(1), u"PO-1");
  // Looking up by id cannot reach the second PO-1, so that one is fetched by its position instead.
  EXPECT_EQ(static_cast<TvxEINVOICEOrder*>(doc.orders.Get(u"PO-1"))->issueDate, EncodeDate(2024, 1, 2));
  EXPECT_EQ(vx::entry_at<TvxEINVOICEOrder>(doc.orders, 1)->issueDate, EncodeDate(2024, 1, 3));
  // One delivery without a date; only the first delivery note, without date.
  ASSERT_EQ(doc.deliveries.Count(), 1);
  EXPECT_EQ(vx::entry_at<TvxEINVOICEDelivery>(doc.deliveries, 0)->issueDate, 0);
  ASSERT_EQ(doc.deliveryNotes.Count(), 1);
  EXPECT_EQ(vx::entry_at<TvxEINVOICEDeliveryNote>(doc.deliveryNotes, 0)->id, u"DN-1");
  EXPECT_EQ(vx::entry_at<TvxEINVOICEDeliveryNote>(doc.deliveryNotes, 0)->issueDate, 0);
  EXPECT_EQ(doc.payment->paymentReference, u"REF");
  EXPECT_EQ(doc.payment->invoiceCurrencyCode, u"EUR");
  EXPECT_EQ(doc.termsOfPaym.Count(), 0) << "payment terms do not reach the model";
  // Each payment means gives one bank entry, and the entries keep the order of the XML.
  ASSERT_EQ(doc.seller->bankDatas.Count(), 2);
  const auto* bank = vx::entry_at<TvxEINVOICESellerBank>(doc.seller->bankDatas, 0);
  // The empty text between the first two bars is the empty ProprietaryID. Nothing follows the last
  // bar because the type code 58 of the payment means does not arrive in the bank's typeCode.
  EXPECT_EQ(bank->ibanID + u"|" + bank->proprietaryID + u"|" + bank->bicID + u"|" + bank->germanBankleitzahlID + u"|" +
                bank->name + u"|" + bank->typeCode,
            u"DE02||BIC1|10010010|Bank|");
  // An account without IBAN or institution still makes an entry.
  EXPECT_EQ(vx::entry_at<TvxEINVOICESellerBank>(doc.seller->bankDatas, 1)->proprietaryID, u"4711");

  // With no delivery element at all the list stays empty, in contrast to the undated entry above.
  auto none = read_zf1(zf1_transaction(""));
  EXPECT_EQ(none->document.deliveries.Count(), 0);
  // The counterpart with a delivery event, whose OccurrenceDateTime supplies the date that was 0
  // before.
  auto dated = read_zf1(zf1_transaction(
      "<ram:ApplicableSupplyChainTradeDelivery><ram:ActualDeliverySupplyChainEvent><ram:OccurrenceDateTime>"
      "<udt:DateTimeString format=\"102\">20240201</udt:DateTimeString></ram:OccurrenceDateTime>"
      "</ram:ActualDeliverySupplyChainEvent></ram:ApplicableSupplyChainTradeDelivery>"));
  ASSERT_EQ(dated->document.deliveries.Count(), 1);
  EXPECT_EQ(vx::entry_at<TvxEINVOICEDelivery>(dated->document.deliveries, 0)->issueDate, EncodeDate(2024, 2, 1));
}

// Checks the carrying of values from one tax entry to the next and the totals of the settlement in
// one document.
TEST(Zugferd1Reader, TaxBreakdownCarriesValuesAndTotals) {
  // The first tax entry has no percent and a decimal comma, the second lacks type and category,
  // and the third holds nothing but a percent that is no number. The summation also contains an
  // empty ChargeTotalAmount and amounts the reader does not ask for.
  const std::string body =
      "<ram:ApplicableSupplyChainTradeSettlement>"
      "<ram:ApplicableTradeTax><ram:CalculatedAmount>19,00</ram:CalculatedAmount><ram:TypeCode>VAT</ram:TypeCode>"
      "<ram:BasisAmount>100.00</ram:BasisAmount><ram:CategoryCode>S</ram:CategoryCode></ram:ApplicableTradeTax>"
      "<ram:ApplicableTradeTax><ram:CalculatedAmount>7</ram:CalculatedAmount><ram:BasisAmount>100</ram:BasisAmount>"
      "<ram:ApplicablePercent>7.00</ram:ApplicablePercent></ram:ApplicableTradeTax>"
      "<ram:ApplicableTradeTax><ram:ApplicablePercent>n/a</ram:ApplicablePercent></ram:ApplicableTradeTax>"
      "<ram:SpecifiedTradeSettlementMonetarySummation><ram:LineTotalAmount>200.00</ram:LineTotalAmount>"
      "<ram:ChargeTotalAmount/><ram:AllowanceTotalAmount>5.00</ram:AllowanceTotalAmount>"
      "<ram:TaxBasisTotalAmount>200.00</ram:TaxBasisTotalAmount><ram:TaxTotalAmount>26.00</ram:TaxTotalAmount>"
      "<ram:GrandTotalAmount>226.00</ram:GrandTotalAmount><ram:DuePayableAmount>1.00</ram:DuePayableAmount>"
      "</ram:SpecifiedTradeSettlementMonetarySummation></ram:ApplicableSupplyChainTradeSettlement>";
  auto read = read_zf1(zf1_transaction(body));
  ASSERT_EQ(read->result, 0);
  TvxEINVOICEDocument& doc = read->document;
  // Stops here if an entry is missing, as the loop below reads three by index.
  ASSERT_EQ(doc.tax.Count(), 3);
  struct Expected {
    double calculated, basis, percent;
    std::u16string type_code, category;
  };
  // Traced by row: the first keeps the starting percent of -1 and reads "19,00" as 19. The second
  // brings 7, 100 and 7 and inherits VAT and S. The third inherits everything except the percent,
  // where "n/a" counts as present text and turns the 7 into 0 instead of carrying it.
  const Expected expected[] = {{19, 100, -1, u"VAT", u"S"}, {7, 100, 7, u"VAT", u"S"}, {7, 100, 0, u"VAT", u"S"}};
  for (int i = 0; i < 3; ++i) {
    const auto* tax = vx::entry_at<TvxEINVOICETax>(doc.tax, i);
    EXPECT_EQ(tax->calculatedAmount, expected[i].calculated) << i;
    EXPECT_EQ(tax->basisAmount, expected[i].basis) << i;
    EXPECT_EQ(tax->applicablePercent, expected[i].percent) << i;
    EXPECT_EQ(tax->typeCode, expected[i].type_code) << i;
    EXPECT_EQ(tax->category, expected[i].category) << i;
  }
  EXPECT_EQ(doc.monetarySum->lineTotalAmount, 200);
  // The element is there but empty, and the total comes out as 0.
  EXPECT_EQ(doc.monetarySum->chargeTotalAmount, 0);
  EXPECT_EQ(doc.monetarySum->taxBasisTotalAmount, 200);
  EXPECT_EQ(doc.monetarySum->taxTotalAmount, 26);
  EXPECT_EQ(doc.monetarySum->grandTotalAmount, 226);
  EXPECT_EQ(doc.monetarySum->duePayableAmount, 0) << "the amount due is not read";
}

// Reads one fully filled line field by field, then short lines that differ in a single point, and
// last a line that raises.
TEST(Zugferd1Reader, LinesWithReferencesAllowancesAndCharges) {
  // Look-alike values sit next to each other so that a wrong path is noticed: a gross price of
  // 12.00 beside the net 11.40, and unit C62 on the billed quantity beside H87 on the basis
  // quantity. A BasisQuantity stands between the two allowance elements to test the walk over
  // their siblings.
  const std::string line =
      "<ram:IncludedSupplyChainTradeLineItem>"
      "<ram:AssociatedDocumentLineDocument><ram:LineID> 1 </ram:LineID></ram:AssociatedDocumentLineDocument>"
      "<ram:SpecifiedSupplyChainTradeAgreement>"
      "<ram:BuyerOrderReferencedDocument><ram:IssueDateTime>2024-01-02T00:00:00</ram:IssueDateTime>"
      "<ram:LineID>7</ram:LineID><ram:ID>PO-1</ram:ID></ram:BuyerOrderReferencedDocument>"
      "<ram:GrossPriceProductTradePrice><ram:ChargeAmount>12.00</ram:ChargeAmount>"
      "<ram:AppliedTradeAllowanceCharge><ram:ChargeIndicator><udt:Indicator> TRUE </udt:Indicator>"
      "</ram:ChargeIndicator><ram:CalculationPercent>5</ram:CalculationPercent>"
      "<ram:ActualAmount currencyID=\"EUR\">0.60</ram:ActualAmount><ram:Reason>Freight</ram:Reason>"
      "</ram:AppliedTradeAllowanceCharge>"
      "<ram:BasisQuantity>1</ram:BasisQuantity>"
      "<ram:AppliedTradeAllowanceCharge><ram:ChargeIndicator><udt:Indicator>false</udt:Indicator>"
      "</ram:ChargeIndicator><ram:ActualAmount>1.00</ram:ActualAmount></ram:AppliedTradeAllowanceCharge>"
      "</ram:GrossPriceProductTradePrice>"
      "<ram:NetPriceProductTradePrice><ram:ChargeAmount>11.40</ram:ChargeAmount>"
      "<ram:BasisQuantity unitCode=\" H87 \">1.0000</ram:BasisQuantity></ram:NetPriceProductTradePrice>"
      "</ram:SpecifiedSupplyChainTradeAgreement>"
      "<ram:SpecifiedSupplyChainTradeDelivery><ram:BilledQuantity unitCode=\"C62\">3</ram:BilledQuantity>"
      "<ram:DeliveryNoteReferencedDocument><ram:IssueDateTime><udt:DateTimeString format=\"102\">20240105"
      "</udt:DateTimeString></ram:IssueDateTime><ram:LineID>2</ram:LineID><ram:ID>DN-1</ram:ID>"
      "</ram:DeliveryNoteReferencedDocument></ram:SpecifiedSupplyChainTradeDelivery>"
      "<ram:SpecifiedSupplyChainTradeSettlement><ram:ApplicableTradeTax><ram:ApplicablePercent>19.00"
      "</ram:ApplicablePercent></ram:ApplicableTradeTax><ram:SpecifiedTradeAccountingAccount><ram:ID>CC-1</ram:ID>"
      "</ram:SpecifiedTradeAccountingAccount><ram:SpecifiedTradeSettlementMonetarySummation>"
      "<ram:LineTotalAmount>34.20</ram:LineTotalAmount></ram:SpecifiedTradeSettlementMonetarySummation>"
      "</ram:SpecifiedSupplyChainTradeSettlement>"
      "<ram:SpecifiedTradeProduct><ram:GlobalID schemeID=\"0160\">4012345000007</ram:GlobalID>"
      "<ram:SellerAssignedID>A-1</ram:SellerAssignedID><ram:Name> Widget </ram:Name></ram:SpecifiedTradeProduct>"
      "</ram:IncludedSupplyChainTradeLineItem>";
  // Builds a line that holds nothing but a settlement with the given content; an empty argument
  // gives a line without any tax element.
  const auto tax_line = [](const std::string& percent) {
    return "<ram:IncludedSupplyChainTradeLineItem><ram:SpecifiedSupplyChainTradeSettlement>" + percent +
           "</ram:SpecifiedSupplyChainTradeSettlement></ram:IncludedSupplyChainTradeLineItem>";
  };
  // Six elements in all: the full line, an empty percent, a percent of "x", a foreign prefix, no
  // percent, and an order date of 30 February. The foreign one stands in the middle, so the line
  // after it also proves that the walk passes over it and goes on.
  auto read = read_zf1(zf1_transaction(
      line + tax_line("<ram:ApplicableTradeTax><ram:ApplicablePercent/></ram:ApplicableTradeTax>") +
      tax_line("<ram:ApplicableTradeTax><ram:ApplicablePercent>x</ram:ApplicablePercent></ram:ApplicableTradeTax>") +
      "<other:IncludedSupplyChainTradeLineItem xmlns:other=\"urn:x\"/>" + tax_line("") +
      "<ram:IncludedSupplyChainTradeLineItem><ram:SpecifiedSupplyChainTradeAgreement>"
      "<ram:BuyerOrderReferencedDocument><ram:IssueDateTime>2024-02-30</ram:IssueDateTime>"
      "</ram:BuyerOrderReferencedDocument></ram:SpecifiedSupplyChainTradeAgreement>"
      "</ram:IncludedSupplyChainTradeLineItem>"));
  // The line with 30 February makes ReadLineInformations answer false, yet the result of the whole
  // read stays 0.
  ASSERT_EQ(read->result, 0);
  ASSERT_EQ(read->document.lineItems.Count(), 4) << "another prefix is no line; a line that raises is dropped";
  // The reference points into the document held by read, so read has to outlive the checks below.
  const TvxEINVOICELineItem& item = vx::test::line(read->document, 0);
  EXPECT_EQ(item.id, u"1");
  EXPECT_EQ(item.name, u"Widget");
  EXPECT_EQ(item.globalArticleId, u"4012345000007");
  EXPECT_EQ(item.sellerArticleId, u"A-1");
  EXPECT_EQ(item.orderId, u"PO-1");
  EXPECT_EQ(item.orderPos, u"7");
  // The two dates of the line take different routes: the order date is plain text in
  // IssueDateTime, the delivery date a DateTimeString with format 102.
  EXPECT_EQ(item.orderDate, EncodeDate(2024, 1, 2));
  EXPECT_EQ(item.deliveryDate, EncodeDate(2024, 1, 5));
  EXPECT_EQ(item.deliveryNoteDate, 0);
  EXPECT_EQ(item.deliveryNoteItem, u"2");
  EXPECT_EQ(item.deliveryNoteNumber, u"DN-1");
  EXPECT_EQ(item.priceBasisQuantity, 1);
  EXPECT_EQ(item.unitId, u"H87") << "the billed quantity's unit is not read";
  // The net price, not the gross 12. Comparing for equality works as long as "11.40" parses to the
  // same double as the literal 11.4.
  EXPECT_EQ(item.singlePrice, 11.4);
  EXPECT_EQ(item.quantity, 3);
  EXPECT_EQ(item.lineTotalAmount, 34.2);
  EXPECT_EQ(item.costCentre, u"CC-1");
  EXPECT_EQ(item.tradeTax, 19);
  // Three entries: the one of another name has the values of a new entry.
  ASSERT_EQ(item.tradeAllowanceCharge.Count(), 3);
  const auto* charge = vx::entry_at<TvxEINVOICEItemTradeAllowanceCharge>(item.tradeAllowanceCharge, 0);
  // The indicator in the XML is " TRUE ", so this also checks that blanks and case are ignored.
  EXPECT_EQ(charge->typeId, 1);
  EXPECT_EQ(charge->calculationPercent, 5);
  EXPECT_EQ(charge->amount, 0.6);
  EXPECT_EQ(charge->currency, u"EUR");
  EXPECT_EQ(charge->description, u"Freight");
  // This entry comes from the BasisQuantity between the allowances. Its text is 1, but the amount
  // stays 0 because an element of another name passes on no values.
  const auto* other = vx::entry_at<TvxEINVOICEItemTradeAllowanceCharge>(item.tradeAllowanceCharge, 1);
  EXPECT_EQ(other->typeId, 0);
  EXPECT_EQ(other->amount, 0);
  const auto* allowance = vx::entry_at<TvxEINVOICEItemTradeAllowanceCharge>(item.tradeAllowanceCharge, 2);
  // An indicator of "false" gives -1, which keeps an allowance apart from the 0 of an entry that
  // had no indicator read.
  EXPECT_EQ(allowance->typeId, -1);
  EXPECT_EQ(allowance->amount, 1);
  // The three short lines fix the difference between -1 and 0 in tradeTax: -1 needs a percent
  // element without a usable number, 0 is what a new item holds when the element is missing. The
  // foreign element takes no index, so the line without percent is number 3.
  EXPECT_EQ(vx::test::line(read->document, 1).tradeTax, -1) << "an empty percent";
  EXPECT_EQ(vx::test::line(read->document, 2).tradeTax, -1) << "a percent that is no number";
  EXPECT_EQ(vx::test::line(read->document, 3).tradeTax, 0) << "no percent";
}

}  // namespace
