/*
 * Reads a cross-industry invoice in XML into the TvxEINVOICEDocument the reader was built for.
 * IsOwnDocumentType tells from extension and root element whether a file fits, and ClassInfo
 * offers that test together with a factory. The Read methods get a start node, look up fixed paths
 * below it and write to the shared FDocument, whose seller, buyer and payment parts must exist. An
 * absent or blank element mostly leaves the earlier value in place. Dates pass from ReadDate
 * through ConvertDocumentStringToDateTime to date_from_text, which raises for impossible dates;
 * the order, terms and delivery readers record that and go on, while the header, delivery-note and
 * payment readers let it out.
 */
#include "einvoice/cii_reader.h"

#include <memory>

#include "einvoice/cii_read_util.h"
#include "einvoice/marshaller_trace.h"
#include "einvoice/model_lists.h"
#include "einvoice/xml_load.h"
#include "foundation/case_copy.h"
#include "foundation/vx_conversion.h"
#include "platform/rtl/last_error.h"
#include "platform/rtl/exception.h"
#include "platform/sysutils/number_convert.h"
#include "platform/text/text_convert.h"
#include "platform/text/trim.h"

namespace {

using vx::XmlElement;
using namespace vx::cii;

// The five elements of a postal address, each when not blank.
void read_address(XmlElement address, TvxAddress& party) {
  // read_text writes only non-blank text, so a field whose element is absent or blank keeps what
  // it held before.
  read_text(u"ram:PostcodeCode", address, party.postcode);
  read_text(u"ram:LineOne", address, party.lineOne);
  read_text(u"ram:LineTwo", address, party.lineTwo);
  read_text(u"ram:CityName", address, party.city);
  read_text(u"ram:CountryID", address, party.countryId);
}

// Only text is folded; lower_part has to be passed in lower case already, or it is not found.
bool contains_folded(const std::u16string& text, const std::u16string& lower_part) {
  return LowerCaseCopy(text).find(lower_part) != std::u16string::npos;
}

// A date part: trimmed, a decimal integer; false when it does not read.
bool date_part(const std::u16string& content, size_t pos, size_t len, int32_t& value) {
  // substr raises when pos lies beyond the end, so a short text has to be turned away first. A len
  // that reaches past the end is merely cut.
  if (pos >= content.size()) return false;
  const std::u16string part = vx::trim_copy(std::u16string_view(content).substr(pos, len));
  if (part.empty()) return false;
  // Digits only: signs and separators make the piece fail before the conversion. In "2024-1-5" the
  // month piece at 5 is "1-", so the whole date counts as unreadable.
  for (char16_t c : part)
    if (c < u'0' || c > u'9') return false;
  int64_t v = 0;
  // The upper bound keeps the cast to 32 bits in range whatever len a caller passes; pieces of
  // four digits cannot reach it.
  if (!TryStrToInt64(part, v) || v > 99999) return false;
  value = static_cast<int32_t>(v);
  return true;
}

// The first child element of element whose local name is local_name (case
// ignored).
XmlElement child_by_local(XmlElement element, const std::u16string& local_name) {
  // Looks at direct children only and compares without the namespace prefix, so it finds elements
  // whose prefix differs from the one used in the paths. No match gives an empty XmlElement, which
  // tests as false.
  for (XmlElement child = element.first_child(); child; child = child.next_sibling())
    if (is_named(child, local_name)) return child;
  return XmlElement();
}

}  // namespace

TDateTime vx::cii::date_from_text(const std::u16string& Content, const std::u16string& Format,
                                  DatePieceReader read_piece) {
  const std::u16string content = vx::trim_copy(Content);
  // The format decides where the pieces are: "20240315" is cut at 0, 4 and 6, "2024-03-15" at 0, 5
  // and 8. The characters between the pieces are not looked at, and anything after the day is
  // ignored.
  const bool compact = same_text(Format, u"102");
  int32_t year = 0, month = 0, day = 0;
  // The first piece that fails ends the reading. "20240315" without the format "102" gives month
  // "31" from position 5 and then fails, as position 8 is past its end, so the result is 1 January
  // 1899.
  const bool read = read_piece(content, 0, 4, year) && read_piece(content, compact ? 4 : 5, 2, month) &&
                    read_piece(content, compact ? 6 : 8, 2, day);
  if (!read) return EncodeDate(1899, 1, 1);
  if (year == 0) year = 1899;
  if (month == 0) month = 1;
  if (day == 0) day = 1;
  TDateTime result = 0;
  // Only pieces that read but form no calendar date get here, such as 30 February; callers must be
  // ready for the exception.
  if (!TryEncodeDate(year, month, day, result)) throw EConvertError("invalid date: " + vx::utf16_to_utf8(content));
  return result;
}

