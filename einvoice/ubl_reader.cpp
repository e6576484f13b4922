/*
 * Reads UBL invoices and credit notes into the e-invoice document model. The root element's name
 * decides whether a file belongs here, and each Read method then takes the start node, looks up
 * its elements by path and fills its own part of the shared FDocument. Missing elements are mostly
 * no error: the field keeps its value and the method still returns true. Dates all pass through
 * ReadDate, and both parties through ReadParty. The Write methods produce no XML and return fixed
 * results.
 */
#include "einvoice/ubl_reader.h"

#include <memory>

#include "einvoice/cii_read_util.h"
#include "einvoice/marshaller_detect.h"
#include "einvoice/marshaller_trace.h"
#include "einvoice/model_lists.h"
#include "einvoice/xml_entry_walk.h"
#include "foundation/vx_date_time.h"
#include "foundation/vx_strings_ex.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/last_error.h"
#include "platform/sysutils/number_convert.h"
#include "platform/text/trim.h"

namespace {

using vx::XmlElement;
using vx::cii::first;
using vx::cii::read_text;
using vx::cii::same_text;
using vx::cii::trimmed_text;

// The street name with its building number, or the first two address
// lines.
void read_street(XmlElement address, TvxAddress& party) {
  // A street name wins over address lines, which are then not looked at. "Main Street" with
  // building number "5" becomes "Main Street 5".
  if (read_text(u"cbc:StreetName", address, party.lineOne)) {
    std::u16string number;
    if (read_text(u"cbc:BuildingNumber", address, number)) party.lineOne = vx::trim_copy(party.lineOne + u" " + number);
    return;
  }
  const XmlElement line = first(u"cac:AddressLine", address);
  if (!line || !read_text(u"cbc:Line", line, party.lineOne)) return;
  const XmlElement second = line.next_sibling();
  // The next sibling may be a different element of the address, such as the country, so its name
  // is checked before it is taken as the second line.
  if (vx::has_full_name(second, u"cac:AddressLine")) read_text(u"cbc:Line", second, party.lineTwo);
}

// The VAT and other tax registrations of a party, until both are found.
void read_tax_schemes(XmlElement party, std::u16string& sales_tax_id, std::u16string& tax_id) {
  for (XmlElement scheme = vx::this_or_next_named(first(u"cac:PartyTaxScheme", party), u"cac:PartyTaxScheme"); scheme;
       scheme = vx::next_named(scheme, u"cac:PartyTaxScheme")) {
    const std::u16string scheme_id = trimmed_text(first(u"cac:TaxScheme/cbc:ID", scheme));
    const bool vat = !scheme_id.empty() && same_text(scheme_id, u"VAT");
    // A scheme without an ID counts as not VAT and goes to tax_id. While one of the two targets is
    // still blank, a further scheme of the kind already found is read into the same target again.
    read_text(u"cbc:CompanyID", scheme, vat ? sales_tax_id : tax_id);
    if (!vx::trim_view(sales_tax_id).empty() && !vx::trim_view(tax_id).empty()) break;
  }
}

}  // namespace

TvxUBLMashaller::TvxUBLMashaller(TvxEINVOICEDocument* Document) : TvxEINVOICEMarshaller(Document) {
  // Creating the marshaller already marks the document as UBL, before anything is read, so create
  // it only for a document that is to be treated as such.
  FDocument->xmlType = UBL;
  FSaveXMLAttachm = true;
}

const TvxMarshallerClass& TvxUBLMashaller::ClassInfo() {
  // Built on the first call and shared from then on. It pairs the file test with a factory, so a
  // format can be tested before any marshaller exists. The factory returns a raw pointer from new,
  // which the caller has to free.
  static const TvxMarshallerClass info{
      u"TvxUBLMashaller", &TvxUBLMashaller::IsOwnDocumentType,
      [](TvxEINVOICEDocument* Document) -> TvxEINVOICEMarshaller* { return new TvxUBLMashaller(Document); }};
  return info;
}

