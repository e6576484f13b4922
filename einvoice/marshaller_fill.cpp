// TvxEINVOICEMarshaller: the fill of the document from the captured header
// fields (one table of the names it knows, built once) and from the
// captured position table.
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

#include "einvoice/marshaller.h"
#include "einvoice/model_lists.h"
#include "foundation/case_copy.h"
#include "foundation/vx_types.h"
#include "platform/text/text_convert.h"
#include "platform/text/trim.h"

namespace {

using FillDoc = TvxEINVOICEDocument;
using FieldSetter = std::function<void(FillDoc&, const Variant&)>;

// What a captured name does, and the trace line (followed by the value)
// after it, when there is one.
struct CapturedName {
  // Called only with a value that is neither Null nor empty, since the fill skips those before the
  // lookup.
  FieldSetter apply;
  const char16_t* trace_after = nullptr;
};

std::u16string captured_text(const Variant& value) { return TvxTypes::VarToStr(value); }

// The setter keeps a member pointer and no document, so one table built once can serve every
// document; the document comes in with each call.
FieldSetter text_into(std::u16string FillDoc::*field) {
  return [field](FillDoc& d, const Variant& v) { d.*field = captured_text(v); };
}
// The conversion throws on a text that is no date, an empty text included. Nothing here catches
// it, so it ends the fill.
FieldSetter date_into(TDateTime FillDoc::*field) {
  return [field](FillDoc& d, const Variant& v) { d.*field = v.to_date(); };
}
// A field of a single part (seller, buyer, payment, ...).
template <class Part, class Owner>
FieldSetter text_into(std::unique_ptr<Part> FillDoc::*part, std::u16string Owner::*field) {
  // Part and Owner are deduced separately, because &Part::field has the type of the base class
  // when the field is inherited, and a single parameter would then not deduce. The part must
  // already exist in the document; the setter does not create it.
  return [part, field](FillDoc& d, const Variant& v) { (d.*part).get()->*field = captured_text(v); };
}
// With a single Part parameter the date field has to be declared in the part class itself; an
// inherited one would not deduce.
template <class Part>
FieldSetter date_into(std::unique_ptr<Part> FillDoc::*part, TDateTime Part::*field) {
  return [part, field](FillDoc& d, const Variant& v) { (d.*part).get()->*field = v.to_date(); };
}
// Numbers and number texts both work as input: the text "100" for h_netamount1 gives a tax basis
// of 100.
FieldSetter total_into(double TvxEINVOICEMonetarySummation::*field) {
  return [field](FillDoc& d, const Variant& v) { d.monetarySum.get()->*field = TvxTypes::VarToFloat(v); };
}

// A field setter of the document on entry index, with the name as listed.
using EntrySetter = bool (FillDoc::*)(int32_t, const std::u16string&, const Variant&, bool);
// Index and name are fixed when the table is built; only document and value come from the call.
// The bool the document's setter returns is dropped, so the fill goes on whatever it says.
FieldSetter entry_field(EntrySetter setter, int32_t index, std::u16string name) {
  return [setter, index, name = std::move(name)](FillDoc& d, const Variant& v) { (d.*setter)(index, name, v, true); };
}

using CapturedNames = std::unordered_map<std::u16string, CapturedName>;

// Maps the names of the seller, the buyer and the shipping address to one text field each. The
// local struct pairs a name with its finished setter, and the loop at the end turns the pairs into
// table entries.
void add_party_names(CapturedNames& names) {
  struct PartyName {
    const char16_t* name;
    FieldSetter apply;
  };
  using Seller = TvxEINVOICESeller;
  using Buyer = TvxEINVOICEBuyer;
  using Ship = TvxEINVOICEShippingAddress;
  // The spelling is part of the key and differs between the parties: "adressline" for creditor and
  // debitor but "addressline" for shipto, and h_creditorcountry beside h_debitorcountryid. Evening
  // it out would make captured fields miss their entry.
  const PartyName parties[] = {
      {u"h_creditorid", text_into(&FillDoc::seller, &Seller::id)},
      {u"h_creditorname", text_into(&FillDoc::seller, &Seller::name)},
      {u"h_creditorname2", text_into(&FillDoc::seller, &Seller::departmentName)},
      {u"h_creditorcontact", text_into(&FillDoc::seller, &Seller::contactPerson)},
      {u"h_creditorpostcode", text_into(&FillDoc::seller, &Seller::postcode)},
      {u"h_creditoradressline1", text_into(&FillDoc::seller, &Seller::lineOne)},
      {u"h_creditoradressline2", text_into(&FillDoc::seller, &Seller::lineTwo)},
      {u"h_creditorcityname", text_into(&FillDoc::seller, &Seller::city)},
      {u"h_creditorcountry", text_into(&FillDoc::seller, &Seller::countryId)},
      {u"h_creditortaxid", text_into(&FillDoc::seller, &Seller::taxId)},
      {u"h_creditorsalestaxid", text_into(&FillDoc::seller, &Seller::salesTaxId)},
      {u"h_creditoremail", text_into(&FillDoc::seller, &Seller::emailAddress)},
      {u"h_creditorphonenumber", text_into(&FillDoc::seller, &Seller::phoneNumber)},
      {u"h_creditorbuyerref", text_into(&FillDoc::seller, &Seller::buyerRef)},
      {u"h_debitorid", text_into(&FillDoc::buyer, &Buyer::id)},
      {u"h_invoicerecipient", text_into(&FillDoc::buyer, &Buyer::name)},
      {u"h_debitorname2", text_into(&FillDoc::buyer, &Buyer::departmentName)},
      {u"h_debitorcontact", text_into(&FillDoc::buyer, &Buyer::contactPerson)},
      {u"h_debitorpostcode", text_into(&FillDoc::buyer, &Buyer::postcode)},
      {u"h_debitoradressline1", text_into(&FillDoc::buyer, &Buyer::lineOne)},
      {u"h_debitoradressline2", text_into(&FillDoc::buyer, &Buyer::lineTwo)},
      {u"h_debitorcityname", text_into(&FillDoc::buyer, &Buyer::city)},
      {u"h_debitorcountryid", text_into(&FillDoc::buyer, &Buyer::countryId)},
      {u"h_debitortaxid", text_into(&FillDoc::buyer, &Buyer::taxId)},
      {u"h_recipientsalestaxid", text_into(&FillDoc::buyer, &Buyer::salesTaxId)},
      {u"h_debitoremail", text_into(&FillDoc::buyer, &Buyer::emailAddress)},
      {u"h_debitorphonenumber", text_into(&FillDoc::buyer, &Buyer::phoneNumber)},
      {u"h_invoicerecipientcode", text_into(&FillDoc::buyer, &Buyer::RecipientID)},
      {u"h_invoicerecipientpecadr", text_into(&FillDoc::buyer, &Buyer::RecipientAdr)},
      {u"h_shiptoid", text_into(&FillDoc::shippingAddress, &Ship::id)},
      {u"h_shiptoname", text_into(&FillDoc::shippingAddress, &Ship::name)},
      {u"h_shiptoglobalid", text_into(&FillDoc::shippingAddress, &Ship::globalID)},
      {u"h_shiptoglobalschemeid", text_into(&FillDoc::shippingAddress, &Ship::schemeID)},
      {u"h_shiptopostcode", text_into(&FillDoc::shippingAddress, &Ship::postcode)},
      {u"h_shiptoaddressline1", text_into(&FillDoc::shippingAddress, &Ship::lineOne)},
      {u"h_shiptoaddressline2", text_into(&FillDoc::shippingAddress, &Ship::lineTwo)},
      {u"h_shiptocityname", text_into(&FillDoc::shippingAddress, &Ship::city)},
      {u"h_shiptocountry", text_into(&FillDoc::shippingAddress, &Ship::countryId)},
  };
  // Keys are stored in upper case because the fill looks up the upper-cased field name; a key
  // stored as listed would never be found. trace_after stays null, so these names have no trace of
  // their own.
  for (const PartyName& party : parties) names[UpperCaseCopy(party.name)] = {party.apply};
}

// Orders, delivery notes, despatch advices and terms (index 0 to 2), seller
// banks 1 to 5 and taxes 1 to 3.
void add_entry_names(CapturedNames& names) {
  struct EntryName {
    const char16_t* name;
    EntrySetter setter;
    // Counts from 0 while the names count from 1: h_termsofpayment2 has index 1.
    int32_t index;
    const char16_t* trace_after;
  };
  // Names that share a setter and an index fill the same entry: h_ordernumber and h_orderdate1
  // both go to order 0, whichever comes first. The setter tells them apart by the name it is
  // given.
  const EntryName entries[] = {
      {u"h_ordernumber", &FillDoc::setOrderField, 0, u"Headerorderno wird gesetzt auf: "},
      {u"h_orderdate1", &FillDoc::setOrderField, 0, nullptr},
      {u"h_deliverynotenumber1", &FillDoc::setDeliveryNote, 0, u"Deliveryno wird gesetzt auf: "},
      {u"h_deliverynotedate1", &FillDoc::setDeliveryNote, 0, nullptr},
      {u"h_despatchadviceno", &FillDoc::setDespatchAdvice, 0, u"Despatch advice no wird gesetzt auf: "},
      {u"h_despatchadvicedate", &FillDoc::setDespatchAdvice, 0, nullptr},
      {u"h_termsofpayment1", &FillDoc::setTermsOfConditions, 0, nullptr},
      {u"h_termsofpaymentduedate1", &FillDoc::setTermsOfConditions, 0, nullptr},
      {u"h_termsofpayment2", &FillDoc::setTermsOfConditions, 1, nullptr},
      {u"h_termsofpaymentduedate2", &FillDoc::setTermsOfConditions, 1, nullptr},
      {u"h_termsofpayment3", &FillDoc::setTermsOfConditions, 2, nullptr},
      {u"h_termsofpaymentduedate3", &FillDoc::setTermsOfConditions, 2, nullptr},
  };
  // The setter gets the name as listed here, in lower case, and not as captured: a field "
  // H_OrderNumber " still arrives as "h_ordernumber".
  for (const EntryName& entry : entries)
    names[UpperCaseCopy(entry.name)] = {entry_field(entry.setter, entry.index, entry.name), entry.trace_after};

  // Bank 1 has the plain names, banks 2 to 5 the names with their number;
  // the setter gets the plain name.
  for (const char16_t* bank_name : {u"h_creditoriban", u"h_creditorproperitarybankid", u"h_creditorbicid",
                                    u"h_creditorblz", u"h_creditorbankname"}) {
    // Five names for five banks give 25 keys. h_creditorblz3, for example, becomes index 2 with
    // the name "h_creditorblz". A name ending in 1, such as h_creditoriban1, is not in the table
    // and is passed over as unknown.
    for (int32_t bank = 1; bank <= 5; ++bank) {
      const std::u16string numbered = bank == 1 ? bank_name : bank_name + vx::utf8_to_utf16(std::to_string(bank));
      names[UpperCaseCopy(numbered)] = {entry_field(&FillDoc::setBankField, bank - 1, bank_name)};
    }
  }
  // The setter gets the numbered name.
  for (const char16_t* tax_name : {u"h_taxamount", u"h_taxtypecode", u"h_taxexemptionreasoncode", u"h_mwskz",
                                   u"h_taxcodetext", u"h_taxstamp", u"h_taxbasisamount", u"h_taxrate"}) {
    // Here the first entry has its number too, so h_taxrate2 becomes index 1 with the name
    // "h_taxrate2". The plain h_taxbasisamount is therefore a different key from h_taxbasisamount1
    // to 3; it belongs to the header list and sets a document total.
    for (int32_t tax = 1; tax <= 3; ++tax) {
      const std::u16string numbered = tax_name + vx::utf8_to_utf16(std::to_string(tax));
      names[UpperCaseCopy(numbered)] = {entry_field(&FillDoc::setTaxField, tax - 1, numbered)};
    }
  }
}

// Collects the header names, then the parties, then the numbered entries, all in one map. Each
// step assigns by key, so a name listed twice would silently keep the setter added last.
CapturedNames make_captured_names() {
  // For names that are known but change nothing. In the fill they behave like an unknown name: the
  // document stays as it is and the traces are the same.
  const FieldSetter nothing = [](FillDoc&, const Variant&) {};
  // The description gets each note behind "; ", the first one alone. The
  // "; " in front goes whole (the string helper's begin test trims the flag,
  // and would take only the ";").
  const FieldSetter append_note = [](FillDoc& d, const Variant& v) {
    // With an empty description the note "A" gives "; A" and is cut to "A"; the next note "B"
    // gives "A; B". An empty note after "A" still adds the separator and leaves "A; ".
    std::u16string joined = d.description + u"; " + captured_text(v);
    if (joined.starts_with(u"; ")) joined.erase(0, 2);
    d.description = std::move(joined);
  };
  using Sum = TvxEINVOICEMonetarySummation;
  using Exemption = TvxEInvoiceTaxExemption;
  const std::pair<const char16_t*, FieldSetter> header[] = {
      {u"h_testindicator", nothing},
      {u"h_xmlstandard", nothing},
      {u"h_invoicenumber", text_into(&FillDoc::documentId)},
      {u"h_sequentialnumber", text_into(&FillDoc::SequentialId)},
      {u"h_isincominginvoice",
       [](FillDoc& d, const Variant& v) {
         // Compares the text of the value, so the number 1 counts and the boolean true does not.
         // The flag is only ever set: a later 0 in the same list does not take it back.
         if (captured_text(v) == u"1") d.IsIncommingInvoice = true;
       }},
      {u"h_documenttype", text_into(&FillDoc::name)},
      {u"h_documenttypesap", text_into(&FillDoc::sapDocumentType)},
      {u"h_documenttypecode", text_into(&FillDoc::typeCode)},
      {u"h_documentdate", date_into(&FillDoc::issueDate)},
      {u"h_accountingdate", date_into(&FillDoc::accountingDate)},
      {u"h_incoterms1", text_into(&FillDoc::deliveryTerms)},
      {u"h_includednote", append_note},
      {u"h_fatturaheadertext", append_note},
      {u"h_contractid", text_into(&FillDoc::contract, &TvxEINVOICECONTRACT::id)},
      {u"h_assignmentnumber", text_into(&FillDoc::contract, &TvxEINVOICECONTRACT::assignmentId)},
      {u"h_contractdate", date_into(&FillDoc::contract, &TvxEINVOICECONTRACT::issueDate)},
      {u"h_deliverydate", [](FillDoc& d, const Variant& v) { d.addDelivery(v.to_date()); }},
      {u"h_deliveryperiodstart", date_into(&FillDoc::payment, &TvxEINVOICEPayment::billingPeriodStart)},
      {u"h_deliveryperiodend", date_into(&FillDoc::payment, &TvxEINVOICEPayment::billingPeriodEnd)},
      {u"h_paymentreference", text_into(&FillDoc::payment, &TvxEINVOICEPayment::paymentReference)},
      {u"h_currency1", text_into(&FillDoc::payment, &TvxEINVOICEPayment::invoiceCurrencyCode)},
      {u"h_reftype", text_into(&FillDoc::taxExemption, &Exemption::ExemptionType)},
      {u"h_refdescription", text_into(&FillDoc::taxExemption, &Exemption::ExemptionDescription)},
      {u"h_refdate", date_into(&FillDoc::taxExemption, &Exemption::ExemptionDate)},
      {u"h_linetotalamount", total_into(&Sum::lineTotalAmount)},
      {u"h_chargetotalamount", total_into(&Sum::chargeTotalAmount)},
      {u"h_allowancetotalamount", total_into(&Sum::allowanceTotalAmount)},
      {u"h_netamount1", total_into(&Sum::taxBasisTotalAmount)},
      {u"h_grossamount", total_into(&Sum::grandTotalAmount)},
      {u"h_totalprepaidamount", total_into(&Sum::prePaidAmount)},
      // The tax total, not the tax basis: the basis comes from h_netamount1.
      {u"h_taxbasisamount", total_into(&Sum::taxTotalAmount)},
  };
  CapturedNames names;
  // No trace text is given, so trace_after keeps its null default.
  for (const auto& [name, apply] : header) names[UpperCaseCopy(name)] = {apply};
  add_party_names(names);
  add_entry_names(names);
  return names;
}

// Built once; read-only afterwards.
const CapturedNames& captured_names() {
  // A function-local static is initialised on the first call, and the language makes threads that
  // arrive meanwhile wait. After that the map is const, so lookups need no lock.
  static const CapturedNames names = make_captured_names();
  return names;
}

std::u16string fill_count_text(size_t count) { return vx::utf8_to_utf16(std::to_string(count)); }

}  // namespace