// Building the reader already changes the document: its type and XML type are set before anything
// has been read.
TvxCEFACTMashaller::TvxCEFACTMashaller(TvxEINVOICEDocument* Document) : TvxEINVOICEMarshaller(Document) {
  FSchemeAdapter = TSchemeNameAdapterHandler::GenerateCEFACT2Adapter();
  FDocument->documentType = XRechnung;
  FDocument->xmlType = CEFACT;
  FSaveXMLAttachm = true;
  FUseCurrency = false;
}

// The entry is a local static, built on the first call, so the returned reference stays valid. Its
// factory hands out a raw pointer from new, which the caller has to take over.
const TvxMarshallerClass& TvxCEFACTMashaller::ClassInfo() {
  static const TvxMarshallerClass info{
      u"TvxCEFACTMashaller", &TvxCEFACTMashaller::IsOwnDocumentType,
      [](TvxEINVOICEDocument* Document) -> TvxEINVOICEMarshaller* { return new TvxCEFACTMashaller(Document); }};
  return info;
}

bool TvxCEFACTMashaller::IsOwnDocumentType(const std::u16string& Path, TvxDevLog* DevLog) {
  vx::einvoice_trace(DevLog, u"CEFACT tests its accountability");
  const size_t dot = Path.rfind(u'.');
  // Checks the extension from the last dot on, ignoring case, so that other files are turned down
  // without being opened; "a.XML" passes, a path without a dot does not.
  if (dot == std::u16string::npos || !same_text(Path.substr(dot), u".xml")) return false;
  vx::einvoice_trace(DevLog, u"xmldoument created");
  std::u16string root;
  std::string error;
  // A file whose root cannot be determined is simply not ours: the error text is dropped and
  // nothing is raised.
  if (!vx::einvoice_xml_file_root(Path, root, error)) {
    vx::einvoice_trace(DevLog, u"wrong documentformat");
    return false;
  }
  vx::einvoice_trace(DevLog, u"file loaded");
  if (root.empty()) {
    vx::einvoice_trace(DevLog, u"TvxCEFACTMashaller IsOwnDocumentType ends false");
    return false;
  }
  vx::einvoice_trace(DevLog, u"BaseNode readed");
  // The comparison is against the bare name, without the "rsm:" that GetMainNodeName puts in
  // front.
  const bool own = same_text(root, u"CrossIndustryInvoice");
  vx::einvoice_trace(DevLog, own ? u"TvxCEFACTMashaller IsOwnDocumentType ends true"
                                 : u"TvxCEFACTMashaller IsOwnDocumentType ends false");
  return own;
}

std::u16string TvxCEFACTMashaller::GetMainNodeName() { return u"rsm:CrossIndustryInvoice"; }

bool TvxCEFACTMashaller::TestMainNodeName(const std::u16string& ANodeName) { return SameMainNodeName(ANodeName); }

TDateTime TvxCEFACTMashaller::ConvertDocumentStringToDateTime(const std::u16string& Content,
                                                              const std::u16string& Format) {
  // date_part is the strict piece reader of this class; the shared routine takes it as a parameter
  // so that another reader can use different rules for the pieces.
  return date_from_text(Content, Format, &date_part);
}

std::u16string TvxCEFACTMashaller::GetNodeTextFromDateNode(const std::u16string& Path, std::u16string& AttributeText,
                                                           XmlElement StartNode) {
  // Cleared first so that a missing element does not leave the caller with the format of an
  // earlier date.
  AttributeText.clear();
  const XmlElement element = first(Path, StartNode);
  if (!element) return std::u16string();
  element.attribute(u"format", AttributeText);
  return trimmed_text(element);
}

