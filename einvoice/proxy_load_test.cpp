// The proxy's loads: statuses and traces of the XML step, the standard
// labels, loads of PDFs through the PDF step (names, order, the file left
// in the temporary folder, the mended empty PDF) and the ownership of the
// current document.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "einvoice/cii_reader.h"
#include "einvoice/fatturapa_marshaller.h"
#include "einvoice/pdf_invoice_marshaller.h"
#include "einvoice/proxy_test_util.h"
#include "einvoice/ubl_reader.h"
#include "einvoice/zugferd1_marshaller.h"
#include "platform/text/text_convert.h"
#include "testing/utf16_test_util.h"

namespace {

using vx::test::embedded;
using vx::test::small_cii_invoice;
using vx::test::small_ubl_invoice;
using vx::test::u8;

using ProxyLoad = vx::test::ProxyTest;
using ProxyOwnership = vx::test::ProxyTest;

// A CII invoice with the guideline identifier and type code given.
std::string proxyload_cii(const std::string& guideline, const std::string& type_code = "380") {
  // Without a guideline the whole context element is left out, so the reader meets no guideline at
  // all rather than an empty identifier.
  const std::string context =
      guideline.empty()
          ? ""
          : "<rsm:ExchangedDocumentContext><ram:GuidelineSpecifiedDocumentContextParameter><ram:ID>" + guideline +
                "</ram:ID></ram:GuidelineSpecifiedDocumentContextParameter>"
                "</rsm:ExchangedDocumentContext>";
  return vx::test::cii_document(context + "<rsm:ExchangedDocument><ram:ID>G-1</ram:ID><ram:TypeCode>" + type_code +
                                "</ram:TypeCode></rsm:ExchangedDocument>");
}

// Runs each file through LoadFromFile and LoadFromPDF, with a new proxy for each, and expects the
// same status and closing trace from both: the kind of file decides the way of a load, not the
// method called.
TEST_F(ProxyLoad, StatusesAndTracesOfXmlFiles) {
  struct Case {
    const char* label;
    std::string bytes;  // empty: no file
    int32_t status;
    std::u16string trace;
  };
  // The type code of letters ends in 5 with "Exit with errors", so the 5 is the reader's own
  // result. An Exception caught in LoadFromFile would also give 5, but it traces "Error : " and
  // its message instead.
  const Case cases[] = {
      {"missing file", "", 1, u"File not found"},
      {"text file", "no invoice at all", 2, u"No Marshaller found system exit = true"},
      {"CII whose type code is letters", proxyload_cii("", "ABC"), 5, u"Exit with errors"},
      {"CII", small_cii_invoice(), 0, u"Parcing complete."},
      {"UBL", small_ubl_invoice(), 0, u"Parcing complete."},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string name = "case" + std::to_string(n++) + ".xml";
    // For the missing file the path is only put together and nothing is written at it.
    const std::u16string path = c.bytes.empty() ? vx::utf8_to_utf16(dir_ / name) : file(name, c.bytes);
    // -1 is no load status, so a load that did not run cannot match a case.
    int32_t by_file = -1, by_pdf = -1;
    {
      TvxEINVOICEDocumentProxy proxy;
      by_file = proxy.LoadFromFile(path);
      // Holds for statuses 1 and 2 as well, because a load makes its document before it looks for
      // the file.
      EXPECT_TRUE(proxy.IsDocumentCreated());
      EXPECT_NE(proxy.Document(), nullptr);
    }
    {
      TvxEINVOICEDocumentProxy proxy;
      by_pdf = proxy.LoadFromPDF(path);
    }
    EXPECT_EQ(by_file, c.status);
    EXPECT_EQ(by_pdf, c.status);
    const std::vector<std::u16string> lines = logged_lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), c.trace), 2);
    // Only these two outcomes reach the XML step; 1 and 2 return before it.
    if (c.status == 0 || c.status == 5) {
      EXPECT_EQ(std::count(lines.begin(), lines.end(), u"Load document about xml handler"), 2);
    }
    // The count of 2 is per case. The CII and the UBL case share the trace "Parcing complete.", so
    // with the first one's lines still there the second would count 4.
    std::filesystem::remove_all(log_.debug_folder());
  }
}

