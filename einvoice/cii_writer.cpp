// TvxCEFACTMashaller: the template, the write pipeline, dates, header and
// parties.
#include <memory>

#include "einvoice/cii_read_util.h"
#include "einvoice/cii_reader.h"
#include "einvoice/cii_write_util.h"
#include "einvoice/marshaller_trace.h"
#include "foundation/case_copy.h"
#include "foundation/vx_files.h"
#include "platform/text/text_convert.h"
#include "platform/text/trim.h"

namespace {

using vx::XmlElement;
using namespace vx::cii;

constexpr char16_t kSellerParty[] =
    u"rsm:SupplyChainTradeTransaction/ram:ApplicableHeaderTradeAgreement/ram:SellerTradeParty";
constexpr char16_t kBuyerParty[] =
    u"rsm:SupplyChainTradeTransaction/ram:ApplicableHeaderTradeAgreement/ram:BuyerTradeParty";
constexpr char16_t kShipToParty[] =
    u"rsm:SupplyChainTradeTransaction/ram:ApplicableHeaderTradeDelivery/ram:ShipToTradeParty";
constexpr char16_t kNotAvailable[] = u"not available";

// Joins two path parts with one slash, so base must not end in a slash and step must not begin
// with one.
std::u16string path(const char16_t* base, const char16_t* step) { return std::u16string(base) + u"/" + step; }

// A new first child named name holding text.
XmlElement insert_first(XmlElement parent, std::u16string_view name, std::u16string_view text) {
  // A missing parent yields an empty element, which with_attribute then passes through, so callers
  // can nest these calls without testing each result.
  if (!parent) return {};
  // Index 0 puts the child ahead of whatever the parent already holds. Two calls on the same
  // parent therefore leave their children in reverse order of the calls.
  XmlElement child = parent.insert_child(0, name);
  child.set_text(text);
  return child;
}

// Postcode (first), lines, city and country (upper case) of an address,
// each when given.
void write_address(XmlElement address, const TvxAddress& party) {
  // Only the postcode is placed by position; the parts below are appended, so their order in the
  // XML is the order of these lines. Blank parts leave no element.
  if (filled(party.postcode)) insert_first(address, u"ram:PostcodeCode", party.postcode);
  if (filled(party.lineOne)) append_text(address, u"ram:LineOne", party.lineOne);
  if (filled(party.lineTwo)) append_text(address, u"ram:LineTwo", party.lineTwo);
  if (filled(party.city)) append_text(address, u"ram:CityName", party.city);
  if (filled(party.countryId)) append_text(address, u"ram:CountryID", UpperCaseCopy(party.countryId));
}

// ram:URIID with schemeID EM (first child of the party's electronic
// address) and the VA or FC tax registration.
void write_address_and_registration(XmlElement root, const char16_t* party, const std::u16string& email,
                                    const std::u16string& sales_tax_id, const std::u16string& tax_id) {
  // Both callers replace a blank email with a placeholder before they call, so the identifier is
  // written with text even when the model had no address.
  with_attribute(insert_first(reuse(path(party, u"ram:URIUniversalCommunication"), root), u"ram:URIID", email),
                 u"schemeID", u"EM");
  // One registration is written at most. With both numbers filled the sales tax id wins under VA
  // and tax_id is dropped; tax_id is written, under FC, only when the sales tax id is blank.
  const bool sales = filled(sales_tax_id);
  if (!sales && !filled(tax_id)) return;
  XmlElement id =
      insert_first(reuse(path(party, u"ram:SpecifiedTaxRegistration"), root), u"ram:ID", sales ? sales_tax_id : tax_id);
  with_attribute(id, u"schemeID", sales ? u"VA" : u"FC");
}

}  // namespace