bool TvxUBLMashaller::IsOwnDocumentType(const std::u16string& Path, TvxDevLog* DevLog) {
  vx::einvoice_trace(DevLog, u"UBL tests its accountability");
  return vx::xml_file_root_is(Path, DevLog, u"wrong document format", {u"Invoice", u"CreditNote"});
}

// Takes the name without prefix and stores it with "ubl:", whatever prefix the file uses. On
// false, the name stored earlier stays.
bool TvxUBLMashaller::TestMainNodeName(const std::u16string& ANodeName) {
  if (same_text(ANodeName, u"Invoice")) {
    FTopLevelNodeName = u"ubl:Invoice";
    return true;
  }
  if (same_text(ANodeName, u"CreditNote")) {
    FTopLevelNodeName = u"ubl:CreditNote";
    return true;
  }
  return false;
}

// Returns what the last successful TestMainNodeName stored, so that call has to come first.
std::u16string TvxUBLMashaller::GetMainNodeName() { return FTopLevelNodeName; }

// Drops the dashes and reads the first eight characters, so "2024-03-15+01:00" becomes "20240315"
// and the time zone is ignored. Text that is too short, such as "2024-3-5" with six digits left,
// gives 0, which stands for no date.
TDateTime TvxUBLMashaller::ConvertDocumentStringToDateTime(const std::u16string& Content,
                                                           const std::u16string& /*Format*/) {
  std::u16string digits;
  for (char16_t c : Content)
    if (c != u'-') digits += c;
  if (digits.size() < 8) return 0;
  // Eight characters need not form a date. The exception is turned into 0 here so that one bad
  // date does not end the reading of the document.
  try {
    return TvxDateTime::StrToDateTime_YYYYMMDD(digits.substr(0, 8));
  } catch (...) {
    return 0;
  }
}

// The result says whether there was text, not whether it was a date. Missing or blank text leaves
// Target alone and returns false; unreadable text returns true and sets Target to 0, replacing an
// earlier value.
bool TvxUBLMashaller::ReadDate(const std::u16string& Path, XmlElement Start, TDateTime& Target) {
  const std::u16string text = trimmed_text(first(Path, Start));
  if (text.empty()) return false;
  Target = ConvertDocumentStringToDateTime(text, u"");
  return true;
}

bool TvxUBLMashaller::ReadHeaderInformation(XmlElement StartNode) {
  read_text(u"cbc:ID", StartNode, FDocument->documentId);
  XmlElement type = first(u"cbc:InvoiceTypeCode", StartNode);
  if (!type) type = first(u"cbc:CreditNoteTypeCode", StartNode);
  if (const std::u16string code = trimmed_text(type); !code.empty()) {
    FDocument->typeCodeRaw = code;
    // Only the digits are counted here, but the whole code is converted below. "A380" has three
    // digits and still fails to convert, so the exception leaves this method with typeCodeRaw
    // already set and the date and notes unread.
    if (TvxStringsEx::ApplyCharsetW(u"0123456789", code).size() == 3) {
      int64_t number = 0;
      if (!TryStrToInt64(code, number)) throw EConvertError("type code is no integer");
      // For example, 381 gives "GO" and 380 gives "RO". Codes without exactly three digits take
      // the "RO" branch below.
      FDocument->typeCode = (number == 381 || number == 384 || number == 389) ? u"GO" : u"RO";
    } else {
      FDocument->typeCode = u"RO";
    }
  }
  ReadDate(u"cbc:IssueDate", StartNode, FDocument->issueDate);
  std::u16string notes;
  bool any = false;
  for (XmlElement note = vx::this_or_next_named(first(u"cbc:Note", StartNode), u"cbc:Note"); note;
       note = vx::next_named(note, u"cbc:Note")) {
    // The flag counts notes, not text, so a blank note between two others keeps its line: "A", ""
    // and "B" become "A", an empty line and "B".
    if (any) notes += u"\r\n";
    notes += trimmed_text(note);
    any = true;
  }
  FDocument->description = vx::trim_copy(notes);
  return true;
}