TEST_F(ProxyLoad, TheLoadTracesItsStepsInOrder) {
  const std::u16string path = file("small.xml", small_cii_invoice());
  {
    TvxEINVOICEDocumentProxy proxy;
    EXPECT_EQ(proxy.LoadFromFile(path, true), 0);
  }
  // Read after the proxy's block has ended, since the last two steps are written by its
  // destructor.
  const std::vector<std::u16string> lines = logged_lines();
  // "(1a) 0" stands for no document before the first load, and "-1" for an OwnObject that is true.
  // The "(1b)" line is not listed because it carries an address that differs from run to run.
  const std::vector<std::u16string> steps = {
      u"============== SERVER CREATE =================",
      u"Address of fDocument (1a) 0",
      u"TvxInvoiceDocument created",
      u"Marshaller loaded for main type rsm:CrossIndustryInvoice",
      u"Load document about xml handler",
      u"XML Document was transferd to TvxDocument",
      u"Parcing complete.",
      u"Try to destroy the TvxInvoiceComObject: -1",
      u"============= SERVER DESTROY =================",
  };
  // The steps in order, the factory's and the reader's lines between them.
  auto at = lines.begin();
  for (const std::u16string& step : steps) {
    // The search goes on from the previous match, so a step logged too early is not found. The
    // matched line itself is searched again, which does no harm as the steps all differ.
    at = std::find(at, lines.end(), step);
    ASSERT_NE(at, lines.end()) << u8(step);
  }
}