// False means that there was no element or only blank text, and Target is untouched. True does not
// mean that the text was a good date: an unreadable one sets Target to 1 January 1899. Without a
// format attribute the text is taken as yyyy-mm-dd.
bool TvxCEFACTMashaller::ReadDate(XmlElement Element, TDateTime& Target) {
  if (!Element) return false;
  std::u16string format;
  Element.attribute(u"format", format);
  const std::u16string text = trimmed_text(Element);
  if (text.empty()) return false;
  Target = ConvertDocumentStringToDateTime(text, format);
  return true;
}

bool TvxCEFACTMashaller::ReadDate(const std::u16string& Path, XmlElement StartNode, TDateTime& Target) {
  return ReadDate(first(Path, StartNode), Target);
}

void TvxCEFACTMashaller::ReadGuidelineLevel(XmlElement StartNode) {
  const XmlElement element =
      first(u"rsm:ExchangedDocumentContext/ram:GuidelineSpecifiedDocumentContextParameter/ram:ID", StartNode);
  if (!element) return;
  const std::u16string id = LowerCaseCopy(trimmed_text(element));
  // The order of this list decides, not the position in the id: the first entry found anywhere in
  // it becomes the version. An id ending in "2p1:extended" gives version "2p1" and, further down,
  // level "extended". With no hit the version stays as it was.
  for (const char16_t* version : {u"1.2", u"2.0", u"3.0", u"1p0", u"2p0", u"2p1"}) {
    if (id.find(version) != std::u16string::npos) {
      FDocument->version = version;
      break;
    }
  }
  // A level that is already set wins over the one in the id; the version above is replaced
  // regardless.
  if (!vx::trim_copy(FDocument->level).empty()) return;
  // "basic" is tested first, so it wins in an id that holds several of these words, and it is also
  // the result for an id that holds none of them.
  if (contains_folded(id, u"basic"))
    FDocument->level = u"basic";
  else if (contains_folded(id, u"comfort"))
    FDocument->level = u"comfort";
  else if (contains_folded(id, u"extended"))
    FDocument->level = u"extended";
  else
    FDocument->level = u"basic";
}

bool TvxCEFACTMashaller::ReadHeaderInformation(XmlElement StartNode) {
  ReadGuidelineLevel(StartNode);
  read_text(u"rsm:ExchangedDocument/ram:ID", StartNode, FDocument->documentId);
  // Depends on the level, which is why ReadGuidelineLevel has to run before this; for other levels
  // the name is left alone.
  if (same_text(FDocument->level, u"extended"))
    read_text(u"rsm:ExchangedDocument/ram:Name", StartNode, FDocument->name);
  std::u16string type;
  if (read_text(u"rsm:ExchangedDocument/ram:TypeCode", StartNode, type)) {
    int64_t code = 0;
    bool digits = !type.empty();
    // Lets only digits and sign characters through to the conversion, which then rejects misplaced
    // signs such as "3-80".
    for (char16_t c : type) digits = digits && ((c >= u'0' && c <= u'9') || c == u'-' || c == u'+');
    if (!digits || !TryStrToInt64(type, code)) throw EConvertError("type code is no integer");
    FDocument->typeCodeRaw = type;
    // 381, 384 and 389 give "GO", every other integer "RO", so 380 becomes "RO". typeCodeRaw keeps
    // the code as text, because this mapping cannot be undone.
    FDocument->typeCode = (code == 381 || code == 384 || code == 389) ? u"GO" : u"RO";
  }
  ReadDate(u"rsm:ExchangedDocument/ram:IssueDateTime/udt:DateTimeString", StartNode, FDocument->issueDate);
  std::u16string notes;
  XmlElement content = first(u"rsm:ExchangedDocument/ram:IncludedNote/ram:Content", StartNode);
  // Steps from one note to the next by way of the parent of ram:Content. The walk ends at the
  // first following sibling in which no ram:Content is found, which is also how it stops behind
  // the last note.
  while (content) {
    notes += u"\r\n" + trimmed_text(content);
    const XmlElement next = content.parent().next_sibling();
    content = next ? FNameSpConverter->GetChildNotes(u"ram:Content", next) : XmlElement();
  }
  // Every note, the first included, was added with a line break in front, hence the trim. Without
  // notes the description becomes empty rather than keeping an old value.
  FDocument->description = vx::trim_copy(notes);
  return true;
}