// PartyElement is the supplier or customer wrapper, with the cac:Party inside it. The string
// references are fields of the same seller or buyer that is passed as Party, so everything is
// written straight into the model.
void TvxUBLMashaller::ReadParty(XmlElement PartyElement, TvxAddress& Party, std::u16string& SchemeID,
                                std::u16string& EmailAddress, std::u16string& SalesTaxId, std::u16string& TaxId,
                                bool Buyer) {
  read_text(Buyer ? u"cbc:SupplierAssignedAccountID" : u"cbc:CustomerAssignedAccountID", PartyElement, Party.id);
  const XmlElement party = first(u"cac:Party", PartyElement);
  if (!party) return;
  // Only a buyer falls back to the party's own identification; a seller without an assigned
  // account ID keeps its id as it was.
  if (Buyer && vx::trim_view(Party.id).empty()) read_text(u"cac:PartyIdentification/cbc:ID", party, Party.id);
  if (!read_text(u"cac:PartyName/cbc:Name", party, Party.name)) {
    // The legal entity is consulted only when the party has no name of its own. SchemeID is filled
    // on this path alone.
    if (const XmlElement legal = first(u"cac:PartyLegalEntity", party)) {
      read_text(u"cbc:RegistrationName", legal, Party.name);
      read_text(u"cbc:CompanyID", legal, SchemeID);
    }
  }
  read_text(u"cac:Contact/cbc:ElectronicMail", party, EmailAddress);
  const XmlElement address = first(u"cac:PostalAddress", party);
  // Without a postal address the method ends here, so the tax registrations below are not read
  // either.
  if (!address) return;
  read_text(u"cbc:PostalZone", address, Party.postcode);
  read_street(address, Party);
  read_text(u"cbc:CityName", address, Party.city);
  read_text(u"cac:Country/cbc:IdentificationCode", address, Party.countryId);
  // The address was found directly below the party, so its parent is that same cac:Party element,
  // which holds the tax schemes.
  read_tax_schemes(address.parent(), SalesTaxId, TaxId);
}

bool TvxUBLMashaller::ReadSellerInformation(XmlElement StartNode) {
  if (const XmlElement party = first(u"cac:AccountingSupplierParty", StartNode)) {
    TvxEINVOICESeller& seller = *FDocument->seller;
    ReadParty(party, seller, seller.schemeID, seller.emailAddress, seller.salesTaxId, seller.taxId, false);
  }
  return true;
}

bool TvxUBLMashaller::ReadBuyerInformation(XmlElement StartNode) {
  if (const XmlElement party = first(u"cac:AccountingCustomerParty", StartNode)) {
    TvxEINVOICEBuyer& buyer = *FDocument->buyer;
    ReadParty(party, buyer, buyer.schemeID, buyer.emailAddress, buyer.salesTaxId, buyer.taxId, true);
  }
  return true;
}

bool TvxUBLMashaller::ReadOrderInformations(XmlElement StartNode) {
  const XmlElement reference = first(u"cac:OrderReference", StartNode);
  if (!vx::has_full_name(reference, u"cac:OrderReference")) return true;
  // A failure is recorded and the method still returns true, so a bad order does not stop the rest
  // of the document. Only the first order reference is read.
  try {
    auto order = std::make_unique<TvxEINVOICEOrder>();
    read_text(u"cbc:ID", reference, order->id);
    ReadDate(u"cbc:IssueDate", reference, order->issueDate);
    // The key is copied first because order is moved in the same call. Reading order->id there
    // could happen after the move, when the pointer is already null.
    const std::u16string key = order->id;
    vx::append_entry(FDocument->orders, key, std::move(order));
  } catch (...) {
    vx::record_current_exception("ReadOrderInformations");
    // an order that does not read is left out
  }
  return true;
}

