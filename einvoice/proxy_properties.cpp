// TvxEINVOICEDocumentProxy: the properties and count operations on the
// current document and its selected entries.
#include "einvoice/model_lists.h"
#include "einvoice/proxy.h"
#include "foundation/case_copy.h"

namespace {

using PxDocument = TvxEINVOICEDocument;
using PxPayment = TvxEINVOICEPayment;
using PxTotals = TvxEINVOICEMonetarySummation;
using PxSeller = TvxEINVOICESeller;
using PxBuyer = TvxEINVOICEBuyer;
using PxBank = TvxEINVOICESellerBank;
using PxTerm = TvxEINVOICETermsOfPayment;
using PxOrder = TvxEINVOICEOrder;
using PxDelivery = TvxEINVOICEDelivery;
using PxNote = TvxEINVOICEDeliveryNote;
using PxAdvice = TvxEINVOICEDespatchAdvice;
using PxTax = TvxEINVOICETax;
using PxLine = TvxEINVOICELineItem;
using PxCharge = TvxEINVOICEItemTradeAllowanceCharge;
using PxAttachment = TvxEINVOICEAttachment;
using P = TvxEINVOICEDocumentProxy;

// The field of entry; missing without an entry.
template <class Entry, class Owner, class V>
V proxy_read(const Entry* entry, V Owner::*field, V missing = V()) {
  // Owner is a separate parameter because a field declared in a base class has a member pointer of
  // that base, not of Entry. V is deduced from both field and missing, so a fallback must have
  // exactly the field's type: 1.0 fits a double field, 1 would not compile. The value is returned
  // as a copy.
  return entry != nullptr ? entry->*field : missing;
}
// Sets the field of entry; nothing without an entry.
template <class Entry, class Owner, class V>
void proxy_write(Entry* entry, V Owner::*field, const V& value) {
  // A missing entry drops the value without an error or a return code, so a caller who must know
  // whether the write took effect has to check the document or the matching count first. V is
  // deduced from the field and from the value, which therefore must have the same type.
  if (entry != nullptr) entry->*field = value;
}

// The entry at index when it is one of list (0 to count - 1); null otherwise.
template <class Entry>
Entry* proxy_listed(const TvxObjectHashList& list, int32_t index) {
  // The range test comes first and short-circuits, so entry_at is reached with a valid index
  // alone. For a list of two entries, 0 and 1 give an entry, while -1 and 2 give null; an empty
  // list gives null for every index.
  return index >= 0 && index < list.Count() ? vx::entry_at<Entry>(list, index) : nullptr;
}

// A single part of the document; null without a document.
template <class Part>
Part* proxy_part(PxDocument* document, std::unique_ptr<Part> PxDocument::*part) {
  // Two cases end in null: no document, and a document whose unique_ptr for this part is empty.
  // The pointer is borrowed; the document keeps ownership, so it must not be deleted or kept
  // beyond the document's life.
  return document != nullptr ? (document->*part).get() : nullptr;
}

// The entry at index of a list of the document; null without a document or
// an entry there.
template <class Entry>
Entry* proxy_selected(PxDocument* document, TvxObjectHashList PxDocument::*list, int32_t index) {
  // Entry cannot be deduced from the arguments, and the list's type does not say what it holds.
  // The caller has to name the class that belongs to the list; a wrong pairing would still
  // compile.
  return document != nullptr ? proxy_listed<Entry>(document->*list, index) : nullptr;
}

// The count of a list of the current document; 0 without one.
int32_t proxy_count(const TvxEINVOICEDocument* document, const TvxObjectHashList TvxEINVOICEDocument::*list) {
  // An empty list and a missing document both give 0, so a loop from 0 to count - 1 simply does
  // not run in either case.
  return document != nullptr ? (document->*list).Count() : 0;
}

}  // namespace

// The method is const yet hands out a mutable part, which lets getters and setters share one
// lookup. The part is looked up anew on every call, so the accessors below keep no pointer that a
// later load could leave dangling.
PxPayment* P::LivePayment() const { return proxy_part(LiveDocument(), &PxDocument::payment); }
PxTotals* P::LiveTotals() const { return proxy_part(LiveDocument(), &PxDocument::monetarySum); }
PxSeller* P::LiveSeller() const { return proxy_part(LiveDocument(), &PxDocument::seller); }
PxBuyer* P::LiveBuyer() const { return proxy_part(LiveDocument(), &PxDocument::buyer); }

// Bank accounts hang on the seller, not on the document, so proxy_selected cannot reach them and
// the seller has to be tested first. Null means no document, no seller, or no account at
// FBankIndex.
PxBank* P::SelectedBank() const {
  PxSeller* seller = LiveSeller();
  return seller != nullptr ? proxy_listed<PxBank>(seller->bankDatas, FBankIndex) : nullptr;
}
// The index is tested here, at the time of use. An index left over from a longer list therefore
// yields null, and the payment term getters then return their empty values instead of raising.
PxTerm* P::SelectedTerm() const {
  return proxy_selected<PxTerm>(LiveDocument(), &PxDocument::termsOfPaym, FPaymentTermsIndex);
}
PxOrder* P::SelectedOrder() const { return proxy_selected<PxOrder>(LiveDocument(), &PxDocument::orders, FOrdersIndex); }
// Deliveries, delivery notes and despatch advices have an index of their own. Selecting a delivery
// does not move the selection in the other two lists, even when the entries belong together.
PxDelivery* P::SelectedDelivery() const {
  return proxy_selected<PxDelivery>(LiveDocument(), &PxDocument::deliveries, FDeliveryIndex);
}
PxNote* P::SelectedDeliveryNote() const {
  return proxy_selected<PxNote>(LiveDocument(), &PxDocument::deliveryNotes, FDeliveryNoteIndex);
}
PxAdvice* P::SelectedDespatchAdvice() const {
  return proxy_selected<PxAdvice>(LiveDocument(), &PxDocument::despatchAdvices, FDespatchAdviceIndex);
}
PxTax* P::SelectedTax() const { return proxy_selected<PxTax>(LiveDocument(), &PxDocument::tax, FTaxIndex); }
// A negative FLineIndex gives null here because proxy_listed tests both bounds.
// SelectedAllowanceCharge uses the same index with a different test, so the two must not be
// exchanged for each other without a look at the callers.
PxLine* P::SelectedLine() const { return proxy_selected<PxLine>(LiveDocument(), &PxDocument::lineItems, FLineIndex); }