void TvxCEFACTMashaller::ReadEmailCommunication(XmlElement Party, std::u16string& EmailAddress) {
  const XmlElement uri = first(u"ram:URIUniversalCommunication/ram:URIID", Party);
  const std::u16string text = trimmed_text(uri);
  // An address found earlier is never replaced, so callers read the contact's e-mail first. The
  // test for empty text also covers a missing element, before its attribute is asked for.
  if (text.empty() || !vx::trim_copy(EmailAddress).empty()) return;
  std::u16string scheme;
  uri.attribute(u"schemeID", scheme);
  if (same_text(scheme, u"EM")) EmailAddress = text;
}

void TvxCEFACTMashaller::ReadTaxRegistrations(XmlElement Party, std::u16string& SalesTaxId, std::u16string& TaxId) {
  // Goes through all later siblings, whatever their names; those whose ram:ID carries no schemeID
  // are passed over. When a scheme occurs twice, the last one wins.
  for (XmlElement reg = first(u"ram:SpecifiedTaxRegistration", Party); reg; reg = reg.next_sibling()) {
    const XmlElement id = FNameSpConverter->GetChildNotes(u"ram:ID", reg);
    std::u16string scheme;
    if (!id.attribute(u"schemeID", scheme)) continue;
    if (same_text(scheme, u"VA"))
      SalesTaxId = trimmed_text(id);
    else if (same_text(scheme, u"FC"))
      TaxId = trimmed_text(id);
  }
}

bool TvxCEFACTMashaller::ReadSellerInformation(XmlElement StartNode) {
  const std::u16string party_path = std::u16string(kAgreement) + u"/ram:SellerTradeParty";
  const XmlElement party = first(party_path, StartNode);
  if (!party) return true;
  TvxEINVOICESeller& seller = *FDocument->seller;
  // First of three sources for the seller's e-mail. This one needs an "@" but no scheme; a
  // non-blank address of the contact replaces it, and ReadEmailCommunication fills in only if both
  // gave nothing.
  const std::u16string uri = trimmed_text(first(party_path + u"/ram:URIUniversalCommunication/ram:URIID", StartNode));
  if (uri.find(u'@') != std::u16string::npos) seller.emailAddress = uri;
  read_text(u"ram:ID", party, seller.id);
  const XmlElement global = first(u"ram:GlobalID", party);
  std::u16string scheme;
  // The scheme belongs to the global id, so it is taken only when that id has text; the id itself
  // is not stored here.
  if (!trimmed_text(global).empty() && global.attribute(u"schemeID", scheme)) seller.schemeID = vx::trim_copy(scheme);
  // The buyer reference is a sibling of the seller party, not a child, so it is read from the
  // party's parent.
  read_text(u"ram:BuyerReference", party.parent(), seller.buyerRef);
  read_text(u"ram:Name", party, seller.name);
  if (const XmlElement contact = first(u"ram:DefinedTradeContact", party)) {
    read_text(u"ram:PersonName", contact, seller.contactPerson);
    read_text(u"ram:DepartmentName", contact, seller.departmentName);
    read_text(u"ram:EmailURIUniversalCommunication/ram:URIID", contact, seller.emailAddress);
    read_text(u"ram:TelephoneUniversalCommunication/ram:CompleteNumber", contact, seller.phoneNumber);
  }
  // Has to follow the contact block, since ReadEmailCommunication gives way to an address that is
  // already there.
  if (const XmlElement address = first(u"ram:PostalTradeAddress", party)) {
    read_address(address, seller);
    ReadEmailCommunication(party, seller.emailAddress);
    ReadTaxRegistrations(party, seller.salesTaxId, seller.taxId);
  }
  return true;
}

