// The ZUGFeRD 1.0 writer: template, the sections of an empty model, lines
// and the model changes of a write, references with their count warnings,
// parties, banks, terms and taxes, number forms and the note's escaping,
// and a full model read back by the ZUGFeRD 1.0 reader.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "einvoice/cii_test_util.h"
#include "einvoice/model_lists.h"
#include "einvoice/zugferd1_test_util.h"
#include "platform/sysutils/format_settings.h"
#include "testing/utf16_test_util.h"

namespace {

using vx::test::kZf1AgreementX;
using vx::test::kZf1DeliveryX;
using vx::test::kZf1LineX;
using vx::test::kZf1SettlementX;
using vx::test::u8;
using vx::test::write_zf1;
using vx::test::Zf1XPathReader;

// Start of the paths that the checks on the header use; written bytes are read with XPath, not
// with the project's own reader, so an error shared by reader and writer would still show.
const std::string kZf1Header = "/rsm:CrossIndustryDocument/rsm:HeaderExchangedDocument";
// The totals of the whole invoice. Each line has an element of the same name in its own
// settlement, which this path does not reach.
const std::string kZf1Totals = kZf1SettlementX + "/ram:SpecifiedTradeSettlementMonetarySummation";

// Checks the skeleton line by line without writing a document: first the two lines that depend on
// the model, then the remaining fixed ones.
TEST(Zugferd1Writer, TemplateCarriesVersionAndLevel) {
  struct Case {
    std::u16string version, level;
    std::string version_written, level_written;
  };
  // Covers both defaults, the lower-casing of the level ("EXTENDED" to "extended") and a version
  // whose capital P has to survive.
  const Case cases[] = {
      {u"", u"", "1p0", "basic"},
      {u"", u"Comfort", "1p0", "comfort"},
      {u"1p0", u"EXTENDED", "1p0", "extended"},
      {u"1P0", u"basic", "1P0", "basic"},  // the version is taken as it stands
  };
  for (const Case& c : cases) {
    TvxEINVOICEDocument document;
    document.version = c.version;
    document.level = c.level;
    TvxZUGFerdDocumentMashaller marshaller(&document);
    // GetMainDocumentText hands over a new list, so the test takes ownership of it.
    std::unique_ptr<TStringList> lines(marshaller.GetMainDocumentText());
    // ASSERT, not EXPECT, because the accesses by index below need all 13 lines.
    ASSERT_EQ(lines->Count(), 13);
    // Index 1 is the root element, where the version ends the rsm namespace.
    EXPECT_EQ(u8(lines->Get(1)),
              "<rsm:CrossIndustryDocument xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
              "xmlns:rsm=\"urn:ferd:CrossIndustryDocument:invoice:" +
                  c.version_written +
                  "\" xmlns:ram=\"urn:un:unece:uncefact:data:standard:ReusableAggregateBusinessInformationEntity:12\" "
                  "xmlns:udt=\"urn:un:unece:uncefact:data:standard:UnqualifiedDataType:15\">");
    // Index 5 is the guideline ID, which joins version and level with a colon.
    EXPECT_EQ(u8(lines->Get(5)), "        <ram:ID>urn:ferd:CrossIndustryDocument:invoice:" + c.version_written + ":" +
                                     c.level_written + "</ram:ID>");
  }
  // A second document with nothing set, for the lines that no model value touches.
  TvxEINVOICEDocument document;
  TvxZUGFerdDocumentMashaller marshaller(&document);
  std::unique_ptr<TStringList> lines(marshaller.GetMainDocumentText());
  // One entry for each template line, indentation included. The entries at 1 and 5 are left empty
  // as marks for the lines compared above.
  const std::u16string fixed[] = {u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>",
                                  u"",
                                  u"  <rsm:SpecifiedExchangedDocumentContext>",
                                  u"    <ram:TestIndicator><udt:Indicator>false</udt:Indicator></ram:TestIndicator>",
                                  u"      <ram:GuidelineSpecifiedDocumentContextParameter>",
                                  u"",
                                  u"      </ram:GuidelineSpecifiedDocumentContextParameter>",
                                  u"  </rsm:SpecifiedExchangedDocumentContext>",
                                  u"  <rsm:HeaderExchangedDocument>",
                                  u"  </rsm:HeaderExchangedDocument>",
                                  u"  <rsm:SpecifiedSupplyChainTradeTransaction>",
                                  u"  </rsm:SpecifiedSupplyChainTradeTransaction>",
                                  u"</rsm:CrossIndustryDocument>"};
  // The bound 13 equals the size of the table and the line count asserted above; the three have to
  // change together.
  for (int32_t i = 0; i < 13; ++i) {
    if (fixed[i].empty()) continue;  // filled lines, above
    EXPECT_EQ(lines->Get(i), fixed[i]) << i;
  }
}

// Pins which elements a document gets when the model holds no data, and in which order.
TEST(Zugferd1Writer, EmptyModelGivesTheSectionsOfTheTemplate) {
  TvxEINVOICEDocument document;
  Zf1XPathReader x(write_zf1(document));
  ASSERT_TRUE(x.ok());
  // children gives the names of the child elements in document order, separated by blanks, so a
  // comparison covers presence, order and repeats at once.
  EXPECT_EQ(x.children("/rsm:CrossIndustryDocument"),
            "rsm:SpecifiedExchangedDocumentContext rsm:HeaderExchangedDocument "
            "rsm:SpecifiedSupplyChainTradeTransaction");
  // The header is there because the template has it, but no field was filled.
  EXPECT_EQ(x.count(kZf1Header + "/*"), 0);
  EXPECT_EQ(x.children(vx::test::kZf1Tx),
            "ram:ApplicableSupplyChainTradeAgreement ram:ApplicableSupplyChainTradeDelivery "
            "ram:ApplicableSupplyChainTradeSettlement");
  // Both parties appear without any data, because their writers look the element up before they
  // test the fields.
  EXPECT_EQ(x.children(kZf1AgreementX), "ram:SellerTradeParty ram:BuyerTradeParty");
  for (const char* party : {"/ram:SellerTradeParty", "/ram:BuyerTradeParty"}) {
    EXPECT_EQ(x.children(kZf1AgreementX + party), "ram:PostalTradeAddress") << party;
    EXPECT_EQ(x.count(kZf1AgreementX + party + "/ram:PostalTradeAddress/*"), 0) << party;
  }
  // The delivery section comes from the last statement of the delivery note step, here with
  // neither a delivery nor a note.
  EXPECT_EQ(x.count(kZf1DeliveryX + "/*"), 0);
  // No reference, currency, bank, tax or term leaves a trace in the settlement; only the totals
  // are unconditional.
  EXPECT_EQ(x.children(kZf1SettlementX), "ram:SpecifiedTradeSettlementMonetarySummation");
  EXPECT_EQ(x.children(kZf1Totals),
            "ram:LineTotalAmount ram:ChargeTotalAmount ram:AllowanceTotalAmount ram:TaxBasisTotalAmount "
            "ram:TaxTotalAmount ram:GrandTotalAmount");
  // The comparison with '' is false for an absent attribute, so the count of 6 proves that each
  // total carries currencyID, though empty.
  EXPECT_EQ(x.count(kZf1Totals + "/*[.='0.00' and @currencyID='']"), 6);
}

// One line with no field set shows each default twice: first in the written bytes, then in the
// model.
TEST(Zugferd1Writer, EmptyLineGetsItsDefaultsAndTheModelKeepsThem) {
  TvxEINVOICEDocument document;
  document.addLineItems(1);
  Zf1XPathReader x(write_zf1(document));
  const std::string item = kZf1LineX;
  // A line has these five sections even without data; only their optional children vary.
  EXPECT_EQ(x.children(item),
            "ram:AssociatedDocumentLineDocument ram:SpecifiedSupplyChainTradeAgreement "
            "ram:SpecifiedSupplyChainTradeDelivery ram:SpecifiedSupplyChainTradeSettlement ram:SpecifiedTradeProduct");
  // The id is the line's index, which starts at 0.
  EXPECT_EQ(x.text(item + "/ram:AssociatedDocumentLineDocument/ram:LineID"), "0");
  const std::string price = item + "/ram:SpecifiedSupplyChainTradeAgreement/ram:NetPriceProductTradePrice";
  EXPECT_EQ(x.children(item + "/ram:SpecifiedSupplyChainTradeAgreement"), "ram:NetPriceProductTradePrice");
  EXPECT_EQ(x.text(price + "/ram:ChargeAmount"), "0.0000");
  // Neither line nor invoice has a currency, so the last fallback applies.
  EXPECT_EQ(x.text(price + "/ram:ChargeAmount/@currencyID"), "EUR");
  EXPECT_EQ(x.text(price + "/ram:BasisQuantity"), "0");
  // Counted with a predicate, because reading the attribute as text would give the same empty
  // string if it were missing.
  EXPECT_EQ(x.count(price + "/ram:BasisQuantity[@unitCode='']"), 1);
  EXPECT_EQ(x.text(item + "/ram:SpecifiedSupplyChainTradeDelivery/ram:BilledQuantity"), "0.0000");
  // The quantity falls back to C62 where the price basis above keeps the empty unit; the two
  // differ for the same line.
  EXPECT_EQ(x.text(item + "/ram:SpecifiedSupplyChainTradeDelivery/ram:BilledQuantity/@unitCode"), "C62");
  const std::string settlement = item + "/ram:SpecifiedSupplyChainTradeSettlement";
  EXPECT_EQ(x.children(settlement + "/ram:ApplicableTradeTax"),
            "ram:CalculatedAmount ram:TypeCode ram:CategoryCode ram:ApplicablePercent");
  EXPECT_EQ(x.text(settlement + "/ram:ApplicableTradeTax/ram:CalculatedAmount"), "0.00");
  EXPECT_EQ(x.text(settlement + "/ram:ApplicableTradeTax/ram:TypeCode"), "VAT");
  // Rate and tax amount are both 0, which selects Z.
  EXPECT_EQ(x.text(settlement + "/ram:ApplicableTradeTax/ram:CategoryCode"), "Z");
  EXPECT_EQ(x.text(settlement + "/ram:ApplicableTradeTax/ram:ApplicablePercent"), "0.00");
  EXPECT_EQ(x.text(settlement + "/ram:SpecifiedTradeSettlementMonetarySummation/ram:LineTotalAmount"), "0.0000");
  EXPECT_EQ(x.children(item + "/ram:SpecifiedTradeProduct"), "ram:Name");
  // Read after the write, from the same document object that was passed in.
  const TvxEINVOICELineItem& line = vx::test::line(document, 0);
  EXPECT_EQ(line.id, u"0");
  EXPECT_EQ(line.currency, u"EUR");
  EXPECT_EQ(line.taxTypeCode, u"VAT");
  EXPECT_EQ(line.taxCategory, u"Z");
  // The counterpart to the four stored defaults: C62 is used in the output only.
  EXPECT_EQ(line.unitId, u"") << "the model keeps the empty unit";
}

// Each case becomes one line of a single invoice. The last line then gets all optional fields, so
// that references, product data and an own currency are covered as well.
TEST(Zugferd1Writer, LineCategoryCurrencyAndReferences) {
  struct Case {
    double rate, tax_amount;
    std::u16string category;
    std::string written;  // "" for no ram:CategoryCode
  };
  // In order: S by the rate, S by the amount alone, Z for two zeros, none for a negative rate, and
  // a preset category that wins over the Z its zeros would give.
  const Case cases[] = {
      {19, 0, u"", "S"}, {0, 1.9, u"", "S"}, {0, 0, u"", "Z"}, {-1, 0, u"", ""}, {0, 0, u"AE", "AE"},
  };
  TvxEINVOICEDocument document;
  // An invoice currency other than EUR, so that the invoice's currency and the last fallback can
  // be told apart.
  document.payment->invoiceCurrencyCode = u"CHF";
  for (const Case& c : cases) {
    // The currency argument is empty so that the line has to take CHF; quantity 2 and price 9.5
    // come back below as 2.0000 and 9.5000.
    const int32_t index = document.addLineItemEx(u"Item", u"H87", u"", 2, 9.5, 19);
    auto* line = vx::entry_at<TvxEINVOICELineItem>(document.lineItems, index);
    // Rate, amount and category are set directly, so that the case alone decides the outcome.
    line->tradeTax = c.rate;
    line->taxAmount = c.tax_amount;
    line->taxCategory = c.category;
  }
  // The last line carries an id of its own and order and delivery-note
  // references (dates in the long form).
  auto* last = vx::entry_at<TvxEINVOICELineItem>(document.lineItems, 4);
  last->id = u"L-5";
  last->currency = u"USD";
  last->orderId = u"PO-1";
  last->orderPos = u"3";
  last->orderDate = EncodeDate(2024, 1, 2);
  last->deliveryDate = EncodeDate(2024, 1, 5);
  // Deliberately another day than deliveryDate; with equal dates the check on the reference could
  // not show which field was written.
  last->deliveryNoteDate = EncodeDate(2023, 1, 1);
  last->deliveryNoteItem = u"7";
  last->deliveryNoteNumber = u"DN-1";
  last->costCentre = u"CC";
  last->globalArticleId = u"4012345000007";
  last->sellerArticleId = u"A-1";
  last->details = u"Details";
  Zf1XPathReader x(write_zf1(document));
  for (int i = 0; i < 5; ++i) {
    // XPath positions start at 1, so line i is found at i + 1. The parentheses make the position
    // count over the whole result, not within each parent.
    const std::string item = "(" + kZf1LineX + ")[" + std::to_string(i + 1) + "]";
    const std::string tax = item + "/ram:SpecifiedSupplyChainTradeSettlement/ram:ApplicableTradeTax";
    // The count separates a missing element from an empty one; the text comparison after it would
    // be "" for both.
    EXPECT_EQ(x.count(tax + "/ram:CategoryCode"), cases[i].written.empty() ? 0 : 1) << i;
    EXPECT_EQ(x.text(tax + "/ram:CategoryCode"), cases[i].written) << i;
    // The model must hold the same category as the bytes, also the empty one of the negative rate.
    EXPECT_EQ(u8(vx::test::line(document, i).taxCategory), cases[i].written) << i;
  }
  EXPECT_EQ(x.text("(" + kZf1LineX + ")[1]//ram:ChargeAmount/@currencyID"), "CHF");
  EXPECT_EQ(vx::test::line(document, 0).currency, u"CHF");
  // Second line, index 1: ids given by default count up with the lines.
  EXPECT_EQ(x.text("(" + kZf1LineX + ")[2]/ram:AssociatedDocumentLineDocument/ram:LineID"), "1");

  const std::string item = "(" + kZf1LineX + ")[5]";
  // An id set by the caller is kept, though the index would have been 4.
  EXPECT_EQ(x.text(item + "/ram:AssociatedDocumentLineDocument/ram:LineID"), "L-5");
  // The line's own USD goes before the invoice's CHF.
  EXPECT_EQ(x.text(item + "//ram:LineTotalAmount/@currencyID"), "USD");
  const std::string agreement = item + "/ram:SpecifiedSupplyChainTradeAgreement";
  // The reference has to stand before the price, which holds only as long as the writer creates it
  // first.
  EXPECT_EQ(x.children(agreement), "ram:BuyerOrderReferencedDocument ram:NetPriceProductTradePrice");
  EXPECT_EQ(x.children(agreement + "/ram:BuyerOrderReferencedDocument"), "ram:IssueDateTime ram:LineID ram:ID");
  // In the long form the date is the direct text of ram:IssueDateTime, with no udt:DateTimeString
  // inside.
  EXPECT_EQ(x.text(agreement + "/ram:BuyerOrderReferencedDocument/ram:IssueDateTime"), "2024-01-02T00:00:00");
  const std::string note = item + "/ram:SpecifiedSupplyChainTradeDelivery/ram:DeliveryNoteReferencedDocument";
  EXPECT_EQ(x.children(note), "ram:IssueDateTime ram:LineID ram:ID");
  EXPECT_EQ(x.text(note + "/ram:IssueDateTime"), "2024-01-05T00:00:00") << "the delivery date, not the note's";
  EXPECT_EQ(x.text(note + "/ram:ID"), "DN-1");
  // The cost centre's account lies between tax and total, as the writer appends it before creating
  // the sums.
  EXPECT_EQ(x.children(item + "/ram:SpecifiedSupplyChainTradeSettlement"),
            "ram:ApplicableTradeTax ram:SpecifiedTradeAccountingAccount ram:SpecifiedTradeSettlementMonetarySummation");
  EXPECT_EQ(x.children(item + "/ram:SpecifiedTradeProduct"),
            "ram:GlobalID ram:SellerAssignedID ram:Name ram:Description");
  EXPECT_EQ(x.text(item + "/ram:SpecifiedTradeProduct/ram:GlobalID/@schemeID"), "0160");
  EXPECT_EQ(x.text(item + "/ram:SpecifiedSupplyChainTradeDelivery/ram:BilledQuantity"), "2.0000");
  EXPECT_EQ(x.text(item + "/ram:SpecifiedSupplyChainTradeAgreement/ram:NetPriceProductTradePrice/ram:ChargeAmount"),
            "9.5000");
}

// Two entries in each list: the first must be written, the second must only show up in the count
// of the warning.
TEST(Zugferd1Writer, OnlyTheFirstReferenceIsWrittenWithACountWarning) {
  // Collects the lines the marshaller logs, for both writes of this test.
  vx::test::DevLogRecorder log;
  TvxEINVOICEDocument document;
  // Date 0 on the first order checks that its date is written nevertheless.
  document.addOrder(u"PO-1", 0);
  document.addOrder(u"PO-2", EncodeDate(2024, 1, 2));
  document.addDelivery(EncodeDate(2024, 2, 1));
  document.addDelivery(EncodeDate(2024, 2, 2));
  document.addDeliveryNote(u"DN-1", EncodeDate(2024, 3, 1));
  // This note has an id and would be written if it came first; the counts below show that it is
  // not.
  document.addDeliveryNote(u"DN-2", 0);
  Zf1XPathReader x(
      write_zf1(document, [&](TvxZUGFerdDocumentMashaller& marshaller) { marshaller.SetDevLog(log.log()); }));
  // The warnings are written without Debug; the pipeline's traces are not.
  EXPECT_EQ(log.lines(),
            (std::vector<std::u16string>{
                u"ZUGFerD standard didn't accept more then one order in header but order count is : 2",
                u"ZUGFerD standard didn't accept more then one delivery in header but order count is : 2",
                u"ZUGFerD standard didn't accept more then one delivery notes in header but order count is : 2"}));
  EXPECT_EQ(x.count(kZf1AgreementX + "/ram:BuyerOrderReferencedDocument"), 1);
  EXPECT_EQ(x.children(kZf1AgreementX + "/ram:BuyerOrderReferencedDocument"), "ram:IssueDateTime ram:ID");
  // A TDateTime of 0 is 30 December 1899, so an order without a date shows this day.
  EXPECT_EQ(x.text(kZf1AgreementX + "/ram:BuyerOrderReferencedDocument/ram:IssueDateTime"), "1899-12-30T00:00:00");
  EXPECT_EQ(x.children(kZf1DeliveryX), "ram:ActualDeliverySupplyChainEvent ram:DeliveryNoteReferencedDocument");
  // The delivery date is in the digit form with format 102, while the note's date below is in the
  // long form: 20240201 against 2024-03-01T00:00:00.
  EXPECT_EQ(x.text(kZf1DeliveryX + "/ram:ActualDeliverySupplyChainEvent/ram:OccurrenceDateTime/udt:DateTimeString"),
            "20240201");
  EXPECT_EQ(x.text(kZf1DeliveryX +
                   "/ram:ActualDeliverySupplyChainEvent/ram:OccurrenceDateTime/udt:DateTimeString/@format"),
            "102");
  EXPECT_EQ(x.text(kZf1DeliveryX + "/ram:DeliveryNoteReferencedDocument/ram:IssueDateTime"), "2024-03-01T00:00:00");
  EXPECT_EQ(x.text(kZf1DeliveryX + "/ram:DeliveryNoteReferencedDocument/ram:ID"), "DN-1");

  // Drops the three warnings, so that the second comparison sees the traces of the next write
  // alone.
  log.clear();
  // An empty model, so no count warning can mix with the traces.
  TvxEINVOICEDocument traced;
  write_zf1(traced, [&](TvxZUGFerdDocumentMashaller& marshaller) {
    marshaller.SetDevLog(log.log());
    marshaller.SetDebug(true);
  });
  // One starting line, then one line for each of the twelve steps. The list thereby pins the order
  // in which the steps run, and a step moved in DocumentToXML fails here.
  EXPECT_EQ(log.lines(),
            (std::vector<std::u16string>{u"Starting convert document to xml in ZUGFeRD format.", u"Header written...",
                                         u"Seller written...", u"Buyer written...", u"Order written...",
                                         u"Delivery infomation written...", u"Delivery note written...",
                                         u"Payment written...", u"Bank written...", u"Tax written...",
                                         u"Terms written...", u"Monetary written...", u"Lines written..."}));
}

// Fills the header sections only in part, to show which elements optional data adds and where they
// go.
TEST(Zugferd1Writer, PartiesBanksTermsAndTaxes) {
  TvxEINVOICEDocument document;
  TvxEINVOICESeller& seller = *document.seller;
  seller.buyerRef = u"04011000-12345-34";
  seller.id = u"4000001123452";
  seller.name = u"Seller";
  seller.emailAddress = u"s@example.com";
  seller.postcode = u"12345";
  seller.city = u"Town";
  seller.countryId = u"DE";
  seller.taxId = u"201/113/40209";
  seller.salesTaxId = u"DE123456789";
  // The buyer gets an id and a sales tax number but no name, address or e-mail address.
  document.buyer->id = u"B-7";
  document.buyer->salesTaxId = u"DE987654321";
  // The fifth argument is the proprietary ID; this bank has nothing else.
  document.addSellerBank(u"", u"", u"", u"", u"4711");
  // A bank without data, which must still give an entry of its own.
  document.addSellerBank(u"", u"", u"", u"", u"");
  // Has a date but no text and must be left out; the one description and due date found below
  // belong to the second term.
  document.addTermsOfConditions(u"", EncodeDate(2024, 4, 1));
  document.addTermsOfConditions(u"30 days net", EncodeDate(2024, 4, 30));
  document.addTax(19.5, u"S", u"VAT", 100, 19);
  document.payment->invoiceCurrencyCode = u"EUR";
  Zf1XPathReader x(write_zf1(document));
  // The buyer reference comes first although it is written after the seller element exists,
  // because it is inserted at the front.
  EXPECT_EQ(x.children(kZf1AgreementX), "ram:BuyerReference ram:SellerTradeParty ram:BuyerTradeParty");
  const std::string s = kZf1AgreementX + "/ram:SellerTradeParty";
  // Contact before address, then two registrations; the repeated name shows that the two tax
  // numbers did not end up in one element.
  EXPECT_EQ(x.children(s),
            "ram:GlobalID ram:Name ram:DefinedTradeContact ram:PostalTradeAddress ram:SpecifiedTaxRegistration "
            "ram:SpecifiedTaxRegistration");
  EXPECT_EQ(x.text(s + "/ram:GlobalID/@schemeID"), "0088");
  EXPECT_EQ(x.children(s + "/ram:PostalTradeAddress"), "ram:PostcodeCode ram:CityName ram:CountryID");
  // Tax number first, sales tax number second. XPath positions count from 1.
  EXPECT_EQ(x.text(s + "/ram:SpecifiedTaxRegistration[1]/ram:ID/@schemeID"), "FC");
  EXPECT_EQ(x.text(s + "/ram:SpecifiedTaxRegistration[2]/ram:ID/@schemeID"), "VA");
  EXPECT_EQ(x.text(s + "/ram:DefinedTradeContact/ram:EmailURIUniversalCommunication/ram:URIID"), "s@example.com");
  const std::string b = kZf1AgreementX + "/ram:BuyerTradeParty";
  // No ram:Name and no contact for fields left empty, yet the address element is there.
  EXPECT_EQ(x.children(b), "ram:ID ram:PostalTradeAddress ram:SpecifiedTaxRegistration");
  EXPECT_EQ(x.text(b + "/ram:SpecifiedTaxRegistration/ram:ID"), "DE987654321");

  // The whole settlement in the order of the steps: currency, both banks, tax, the one term with a
  // text, totals.
  EXPECT_EQ(x.children(kZf1SettlementX),
            "ram:InvoiceCurrencyCode ram:SpecifiedTradeSettlementPaymentMeans ram:SpecifiedTradeSettlementPaymentMeans "
            "ram:ApplicableTradeTax ram:SpecifiedTradePaymentTerms ram:SpecifiedTradeSettlementMonetarySummation");
  const std::string means = kZf1SettlementX + "/ram:SpecifiedTradeSettlementPaymentMeans";
  EXPECT_EQ(x.children("(" + means + ")[1]/ram:PayeePartyCreditorFinancialAccount"), "ram:ProprietaryID");
  // Counts the grandchildren of the second entry: account and institution exist but hold nothing.
  EXPECT_EQ(x.count("(" + means + ")[2]/*/*"), 0);
  EXPECT_EQ(x.children("(" + means + ")[2]"),
            "ram:PayeePartyCreditorFinancialAccount ram:PayeeSpecifiedCreditorFinancialInstitution");
  EXPECT_EQ(x.text(kZf1SettlementX + "/ram:SpecifiedTradePaymentTerms/ram:Description"), "30 days net");
  EXPECT_EQ(x.text(kZf1SettlementX + "/ram:SpecifiedTradePaymentTerms/ram:DueDateDateTime/udt:DateTimeString"),
            "20240430");
  const std::string tax = kZf1SettlementX + "/ram:ApplicableTradeTax";
  EXPECT_EQ(x.children(tax), "ram:CalculatedAmount ram:TypeCode ram:BasisAmount ram:ApplicablePercent");
  // Tax figures have no padding: 19.5, 100 and 19 rather than 19.50, 100.00 and 19.00.
  EXPECT_EQ(x.text(tax + "/ram:CalculatedAmount"), "19.5");
  EXPECT_EQ(x.text(tax + "/ram:CalculatedAmount/@currencyID"), "EUR");
  EXPECT_EQ(x.text(tax + "/ram:BasisAmount"), "100");
  EXPECT_EQ(x.text(tax + "/ram:ApplicablePercent"), "19");
}

// Joins two checks on how values are rendered: characters that XML must escape, and decimal points
// under a locale that writes a comma.
TEST(Zugferd1Writer, NoteReadsBackAsItStandsAndNumbersIgnoreRegionalSettings) {
  // Changes the default settings for everything that runs afterwards, so it has to be undone in
  // this test.
  SetDefaultFormatSettings(TFormatSettings::FromLocaleName(u"de-DE"));
  TvxEINVOICEDocument document;
  // Holds a character that is markup in XML and one outside ASCII.
  document.description = u"a < b, \u00E4";
  document.monetarySum->grandTotalAmount = 1234.5;
  document.addTax(0, u"", u"", 0.125, 7.5);
  const std::string bytes = write_zf1(document);
  // Reset right after the write, before any check, because only the writing needs the German
  // settings.
  ResetDefaultFormatSettings();
  Zf1XPathReader x(bytes);
  // The parser has resolved the escape, so the note must equal the model's text; the two bytes C3
  // A4 are the UTF-8 form of U+00E4.
  EXPECT_EQ(x.string_value(kZf1Header + "/ram:IncludedNote/ram:Content"), "a < b, \xC3\xA4");
  // A point and two decimals for 1234.5, with neither a comma nor a thousands separator.
  EXPECT_EQ(x.text(kZf1Totals + "/ram:GrandTotalAmount"), "1234.50");
  // The same for the unpadded form, which goes through general_number instead of fixed_number.
  EXPECT_EQ(x.text(kZf1SettlementX + "/ram:ApplicableTradeTax/ram:BasisAmount"), "0.125");
  EXPECT_EQ(x.text(kZf1SettlementX + "/ram:ApplicableTradeTax/ram:ApplicablePercent"), "7.5");
}

// Sends one filled model through writer and reader and compares fields from each section. Most
// values must come back unchanged; the exceptions are the type code, the seller's id and the line
// id.
TEST(Zugferd1Writer, WrittenModelReadsBack) {
  TvxEINVOICEDocument document;
  document.documentId = u"R-2024-1";
  document.name = u"Rechnung";
  document.typeCode = u"380";
  document.issueDate = EncodeDate(2024, 3, 15);
  document.description = u"Thanks & regards";
  document.seller->id = u"4000001123452";
  document.seller->name = u"Seller";
  document.seller->salesTaxId = u"DE123456789";
  document.buyer->name = u"Buyer";
  document.buyer->id = u"B-7";
  document.addOrder(u"PO-1", EncodeDate(2024, 3, 1));
  document.addDelivery(EncodeDate(2024, 3, 10));
  // Without a date the reference consists of the id alone, and the reader must still count it as a
  // note.
  document.addDeliveryNote(u"DN-1", 0);
  document.payment->paymentReference = u"REF";
  document.payment->invoiceCurrencyCode = u"EUR";
  document.addSellerBank(u"BIC1", u"10010010", u"DE02", u"Bank", u"");
  document.addTax(19, u"S", u"VAT", 100, 19);
  // Six totals by position; the third, 119, is the grand total that is checked after reading: 100
  // net and 19 tax.
  document.addMonetarySums(0, 0, 119, 100, 100, 19);
  const int32_t index = document.addLineItemEx(u"Widget", u"H87", u"EUR", 2, 50, 100);
  auto* line = vx::entry_at<TvxEINVOICELineItem>(document.lineItems, index);
  line->tradeTax = 19;
  line->orderId = u"PO-1";
  line->orderDate = EncodeDate(2024, 3, 1);
  line->priceBasisQuantity = 1;

  // The pointer owns the document that was read, so it has to outlive the reference back below.
  auto read = vx::test::read_zf1(write_zf1(document));
  // Stops here when reading failed, since the fields would then say nothing about the writer.
  ASSERT_EQ(read->result, 0);
  const TvxEINVOICEDocument& back = read->document;
  EXPECT_EQ(back.documentId, u"R-2024-1");
  EXPECT_EQ(back.name, u"Rechnung");
  // The written code is found in typeCodeRaw; typeCode holds the reader's own code after a read.
  EXPECT_EQ(back.typeCodeRaw, u"380");
  EXPECT_EQ(back.issueDate, EncodeDate(2024, 3, 15));
  EXPECT_EQ(back.description, u"Thanks & regards");
  // The seller's identifier is written as its global one, which reads as
  // its routing reference.
  EXPECT_EQ(back.seller->buyerRef, u"4000001123452");
  EXPECT_EQ(back.seller->schemeID, u"0088");
  EXPECT_EQ(back.seller->salesTaxId, u"DE123456789");
  EXPECT_EQ(back.buyer->id, u"B-7");
  // Each list's size is asserted before its first entry is used, so a lost entry ends the test
  // instead of reaching a missing element.
  ASSERT_EQ(back.orders.Count(), 1);
  EXPECT_EQ(vx::entry_at<TvxEINVOICEOrder>(back.orders, 0)->issueDate, EncodeDate(2024, 3, 1));
  ASSERT_EQ(back.deliveries.Count(), 1);
  EXPECT_EQ(vx::entry_at<TvxEINVOICEDelivery>(back.deliveries, 0)->issueDate, EncodeDate(2024, 3, 10));
  ASSERT_EQ(back.deliveryNotes.Count(), 1);
  EXPECT_EQ(back.payment->paymentReference, u"REF");
  ASSERT_EQ(back.seller->bankDatas.Count(), 1);
  // The third argument of addSellerBank above, which returns from ram:IBANID.
  EXPECT_EQ(vx::entry_at<TvxEINVOICESellerBank>(back.seller->bankDatas, 0)->ibanID, u"DE02");
  ASSERT_EQ(back.tax.Count(), 1);
  EXPECT_EQ(vx::entry_at<TvxEINVOICETax>(back.tax, 0)->applicablePercent, 19);
  EXPECT_EQ(back.monetarySum->grandTotalAmount, 119);
  ASSERT_EQ(back.lineItems.Count(), 1);
  const auto* item = vx::entry_at<TvxEINVOICELineItem>(back.lineItems, 0);
  // No id was set on the line, so this is the index the writer gave it.
  EXPECT_EQ(item->id, u"0");
  EXPECT_EQ(item->name, u"Widget");
  EXPECT_EQ(item->quantity, 2);
  // Written as 50.0000 with four decimals and read back as the number 50.
  EXPECT_EQ(item->singlePrice, 50);
  EXPECT_EQ(item->unitId, u"H87");
  EXPECT_EQ(item->tradeTax, 19);
  // The line's total from its own settlement; it must not be mixed up with the invoice's totals.
  EXPECT_EQ(item->lineTotalAmount, 100);
  EXPECT_EQ(item->orderId, u"PO-1");
  EXPECT_EQ(item->orderDate, EncodeDate(2024, 3, 1)) << "the long form reads back";
}

}  // namespace
