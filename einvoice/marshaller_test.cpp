/*
 * Feeds small CII invoices to the marshaller and checks its result code, the document it fills and
 * the trace it writes. Most tests hand over parsed XML, through run or the read_cii helper; the
 * last two also use the overload that reads a file. ProbeMarshaller steps into the root test and
 * the header step, so a test can refuse a root or plant a type code. The codes expected here are 0
 * for success, 1 for a missing file, 4 for a refused root and 5 for a failed step or unusable XML.
 */
#include "einvoice/marshaller.h"

#include <gtest/gtest.h>

#include "einvoice/cii_test_util.h"
#include "platform/files/file_io.h"
#include "platform/text/text_convert.h"
#include "testing/temp_dir_test_util.h"

namespace {

using vx::test::cii_document;
using vx::test::read_cii;

// Enough for a successful read by itself: the trace and file tests pass this header without any
// transaction and expect 0.
const std::string kHeader =
    "<rsm:ExchangedDocument><ram:ID>R-1</ram:ID><ram:TypeCode>380</ram:TypeCode></rsm:ExchangedDocument>";

// grand goes into the XML unescaped, so it must be plain number text such as "-5".
std::string totals(const std::string& grand) {
  return "<rsm:SupplyChainTradeTransaction><ram:ApplicableHeaderTradeSettlement>"
         "<ram:SpecifiedTradeSettlementHeaderMonetarySummation><ram:GrandTotalAmount>" +
         grand +
         "</ram:GrandTotalAmount></ram:SpecifiedTradeSettlementHeaderMonetarySummation>"
         "</ram:ApplicableHeaderTradeSettlement></rsm:SupplyChainTradeTransaction>";
}

// A CII reader whose root test or type code the test decides.
class ProbeMarshaller : public TvxCEFACTMashaller {
 public:
  using TvxCEFACTMashaller::TvxCEFACTMashaller;
  bool TestMainNodeName(const std::u16string& ANodeName) override {
    // With accept_root false the base test is skipped; otherwise the base still decides.
    return accept_root && TvxCEFACTMashaller::TestMainNodeName(ANodeName);
  }
  bool ReadHeaderInformation(vx::XmlElement StartNode) override {
    // The base runs first so that the planted code replaces the one just read from the XML; an
    // empty type_code keeps the latter. The base's own result is dropped, so this step reports
    // success whatever the header held.
    TvxCEFACTMashaller::ReadHeaderInformation(StartNode);
    if (!type_code.empty()) FDocument->typeCode = type_code;
    return true;
  }
  bool accept_root = true;
  std::u16string type_code;
};

int32_t run(ProbeMarshaller& marshaller, const std::string& xml) {
  vx::XmlDocument document;
  std::string error;
  // EXPECT rather than ASSERT, because GoogleTest's fatal assertions need a function returning
  // void. After a failed parse the marshaller therefore still runs on the document.
  EXPECT_TRUE(vx::load_einvoice_xml(document, xml, error)) << error;
  return marshaller.XmlToDocument(document);
}

TEST(EInvoiceMarshaller, RejectedRootGivesFourAndLeavesTheDocumentAlone) {
  TvxEINVOICEDocument document;
  ProbeMarshaller marshaller(&document);
  marshaller.accept_root = false;
  // The XML holds an id, a type code and a total of -5, all different from the defaults, so the
  // untouched defaults below show that nothing was read.
  EXPECT_EQ(run(marshaller, cii_document(kHeader + totals("-5"))), 4);
  EXPECT_EQ(document.documentId, u"");
  EXPECT_EQ(document.typeCode, u"");
  EXPECT_EQ(document.monetarySum->grandTotalAmount, 0);
}

TEST(EInvoiceMarshaller, FailingStepGivesFiveAndKeepsWhatWasRead) {
  // The header differs from a readable one in its type code ABC, which makes the step fail. The id
  // is stored before that and is not rolled back, while the raw type code stays empty.
  auto read =
      read_cii(cii_document("<rsm:ExchangedDocument><ram:ID>R-7</ram:ID><ram:TypeCode>ABC</ram:TypeCode>"
                            "</rsm:ExchangedDocument>"));
  EXPECT_EQ(read->result, 5);
  EXPECT_EQ(read->document.documentId, u"R-7");
  EXPECT_EQ(read->document.typeCodeRaw, u"");
}

TEST(EInvoiceMarshaller, TypeCodeCorrectionAfterTheRead) {
  const std::string order =
      "<ram:ApplicableHeaderTradeAgreement><ram:BuyerOrderReferencedDocument><ram:IssuerAssignedID>PO-1"
      "</ram:IssuerAssignedID></ram:BuyerOrderReferencedDocument></ram:ApplicableHeaderTradeAgreement>";
  const auto transaction = [](const std::string& agreement, const std::string& grand) {
    return "<rsm:SupplyChainTradeTransaction>" + agreement +
           "<ram:ApplicableHeaderTradeSettlement><ram:SpecifiedTradeSettlementHeaderMonetarySummation>"
           "<ram:GrandTotalAmount>" +
           grand +
           "</ram:GrandTotalAmount></ram:SpecifiedTradeSettlementHeaderMonetarySummation>"
           "</ram:ApplicableHeaderTradeSettlement></rsm:SupplyChainTradeTransaction>";
  };
  // The two letters change independently: a negative total turns R into G, and an order reference
  // turns O into M. So RO with an order and -10 becomes GM, and RO with no order and 10 stays RO.
  // A numeric code such as 380 is left alone even when both conditions hold.
  struct Case {
    std::u16string code;
    std::string agreement;
    std::string grand;
    std::u16string expected;
  } cases[] = {
      {u"RO", order, "-10", u"GM"}, {u"RO", "", "10", u"RO"},       {u"RO", order, "10", u"RM"},
      {u"RO", "", "-10", u"GO"},    {u"380", order, "-10", u"380"},
  };
  for (const Case& c : cases) {
    // A fresh document for each case keeps the order and total of one case from deciding the next.
    TvxEINVOICEDocument document;
    ProbeMarshaller marshaller(&document);
    marshaller.type_code = c.code;
    EXPECT_EQ(run(marshaller, cii_document(kHeader + transaction(c.agreement, c.grand))), 0);
    EXPECT_EQ(document.typeCode, c.expected) << c.grand << " order " << !c.agreement.empty();
  }
}

TEST(EInvoiceMarshaller, SameMainNodeNameIgnoresPrefixAndCase) {
  TvxEINVOICEDocument document;
  TvxCEFACTMashaller marshaller(&document);
  for (const char16_t* name : {u"CrossIndustryInvoice", u"crossindustryinvoice", u"rsm:CrossIndustryInvoice",
                               u"x:CrossIndustryInvoice", u"x:CROSSINDUSTRYINVOICE"})
    EXPECT_TRUE(marshaller.SameMainNodeName(name)) << vx::utf16_to_utf8(name);
  // The whole name after the prefix has to match, so a trailing 2 is enough to fail, and an empty
  // name matches nothing.
  for (const char16_t* name : {u"CrossIndustryDocument", u"Invoice", u"", u"rsm:CrossIndustryInvoice2"})
    EXPECT_FALSE(marshaller.SameMainNodeName(name)) << vx::utf16_to_utf8(name);
}

TEST(EInvoiceMarshaller, TracesOnlyWithDebugAndALog) {
  vx::test::TempDir dir;
  const std::string path = dir / "invoice.xml";
  ASSERT_TRUE(vx::replace_file(path, cii_document(kHeader), {}).ok());
  vx::test::DevLogRecorder recorder;
  {
    TvxEINVOICEDocument document;
    TvxCEFACTMashaller marshaller(&document);
    marshaller.SetDevLog(recorder.log());
    vx::XmlDocument xml;
    EXPECT_EQ(marshaller.XmlToDocument(vx::utf8_to_utf16(path), xml, nullptr), 0);
    EXPECT_TRUE(recorder.lines().empty());
    // This call takes its log as an argument and has no instance whose debug flag could be off, so
    // it traces although the read above stayed silent.
    EXPECT_TRUE(TvxCEFACTMashaller::IsOwnDocumentType(vx::utf8_to_utf16(path), recorder.log()));
    EXPECT_TRUE(recorder.has_line(u"CEFACT tests its accountability"));
    EXPECT_TRUE(recorder.has_line(u"TvxCEFACTMashaller IsOwnDocumentType ends true"));
  }
  // Without this the front line checked below would come from the first block.
  recorder.clear();
  {
    TvxEINVOICEDocument document;
    TvxCEFACTMashaller marshaller(&document);
    marshaller.SetDevLog(recorder.log());
    marshaller.SetDebug(true);
    vx::XmlDocument xml;
    std::string error;
    ASSERT_TRUE(vx::load_einvoice_xml(xml, cii_document(kHeader), error));
    EXPECT_EQ(marshaller.XmlToDocument(xml), 0);
    ASSERT_FALSE(recorder.lines().empty());
    EXPECT_EQ(recorder.lines().front(), u"start TvxEINVOICEMarshaller.XmlToDocument");
    EXPECT_TRUE(recorder.has_line(u"baseNode : rsm:CrossIndustryInvoice"));
    EXPECT_TRUE(recorder.has_line(u"Bank information readed..."));
    EXPECT_TRUE(recorder.has_line(u"Taxes readed..."));
    EXPECT_EQ(recorder.lines().back(), u"Read included attachements...");
    // The two overloads word their steps differently, "Taxes readed..." for parsed XML and "Tax
    // readed..." for a file. The lines of the first read must go, or the check that "Taxes
    // readed..." is absent would find them.
    recorder.clear();
    vx::XmlDocument from_file;
    EXPECT_EQ(marshaller.XmlToDocument(vx::utf8_to_utf16(path), from_file, nullptr), 0);
    EXPECT_TRUE(recorder.has_line(u"Bank informations readed..."));
    EXPECT_TRUE(recorder.has_line(u"Tax readed..."));
    EXPECT_FALSE(recorder.has_line(u"Taxes readed..."));
    // A missing file has its own code, 1, apart from the 5 for a file whose XML cannot be used.
    EXPECT_EQ(marshaller.XmlToDocument(vx::utf8_to_utf16(dir / "missing.xml"), from_file, nullptr), 1);
  }
}

TEST(EInvoiceMarshaller, FileOverloadReadsWithoutRootTestAndFailsOnBadXml) {
  vx::test::TempDir dir;
  const std::string other = dir / "other.xml";
  const std::string broken = dir / "broken.xml";
  const std::string doctype = dir / "doctype.xml";
  ASSERT_TRUE(vx::replace_file(other, cii_document(kHeader, "rsm:SomethingElse"), {}).ok());
  ASSERT_TRUE(vx::replace_file(broken, "<rsm:CrossIndustryInvoice>", {}).ok());
  ASSERT_TRUE(vx::replace_file(doctype, "<!DOCTYPE x [<!ENTITY e \"e\">]>" + cii_document(kHeader), {}).ok());
  TvxEINVOICEDocument document;
  TvxCEFACTMashaller marshaller(&document);
  vx::XmlDocument xml;
  // The foreign root name still gives 0 and the id is read, whereas the overload for parsed XML
  // answers 4 when the root test refuses.
  EXPECT_EQ(marshaller.XmlToDocument(vx::utf8_to_utf16(other), xml, nullptr), 0);
  EXPECT_EQ(document.documentId, u"R-1");
  // An unclosed root element and a document type declaration with an entity both end in 5.
  EXPECT_EQ(marshaller.XmlToDocument(vx::utf8_to_utf16(broken), xml, nullptr), 5);
  EXPECT_EQ(marshaller.XmlToDocument(vx::utf8_to_utf16(doctype), xml, nullptr), 5);
}

}  // namespace