// Applies the fields in list order, so of two fields for one text target the later wins, while
// notes and delivery dates add up. Unknown names are no error. The result is always true; a value
// that does not convert is reported by an exception instead.
bool TvxEINVOICEMarshaller::FillGrundDataFromCCFields(const TvxPluginFields& PluginFields) {
  Trace(u"Start FillGrundDataFromCCFields");
  Trace(u"The field count is " + fill_count_text(PluginFields.size()));
  // Set before the loop so that a captured h_currency1 can replace it. Without such a field, or
  // with a Null one, the document ends up with EUR, even if it had another currency before the
  // call.
  FDocument->payment->invoiceCurrencyCode = u"EUR";
  const CapturedNames& names = captured_names();
  for (const TvxPluginField& field : PluginFields) {
    Trace(u"CheckField : " + field.Name);
    const Variant& value = field.Value.deref();
    // An empty text is not an empty value: it passes this test and clears a text target. "R-17"
    // followed by "" leaves the invoice number empty, while "R-17" followed by Null keeps it.
    if (value.is_null() || value.is_empty()) {
      Trace(u"FieldValue is null");
      continue;
    }
    // The check of FDebug spares converting the value to text when nobody will read it.
    if (FDebug) Trace(u"CheckField in not empty: " + captured_text(value));
    // Trimming and upper-casing make " H_InvoiceNumber " the key "H_INVOICENUMBER", the form in
    // which the table stores its names.
    const auto known = names.find(UpperCaseCopy(std::u16string(vx::trim_view(field.Name))));
    if (known != names.end()) {
      // An exception from the setter leaves the loop at once. Fields before this one stay filled
      // and those after it are not looked at; nothing is rolled back.
      known->second.apply(*FDocument, value);
      if (known->second.trace_after != nullptr && FDebug) Trace(known->second.trace_after + captured_text(value));
    }
    // Written for unknown names as well, so this line does not prove that a value was taken. A
    // Null field does not get it.
    Trace(u"End set header field: " + field.Name);
  }
  Trace(u"End FillGrundDataFromCCFields");
  return true;
}

