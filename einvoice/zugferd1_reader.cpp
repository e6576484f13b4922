// TvxZUGFerdDocumentMashaller: construction, detection, the root name,
// dates, header, parties, order, delivery, delivery note, payment data and
// banks.
#include <memory>

#include "einvoice/cii_read_util.h"
#include "einvoice/marshaller_trace.h"
#include "einvoice/model_lists.h"
#include "einvoice/xml_child_lookup.h"
#include "einvoice/xml_entry_walk.h"
#include "einvoice/xml_section_lookup.h"
#include "einvoice/zugferd1_marshaller.h"
#include "einvoice/zugferd1_util.h"
#include "foundation/vx_files.h"
#include "imaging/vx_xmp.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/last_error.h"
#include "platform/sysutils/number_convert.h"
#include "platform/text/text_convert.h"
#include "platform/text/trim.h"

namespace {

using vx::XmlElement;
using namespace vx::cii;

// The section has to become a string first, since two char16_t pointers cannot be added. The slash
// is put in here: "a:B" and "ram:ID" give "a:B/ram:ID".
std::u16string zf1_path(const char16_t* section, const char16_t* rest) {
  return std::u16string(section) + u"/" + rest;
}

// One piece of a date text read as an integer; false when it does not read
// (no number, an empty piece of a short text, beyond 32 bits).
bool zf1_date_piece(const std::u16string& content, size_t pos, size_t len, int32_t& value) {
  // substr throws for a start beyond the end, so a text too short for the piece yields an empty
  // one instead. "2014-03", seven units long, asked for the piece at 8 is refused this way.
  const std::u16string piece = pos < content.size() ? vx::trim_copy(content.substr(pos, len)) : std::u16string();
  int64_t number = 0;
  // The number is read in 64 bits and checked before the cast; otherwise 4294967297 would pass as
  // 1. When the piece is refused, value stays untouched.
  if (piece.empty() || !TryStrToInt64(piece, number) || number < INT32_MIN || number > INT32_MAX) return false;
  value = static_cast<int32_t>(number);
  return true;
}

// target := the element's trimmed text when it is not blank.
bool zf1_read_nonblank(XmlElement element, std::u16string& target) {
  // Blank text leaves target as it was, so a value the model already holds survives an empty
  // element. The return value tells callers whether anything was taken over.
  std::u16string text = trimmed_text(element);
  if (text.empty()) return false;
  target = std::move(text);
  return true;
}

// The five elements of a postal address, each when not blank.
void zf1_read_address(XmlElement address, TvxAddress& party) {
  const vx::XmlChildLookup lookup(address);
  zf1_read_nonblank(lookup.find(u"ram:PostcodeCode"), party.postcode);
  zf1_read_nonblank(lookup.find(u"ram:LineOne"), party.lineOne);
  zf1_read_nonblank(lookup.find(u"ram:LineTwo"), party.lineTwo);
  zf1_read_nonblank(lookup.find(u"ram:CityName"), party.city);
  zf1_read_nonblank(lookup.find(u"ram:CountryID"), party.countryId);
}

}  // namespace

TvxZUGFerdDocumentMashaller::TvxZUGFerdDocumentMashaller(TvxEINVOICEDocument* Document)
    : TvxEINVOICEMarshaller(Document) {
  // Constructing the marshaller already changes the document, before any read or write step runs.
  FDocument->documentType = ZUGFeRD;
  FDocument->xmlType = ZUGFeRD_v1;
}

const TvxMarshallerClass& TvxZUGFerdDocumentMashaller::ClassInfo() {
  // Built on the first call and shared afterwards, so the returned reference stays valid. The
  // lambda hands out an object made with new, which its receiver has to free.
  static const TvxMarshallerClass info{
      u"TvxZUGFerdDocumentMashaller", &TvxZUGFerdDocumentMashaller::IsOwnDocumentType,
      [](TvxEINVOICEDocument* Document) -> TvxEINVOICEMarshaller* { return new TvxZUGFerdDocumentMashaller(Document); }};
  return info;
}

bool TvxZUGFerdDocumentMashaller::IsOwnDocumentType(const std::u16string& Path, TvxDevLog* DevLog) {
  vx::einvoice_trace(DevLog, u"ZUGFeRD 1 tests its accountability");
  const bool own = same_text(TvxFiles::GetFileExtention(Path), u".pdf") &&
                   TvxXMPPartWriterPDF_GDP::ContainsFileName(Path, u"ZUGFeRD-invoice.xml");
  vx::einvoice_trace(DevLog,
                     std::u16string(u"Is path a pdf file which contains a ZUGFeRD xml : ") + (own ? u"-1" : u"0"));
  return own;
}