// The labels go in before the reader runs: what the reader finds replaces
// them, a guideline without a version the probe knows leaves them.
TEST_F(ProxyLoad, CiiAndUblFilesAreXRechnungWithTheLabelsOfVersion3) {
  struct Case {
    const char* label;
    std::string bytes;
    std::u16string version;
    std::u16string level;
  };
  // With the XRechnung 2.0 guideline the reader replaces the version label 3p0 by 2.0, while the
  // standard stays 3p0, as checked for every case below.
  const Case cases[] = {
      {"no guideline", proxyload_cii(""), u"3p0", u"EN16931"},
      {"EN 16931 guideline", proxyload_cii("urn:cen.eu:en16931:2017"), u"3p0", u"EN16931"},
      {"XRechnung 2.0 guideline",
       proxyload_cii("urn:cen.eu:en16931:2017#compliant#urn:xoev-de:kosit:standard:xrechnung_2.0"), u"2.0", u"EN16931"},
      {"UBL", small_ubl_invoice(), u"3p0", u"EN16931"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TvxEINVOICEDocumentProxy proxy;
    ASSERT_EQ(proxy.LoadFromFile(file("labels.xml", c.bytes)), 0);
    EXPECT_EQ(proxy.Document()->documentType, XRechnung);
    EXPECT_EQ(proxy.Standard(), u"3p0");
    EXPECT_EQ(proxy.Document()->version, c.version);
    EXPECT_EQ(proxy.Document()->level, c.level);
  }
}

// Calls SetStandardLabels directly, without a file or a load. The file name counts only for the
// two readers of invoices in PDFs; the others get their labels by class alone, whatever the name.
TEST(ProxyLabels, ByTheReadersClassAndTheEmbeddedName) {
  struct Case {
    const char* label;
    // A function rather than a finished reader, so that each case builds its reader on the
    // document of its own pass.
    std::function<std::unique_ptr<TvxEINVOICEMarshaller>(TvxEINVOICEDocument*)> reader;
    std::u16string file_name;
    std::vector<std::u16string> labels;  // standard, version, level, description; "-" unchanged
  };
  // Gives the different reader classes one return type and takes ownership of the new reader at
  // once.
  const auto make = [](auto* made) { return std::unique_ptr<TvxEINVOICEMarshaller>(made); };
  const std::vector<Case> cases = {
      {"ZUGFeRD 1.0",
       [&](auto* d) { return make(new TvxZUGFerdDocumentMashaller(d)); },
       u"any.xml",
       {u"1p0", u"1p0", u"-", u"-"}},
      {"Factur-X in a PDF",
       [&](auto* d) { return make(new TvxZUGFerdDocumentMashallerV2(d)); },
       u"factur-x.xml",
       {u"2p3", u"2p3", u"-", u"ZUGFeRD File Standard 2p3"}},
      {"ZUGFeRD 2 in a PDF, other case",
       [&](auto* d) { return make(new TvxZUGFerdDocumentMashallerV2(d)); },
       u" zugferd-INVOICE.xml ",
       {u"2p0", u"2p0", u"-", u"ZUGFeRD File Standard 2p0"}},
      {"XRechnung UBL in a PDF",
       [&](auto* d) { return make(new TvxZUGFerdUBLXInvoiceMashallerV2(d)); },
       u"xrechnung.xml",
       {u"XInvoice 3p0", u"3p0", u"EN16931", u"XInvoice 3p0"}},
      {"another embedded name",
       [&](auto* d) { return make(new TvxZUGFerdDocumentMashallerV2(d)); },
       u"invoice.xml",
       {u"-", u"-", u"-", u"-"}},
      {"CII", [&](auto* d) { return make(new TvxCEFACTMashaller(d)); }, u"x.xml", {u"3p0", u"3p0", u"EN16931", u"-"}},
      {"UBL", [&](auto* d) { return make(new TvxUBLMashaller(d)); }, u"x.xml", {u"3p0", u"3p0", u"EN16931", u"-"}},
      {"FatturaPA",
       [&](auto* d) { return make(new TvxFatturaPADocumentMarshaller(d)); },
       u"x.xml",
       {u"1p22", u"1p22", u"-", u"FatturaPA"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Declared before the reader, so it outlives the reader that refers to it.
    TvxEINVOICEDocument document;
    // A mark instead of empty text, so a field left alone can be told from one set to empty.
    document.standard = document.version = document.level = document.description = u"-";
    std::unique_ptr<TvxEINVOICEMarshaller> reader = c.reader(&document);
    vx::test::OpenProxy proxy;
    proxy.SetStandardLabels(c.file_name, *reader);
    // The extra parentheses keep the commas of the braced list from splitting the macro's
    // arguments.
    EXPECT_EQ((std::vector<std::u16string>{document.standard, document.version, document.level, document.description}),
              c.labels);
  }
}

TEST_F(ProxyLoad, PdfsAreReadFromTheFirstInvoiceNameTheyEmbed) {
  struct Case {
    const char* label;
    std::vector<vx::test::PdfAttachment> files;
    std::u16string id, standard, version, level;
  };
  // In the last case the PDF lists factur-x.xml first and Z-1 is still read: the order in which
  // the proxy asks for the names decides, not the order of the attachments.
  const Case cases[] = {
      {"factur-x.xml", {embedded(u"factur-x.xml", small_cii_invoice("F-1"))}, u"F-1", u"2p3", u"2p3", u""},
      {"xrechnung.xml",
       {embedded(u"xrechnung.xml", small_cii_invoice("X-1"))},
       u"X-1",
       u"XInvoice 3p0",
       u"3p0",
       u"EN16931"},
      {"both names, ZUGFeRD first in the order asked",
       {embedded(u"factur-x.xml", small_cii_invoice("F-1")),
        embedded(u"ZUGFeRD-invoice.xml", small_cii_invoice("Z-1"))},
       u"Z-1",
       u"2p0",
       u"2p0",
       u""},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::u16string path = pdf("case" + std::to_string(n++) + ".pdf", c.files);
    // Emptied before each load because extracted files are left behind; otherwise the second case
    // would count 2 files instead of 1.
    std::filesystem::remove_all(temp_folder());
    std::filesystem::create_directories(temp_folder());
    TvxEINVOICEDocumentProxy proxy;
    ASSERT_EQ(proxy.LoadFromPDF(path), 0);
    EXPECT_EQ(proxy.DocumentID(), c.id);
    // 0 is ZUGFeRD, also for the PDF with xrechnung.xml: this type is what sends the load to the
    // PDF step.
    EXPECT_EQ(proxy.DocumentType(), 0);
    EXPECT_EQ(proxy.Standard(), c.standard);
    EXPECT_EQ(proxy.Document()->version, c.version);
    EXPECT_EQ(proxy.Document()->level, c.level);
    // The extracted invoice stays in the temporary folder.
    EXPECT_EQ(extracted_files().size(), 1u);
  }
}

// Calls the PDF step itself, so its own statuses are seen without the factory's detection in front
// of it.
TEST_F(ProxyLoad, PdfStepWithoutAnInvoiceNameOrWithoutXmlReadsNothing) {
  const std::u16string none = pdf("none.pdf", {embedded(u"invoice.xml", small_cii_invoice())});
  const std::u16string broken = pdf("broken.pdf", {embedded(u"factur-x.xml", "no xml")});
  TvxEINVOICEDocument document;
  TvxZUGFerdDocumentMashallerV2 reader(&document);
  vx::test::OpenProxy proxy;
  // Nothing read is no success with an empty document.
  EXPECT_EQ(proxy.ReadEmbeddedXML(none, reader), 2);
  // Must stand before the next call: the broken PDF does embed a known name, so its content is
  // extracted to a file before the XML load fails with 4.
  EXPECT_TRUE(extracted_files().empty());
  EXPECT_EQ(proxy.ReadEmbeddedXML(broken, reader), 4);
  EXPECT_EQ(document.documentId, u"");
}

TEST_F(ProxyLoad, SamplePdfsOfZugferd1AndFacturX) {
  for (const std::u16string& path : {vx::test::kProxyZugferd1Pdf, vx::test::kProxyFacturXPdf}) {
    SCOPED_TRACE(u8(path));
    TvxEINVOICEDocumentProxy proxy;
    // LoadFromFile takes PDFs too, since LoadFromPDF only forwards to it.
    EXPECT_EQ(proxy.LoadFromFile(path), 0);
    EXPECT_FALSE(proxy.DocumentID().empty());
    EXPECT_GT(proxy.GetLineItemCount(), 0);
  }
}

TEST_F(ProxyOwnership, ASecondLoadFreesTheFirstDocumentBeforeItMakesItsOwn) {
  const std::u16string path = file("small.xml", small_cii_invoice());
  std::weak_ptr<char> first_alive;
  {
    TvxEINVOICEDocumentProxy proxy;
    ASSERT_EQ(proxy.LoadFromFile(path), 0);
    // The token is kept rather than the pointer, because the second document could be given the
    // address of the first.
    first_alive = proxy.Document()->liveness_token();
    ASSERT_EQ(proxy.LoadFromFile(path), 0);
    EXPECT_TRUE(first_alive.expired());
    EXPECT_TRUE(proxy.IsDocumentCreated());
  }
  const std::vector<std::u16string> lines = logged_lines();
  const auto freed = std::find(lines.begin(), lines.end(), u"The document is free");
  // Has to stop the test when the line is missing, as the lines on both sides of it are read next.
  ASSERT_NE(freed, lines.end());
  EXPECT_EQ(*(freed - 1), u"Try to free the TvxEInvoiceDocument object (2)");
  // Compares only the start of the line, since the address after it varies. It shows that the new
  // document comes after the old one is freed.
  EXPECT_EQ((freed + 1)->rfind(u"Address of fDocument (1b) ", 0), 0u) << u8(*(freed + 1));
}

TEST_F(ProxyOwnership, AnAssignedDocumentIsNotFreedByALoad) {
  auto mine = std::make_unique<TvxEINVOICEDocument>();
  mine->documentId = u"kept";
  TvxEINVOICEDocumentProxy proxy;
  // OwnObject is still true, so a proxy destroyed now would free this document as well as its
  // unique_ptr. The load below moves the proxy on to a document of its own first.
  proxy.SetDocument(mine.get());
  EXPECT_FALSE(proxy.IsDocumentCreated());
  EXPECT_EQ(proxy.DocumentID(), u"kept");
  // Even a load that finds no file replaces the reference, and it frees nothing because
  // IsDocumentCreated is false for an assigned document.
  EXPECT_EQ(proxy.LoadFromFile(vx::utf8_to_utf16(dir_ / "missing.xml")), 1);
  EXPECT_NE(proxy.Document(), mine.get());
  EXPECT_TRUE(proxy.IsDocumentCreated());
  EXPECT_EQ(mine->documentId, u"kept");
}

TEST_F(ProxyOwnership, WithoutOwnObjectTheDestructionLeavesTheDocument) {
  std::unique_ptr<TvxEINVOICEDocument> left;
  {
    TvxEINVOICEDocumentProxy proxy;
    ASSERT_EQ(proxy.LoadFromFile(file("small.xml", small_cii_invoice("LEFT"))), 0);
    proxy.SetOwnObject(false);
    // The test takes over the document while the proxy still refers to it; only the cleared
    // OwnObject keeps it from being freed twice.
    left.reset(proxy.Document());
  }
  EXPECT_EQ(left->documentId, u"LEFT");
  EXPECT_TRUE(logged(u"Try to destroy the TvxInvoiceComObject: 0"));
}

// One document given to two proxies that both own it is freed once; a proxy
// whose document the other freed reads nothing.
TEST_F(ProxyOwnership, ADocumentFreedByAnotherProxyCountsAsNone) {
  const std::u16string path = file("small.xml", small_cii_invoice("SHARED"));
  // Both orders matter: the proxy destroyed first frees the document, whether it loaded it or was
  // only assigned it.
  for (const bool loader_goes_first : {true, false}) {
    SCOPED_TRACE(loader_goes_first);
    auto loader = std::make_unique<TvxEINVOICEDocumentProxy>();
    auto sharer = std::make_unique<TvxEINVOICEDocumentProxy>();
    ASSERT_EQ(loader->LoadFromFile(path), 0);
    sharer->SetDocument(loader->Document());
    EXPECT_EQ(sharer->DocumentID(), u"SHARED");
    (loader_goes_first ? loader : sharer).reset();
    TvxEINVOICEDocumentProxy& survivor = loader_goes_first ? *sharer : *loader;
    // The expired token makes the stale pointer read as null. For the same reason the survivor's
    // own destruction, at the end of the pass, finds nothing left to free.
    EXPECT_EQ(survivor.Document(), nullptr);
    EXPECT_EQ(survivor.DocumentID(), u"");
    EXPECT_EQ(survivor.GetLineItemCount(), 0);
    survivor.SetDocumentID(u"ignored");
  }
}

}  // namespace
