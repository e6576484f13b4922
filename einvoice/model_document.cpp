/*
 * Creates the invoice document with its single parts in place and implements the operations that
 * add repeated parts. An add operation builds a new record, fills it and gives it to
 * append_counted, which stores it in the matching list under the next count key. The totals are
 * the exception: they are one record, which is replaced as a whole. Values are neither checked nor
 * compared with existing entries, so adding the same order twice gives two entries.
 */
#include "einvoice/model_document.h"

#include "einvoice/model_lists.h"

namespace {

// A new reference with id and date, appended under the count key.
template <class Reference>
bool add_reference(TvxObjectHashList& list, const std::u16string& id, TDateTime issue_date) {
  // The list owns the record from here on; the returned pointer is used just to fill it in place.
  // Any Reference type with an id and an issueDate fits, without a common base class.
  auto* entry = vx::append_counted(list, std::make_unique<Reference>());
  entry->id = id;
  entry->issueDate = issue_date;
  return true;
}

}  // namespace

// The single parts exist from the start because other methods, such as the bulk setters and
// addSellerBank, dereference them without a null test. Code that replaces one must put another
// object in its place.
TvxEINVOICEDocument::TvxEINVOICEDocument()
    : seller(std::make_unique<TvxEINVOICESeller>()),
      buyer(std::make_unique<TvxEINVOICEBuyer>()),
      shippingAddress(std::make_unique<TvxEINVOICEShippingAddress>()),
      monetarySum(std::make_unique<TvxEINVOICEMonetarySummation>()),
      payment(std::make_unique<TvxEINVOICEPayment>()),
      contract(std::make_unique<TvxEINVOICECONTRACT>()),
      taxExemption(std::make_unique<TvxEInvoiceTaxExemption>()) {}

TvxEINVOICEDocument::~TvxEINVOICEDocument() = default;

bool TvxEINVOICEDocument::addattachment(const std::u16string& aOriginalFileName, const std::u16string& aDescription,
                                        const std::u16string& aFilePath, const std::u16string& aMimeType,
                                        const std::u16string& aTypeCode) {
  // ReaderCreatedPath is left empty, which marks the file as one that the reader did not create.
  auto entry = std::make_unique<TvxEINVOICEAttachment>();
  entry->OriginalFileName = aOriginalFileName;
  entry->Description = aDescription;
  entry->FilePath = aFilePath;
  entry->MimeType = aMimeType;
  entry->TypeCode = aTypeCode;
  // The move empties entry, so all fields have to be set before this line.
  vx::append_counted(attachments, std::move(entry));
  return true;
}

bool TvxEINVOICEDocument::addDelivery(TDateTime aIssueDate) {
  auto entry = std::make_unique<TvxEINVOICEDelivery>();
  entry->issueDate = aIssueDate;
  vx::append_counted(deliveries, std::move(entry));
  return true;
}

bool TvxEINVOICEDocument::addDeliveryNote(const std::u16string& aID, TDateTime aIssueDate) {
  return add_reference<TvxEINVOICEDeliveryNote>(deliveryNotes, aID, aIssueDate);
}

bool TvxEINVOICEDocument::addDespatchAdvice(const std::u16string& aID, TDateTime aIssueDate) {
  return add_reference<TvxEINVOICEDespatchAdvice>(despatchAdvices, aID, aIssueDate);
}

bool TvxEINVOICEDocument::addLineItem(const std::u16string& aName, const std::u16string& aUnit, double aQuantity) {
  // Price, currency and line total keep their defaults here; addLineItemEx sets them too.
  auto entry = std::make_unique<TvxEINVOICELineItem>();
  entry->name = aName;
  entry->quantity = aQuantity;
  entry->unitId = aUnit;
  vx::append_counted(lineItems, std::move(entry));
  return true;
}

int32_t TvxEINVOICEDocument::addLineItemEx(const std::u16string& aName, const std::u16string& aUnit,
                                           const std::u16string& aCurrency, double aQuantity, double aSinglePrice,
                                           double aTotalAmount) {
  auto entry = std::make_unique<TvxEINVOICELineItem>();
  entry->name = aName;
  entry->quantity = aQuantity;
  entry->singlePrice = aSinglePrice;
  entry->unitId = aUnit;
  entry->currency = aCurrency;
  entry->lineTotalAmount = aTotalAmount;
  // Taken before the append, the count equals the position of the new line: with three lines
  // present it is 3, and the new line gets key "3". Read afterwards it would be 4.
  int32_t index = lineItems.Count();
  vx::append_counted(lineItems, std::move(entry));
  return index;
}

