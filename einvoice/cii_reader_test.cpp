/*
 * Exercises the CII marshaller from both ends: whether a file on disk is recognised as its own,
 * and which model fields a given piece of XML ends up in. The reading tests build a small invoice
 * string with cii_document, pass it to read_cii, which loads it and runs a fresh marshaller over
 * it, and then compare the filled TvxEINVOICEDocument. The result starts at -1 in the helper, so a
 * 0 shows that the pipeline ran through. Lists are checked with ASSERT on their count before an
 * entry is fetched by index, so a short list ends the test instead of being indexed out of range.
 */
#include "einvoice/cii_reader.h"

#include <gtest/gtest.h>

#include "einvoice/cii_test_util.h"
#include "einvoice/model_lists.h"
#include "platform/files/file_io.h"
#include "platform/text/text_convert.h"
#include "testing/temp_dir_test_util.h"

namespace {

using vx::test::cii_document;
using vx::test::read_cii;

// Wraps inner in a complete transaction element, so the text can go straight into cii_document.
// Two such results joined together would give two transactions; a test that needs agreement and
// delivery side by side writes the transaction out itself, as OrderDeliveryAndNotes does.
std::string agreement(const std::string& inner) {
  return "<rsm:SupplyChainTradeTransaction><ram:ApplicableHeaderTradeAgreement>" + inner +
         "</ram:ApplicableHeaderTradeAgreement></rsm:SupplyChainTradeTransaction>";
}

// Same wrapping as agreement(), but for the settlement part, which holds payment terms, payment
// means, currency and billing period.
std::string settlement(const std::string& inner) {
  return "<rsm:SupplyChainTradeTransaction><ram:ApplicableHeaderTradeSettlement>" + inner +
         "</ram:ApplicableHeaderTradeSettlement></rsm:SupplyChainTradeTransaction>";
}

// Recognition needs both conditions at once: an xml extension in any letter case, and a root whose
// local name is CrossIndustryInvoice. The prefix plays no part, so a root without one and a root
// under x: both pass, while a valid CII body in a .txt file and a UBL style root are refused. A
// root tag that is never closed gives false, not an exception.
TEST(CiiReader, DetectsByExtensionAndRootLocalName) {
  vx::test::TempDir dir;
  const std::string body = "<rsm:ExchangedDocument/>";
  struct Case {
    std::string name;
    std::string xml;
    bool expected;
  } cases[] = {
      {"invoice.XML", cii_document(body), true},
      {"invoice.txt", cii_document(body), false},
      {"plain.xml", "<CrossIndustryInvoice/>", true},
      {"other.xml", cii_document(body, "x:CrossIndustryInvoice", "x"), true},
      {"ubl.xml", "<Invoice/>", false},
      {"broken.xml", "<rsm:CrossIndustryInvoice", false},
  };
  for (const Case& c : cases) {
    // Without the file on disk the next check would only repeat the missing-file case, so a failed
    // write ends the test.
    ASSERT_TRUE(vx::replace_file(dir / c.name, c.xml, {}).ok());
    EXPECT_EQ(TvxCEFACTMashaller::IsOwnDocumentType(vx::utf8_to_utf16(dir / c.name), nullptr), c.expected) << c.name;
  }
  // A path with no file behind it also answers false rather than throwing.
  EXPECT_FALSE(TvxCEFACTMashaller::IsOwnDocumentType(vx::utf8_to_utf16(dir / "missing.xml"), nullptr));
  // The class info offers the same detection without an instance and acts as a factory for
  // marshallers.
  const TvxMarshallerClass& info = TvxCEFACTMashaller::ClassInfo();
  EXPECT_TRUE(info.IsOwnDocumentType(vx::utf8_to_utf16(dir / "invoice.XML"), nullptr));
  TvxEINVOICEDocument document;
  // Create hands over a raw pointer that the caller has to own. The marshaller is bound to
  // document, which is declared first and therefore destroyed after it.
  std::unique_ptr<TvxEINVOICEMarshaller> made(info.Create(&document));
  EXPECT_EQ(made->GetMainNodeName(), u"rsm:CrossIndustryInvoice");
  // These two values are read from the document, not the marshaller: creating the marshaller is
  // enough to mark the document, before any XML is read.
  EXPECT_EQ(document.xmlType, CEFACT);
  EXPECT_EQ(document.documentType, XRechnung);
  // Saving the XML as an attachment is on by default; read_cii switches it off for the other
  // tests.
  EXPECT_TRUE(made->SaveXMLAttachm());
}

// Three outcomes are kept apart. Text that fits its format gives the day, with surrounding blanks
// ignored and a time of day dropped. Text that does not fit, or is all zeros, gives the fallback 1
// January 1899. Text with the right shape but an impossible month or day throws, so callers must
// be ready for EConvertError.
TEST(CiiReader, DateConversion) {
  TvxEINVOICEDocument document;
  TvxCEFACTMashaller marshaller(&document);
  const TDateTime day = EncodeDate(2024, 3, 9);
  EXPECT_EQ(marshaller.ConvertDocumentStringToDateTime(u"20240309", u"102"), day);
  EXPECT_EQ(marshaller.ConvertDocumentStringToDateTime(u" 20240309 ", u" 102 "), day);
  EXPECT_EQ(marshaller.ConvertDocumentStringToDateTime(u"2024-03-09", u""), day);
  EXPECT_EQ(marshaller.ConvertDocumentStringToDateTime(u"2024-03-09T10:00:00", u"203"), day);
  // The format decides how the digits are read: the same eight digits that work with 102 give the
  // fallback when the format is empty, where the dashed form is expected.
  EXPECT_EQ(marshaller.ConvertDocumentStringToDateTime(u"20240309", u""), EncodeDate(1899, 1, 1));
  EXPECT_EQ(marshaller.ConvertDocumentStringToDateTime(u"2024", u"102"), EncodeDate(1899, 1, 1));
  EXPECT_EQ(marshaller.ConvertDocumentStringToDateTime(u"00000000", u"102"), EncodeDate(1899, 1, 1));
  // Month 13 here and 30 February below have eight digits as 102 requires, so they get past the
  // shape check and fail only as calendar dates.
  EXPECT_THROW(marshaller.ConvertDocumentStringToDateTime(u"20241309", u"102"), EConvertError);
  EXPECT_THROW(marshaller.ConvertDocumentStringToDateTime(u"20230230", u"102"), EConvertError);
}

// Version and level are both taken from the guideline id. For example, the id ending in
// zugferd.de:2p1:extended gives version 2p1 and level extended. An id that names neither leaves
// the version empty and the level at basic.
TEST(CiiReader, GuidelineProbe) {
  struct Case {
    std::string id;
    std::u16string level_before;
    std::u16string version;
    std::u16string level;
  } cases[] = {
      {"urn:cen.eu:en16931:2017#compliant#urn:xoev-de:kosit:standard:xrechnung_2.0", u"", u"2.0", u"basic"},
      {"urn:cen.eu:en16931:2017#conformant#urn:zugferd.de:2p1:extended", u"", u"2p1", u"extended"},
      {"urn:cen.eu:en16931:2017#compliant#urn:factur-x.eu:1p0:comfort", u"", u"1p0", u"comfort"},
      {"urn:cen.eu:en16931:2017", u"", u"", u"basic"},
      {"urn:zugferd.de:2p0:basicwl", u"extended", u"2p0", u"extended"},
  };
  for (const Case& c : cases) {
    TvxEINVOICEDocument document;
    // Set before the read to show that an existing level is not always overwritten: with extended
    // already in place, an id ending in basicwl still updates the version to 2p0 but leaves the
    // level at extended.
    document.level = c.level_before;
    // The document is passed in, so the marshaller fills it and not the one inside the returned
    // object; the expectations on version and level must look at the local variable.
    auto read = read_cii(cii_document("<rsm:ExchangedDocumentContext><ram:GuidelineSpecifiedDocumentContextParameter>"
                                      "<ram:ID>" +
                                      c.id +
                                      "</ram:ID></ram:GuidelineSpecifiedDocumentContextParameter>"
                                      "</rsm:ExchangedDocumentContext>"),
                         &document);
    EXPECT_EQ(read->result, 0);
    EXPECT_EQ(document.version, c.version) << c.id;
    EXPECT_EQ(document.level, c.level) << c.id;
  }
}

// The same header is read twice, once without a guideline and once with an extended one, because
// the document name is only taken over at the extended level. The other fields are checked on the
// first read.
TEST(CiiReader, HeaderNameTypeCodeAndNotes) {
  const std::string header =
      "<rsm:ExchangedDocument><ram:ID> INV-1 </ram:ID><ram:Name>Rechnung</ram:Name>"
      "<ram:TypeCode>384</ram:TypeCode><ram:IssueDateTime><udt:DateTimeString format=\"102\">20240131"
      "</udt:DateTimeString></ram:IssueDateTime><ram:IncludedNote><ram:Content> A </ram:Content></ram:IncludedNote>"
      "<ram:IncludedNote><ram:Content>B</ram:Content></ram:IncludedNote>"
      "<ram:IncludedNote><ram:SubjectCode>X</ram:SubjectCode><ram:Content>C</ram:Content></ram:IncludedNote>"
      "</rsm:ExchangedDocument>";
  const std::string extended =
      "<rsm:ExchangedDocumentContext><ram:GuidelineSpecifiedDocumentContextParameter><ram:ID>urn:zugferd.de:2p1:"
      "extended</ram:ID></ram:GuidelineSpecifiedDocumentContextParameter></rsm:ExchangedDocumentContext>";
  auto basic = read_cii(cii_document(header));
  EXPECT_EQ(basic->result, 0);
  EXPECT_EQ(basic->document.documentId, u"INV-1");
  EXPECT_EQ(basic->document.name, u"");
  // The type code is translated for the model, 384 to GO and 380 to RO, while typeCodeRaw keeps
  // the number as it stood in the XML.
  EXPECT_EQ(basic->document.typeCode, u"GO");
  EXPECT_EQ(basic->document.typeCodeRaw, u"384");
  EXPECT_EQ(basic->document.issueDate, EncodeDate(2024, 1, 31));
  // Notes are trimmed one by one and joined with CRLF in document order, with no line break after
  // the last. The subject code X of the third note does not enter the text.
  EXPECT_EQ(basic->document.description, u"A\r\nB\r\nC");
  auto ext = read_cii(cii_document(extended + header));
  EXPECT_EQ(ext->document.name, u"Rechnung");
  auto invoice =
      read_cii(cii_document("<rsm:ExchangedDocument><ram:TypeCode>380</ram:TypeCode></rsm:ExchangedDocument>"));
  EXPECT_EQ(invoice->document.typeCode, u"RO");
  EXPECT_EQ(invoice->document.typeCodeRaw, u"380");
}

// Covers where party data lands when the XML and the model are shaped differently. The buyer
// reference stands beside the parties in the XML but is stored on the seller, and tax
// registrations are told apart by scheme: VA fills salesTaxId, FC fills taxId.
TEST(CiiReader, SellerAndBuyer) {
  const std::string parties = agreement(
      "<ram:BuyerReference>04011000-1234-56</ram:BuyerReference>"
      "<ram:SellerTradeParty><ram:ID>S1</ram:ID><ram:GlobalID schemeID=\" 0088 \">4000001000005</ram:GlobalID>"
      "<ram:Name>Seller GmbH</ram:Name><ram:DefinedTradeContact><ram:PersonName>Max</ram:PersonName>"
      "<ram:TelephoneUniversalCommunication><ram:CompleteNumber>+49 1</ram:CompleteNumber>"
      "</ram:TelephoneUniversalCommunication></ram:DefinedTradeContact>"
      "<ram:PostalTradeAddress><ram:PostcodeCode>10115</ram:PostcodeCode><ram:CityName>Berlin</ram:CityName>"
      "<ram:CountryID>DE</ram:CountryID></ram:PostalTradeAddress>"
      "<ram:URIUniversalCommunication><ram:URIID schemeID=\"0088\">seller-endpoint</ram:URIID>"
      "</ram:URIUniversalCommunication>"
      "<ram:SpecifiedTaxRegistration><ram:ID schemeID=\"VA\">DE123</ram:ID></ram:SpecifiedTaxRegistration>"
      "<ram:SpecifiedTaxRegistration><ram:ID schemeID=\"FC\">201/113</ram:ID></ram:SpecifiedTaxRegistration>"
      "</ram:SellerTradeParty>"
      "<ram:BuyerTradeParty><ram:Name>Buyer AG</ram:Name><ram:DefinedTradeContact><ram:PersonName>Eva"
      "</ram:PersonName></ram:DefinedTradeContact><ram:PostalTradeAddress><ram:CityName>Bonn</ram:CityName>"
      "</ram:PostalTradeAddress><ram:URIUniversalCommunication><ram:URIID schemeID=\"EM\">buyer@example.org"
      "</ram:URIID></ram:URIUniversalCommunication>"
      "<ram:SpecifiedTaxRegistration><ram:ID schemeID=\"VA\">DE999</ram:ID></ram:SpecifiedTaxRegistration>"
      "</ram:BuyerTradeParty>");
  auto read = read_cii(cii_document(parties));
  ASSERT_EQ(read->result, 0);
  // A reference into the object owned by read, so it is valid only as long as read lives; the same
  // goes for buyer below.
  const TvxEINVOICESeller& seller = *read->document.seller;
  EXPECT_EQ(seller.id, u"S1");
  // The scheme comes from the GlobalID attribute with its blanks trimmed, while id above comes
  // from the plain ID element.
  EXPECT_EQ(seller.schemeID, u"0088");
  EXPECT_EQ(seller.buyerRef, u"04011000-1234-56");
  EXPECT_EQ(seller.name, u"Seller GmbH");
  EXPECT_EQ(seller.contactPerson, u"Max");
  EXPECT_EQ(seller.phoneNumber, u"+49 1");
  EXPECT_EQ(seller.postcode, u"10115");
  EXPECT_EQ(seller.city, u"Berlin");
  EXPECT_EQ(seller.countryId, u"DE");
  // The endpoint has scheme 0088, so it is not taken for an e-mail address and the field stays
  // empty.
  EXPECT_EQ(seller.emailAddress, u"");
  EXPECT_EQ(seller.salesTaxId, u"DE123");
  EXPECT_EQ(seller.taxId, u"201/113");
  const TvxEINVOICEBuyer& buyer = *read->document.buyer;
  EXPECT_EQ(buyer.name, u"Buyer AG");
  EXPECT_EQ(buyer.contactPerson, u"Eva");
  // Here the expected value is the placeholder constant, although the endpoint carries scheme EM
  // and an address. The buyer in the second read, which has no contact element and an empty postal
  // address, does get its endpoint address.
  EXPECT_EQ(buyer.emailAddress, kBuyerPlaceholderEmail);
  EXPECT_EQ(buyer.city, u"Bonn");
  EXPECT_EQ(buyer.salesTaxId, u"DE999");

  // The e-mail paths that do take the endpoint: a seller URIID with no scheme at all, and a buyer
  // scheme written as em in lower case with blanks around it.
  auto mail = read_cii(cii_document(
      agreement("<ram:SellerTradeParty><ram:URIUniversalCommunication><ram:URIID>info@seller.example</ram:URIID>"
                "</ram:URIUniversalCommunication></ram:SellerTradeParty><ram:BuyerTradeParty><ram:PostalTradeAddress/>"
                "<ram:URIUniversalCommunication><ram:URIID schemeID=\" em \">b@example.org</ram:URIID>"
                "</ram:URIUniversalCommunication></ram:BuyerTradeParty>")));
  EXPECT_EQ(mail->document.seller->emailAddress, u"info@seller.example");
  EXPECT_EQ(mail->document.buyer->emailAddress, u"b@example.org");
}

// Each referenced document becomes a list entry of its own, even when parts of it are absent: the
// order has a date but no number, the despatch advice a number but no date.
TEST(CiiReader, OrderDeliveryAndNotes) {
  auto read = read_cii(cii_document(
      "<rsm:SupplyChainTradeTransaction><ram:ApplicableHeaderTradeAgreement>"
      "<ram:BuyerOrderReferencedDocument><ram:FormattedIssueDateTime><qdt:DateTimeString format=\"102\">20240101"
      "</qdt:DateTimeString></ram:FormattedIssueDateTime></ram:BuyerOrderReferencedDocument>"
      "<ram:ApplicableTradeDeliveryTerms><ram:DeliveryTypeCode>FCA</ram:DeliveryTypeCode>"
      "</ram:ApplicableTradeDeliveryTerms></ram:ApplicableHeaderTradeAgreement>"
      "<ram:ApplicableHeaderTradeDelivery><ram:ActualDeliverySupplyChainEvent><ram:OccurrenceDateTime>"
      "<udt:DateTimeString format=\"102\">20240105</udt:DateTimeString></ram:OccurrenceDateTime>"
      "</ram:ActualDeliverySupplyChainEvent><ram:DespatchAdviceReferencedDocument><ram:IssuerAssignedID>DA-1"
      "</ram:IssuerAssignedID></ram:DespatchAdviceReferencedDocument><ram:DeliveryNoteReferencedDocument>"
      "<ram:IssuerAssignedID>LS-1</ram:IssuerAssignedID><ram:FormattedIssueDateTime><qdt:DateTimeString "
      "format=\"102\">20240104</qdt:DateTimeString></ram:FormattedIssueDateTime></ram:DeliveryNoteReferencedDocument>"
      "</ram:ApplicableHeaderTradeDelivery></rsm:SupplyChainTradeTransaction>"));
  ASSERT_EQ(read->result, 0);
  TvxEINVOICEDocument& document = read->document;
  ASSERT_EQ(document.orders.Count(), 1);
  // The missing order number gives an empty string as the list text; the entry and its date are
  // kept.
  EXPECT_EQ(document.orders.Strings(0), u"");
  EXPECT_EQ(vx::entry_at<TvxEINVOICEOrder>(document.orders, 0)->issueDate, EncodeDate(2024, 1, 1));
  EXPECT_EQ(document.deliveryTerms, u"FCA");
  ASSERT_EQ(document.deliveries.Count(), 1);
  EXPECT_EQ(vx::entry_at<TvxEINVOICEDelivery>(document.deliveries, 0)->issueDate, EncodeDate(2024, 1, 5));
  ASSERT_EQ(document.despatchAdvices.Count(), 1);
  // With no date element the field stays 0, which differs from the 1899 fallback that the date
  // conversion returns for unreadable text.
  EXPECT_EQ(vx::entry_at<TvxEINVOICEDespatchAdvice>(document.despatchAdvices, 0)->issueDate, 0);
  ASSERT_EQ(document.deliveryNotes.Count(), 1);
  EXPECT_EQ(vx::entry_at<TvxEINVOICEDeliveryNote>(document.deliveryNotes, 0)->issueDate, EncodeDate(2024, 1, 4));
}

// Terms arrive in two ways: as structured elements, one entry per SpecifiedTradePaymentTerms, or
// as #-delimited lines inside a single description, which are split into one entry per line. In
// typeId, -1 marks a discount, 0 plain terms and 1 the VERZUG line.
TEST(CiiReader, PaymentTerms) {
  auto two = read_cii(cii_document(settlement(
      "<ram:SpecifiedTradePaymentTerms><ram:Description>2 % Skonto</ram:Description>"
      "<ram:ApplicableTradePaymentDiscountTerms><ram:BasisPeriodMeasure unitCode=\"DAY\">14</ram:BasisPeriodMeasure>"
      "<ram:CalculationPercent>2</ram:CalculationPercent><ram:ActualDiscountAmount>3,50</ram:ActualDiscountAmount>"
      "</ram:ApplicableTradePaymentDiscountTerms></ram:SpecifiedTradePaymentTerms>"
      "<ram:SpecifiedTradePaymentTerms><ram:Description>net</ram:Description><ram:DueDateDateTime>"
      "<udt:DateTimeString format=\"102\">20240301</udt:DateTimeString></ram:DueDateDateTime>"
      "</ram:SpecifiedTradePaymentTerms>")));
  ASSERT_EQ(two->result, 0);
  ASSERT_EQ(two->document.termsOfPaym.Count(), 2);
  auto* discount = vx::entry_at<TvxEINVOICETermsOfPayment>(two->document.termsOfPaym, 0);
  EXPECT_EQ(discount->typeId, -1);
  EXPECT_EQ(discount->calcPercent, 2);
  // The amount is written as 3,50, so the decimal comma must be understood; 3.5 is exact in
  // binary, which makes the plain equality reliable.
  EXPECT_EQ(discount->calcAmount, 3.5);
  EXPECT_EQ(discount->basisPeriodMeasure, 14);
  EXPECT_EQ(discount->basisPeriodUnicode, u"DAY");
  auto* plain = vx::entry_at<TvxEINVOICETermsOfPayment>(two->document.termsOfPaym, 1);
  EXPECT_EQ(plain->typeId, 0);
  // An absent percentage is -1 while an absent amount is 0, so code that reads these fields has to
  // test them differently.
  EXPECT_EQ(plain->calcPercent, -1);
  EXPECT_EQ(plain->calcAmount, 0);
  EXPECT_EQ(plain->basisPeriodMeasure, 0);
  // The due date of the terms is stored in issueDate of the entry.
  EXPECT_EQ(plain->issueDate, EncodeDate(2024, 3, 1));
  EXPECT_EQ(two->document.payment->bankCollectionDay, 0);

  // One description with two lines: #SKONTO#TAGE=14#PROZENT=2.00# becomes typeId -1, 14 days, 2
  // percent, and the VERZUG line becomes typeId 1, 30 days, 5 percent.
  auto split = read_cii(cii_document(settlement(
      "<ram:SpecifiedTradePaymentTerms><ram:Description>#SKONTO#TAGE=14#PROZENT=2.00#\n#VERZUG#TAGE=30#PROZENT=5.00#"
      "</ram:Description></ram:SpecifiedTradePaymentTerms>")));
  ASSERT_EQ(split->document.termsOfPaym.Count(), 2);
  auto* first = vx::entry_at<TvxEINVOICETermsOfPayment>(split->document.termsOfPaym, 0);
  auto* second = vx::entry_at<TvxEINVOICETermsOfPayment>(split->document.termsOfPaym, 1);
  EXPECT_EQ(first->typeId, -1);
  EXPECT_EQ(first->days, 14);
  EXPECT_EQ(first->calcPercent, 2);
  // After the split the second line lives in its own entry, and the first holds no further values.
  EXPECT_EQ(first->multiValues().Count(), 0);
  EXPECT_EQ(second->typeId, 1);
  EXPECT_EQ(second->days, 30);
  EXPECT_EQ(second->calcPercent, 5);
}

// Payment means feed two places. Every one of the two elements adds a bank entry to the seller,
// and the payer account of the second additionally supplies the buyer's IBAN on the payment.
TEST(CiiReader, PaymentDataAndBankAccounts) {
  auto read = read_cii(cii_document(settlement(
      "<ram:PaymentReference>REF 1</ram:PaymentReference><ram:InvoiceCurrencyCode>EUR</ram:InvoiceCurrencyCode>"
      "<ram:SpecifiedTradeSettlementPaymentMeans><ram:TypeCode>58</ram:TypeCode>"
      "<ram:PayeePartyCreditorFinancialAccount><ram:IBANID>DE02120300000000202051</ram:IBANID>"
      "<ram:AccountName></ram:AccountName></ram:PayeePartyCreditorFinancialAccount>"
      "<ram:PayeeSpecifiedCreditorFinancialInstitution><ram:BICID>BYLADEM1001</ram:BICID>"
      "</ram:PayeeSpecifiedCreditorFinancialInstitution></ram:SpecifiedTradeSettlementPaymentMeans>"
      "<ram:SpecifiedTradeSettlementPaymentMeans><ram:TypeCode>59</ram:TypeCode><ram:PayerPartyDebtorFinancialAccount>"
      "<ram:IBANID>DE75512108001245126199</ram:IBANID></ram:PayerPartyDebtorFinancialAccount>"
      "</ram:SpecifiedTradeSettlementPaymentMeans>"
      "<ram:BillingSpecifiedPeriod><ram:StartDateTime><udt:DateTimeString format=\"102\">20240101"
      "</udt:DateTimeString></ram:StartDateTime></ram:BillingSpecifiedPeriod>")));
  ASSERT_EQ(read->result, 0);
  const TvxEINVOICEPayment& payment = *read->document.payment;
  EXPECT_EQ(payment.paymentReference, u"REF 1");
  EXPECT_EQ(payment.invoiceCurrencyCode, u"EUR");
  EXPECT_EQ(payment.billingPeriodStart, EncodeDate(2024, 1, 1));
  // Taken from PayerPartyDebtorFinancialAccount, the account to be debited, and not from the payee
  // account of the first payment means.
  EXPECT_EQ(payment.usedBuyerIban, u"DE75512108001245126199");
  ASSERT_EQ(read->document.seller->bankDatas.Count(), 2);
  auto* bank = vx::entry_at<TvxEINVOICESellerBank>(read->document.seller->bankDatas, 0);
  EXPECT_EQ(bank->typeCode, u"58");
  EXPECT_EQ(bank->ibanID, u"DE02120300000000202051");
  EXPECT_EQ(bank->bicID, u"BYLADEM1001");
  // The second payment means names no payee account, yet it still gets an entry that carries its
  // type code.
  EXPECT_EQ(vx::entry_at<TvxEINVOICESellerBank>(read->document.seller->bankDatas, 1)->typeCode, u"59");
}

}  // namespace
