// The marshallers of invoices embedded in PDFs (ZUGFeRD 2, Factur-X and
// XRechnung hybrids): TvxZUGFerdDocumentMashallerV2 reads a CII invoice
// embedded as "ZUGFeRD-invoice.xml", "factur-x.xml" or "xrechnung.xml",
// saves the PDF's other embedded files as attachments and gives the CII
// skeleton of ZUGFeRD 2 and Factur-X for writing;
// TvxZUGFerdUBLXInvoiceMashallerV2 reads a UBL invoice embedded as
// "xrechnung.xml" (the format factory does not ask it). Both detect their
// files through the PDF (pdf_invoice_detect.h); reading and writing the XML
// are their bases'. The PDF is the one at the document's filePath. One
// marshaller and its document belong to one thread at a time.
#pragma once
#include <string>

#include "einvoice/cii_reader.h"
#include "einvoice/ubl_reader.h"

class TvxZUGFerdDocumentMashallerV2 : public TvxCEFACTMashaller {
 public:
  // The document becomes a ZUGFeRD one; PDF and XML attachments are saved
  // and the writer writes currencies.
  explicit TvxZUGFerdDocumentMashallerV2(TvxEINVOICEDocument* Document);

  // Path ends in ".pdf" and the first of the three invoice names that the
  // PDF embeds holds a CII invoice. Traces to DevLog (when given) whatever
  // Debug says; pauses as einvoice_pdf_detection_setting() says when a name
  // was found.
  static bool IsOwnDocumentType(const std::u16string& Path, TvxDevLog* DevLog);
  // The descriptor of this class for the format factory.
  static const TvxMarshallerClass& ClassInfo();

  // With SavePDFAttachm and an existing LookALikePath folder, the PDF's
  // embedded files other than the invoice are written there (new files,
  // names from the PDF kept inside the folder) and appended to the
  // document's attachments (type code "916", ReaderCreatedPath set); then
  // the files embedded in the XML as the CII reader saves them. True when
  // the last PDF file was added.
  bool ReadIncludedFiles(vx::XmlElement StartNode) override;
  // The skeleton of a CII invoice with the guideline of ZUGFeRD 2 (version
  // "2p0", profile "extended" unless the document gives them) or Factur-X
  // (for version "2p1": "1p0" under factur-x.eu); a new list the caller
  // frees.
  TStringList* GetMainDocumentText() override;
};

class TvxZUGFerdUBLXInvoiceMashallerV2 : public TvxUBLMashaller {
 public:
  // The document becomes a ZUGFeRD one; PDF and XML attachments are saved.
  explicit TvxZUGFerdUBLXInvoiceMashallerV2(TvxEINVOICEDocument* Document);

  // Path ends in ".pdf", the PDF embeds "xrechnung.xml" and its root is
  // Invoice or CreditNote. Traces and pauses as the CII variant.
  static bool IsOwnDocumentType(const std::u16string& Path, TvxDevLog* DevLog);
  // The descriptor of this class.
  static const TvxMarshallerClass& ClassInfo();

  // Null: no skeleton.
  TStringList* GetMainDocumentText() override;
};

namespace vx {

// The public values of the guideline identifier of the skeleton.
inline constexpr char16_t kEn16931Identifier[] = u"urn:cen.eu:en16931:2017";
inline constexpr char16_t kZugferdDomain[] = u"zugferd.de";
inline constexpr char16_t kFacturXDomain[] = u"factur-x.eu";

}  // namespace vx
