// The marshallers of PDF-embedded invoices: construction, the detection
// through a temporary extraction (names, order, traces, the temporary file
// and the pause), the PDF's further embedded files as attachments (also
// under hostile names) and the CII skeleton of ZUGFeRD 2 and Factur-X.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "einvoice/cii_write_test_util.h"
#include "einvoice/model_lists.h"
#include "einvoice/pdf_invoice_marshaller.h"
#include "einvoice/pdf_invoice_test_util.h"
#include "einvoice/zugferd1_marshaller.h"
#include "platform/files/file_io.h"
#include "platform/text/text_convert.h"
#include "testing/utf16_test_util.h"

namespace {

using vx::test::embedded;
using vx::test::PdfAttachment;
using vx::test::small_cii_invoice;
using vx::test::small_ubl_invoice;
using vx::test::small_zf1_invoice;
using vx::test::u16;
using vx::test::u8;

using PdfInvoiceDetection = vx::test::PdfInvoiceTest;
using PdfInvoiceAttachments = vx::test::PdfInvoiceTest;

// Both constructors write into the document they are given, so the checks read the document after
// construction. Both leave documentType at ZUGFeRD, which makes xmlType the field that tells the
// CII variant from the UBL one.
TEST(PdfInvoiceMarshallers, ConstructorsSetTheirDefaults) {
  TvxEINVOICEDocument document;
  TvxZUGFerdDocumentMashallerV2 cii(&document);
  EXPECT_EQ(document.documentType, ZUGFeRD);
  EXPECT_EQ(document.xmlType, CEFACT);
  EXPECT_TRUE(cii.SavePDFAttachm());
  EXPECT_TRUE(cii.SaveXMLAttachm());
  // The currency switch of the CII writer is on: amounts carry currencyID.
  document.payment->invoiceCurrencyCode = u"CHF";
  // The attribute checked below sits on GrandTotalAmount, so the document gets a total as well as
  // a currency. The way to the check is the usual one for writing: skeleton, load as template,
  // fill by DocumentToXML, read the saved XML by XPath.
  document.monetarySum->grandTotalAmount = 10;
  std::unique_ptr<TStringList> lines(cii.GetMainDocumentText());
  vx::XmlDocument xml;
  std::string error;
  ASSERT_TRUE(vx::load_einvoice_template(xml, *lines, error)) << error;
  cii.DocumentToXML(&xml, nullptr);
  vx::test::XPathReader x(xml.save_utf8_indented());
  EXPECT_EQ(x.text(vx::test::kSettlementX +
                   "/ram:SpecifiedTradeSettlementHeaderMonetarySummation/ram:GrandTotalAmount/@currencyID"),
            "CHF");

  // A second document is needed: the first already carries ZUGFeRD from the CII constructor, so
  // reusing it would prove nothing about the UBL one.
  TvxEINVOICEDocument other;
  TvxZUGFerdUBLXInvoiceMashallerV2 ubl(&other);
  EXPECT_EQ(other.documentType, ZUGFeRD);
  EXPECT_EQ(other.xmlType, UBL);
  EXPECT_TRUE(ubl.SavePDFAttachm());
  EXPECT_TRUE(ubl.SaveXMLAttachm());
  EXPECT_EQ(ubl.GetMainDocumentText(), nullptr);
}

// The detection asks for the names in a fixed order, whatever order the PDF embeds them in, and
// judges only the content of the first one found. The rows vary name, content and order, and the
// traces show where the search stopped.
TEST_F(PdfInvoiceDetection, AsksTheNamesInOrderAndExtractsOnlyTheFirstFound) {
  struct Case {
    const char* label;
    std::string file;
    std::vector<PdfAttachment> files;
    bool own;
    // The traces do not spell the names as they are searched: "Test facture-x.xml" belongs to
    // factur-x.xml and "Test xinvoice.xml" to xrechnung.xml.
    std::vector<std::u16string> asked;  // the name traces in order
  };
  const std::string cii = small_cii_invoice(), zf1 = small_zf1_invoice();
  // In b.pdf xrechnung.xml is embedded first, yet ZUGFeRD-invoice.xml is asked first and found, so
  // one name is traced and the unreadable file does no harm. In c.pdf the same name holds ZUGFeRD
  // 1.0; the result is false although a CII invoice follows under a later name, because a failed
  // content test does not resume the search.
  const std::vector<Case> cases = {
      {"factur-x.xml with a CII invoice", "a.pdf", {embedded(u"factur-x.xml", cii)}, true,
       {u"Test ZUGFeRD-Invoice.xml", u"Test facture-x.xml"}},
      {"xrechnung.xml in other case, blanks around, upper-case extension", "X.PDF",
       {embedded(u" XRECHNUNG.XML ", cii)}, true,
       {u"Test ZUGFeRD-Invoice.xml", u"Test facture-x.xml", u"Test xinvoice.xml"}},
      {"the first name holds CII, the later no invoice", "b.pdf",
       {embedded(u"xrechnung.xml", "no xml"), embedded(u"ZUGFeRD-invoice.xml", cii)}, true,
       {u"Test ZUGFeRD-Invoice.xml"}},
      {"the first name holds ZUGFeRD 1.0, the later CII", "c.pdf",
       {embedded(u"ZUGFeRD-invoice.xml", zf1), embedded(u"xrechnung.xml", cii)}, false,
       {u"Test ZUGFeRD-Invoice.xml"}},
      {"a ZUGFeRD 1.0 invoice", "d.pdf", {embedded(u"ZUGFeRD-invoice.xml", zf1)}, false,
       {u"Test ZUGFeRD-Invoice.xml"}},
      {"no invoice name", "e.pdf", {embedded(u"invoice.xml", cii)}, false,
       {u"Test ZUGFeRD-Invoice.xml", u"Test facture-x.xml", u"Test xinvoice.xml"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::u16string path = pdf(c.file, c.files);
    log_.clear();
    EXPECT_EQ(TvxZUGFerdDocumentMashallerV2::IsOwnDocumentType(path, log_.log()), c.own);
    // This second call gets no log, so the lines examined below come from the first call alone.
    EXPECT_EQ(TvxZUGFerdDocumentMashallerV2::IsOwnDocumentType(path, nullptr), c.own) << "without a log";
    std::vector<std::u16string> asked;
    // rfind with position 0 is a prefix test. It keeps the traces of the names asked and drops the
    // others, such as "After find xml file with result -1".
    for (const std::u16string& line : log_.lines())
      if (line.rfind(u"Test ", 0) == 0) asked.push_back(line);
    EXPECT_EQ(asked, c.asked);
    // Traces write true as -1 and false as 0. The closing line is expected for both outcomes, so
    // it must also come after a name was not found or the content test failed.
    EXPECT_EQ(log_.lines().back(), std::u16string(u"TvxZUGFerdDocumentMashallerV2.IsOwnDocumentType ends with result ") +
                                       (c.own ? u"-1" : u"0"));
    EXPECT_TRUE(temp_files().empty()) << "a temporary file remains";
  }

  // Another extension or a file that is no PDF: false, nothing extracted.
  const std::u16string xml = file("a.xml", cii);
  // Each of the two files fails for its own reason: a.xml holds a valid CII invoice and can fail
  // only by its extension, while broken.pdf has the extension and a PDF header but nothing that
  // can be loaded.
  const std::u16string broken = file("broken.pdf", "%PDF-1.7\nno objects");
  for (const std::u16string& path : {xml, broken}) {
    log_.clear();
    EXPECT_FALSE(TvxZUGFerdDocumentMashallerV2::IsOwnDocumentType(path, log_.log())) << u8(path);
    // This line is traced once a name was found, so its absence shows that the detection ended
    // before any extraction.
    EXPECT_FALSE(log_.has_line(u"After find xml file with result -1")) << u8(path);
  }
  EXPECT_TRUE(temp_files().empty());
}

// The complete log is compared, so an added, dropped or reordered trace fails here. The lines of
// the base class's CII test lie between those of the PDF detection, since that test runs on the
// extracted file.
TEST_F(PdfInvoiceDetection, TracesEveryStepOfAPositiveDetection) {
  const std::u16string path = pdf("a.pdf", {embedded(u"factur-x.xml", small_cii_invoice())});
  ASSERT_TRUE(TvxZUGFerdDocumentMashallerV2::IsOwnDocumentType(path, log_.log()));
  const std::vector<std::u16string> lines = log_.lines();
  ASSERT_GE(lines.size(), 6u);
  const std::u16string prefix = u"Filepath generated to ";
  ASSERT_EQ(lines[4].rfind(prefix + u16(temp_folder()), 0), 0u) << u8(lines[4]);
  // The file name is generated anew in each run, so the path is taken from the log and put back
  // into the expected lines below.
  const std::u16string temp = lines[4].substr(prefix.size());
  const std::u16string name = temp.substr(u16(temp_folder()).size());
  // The name is 32 hexadecimal digits and ".xml", 36 characters in all. The first character
  // outside the digit set must therefore be the dot at index 32. temp_folder() ends in "/", so no
  // separator is left in the name.
  EXPECT_EQ(name.size(), 36u);
  EXPECT_EQ(name.find_first_not_of(u"0123456789ABCDEFabcdef"), 32u) << u8(name);
  EXPECT_EQ(name.substr(32), u".xml");
  const std::vector<std::u16string> expected = {
      u"TvxZUGFerdDocumentMashallerV2.IsOwnDocumentType starts",
      u"Test ZUGFeRD-Invoice.xml",
      u"Test facture-x.xml",
      u"After find xml file with result -1",
      u"Filepath generated to " + temp,
      u"XMLFile generated on path " + temp,
      u"CEFACT tests its accountability",
      u"xmldoument created",
      u"file loaded",
      u"BaseNode readed",
      u"TvxCEFACTMashaller IsOwnDocumentType ends true",
      u"CEFACT-Mashaller has result -1",
      u"TvxZUGFerdDocumentMashallerV2.IsOwnDocumentType ends with result -1",
  };
  EXPECT_EQ(lines, expected);
}

// What the test given to the detection saw of the temporary file.
struct PdfInvoiceSeenFile {
  std::u16string path;
  // Stays 0 when lstat fails, and then the check for a regular file fails too.
  mode_t mode = 0;
  std::string bytes;
};
// The test function receives just a path and a log, so what it sees reaches the test through this
// global. Set it back before each use, or values of an earlier run could satisfy the checks.
PdfInvoiceSeenFile pdfinv_seen;

// Stands in for the content test of a marshaller. It has to look at the file while it is called,
// because the file is gone once pdf_embeds_invoice returns. Its true becomes the result of the
// detection.
bool pdfinv_record_file(const std::u16string& Path, TvxDevLog* /*DevLog*/) {
  struct stat st {};
  pdfinv_seen.path = Path;
  // lstat does not follow a symbolic link, so a link in place of the file would show up as one and
  // fail the check for a regular file.
  if (::lstat(u8(Path).c_str(), &st) == 0) pdfinv_seen.mode = st.st_mode;
  EXPECT_TRUE(vx::read_whole_file(u8(Path), pdfinv_seen.bytes).ok());
  return true;
}

TEST_F(PdfInvoiceDetection, TemporaryFileIsPrivateAndGoneAfterwards) {
  const std::string cii = small_cii_invoice();
  const std::u16string path = pdf("a.pdf", {embedded(u"factur-x.xml", cii)});
  pdfinv_seen = {};
  // Each pair gives the embedded name to search and the text traced for it. Calling the shared
  // function directly allows a test function of our own instead of a marshaller's.
  EXPECT_TRUE(vx::pdf_embeds_invoice(path, nullptr, u"starts", {{u"factur-x.xml", u"Test"}}, &pdfinv_record_file));
  EXPECT_EQ(u8(pdfinv_seen.path).rfind(temp_folder(), 0), 0u) << u8(pdfinv_seen.path);
  EXPECT_TRUE(S_ISREG(pdfinv_seen.mode));
  // The mask 07777 removes the file type and keeps the permission, setuid, setgid and sticky bits.
  // What remains must be exactly 0600: read and write for the owner and nothing for anyone else.
  EXPECT_EQ(pdfinv_seen.mode & 07777, 0600);
  EXPECT_EQ(pdfinv_seen.bytes, cii);
  EXPECT_FALSE(std::filesystem::exists(u8(pdfinv_seen.path)));
}

TEST_F(PdfInvoiceDetection, DefaultPauseWaitsOneSecond) {
  // The fixture sets the pause to 0 to keep the other tests quick, so the initial value has to be
  // restored before it can be checked.
  vx::einvoice_pdf_detection_setting().reset_to_initial();
  EXPECT_EQ(vx::einvoice_pdf_detection_setting().get().pause_msecs, 1000);
  // A file that then fails the CII test pauses too.
  const std::u16string path = pdf("a.pdf", {embedded(u"ZUGFeRD-invoice.xml", small_zf1_invoice())});
  // The clock starts after the PDF is built, so that work does not count towards the second.
  // steady_clock is not moved by changes of the system time, and only a lower limit is checked
  // because a slow machine may take longer.
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(TvxZUGFerdDocumentMashallerV2::IsOwnDocumentType(path, nullptr));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
}

// The ZUGFeRD 1.0 test asks the PDF for the name only; it does not look
// into the embedded XML.
TEST_F(PdfInvoiceDetection, Zugferd1TestAsksForTheNameInAnyCase) {
  struct Case {
    const char* label;
    std::u16string path;
    bool own;
  };
  // The second row holds CII under the ZUGFeRD name and is still accepted.
  // TvxZUGFerdDocumentMashallerV2 accepts such a PDF as well, so both detections can claim the
  // same file and neither result alone settles which marshaller fits.
  const Case cases[] = {
      {"name in other case", pdf("a.pdf", {embedded(u"zugferd-INVOICE.xml", small_zf1_invoice())}), true},
      {"CII content under the name", pdf("b.pdf", {embedded(u"ZUGFeRD-invoice.xml", small_cii_invoice())}), true},
      {"another name", pdf("c.pdf", {embedded(u"factur-x.xml", small_zf1_invoice())}), false},
      {"no PDF", file("d.pdf", "not a pdf"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    log_.clear();
    EXPECT_EQ(TvxZUGFerdDocumentMashaller::IsOwnDocumentType(c.path, log_.log()), c.own);
    // These two lines are the whole log: no name search and no extraction is traced, in line with
    // the empty temporary folder checked at the end.
    EXPECT_EQ(log_.lines(), (std::vector<std::u16string>{
                                u"ZUGFeRD 1 tests its accountability",
                                std::u16string(u"Is path a pdf file which contains a ZUGFeRD xml : ") +
                                    (c.own ? u"-1" : u"0")}));
    EXPECT_EQ(TvxZUGFerdDocumentMashaller::IsOwnDocumentType(c.path, nullptr), c.own) << "without a log";
  }
  EXPECT_TRUE(temp_files().empty());
}

TEST_F(PdfInvoiceDetection, UblVariantAsksOnlyForXRechnungAndWantsAUblRoot) {
  struct Case {
    const char* label;
    std::vector<PdfAttachment> files;
    bool own;
  };
  // The second row fails by its root and the third by its name: the UBL content under factur-x.xml
  // is never reached, because this variant asks for xrechnung.xml alone.
  const std::vector<Case> cases = {
      {"xrechnung.xml with UBL", {embedded(u"xrechnung.xml", small_ubl_invoice())}, true},
      {"xrechnung.xml with CII", {embedded(u"xrechnung.xml", small_cii_invoice())}, false},
      {"UBL under another invoice name", {embedded(u"factur-x.xml", small_ubl_invoice())}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    log_.clear();
    EXPECT_EQ(TvxZUGFerdUBLXInvoiceMashallerV2::IsOwnDocumentType(pdf("u.pdf", c.files), log_.log()), c.own);
    const std::vector<std::u16string> lines = log_.lines();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], u"TvxZUGFerdUBLXInvoiceMashallerV2.IsOwnDocumentType starts");
    EXPECT_EQ(lines[1], u"Test xinvoice.xml");
    EXPECT_FALSE(log_.has_line(u"Test ZUGFeRD-Invoice.xml"));
    EXPECT_TRUE(temp_files().empty());
  }
  // The content is a valid UBL invoice, so it is the extension that decides here.
  EXPECT_FALSE(TvxZUGFerdUBLXInvoiceMashallerV2::IsOwnDocumentType(file("u.xml", small_ubl_invoice()), nullptr));
}

TEST(PdfInvoiceSkeleton, GuidelineOfZugferd2AndFacturX) {
  struct Case {
    std::u16string version, level;
    std::string guideline;
  };
  // Version and level become the last parts of the identifier. Left empty they give "2p0" and
  // "extended" under zugferd.de. " 2P1 " is matched without regard to blanks and case, and it
  // switches the domain to factur-x.eu and the written version to "1p0", while the level "comfort"
  // is kept.
  const Case cases[] = {
      {u"", u"", "urn:cen.eu:en16931:2017#conformant#urn:zugferd.de:2p0:extended"},
      {u" 2P1 ", u"comfort", "urn:cen.eu:en16931:2017#conformant#urn:factur-x.eu:1p0:comfort"},
      {u"2p0", u"basic", "urn:cen.eu:en16931:2017#conformant#urn:zugferd.de:2p0:basic"},
  };
  for (const Case& c : cases) {
    TvxEINVOICEDocument document;
    document.version = c.version;
    document.level = c.level;
    TvxZUGFerdDocumentMashallerV2 marshaller(&document);
    std::unique_ptr<TStringList> lines(marshaller.GetMainDocumentText());
    // The 13 entries are the XML declaration, the root's start tag and the 11 lines listed further
    // down; the guideline is at index 5. The count is asserted first because entries are read by
    // index.
    ASSERT_EQ(lines->Count(), 13);
    EXPECT_EQ(u8(lines->Get(5)), "        <ram:ID>" + c.guideline + "</ram:ID>");
    // The skeleton is the CII writer's start: it loads and gets filled.
    vx::XmlDocument xml;
    std::string error;
    ASSERT_TRUE(vx::load_einvoice_template(xml, *lines, error)) << error;
    // The marshaller works on the document it was constructed with, so a value set now still
    // reaches the output. The skeleton's ExchangedDocument is empty, so the ID checked below must
    // come from the writer, while the guideline has to survive the writing.
    document.documentId = u"R-1";
    marshaller.DocumentToXML(&xml, nullptr);
    vx::test::XPathReader x(xml.save_utf8_indented());
    EXPECT_EQ(x.text("/rsm:CrossIndustryInvoice/rsm:ExchangedDocumentContext/"
                     "ram:GuidelineSpecifiedDocumentContextParameter/ram:ID"),
              c.guideline);
    EXPECT_EQ(x.text("/rsm:CrossIndustryInvoice/rsm:ExchangedDocument/ram:ID"), "R-1");
  }

  TvxEINVOICEDocument document;
  TvxZUGFerdDocumentMashallerV2 marshaller(&document);
  std::unique_ptr<TStringList> lines(marshaller.GetMainDocumentText());
  EXPECT_EQ(lines->Get(0), u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
  // The start tag with its namespaces is a single list entry with line breaks inside. Splitting it
  // into several entries would shift the guideline from index 5 and change the count of 13.
  EXPECT_EQ(lines->Get(1),
            u"<rsm:CrossIndustryInvoice \r\n"
            u"     xmlns:a=\"urn:un:unece:uncefact:data:standard:QualifiedDataType:100\" \r\n"
            u"     xmlns:rsm=\"urn:un:unece:uncefact:data:standard:CrossIndustryInvoice:100\" \r\n"
            u"     xmlns:qdt=\"urn:un:unece:uncefact:data:standard:QualifiedDataType:10\" \r\n"
            u"     xmlns:ram=\"urn:un:unece:uncefact:data:standard:ReusableAggregateBusinessInformationEntity:100\" \r\n"
            u"     xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" \r\n"
            u"     xmlns:udt=\"urn:un:unece:uncefact:data:standard:UnqualifiedDataType:100\">");
  // Entry i of the skeleton is compared with rest[i - 2], as the first two are checked above. The
  // empty string at rest[3] holds the place of the guideline, entry 5, which the loop skips.
  const std::u16string rest[] = {u"  <rsm:ExchangedDocumentContext>",
                                 u"    <ram:TestIndicator><udt:Indicator>false</udt:Indicator></ram:TestIndicator>",
                                 u"      <ram:GuidelineSpecifiedDocumentContextParameter>",
                                 u"",
                                 u"      </ram:GuidelineSpecifiedDocumentContextParameter>",
                                 u"  </rsm:ExchangedDocumentContext>",
                                 u"  <rsm:ExchangedDocument>",
                                 u"  </rsm:ExchangedDocument>",
                                 u"  <rsm:SupplyChainTradeTransaction>",
                                 u"  </rsm:SupplyChainTradeTransaction>",
                                 u"</rsm:CrossIndustryInvoice>"};
  for (int32_t i = 2; i < 13; ++i) {
    if (i == 5) continue;  // the guideline, above
    EXPECT_EQ(lines->Get(i), rest[i - 2]) << i;
  }
}

// The files of a folder, by name.
std::vector<std::string> pdfinv_names_in(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  // directory_iterator gives no defined order, so the names are sorted to be comparable with a
  // fixed list. Subfolders are listed as well as files, which the test of names with path parts
  // relies on.
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(PdfInvoiceAttachments, FurtherEmbeddedFilesFollowTheAttachmentsPresent) {
  const std::u16string path =
      pdf("a.pdf", {embedded(u"factur-x.xml", small_cii_invoice()), embedded(u"notes.txt", "text", u"Notes"),
                    embedded(u"timesheet.pdf", "%PDF-", u"Hours")});
  const std::string out = folder("out");
  TvxEINVOICEDocument document;
  document.filePath = path;
  // Stands for an attachment the document had before reading. It must stay first and unchanged,
  // with the files from the PDF appended after it.
  document.addattachment(u"present.pdf", u"", u"/elsewhere/present.pdf", u"application/pdf", u"130");
  TvxZUGFerdDocumentMashallerV2 marshaller(&document);
  marshaller.SetLookALikePath(u16(out));
  vx::XmlDocument xml;
  std::string error;
  ASSERT_TRUE(vx::load_einvoice_xml(xml, small_cii_invoice(), error)) << error;
  // The PDF is found through document.filePath, while the element passed here serves the files
  // embedded in the XML. This invoice has none, so the new attachments can come only from the PDF.
  EXPECT_TRUE(marshaller.ReadIncludedFiles(vx::XmlElement(xml.document_element())));
  ASSERT_EQ(document.attachments.Count(), 3);
  EXPECT_EQ(vx::entry_at<TvxEINVOICEAttachment>(document.attachments, 0)->OriginalFileName, u"present.pdf");
  struct Expected {
    std::u16string name, description, mime;
    std::string bytes;
  };
  // embedded() declares text/xml for each file it makes, so the types expected here show that
  // MimeType is not taken from the PDF's own declaration.
  const Expected expected[] = {{u"notes.txt", u"Notes", u"text/plain", "text"},
                               {u"timesheet.pdf", u"Hours", u"application/pdf", "%PDF-"}};
  for (int i = 0; i < 2; ++i) {
    // Index 0 is the attachment that was present before, so the records from the PDF start at 1.
    const auto& record = *vx::entry_at<TvxEINVOICEAttachment>(document.attachments, i + 1);
    SCOPED_TRACE(u8(record.OriginalFileName));
    EXPECT_EQ(record.OriginalFileName, expected[i].name);
    EXPECT_EQ(record.Description, expected[i].description);
    EXPECT_EQ(record.FilePath, u16(out) + expected[i].name);
    EXPECT_EQ(record.ReaderCreatedPath, record.FilePath);
    EXPECT_EQ(record.TypeCode, u"916");
    EXPECT_EQ(record.MimeType, expected[i].mime);
    std::string bytes;
    EXPECT_TRUE(vx::read_whole_file(u8(record.FilePath), bytes).ok());
    EXPECT_EQ(bytes, expected[i].bytes);
  }
  // The complete listing also shows that the invoice XML is not written to the folder as an
  // attachment.
  EXPECT_EQ(pdfinv_names_in(out), (std::vector<std::string>{"notes.txt", "timesheet.pdf"}));
}

TEST_F(PdfInvoiceAttachments, NothingIsTakenFromThePdfWithoutSwitchFolderOrFurtherFiles) {
  const std::u16string with_files =
      pdf("a.pdf", {embedded(u"factur-x.xml", small_cii_invoice()), embedded(u"notes.txt", "text")});
  const std::u16string invoice_only = pdf("b.pdf", {embedded(u"factur-x.xml", small_cii_invoice())});
  const std::string out = folder("out");
  struct Case {
    const char* label;
    std::u16string pdf, folder;
    bool save_pdf;
  };
  // Each row takes away one condition and keeps the others. The missing folder lies inside out, so
  // the check after the loop also shows that the reader does not create it. In the last row the
  // PDF embeds just the invoice, which does not count as an attachment.
  const Case cases[] = {
      {"switch off", with_files, u16(out), false},
      {"empty folder path", with_files, u"  ", true},
      {"folder missing", with_files, u16(out) + u"missing", true},
      {"no further file", invoice_only, u16(out), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TvxEINVOICEDocument document;
    document.filePath = c.pdf;
    TvxZUGFerdDocumentMashallerV2 marshaller(&document);
    marshaller.SetSavePDFAttachm(c.save_pdf);
    marshaller.SetLookALikePath(c.folder);
    vx::XmlDocument xml;
    std::string error;
    ASSERT_TRUE(vx::load_einvoice_xml(xml, small_cii_invoice(), error)) << error;
    EXPECT_FALSE(marshaller.ReadIncludedFiles(vx::XmlElement(xml.document_element())));
    EXPECT_EQ(document.attachments.Count(), 0);
  }
  EXPECT_TRUE(pdfinv_names_in(out).empty());
}

TEST_F(PdfInvoiceAttachments, HostileNamesAreWrittenInsideTheFolder) {
  const std::u16string path =
      pdf("a.pdf", {embedded(u"factur-x.xml", small_cii_invoice()), embedded(u"../../x.txt", "up"),
                    embedded(u"/etc/y.txt", "absolute")});
  // The folder lies two levels deep on purpose: followed literally from there, "../../x.txt" would
  // end at x.txt directly in the test's own folder, where the last check looks for it.
  const std::string out = folder("deep/out");
  TvxEINVOICEDocument document;
  document.filePath = path;
  TvxZUGFerdDocumentMashallerV2 marshaller(&document);
  marshaller.SetLookALikePath(u16(out));
  vx::XmlDocument xml;
  std::string error;
  ASSERT_TRUE(vx::load_einvoice_xml(xml, small_cii_invoice(), error)) << error;
  EXPECT_TRUE(marshaller.ReadIncludedFiles(vx::XmlElement(xml.document_element())));
  ASSERT_EQ(document.attachments.Count(), 2);
  for (int i = 0; i < 2; ++i) {
    const auto& record = *vx::entry_at<TvxEINVOICEAttachment>(document.attachments, i);
    SCOPED_TRACE(u8(record.OriginalFileName));
    const std::string written = u8(record.FilePath);
    EXPECT_EQ(written.rfind(out, 0), 0u) << written;
    // The prefix check alone would accept a path that goes on with "../" after the folder. With no
    // further separator behind the prefix, the file must lie directly in the folder.
    EXPECT_EQ(written.find('/', out.size()), std::string::npos) << written;
    EXPECT_TRUE(std::filesystem::is_regular_file(written));
    EXPECT_EQ(record.ReaderCreatedPath, record.FilePath);
  }
  // OriginalFileName keeps the name as the PDF gives it, path parts included. Just the last part
  // is used on disk: "../../x.txt" becomes x.txt and "/etc/y.txt" becomes y.txt.
  EXPECT_EQ(vx::entry_at<TvxEINVOICEAttachment>(document.attachments, 0)->OriginalFileName, u"../../x.txt");
  EXPECT_EQ(pdfinv_names_in(out), (std::vector<std::string>{"x.txt", "y.txt"}));
  EXPECT_EQ(pdfinv_names_in(dir_ / "deep"), (std::vector<std::string>{"out"}));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "x.txt"));
}

}  // namespace
