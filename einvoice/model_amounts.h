// The amounts of an e-invoice: the document totals
// (TvxEINVOICEMonetarySummation), one tax breakdown entry (TvxEINVOICETax),
// the tax exemption, the payment data and one allowance or charge of a line
// (TvxEINVOICEItemTradeAllowanceCharge). Plain records with their small
// tests; one thread at a time; Trackable (scripts reach them through the
// document).
#pragma once

#include <cstdint>
#include <string>

#include "platform/classes/object.h"
#include "platform/script/trackable.h"
#include "platform/datetime/date_time.h"

class TvxEINVOICEMonetarySummation : public TObject, public vx::script::Trackable {
 public:
  double allowanceTotalAmount = 0;
  double chargeTotalAmount = 0;
  double grandTotalAmount = 0;     // with tax
  double lineTotalAmount = 0;      // sum of the net line totals
  double taxBasisTotalAmount = 0;  // without tax
  double taxTotalAmount = 0;
  double prePaidAmount = 0;
  double duePayableAmount = 0;
  bool initialChargeTotalIsEmpty = false;
  bool initialAllowaTotalIsEmpty = false;

  // Sets each flag whose total is exactly 0 (never clears one); true.
  bool checkInitailChargeAndAllowaTotalAmounts();
};

class TvxEINVOICETax : public TObject, public vx::script::Trackable {
 public:
  double calculatedAmount = 0;
  std::u16string typeCode;        // "VAT"
  std::u16string taxDescription;  // text of the tax code
  std::u16string mwskz;           // internal tax key
  bool taxStamp = false;          // stamp duty applies
  std::u16string category;
  std::u16string exemptionReason;
  double basisAmount = 0;
  double applicablePercent = 0;
};

class TvxEInvoiceTaxExemption : public TObject, public vx::script::Trackable {
 public:
  TDateTime ExemptionDate = 0;
  std::u16string ExemptionType;
  std::u16string ExemptionDescription;
};

class TvxEINVOICEPayment : public TObject, public vx::script::Trackable {
 public:
  std::u16string paymentReference;
  std::u16string invoiceCurrencyCode;
  TDateTime billingPeriodStart = 0;
  TDateTime billingPeriodEnd = 0;
  std::u16string usedBuyerIban;  // the buyer's IBAN for a direct debit
  TDateTime bankCollectionDay = 0;
};

class TvxEINVOICEItemTradeAllowanceCharge : public TObject, public vx::script::Trackable {
 public:
  int32_t typeId = 0;  // 1 a charge, -1 an allowance, 0 not set
  double calculationPercent = 0;
  double amount = 0;
  std::u16string currency;
  std::u16string description;  // the reason

  // amount is not 0 and description is not blank.
  bool IsObjectValid() const;
};
