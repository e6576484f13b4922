// TvxZUGFerdDocumentMashaller: the template, the write pipeline, dates,
// header, parties, order, delivery and delivery note.
#include "einvoice/cii_write_util.h"
#include "einvoice/marshaller_trace.h"
#include "einvoice/model_lists.h"
#include "einvoice/zugferd1_marshaller.h"
#include "einvoice/zugferd1_util.h"
#include "foundation/case_copy.h"
#include "platform/text/text_convert.h"

namespace {

using vx::XmlElement;
using namespace vx::cii;

// Joins a section path of zugferd1_util.h and further steps with one slash, so neither part may
// bring its own: kDelivery and "ram:DeliveryNoteReferencedDocument" give the path of the header's
// delivery note reference.
std::u16string zf1_under(const char16_t* section, const char16_t* steps) {
  return std::u16string(section) + u"/" + steps;
}

// A new first child named name holding text.
XmlElement zf1_insert_first(XmlElement parent, std::u16string_view name, std::u16string_view text) {
  // An empty parent gives an empty element back, so a caller can pass on the result of a lookup
  // that found nothing.
  if (!parent) return {};
  // Index 0 puts the child ahead of whatever the parent already holds; this is how a postcode or a
  // buyer reference gets before elements written earlier.
  XmlElement child = parent.insert_child(0, name);
  child.set_text(text);
  return child;
}

// The decimal digits of a count for the warnings below, for example 2 as "2".
std::u16string zf1_count_text(int32_t count) { return vx::utf8_to_utf16(std::to_string(count)); }

}  // namespace

namespace vx::zf1 {

// The long date form: yyyy-mm-dd followed by "T00:00:00".
std::u16string long_date(TDateTime date) {
  // Needs the eight digits yyyymmdd, since the cuts below are by position: 20240102 becomes 2024,
  // 01 and 02 and so 2024-01-02T00:00:00. The time of day is fixed text, so any time held in the
  // date is dropped.
  const std::u16string digits = date_digits(date);
  return digits.substr(0, 4) + u"-" + digits.substr(4, 2) + u"-" + digits.substr(6, 2) + u"T00:00:00";
}

}  // namespace vx::zf1

