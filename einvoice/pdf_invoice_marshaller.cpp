// TvxZUGFerdDocumentMashallerV2 and TvxZUGFerdUBLXInvoiceMashallerV2:
// construction, detection, the PDF's further embedded files and the skeleton.
#include "einvoice/pdf_invoice_marshaller.h"

#include "einvoice/cii_write_util.h"
#include "einvoice/model_lists.h"
#include "einvoice/pdf_invoice_detect.h"
#include "foundation/vx_files.h"
#include "imaging/vx_xmp.h"
#include "platform/text/trim.h"

// Reads and writes the invoice XML through the CII base class. Constructing the marshaller already
// changes the document, whose type is set to ZUGFeRD here.
TvxZUGFerdDocumentMashallerV2::TvxZUGFerdDocumentMashallerV2(TvxEINVOICEDocument* Document)
    : TvxCEFACTMashaller(Document) {
  FDocument->documentType = ZUGFeRD;
  FSavePDFAttachm = true;
  FSaveXMLAttachm = true;
  FUseCurrency = true;
}

// The descriptor is built on first use and shared by later calls. It pairs the detection test with
// a factory, so a file can be tested before a marshaller exists; the factory's caller receives a
// raw pointer to a new object.
const TvxMarshallerClass& TvxZUGFerdDocumentMashallerV2::ClassInfo() {
  static const TvxMarshallerClass info{u"TvxZUGFerdDocumentMashallerV2",
                                       &TvxZUGFerdDocumentMashallerV2::IsOwnDocumentType,
                                       [](TvxEINVOICEDocument* Document) -> TvxEINVOICEMarshaller* {
                                         return new TvxZUGFerdDocumentMashallerV2(Document);
                                       }};
  return info;
}

// Only the first name that the PDF holds is extracted and tested. A PDF with both factur-x.xml and
// xrechnung.xml is judged by factur-x.xml alone, and a failed test does not move on to the next
// name, so the order here matters.
bool TvxZUGFerdDocumentMashallerV2::IsOwnDocumentType(const std::u16string& Path, TvxDevLog* DevLog) {
  return vx::pdf_embeds_invoice(Path, DevLog, u"TvxZUGFerdDocumentMashallerV2.IsOwnDocumentType starts",
                                {{u"ZUGFeRD-invoice.xml", u"Test ZUGFeRD-Invoice.xml"},
                                 {u"factur-x.xml", u"Test facture-x.xml"},
                                 {u"xrechnung.xml", u"Test xinvoice.xml"}},
                                &TvxCEFACTMashaller::IsOwnDocumentType);
}

// Adds the PDF's embedded files as attachments before the base class reads those of the XML. The
// result speaks for the PDF's files only: it is false when FSavePDFAttachm is off, the folder does
// not exist or the extraction reports failure.
bool TvxZUGFerdDocumentMashallerV2::ReadIncludedFiles(vx::XmlElement StartNode) {
  bool added = false;
  if (FSavePDFAttachm) {
    std::u16string folder = vx::trim_copy(FLookALikePath);
    // "/tmp/a" becomes "/tmp/a/". An empty path becomes "/", which the check below refuses, so
    // nothing is extracted into the root folder.
    if (folder.empty() || folder.back() != u'/') folder += u'/';
    TvxEINVOICEAttachmentList files;
    if (folder != u"/" && TvxFiles::PathExists(folder) &&
        TvxXMPPartWriterPDF_GDP::DrevaAllEmbededFiles(FDocument->filePath, folder, files)) {
      for (const auto& file : files) {
        added = FDocument->addattachment(file->OriginalFileName, file->Description, file->FilePath, file->MimeType,
                                         file->TypeCode);
        // The copy was written for this document: it may be deleted on its
        // behalf.
        vx::entry_at<TvxEINVOICEAttachment>(FDocument->attachments, FDocument->attachments.Count() - 1)
            ->ReaderCreatedPath = file->FilePath;
      }
    }
  }
  // Stands outside the condition, so the XML's own attachments are read even when no file was
  // taken from the PDF.
  TvxCEFACTMashaller::ReadIncludedFiles(StartNode);
  return added;
}