// Only the upper bound of LineIndex is tested; below 0, and an
// AllowanceChargeIndex outside the line's list, reach the lists, which raise.
PxCharge* P::SelectedAllowanceCharge() const {
  PxDocument* document = LiveDocument();
  // With three lines, FLineIndex 2 passes and 3 returns null. The document test has to stay first,
  // since the count is read through that pointer.
  if (document == nullptr || FLineIndex >= document->lineItems.Count()) return nullptr;
  PxLine* line = vx::entry_at<PxLine>(document->lineItems, FLineIndex);
  // FAllowanceChargeIndex counts within the list of the selected line, so its meaning changes with
  // FLineIndex. After choosing another line, take the range from GetAllowanceChargeCount for that
  // line and set the index again; a line without entries has no valid index, not even 0.
  return vx::entry_at<PxCharge>(line->tradeAllowanceCharge, FAllowanceChargeIndex);
}

// Only the upper bound is tested; a negative index reaches the list, which
// raises.
PxAttachment* P::SelectedAttachment() const {
  PxDocument* document = LiveDocument();
  // With two attachments, index 2 returns null and the attachment getters give empty text. Walking
  // from 0 to GetAttachmentCount() - 1 keeps the index inside the list.
  if (document == nullptr || FattachmentIndex >= document->attachments.Count()) return nullptr;
  return vx::entry_at<PxAttachment>(document->attachments, FattachmentIndex);
}

// The counts in this group are exclusive upper bounds for the matching index: a count of 2 means
// that 0 and 1 select an entry. They read the list directly and do not depend on the selection.
int32_t P::GetDeliveryCount() const { return proxy_count(LiveDocument(), &PxDocument::deliveries); }
int32_t P::GetDeliveryNoteCount() const { return proxy_count(LiveDocument(), &PxDocument::deliveryNotes); }
int32_t P::GetDespatchAdviceCount() const { return proxy_count(LiveDocument(), &PxDocument::despatchAdvices); }
int32_t P::GetOrderCount() const { return proxy_count(LiveDocument(), &PxDocument::orders); }
// This repeats the route of SelectedBank through the seller. The result is 0 without a document,
// without a seller, and for a seller without accounts.
int32_t P::GetSellerBankCount() const {
  const PxSeller* seller = LiveSeller();
  return seller != nullptr ? seller->bankDatas.Count() : 0;
}
int32_t P::GetTermsOfPaymentCount() const { return proxy_count(LiveDocument(), &PxDocument::termsOfPaym); }
int32_t P::GetTaxCount() const { return proxy_count(LiveDocument(), &PxDocument::tax); }
int32_t P::GetLineItemCount() const { return proxy_count(LiveDocument(), &PxDocument::lineItems); }
int32_t P::GetAttachmentCount() const { return proxy_count(LiveDocument(), &PxDocument::attachments); }

// The line is named by the zero-based argument, not by FLineIndex, so the charges of a line can be
// counted without moving the selection.
int32_t P::GetAllowanceChargeCount(int32_t LineNumber) const {
  const PxDocument* document = LiveDocument();
  // -1 tells "no such line" apart from 0, a line without allowances or charges. With three lines,
  // LineNumber 2 is counted and 3 gives -1, as does a missing document. A caller that uses the
  // result as a loop bound needs no special case, but one that adds counts up does.
  if (document == nullptr || LineNumber >= document->lineItems.Count()) return -1;
  return vx::entry_at<PxLine>(document->lineItems, LineNumber)->tradeAllowanceCharge.Count();
}

int32_t P::DocumentType() const {
  const PxDocument* document = LiveDocument();
  // The enumerator's number is what callers see, and XMLFileType compares it with 2. Renumbering
  // the enum would change both.
  return document != nullptr ? static_cast<int32_t>(document->documentType) : 0;
}

std::u16string P::XMLFileType() const {
  const PxDocument* document = LiveDocument();
  // Empty text stands for "no document"; with a document loaded, the result is one of the fixed
  // names below.
  if (document == nullptr) return std::u16string();
  // The switch settles the formats whose name follows from xmlType alone. CEFACT and ZUGFeRD_v1
  // leave it by break because their name depends on further fields; a value without a case of its
  // own would take that same path.
  switch (document->xmlType) {
    case FatturaPA_v1x:
      return u"FatturaPA";
    case UBL:
      return u"UBL/XInvoice";
    case CEFACT:
    case ZUGFeRD_v1:
      break;
  }
  // The text is upper-cased before the search, so the case used in the document does not matter,
  // and the word may stand anywhere in it. A standard containing "xrechnung_x" becomes
  // "XRECHNUNG_X" and matches.
  const bool xrechnung = UpperCaseCopy(document->standard).find(u"XRECHNUNG") != std::u16string::npos;
  // The || binds tighter than the ?:, so either condition is enough for the XInvoice name.
  // Document type 2 gives "CEFACT/XInvoice" even when standard is empty; type 1 with a standard
  // that lacks the word gives "CEFACT/ZUGFeRD".
  return xrechnung || DocumentType() == 2 ? u"CEFACT/XInvoice" : u"CEFACT/ZUGFeRD";
}

