/*
 * Drives the reading of an e-invoice XML tree into the document at FDocument, leaving the
 * format-specific work to virtual steps. Both XmlToDocument overloads prepare the root element
 * (namespace, scheme names) and hand it to ReadSteps, which runs the steps in a fixed order and
 * ends with corrections that need the values already read. An exception in the pipeline reaches
 * the caller as a result code. RunWriteSteps is the counterpart for writing.
 */
#include "einvoice/marshaller.h"

#include <algorithm>

#include "einvoice/marshaller_trace.h"
#include "einvoice/xml_document_helper.h"
#include "einvoice/xml_load.h"
#include "einvoice/xml_lookup_cache.h"
#include "foundation/case_copy.h"
#include "foundation/vx_files.h"
#include "platform/rtl/last_error.h"
#include "platform/classes/string_list.h"
#include "platform/rtl/exception.h"
#include "platform/text/text_convert.h"

TvxEINVOICEMarshaller::TvxEINVOICEMarshaller(TvxEINVOICEDocument* Document)
    : FDocument(Document), FNameSpConverter(std::make_unique<TvxEInvoiceNameSpaceConverter>(u"")) {}

TvxEINVOICEMarshaller::~TvxEINVOICEMarshaller() = default;

// A view: the fixed trace lines of the pipelines make no string while the
// trace is off.
void TvxEINVOICEMarshaller::Trace(std::u16string_view text) {
  if (FDebug) vx::einvoice_trace(FDevLog, std::u16string(text));
}

// The member pointers name virtual methods, so each call lands in the format class. The bool a
// step returns does not end the run; an exception does, and then the trace line of that step is
// missing.
void TvxEINVOICEMarshaller::RunWriteSteps(vx::XmlElement root, std::initializer_list<WriteStep> steps) {
  for (const WriteStep& step : steps) {
    (this->*step.write)(root);
    Trace(step.trace);
  }
}

int32_t TvxEINVOICEMarshaller::XmlToDocument(vx::XmlDocument& XmlDocument) {
  try {
    Trace(u"start TvxEINVOICEMarshaller.XmlToDocument");
    vx::XmlElement root(XmlDocument.document_element());
    if (!root) throw Exception("the XML document has no document element");
    if (FSchemeAdapter.size() >= 2) TXMLDocumentHelper::SchemeNameChanged(root, FSchemeAdapter);
    FNameSpConverter->ReadNamespace(root);
    if (FDebug) Trace(u"baseNode : " + root.name());
    // Tested before the first read step, so result 4 leaves FDocument as it was, though the scheme
    // names in the XML may already have been changed.
    if (!TestMainNodeName(root.local_name())) return 4;
    ReadSteps(root, false);
    return 0;
  } catch (...) {
    // Nothing is rolled back: what earlier steps stored in the document stays there with result 5.
    vx::record_current_exception("XmlToDocument");
    return 5;
  }
}

int32_t TvxEINVOICEMarshaller::XmlToDocument(const std::u16string& Path, vx::XmlDocument& XmlDocument,
                                             TStringList* /*AttachmPathes*/) {
  if (!TvxFiles::FileExists(Path)) return 1;
  try {
    std::string error;
    // The load error text becomes an exception, so a file that does not load is recorded below and
    // gives 5, not 1.
    if (!vx::load_einvoice_xml_file(XmlDocument, Path, error)) throw Exception(error);
    // Serializes the whole tree, hence the FDebug test before the text is built.
    if (FDebug) Trace(vx::utf8_to_utf16(XmlDocument.save_utf8()));
    vx::XmlElement root(XmlDocument.document_element());
    if (!root) throw Exception("the XML document has no document element");
    FNameSpConverter->ReadNamespace(root);
    if (FSchemeAdapter.size() >= 2) TXMLDocumentHelper::SchemeNameChanged(root, FSchemeAdapter);
    Trace(u"baseNode : " + root.name());
    ReadSteps(root, true);
    return 0;
  } catch (...) {
    vx::record_current_exception("XmlToDocument");
    return 5;
  }
}

void TvxEINVOICEMarshaller::ReadSteps(vx::XmlElement root, bool FromFile) {
  vx::XmlLookupCache lookups;
  FReadLookups = &lookups;
  // Clears FReadLookups on every way out, including an exception from a step; otherwise the member
  // would point to the destroyed local cache.
  struct Reset {
    vx::XmlLookupCache*& lookups;
    ~Reset() { lookups = nullptr; }
  } reset{FReadLookups};
  ReadHeaderInformation(root);
  Trace(u"Header readed...");
  ReadSellerInformation(root);
  Trace(u"Seller readed...");
  ReadBuyerInformation(root);
  Trace(u"Buyer readed...");
  ReadOrderInformations(root);
  Trace(u"Orders readed...");
  ReadTermsInformations(root);
  Trace(u"Terms of delivery readed...");
  ReadDeliveryInformations(root);
  Trace(u"Deliveries readed...");
  ReadDeliveryNoteInformations(root);
  Trace(u"Delivery Notes readed...");
  ReadPaymentInformations(root);
  Trace(u"Payments readed...");
  ReadBankInformations(root);
  Trace(FromFile ? u"Bank informations readed..." : u"Bank information readed...");
  ReadTaxInformations(root);
  Trace(FromFile ? u"Tax readed..." : u"Taxes readed...");
  ReadMonetaryInformations(root);
  Trace(u"Monetary information readed...");
  ReadLineInformations(root);
  Trace(u"Lines readed...");
  ReadIncludedFiles(root);
  Trace(u"Read included attachements...");
  // Judges the signs of the totals as the steps left them, before testMonetaryPlausibility works
  // on the document.
  CorrectTypeCode();
  FDocument->testMonetaryPlausibility();
}

bool TvxEINVOICEMarshaller::CorrectTypeCode() {
  std::u16string code = FDocument->typeCode;
  if (FDocument->isOrderBased()) std::replace(code.begin(), code.end(), u'O', u'M');
  const TvxEINVOICEMonetarySummation* sums = FDocument->monetarySum.get();
  // One negative amount is enough: a grandTotalAmount of -119 turns each R into G, while totals of
  // zero change nothing.
  if (sums != nullptr && (sums->grandTotalAmount < 0 || sums->taxBasisTotalAmount < 0))
    std::replace(code.begin(), code.end(), u'R', u'G');
  const bool changed = code != FDocument->typeCode;
  FDocument->typeCode = code;
  return changed;
}

namespace {
// "a:b" gives "b", a name without a colon comes back whole, and "a:b:c" gives "b:c".
std::u16string after_first_colon(const std::u16string& name) {
  const size_t colon = name.find(u':');
  return colon == std::u16string::npos ? name : name.substr(colon + 1);
}
}  // namespace

bool TvxEINVOICEMarshaller::SameMainNodeName(const std::u16string& ANodeName) {
  return LowerCaseCopy(after_first_colon(GetMainNodeName())) == LowerCaseCopy(after_first_colon(ANodeName));
}