std::u16string TvxZUGFerdDocumentMashaller::GetMainNodeName() { return u"CrossIndustryDocument"; }

bool TvxZUGFerdDocumentMashaller::TestMainNodeName(const std::u16string& ANodeName) {
  return SameMainNodeName(ANodeName);
}

TDateTime TvxZUGFerdDocumentMashaller::ConvertDocumentStringToDateTime(const std::u16string& Content,
                                                                       const std::u16string& Format) {
  // This class supplies only the rule for a single piece: blanks around it are accepted, while an
  // empty, non-numeric or too large one counts as unreadable.
  return date_from_text(Content, Format, &zf1_date_piece);
}

bool TvxZUGFerdDocumentMashaller::ReadDate(XmlElement Element, TDateTime& Target) {
  if (!Element) return false;
  std::u16string format;
  Element.attribute(u"format", format);
  const std::u16string text = trimmed_text(Element);
  if (text.empty()) return false;
  // The conversion can raise, for instance for 20140231 with format 102. Target is assigned only
  // after it succeeds, so it keeps its old value then, as it does for blank text.
  Target = ConvertDocumentStringToDateTime(text, format);
  return true;
}

bool TvxZUGFerdDocumentMashaller::ReadDate(const std::u16string& Path, const std::u16string& Fallback,
                                          XmlElement StartNode, TDateTime& Target) {
  // An element found along Path decides alone: when its text is blank the result is false and
  // Fallback is not tried. Fallback serves documents that lack the Path element, and an empty
  // Fallback means there is no second try.
  if (const XmlElement element = first(Path, StartNode)) return ReadDate(element, Target);
  if (Fallback.empty()) return false;
  const std::u16string text = trimmed_text(first(Fallback, StartNode));
  if (text.empty()) return false;
  // The fallback text stands without a format attribute; the empty format selects the yyyy-mm-dd
  // reading, as in 2014-03-05.
  Target = ConvertDocumentStringToDateTime(text, u"");
  return true;
}

XmlElement TvxZUGFerdDocumentMashaller::ChildNamed(XmlElement Parent, const std::u16string& Name) const {
  // Name comes with the canonical prefix, while the document may declare another one for the same
  // namespace, so it is converted before the search.
  return Parent ? Parent.find_child(FNameSpConverter->Convert(Name)) : XmlElement();
}

bool TvxZUGFerdDocumentMashaller::ReadHeaderInformation(XmlElement StartNode) {
  // One lookup serves all header fields, so StartNode is not searched again for each. A field
  // missing from the first HeaderExchangedDocument is taken from a later one that has it.
  const vx::XmlSectionLookup header(u"HeaderExchangedDocument", StartNode);
  zf1_read_nonblank(header.find(u"ram:ID"), FDocument->documentId);
  zf1_read_nonblank(header.find(u"ram:Name"), FDocument->name);
  std::u16string type;
  if (zf1_read_nonblank(header.find(u"ram:TypeCode"), type)) {
    int64_t code = 0;
    // Text such as "380a" raises here, and so does 3000000000, which fits 64 bits but not 32. The
    // test stands before both assignments, so a bad code changes neither typeCodeRaw nor typeCode;
    // the ID and name read above stay in the model.
    if (!TryStrToInt64(type, code) || code < INT32_MIN || code > INT32_MAX)
      throw EConvertError("'" + vx::utf16_to_utf8(type) + "' is not a valid integer value");
    FDocument->typeCodeRaw = type;
    // 381, 384 and 389 give GO; every other integer, such as 380, gives RO. Without a type code,
    // or with a blank one, this block is skipped and both fields keep their values.
    FDocument->typeCode = (code == 381 || code == 384 || code == 389) ? u"GO" : u"RO";
  }
  // A plain ram:IssueDateTime (the writer's long form) reads too.
  if (const XmlElement date = header.find(u"ram:IssueDateTime/udt:DateTimeString"))
    ReadDate(date, FDocument->issueDate);
  else if (const std::u16string text = trimmed_text(header.find(u"ram:IssueDateTime")); !text.empty())
    FDocument->issueDate = ConvertDocumentStringToDateTime(text, u"");
  // Every sibling of the first note adds a line, an empty one when it has
  // no content.
  std::u16string notes;
  // The search passes over notes without a ram:Content, so the walk below starts at the first note
  // that has one, reached through the parent of the content found.
  const XmlElement first_content = header.find(u"ram:IncludedNote/ram:Content");
  if (first_content) {
    const XmlElement first_note = first_content.parent();
    for (XmlElement note = first_note; note; note = note.next_sibling()) {
      const XmlElement content = note == first_note ? first_content : ChildNamed(note, u"ram:Content");
      // The line break goes in front of each text, so contents "A", none and "B" build up a break,
      // A, two breaks and B; the trim after the loop removes the leading break and keeps the empty
      // line in the middle.
      notes += u"\r\n" + trimmed_text(content);
    }
  }
  // Assigned even when no note was found, so description is then emptied, unlike the ID and name,
  // which keep their values.
  FDocument->description = vx::trim_copy(notes);
  return true;
}