bool TvxCEFACTMashaller::ReadBuyerInformation(XmlElement StartNode) {
  const XmlElement party = first(std::u16string(kAgreement) + u"/ram:BuyerTradeParty", StartNode);
  if (!party) return true;
  TvxEINVOICEBuyer& buyer = *FDocument->buyer;
  read_text(u"ram:ID", party, buyer.id);
  read_text(u"ram:Name", party, buyer.name);
  if (const XmlElement contact = first(u"ram:DefinedTradeContact", party)) {
    // The placeholder is set only for a contact without an e-mail. With no contact at all the
    // address stays as it is and is left to ReadEmailCommunication.
    if (!read_text(u"ram:EmailURIUniversalCommunication/ram:URIID", contact, buyer.emailAddress))
      buyer.emailAddress = kBuyerPlaceholderEmail;
    read_text(u"ram:PersonName", contact, buyer.contactPerson);
    read_text(u"ram:DepartmentName", contact, buyer.departmentName);
  }
  if (const XmlElement address = first(u"ram:PostalTradeAddress", party)) {
    read_address(address, buyer);
    ReadEmailCommunication(party, buyer.emailAddress);
    ReadTaxRegistrations(party, buyer.salesTaxId, buyer.taxId);
  }
  return true;
}

bool TvxCEFACTMashaller::ReadOrderInformations(XmlElement StartNode) {
  const XmlElement reference = first(std::u16string(kAgreement) + u"/ram:BuyerOrderReferencedDocument", StartNode);
  if (!reference) return true;
  try {
    auto order = std::make_unique<TvxEINVOICEOrder>();
    read_text(u"ram:IssuerAssignedID", reference, order->id);
    ReadDate(u"ram:FormattedIssueDateTime/a:DateTimeString", reference, order->issueDate);
    // Copied beforehand because the evaluation order of arguments is not fixed: order might
    // already be moved from when its id is read in the same call.
    const std::u16string key = order->id;
    vx::append_entry(FDocument->orders, key, std::move(order));
  } catch (...) {
    vx::record_current_exception("ReadOrderInformations");
    // an order that does not read is left out
  }
  return true;
}

