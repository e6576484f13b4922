// TvxEINVOICEDocumentProxy: construction, destruction, the ownership of the
// current document, the loads with their XML and PDF steps and the
// standard labels.
#include <typeinfo>

#include "einvoice/cii_read_util.h"
#include "einvoice/cii_reader.h"
#include "einvoice/fatturapa_marshaller.h"
#include "einvoice/marshaller_factory.h"
#include "einvoice/marshaller_trace.h"
#include "einvoice/pdf_invoice_detect.h"
#include "einvoice/pdf_invoice_marshaller.h"
#include "einvoice/proxy.h"
#include "einvoice/ubl_reader.h"
#include "einvoice/xml_load.h"
#include "einvoice/zugferd1_marshaller.h"
#include "foundation/vx_files.h"
#include "imaging/vx_xmp.h"
#include "platform/rtl/exception.h"
#include "platform/text/text_convert.h"
#include "platform/text/trim.h"
#include "runtime/vx_dev_log.h"

namespace {

// The embedded invoice names of the PDF step, in the order they are asked.
constexpr const char16_t* kProxyEmbeddedNames[] = {u"ZUGFeRD-invoice.xml", u"factur-x.xml", u"xrechnung.xml"};

// The low 32 bits of the document's address as a signed decimal number; 0
// for none.
std::u16string proxy_address_text(const TvxEINVOICEDocument* document) {
  const auto low = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(document));
  return vx::utf8_to_utf16(std::to_string(static_cast<int32_t>(low)));
}

// The file-name part of a path.
std::u16string proxy_file_name(const std::u16string& path) {
  const size_t slash = path.find_last_of(u"/\\");
  return slash == std::u16string::npos ? path : path.substr(slash + 1);
}

// The four labels a reader class gives its document before it reads; null
// leaves a field as it is.
struct ProxyLabels {
  const char16_t* standard;
  const char16_t* version;
  const char16_t* level;
  const char16_t* description;
};

// The labels of the readers of invoices embedded in PDFs, by the name of
// the embedded file (trimmed, case ignored); none for another name.
const ProxyLabels* proxy_embedded_labels(const std::u16string& file_name) {
  static constexpr ProxyLabels facturx{u"2p3", u"2p3", nullptr, u"ZUGFeRD File Standard 2p3"};
  static constexpr ProxyLabels zugferd{u"2p0", u"2p0", nullptr, u"ZUGFeRD File Standard 2p0"};
  static constexpr ProxyLabels xrechnung{u"XInvoice 3p0", u"3p0", u"EN16931", u"XInvoice 3p0"};
  const std::u16string name(vx::trim_view(file_name));
  if (vx::cii::same_text(name, u"factur-x.xml")) return &facturx;
  if (vx::cii::same_text(name, u"ZUGFeRD-invoice.xml")) return &zugferd;
  if (vx::cii::same_text(name, u"xrechnung.xml")) return &xrechnung;
  return nullptr;
}

}  // namespace

TvxEINVOICEDocumentProxy::TvxEINVOICEDocumentProxy() : FDevLog(std::make_unique<TvxDevLog>()) {
  Trace(u"============== SERVER CREATE =================");
}

TvxEINVOICEDocumentProxy::~TvxEINVOICEDocumentProxy() {
  Trace(u"Try to destroy the TvxInvoiceComObject: " + std::u16string(FOwnObject ? u"-1" : u"0"));
  if (FOwnObject) FreeDocument();
  Trace(u"============= SERVER DESTROY =================");
}

void TvxEINVOICEDocumentProxy::Trace(const std::u16string& Text) { vx::einvoice_trace(FDevLog.get(), Text); }

TvxEINVOICEDocument* TvxEINVOICEDocumentProxy::LiveDocument() const {
  return FDocument != nullptr && !FDocumentAlive.expired() ? FDocument : nullptr;
}

void TvxEINVOICEDocumentProxy::Refer(TvxEINVOICEDocument* Value) {
  FDocument = Value;
  FDocumentAlive = Value != nullptr ? Value->liveness_token() : std::weak_ptr<char>();
}

void TvxEINVOICEDocumentProxy::FreeDocument() {
  // Owned here from this point: freed also when another proxy refers to it
  // (its token then tells that one it is gone).
  std::unique_ptr<TvxEINVOICEDocument> freed(LiveDocument());
  Refer(nullptr);
}

void TvxEINVOICEDocumentProxy::SetDocument(TvxEINVOICEDocument* Value) { Refer(Value); }

int32_t TvxEINVOICEDocumentProxy::LoadFromFile(const std::u16string& Path) { return LoadFromFile(Path, false); }

int32_t TvxEINVOICEDocumentProxy::LoadFromPDF(const std::u16string& Path) { return LoadFromFile(Path, false); }