void TvxZUGFerdDocumentMashaller::ReadParty(const vx::XmlChildLookup& Party, TvxAddress& Address,
                                            std::u16string& EmailAddress, std::u16string& SalesTaxId,
                                            std::u16string& TaxId) {
  zf1_read_nonblank(Party.find(u"ram:Name"), Address.name);
  if (const XmlElement contact = Party.find(u"ram:DefinedTradeContact"))
    read_text(u"ram:EmailURIUniversalCommunication/ram:URIID", contact, EmailAddress);
  const XmlElement address = Party.find(u"ram:PostalTradeAddress");
  if (!address) return;
  zf1_read_address(address, Address);
  // The walk goes on through all later siblings without testing their names. What filters them is
  // the check below: an element without a ram:ID child, or whose ID has no schemeID, is passed
  // over.
  for (XmlElement registration = Party.find(u"ram:SpecifiedTaxRegistration"); registration;
       registration = registration.next_sibling()) {
    const XmlElement id = ChildNamed(registration, u"ram:ID");
    std::u16string scheme;
    if (!id || !id.attribute(u"schemeID", scheme)) continue;
    // Each match overwrites the one before, so of two VA registrations the last one counts, even
    // if its ID is blank. Other schemes are ignored.
    if (same_text(scheme, u"VA"))
      SalesTaxId = trimmed_text(id);
    else if (same_text(scheme, u"FC"))
      TaxId = trimmed_text(id);
  }
}

bool TvxZUGFerdDocumentMashaller::ReadSellerInformation(XmlElement StartNode) {
  const XmlElement element = first(zf1_path(vx::zf1::kAgreement, u"ram:SellerTradeParty"), StartNode);
  if (!element) return true;
  const vx::XmlChildLookup party(element);
  TvxEINVOICESeller& seller = *FDocument->seller;
  zf1_read_nonblank(party.find(u"ram:ID"), seller.id);
  // The global identifier is the seller's routing reference here.
  const XmlElement global = party.find(u"ram:GlobalID");
  if (const std::u16string text = trimmed_text(global); !text.empty()) {
    seller.buyerRef = text;
    std::u16string scheme;
    if (global.attribute(u"schemeID", scheme)) seller.schemeID = vx::trim_copy(scheme);
  }
  // The sales tax number (scheme VA) goes before the tax number (scheme FC). Both are plain string
  // references, so swapped arguments would compile unnoticed, and WritePartyDetails takes the two
  // in the opposite order.
  ReadParty(party, seller, seller.emailAddress, seller.salesTaxId, seller.taxId);
  return true;
}

bool TvxZUGFerdDocumentMashaller::ReadBuyerInformation(XmlElement StartNode) {
  const XmlElement element = first(zf1_path(vx::zf1::kAgreement, u"ram:BuyerTradeParty"), StartNode);
  if (!element) return true;
  const vx::XmlChildLookup party(element);
  TvxEINVOICEBuyer& buyer = *FDocument->buyer;
  zf1_read_nonblank(party.find(u"ram:ID"), buyer.id);
  // A ram:GlobalID of the buyer is not read; only the seller step uses that element.
  ReadParty(party, buyer, buyer.emailAddress, buyer.salesTaxId, buyer.taxId);
  return true;
}

bool TvxZUGFerdDocumentMashaller::ReadOrderInformations(XmlElement StartNode) {
  for (XmlElement reference = first(zf1_path(vx::zf1::kAgreement, u"ram:BuyerOrderReferencedDocument"), StartNode);
       reference; reference = vx::next_named(reference, u"ram:BuyerOrderReferencedDocument")) {
    // The try stands inside the loop, so one order that raises is dropped and the following ones
    // are still read. A missing date does not raise: the result of ReadDate is ignored and the
    // order is kept.
    try {
      auto order = std::make_unique<TvxEINVOICEOrder>();
      read_text(u"ram:ID", reference, order->id);
      ReadDate(u"ram:IssueDateTime/udt:DateTimeString", u"ram:IssueDateTime", reference, order->issueDate);
      // The key is copied out first because the order of argument evaluation is unspecified:
      // order->id in the same call as std::move(order) could be read through an emptied pointer.
      const std::u16string key = order->id;
      vx::append_entry(FDocument->orders, key, std::move(order));
    } catch (...) {
      vx::record_current_exception("ReadOrderInformations");
      // an order that does not read is left out
    }
  }
  return true;
}

