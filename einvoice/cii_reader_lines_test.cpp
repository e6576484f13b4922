/*
 * Builds small CII documents from string helpers, reads them and checks what arrives in the model
 * for taxes, totals, lines and embedded files. Some tests go through the whole pipeline with
 * read_cii; others load the XML themselves and call one reader method on the root element, so that
 * its own return value can be checked. The file tests work in temporary folders and compare the
 * stored bytes as well as the attachment records. Much of the input is deliberately incomplete or
 * odd, because the rules for missing, blank and invalid values are what these tests pin down.
 */
#include <gtest/gtest.h>

#include "einvoice/cii_reader.h"
#include "einvoice/cii_test_util.h"
#include "einvoice/model_lists.h"
#include "foundation/vx_base64.h"
#include "platform/files/file_io.h"
#include "platform/text/text_convert.h"
#include "testing/temp_dir_test_util.h"

namespace {

using vx::test::cii_document;
using vx::test::read_cii;

// Wraps the inner XML in the transaction element, below which the taxes, totals, lines and file
// references are all looked up.
std::string transaction(const std::string& inner) {
  return cii_document("<rsm:SupplyChainTradeTransaction>" + inner + "</rsm:SupplyChainTradeTransaction>");
}

std::string line(const std::string& inner) {
  return "<ram:IncludedSupplyChainTradeLineItem>" + inner + "</ram:IncludedSupplyChainTradeLineItem>";
}

// Gives a date element in format 102, that is yyyymmdd. The prefix can be changed because
// FormattedIssueDateTime holds its string in the qdt namespace, while the other dates use udt.
std::string date(const std::string& element, const std::string& text, const std::string& prefix = "udt") {
  return "<ram:" + element + "><" + prefix + ":DateTimeString format=\"102\">" + text + "</" + prefix +
         ":DateTimeString></ram:" + element + ">";
}

TvxEINVOICELineItem* line_at(TvxEINVOICEDocument& document, int32_t index) {
  return vx::entry_at<TvxEINVOICELineItem>(document.lineItems, index);
}

TEST(CiiReaderLines, TaxesCarryValuesAndTotalsKeepMissingOnes) {
  TvxEINVOICEDocument document;
  // Set beforehand and left out of the XML, so the value must survive the reading.
  document.monetarySum->duePayableAmount = 42;
  auto read = read_cii(
      transaction("<ram:ApplicableHeaderTradeSettlement>"
                  "<ram:ApplicableTradeTax><ram:CalculatedAmount>19</ram:CalculatedAmount><ram:TypeCode>VAT"
                  "</ram:TypeCode><ram:BasisAmount>100</ram:BasisAmount><ram:CategoryCode>S</ram:CategoryCode>"
                  "<ram:RateApplicablePercent>19</ram:RateApplicablePercent></ram:ApplicableTradeTax>"
                  "<ram:ApplicableTradeTax><ram:CalculatedAmount>7</ram:CalculatedAmount>"
                  "<ram:BasisAmount>100</ram:BasisAmount></ram:ApplicableTradeTax>"
                  "<ram:SpecifiedTradeSettlementHeaderMonetarySummation><ram:LineTotalAmount>200</ram:LineTotalAmount>"
                  "<ram:TaxBasisTotalAmount>200</ram:TaxBasisTotalAmount><ram:TaxTotalAmount></ram:TaxTotalAmount>"
                  "<ram:GrandTotalAmount>226</ram:GrandTotalAmount><ram:TotalPrepaidAmount>6</ram:TotalPrepaidAmount>"
                  "</ram:SpecifiedTradeSettlementHeaderMonetarySummation></ram:ApplicableHeaderTradeSettlement>"),
      &document);
  ASSERT_EQ(read->result, 0);
  // An assertion that stops the test, since the second entry is dereferenced right after.
  ASSERT_EQ(document.tax.Count(), 2);
  auto* second = vx::entry_at<TvxEINVOICETax>(document.tax, 1);
  EXPECT_EQ(second->calculatedAmount, 7);
  // The second entry gives no rate, category or type code of its own; all three come from the
  // first.
  EXPECT_EQ(second->applicablePercent, 19);
  EXPECT_EQ(second->category, u"S");
  EXPECT_EQ(second->typeCode, u"VAT");
  EXPECT_EQ(document.monetarySum->duePayableAmount, 42);
  EXPECT_EQ(document.monetarySum->grandTotalAmount, 226);
  EXPECT_EQ(document.monetarySum->prePaidAmount, 6);

  // A new document whose single tax entry has no rate: there is nothing to inherit, so the
  // starting value -1 shows.
  auto no_rate = read_cii(transaction(
      "<ram:ApplicableHeaderTradeSettlement><ram:ApplicableTradeTax><ram:CalculatedAmount>1</ram:CalculatedAmount>"
      "</ram:ApplicableTradeTax></ram:ApplicableHeaderTradeSettlement>"));
  EXPECT_EQ(vx::entry_at<TvxEINVOICETax>(no_rate->document.tax, 0)->applicablePercent, -1);
}

// The counterpart to the missing due amount above: the element is there but holds just a blank, so
// the preset 5 must give way to 0.
TEST(CiiReaderLines, EmptyTaxTotalIsZero) {
  TvxEINVOICEDocument document;
  document.monetarySum->taxTotalAmount = 5;
  TvxCEFACTMashaller marshaller(&document);
  vx::XmlDocument xml;
  std::string error;
  ASSERT_TRUE(vx::load_einvoice_xml(
      xml,
      transaction("<ram:ApplicableHeaderTradeSettlement><ram:SpecifiedTradeSettlementHeaderMonetarySummation>"
                  "<ram:TaxTotalAmount> </ram:TaxTotalAmount></ram:SpecifiedTradeSettlementHeaderMonetarySummation>"
                  "</ram:ApplicableHeaderTradeSettlement>"),
      error));
  // The method is given the root element because its paths start at the transaction below it.
  EXPECT_TRUE(marshaller.ReadMonetaryInformations(vx::XmlElement(xml.document_element())));
  EXPECT_EQ(document.monetarySum->taxTotalAmount, 0);
}

// Four lines are read in one pass: one with nearly everything, one sparse, one that fails and one
// plain line after the failure. The last shows that reading goes on past the bad one.
TEST(CiiReaderLines, LineRows) {
  // Holds two different unit codes, a name with blanks around it, an upper-case indicator and a
  // qdt date, each of which has a check of its own below.
  const std::string first = line(
      "<ram:AssociatedDocumentLineDocument><ram:LineID>1</ram:LineID></ram:AssociatedDocumentLineDocument>"
      "<ram:SpecifiedTradeProduct><ram:SellerAssignedID>A-1</ram:SellerAssignedID><ram:Name> Widget </ram:Name>"
      "</ram:SpecifiedTradeProduct><ram:SpecifiedLineTradeAgreement><ram:BuyerOrderReferencedDocument>"
      "<ram:IssuerAssignedID>PO-1</ram:IssuerAssignedID><ram:LineID>3</ram:LineID>" +
      date("FormattedIssueDateTime", "20240201", "qdt") +
      "</ram:BuyerOrderReferencedDocument><ram:NetPriceProductTradePrice><ram:ChargeAmount>2.5</ram:ChargeAmount>"
      "<ram:BasisQuantity unitCode=\"C62\">1</ram:BasisQuantity></ram:NetPriceProductTradePrice>"
      "</ram:SpecifiedLineTradeAgreement><ram:SpecifiedLineTradeDelivery><ram:BilledQuantity unitCode=\"H87\">4"
      "</ram:BilledQuantity></ram:SpecifiedLineTradeDelivery><ram:SpecifiedLineTradeSettlement>"
      "<ram:ApplicableTradeTax><ram:RateApplicablePercent>19</ram:RateApplicablePercent></ram:ApplicableTradeTax>"
      "<ram:BillingSpecifiedPeriod>" +
      date("StartDateTime", "20240301") + date("EndDateTime", "20240331") +
      "</ram:BillingSpecifiedPeriod><ram:SpecifiedTradeAllowanceCharge><ram:ChargeIndicator><udt:Indicator>false"
      "</udt:Indicator></ram:ChargeIndicator><ram:ActualAmount currencyID=\"EUR\">1</ram:ActualAmount>"
      "<ram:Reason>Rabatt</ram:Reason></ram:SpecifiedTradeAllowanceCharge><ram:SpecifiedTradeAllowanceCharge>"
      "<ram:ChargeIndicator><udt:Indicator> TRUE </udt:Indicator></ram:ChargeIndicator><ram:CalculationPercent>5"
      "</ram:CalculationPercent></ram:SpecifiedTradeAllowanceCharge>"
      "<ram:SpecifiedTradeSettlementLineMonetarySummation><ram:LineTotalAmount>10</ram:LineTotalAmount>"
      "</ram:SpecifiedTradeSettlementLineMonetarySummation></ram:SpecifiedLineTradeSettlement>");
  // The rate element is present but empty and the order reference has no date, to tell blank and
  // missing values apart.
  const std::string second = line(
      "<ram:SpecifiedLineTradeAgreement><ram:BuyerOrderReferencedDocument><ram:IssuerAssignedID>PO-2"
      "</ram:IssuerAssignedID></ram:BuyerOrderReferencedDocument></ram:SpecifiedLineTradeAgreement>"
      "<ram:SpecifiedLineTradeSettlement><ram:ApplicableTradeTax><ram:RateApplicablePercent></"
      "ram:RateApplicablePercent>"
      "</ram:ApplicableTradeTax></ram:SpecifiedLineTradeSettlement>");
  // 20241301 splits into year 2024, month 13 and day 1, a date that cannot exist, so converting it
  // raises and the line is dropped.
  const std::string broken = line("<ram:SpecifiedLineTradeDelivery><ram:ActualDeliverySupplyChainEvent>" +
                                  date("OccurrenceDateTime", "20241301") +
                                  "</ram:ActualDeliverySupplyChainEvent></ram:SpecifiedLineTradeDelivery>");
  const std::string plain = line("<ram:SpecifiedTradeProduct><ram:Name>Plain</ram:Name></ram:SpecifiedTradeProduct>");
  TvxEINVOICEDocument document;
  TvxCEFACTMashaller marshaller(&document);
  vx::XmlDocument xml;
  std::string error;
  ASSERT_TRUE(vx::load_einvoice_xml(xml, transaction(first + second + broken + plain), error));
  // False because of the broken line, although the three others are in the list; the result
  // reports a loss and does not mean that nothing was read.
  EXPECT_FALSE(marshaller.ReadLineInformations(vx::XmlElement(xml.document_element())));
  ASSERT_EQ(document.lineItems.Count(), 3);
  TvxEINVOICELineItem& a = *line_at(document, 0);
  EXPECT_EQ(a.id, u"1");
  EXPECT_EQ(a.name, u"Widget");
  EXPECT_EQ(a.sellerArticleId, u"A-1");
  EXPECT_EQ(a.orderId, u"PO-1");
  EXPECT_EQ(a.orderPos, u"3");
  EXPECT_EQ(a.orderDate, EncodeDate(2024, 2, 1));
  // The price basis says C62, but the billed quantity is read later and its H87 replaces it.
  EXPECT_EQ(a.unitId, u"H87");
  EXPECT_EQ(a.quantity, 4);
  // 2.5 has an exact binary form, so comparing for equality is sound here.
  EXPECT_EQ(a.singlePrice, 2.5);
  EXPECT_EQ(a.priceBasisQuantity, 1);
  EXPECT_EQ(a.lineTotalAmount, 10);
  EXPECT_EQ(a.tradeTax, 19);
  EXPECT_EQ(a.deliveryPeriodStart, EncodeDate(2024, 3, 1));
  EXPECT_EQ(a.deliveryPeriodEnd, EncodeDate(2024, 3, 31));
  ASSERT_EQ(a.tradeAllowanceCharge.Count(), 2);
  // The list keys are running numbers from 0, given out in document order.
  EXPECT_EQ(a.tradeAllowanceCharge.Strings(0), u"0");
  EXPECT_EQ(a.tradeAllowanceCharge.Strings(1), u"1");
  auto* allowance = vx::entry_at<TvxEINVOICEItemTradeAllowanceCharge>(a.tradeAllowanceCharge, 0);
  auto* charge = vx::entry_at<TvxEINVOICEItemTradeAllowanceCharge>(a.tradeAllowanceCharge, 1);
  // The allowance comes from "false" and the charge below from " TRUE ", which covers trimming and
  // case.
  EXPECT_EQ(allowance->typeId, -1);
  EXPECT_EQ(allowance->amount, 1);
  EXPECT_EQ(allowance->currency, u"EUR");
  EXPECT_EQ(allowance->description, u"Rabatt");
  EXPECT_EQ(charge->typeId, 1);
  EXPECT_EQ(charge->calculationPercent, 5);
  TvxEINVOICELineItem& b = *line_at(document, 1);
  EXPECT_EQ(b.orderId, u"PO-2");
  // The order reference exists but has no date element, so the date keeps its initial 0.
  EXPECT_EQ(b.orderDate, 0);
  EXPECT_EQ(b.tradeTax, -1);
  TvxEINVOICELineItem& c = *line_at(document, 2);
  EXPECT_EQ(c.name, u"Plain");
  // This line has no settlement section at all. Comparing with a fresh item states the rule, that
  // the default stays, without fixing its value here.
  EXPECT_EQ(c.tradeTax, TvxEINVOICELineItem().tradeTax);
}

// The description repeats the content, so a record that was paired with the wrong file would show
// up in the comparison.
std::string attachment(const std::string& name, const std::string& content, const std::string& type = "916") {
  return "<ram:AdditionalReferencedDocument><ram:IssuerAssignedID>A</ram:IssuerAssignedID><ram:TypeCode>" + type +
         "</ram:TypeCode><ram:Name>Desc " + content +
         "</ram:Name><ram:AttachmentBinaryObject mimeCode=\"text/plain\" "
         "filename=\"" +
         name + "\">" + TvxBase64::StrToBase64(content, false) +
         "</ram:AttachmentBinaryObject></ram:AdditionalReferencedDocument>";
}

// Adds a contract and an object reference after the given files. Both identifiers have blanks
// around them, because one is trimmed and the other is not. The object reference carries no binary
// content and so must not add an attachment.
std::string files_document(const std::string& documents) {
  return transaction("<ram:ApplicableHeaderTradeAgreement>" + documents +
                     "<ram:ContractReferencedDocument><ram:IssuerAssignedID> K-1 </ram:IssuerAssignedID>"
                     "</ram:ContractReferencedDocument><ram:AdditionalReferencedDocument><ram:IssuerAssignedID> OBJ-9 "
                     "</ram:IssuerAssignedID><ram:TypeCode>50</ram:TypeCode></ram:AdditionalReferencedDocument>"
                     "</ram:ApplicableHeaderTradeAgreement>");
}

struct FilesRead {
  TvxEINVOICEDocument document;
  bool result = false;
};

// The switch and the folder are set before the call because ReadIncludedFiles looks at both first.
// The document is on the heap and outlives the marshaller, which works on it through a pointer.
std::unique_ptr<FilesRead> read_files(const std::string& xml_text, bool save, const std::string& folder) {
  auto read = std::make_unique<FilesRead>();
  TvxCEFACTMashaller marshaller(&read->document);
  marshaller.SetSaveXMLAttachm(save);
  marshaller.SetLookALikePath(vx::utf8_to_utf16(folder));
  vx::XmlDocument xml;
  std::string error;
  EXPECT_TRUE(vx::load_einvoice_xml(xml, xml_text, error)) << error;
  read->result = marshaller.ReadIncludedFiles(vx::XmlElement(xml.document_element()));
  return read;
}

// Checks how file names are chosen: folder parts and drive letters are cut off, and a name already
// taken gets a number, as in same-2.txt.
TEST(CiiReaderLines, EmbeddedFilesStayInsideTheFolder) {
  vx::test::TempDir dir;
  vx::test::TempDir outside;
  // The link's target does not exist yet. Writing through the link would create a file in the
  // other folder, which the last check of this test looks for.
  ASSERT_EQ(symlink((outside / "planted.txt").c_str(), (dir / "planted.txt").c_str()), 0);
  // Eight files go in and six come out: the one with empty content and the one without a name are
  // skipped.
  const std::string documents = attachment("same.txt", "one") + attachment("same.txt", "two") +
                                attachment("../x.txt", "up") + attachment("/etc/abs.txt", "abs") +
                                attachment("C:\\x.txt", "drive") + attachment("planted.txt", "link") +
                                attachment("empty.txt", "") + attachment("", "noname");
  auto read = read_files(files_document(documents), true, dir.path());
  EXPECT_TRUE(read->result);
  EXPECT_EQ(read->document.contract->id, u"K-1");
  // The blanks stay, since this identifier is copied as it stands in the XML.
  EXPECT_EQ(read->document.objectId, u" OBJ-9 ");
  struct Expected {
    const char16_t* original;
    std::string file;
    // Listed in document order, which is also the order of the records. The drive path becomes
    // x-2.txt because ../x.txt has already taken x.txt, and planted.txt becomes planted-2.txt
    // because the link occupies its name.
    std::string content;
  } expected[] = {
      {u"same.txt", "same.txt", "one"},   {u"same.txt", "same-2.txt", "two"},
      {u"../x.txt", "x.txt", "up"},       {u"/etc/abs.txt", "abs.txt", "abs"},
      {u"C:\\x.txt", "x-2.txt", "drive"}, {u"planted.txt", "planted-2.txt", "link"},
  };
  ASSERT_EQ(read->document.attachments.Count(), 6);
  for (int32_t i = 0; i < 6; ++i) {
    auto* record = vx::entry_at<TvxEINVOICEAttachment>(read->document.attachments, i);
    // The record keeps the name exactly as the invoice gave it, folder parts included; the cleaned
    // name appears in the path alone.
    EXPECT_EQ(record->OriginalFileName, expected[i].original);
    EXPECT_EQ(record->FilePath, vx::utf8_to_utf16(dir / expected[i].file));
    EXPECT_EQ(record->ReaderCreatedPath, record->FilePath);
    EXPECT_EQ(record->MimeType, u"text/plain");
    EXPECT_EQ(record->TypeCode, u"916");
    EXPECT_EQ(record->Description, vx::utf8_to_utf16("Desc " + expected[i].content));
    std::string bytes;
    ASSERT_TRUE(vx::read_whole_file(dir / expected[i].file, bytes).ok());
    EXPECT_EQ(bytes, expected[i].content);
  }
  EXPECT_NE(access((outside / "planted.txt").c_str(), F_OK), 0);
}

// The switch stops everything, the contract number included, while a bad folder stops just the
// files and the object identifier.
TEST(CiiReaderLines, EmbeddedFilesNeedTheSwitchAndAFolder) {
  vx::test::TempDir dir;
  const std::string xml = files_document(attachment("a.txt", "x"));
  auto off = read_files(xml, false, dir.path());
  EXPECT_FALSE(off->result);
  EXPECT_EQ(off->document.contract->id, u"");
  EXPECT_EQ(off->document.objectId, u"");
  // The empty path becomes "/" and is refused as such; the other one is refused because no folder
  // of that name exists.
  for (const std::string& folder : {std::string(), dir / "missing"}) {
    auto no_folder = read_files(xml, true, folder);
    EXPECT_FALSE(no_folder->result);
    EXPECT_EQ(no_folder->document.contract->id, u"K-1");
    // The object identifier is picked up in the loop over the files, which is not reached without
    // a folder.
    EXPECT_EQ(no_folder->document.objectId, u"");
    EXPECT_EQ(no_folder->document.attachments.Count(), 0);
  }
  // The first run had a usable folder and was held back by the switch alone, so the file must be
  // absent.
  EXPECT_NE(access((dir / "a.txt").c_str(), F_OK), 0);
}

}  // namespace