bool TvxUBLMashaller::ReadTermsInformations(XmlElement StartNode) {
  const XmlElement delivery_terms = first(u"cac:DeliveryTerms", StartNode);
  if (vx::has_full_name(delivery_terms, u"cac:DeliveryTerms"))
    read_text(u"cbc:LossRiskResponsibilityCode", delivery_terms, FDocument->deliveryTerms);
  // The due date of the whole invoice is the default for terms without their own. It is held only
  // here and reaches the model through a cac:PaymentTerms element.
  TDateTime due_date = 0;
  ReadDate(u"cbc:DueDate", StartNode, due_date);
  try {
    for (XmlElement terms = vx::this_or_next_named(first(u"cac:PaymentTerms", StartNode), u"cac:PaymentTerms"); terms;
         terms = vx::next_named(terms, u"cac:PaymentTerms")) {
      auto term = std::make_unique<TvxEINVOICETermsOfPayment>();
      for (XmlElement note = vx::this_or_next_named(first(u"cbc:Note", terms), u"cbc:Note"); note;
           note = vx::next_named(note, u"cbc:Note")) {
        const std::u16string text = trimmed_text(note);
        // Notes are joined line by line: "10 days" and "2 percent" give two lines. While the
        // description is blank, the text replaces it, so a blank first note leaves no empty line
        // in front.
        term->SetDesc(vx::trim_view(term->desc()).empty() ? text : term->desc() + u"\r\n" + text);
      }
      // The presence of the element decides, not its content. An empty cbc:PaymentDueDate leaves
      // the term's initial date, and the invoice's due date is not used.
      if (first(u"cbc:PaymentDueDate", terms))
        ReadDate(u"cbc:PaymentDueDate", terms, term->issueDate);
      else if (due_date != 0)
        term->issueDate = due_date;
      vx::append_counted(FDocument->termsOfPaym, std::move(term));
    }
  } catch (...) {
    vx::record_current_exception("ReadTermsInformations");
    // a term that does not read ends the walk; those before stay
  }
  return true;
}

bool TvxUBLMashaller::ReadDeliveryInformations(XmlElement StartNode) {
  XmlElement period = first(u"cac:InvoicePeriod", StartNode);
  if (!period) period = first(u"cac:CreditNotePeriod", StartNode);
  if (period) {
    ReadDate(u"cbc:StartDate", period, FDocument->payment->billingPeriodStart);
    ReadDate(u"cbc:EndDate", period, FDocument->payment->billingPeriodEnd);
  }
  // Searches the direct children by name without prefix and stops at the first Delivery; further
  // ones are not read.
  XmlElement delivery = StartNode.first_child();
  while (delivery && !vx::cii::is_named(delivery, u"Delivery")) delivery = delivery.next_sibling();
  TDateTime date = 0;
  // A delivery is added only if the date element has text; a Delivery without it leaves no entry.
  if (delivery && ReadDate(u"cbc:ActualDeliveryDate", delivery, date)) FDocument->addDelivery(date);
  return true;
}

bool TvxUBLMashaller::ReadDeliveryNoteInformations(XmlElement StartNode) {
  // Unlike the walks that skip to the next element of a name, this one ends at the first sibling
  // with another name, so only references standing directly together are read. The try block is
  // inside the loop, so a failing one does not stop those after it.
  for (XmlElement reference = first(u"cac:DespatchDocumentReference", StartNode);
       vx::has_full_name(reference, u"cac:DespatchDocumentReference"); reference = reference.next_sibling()) {
    try {
      auto note = std::make_unique<TvxEINVOICEDeliveryNote>();
      note->id = trimmed_text(first(u"cbc:ID", reference));
      ReadDate(u"cbc:IssueDate", reference, note->issueDate);
      vx::append_counted(FDocument->deliveryNotes, std::move(note));
    } catch (...) {
      vx::record_current_exception("ReadDeliveryNoteInformations");
      // a delivery note that does not read is left out
    }
  }
  return true;
}