// This is the same object that the properties work on, so a change made through the pointer shows
// in the getters at once. Null here is the direct test for "no document", which the empty values
// of the getters cannot give.
TvxEINVOICEDocument* P::Document() const { return LiveDocument(); }

// Document header.
std::u16string P::DocumentID() const { return proxy_read(LiveDocument(), &PxDocument::documentId); }
void P::SetDocumentID(const std::u16string& Value) { proxy_write(LiveDocument(), &PxDocument::documentId, Value); }
std::u16string P::Name() const { return proxy_read(LiveDocument(), &PxDocument::name); }
void P::SetName(const std::u16string& Value) { proxy_write(LiveDocument(), &PxDocument::name, Value); }
std::u16string P::TypeCode() const { return proxy_read(LiveDocument(), &PxDocument::typeCode); }
void P::SetTypeCode(const std::u16string& Value) { proxy_write(LiveDocument(), &PxDocument::typeCode, Value); }
std::u16string P::Description() const { return proxy_read(LiveDocument(), &PxDocument::description); }
void P::SetDescription(const std::u16string& Value) { proxy_write(LiveDocument(), &PxDocument::description, Value); }
// Without a document the result is a value-initialised TDateTime, not an error. Callers that show
// or compare the date should make sure first that there is a document.
TDateTime P::IssueDate() const { return proxy_read(LiveDocument(), &PxDocument::issueDate); }
void P::SetIssueDate(TDateTime Value) { proxy_write(LiveDocument(), &PxDocument::issueDate, Value); }
std::u16string P::DeliveryTerms() const { return proxy_read(LiveDocument(), &PxDocument::deliveryTerms); }
void P::SetDeliveryTerms(const std::u16string& Value) {
  proxy_write(LiveDocument(), &PxDocument::deliveryTerms, Value);
}
// XMLFileType searches this text for XRECHNUNG, so its content also decides the reported file
// type.
std::u16string P::Standard() const { return proxy_read(LiveDocument(), &PxDocument::standard); }

// Payment data.
std::u16string P::PaymentID() const { return proxy_read(LivePayment(), &PxPayment::paymentReference); }
// The ID is kept as the payment reference. These setters need the payment part as well as a
// document: when the document has no such part, the value is dropped and no part is created.
void P::SetPaymentID(const std::u16string& Value) { proxy_write(LivePayment(), &PxPayment::paymentReference, Value); }
std::u16string P::PaymentCurrencyCode() const { return proxy_read(LivePayment(), &PxPayment::invoiceCurrencyCode); }
void P::SetPaymentCurrencyCode(const std::u16string& Value) {
  proxy_write(LivePayment(), &PxPayment::invoiceCurrencyCode, Value);
}
std::u16string P::PaymentBuyerIban() const { return proxy_read(LivePayment(), &PxPayment::usedBuyerIban); }
void P::SetPaymentBuyerIban(const std::u16string& Value) {
  proxy_write(LivePayment(), &PxPayment::usedBuyerIban, Value);
}
TDateTime P::PaymentBankCollectionDay() const { return proxy_read(LivePayment(), &PxPayment::bankCollectionDay); }
void P::SetPaymentBankCollectionDay(TDateTime Value) {
  proxy_write(LivePayment(), &PxPayment::bankCollectionDay, Value);
}
// Despite its name, the delivery period is the billing period of the payment part. It is
// independent of the delivery index and of the periods that the single invoice lines carry.
TDateTime P::DeliveryPeriodStart() const { return proxy_read(LivePayment(), &PxPayment::billingPeriodStart); }
void P::SetDeliveryPeriodStart(TDateTime Value) { proxy_write(LivePayment(), &PxPayment::billingPeriodStart, Value); }
TDateTime P::DeliveryPeriodEnd() const { return proxy_read(LivePayment(), &PxPayment::billingPeriodEnd); }
// Start and end are stored separately and not compared, so an end before the start is accepted
// here. Setting one leaves the other as it was.
void P::SetDeliveryPeriodEnd(TDateTime Value) { proxy_write(LivePayment(), &PxPayment::billingPeriodEnd, Value); }

