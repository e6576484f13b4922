// The format factory: the marshaller each kind of file gets, the settings of
// its row, the order of the tests, the traces, and the marshaller of a
// requested e-invoice type.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "einvoice/cii_reader.h"
#include "einvoice/fatturapa_marshaller.h"
#include "einvoice/marshaller_factory.h"
#include "einvoice/pdf_invoice_marshaller.h"
#include "einvoice/pdf_invoice_test_util.h"
#include "einvoice/ubl_reader.h"
#include "einvoice/zugferd1_marshaller.h"
#include "testing/utf16_test_util.h"

namespace {

using vx::test::embedded;
using vx::test::small_cii_invoice;
using vx::test::small_ubl_invoice;
using vx::test::small_zf1_invoice;
using vx::test::u16;
using vx::test::u8;

using MarshallerFactory = vx::test::PdfInvoiceTest;

// The class name of a marshaller, or "none".
std::string factory_class_of(const TvxEINVOICEMarshaller* marshaller) {
  // A null has to leave here first, because typeid on a dereferenced null pointer of a polymorphic
  // class throws std::bad_typeid. The tests that expect no marshaller compare with "none".
  if (marshaller == nullptr) return "none";
  // typeid compares the exact dynamic class, not the class hierarchy, so the order of the
  // comparisons below does not matter.
  const std::type_info& type = typeid(*marshaller);
  if (type == typeid(TvxZUGFerdDocumentMashallerV2)) return "TvxZUGFerdDocumentMashallerV2";
  if (type == typeid(TvxZUGFerdDocumentMashaller)) return "TvxZUGFerdDocumentMashaller";
  if (type == typeid(TvxFatturaPADocumentMarshaller)) return "TvxFatturaPADocumentMarshaller";
  if (type == typeid(TvxUBLMashaller)) return "TvxUBLMashaller";
  if (type == typeid(TvxCEFACTMashaller)) return "TvxCEFACTMashaller";
  // A class not listed above comes back under its implementation-defined name, so the failing
  // assertion still shows what was made.
  return type.name();
}

TEST_F(MarshallerFactory, EachFileGetsTheMarshallerAndSettingsOfItsRow) {
  const std::u16string temp = u16(temp_folder());
  struct Case {
    const char* label;
    std::u16string path;
    std::string marshaller;
    TvxEInvoiceType type;  // the document's documentType afterwards
    bool file_path, look_alike;
    std::u16string look_alike_path, trace;
  };
  // The first and the last row use the same CII invoice. Only the PDF around it separates ZUGFeRD
  // 2 from plain CII, so these two rows also check that the container is looked at.
  const std::vector<Case> cases = {
      {"ZUGFeRD 2 PDF", pdf("zf2.pdf", {embedded(u"ZUGFeRD-invoice.xml", small_cii_invoice())}),
       "TvxZUGFerdDocumentMashallerV2", ZUGFeRD, true, false, temp, u"Load ZUGFeRD 2.0 Mashaller !!!"},
      {"ZUGFeRD 1.0 PDF", pdf("zf1.pdf", {embedded(u"ZUGFeRD-invoice.xml", small_zf1_invoice())}),
       "TvxZUGFerdDocumentMashaller", ZUGFeRD, true, false, u"", u"Load ZUGFeRD 1.0 Mashaller !!!"},
      {"FatturaPA", file("fpa.xml", "<p:FatturaElettronica xmlns:p=\"" + std::string(vx::utf16_to_utf8(kFatturaPANamespace)) +
                                        "\" versione=\"FPR12\"/>"),
       "TvxFatturaPADocumentMarshaller", FatturaPA, false, false, u"", u"Load FatturaPA Mashaller !!!"},
      {"UBL", file("ubl.xml", small_ubl_invoice()), "TvxUBLMashaller", XRechnung, false, true, temp,
       u"Load XRechnung UBL Mashaller !!!"},
      {"CII", file("cii.xml", small_cii_invoice()), "TvxCEFACTMashaller", XRechnung, false, true, temp,
       u"Load XRechnung CEFACT Mashaller !!!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Both rounds must give the same marshaller and settings; only the factory's own traces may
    // differ. The log is cleared so that lines of the debug round cannot reach the checks of the
    // silent one.
    for (const bool debug : {true, false}) {
      log_.clear();
      TvxEINVOICEDocument document;
      // No row expects WithLookALike, so a factory that forgot to set the type would fail in every
      // row.
      document.documentType = WithLookALike;
      std::unique_ptr<TvxEINVOICEMarshaller> marshaller =
          TvxEINVOICE_MashallerFactory::GetInstanceByPath(c.path, &document, debug, log_.log());
      // ASSERT rather than EXPECT, because the lines below dereference the marshaller.
      ASSERT_EQ(factory_class_of(marshaller.get()), c.marshaller);
      EXPECT_EQ(marshaller->Document(), &document);
      EXPECT_EQ(marshaller->Debug(), debug);
      EXPECT_EQ(marshaller->DevLog(), log_.log());
      EXPECT_EQ(document.documentType, c.type);
      // Only the two PDF rows hand the path to the document; for the XML rows it must stay empty.
      EXPECT_EQ(document.filePath, c.file_path ? c.path : u"");
      EXPECT_EQ(marshaller->SaveLookALike(), c.look_alike);
      EXPECT_EQ(marshaller->LookALikePath(), c.look_alike_path);
      // The factory traces only with Debug; the tests trace whatever it says.
      EXPECT_EQ(log_.has_line(u"Start GetInstanceByPath"), debug);
      EXPECT_EQ(log_.has_line(c.trace), debug);
      if (debug) {
        // The trace of the choice is the last line, so nothing is traced after the format has been
        // picked.
        EXPECT_EQ(log_.lines().back(), c.trace);
      }
      // Expected in both rounds and for every row: the ZUGFeRD 2 test is the first one asked, and
      // it traces without Debug.
      EXPECT_TRUE(log_.has_line(u"TvxZUGFerdDocumentMashallerV2.IsOwnDocumentType starts"));
    }
    // Checked after the marshallers and documents of both rounds are destroyed; by then no
    // temporary file may remain.
    EXPECT_TRUE(temp_files().empty());
  }
}

TEST_F(MarshallerFactory, AnEarlierTestWinsAndTheLaterAreNotAsked) {
  const std::u16string zf2 = pdf("zf2.pdf", {embedded(u"ZUGFeRD-invoice.xml", small_cii_invoice())});
  TvxEINVOICEDocument document;
  // Debug is off, yet the log still shows which tests were asked, because they write to it
  // themselves.
  auto marshaller = TvxEINVOICE_MashallerFactory::GetInstanceByPath(zf2, &document, false, log_.log());
  EXPECT_EQ(factory_class_of(marshaller.get()), "TvxZUGFerdDocumentMashallerV2");
  // The missing line proves that the search stopped at the first match.
  EXPECT_FALSE(log_.has_line(u"ZUGFeRD 1 tests its accountability"));

  // A ZUGFeRD 1.0 invoice fails the first test on its root and reaches the
  // second; a CII file passes the three XML tests before it.
  log_.clear();
  TvxEINVOICEDocument second;
  marshaller = TvxEINVOICE_MashallerFactory::GetInstanceByPath(
      pdf("zf1.pdf", {embedded(u"ZUGFeRD-invoice.xml", small_zf1_invoice())}), &second, false, log_.log());
  EXPECT_EQ(factory_class_of(marshaller.get()), "TvxZUGFerdDocumentMashaller");
  EXPECT_TRUE(log_.has_line(u"TvxCEFACTMashaller IsOwnDocumentType ends false"));
  // The -1 is in the trace of the test that accepts this file.
  EXPECT_TRUE(log_.has_line(u"Is path a pdf file which contains a ZUGFeRD xml : -1"));
}

TEST_F(MarshallerFactory, FilesOfNoFormatGetNone) {
  // The UBL invoice that gets TvxUBLMashaller as a file of its own gets nothing inside a PDF. The
  // missing file must give null as well, not an exception.
  const std::vector<std::pair<const char*, std::u16string>> cases = {
      {"text file", file("notes.txt", "some text")},
      {"XML of another root", file("other.xml", "<order/>")},
      {"PDF with a UBL invoice only", pdf("ubl.pdf", {embedded(u"xrechnung.xml", small_ubl_invoice())})},
      {"PDF without attachments", pdf("plain.pdf", {})},
      {"missing file", u16(dir_ / "missing.xml")},
  };
  for (const auto& [label, path] : cases) {
    SCOPED_TRACE(label);
    log_.clear();
    TvxEINVOICEDocument document;
    // Debug is on here so that the closing trace can be checked.
    EXPECT_EQ(TvxEINVOICE_MashallerFactory::GetInstanceByPath(path, &document, true, log_.log()), nullptr);
    EXPECT_EQ(log_.lines().back(), u"No mashaller found !!!");
    EXPECT_EQ(document.filePath, u"");
    // Debug without a log must give the same null and not touch the missing log.
    EXPECT_EQ(TvxEINVOICE_MashallerFactory::GetInstanceByPath(path, &document, true, nullptr), nullptr)
        << "without a log";
  }
  EXPECT_TRUE(temp_files().empty());
}

TEST(MarshallerFactoryByType, GivesTheMarshallerOfTheType) {
  vx::test::DevLogRecorder log;
  struct Case {
    TvxEInvoiceType type;
    std::string marshaller;
  };
  // ZUGFeRD gives the 1.0 class here, whereas a ZUGFeRD 2 PDF asked for by path gets
  // TvxZUGFerdDocumentMashallerV2. The type alone does not tell the two apart.
  const Case cases[] = {{ZUGFeRD, "TvxZUGFerdDocumentMashaller"},
                        {FatturaPA, "TvxFatturaPADocumentMarshaller"},
                        {XRechnung, "TvxCEFACTMashaller"},
                        {WithLookALike, "none"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.marshaller);
    TvxEINVOICEDocument document;
    auto marshaller = TvxEINVOICE_MashallerFactory::GetInstance(&document, c.type, true, log.log());
    ASSERT_EQ(factory_class_of(marshaller.get()), c.marshaller);
    // Only the WithLookALike row gets here with null, which the assertion above has just
    // confirmed.
    if (!marshaller) continue;
    EXPECT_EQ(marshaller->Document(), &document);
    EXPECT_TRUE(marshaller->Debug());
    EXPECT_EQ(marshaller->DevLog(), log.log());
  }
  // Four calls with Debug and a log have left no line, so the choice by type is silent.
  EXPECT_TRUE(log.lines().empty());
}

}  // namespace