bool TvxCEFACTMashaller::ReadTermsInformations(XmlElement StartNode) {
  if (const XmlElement terms = first(std::u16string(kAgreement) + u"/ram:ApplicableTradeDeliveryTerms", StartNode))
    read_text(u"ram:DeliveryTypeCode", terms, FDocument->deliveryTerms);
  try {
    // The path gives only the first terms element; further ones are reached as siblings. The name
    // test in the loop is needed because other settlement elements lie among or after them.
    for (XmlElement terms = first(std::u16string(kSettlement) + u"/ram:SpecifiedTradePaymentTerms", StartNode); terms;
         terms = terms.next_sibling()) {
      if (!is_named(terms, u"SpecifiedTradePaymentTerms") || !terms.has_children()) continue;
      auto term = std::make_unique<TvxEINVOICETermsOfPayment>();
      std::u16string desc;
      if (read_text(u"ram:Description", terms, desc)) term->SetDesc(desc);
      // issueDate takes the due date first; a BasisDateTime in the penalty or discount terms
      // further down replaces it.
      ReadDate(u"ram:DueDateDateTime/udt:DateTimeString", terms, term->issueDate);
      term->typeId = 0;
      XmlElement detail = first(u"ram:ApplicableTradePaymentPenaltyTerms", terms);
      const char16_t* amount_name = u"ram:ActualPenaltyAmount";
      // Penalty terms give typeId 1, discount terms -1, neither 0. Discount terms are looked up
      // only if there are no penalty terms, so a penalty wins when both are present.
      if (detail) {
        term->typeId = 1;
      } else if ((detail = first(u"ram:ApplicableTradePaymentDiscountTerms", terms))) {
        term->typeId = -1;
        amount_name = u"ram:ActualDiscountAmount";
      }
      if (detail) {
        ReadDate(u"ram:BasisDateTime/udt:DateTimeString", detail, term->issueDate);
        // This local hides the helper function number() of vx::cii within the block. It is reused
        // for percent and amount, which works because read_text changes it only when it returns
        // true.
        std::u16string number;
        if (read_text(u"ram:CalculationPercent", detail, number))
          term->calcPercent = TvxConversion::StrToReal(number, false, 0);
        if (read_text(amount_name, detail, number)) term->calcAmount = TvxConversion::StrToReal(number, false, 0);
        const XmlElement measure = first(u"ram:BasisPeriodMeasure", detail);
        // The unit is read only together with a measure that has text, so a unit never arrives
        // without its value.
        if (!trimmed_text(measure).empty()) {
          term->basisPeriodMeasure = TvxConversion::StrToReal(trimmed_text(measure), false, 0);
          measure.attribute(u"unitCode", term->basisPeriodUnicode);
        }
      }
      // Appended only once fully read, so a term that raises halfway never gets into the list.
      vx::append_counted(FDocument->termsOfPaym, std::move(term));
    }
  } catch (...) {
    vx::record_current_exception("ReadTermsInformations");
    // a terms element that does not read ends the walk; those before stay
  }
  // A single term whose description holds several values is spread over separate terms. With two
  // or more terms elements the list stays as read.
  if (FDocument->termsOfPaym.Count() == 1) {
    auto* parent = vx::entry_at<TvxEINVOICETermsOfPayment>(FDocument->termsOfPaym, 0);
    if (parent->multiDescriptionValue()) {
      const TvxObjectHashList& subs = parent->multiValues();
      for (int32_t i = 0; i < subs.Count(); ++i) {
        auto* sub = vx::entry_at<TvxEINVOICETermsOfPayment>(subs, i);
        // The first value goes into the existing term, the others become new ones: three values
        // give three terms in all. The first keeps its own description and takes only days,
        // percent and type.
        if (i == 0) {
          parent->days = sub->days;
          parent->calcPercent = sub->calcPercent;
          parent->typeId = sub->typeId;
          continue;
        }
        // The new terms share the parent's issueDate, as the values bring only their own days,
        // percent and type.
        auto term =
            std::make_unique<TvxEINVOICETermsOfPayment>(sub->desc(), parent->issueDate, sub->days, sub->calcPercent);
        term->typeId = sub->typeId;
        vx::append_counted(FDocument->termsOfPaym, std::move(term));
      }
      // Emptied only after the loop, which still reads its entries from this list; afterwards the
      // values exist just once, as separate terms.
      parent->multiValues().Clear();
    }
  }
  return true;
}

bool TvxCEFACTMashaller::ReadDeliveryInformations(XmlElement StartNode) {
  const XmlElement delivery = first(kDelivery, StartNode);
  if (!delivery || !delivery.has_children()) return true;
  try {
    auto entry = std::make_unique<TvxEINVOICEDelivery>();
    if (!ReadDate(u"ram:ActualDeliverySupplyChainEvent/ram:OccurrenceDateTime/udt:DateTimeString", delivery,
                  entry->issueDate)) {
      // Used when the delivery event has no date text. The empty format means that this text is
      // read as yyyy-mm-dd.
      const std::u16string text = trimmed_text(child_by_local(delivery, u"IssueDateTime"));
      if (!text.empty()) entry->issueDate = ConvertDocumentStringToDateTime(text, u"");
    }
    // Reached without any date as well: a delivery element that has children gives an entry, which
    // then keeps its initial date.
    vx::append_counted(FDocument->deliveries, std::move(entry));
  } catch (...) {
    vx::record_current_exception("ReadDeliveryInformations");
    // a delivery that does not read is left out
  }
  return true;
}

