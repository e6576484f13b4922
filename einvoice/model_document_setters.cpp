// The bulk setters and the field setters of captured "h_" fields.
#include <memory>

#include "einvoice/model_document.h"
#include "einvoice/model_lists.h"
#include "foundation/vx_strings.h"
#include "foundation/vx_types.h"
#include "platform/rtl/exception.h"
#include "platform/variant/variant.h"

namespace {

// The entry under the decimal countId, created when asked for and missing.
// Without createIfNotExists an entry must exist under the key: the count
// test alone would pass a gap ("2" only, countId 0) and hand back no entry.
template <class Entry>
Entry* setter_entry(TvxObjectHashList& list, int32_t countId, bool createIfNotExists) {
  // The list is keyed by text, so countId 2 looks for the entry "2".
  std::u16string key = vx::decimal_key(countId);
  bool exists = list.IsValueNotNil(key);
  if (createIfNotExists) {
    // The new entry goes under the key asked for, not under the next count: countId 5 on an empty
    // list creates the single key "5".
    if (!exists) return vx::append_entry(list, key, std::make_unique<Entry>());
  } else if (countId >= list.Count() || !exists) {
    // Both conditions guard the lookup. In a list whose single entry has key "5", countId 5 is
    // refused because 5 is not below the count of 1, and countId 0 is refused because key "0" is
    // missing.
    throw Exception("element not found exception...");
  }
  // The cast is unchecked, so each caller must name the type that its list really holds.
  return static_cast<Entry*>(list.Get(key));
}

bool equals_name(const std::u16string& name, const std::u16string& wanted) {
  return TvxStrings::EqualsW(name, wanted, false, true);
}

// A prefix test lets numbered names through: h_despatchadviceno2 matches h_despatchadviceno.
bool begins_with(const std::u16string& name, const std::u16string& start) {
  return TvxStrings::BeginWith(name, start, true, true);
}

// One of base + "1", base + "2", base + "3", case ignored.
bool equals_numbered(const std::u16string& name, const std::u16string& base) {
  // A name without a number, such as h_taxrate, or with another one, such as h_taxrate4, matches
  // nothing. The digit does not choose the entry; countId does that.
  for (const char16_t* suffix : {u"1", u"2", u"3"}) {
    if (equals_name(name, base + suffix)) return true;
  }
  return false;
}

std::u16string as_text(const Variant& value) { return TvxTypes::VarToStr(value); }

}  // namespace

bool TvxEINVOICEDocument::setMainValues(const std::u16string& aName, const std::u16string& aTypeCode,
                                        const std::u16string& aDescription, TDateTime aIssueDate) {
  name = aName;
  // Stored as given, without normalising, and typeCodeRaw keeps its earlier value. Callers should
  // pass a code already in the normalised form that the rest of the document expects.
  typeCode = aTypeCode;
  description = aDescription;
  issueDate = aIssueDate;
  return true;
}

bool TvxEINVOICEDocument::setSellerValues(const std::u16string& aId, const std::u16string& aBuyerRef,
                                          const std::u16string& aSchemeID, const std::u16string& aName,
                                          const std::u16string& aPostcode, const std::u16string& aLineOne,
                                          const std::u16string& aLineTwo, const std::u16string& aCity,
                                          const std::u16string& aCountryId, const std::u16string& aTaxId,
                                          const std::u16string& aSalesTaxId, const std::u16string& aEmailAdress) {
  // All arguments are assigned, so an empty text clears what was there before. The seller object
  // itself stays, and with it the banks in bankDatas.
  seller->id = aId;
  seller->buyerRef = aBuyerRef;
  seller->schemeID = aSchemeID;
  seller->name = aName;
  seller->postcode = aPostcode;
  seller->lineOne = aLineOne;
  seller->lineTwo = aLineTwo;
  seller->city = aCity;
  seller->countryId = aCountryId;
  seller->taxId = aTaxId;
  seller->salesTaxId = aSalesTaxId;
  seller->emailAddress = aEmailAdress;
  return true;
}