// Totals.
double P::MonetarySumAllowanceTotalAmount() const { return proxy_read(LiveTotals(), &PxTotals::allowanceTotalAmount); }
// The totals are plain stored values. No setter in this group recalculates another total, so a
// caller that changes one has to bring the dependent ones into line itself.
void P::SetMonetarySumAllowanceTotalAmount(double Value) {
  proxy_write(LiveTotals(), &PxTotals::allowanceTotalAmount, Value);
}
double P::MonetarySumChargeTotalAmount() const { return proxy_read(LiveTotals(), &PxTotals::chargeTotalAmount); }
void P::SetMonetarySumChargeTotalAmount(double Value) {
  proxy_write(LiveTotals(), &PxTotals::chargeTotalAmount, Value);
}
double P::MonetarySumGrandTotalAmount() const { return proxy_read(LiveTotals(), &PxTotals::grandTotalAmount); }
// Setting 119.0 here leaves a tax basis of 100.0 and a tax total of 19.0 as they are, and a later
// change of those does not move the grand total.
void P::SetMonetarySumGrandTotalAmount(double Value) { proxy_write(LiveTotals(), &PxTotals::grandTotalAmount, Value); }
double P::MonetarySumLineTotalAmount() const { return proxy_read(LiveTotals(), &PxTotals::lineTotalAmount); }
void P::SetMonetarySumLineTotalAmount(double Value) { proxy_write(LiveTotals(), &PxTotals::lineTotalAmount, Value); }
double P::MonetarySumTaxBasisTotalAmount() const { return proxy_read(LiveTotals(), &PxTotals::taxBasisTotalAmount); }
void P::SetMonetarySumTaxBasisTotalAmount(double Value) {
  proxy_write(LiveTotals(), &PxTotals::taxBasisTotalAmount, Value);
}
// 0.0 is returned both for a stored zero and for a missing totals part. An invoice without tax
// therefore looks the same here as no document at all.
double P::MonetarySumTaxTotalAmount() const { return proxy_read(LiveTotals(), &PxTotals::taxTotalAmount); }
void P::SetMonetarySumTaxTotalAmount(double Value) { proxy_write(LiveTotals(), &PxTotals::taxTotalAmount, Value); }

// Seller.
std::u16string P::SellerID() const { return proxy_read(LiveSeller(), &PxSeller::id); }
// Seller setters change an existing seller and do not create one. The bank accounts further down
// hang on this same object, so without a seller they are out of reach too.
void P::SetSellerID(const std::u16string& Value) { proxy_write(LiveSeller(), &PxSeller::id, Value); }
std::u16string P::SellerName() const { return proxy_read(LiveSeller(), &PxSeller::name); }
void P::SetSellerName(const std::u16string& Value) { proxy_write(LiveSeller(), &PxSeller::name, Value); }
std::u16string P::SellerLine1() const { return proxy_read(LiveSeller(), &PxSeller::lineOne); }
void P::SetSellerLine1(const std::u16string& Value) { proxy_write(LiveSeller(), &PxSeller::lineOne, Value); }
std::u16string P::SellerLine2() const { return proxy_read(LiveSeller(), &PxSeller::lineTwo); }
void P::SetSellerLine2(const std::u16string& Value) { proxy_write(LiveSeller(), &PxSeller::lineTwo, Value); }
std::u16string P::SellerPostCode() const { return proxy_read(LiveSeller(), &PxSeller::postcode); }
void P::SetSellerPostCode(const std::u16string& Value) { proxy_write(LiveSeller(), &PxSeller::postcode, Value); }
std::u16string P::SellerCity() const { return proxy_read(LiveSeller(), &PxSeller::city); }
void P::SetSellerCity(const std::u16string& Value) { proxy_write(LiveSeller(), &PxSeller::city, Value); }
std::u16string P::SellerCountry() const { return proxy_read(LiveSeller(), &PxSeller::countryId); }
void P::SetSellerCountry(const std::u16string& Value) { proxy_write(LiveSeller(), &PxSeller::countryId, Value); }
std::u16string P::SellerSchemeID() const { return proxy_read(LiveSeller(), &PxSeller::schemeID); }
// The scheme is stored apart from the ID. Changing SellerID leaves the old scheme in place, so the
// two should be set together when they belong together.
void P::SetSellerSchemeID(const std::u16string& Value) { proxy_write(LiveSeller(), &PxSeller::schemeID, Value); }
std::u16string P::SellerTaxID() const { return proxy_read(LiveSeller(), &PxSeller::taxId); }
void P::SetSellerTaxID(const std::u16string& Value) { proxy_write(LiveSeller(), &PxSeller::taxId, Value); }
std::u16string P::SellerSalesTaxId() const { return proxy_read(LiveSeller(), &PxSeller::salesTaxId); }
// taxId and salesTaxId are two separate fields. Neither setter looks at the form of the number or
// copies it to the other field, so the caller decides which kind it is passing.
void P::SetSellerSalesTaxId(const std::u16string& Value) { proxy_write(LiveSeller(), &PxSeller::salesTaxId, Value); }
std::u16string P::SellerEmailAddress() const { return proxy_read(LiveSeller(), &PxSeller::emailAddress); }
void P::SetSellerEmailAddress(const std::u16string& Value) {
  proxy_write(LiveSeller(), &PxSeller::emailAddress, Value);
}