bool TvxEINVOICEDocument::addLineItems(int32_t count) {
  // Keys continue from the present count, so adding 3 lines to a list of 2 gives "2", "3" and "4".
  for (int32_t i = 0; i < count; ++i) vx::append_counted(lineItems, std::make_unique<TvxEINVOICELineItem>());
  return true;
}

bool TvxEINVOICEDocument::addMonetarySums(double aAllowanceTotalAmount, double aChargeTotalAmount,
                                          double aGrandTotalAmount, double aLineTotalAmount,
                                          double aTaxBasisTotalAmount, double aTaxTotalAmount) {
  // A new record rather than an update: prePaidAmount, duePayableAmount and the two initial flags,
  // which have no argument here, fall back to 0 and false.
  auto sums = std::make_unique<TvxEINVOICEMonetarySummation>();
  sums->allowanceTotalAmount = aAllowanceTotalAmount;
  sums->chargeTotalAmount = aChargeTotalAmount;
  sums->grandTotalAmount = aGrandTotalAmount;
  sums->lineTotalAmount = aLineTotalAmount;
  sums->taxBasisTotalAmount = aTaxBasisTotalAmount;
  sums->taxTotalAmount = aTaxTotalAmount;
  // The previous summation is destroyed here, so a raw pointer taken from monetarySum earlier must
  // not be used afterwards.
  monetarySum = std::move(sums);
  return true;
}

bool TvxEINVOICEDocument::addOrder(const std::u16string& aId, TDateTime aIssueDate) {
  return add_reference<TvxEINVOICEOrder>(orders, aId, aIssueDate);
}

bool TvxEINVOICEDocument::addTermsOfConditions(const std::u16string& aDesc, TDateTime aIssueDate) {
  auto* entry = vx::append_counted(termsOfPaym, std::make_unique<TvxEINVOICETermsOfPayment>());
  // SetDesc parses the text, so the date is assigned after it and the argument has the last word.
  entry->SetDesc(aDesc);
  entry->issueDate = aIssueDate;
  return true;
}

bool TvxEINVOICEDocument::addAdvTermsOfConditions(const std::u16string& aDesc, TDateTime aIssueDate,
                                                  TDateTime aBaseDate, int32_t aConditionType,
                                                  const std::u16string& aPeriodUnicode, double aCalcAmount,
                                                  double aCalcPercent, double aPeriodMeasure) {
  auto* entry = vx::append_counted(termsOfPaym, std::make_unique<TvxEINVOICETermsOfPayment>());
  // This must come before the assignments below, or parsed values could overwrite the explicit
  // ones. Zeros count as explicit too: a percentage found in the text is replaced by 0 when
  // aCalcPercent is 0, and the term then counts as one without discount in the search for the due
  // date.
  entry->SetDesc(aDesc);
  entry->issueDate = aIssueDate;
  entry->calcAmount = aCalcAmount;
  entry->baseDate = aBaseDate;
  entry->basisPeriodMeasure = aPeriodMeasure;
  entry->basisPeriodUnicode = aPeriodUnicode;
  entry->calcPercent = aCalcPercent;
  entry->typeId = aConditionType;
  return true;
}

bool TvxEINVOICEDocument::addSellerBank(const std::u16string& aBICID, const std::u16string& aGermanBankleitzahlID,
                                        const std::u16string& aIBANID, const std::u16string& aName,
                                        const std::u16string& aProprietaryID) {
  auto entry = std::make_unique<TvxEINVOICESellerBank>();
  entry->bicID = aBICID;
  entry->germanBankleitzahlID = aGermanBankleitzahlID;
  entry->ibanID = aIBANID;
  entry->name = aName;
  entry->proprietaryID = aProprietaryID;
  // Banks belong to the seller, so replacing the seller object would drop them as well.
  vx::append_counted(seller->bankDatas, std::move(entry));
  return true;
}

bool TvxEINVOICEDocument::addTax(double aCalculatedAmount, const std::u16string& aCategory,
                                 const std::u16string& aTypeCode, double aBasisAmount, double aApplicablePercent) {
  // The amount is stored as passed, not worked out from basis and percentage. Tax key, texts,
  // exemption reason and stamp flag keep their defaults and can be set later through setTaxField.
  auto entry = std::make_unique<TvxEINVOICETax>();
  entry->calculatedAmount = aCalculatedAmount;
  entry->category = aCategory;
  entry->typeCode = aTypeCode;
  entry->basisAmount = aBasisAmount;
  entry->applicablePercent = aApplicablePercent;
  vx::append_counted(tax, std::move(entry));
  return true;
}
