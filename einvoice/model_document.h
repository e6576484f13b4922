// TvxEINVOICEDocument: the in-memory e-invoice, independent of its XML
// syntax. Owns its parties, totals, payment data, contract, tax exemption
// and eight keyed lists of repeated parts (keys "0", "1", ... by count
// unless an operation names another key). Offers the add operations, the
// bulk and field setters, the totals completion and the small queries of
// the readers, writers, look-alike and script proxy. Not synchronised: one
// thread at a time. Trackable: a script that keeps the document (or one of
// its parts) after its owner freed it gets an error, not a dangling pointer.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "einvoice/model_amounts.h"
#include "einvoice/model_attachment.h"
#include "einvoice/model_enums.h"
#include "einvoice/model_line_item.h"
#include "einvoice/model_parties.h"
#include "einvoice/model_references.h"
#include "einvoice/model_terms.h"
#include "foundation/vx_hash_lists.h"
#include "platform/classes/object.h"
#include "platform/datetime/date_time.h"
#include "platform/script/trackable.h"

class Variant;

class TvxEINVOICEDocument : public TObject, public vx::script::Trackable {
 public:
  TvxEINVOICEDocument();
  ~TvxEINVOICEDocument() override;
  TvxEINVOICEDocument(const TvxEINVOICEDocument&) = delete;
  TvxEINVOICEDocument& operator=(const TvxEINVOICEDocument&) = delete;

  TvxEInvoiceType documentType = ZUGFeRD;
  bool IsIncommingInvoice = false;
  TvxEInvoiceXMLType xmlType = ZUGFeRD_v1;
  std::u16string documentId;
  std::u16string SequentialId;
  std::u16string attachementName;
  std::u16string sapDocumentType;
  std::u16string name;
  std::u16string typeCode;     // normalised: "380", "381", ... or "RO", "RM", "GO", "GM"
  std::u16string typeCodeRaw;  // as the source gave it
  TDateTime issueDate = 0;
  TDateTime accountingDate = 0;
  std::u16string description;
  std::u16string standard;
  std::u16string version;
  std::u16string level;
  std::u16string codeDestGOV;
  std::u16string filePath;  // also reached as proxyFilePath
  std::u16string progresiveId;
  std::u16string transmitterId;
  std::u16string deliveryTerms;
  std::u16string objectId;
  std::unique_ptr<TvxEINVOICESeller> seller;
  std::unique_ptr<TvxEINVOICEBuyer> buyer;
  std::unique_ptr<TvxEINVOICEShippingAddress> shippingAddress;
  std::unique_ptr<TvxEINVOICEMonetarySummation> monetarySum;
  std::unique_ptr<TvxEINVOICEPayment> payment;
  std::unique_ptr<TvxEINVOICECONTRACT> contract;
  TvxObjectHashList tax{true};  // of TvxEINVOICETax
  std::unique_ptr<TvxEInvoiceTaxExemption> taxExemption;
  TvxObjectHashList orders{true};           // of TvxEINVOICEOrder
  TvxObjectHashList termsOfPaym{true};      // of TvxEINVOICETermsOfPayment
  TvxObjectHashList lineItems{true};        // of TvxEINVOICELineItem
  TvxObjectHashList deliveries{true};       // of TvxEINVOICEDelivery
  TvxObjectHashList deliveryNotes{true};    // of TvxEINVOICEDeliveryNote
  TvxObjectHashList despatchAdvices{true};  // of TvxEINVOICEDespatchAdvice
  TvxObjectHashList attachments{true};      // of TvxEINVOICEAttachment

  // The second name of filePath.
  const std::u16string& proxyFilePath() const { return filePath; }
  void SetProxyFilePath(const std::u16string& Value) { filePath = Value; }