// Buyer.
std::u16string P::BuyerID() const { return proxy_read(LiveBuyer(), &PxBuyer::id); }
// The buyer is a part of its own with the same kind of fields as the seller. Either part can be
// missing while the other is present, so a working seller property says nothing about the buyer.
void P::SetBuyerID(const std::u16string& Value) { proxy_write(LiveBuyer(), &PxBuyer::id, Value); }
std::u16string P::BuyerName() const { return proxy_read(LiveBuyer(), &PxBuyer::name); }
void P::SetBuyerName(const std::u16string& Value) { proxy_write(LiveBuyer(), &PxBuyer::name, Value); }
std::u16string P::BuyerLine1() const { return proxy_read(LiveBuyer(), &PxBuyer::lineOne); }
void P::SetBuyerLine1(const std::u16string& Value) { proxy_write(LiveBuyer(), &PxBuyer::lineOne, Value); }
std::u16string P::BuyerLine2() const { return proxy_read(LiveBuyer(), &PxBuyer::lineTwo); }
void P::SetBuyerLine2(const std::u16string& Value) { proxy_write(LiveBuyer(), &PxBuyer::lineTwo, Value); }
std::u16string P::BuyerPostCode() const { return proxy_read(LiveBuyer(), &PxBuyer::postcode); }
void P::SetBuyerPostCode(const std::u16string& Value) { proxy_write(LiveBuyer(), &PxBuyer::postcode, Value); }
std::u16string P::BuyerCity() const { return proxy_read(LiveBuyer(), &PxBuyer::city); }
void P::SetBuyerCity(const std::u16string& Value) { proxy_write(LiveBuyer(), &PxBuyer::city, Value); }
std::u16string P::BuyerCountry() const { return proxy_read(LiveBuyer(), &PxBuyer::countryId); }
void P::SetBuyerCountry(const std::u16string& Value) { proxy_write(LiveBuyer(), &PxBuyer::countryId, Value); }
// The spelling differs from the seller's side: BuyerSchemeId and BuyerTaxId here, SellerSchemeID
// and SellerTaxID there. C++ callers have to follow the case exactly.
std::u16string P::BuyerSchemeId() const { return proxy_read(LiveBuyer(), &PxBuyer::schemeID); }
void P::SetBuyerSchemeId(const std::u16string& Value) { proxy_write(LiveBuyer(), &PxBuyer::schemeID, Value); }
std::u16string P::BuyerTaxId() const { return proxy_read(LiveBuyer(), &PxBuyer::taxId); }
void P::SetBuyerTaxId(const std::u16string& Value) { proxy_write(LiveBuyer(), &PxBuyer::taxId, Value); }
std::u16string P::BuyerSalesTaxId() const { return proxy_read(LiveBuyer(), &PxBuyer::salesTaxId); }
void P::SetBuyerSalesTaxId(const std::u16string& Value) { proxy_write(LiveBuyer(), &PxBuyer::salesTaxId, Value); }
std::u16string P::BuyerEmailAddress() const { return proxy_read(LiveBuyer(), &PxBuyer::emailAddress); }
void P::SetBuyerEmailAddress(const std::u16string& Value) { proxy_write(LiveBuyer(), &PxBuyer::emailAddress, Value); }

// Seller bank accounts.
std::u16string P::BankID() const { return proxy_read(SelectedBank(), &PxBank::proprietaryID); }
// This is the proprietary ID of the account, not its IBAN. The bank properties act on the account
// at FBankIndex, so the index must be set before a read or a write.
void P::SetBankID(const std::u16string& Value) { proxy_write(SelectedBank(), &PxBank::proprietaryID, Value); }
std::u16string P::BankBiC() const { return proxy_read(SelectedBank(), &PxBank::bicID); }
void P::SetBankBiC(const std::u16string& Value) { proxy_write(SelectedBank(), &PxBank::bicID, Value); }
std::u16string P::BankBLZ() const { return proxy_read(SelectedBank(), &PxBank::germanBankleitzahlID); }
void P::SetBankBLZ(const std::u16string& Value) { proxy_write(SelectedBank(), &PxBank::germanBankleitzahlID, Value); }
std::u16string P::BankIBAN() const { return proxy_read(SelectedBank(), &PxBank::ibanID); }
// The IBAN is stored as given, without a check of its form. BIC and Bankleitzahl are not derived
// from it, so switching an account means setting these fields too.
void P::SetBankIBAN(const std::u16string& Value) { proxy_write(SelectedBank(), &PxBank::ibanID, Value); }
std::u16string P::BankName() const { return proxy_read(SelectedBank(), &PxBank::name); }
void P::SetBankName(const std::u16string& Value) { proxy_write(SelectedBank(), &PxBank::name, Value); }
std::u16string P::BankTypeCode() const { return proxy_read(SelectedBank(), &PxBank::typeCode); }
void P::SetBankTypeCode(const std::u16string& Value) { proxy_write(SelectedBank(), &PxBank::typeCode, Value); }