// Builds the skeleton that the write steps fill, as a new list of 13 lines that the caller owns
// and frees. Tests address lines by index (root at 1, guideline ID at 5), so an added or removed
// line shifts them.
TStringList* TvxZUGFerdDocumentMashaller::GetMainDocumentText() {
  // The version goes into both the rsm namespace and the guideline ID, which therefore agree. It
  // is taken without a change of case, while the level is lower-cased further down: no version and
  // the level "Comfort" end in "1p0:comfort".
  const std::u16string version = filled(FDocument->version) ? FDocument->version : u"1p0";
  const std::u16string level = filled(FDocument->level) ? FDocument->level : u"basic";
  auto* lines = new TStringList();
  lines->Add(u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
  // Declares the prefixes rsm, ram and udt that the element names and paths of the write steps
  // use; a new prefix in a step needs its declaration here.
  lines->Add(u"<rsm:CrossIndustryDocument xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
             u"xmlns:rsm=\"urn:ferd:CrossIndustryDocument:invoice:" +
             version +
             u"\" xmlns:ram=\"urn:un:unece:uncefact:data:standard:ReusableAggregateBusinessInformationEntity:12\" "
             u"xmlns:udt=\"urn:un:unece:uncefact:data:standard:UnqualifiedDataType:15\">");
  lines->Add(u"  <rsm:SpecifiedExchangedDocumentContext>");
  lines->Add(u"    <ram:TestIndicator><udt:Indicator>false</udt:Indicator></ram:TestIndicator>");
  lines->Add(u"      <ram:GuidelineSpecifiedDocumentContextParameter>");
  lines->Add(u"        <ram:ID>urn:ferd:CrossIndustryDocument:invoice:" + version + u":" + LowerCaseCopy(level) +
             u"</ram:ID>");
  lines->Add(u"      </ram:GuidelineSpecifiedDocumentContextParameter>");
  lines->Add(u"  </rsm:SpecifiedExchangedDocumentContext>");
  // Header and transaction start without child elements but in their final order;
  // WriteHeaderInformation looks the header up here, and the other steps build below the
  // transaction.
  lines->Add(u"  <rsm:HeaderExchangedDocument>");
  lines->Add(u"  </rsm:HeaderExchangedDocument>");
  lines->Add(u"  <rsm:SpecifiedSupplyChainTradeTransaction>");
  lines->Add(u"  </rsm:SpecifiedSupplyChainTradeTransaction>");
  lines->Add(u"</rsm:CrossIndustryDocument>");
  return lines;
}

// Fills the tree the caller passes in and returns that same pointer; no second document is made.
// The tree has to hold the template's root already, and without a root element it goes back
// unchanged.
vx::XmlDocument* TvxZUGFerdDocumentMashaller::DocumentToXML(vx::XmlDocument* XmlDocument,
                                                           TStringList* /*AttachmPathes*/) {
  Trace(u"Starting convert document to xml in ZUGFeRD format.");
  XmlElement root(XmlDocument->document_element());
  if (!root) return XmlDocument;
  using M = TvxEINVOICEMarshaller;
  // The order of the steps is also the order of the elements, because most writers append. Seller
  // comes before buyer and order because it creates the agreement, and payment before bank, tax,
  // terms and totals because it creates the settlement. Each text is the trace line of its step.
  RunWriteSteps(root, {
                         {&M::WriteHeaderInformation, u"Header written..."},
                         {&M::WriteSellerInformation, u"Seller written..."},
                         {&M::WriteBuyerInformation, u"Buyer written..."},
                         {&M::WriteOrderInformations, u"Order written..."},
                         {&M::WriteDeliveryInformations, u"Delivery infomation written..."},
                         {&M::WriteDeliveryNoteInformations, u"Delivery note written..."},
                         {&M::WritePaymentInformations, u"Payment written..."},
                         {&M::WriteBankInformations, u"Bank written..."},
                         {&M::WriteTaxInformations, u"Tax written..."},
                         {&M::WriteTermsInformations, u"Terms written..."},
                         {&M::WriteMonetaryInformations, u"Monetary written..."},
                         {&M::WriteLineInformations, u"Lines written..."}});
  return XmlDocument;
}

// Writes a date below StartNode in one of two forms. The long form applies only if UseLongFormat
// is set and the tag is ram:IssueDateTime; otherwise the digits go into a nested
// udt:DateTimeString with format 102, for example 20240201. The result is true in either case,
// also when nothing is written.
bool TvxZUGFerdDocumentMashaller::WriteLongDateTimeTags(XmlElement StartNode, const std::u16string& Tack,
                                                        TDateTime Date, bool UseLongFormat, bool /*AllowZero*/) {
  // Dates up to and including 1 (31 December 1899) count as not set and leave no tag; the test
  // stands before the tag is created so that no empty one remains.
  if (Date <= 1 || !StartNode) return true;
  XmlElement tag = StartNode.append_child(Tack);
  if (UseLongFormat && equals(Tack, u"ram:IssueDateTime")) {
    tag.set_text(vx::zf1::long_date(Date));
    return true;
  }
  with_attribute(append_text(tag, u"udt:DateTimeString", date_digits(Date)), u"format", u"102");
  return true;
}

// Fills the template's header section in the order ID, name, type code, date, note. Each part is
// left out when the model has none, so an empty model leaves the section without children.
bool TvxZUGFerdDocumentMashaller::WriteHeaderInformation(XmlElement StartNode) {
  const TvxEINVOICEDocument& doc = *FDocument;
  XmlElement section = reuse(u"rsm:HeaderExchangedDocument", StartNode);
  if (!section) return true;
  if (filled(doc.documentId)) append_text(section, u"ram:ID", doc.documentId);
  if (filled(doc.name)) append_text(section, u"ram:Name", doc.name);
  if (filled(doc.typeCode)) append_text(section, u"ram:TypeCode", doc.typeCode);
  // Without the long format the issue date is written as digits in udt:DateTimeString, unlike the
  // order and delivery note references, which use long_date.
  WriteLongDateTimeTags(section, u"ram:IssueDateTime", doc.issueDate, false, false);
  // The serialiser escapes the note; it is set as the model holds it.
  if (filled(doc.description))
    if (XmlElement content = create_pair(u"rsm:HeaderExchangedDocument/ram:IncludedNote/ram:Content", StartNode))
      content.set_text(doc.description);
  return true;
}

// The part seller and buyer share. Party is the path of the party element from Root, and that
// element must exist by now, so that the lookups below land in it. Contact, address and tax
// registrations follow each other in the order of the statements.
void TvxZUGFerdDocumentMashaller::WritePartyDetails(XmlElement Root, const std::u16string& Party,
                                                    const TvxAddress& Address, const std::u16string& EmailAddress,
                                                    const std::u16string& TaxId, const std::u16string& SalesTaxId) {
  // The test stands around the lookup, so a party without an e-mail address gets no contact
  // element either.
  if (filled(EmailAddress))
    append_text(reuse(Party + u"/ram:DefinedTradeContact/ram:EmailURIUniversalCommunication", Root), u"ram:URIID",
                EmailAddress);
  // Looked up outside any test, so each party carries ram:PostalTradeAddress even when all address
  // fields are empty.
  XmlElement address = reuse(Party + u"/ram:PostalTradeAddress", Root);
  if (filled(Address.postcode)) zf1_insert_first(address, u"ram:PostcodeCode", Address.postcode);
  if (filled(Address.lineOne)) append_text(address, u"ram:LineOne", Address.lineOne);
  if (filled(Address.lineTwo)) append_text(address, u"ram:LineTwo", Address.lineTwo);
  if (filled(Address.city)) append_text(address, u"ram:CityName", Address.city);
  if (filled(Address.countryId)) append_text(address, u"ram:CountryID", Address.countryId);
  // The two numbers go into separate registrations told apart by schemeID, FC for the tax number
  // and VA for the sales tax number.
  if (filled(TaxId))
    with_attribute(zf1_insert_first(reuse(Party + u"/ram:SpecifiedTaxRegistration", Root), u"ram:ID", TaxId),
                   u"schemeID", u"FC");
  // A new registration, not a reused one: with both numbers set, reuse would put the VA number
  // into the FC entry. With only this number there is a single registration.
  if (filled(SalesTaxId))
    with_attribute(
        zf1_insert_first(create_new(Party + u"/ram:SpecifiedTaxRegistration", Root), u"ram:ID", SalesTaxId),
        u"schemeID", u"VA");
}

bool TvxZUGFerdDocumentMashaller::WriteSellerInformation(XmlElement StartNode) {
  const TvxEINVOICESeller& seller = *FDocument->seller;
  const std::u16string party_path = zf1_under(vx::zf1::kAgreement, u"ram:SellerTradeParty");
  // A new agreement with the seller; the buyer and the order reuse it.
  XmlElement party = create_pair(party_path, StartNode);
  if (!party) return true;
  // The reference belongs to the agreement, the party's parent, and is inserted first to stand
  // before ram:SellerTradeParty.
  if (filled(seller.buyerRef)) zf1_insert_first(party.parent(), u"ram:BuyerReference", seller.buyerRef);
  // The seller's id goes out as ram:GlobalID, where the buyer's uses ram:ID; the reader returns it
  // in buyerRef, as the read-back test shows.
  if (filled(seller.id)) with_attribute(append_text(party, u"ram:GlobalID", seller.id), u"schemeID", u"0088");
  if (filled(seller.name)) append_text(party, u"ram:Name", seller.name);
  WritePartyDetails(StartNode, party_path, seller, seller.emailAddress, seller.taxId, seller.salesTaxId);
  return true;
}

bool TvxZUGFerdDocumentMashaller::WriteBuyerInformation(XmlElement StartNode) {
  const TvxEINVOICEBuyer& buyer = *FDocument->buyer;
  const std::u16string party_path = zf1_under(vx::zf1::kAgreement, u"ram:BuyerTradeParty");
  // Reuse keeps the buyer in the agreement that the seller step created; a second agreement would
  // split the parties.
  XmlElement party = reuse(party_path, StartNode);
  if (!party) return true;
  if (filled(buyer.id)) append_text(party, u"ram:ID", buyer.id);
  if (filled(buyer.name)) append_text(party, u"ram:Name", buyer.name);
  WritePartyDetails(StartNode, party_path, buyer, buyer.emailAddress, buyer.taxId, buyer.salesTaxId);
  return true;
}

// Writes the first order only. Further ones are reported with their count through FDevLog, also
// when Debug is off, and the write goes on.
bool TvxZUGFerdDocumentMashaller::WriteOrderInformations(XmlElement StartNode) {
  const int32_t count = FDocument->orders.Count();
  if (count > 1)
    vx::einvoice_trace(FDevLog, u"ZUGFerD standard didn't accept more then one order in header but order count is : " +
                                    zf1_count_text(count));
  // Guards the access to entry 0 and keeps the reference out of documents without an order.
  if (count < 1) return true;
  const auto& order = *vx::entry_at<TvxEINVOICEOrder>(FDocument->orders, 0);
  XmlElement reference = create_new(zf1_under(vx::zf1::kAgreement, u"ram:BuyerOrderReferencedDocument"), StartNode);
  if (!reference) return true;
  // Always written, also for a date of 0 (30 December 1899).
  append_text(reference, u"ram:IssueDateTime", vx::zf1::long_date(order.issueDate));
  if (filled(order.id)) append_text(reference, u"ram:ID", order.id);
  return true;
}

// Takes the first delivery only, with a warning for more, and writes its date as digits, since the
// long form is kept for ram:IssueDateTime.
bool TvxZUGFerdDocumentMashaller::WriteDeliveryInformations(XmlElement StartNode) {
  const int32_t count = FDocument->deliveries.Count();
  if (count > 1)
    vx::einvoice_trace(FDevLog,
                       u"ZUGFerD standard didn't accept more then one delivery in header but order count is : " +
                           zf1_count_text(count));
  if (count < 1) return true;
  const auto& delivery = *vx::entry_at<TvxEINVOICEDelivery>(FDocument->deliveries, 0);
  XmlElement event = create_new(zf1_under(vx::zf1::kDelivery, u"ram:ActualDeliverySupplyChainEvent"), StartNode);
  WriteLongDateTimeTags(event, u"ram:OccurrenceDateTime", delivery.issueDate, false, false);
  return true;
}

// Writes the first delivery note, but only if it has an id; a date alone gives no reference. It
// has no early return for an empty list, because the section lookup at the end has to run in each
// case.
bool TvxZUGFerdDocumentMashaller::WriteDeliveryNoteInformations(XmlElement StartNode) {
  const int32_t count = FDocument->deliveryNotes.Count();
  if (count > 1)
    vx::einvoice_trace(FDevLog,
                       u"ZUGFerD standard didn't accept more then one delivery notes in header but order count is : " +
                           zf1_count_text(count));
  if (count >= 1) {
    const auto& note = *vx::entry_at<TvxEINVOICEDeliveryNote>(FDocument->deliveryNotes, 0);
    if (filled(note.id)) {
      XmlElement reference =
          create_new(zf1_under(vx::zf1::kDelivery, u"ram:DeliveryNoteReferencedDocument"), StartNode);
      // Any date above 0 is written here, and a note without one keeps just its ID, unlike the
      // order reference with its unconditional date.
      if (note.issueDate > 0) append_text(reference, u"ram:IssueDateTime", vx::zf1::long_date(note.issueDate));
      append_text(reference, u"ram:ID", note.id);
    }
  }
  // The delivery section exists in every written document.
  reuse(vx::zf1::kDelivery, StartNode);
  return true;
}

// This writer and the three after it leave the tree as it is and report success; DocumentToXML
// does not run them as steps.
bool TvxZUGFerdDocumentMashaller::WriteShippinInformation(XmlElement /*StartNode*/) { return true; }
bool TvxZUGFerdDocumentMashaller::WriteBillingInformations(XmlElement /*StartNode*/) { return true; }
bool TvxZUGFerdDocumentMashaller::WriteLookALikeFile(XmlElement /*StartNode*/) { return true; }
bool TvxZUGFerdDocumentMashaller::WriteContractInformations(XmlElement /*StartNode*/) { return true; }