bool TvxCEFACTMashaller::ReadDeliveryNoteInformations(XmlElement StartNode) {
  // Two passes with the same steps, despatch advice first and delivery note second; a pass without
  // a usable reference does not stop the other.
  for (bool despatch : {true, false}) {
    const XmlElement reference = first(std::u16string(kDelivery) + (despatch ? u"/ram:DespatchAdviceReferencedDocument"
                                                                             : u"/ram:DeliveryNoteReferencedDocument"),
                                       StartNode);
    if (!reference || !reference.has_children()) continue;
    const XmlElement id = child_by_local(reference, u"IssuerAssignedID");
    if (!id) continue;
    TDateTime date = 0;
    // The fallback to IssueDateTime applies only if the formatted date element is absent
    // altogether. If it is there but blank, the date stays 0.
    if (!ReadDate(u"ram:FormattedIssueDateTime/a:DateTimeString", reference, date) &&
        !first(u"ram:FormattedIssueDateTime/a:DateTimeString", reference)) {
      const std::u16string text = trimmed_text(child_by_local(reference, u"IssueDateTime"));
      if (!text.empty()) date = ConvertDocumentStringToDateTime(text, u"");
    }
    if (despatch)
      FDocument->addDespatchAdvice(trimmed_text(id), date);
    else
      FDocument->addDeliveryNote(trimmed_text(id), date);
  }
  return true;
}

bool TvxCEFACTMashaller::ReadPaymentInformations(XmlElement StartNode) {
  TvxEINVOICEPayment& payment = *FDocument->payment;
  if (const XmlElement settlement = first(kSettlement, StartNode)) {
    read_text(u"ram:PaymentReference", settlement, payment.paymentReference);
    read_text(u"ram:InvoiceCurrencyCode", settlement, payment.invoiceCurrencyCode);
    if (const XmlElement period = first(u"ram:BillingSpecifiedPeriod", settlement)) {
      ReadDate(u"ram:StartDateTime/udt:DateTimeString", period, payment.billingPeriodStart);
      ReadDate(u"ram:EndDateTime/udt:DateTimeString", period, payment.billingPeriodEnd);
    }
  }
  if (const XmlElement account =
          first(std::u16string(kSettlement) +
                    u"/ram:SpecifiedTradeSettlementPaymentMeans/ram:PayerPartyDebtorFinancialAccount",
                StartNode))
    read_text(u"ram:IBANID", account, payment.usedBuyerIban);
  // Only the first terms element is asked for the collection day; a due date in a later one is not
  // used here.
  if (const XmlElement terms = first(std::u16string(kSettlement) + u"/ram:SpecifiedTradePaymentTerms", StartNode))
    ReadDate(u"ram:DueDateDateTime/udt:DateTimeString", terms, payment.bankCollectionDay);
  return true;
}

bool TvxCEFACTMashaller::ReadBankInformations(XmlElement StartNode) {
  // Unlike the seller reader, this one tests for the seller and reports false, since the banks are
  // stored in the seller's own list.
  if (!FDocument->seller) return false;
  // Differs from read_text in that an element that is present but blank sets the target to empty
  // text.
  const auto assign = [](const std::u16string& path, XmlElement start, std::u16string& target) {
    if (const XmlElement element = first(path, start)) target = trimmed_text(element);
  };
  try {
    for (XmlElement means =
             first(std::u16string(kSettlement) + u"/ram:SpecifiedTradeSettlementPaymentMeans", StartNode);
         means; means = means.next_sibling()) {
      if (!is_named(means, u"SpecifiedTradeSettlementPaymentMeans")) continue;
      auto bank = std::make_unique<TvxEINVOICESellerBank>();
      assign(u"ram:TypeCode", means, bank->typeCode);
      if (const XmlElement account = first(u"ram:PayeePartyCreditorFinancialAccount", means)) {
        assign(u"ram:IBANID", account, bank->ibanID);
        assign(u"ram:AccountName", account, bank->AccountName);
        assign(u"ram:ProprietaryID", account, bank->proprietaryID);
      }
      if (const XmlElement institution = first(u"ram:PayeeSpecifiedCreditorFinancialInstitution", means)) {
        assign(u"ram:BICID", institution, bank->bicID);
        assign(u"ram:GermanBankleitzahlID", institution, bank->germanBankleitzahlID);
        assign(u"ram:Name", institution, bank->name);
      }
      // Each payment means gives a bank entry, even when it names no account or institution and
      // only the type code was found.
      vx::append_counted(FDocument->seller->bankDatas, std::move(bank));
    }
  } catch (...) {
    vx::record_current_exception("ReadBankInformations");
    // A failure is reported to the caller here, whereas the order, terms and delivery readers
    // return true after recording one. Banks appended before it stay in the list.
    return false;
  }
  return true;
}