// Payment terms.
std::u16string P::PaymentTermsDesc() const {
  // The description is reached through desc() and SetDesc() rather than a data member, so
  // proxy_read and proxy_write, which take a pointer to a field, cannot serve here. The null test
  // is written out with the same result: empty text without a term.
  const TvxEINVOICETermsOfPayment* term = SelectedTerm();
  return term ? term->desc() : std::u16string();
}
void P::SetPaymentTermsDesc(const std::u16string& Value) {
  if (TvxEINVOICETermsOfPayment* term = SelectedTerm()) term->SetDesc(Value);
}
// The due date lives in the term's issueDate field. Code that works on the model directly must not
// take that field for the date on which the term was issued.
TDateTime P::PaymentTermsDueDate() const { return proxy_read(SelectedTerm(), &PxTerm::issueDate); }
void P::SetPaymentTermsDueDate(TDateTime Value) { proxy_write(SelectedTerm(), &PxTerm::issueDate, Value); }
int32_t P::PaymentTermsTypeId() const { return proxy_read(SelectedTerm(), &PxTerm::typeId); }
void P::SetPaymentTermsTypeId(int32_t Value) { proxy_write(SelectedTerm(), &PxTerm::typeId, Value); }
// Percent and amount are independent fields. Setting 2.0 percent does not work out an amount, and
// setting an amount leaves the percent alone.
double P::PaymentTermsCalcPercent() const { return proxy_read(SelectedTerm(), &PxTerm::calcPercent); }
void P::SetPaymentTermsCalcPercent(double Value) { proxy_write(SelectedTerm(), &PxTerm::calcPercent, Value); }
double P::PaymentTermsCalcAmount() const { return proxy_read(SelectedTerm(), &PxTerm::calcAmount); }
void P::SetPaymentTermsCalcAmount(double Value) { proxy_write(SelectedTerm(), &PxTerm::calcAmount, Value); }
// Base date, period measure and unit describe a period, but nothing here turns them into a due
// date. A base date with a measure of 10 leaves PaymentTermsDueDate unchanged.
TDateTime P::PaymentTermsBaseDate() const { return proxy_read(SelectedTerm(), &PxTerm::baseDate); }
void P::SetPaymentTermsBaseDate(TDateTime Value) { proxy_write(SelectedTerm(), &PxTerm::baseDate, Value); }
double P::PaymentTermsBasisPeriodMeasure() const { return proxy_read(SelectedTerm(), &PxTerm::basisPeriodMeasure); }
void P::SetPaymentTermsBasisPeriodMeasure(double Value) {
  proxy_write(SelectedTerm(), &PxTerm::basisPeriodMeasure, Value);
}
// The unit of the measure is kept in basisPeriodUnicode. The number in
// PaymentTermsBasisPeriodMeasure has no meaning without it, and changing the unit does not convert
// the number.
std::u16string P::PaymentTermsBasisPeriodMeasureUnit() const {
  return proxy_read(SelectedTerm(), &PxTerm::basisPeriodUnicode);
}
void P::SetPaymentTermsBasisPeriodMeasureUnit(const std::u16string& Value) {
  proxy_write(SelectedTerm(), &PxTerm::basisPeriodUnicode, Value);
}

// Order references.
std::u16string P::OrderId() const { return proxy_read(SelectedOrder(), &PxOrder::id); }
// This is the reference of the order at FOrdersIndex in the document's own list. The order data of
// an invoice line are separate fields, and a change here does not reach them.
void P::SetOrderId(const std::u16string& Value) { proxy_write(SelectedOrder(), &PxOrder::id, Value); }
TDateTime P::OrderIssueDate() const { return proxy_read(SelectedOrder(), &PxOrder::issueDate); }
void P::SetOrderIssueDate(TDateTime Value) { proxy_write(SelectedOrder(), &PxOrder::issueDate, Value); }

// Deliveries.
TDateTime P::DeliveryDate() const { return proxy_read(SelectedDelivery(), &PxDelivery::issueDate); }
// A delivery keeps its date in issueDate, like the orders, notes and advices. The write goes to an
// existing delivery at FDeliveryIndex; with an empty list nothing is added.
void P::SetDeliveryDate(TDateTime Value) { proxy_write(SelectedDelivery(), &PxDelivery::issueDate, Value); }

// Delivery notes.
std::u16string P::DeliveryNoteId() const { return proxy_read(SelectedDeliveryNote(), &PxNote::id); }
void P::SetDeliveryNoteId(const std::u16string& Value) { proxy_write(SelectedDeliveryNote(), &PxNote::id, Value); }
TDateTime P::DeliveryNoteDate() const { return proxy_read(SelectedDeliveryNote(), &PxNote::issueDate); }
void P::SetDeliveryNoteDate(TDateTime Value) { proxy_write(SelectedDeliveryNote(), &PxNote::issueDate, Value); }

// Despatch advices.
std::u16string P::despatchAdviceNo() const { return proxy_read(SelectedDespatchAdvice(), &PxAdvice::id); }
// The number is stored as the entry's id. It is text, so leading zeros such as in "00042" are
// kept.
void P::SetDespatchAdviceNo(const std::u16string& Value) {
  proxy_write(SelectedDespatchAdvice(), &PxAdvice::id, Value);
}
TDateTime P::despatchAdviceDate() const { return proxy_read(SelectedDespatchAdvice(), &PxAdvice::issueDate); }
void P::SetDespatchAdviceDate(TDateTime Value) { proxy_write(SelectedDespatchAdvice(), &PxAdvice::issueDate, Value); }

// Tax breakdown.
std::u16string P::TaxTypeCode() const { return proxy_read(SelectedTax(), &PxTax::typeCode); }
// The tax properties act on the breakdown entry at FTaxIndex. Type code, category, percent and
// amounts of one rate share that entry, so the index must stay put while they are set.
void P::SetTaxTypeCode(const std::u16string& Value) { proxy_write(SelectedTax(), &PxTax::typeCode, Value); }
std::u16string P::TaxCategory() const { return proxy_read(SelectedTax(), &PxTax::category); }
void P::SetTaxCategory(const std::u16string& Value) { proxy_write(SelectedTax(), &PxTax::category, Value); }
double P::TaxApplicablePercent() const { return proxy_read(SelectedTax(), &PxTax::applicablePercent); }
void P::SetTaxApplicablePercent(double Value) { proxy_write(SelectedTax(), &PxTax::applicablePercent, Value); }
double P::TaxBasisAmount() const { return proxy_read(SelectedTax(), &PxTax::basisAmount); }
void P::SetTaxBasisAmount(double Value) { proxy_write(SelectedTax(), &PxTax::basisAmount, Value); }
double P::TaxCalculatedAmount() const { return proxy_read(SelectedTax(), &PxTax::calculatedAmount); }
// The amount is taken as given. A basis of 100.0 and 19.0 percent do not produce 19.0 here, and
// the tax total of the document is not adjusted either.
void P::SetTaxCalculatedAmount(double Value) { proxy_write(SelectedTax(), &PxTax::calculatedAmount, Value); }