// Builds the skeleton as text lines: XML declaration, root with its namespaces, document context
// with the guideline, then the closing part from add_skeleton_end. The list is created here and
// handed over by raw pointer; nothing in this method frees it.
TStringList* TvxCEFACTMashaller::GetMainDocumentText() {
  std::u16string version = FDocument->version;
  // The test ignores surrounding blanks, so " 2.0 " is brought to the exact text the guideline
  // needs. Any other filled version, for instance "2.1", goes into the guideline as it stands, and
  // a blank one becomes 1.2.
  if (equals(version, u"2.0")) version = u"2.0";
  if (equals(version, u"3.0")) version = u"3.0";
  if (!filled(version)) version = u"1.2";
  // An exact comparison is enough here, because the lines above have already turned every accepted
  // spelling of 3.0 into the plain one.
  const bool v3 = version == u"3.0";
  const std::u16string guideline = v3 ? std::u16string(kXRechnung3Guideline) : kXRechnungGuidelinePrefix + version;
  // Only version 3.0 names a business process. The text brings its own leading line break and
  // indentation because it is added below as a single list entry.
  const std::u16string process =
      v3 ? std::u16string(u"\r\n    <ram:BusinessProcessSpecifiedDocumentContextParameter><ram:ID>") +
               kPeppolBillingProcess + u"</ram:ID></ram:BusinessProcessSpecifiedDocumentContextParameter>"
         : std::u16string();
  auto* lines = new TStringList();
  lines->Add(u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
  lines->Add(
      u"<rsm:CrossIndustryInvoice \r\n"
      u"     xmlns:rsm=\"urn:un:unece:uncefact:data:standard:CrossIndustryInvoice:100\" \r\n"
      u"     xmlns:ram=\"urn:un:unece:uncefact:data:standard:ReusableAggregateBusinessInformationEntity:100\" \r\n"
      u"     xmlns:udt=\"urn:un:unece:uncefact:data:standard:UnqualifiedDataType:100\" \r\n"
      u"     xmlns:a=\"urn:un:unece:uncefact:data:standard:QualifiedDataType:100\">");
  lines->Add(u"  <rsm:ExchangedDocumentContext>");
  // For versions other than 3.0 this adds an empty line, which is only white space between
  // elements.
  lines->Add(process);
  lines->Add(u"    <ram:GuidelineSpecifiedDocumentContextParameter>");
  lines->Add(u"      <ram:ID>" + guideline + u"</ram:ID>");
  lines->Add(u"    </ram:GuidelineSpecifiedDocumentContextParameter>");
  vx::cii::add_skeleton_end(*lines);
  return lines;
}

// Fills the document passed in and returns that same pointer, so the caller gets no second
// document. The steps also write defaults back into the model, which therefore differs after the
// call from what was handed in.
vx::XmlDocument* TvxCEFACTMashaller::DocumentToXML(vx::XmlDocument* XmlDocument, TStringList* AttachmPathes) {
  Trace(u"Starting convert document to xml in CEFACT format. v2");
  XmlElement root(XmlDocument->document_element());
  // Runs ahead of the table so that the steps work on the sums as this check leaves them.
  FDocument->monetarySum->checkInitailChargeAndAllowaTotalAmounts();
  using M = TvxEINVOICEMarshaller;
  // The order of the table matters. Lines come before the seller step, which creates the agreement
  // section anew, and the buyer step then reuses that section. Moving the buyer ahead of the
  // seller would put its party into a different agreement section from the seller's.
  RunWriteSteps(root, {
                         {&M::WriteHeaderInformation, u"Header written..."},
                         {&M::WriteLineInformations, u"Lines written..."},
                         {&M::WriteSellerInformation, u"Seller written..."},
                         {&M::WriteBuyerInformation, u"Buyer written..."},
                         {&M::WriteShippinInformation, u"Shipping written..."},
                         {&M::WriteDeliveryInformations, u"Delivery infomation written..."},
                         {&M::WriteDeliveryNoteInformations, u"Delivery note written..."},
                         {&M::WritePaymentInformations, u"Payment written..."},
                         {&M::WriteBankInformations, u"Bank written..."},
                         {&M::WriteTaxInformations, u"Tax written..."},
                         {&M::WriteBillingInformations, u"Billing written..."},
                         {&M::WriteTermsInformations, u"Terms written..."},
                         {&M::WriteOrderInformations, u"Order written..."},
                         {&M::WriteContractInformations, u"Contract written..."},
                         {&M::WriteMonetaryInformations, u"Monetary written..."}});
  // A null list counts as 0, so the trace line below is written whether or not there are
  // attachments.
  const int32_t count = AttachmPathes != nullptr ? AttachmPathes->Count() : 0;
  Trace(u"saveXMLAttach >" + std::u16string(FSaveXMLAttachm ? u"-1" : u"0") + u"< AttachmPathes.count > " +
        vx::utf8_to_utf16(std::to_string(count)));
  if (AttachmPathes == nullptr || !FSaveXMLAttachm) return XmlDocument;
  // Only the first path that matches FLookALikePath gets the lookalike label. For the paths a.pdf,
  // look.pdf, look.pdf with look.pdf as the lookalike, the second is labelled so and the third is
  // an ordinary attachment.
  bool lookalike_labelled = false;
  for (int32_t i = 0; i < count; ++i) {
    const std::u16string file = AttachmPathes->Get(i);
    const std::u16string mime = TvxFiles::GetMIMEType(file, u"text/plain");
    const bool lookalike = !lookalike_labelled && equals(file, FLookALikePath);
    lookalike_labelled = lookalike_labelled || lookalike;
    // A file that can't be stored is logged and the loop goes on, so the returned document may
    // hold fewer attachments than the list has paths. The result does not tell the caller.
    if (WriteAttachmentFile(root, file, mime, u"916", lookalike ? u"Invoice lookalike" : u"Invoice attachement"))
      Trace(u"File with path " + file + u" was embeded in the xml file ");
    else
      vx::einvoice_trace(FDevLog, u"File with path " + file + u" can't stored in xml");
  }
  return XmlDocument;
}

// Appends a date tag named Tack with the date text in a child element. The result is true on every
// path, also when nothing was written, so it can't be used to tell whether the tag exists.
bool TvxCEFACTMashaller::WriteLongDateTimeTags(XmlElement StartNode, const std::u16string& Tack, TDateTime Date,
                                               bool /*UseLongFormat*/, bool AllowZero) {
  // The callers in the header and line writers pass false for AllowZero. For them a date must be
  // greater than 1, so an unset date of 0 leaves no tag, and they need no test of their own.
  if (!((!AllowZero && Date > 1) || (AllowZero && Date == 0)) || !StartNode) return true;
  XmlElement tag = StartNode.append_child(Tack);
  // The child's namespace depends on the tag: ram:FormattedIssueDateTime takes the qualified type
  // under prefix a, the other tags the unqualified one under udt. Both prefixes are declared on
  // the root by GetMainDocumentText.
  XmlElement date = append_text(
      tag, Tack == u"ram:FormattedIssueDateTime" ? u"a:DateTimeString" : u"udt:DateTimeString", date_digits(Date));
  // The format code describes the eight digits from date_digits, such as 20240305, so the two can
  // only be changed together.
  with_attribute(date, u"format", u"102");
  return true;
}

// Writes into the document section, reusing the one already in the tree. Children are appended, so
// the order of the calls is the order in the XML.
bool TvxCEFACTMashaller::WriteHeaderInformation(XmlElement StartNode) {
  const TvxEINVOICEDocument& doc = *FDocument;
  XmlElement section = reuse(u"rsm:ExchangedDocument", StartNode);
  if (!section) return true;
  if (filled(doc.documentId)) append_text(section, u"ram:ID", doc.documentId);
  // The document name is written at the extended level only; at other levels it is left out
  // without a log entry.
  if (filled(doc.name) && equals(doc.level, u"extended")) append_text(section, u"ram:Name", doc.name);
  if (filled(doc.typeCode)) append_text(section, u"ram:TypeCode", doc.typeCode);
  WriteLongDateTimeTags(section, u"ram:IssueDateTime", doc.issueDate, false, false);
  // The serialiser escapes the note; it is set as the model holds it.
  if (filled(doc.description))
    if (XmlElement content = create_pair(u"rsm:ExchangedDocument/ram:IncludedNote/ram:Content", StartNode))
      content.set_text(doc.description);
  return true;
}

// Creates the agreement section and the seller party, then reaches the nested parts by paths from
// the root. Those paths resolve through the party just created, so the contact, address and
// registration land in it.
bool TvxCEFACTMashaller::WriteSellerInformation(XmlElement StartNode) {
  TvxEINVOICESeller& seller = *FDocument->seller;
  const bool xrechnung = FDocument->documentType == XRechnung;
  XmlElement party = create_pair(kSellerParty, StartNode);
  if (!party) return true;
  // The reference belongs to the agreement section, not to the party, and goes in front of the
  // seller party that was just created there.
  if (filled(seller.buyerRef)) insert_first(party.parent(), u"ram:BuyerReference", seller.buyerRef);
  // ram:GlobalID needs both the id and its scheme. Otherwise ram:ID takes the first filled value
  // of id, sales tax id and tax id. A seller with only a sales tax id thus has that number here
  // and again in the tax registration.
  if (filled(seller.id) && filled(seller.schemeID)) {
    with_attribute(append_text(party, u"ram:GlobalID", seller.id), u"schemeID", seller.schemeID);
  } else {
    const std::u16string& id = filled(seller.id)           ? seller.id
                               : filled(seller.salesTaxId) ? seller.salesTaxId
                                                           : seller.taxId;
    if (filled(id)) append_text(party, u"ram:ID", id);
  }
  if (filled(seller.name)) append_text(party, u"ram:Name", seller.name);
  const std::u16string contact_path = path(kSellerParty, u"ram:DefinedTradeContact");
  // XRechnung forces the contact even when the model has no contact data. For other types a phone
  // number alone is not enough to open this block.
  if (filled(seller.departmentName) || filled(seller.contactPerson) || filled(seller.emailAddress) || xrechnung) {
    if (filled(seller.contactPerson) || filled(seller.departmentName) || xrechnung) {
      XmlElement contact = reuse(contact_path, StartNode);
      if (filled(seller.contactPerson) || xrechnung)
        append_text(contact, u"ram:PersonName", filled(seller.contactPerson) ? seller.contactPerson : kNotAvailable);
      if (filled(seller.departmentName) || xrechnung)
        append_text(contact, u"ram:DepartmentName",
                    filled(seller.departmentName) ? seller.departmentName : kNotAvailable);
    }
    // The longer path is resolved from the root again, so phone and email join the contact made
    // above. When only an email is given, that contact does not exist yet and the email's reuse
    // call creates it.
    if (filled(seller.phoneNumber) || xrechnung)
      append_text(reuse(contact_path + u"/ram:TelephoneUniversalCommunication", StartNode), u"ram:CompleteNumber",
                  filled(seller.phoneNumber) ? seller.phoneNumber : u"0000/00000");
    if (filled(seller.emailAddress) || xrechnung)
      append_text(reuse(contact_path + u"/ram:EmailURIUniversalCommunication", StartNode), u"ram:URIID",
                  filled(seller.emailAddress) ? seller.emailAddress : kContactPlaceholderEmail);
  }
  write_address(reuse(path(kSellerParty, u"ram:PostalTradeAddress"), StartNode), seller);
  // This must stay below the contact block. Set earlier, the placeholder would count as a filled
  // email, open a contact for sellers without one and displace the contact's own placeholder. The
  // value stays in the model after the write.
  if (!filled(seller.emailAddress)) seller.emailAddress = kElectronicAddressPlaceholderEmail;
  write_address_and_registration(StartNode, kSellerParty, seller.emailAddress, seller.salesTaxId, seller.taxId);
  return true;
}

bool TvxCEFACTMashaller::WriteBuyerInformation(XmlElement StartNode) {
  TvxEINVOICEBuyer& buyer = *FDocument->buyer;
  const bool xrechnung = FDocument->documentType == XRechnung;
  // An address already in the tree that contains an @ takes precedence over the model's. It is
  // read first because the email decides below whether a contact is written.
  const std::u16string existing =
      trimmed_text(first(path(kBuyerParty, u"ram:URIUniversalCommunication/ram:URIID"), StartNode));
  if (existing.find(u'@') != std::u16string::npos) buyer.emailAddress = existing;
  // The party is reused, not created as a pair like the seller's, because a pair would start a
  // second agreement section beside the one the seller step made.
  XmlElement party = reuse(kBuyerParty, StartNode);
  if (!party) return true;
  if (filled(buyer.id)) append_text(party, u"ram:ID", buyer.id);
  if (filled(buyer.name)) append_text(party, u"ram:Name", buyer.name);
  // Unlike for the seller, XRechnung alone does not force a contact. Once one is written,
  // XRechnung fills a missing person name, while a missing department, phone or email is left out.
  if (filled(buyer.departmentName) || filled(buyer.contactPerson) || filled(buyer.emailAddress)) {
    XmlElement contact = reuse(path(kBuyerParty, u"ram:DefinedTradeContact"), StartNode);
    if (filled(buyer.contactPerson) || xrechnung)
      append_text(contact, u"ram:PersonName", filled(buyer.contactPerson) ? buyer.contactPerson : kNotAvailable);
    if (filled(buyer.departmentName)) append_text(contact, u"ram:DepartmentName", buyer.departmentName);
    // The inner call with empty text creates only the wrapping element, without a text node; the
    // outer call puts the number inside it.
    if (filled(buyer.phoneNumber))
      append_text(append_text(contact, u"ram:TelephoneUniversalCommunication", u""), u"ram:CompleteNumber",
                  buyer.phoneNumber);
    if (filled(buyer.emailAddress))
      append_text(append_text(contact, u"ram:EmailURIUniversalCommunication", u""), u"ram:URIID", buyer.emailAddress);
  }
  XmlElement address = reuse(path(kBuyerParty, u"ram:PostalTradeAddress"), StartNode);
  // Postcode and city are written for every document type, with 00000 and the not available text
  // as fallbacks, whereas write_address leaves blank parts out. The fallbacks do not reach the
  // model.
  insert_first(address, u"ram:PostcodeCode", filled(buyer.postcode) ? buyer.postcode : u"00000");
  if (filled(buyer.lineOne)) append_text(address, u"ram:LineOne", buyer.lineOne);
  if (filled(buyer.lineTwo)) append_text(address, u"ram:LineTwo", buyer.lineTwo);
  append_text(address, u"ram:CityName", filled(buyer.city) ? buyer.city : kNotAvailable);
  if (filled(buyer.countryId)) append_text(address, u"ram:CountryID", UpperCaseCopy(buyer.countryId));
  // As for the seller, the placeholder is set only after the contact block, so that it does not
  // open a contact.
  if (!filled(buyer.emailAddress)) buyer.emailAddress = kElectronicAddressPlaceholderEmail;
  write_address_and_registration(StartNode, kBuyerParty, buyer.emailAddress, buyer.salesTaxId, buyer.taxId);
  return true;
}

bool TvxCEFACTMashaller::WriteShippinInformation(XmlElement StartNode) {
  const TvxEINVOICEShippingAddress& ship_to = *FDocument->shippingAddress;
  // Leaves before reuse is called, because reuse would create an empty party and a delivery
  // section as a side effect.
  if (!ship_to.filled()) return true;
  XmlElement party = reuse(kShipToParty, StartNode);
  if (!party) return true;
  if (filled(ship_to.id)) append_text(party, u"ram:ID", ship_to.id);
  // Here ram:ID and ram:GlobalID can stand side by side; for the seller they exclude each other. A
  // global id without a scheme is dropped.
  if (filled(ship_to.globalID) && filled(ship_to.schemeID))
    with_attribute(append_text(party, u"ram:GlobalID", ship_to.globalID), u"schemeID", ship_to.schemeID);
  if (filled(ship_to.name)) append_text(party, u"ram:Name", ship_to.name);
  // Tested before the call because reuse creates the address element: without the test, a party
  // that has only a name would get an empty address.
  if (filled(ship_to.postcode) || filled(ship_to.lineOne) || filled(ship_to.lineTwo) || filled(ship_to.city) ||
      filled(ship_to.countryId))
    write_address(reuse(path(kShipToParty, u"ram:PostalTradeAddress"), StartNode), ship_to);
  return true;
}