// The table comes column by column: each record holds one column name and its values from the top
// row down. The first column alone decides how many lines are appended; the other columns only
// fill those lines. The result is always true.
bool TvxEINVOICEMarshaller::FillLineItemsFromPluginTable(const TvxPluginTable& Table) {
  Trace(u"Starting FillLineItemsFromPluginTable");
  Trace(u"Start generating table with no of row: " + fill_count_text(Table.size()));
  size_t rows = 0;
  int32_t first_line = 0;  // the position of the first appended line
  for (size_t column = 0; column < Table.size(); ++column) {
    const TvxTableRecord& record = Table[column];
    Trace(u"go to the rows");
    if (column == 0) {
      // Done inside the loop, so a table without columns never appends, and column 0 goes on below
      // to fill its own values into the new lines.
      rows = record.Values.size();
      Trace(u"in I is 0 and Linecount is : " + fill_count_text(rows));
      first_line = FDocument->lineItems.Count();
      FDocument->addLineItems(static_cast<int32_t>(rows));
    }
    std::u16string id = record.Column;
    // Works on a copy, as the table is const. Only a to z change, and blanks around the name stay,
    // unlike for the header fields.
    for (char16_t& c : id)
      if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
    // Two limits: a column longer than the first has its extra values ignored because no line
    // exists for them, and a shorter one stops early and leaves the remaining lines untouched.
    for (size_t row = 0; row < rows && row < record.Values.size(); ++row) {
      const Variant& value = record.Values[row];
      if (FDebug) Trace(u"Column is: " + id + u"and value is" + captured_text(value));
      auto* line = vx::entry_at<TvxEINVOICELineItem>(FDocument->lineItems, first_line + static_cast<int32_t>(row));
      // Null and empty values are handed on too; there is no skip here as there is for the header
      // fields. The line receives the upper-cased name and the data type of the column.
      line->fillFieldByName(id, value, record.DataType);
    }
  }
  Trace(u"End FillLineItemsFromPluginTable");
  return true;
}