// Invoice lines.
std::u16string P::LineId() const { return proxy_read(SelectedLine(), &PxLine::id); }
// The ID is a text field of the line and has no part in the selection. FLineIndex counts positions
// from 0, so a line with the ID "1" may well be at index 0.
void P::SetLineId(const std::u16string& Value) { proxy_write(SelectedLine(), &PxLine::id, Value); }
std::u16string P::LineName() const { return proxy_read(SelectedLine(), &PxLine::name); }
void P::SetLineName(const std::u16string& Value) { proxy_write(SelectedLine(), &PxLine::name, Value); }
std::u16string P::LineUnit() const { return proxy_read(SelectedLine(), &PxLine::unitId); }
void P::SetLineUnit(const std::u16string& Value) { proxy_write(SelectedLine(), &PxLine::unitId, Value); }
double P::LineQuantity() const { return proxy_read(SelectedLine(), &PxLine::quantity); }
void P::SetLineQuantity(double Value) { proxy_write(SelectedLine(), &PxLine::quantity, Value); }
double P::LineSinglePrice() const { return proxy_read(SelectedLine(), &PxLine::singlePrice); }
// Price, quantity and line total are stored independently. With a quantity of 3.0, a new price of
// 2.5 does not make the line total 7.5; the caller sets LineTotalAmount as well.
void P::SetLineSinglePrice(double Value) { proxy_write(SelectedLine(), &PxLine::singlePrice, Value); }
double P::LineTotalAmount() const { return proxy_read(SelectedLine(), &PxLine::lineTotalAmount); }
void P::SetLineTotalAmount(double Value) { proxy_write(SelectedLine(), &PxLine::lineTotalAmount, Value); }
double P::LineTradeTax() const { return proxy_read(SelectedLine(), &PxLine::tradeTax); }
void P::SetLineTradeTax(double Value) { proxy_write(SelectedLine(), &PxLine::tradeTax, Value); }
// Without a selected line the result is 1.0, unlike the 0.0 of the other numbers, so a price
// divided by it stays as it is. The fallback covers a missing line alone: a line whose field holds
// 0.0 returns 0.0.
double P::LinePriceBasisQuantity() const { return proxy_read(SelectedLine(), &PxLine::priceBasisQuantity, 1.0); }
void P::SetLinePriceBasisQuantity(double Value) { proxy_write(SelectedLine(), &PxLine::priceBasisQuantity, Value); }
std::u16string P::LineGlobalArticleId() const { return proxy_read(SelectedLine(), &PxLine::globalArticleId); }
void P::SetLineGlobalArticleId(const std::u16string& Value) {
  // Global, seller and buyer article IDs are three separate fields of the line, and none stands in
  // for another: an empty one reads as empty even if the others are filled.
  proxy_write(SelectedLine(), &PxLine::globalArticleId, Value);
}
std::u16string P::LineSellerArticleId() const { return proxy_read(SelectedLine(), &PxLine::sellerArticleId); }
void P::SetLineSellerArticleId(const std::u16string& Value) {
  proxy_write(SelectedLine(), &PxLine::sellerArticleId, Value);
}
std::u16string P::LineBuyerArticleId() const { return proxy_read(SelectedLine(), &PxLine::buyerArticleId); }
void P::SetLineBuyerArticleId(const std::u16string& Value) {
  proxy_write(SelectedLine(), &PxLine::buyerArticleId, Value);
}
std::u16string P::LineDeliveryNoteNumber() const { return proxy_read(SelectedLine(), &PxLine::deliveryNoteNumber); }
void P::SetLineDeliveryNoteNumber(const std::u16string& Value) {
  // The number is free text on the line and is not looked up in the document's list of delivery
  // notes. A note renamed through SetDeliveryNoteId keeps its old number here until this field is
  // set too.
  proxy_write(SelectedLine(), &PxLine::deliveryNoteNumber, Value);
}
std::u16string P::LineDeliveryNoteItem() const { return proxy_read(SelectedLine(), &PxLine::deliveryNoteItem); }
void P::SetLineDeliveryNoteItem(const std::u16string& Value) {
  proxy_write(SelectedLine(), &PxLine::deliveryNoteItem, Value);
}
TDateTime P::LineDeliveryNoteDate() const { return proxy_read(SelectedLine(), &PxLine::deliveryNoteDate); }
void P::SetLineDeliveryNoteDate(TDateTime Value) { proxy_write(SelectedLine(), &PxLine::deliveryNoteDate, Value); }
// This period belongs to the selected line. The document-wide DeliveryPeriodStart comes from the
// payment part and does not serve as a fallback when the line has none.
TDateTime P::LineDeliveryPeriodStart() const { return proxy_read(SelectedLine(), &PxLine::deliveryPeriodStart); }
void P::SetLineDeliveryPeriodStart(TDateTime Value) {
  proxy_write(SelectedLine(), &PxLine::deliveryPeriodStart, Value);
}
TDateTime P::LineDeliveryPeriodEnd() const { return proxy_read(SelectedLine(), &PxLine::deliveryPeriodEnd); }
void P::SetLineDeliveryPeriodEnd(TDateTime Value) { proxy_write(SelectedLine(), &PxLine::deliveryPeriodEnd, Value); }
TDateTime P::LineDeliveryDate() const { return proxy_read(SelectedLine(), &PxLine::deliveryDate); }
// The single delivery date is a field beside the period's start and end. Setting it does not clear
// or move them.
void P::SetLineDeliveryDate(TDateTime Value) { proxy_write(SelectedLine(), &PxLine::deliveryDate, Value); }
std::u16string P::LineOrderId() const { return proxy_read(SelectedLine(), &PxLine::orderId); }
void P::SetLineOrderId(const std::u16string& Value) { proxy_write(SelectedLine(), &PxLine::orderId, Value); }
std::u16string P::LineOrderPos() const { return proxy_read(SelectedLine(), &PxLine::orderPos); }
void P::SetLineOrderPos(const std::u16string& Value) { proxy_write(SelectedLine(), &PxLine::orderPos, Value); }
TDateTime P::LineOrderDate() const { return proxy_read(SelectedLine(), &PxLine::orderDate); }
// The line holds its own order ID, position and date. They are not filled from the document's
// orders, so a caller that wants them to agree has to write both places.
void P::SetLineOrderDate(TDateTime Value) { proxy_write(SelectedLine(), &PxLine::orderDate, Value); }
std::u16string P::LineCostCentre() const { return proxy_read(SelectedLine(), &PxLine::costCentre); }
void P::SetLineCostCentre(const std::u16string& Value) { proxy_write(SelectedLine(), &PxLine::costCentre, Value); }