bool TvxUBLMashaller::ReadPaymentInformations(XmlElement StartNode) {
  read_text(u"cbc:DocumentCurrencyCode", StartNode, FDocument->payment->invoiceCurrencyCode);
  return true;
}

bool TvxUBLMashaller::ReadBankInformations(XmlElement StartNode) {
  // Bank data is stored in the seller, so without one there is nowhere to put it.
  if (!FDocument->seller) return false;
  const auto assign = [](const char16_t* path, XmlElement start, std::u16string& target) {
    // An element that exists but is empty clears the target; a missing element leaves it as it
    // was.
    if (const XmlElement element = first(path, start)) target = trimmed_text(element);
  };
  try {
    for (XmlElement means = vx::this_or_next_named(first(u"cac:PaymentMeans", StartNode), u"cac:PaymentMeans"); means;
         means = vx::next_named(means, u"cac:PaymentMeans")) {
      // Each cac:PaymentMeans gives one entry, even if it names only a payment code and no
      // account.
      auto bank = std::make_unique<TvxEINVOICESellerBank>();
      assign(u"cbc:PaymentMeansCode", means, bank->typeCode);
      assign(u"cac:PayeeFinancialAccount/cbc:ID", means, bank->ibanID);
      assign(u"cac:PayeeFinancialAccount/cac:FinancialInstitutionBranch/cbc:ID", means, bank->bicID);
      vx::append_counted(FDocument->seller->bankDatas, std::move(bank));
    }
  } catch (...) {
    vx::record_current_exception("ReadBankInformations");
    // Here a failure is reported to the caller, unlike in the order, terms and delivery note
    // readers. Entries appended before it stay in the seller.
    return false;
  }
  return true;
}

// None of these touches the element it is given. The fixed result is true for shipping, look-alike
// file and contract, and false for the others.
bool TvxUBLMashaller::WriteLongDateTimeTags(XmlElement, const std::u16string&, TDateTime, bool, bool) { return false; }
bool TvxUBLMashaller::WriteHeaderInformation(XmlElement) { return false; }
bool TvxUBLMashaller::WriteSellerInformation(XmlElement) { return false; }
bool TvxUBLMashaller::WriteBuyerInformation(XmlElement) { return false; }
bool TvxUBLMashaller::WriteShippinInformation(XmlElement) { return true; }
bool TvxUBLMashaller::WriteOrderInformations(XmlElement) { return false; }
bool TvxUBLMashaller::WriteDeliveryNoteInformations(XmlElement) { return false; }
bool TvxUBLMashaller::WriteTermsInformations(XmlElement) { return false; }
bool TvxUBLMashaller::WriteDeliveryInformations(XmlElement) { return false; }
bool TvxUBLMashaller::WritePaymentInformations(XmlElement) { return false; }
bool TvxUBLMashaller::WriteBankInformations(XmlElement) { return false; }
bool TvxUBLMashaller::WriteMonetaryInformations(XmlElement) { return false; }
bool TvxUBLMashaller::WriteBillingInformations(XmlElement) { return false; }
bool TvxUBLMashaller::WriteTaxInformations(XmlElement) { return false; }
bool TvxUBLMashaller::WriteLineInformations(XmlElement) { return false; }
bool TvxUBLMashaller::WriteLookALikeFile(XmlElement) { return true; }
bool TvxUBLMashaller::WriteContractInformations(XmlElement) { return true; }
// This and DocumentToXML return null for any input, so a caller has to test the pointer before
// using it.
TStringList* TvxUBLMashaller::GetMainDocumentText() { return nullptr; }
vx::XmlDocument* TvxUBLMashaller::DocumentToXML(vx::XmlDocument*, TStringList*) { return nullptr; }
