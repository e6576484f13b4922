// TvxEINVOICELineItem: one invoice line with its allowances and charges,
// filled field by field from position fields named after PField members
// (fillFieldByName). Owned by the document's lineItems list; one thread at
// a time; Trackable (scripts reach it through the document).
#pragma once

#include <cstdint>
#include <string>

#include "einvoice/model_amounts.h"
#include "foundation/vx_hash_lists.h"
#include "platform/classes/object.h"
#include "platform/datetime/date_time.h"
#include "platform/script/trackable.h"

class Variant;

class TvxEINVOICELineItem : public TObject, public vx::script::Trackable {
 public:
  std::u16string id;
  std::u16string name;
  std::u16string unitId;
  std::u16string currency;
  std::u16string details;
  double quantity = 0;
  double singlePrice = 0;  // net price per priceBasisQuantity
  double lineTotalAmount = 0;
  double tradeTax = 0;  // tax rate
  double taxAmount = 0;
  std::u16string taxTypeCode;
  std::u16string taxMwskz;
  std::u16string taxCategory;
  std::u16string globalArticleId;
  std::u16string sellerArticleId;
  std::u16string buyerArticleId;
  std::u16string deliveryNoteNumber;
  std::u16string deliveryNoteItem;
  TDateTime deliveryNoteDate = 0;
  TDateTime deliveryPeriodStart = 0;
  TDateTime deliveryPeriodEnd = 0;
  TDateTime deliveryDate = 0;
  std::u16string orderId;
  std::u16string orderPos;
  TDateTime orderDate = 0;
  std::u16string shipToId;
  std::u16string shipToName;
  std::u16string costCentre;
  std::u16string accountingId;
  double priceBasisQuantity = 0;
  TvxObjectHashList tradeAllowanceCharge{true};  // keyed "<number>_<type>"

  // Sets the field that the PField member named id (any case) selects; a
  // name that is no member sets nothing. fieldType is not used. Always
  // true; a value that is no date raises the variant's conversion error.
  bool fillFieldByName(const std::u16string& id, const Variant& value, int32_t fieldType);
  // Finds or creates allowance (TypeId -1) or charge (1) number Number and
  // merges the non-zero, non-blank values into it; the entry stays owned.
  TvxEINVOICEItemTradeAllowanceCharge* addTradeAllowanceCharge(int32_t Number, int32_t TypeId, double ProcentValue,
                                                               double Amount, const std::u16string& Currency,
                                                               const std::u16string& Description);
  // Both delivery-period dates are set.
  bool writeDeliveryPeriode() const { return deliveryPeriodStart > 0 && deliveryPeriodEnd > 0; }
};
