// TvxEINVOICE_MashallerFactory: the detection order with the settings of
// each row, and the marshaller of a requested type.
#include "einvoice/marshaller_factory.h"

#include "einvoice/cii_reader.h"
#include "einvoice/fatturapa_marshaller.h"
#include "einvoice/marshaller_trace.h"
#include "einvoice/pdf_invoice_marshaller.h"
#include "einvoice/ubl_reader.h"
#include "einvoice/xml_load.h"
#include "einvoice/zugferd1_marshaller.h"
#include "runtime/vx_velmo.h"

namespace {

// Only the factory's own lines depend on debug; the detection tests receive the log directly and
// can write to it with debug off.
void factory_trace(bool debug, TvxDevLog* log, const char16_t* text) {
  if (debug) vx::einvoice_trace(log, text);
}

// What the factory sets on a marshaller of a row besides Debug and DevLog.
enum FactorySettings : unsigned {
  // Each value is a separate bit, so a row combines its settings with | and GetInstanceByPath
  // tests them one by one with &.
  kSetFilePath = 1,      // the document's filePath := the file tested
  kSetTempFolder = 2,    // LookALikePath := the installation's temporary folder
  kSetLookALike = 4,     // SaveLookALike := true
  kSetXRechnung = 8,     // the document's documentType := XRechnung
};

// info is a function, called only when the detection loop reaches the row; trace is logged once
// the row has matched and its settings are applied.
struct FactoryRow {
  const TvxMarshallerClass& (*info)();
  unsigned settings;
  const char16_t* trace;
};

// The tests in the order they are asked.
constexpr FactoryRow kFactoryRows[] = {
    {&TvxZUGFerdDocumentMashallerV2::ClassInfo, kSetFilePath | kSetTempFolder, u"Load ZUGFeRD 2.0 Mashaller !!!"},
    {&TvxZUGFerdDocumentMashaller::ClassInfo, kSetFilePath, u"Load ZUGFeRD 1.0 Mashaller !!!"},
    {&TvxFatturaPADocumentMarshaller::ClassInfo, 0, u"Load FatturaPA Mashaller !!!"},
    {&TvxUBLMashaller::ClassInfo, kSetXRechnung | kSetLookALike | kSetTempFolder, u"Load XRechnung UBL Mashaller !!!"},
    {&TvxCEFACTMashaller::ClassInfo, kSetLookALike | kSetTempFolder | kSetXRechnung,
     u"Load XRechnung CEFACT Mashaller !!!"},
};

// Takes ownership of made at once, so it is freed if a setter throws. made must not be null, as it
// is used without a test.
std::unique_ptr<TvxEINVOICEMarshaller> factory_with_log(TvxEINVOICEMarshaller* made, bool debug, TvxDevLog* log) {
  std::unique_ptr<TvxEINVOICEMarshaller> marshaller(made);
  marshaller->SetDebug(debug);
  marshaller->SetDevLog(log);
  return marshaller;
}

}  // namespace

// The first row whose test accepts the file wins, so the order of kFactoryRows decides when
// several would accept it. The caller owns the returned marshaller, which keeps a plain pointer to
// EINVOICEDocument; the document must therefore outlive it. Without a match the result is null and
// the factory has set nothing on the document.
std::unique_ptr<TvxEINVOICEMarshaller> TvxEINVOICE_MashallerFactory::GetInstanceByPath(
    const std::u16string& FilePath, TvxEINVOICEDocument* EINVOICEDocument, bool Debug, TvxDevLog* DevLog) {
  // The tests of the XML formats parse the file once.
  const vx::EInvoiceXmlLoadScope one_parse;
  factory_trace(Debug, DevLog, u"Start GetInstanceByPath");
  for (const FactoryRow& row : kFactoryRows) {
    const TvxMarshallerClass& info = row.info();
    if (!info.IsOwnDocumentType(FilePath, DevLog)) continue;
    std::unique_ptr<TvxEINVOICEMarshaller> marshaller = factory_with_log(info.Create(EINVOICEDocument), Debug, DevLog);
    // Two of the settings change the document, not the marshaller, so EINVOICEDocument must not be
    // null for rows that carry them. A UBL match, for example, sets documentType but leaves
    // filePath alone.
    if (row.settings & kSetFilePath) EINVOICEDocument->filePath = FilePath;
    if (row.settings & kSetTempFolder) marshaller->SetLookALikePath(TvxVelmo::GetTempPath(true, false));
    if (row.settings & kSetLookALike) marshaller->SetSaveLookALike(true);
    if (row.settings & kSetXRechnung) EINVOICEDocument->documentType = XRechnung;
    factory_trace(Debug, DevLog, row.trace);
    return marshaller;
  }
  factory_trace(Debug, DevLog, u"No mashaller found !!!");
  return nullptr;
}

// Chooses by type alone and applies no row settings: filePath, documentType, LookALikePath and
// SaveLookALike keep their values, and a caller that needs them must set them. ZUGFeRD gives the
// class that the table traces as 1.0, and XRechnung gives the CEFACT class, not the UBL one.
std::unique_ptr<TvxEINVOICEMarshaller> TvxEINVOICE_MashallerFactory::GetInstance(TvxEINVOICEDocument* EINVOICEDocument,
                                                                                 TvxEInvoiceType invoiceType,
                                                                                 bool Debug, TvxDevLog* DevLog) {
  switch (invoiceType) {
    case ZUGFeRD:
      return factory_with_log(new TvxZUGFerdDocumentMashaller(EINVOICEDocument), Debug, DevLog);
    case FatturaPA:
      return factory_with_log(new TvxFatturaPADocumentMarshaller(EINVOICEDocument), Debug, DevLog);
    case XRechnung:
      return factory_with_log(new TvxCEFACTMashaller(EINVOICEDocument), Debug, DevLog);
    // Has no marshaller of its own, so the caller gets null, as for a value outside the listed
    // cases.
    case WithLookALike:
      break;
  }
  return nullptr;
}