bool TvxEINVOICEDocument::setBuyerValues(const std::u16string& aId, const std::u16string& aSchemeID,
                                         const std::u16string& aName, const std::u16string& aPostcode,
                                         const std::u16string& aLineOne, const std::u16string& aLineTwo,
                                         const std::u16string& aCity, const std::u16string& aCountryId,
                                         const std::u16string& aTaxId, const std::u16string& aSalesTaxId,
                                         const std::u16string& aEmailAdress) {
  // As for the seller, empty arguments overwrite earlier values; a caller that wants to change one
  // field has to pass the others again.
  buyer->id = aId;
  buyer->schemeID = aSchemeID;
  buyer->name = aName;
  buyer->postcode = aPostcode;
  buyer->lineOne = aLineOne;
  buyer->lineTwo = aLineTwo;
  buyer->city = aCity;
  buyer->countryId = aCountryId;
  buyer->taxId = aTaxId;
  buyer->salesTaxId = aSalesTaxId;
  buyer->emailAddress = aEmailAdress;
  return true;
}

bool TvxEINVOICEDocument::setShippingValues(const std::u16string& aId, const std::u16string& aName,
                                            const std::u16string& aPostcode, const std::u16string& aLineOne,
                                            const std::u16string& aLineTwo, const std::u16string& aCity,
                                            const std::u16string& aCountryId) {
  // The existing record is updated in place, so pointers to shippingAddress stay valid, unlike
  // those to monetarySum after addMonetarySums.
  shippingAddress->id = aId;
  shippingAddress->name = aName;
  shippingAddress->postcode = aPostcode;
  shippingAddress->lineOne = aLineOne;
  shippingAddress->lineTwo = aLineTwo;
  shippingAddress->city = aCity;
  shippingAddress->countryId = aCountryId;
  return true;
}

bool TvxEINVOICEDocument::setPaymentData(const std::u16string& aPaymentReference,
                                         const std::u16string& aInvoiceCurrencyCode,
                                         TDateTime aBillingSpecPeriodStart, TDateTime aBillingSpecPeriodEnd) {
  // The buyer's IBAN and the collection day are not among the arguments and keep their values.
  payment->invoiceCurrencyCode = aInvoiceCurrencyCode;
  payment->paymentReference = aPaymentReference;
  payment->billingPeriodStart = aBillingSpecPeriodStart;
  payment->billingPeriodEnd = aBillingSpecPeriodEnd;
  return true;
}

bool TvxEINVOICEDocument::setBankField(int32_t countId, const std::u16string& aFieldName, const Variant& aFieldValue,
                                       bool createIfNotExists) {
  // The entry is fetched before the name is looked at. With createIfNotExists an unknown name thus
  // leaves a new empty bank behind and returns false; without it, a missing entry raises whatever
  // the name is.
  auto* bank = setter_entry<TvxEINVOICESellerBank>(seller->bankDatas, countId, createIfNotExists);
  // The branches just pick the target field, so the conversion to text is written once, and a null
  // pointer afterwards means that no name matched. The names carry no number here, unlike those of
  // the tax fields.
  std::u16string* field = nullptr;
  if (equals_name(aFieldName, u"h_creditorblz"))
    field = &bank->germanBankleitzahlID;
  else if (equals_name(aFieldName, u"h_creditoriban"))
    field = &bank->ibanID;
  else if (equals_name(aFieldName, u"h_creditorbicid"))
    field = &bank->bicID;
  else if (equals_name(aFieldName, u"h_creditorbankname"))
    field = &bank->name;
  else if (equals_name(aFieldName, u"h_creditorproperitarybankid"))
    field = &bank->proprietaryID;
  if (field == nullptr) return false;
  *field = as_text(aFieldValue);
  return true;
}

bool TvxEINVOICEDocument::setOrderField(int32_t countId, const std::u16string& aFieldName, const Variant& aFieldValue,
                                        bool createIfNotExists) {
  // As with banks, the entry is found or created before the name is tested.
  auto* order = setter_entry<TvxEINVOICEOrder>(orders, countId, createIfNotExists);
  if (equals_name(aFieldName, u"h_ordernumber")) {
    order->id = as_text(aFieldValue);
    return true;
  }
  if (equals_name(aFieldName, u"h_orderdate1")) {
    // The conversion can raise. An order created a moment ago then stays in the list with its
    // default date.
    order->issueDate = aFieldValue.to_date();
    return true;
  }
  return false;
}