  // Add operations: each appends one new part under the count key and
  // returns true (addLineItemEx the new line's index). Texts are stored as
  // given.
  bool addattachment(const std::u16string& aOriginalFileName, const std::u16string& aDescription,
                     const std::u16string& aFilePath, const std::u16string& aMimeType,
                     const std::u16string& aTypeCode);
  bool addDelivery(TDateTime aIssueDate);
  bool addDeliveryNote(const std::u16string& aID, TDateTime aIssueDate);
  bool addDespatchAdvice(const std::u16string& aID, TDateTime aIssueDate);
  bool addLineItem(const std::u16string& aName, const std::u16string& aUnit, double aQuantity);
  int32_t addLineItemEx(const std::u16string& aName, const std::u16string& aUnit, const std::u16string& aCurrency,
                        double aQuantity, double aSinglePrice, double aTotalAmount);
  // count empty lines; nothing for count <= 0.
  bool addLineItems(int32_t count);
  // Replaces monetarySum by a new summation of the six totals.
  bool addMonetarySums(double aAllowanceTotalAmount, double aChargeTotalAmount, double aGrandTotalAmount,
                       double aLineTotalAmount, double aTaxBasisTotalAmount, double aTaxTotalAmount);
  bool addOrder(const std::u16string& aId, TDateTime aIssueDate);
  // The description goes through the term's parser.
  bool addTermsOfConditions(const std::u16string& aDesc, TDateTime aIssueDate);
  // As addTermsOfConditions, then the explicit values, which win over the
  // parsed ones.
  bool addAdvTermsOfConditions(const std::u16string& aDesc, TDateTime aIssueDate, TDateTime aBaseDate,
                               int32_t aConditionType, const std::u16string& aPeriodUnicode, double aCalcAmount,
                               double aCalcPercent, double aPeriodMeasure);
  bool addSellerBank(const std::u16string& aBICID, const std::u16string& aGermanBankleitzahlID,
                     const std::u16string& aIBANID, const std::u16string& aName,
                     const std::u16string& aProprietaryID);
  bool addTax(double aCalculatedAmount, const std::u16string& aCategory, const std::u16string& aTypeCode,
              double aBasisAmount, double aApplicablePercent);

  // Bulk setters: assign their arguments; true.
  bool setMainValues(const std::u16string& aName, const std::u16string& aTypeCode, const std::u16string& aDescription,
                     TDateTime aIssueDate);
  bool setSellerValues(const std::u16string& aId, const std::u16string& aBuyerRef, const std::u16string& aSchemeID,
                       const std::u16string& aName, const std::u16string& aPostcode, const std::u16string& aLineOne,
                       const std::u16string& aLineTwo, const std::u16string& aCity, const std::u16string& aCountryId,
                       const std::u16string& aTaxId, const std::u16string& aSalesTaxId,
                       const std::u16string& aEmailAdress);
  bool setBuyerValues(const std::u16string& aId, const std::u16string& aSchemeID, const std::u16string& aName,
                      const std::u16string& aPostcode, const std::u16string& aLineOne, const std::u16string& aLineTwo,
                      const std::u16string& aCity, const std::u16string& aCountryId, const std::u16string& aTaxId,
                      const std::u16string& aSalesTaxId, const std::u16string& aEmailAdress);
  bool setShippingValues(const std::u16string& aId, const std::u16string& aName, const std::u16string& aPostcode,
                         const std::u16string& aLineOne, const std::u16string& aLineTwo, const std::u16string& aCity,
                         const std::u16string& aCountryId);
  bool setPaymentData(const std::u16string& aPaymentReference, const std::u16string& aInvoiceCurrencyCode,
                      TDateTime aBillingSpecPeriodStart, TDateTime aBillingSpecPeriodEnd);

  // Field setters from captured "h_" fields: set one field of the entry
  // keyed by the decimal countId, creating it when createIfNotExists is set
  // and it is missing. True when a field was set, false when the name
  // selects none. Without createIfNotExists a missing entry raises
  // Exception "element not found exception..." and changes nothing; a value
  // that is no date raises the variant's conversion error.
  bool setBankField(int32_t countId, const std::u16string& aFieldName, const Variant& aFieldValue,
                    bool createIfNotExists);
  bool setOrderField(int32_t countId, const std::u16string& aFieldName, const Variant& aFieldValue,
                     bool createIfNotExists);
  bool setTermsOfConditions(int32_t countId, const std::u16string& aFieldName, const Variant& aFieldValue,
                            bool createIfNotExists);
  bool setDespatchAdvice(int32_t countId, const std::u16string& aFieldName, const Variant& aFieldValue,
                         bool createIfNotExists);
  bool setDeliveryNote(int32_t countId, const std::u16string& aFieldName, const Variant& aFieldValue,
                       bool createIfNotExists);
  bool setTaxField(int32_t countId, const std::u16string& aFieldName, const Variant& aFieldValue,
                   bool createIfNotExists);

  // Completes missing totals from each other and from the tax sums, then
  // tests them exactly; the completions stay whatever the result.
  bool testMonetaryPlausibility();
  // The sums of the tax bases and tax amounts; true when there is a tax entry.
  bool getTaxSummaries(double& aSumTaxBaseAmounts, double& aSumTaxAmounts);
  // Removes the tax entries whose basis and amount are both 0; true.
  bool makeSelfTest();
  // The display text of typeCode.
  std::u16string getDocumentTypeFromAllPossibleFields();
  // issueDate of the first term that is no discount (calcPercent 0 or -1);
  // 0 when none.
  TDateTime getPaymentDueDate();
  // There is an order, or a line names one.
  bool isOrderBased();
};