// Builds the start of a new CII document around its guideline identifier. Without a version or
// level in the document, the identifier ends in ":2p0:extended". The list is allocated here and
// handed to the caller, who must free it.
TStringList* TvxZUGFerdDocumentMashallerV2::GetMainDocumentText() {
  std::u16string version = u"2p0", profile = u"extended", publisher = vx::kZugferdDomain;
  if (vx::cii::filled(FDocument->version)) {
    version = FDocument->version;
    // Version 2p1 is written as 1p0 under the Factur-X domain, so 2p1 with level "basic" ends in
    // ":1p0:basic". Other versions keep their text and the ZUGFeRD domain.
    if (vx::cii::equals(version, u"2p1")) {
      version = u"1p0";
      publisher = vx::kFacturXDomain;
    }
  }
  if (vx::cii::filled(FDocument->level)) profile = FDocument->level;
  const std::u16string guideline = std::u16string(vx::kEn16931Identifier) + u"#conformant#urn:" + publisher + u":" +
                                   version + u":" + profile;
  auto* lines = new TStringList();
  lines->Add(u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
  lines->Add(
      u"<rsm:CrossIndustryInvoice \r\n"
      u"     xmlns:a=\"urn:un:unece:uncefact:data:standard:QualifiedDataType:100\" \r\n"
      u"     xmlns:rsm=\"urn:un:unece:uncefact:data:standard:CrossIndustryInvoice:100\" \r\n"
      u"     xmlns:qdt=\"urn:un:unece:uncefact:data:standard:QualifiedDataType:10\" \r\n"
      u"     xmlns:ram=\"urn:un:unece:uncefact:data:standard:ReusableAggregateBusinessInformationEntity:100\" \r\n"
      u"     xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" \r\n"
      u"     xmlns:udt=\"urn:un:unece:uncefact:data:standard:UnqualifiedDataType:100\">");
  lines->Add(u"  <rsm:ExchangedDocumentContext>");
  lines->Add(u"    <ram:TestIndicator><udt:Indicator>false</udt:Indicator></ram:TestIndicator>");
  lines->Add(u"      <ram:GuidelineSpecifiedDocumentContextParameter>");
  lines->Add(u"        <ram:ID>" + guideline + u"</ram:ID>");
  lines->Add(u"      </ram:GuidelineSpecifiedDocumentContextParameter>");
  // The root and ExchangedDocumentContext elements are still open at this point, so the closing
  // tags have to come after the lines above.
  vx::cii::add_skeleton_end(*lines);
  return lines;
}

// Sets the same document type as the CII variant, so documentType alone does not tell the two
// apart. FUseCurrency is not set here, unlike there.
TvxZUGFerdUBLXInvoiceMashallerV2::TvxZUGFerdUBLXInvoiceMashallerV2(TvxEINVOICEDocument* Document)
    : TvxUBLMashaller(Document) {
  FDocument->documentType = ZUGFeRD;
  FSavePDFAttachm = true;
  FSaveXMLAttachm = true;
}

const TvxMarshallerClass& TvxZUGFerdUBLXInvoiceMashallerV2::ClassInfo() {
  static const TvxMarshallerClass info{u"TvxZUGFerdUBLXInvoiceMashallerV2",
                                       &TvxZUGFerdUBLXInvoiceMashallerV2::IsOwnDocumentType,
                                       [](TvxEINVOICEDocument* Document) -> TvxEINVOICEMarshaller* {
                                         return new TvxZUGFerdUBLXInvoiceMashallerV2(Document);
                                       }};
  return info;
}

// The roots its UBL reader reads, not the CII root.
bool TvxZUGFerdUBLXInvoiceMashallerV2::IsOwnDocumentType(const std::u16string& Path, TvxDevLog* DevLog) {
  // The CII variant asks for this name too, so a PDF holding just xrechnung.xml is extracted by
  // both tests and the XML's content decides between them.
  return vx::pdf_embeds_invoice(Path, DevLog, u"TvxZUGFerdUBLXInvoiceMashallerV2.IsOwnDocumentType starts",
                                {{u"xrechnung.xml", u"Test xinvoice.xml"}}, &TvxUBLMashaller::IsOwnDocumentType);
}

// This variant has no skeleton: the result is null, not an empty list, so a caller must check it
// before use.
TStringList* TvxZUGFerdUBLXInvoiceMashallerV2::GetMainDocumentText() { return nullptr; }