bool TvxEINVOICEDocument::setTermsOfConditions(int32_t countId, const std::u16string& aFieldName,
                                               const Variant& aFieldValue, bool createIfNotExists) {
  // Testing the name first means that an unrelated field neither creates a term nor raises for a
  // missing one.
  if (!begins_with(aFieldName, u"h_termsofpayment")) return false;
  auto* term = setter_entry<TvxEINVOICETermsOfPayment>(termsOfPaym, countId, createIfNotExists);
  // The due date name also begins with h_termsofpayment, so it has to be tested before the text
  // branch takes the rest: h_termsofpaymentduedate1 sets the date, h_termsofpayment1 the text. The
  // text goes straight into FDesc and not through SetDesc, so the parser does not run and the
  // term's other values stay as they are.
  if (begins_with(aFieldName, u"h_termsofpaymentduedate"))
    term->issueDate = aFieldValue.to_date();
  else
    term->FDesc = as_text(aFieldValue);
  return true;
}

bool TvxEINVOICEDocument::setDespatchAdvice(int32_t countId, const std::u16string& aFieldName,
                                            const Variant& aFieldValue, bool createIfNotExists) {
  // This guard lets two prefixes pass, and the else branch below relies on it by treating whatever
  // is not a number as a date. A third prefix added here would need its own branch there.
  if (!begins_with(aFieldName, u"h_despatchadviceno") && !begins_with(aFieldName, u"h_despatchadvicedate"))
    return false;
  auto* advice = setter_entry<TvxEINVOICEDespatchAdvice>(despatchAdvices, countId, createIfNotExists);
  if (begins_with(aFieldName, u"h_despatchadviceno"))
    advice->id = as_text(aFieldValue);
  else
    advice->issueDate = aFieldValue.to_date();
  return true;
}

bool TvxEINVOICEDocument::setDeliveryNote(int32_t countId, const std::u16string& aFieldName,
                                          const Variant& aFieldValue, bool createIfNotExists) {
  if (!begins_with(aFieldName, u"h_deliverynote")) return false;
  auto* note = setter_entry<TvxEINVOICEDeliveryNote>(deliveryNotes, countId, createIfNotExists);
  // The date is the special case, and other names with the h_deliverynote prefix set the id:
  // h_deliverynotedate1 changes issueDate, h_deliverynoteno1 changes id.
  if (begins_with(aFieldName, u"h_deliverynotedate"))
    note->issueDate = aFieldValue.to_date();
  else
    note->id = as_text(aFieldValue);
  return true;
}

bool TvxEINVOICEDocument::setTaxField(int32_t countId, const std::u16string& aFieldName, const Variant& aFieldValue,
                                      bool createIfNotExists) {
  // Fetched before the name is tested, as for banks and orders, so false can be returned after a
  // new entry was created.
  auto* entry = setter_entry<TvxEINVOICETax>(tax, countId, createIfNotExists);
  // Each comparison covers the whole name with its digit, so the order of the branches does not
  // matter. For example, countId 1 with h_taxrate2 and the value 19 sets applicablePercent to 19
  // in the entry "1". The amounts are set one by one and not recalculated from each other.
  if (equals_numbered(aFieldName, u"h_taxrate"))
    entry->applicablePercent = TvxTypes::VarToFloat(aFieldValue);
  else if (equals_numbered(aFieldName, u"h_taxbasisamount"))
    entry->basisAmount = TvxTypes::VarToFloat(aFieldValue);
  else if (equals_numbered(aFieldName, u"h_taxamount"))
    entry->calculatedAmount = TvxTypes::VarToFloat(aFieldValue);
  else if (equals_numbered(aFieldName, u"h_taxtypecode"))
    entry->typeCode = as_text(aFieldValue);
  else if (equals_numbered(aFieldName, u"h_taxexemptionreasoncode"))
    entry->exemptionReason = as_text(aFieldValue);
  else if (equals_numbered(aFieldName, u"h_taxcategorycode"))
    entry->category = as_text(aFieldValue);
  else if (equals_numbered(aFieldName, u"h_mwskz"))
    entry->mwskz = as_text(aFieldValue);
  else if (equals_numbered(aFieldName, u"h_taxstamp"))
    entry->taxStamp = TvxTypes::VarToBoolean(aFieldValue);
  else if (equals_numbered(aFieldName, u"h_taxcodetext"))
    entry->taxDescription = as_text(aFieldValue);
  else
    return false;
  // Reached when one of the branches has stored a value, since the last else has already returned.
  return true;
}