// Allowances and charges of the selected line.
int32_t P::AllChargeIndexTypeID() const { return proxy_read(SelectedAllowanceCharge(), &PxCharge::typeId); }
// Two indexes decide the target, first FLineIndex, then FAllowanceChargeIndex within that line.
// Reads in this group go through the same lookup as writes, so a getter can raise on a bad index
// too, unlike the getters of the other line data.
void P::SetAllChargeIndexTypeID(int32_t Value) { proxy_write(SelectedAllowanceCharge(), &PxCharge::typeId, Value); }
double P::AllChargeCalculationPercent() const {
  return proxy_read(SelectedAllowanceCharge(), &PxCharge::calculationPercent);
}
void P::SetAllChargeCalculationPercent(double Value) {
  // The percent is stored beside the amount and neither is worked out from the other. Line and
  // document totals stay unchanged as well.
  proxy_write(SelectedAllowanceCharge(), &PxCharge::calculationPercent, Value);
}
double P::AllChargeAmountValue() const { return proxy_read(SelectedAllowanceCharge(), &PxCharge::amount); }
void P::SetAllChargeAmountValue(double Value) { proxy_write(SelectedAllowanceCharge(), &PxCharge::amount, Value); }
std::u16string P::AllChargeAmountCurrency() const { return proxy_read(SelectedAllowanceCharge(), &PxCharge::currency); }
void P::SetAllChargeAmountCurrency(const std::u16string& Value) {
  // The currency belongs to this one allowance or charge. It is not taken from
  // PaymentCurrencyCode, and changing the invoice currency leaves it as it is.
  proxy_write(SelectedAllowanceCharge(), &PxCharge::currency, Value);
}
std::u16string P::AllChargeAmountDescription() const {
  return proxy_read(SelectedAllowanceCharge(), &PxCharge::description);
}
void P::SetAllChargeAmountDescription(const std::u16string& Value) {
  proxy_write(SelectedAllowanceCharge(), &PxCharge::description, Value);
}

// Attachments.
std::u16string P::AttachmentId() const { return proxy_read(SelectedAttachment(), &PxAttachment::OriginalFileName); }
// ID and name share one field, OriginalFileName. Setting the ID therefore changes what
// AttachmentName returns, and the later of two different writes wins.
void P::SetAttachmentId(const std::u16string& Value) {
  proxy_write(SelectedAttachment(), &PxAttachment::OriginalFileName, Value);
}
std::u16string P::AttachmentName() const { return proxy_read(SelectedAttachment(), &PxAttachment::OriginalFileName); }
void P::SetAttachmentName(const std::u16string& Value) {
  proxy_write(SelectedAttachment(), &PxAttachment::OriginalFileName, Value);
}
std::u16string P::AttachmentDescription() const { return proxy_read(SelectedAttachment(), &PxAttachment::Description); }
void P::SetAttachmentDescription(const std::u16string& Value) {
  // The description is separate from the file name. For the files embedded in a loaded PDF, it
  // appears again as the description of the attachment in the look-alike PDF.
  proxy_write(SelectedAttachment(), &PxAttachment::Description, Value);
}
std::u16string P::AttachmentMimeType() const { return proxy_read(SelectedAttachment(), &PxAttachment::MimeType); }
void P::SetAttachmentMimeType(const std::u16string& Value) {
  // The type is stored as given and is not derived from the name, so renaming an attachment from
  // .txt to .pdf leaves its MIME type unchanged.
  proxy_write(SelectedAttachment(), &PxAttachment::MimeType, Value);
}
// The path outlives the file: SaveLookALikeOnPath removes the attachment files after embedding
// them, while the record and its path stay. A caller that needs the file itself has to copy it
// before that call, and a path read afterwards does not prove that the file exists.
std::u16string P::AttachmentPath() const { return proxy_read(SelectedAttachment(), &PxAttachment::FilePath); }
void P::SetAttachmentPath(const std::u16string& Value) {
  // This changes the record alone; no file is moved, copied or opened, and a wrong path goes
  // unnoticed here. The file has to exist when the look-alike PDF is written, because a missing
  // one makes that output fail.
  proxy_write(SelectedAttachment(), &PxAttachment::FilePath, Value);
}