int32_t TvxEINVOICEDocumentProxy::LoadFromFile(const std::u16string& Path, bool /*IsXInvoiceReader*/) {
  FDebug = false;
  Trace(u"Address of fDocument (1a) " + proxy_address_text(LiveDocument()));
  if (FIsDocumentCreated) {
    Trace(u"Try to free the TvxEInvoiceDocument object (2)");
    FreeDocument();
    FIsDocumentCreated = false;
    Trace(u"The document is free");
  }
  Refer(std::make_unique<TvxEINVOICEDocument>().release());
  FIsDocumentCreated = true;
  int32_t status = 0;
  // The detection and the XML step parse the file once.
  const vx::EInvoiceXmlLoadScope one_parse;
  try {
    Trace(u"Address of fDocument (1b) " + proxy_address_text(FDocument));
    Trace(u"TvxInvoiceDocument created");
    if (!TvxFiles::FileExists(Path)) {
      Trace(u"File not found");
      return 1;
    }
    // Freed on every way out; it never frees the document.
    const std::unique_ptr<TvxEINVOICEMarshaller> reader =
        TvxEINVOICE_MashallerFactory::GetInstanceByPath(Path, FDocument, true, FDevLog.get());
    if (!reader) {
      Trace(u"No Marshaller found system exit = true");
      return 2;
    }
    Trace(u"Marshaller loaded for main type " + reader->GetMainNodeName());
    if (FDocument->documentType != ZUGFeRD) {
      Trace(u"Load document about xml handler");
      status = ReadXMLFile(Path, *reader);
      Trace(u"XML Document was transferd to TvxDocument");
    } else {
      Trace(u"Load document about pdf handler");
      status = ReadEmbeddedXML(Path, *reader);
      Trace(u"Xml from pdf was readed and XML Document was transferd to TvxDocument");
    }
    // The reader's document is the one created above: it stays current.
    Trace(status != 0 ? u"Exit with errors" : u"Parcing complete.");
  } catch (const Exception& e) {
    Trace(u"Error : " + e.Message());
    status = 5;
  }
  return status;
}

int32_t TvxEINVOICEDocumentProxy::ReadXMLFile(const std::u16string& Path, TvxEINVOICEMarshaller& Marshaller) {
  try {
    vx::XmlDocument xml;
    std::string error;
    if (!vx::load_einvoice_xml_file(xml, Path, error)) return 4;
    SetStandardLabels(proxy_file_name(Path), Marshaller);
    return Marshaller.XmlToDocument(xml);
  } catch (const Exception&) {
    return 4;  // the load of the XML failed; the reader itself raises nothing
  }
}

int32_t TvxEINVOICEDocumentProxy::ReadEmbeddedXML(const std::u16string& Path, TvxEINVOICEMarshaller& Marshaller) {
  try {
    const char16_t* embedded = nullptr;
    for (const char16_t* name : kProxyEmbeddedNames) {
      if (TvxXMPPartWriterPDF_GDP::ContainsFileName(Path, name)) {
        embedded = name;
        break;
      }
    }
    // Nothing to read (the file changed since its detection): no reader
    // recognises it, rather than an empty document read successfully.
    if (embedded == nullptr) return 2;
    const std::u16string extracted = vx::new_extracted_invoice_path();
    vx::create_extracted_invoice_file(extracted);
    if (!TvxXMPPartWriterPDF_GDP::DrevaEmbededFileByNameWithWriter(Path, embedded, extracted)) return 2;
    Trace(u"ZUGFeRD file sucessfull writen");
    vx::XmlDocument xml;
    std::string error;
    if (!vx::load_einvoice_xml_file(xml, extracted, error)) {
      Trace(u"Error : " + vx::utf8_to_utf16(error));
      return 4;
    }
    SetStandardLabels(embedded, Marshaller);
    return Marshaller.XmlToDocument(xml);
  } catch (const Exception& e) {
    Trace(u"Error : " + e.Message());
    return 4;
  }
}

void TvxEINVOICEDocumentProxy::SetStandardLabels(const std::u16string& FileName, TvxEINVOICEMarshaller& Marshaller) {
  static constexpr ProxyLabels zugferd1{u"1p0", u"1p0", nullptr, nullptr};
  static constexpr ProxyLabels xinvoice{u"3p0", u"3p0", u"EN16931", nullptr};
  static constexpr ProxyLabels fatturapa{u"1p22", u"1p22", nullptr, u"FatturaPA"};
  // By the exact class: a reader derived from another gets its own row.
  const std::type_info& reader = typeid(Marshaller);
  const ProxyLabels* labels = nullptr;
  if (reader == typeid(TvxZUGFerdDocumentMashaller))
    labels = &zugferd1;
  else if (reader == typeid(TvxZUGFerdDocumentMashallerV2) || reader == typeid(TvxZUGFerdUBLXInvoiceMashallerV2))
    labels = proxy_embedded_labels(FileName);
  else if (reader == typeid(TvxCEFACTMashaller) || reader == typeid(TvxUBLMashaller))
    labels = &xinvoice;
  else if (reader == typeid(TvxFatturaPADocumentMarshaller))
    labels = &fatturapa;
  if (labels == nullptr) return;
  TvxEINVOICEDocument* document = Marshaller.Document();
  if (labels->standard != nullptr) document->standard = labels->standard;
  if (labels->version != nullptr) document->version = labels->version;
  if (labels->level != nullptr) document->level = labels->level;
  if (labels->description != nullptr) document->description = labels->description;
}