bool TvxZUGFerdDocumentMashaller::ReadTermsInformations(XmlElement /*StartNode*/) { return false; }

bool TvxZUGFerdDocumentMashaller::ReadDeliveryInformations(XmlElement StartNode) {
  const XmlElement delivery = first(vx::zf1::kDelivery, StartNode);
  if (!delivery) return true;
  try {
    // A delivery section without a date still adds an entry; only a date that raises keeps it out.
    // Just the first section found is read, so one call adds at most one delivery.
    auto entry = std::make_unique<TvxEINVOICEDelivery>();
    ReadDate(u"ram:ActualDeliverySupplyChainEvent/ram:OccurrenceDateTime/udt:DateTimeString", u"ram:IssueDateTime",
             delivery, entry->issueDate);
    vx::append_counted(FDocument->deliveries, std::move(entry));
  } catch (...) {
    vx::record_current_exception("ReadDeliveryInformations");
    // a delivery whose date does not read is left out
  }
  return true;
}

bool TvxZUGFerdDocumentMashaller::ReadDeliveryNoteInformations(XmlElement StartNode) {
  // There is no loop, so only the first note ID found is taken. An ID element with blank text
  // still adds a delivery note.
  if (const XmlElement id = first(zf1_path(vx::zf1::kDelivery, u"ram:DeliveryNoteReferencedDocument/ram:ID"), StartNode))
    FDocument->addDeliveryNote(trimmed_text(id), 0);
  return true;
}

bool TvxZUGFerdDocumentMashaller::ReadPaymentInformations(XmlElement StartNode) {
  if (const XmlElement settlement = first(vx::zf1::kSettlement, StartNode)) {
    const vx::XmlChildLookup lookup(settlement);
    // Blank text keeps what the payment data already holds, for the reference as for the currency.
    zf1_read_nonblank(lookup.find(u"ram:PaymentReference"), FDocument->payment->paymentReference);
    zf1_read_nonblank(lookup.find(u"ram:InvoiceCurrencyCode"), FDocument->payment->invoiceCurrencyCode);
  }
  return true;
}

bool TvxZUGFerdDocumentMashaller::ReadBankInformations(XmlElement StartNode) {
  if (!FDocument->seller) return false;
  // Unlike zf1_read_nonblank, a present but blank element empties the target here; only an absent
  // one leaves it alone.
  const auto assign = [](XmlElement element, std::u16string& target) {
    if (element) target = trimmed_text(element);
  };
  // Here the try encloses the whole loop, unlike in the order step: the first entry that raises
  // ends the walk. Banks added before it stay in the list, the failing one and those after it are
  // missing.
  try {
    for (XmlElement means = first(zf1_path(vx::zf1::kSettlement, u"ram:SpecifiedTradeSettlementPaymentMeans"), StartNode);
         means; means = vx::next_named(means, u"ram:SpecifiedTradeSettlementPaymentMeans")) {
      auto bank = std::make_unique<TvxEINVOICESellerBank>();
      const vx::XmlChildLookup entry(means);
      if (const XmlElement account = entry.find(u"ram:PayeePartyCreditorFinancialAccount")) {
        const vx::XmlChildLookup lookup(account);
        assign(lookup.find(u"ram:IBANID"), bank->ibanID);
        assign(lookup.find(u"ram:ProprietaryID"), bank->proprietaryID);
      }
      if (const XmlElement institution = entry.find(u"ram:PayeeSpecifiedCreditorFinancialInstitution")) {
        const vx::XmlChildLookup lookup(institution);
        assign(lookup.find(u"ram:BICID"), bank->bicID);
        assign(lookup.find(u"ram:GermanBankleitzahlID"), bank->germanBankleitzahlID);
        assign(lookup.find(u"ram:Name"), bank->name);
      }
      // The bank joins the list only once all its fields are read, so a half-read one never gets
      // in; its unique_ptr frees it instead. Payment means without account and institution still
      // add a bank, with its fields as constructed.
      vx::append_counted(FDocument->seller->bankDatas, std::move(bank));
    }
  } catch (...) {
    vx::record_current_exception("ReadBankInformations");
    return false;
  }
  return true;
}
