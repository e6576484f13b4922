/*
 * Fills an invoice line from named position fields. A name is looked up in PField and the value
 * converted to the type of the member it selects. Names of discounts and extra charges go through
 * a table of runs to addTradeAllowanceCharge, which merges amount, percentage and reason of the
 * same number and type into one entry.
 */
#include "einvoice/model_line_item.h"

#include <memory>

#include "einvoice/model_enums.h"
#include "einvoice/model_lists.h"
#include "platform/text/trim.h"
#include "foundation/vx_types.h"
#include "platform/variant/variant.h"

namespace {

// The five numbered members of one allowance or charge field form a run in
// PField; first is the member of number 0.
struct AllowanceRun {
  PField first;
  // -1 marks a discount and 1 an extra charge; the value also forms the second half of the entry's
  // key.
  int32_t type_id;
  enum { kAmount, kPercent, kDescription } target;
};

// The table relies on the five members of each run standing next to each other in PField.
// Inserting a member within a run would shift the numbers.
constexpr AllowanceRun kAllowanceRuns[] = {
    {p_discount1, -1, AllowanceRun::kAmount},       {p_extracharge1, 1, AllowanceRun::kAmount},
    {p_discountrate1, -1, AllowanceRun::kPercent},  {p_discountreason1, -1, AllowanceRun::kDescription},
    {p_extrachargerate1, 1, AllowanceRun::kPercent}, {p_extrachargereason1, 1, AllowanceRun::kDescription},
};

}  // namespace

// Returns true in every case, also for an unknown name, so callers cannot tell from it whether a
// field was set. A conversion that throws leaves the target member unchanged.
bool TvxEINVOICELineItem::fillFieldByName(const std::u16string& id, const Variant& value, int32_t /*fieldType*/) {
  int ordinal = vx::enum_ordinal_of(enum_member_names(PField{}), id);
  if (ordinal < 0) return true;
  // These lambdas convert only when a case calls them, so a value is never converted to a type
  // that its field does not need.
  auto text = [&value] { return TvxTypes::VarToStr(value); };
  auto number = [&value] { return TvxTypes::VarToFloat(value); };
  auto date = [&value] { return value.to_date(); };
  PField member = static_cast<PField>(ordinal);
  switch (member) {
    // The parameter id hides the member of the same name, so this-> is needed here.
    case p_number: this->id = text(); break;
    case p_quantity: quantity = number(); break;
    case p_articletext: name = text(); break;
    case p_quantityunit: unitId = text(); break;
    case p_priceunit: priceBasisQuantity = number(); break;
    case p_singleprice: singlePrice = number(); break;
    case p_totalnetamount: lineTotalAmount = number(); break;
    case p_taxrate: tradeTax = number(); break;
    case p_taxcode: taxTypeCode = text(); break;
    case p_taxcategorycode: taxCategory = text(); break;
    case p_mwskz: taxMwskz = text(); break;
    // Shares its member with p_taxcategorycode; the later call wins.
    case p_taxcategory: taxCategory = text(); break;
    case p_taxamount: taxAmount = number(); break;
    case p_eancode: globalArticleId = text(); break;
    case p_articlenumber: sellerArticleId = text(); break;
    case p_deliverynotenumber: deliveryNoteNumber = text(); break;
    case p_deliverydate: deliveryDate = date(); break;
    case p_deliveryperiodstart: deliveryPeriodStart = date(); break;
    case p_deliveryperiodend: deliveryPeriodEnd = date(); break;
    case p_deliverynotedate: deliveryNoteDate = date(); break;
    case p_deliverynoteitem: deliveryNoteItem = text(); break;
    case p_ordernumber: orderId = text(); break;
    case p_orderitem: orderPos = text(); break;
    case p_orderdate: orderDate = date(); break;
    case p_currency: currency = text(); break;
    case p_description: details = text(); break;
    case p_costcenter: costCentre = text(); break;
    case p_accountingid: break;  // fills no field
    case p_shiptoid: shipToId = text(); break;
    case p_shiptoname: shipToName = text(); break;
    case p_buyerarticlenumber: buyerArticleId = text(); break;
    default:
      for (const AllowanceRun& run : kAllowanceRuns) {
        // The distance from the run's first member is the number, counted from 0. For
        // p_discountrate3 it is 12 in the p_discount1 run, which is skipped, and 2 in the
        // p_discountrate1 run, which matches.
        int32_t number_of = static_cast<int32_t>(member) - static_cast<int32_t>(run.first);
        if (number_of < 0 || number_of > 4) continue;
        switch (run.target) {
          // The 0 and empty arguments mean "leave as is", so each call adds only its own part to
          // the entry.
          case AllowanceRun::kAmount: addTradeAllowanceCharge(number_of, run.type_id, 0, number(), u"", u""); break;
          case AllowanceRun::kPercent: addTradeAllowanceCharge(number_of, run.type_id, number(), 0, u"", u""); break;
          case AllowanceRun::kDescription: addTradeAllowanceCharge(number_of, run.type_id, 0, 0, u"", text()); break;
        }
        // Ends the loop over the runs, since a member belongs to only one of them.
        break;
      }
      break;
  }
  return true;
}

TvxEINVOICEItemTradeAllowanceCharge* TvxEINVOICELineItem::addTradeAllowanceCharge(
    int32_t Number, int32_t TypeId, double ProcentValue, double Amount, const std::u16string& Currency,
    const std::u16string& Description) {
  // Number and type together identify an entry: discount 0 is "0_-1" and charge 0 is "0_1", so the
  // two do not collide.
  std::u16string key = vx::decimal_key(Number) + u"_" + vx::decimal_key(TypeId);
  auto* entry = static_cast<TvxEINVOICEItemTradeAllowanceCharge*>(tradeAllowanceCharge.Get(key));
  if (entry == nullptr) {
    auto created = std::make_unique<TvxEINVOICEItemTradeAllowanceCharge>();
    created->typeId = TypeId;
    // Type and currency are set only on creation; a currency passed for an existing entry is
    // ignored.
    created->currency = Currency;
    entry = vx::append_entry(tradeAllowanceCharge, key, std::move(created));
  }
  // Zero and blank values are skipped, so a call can replace an earlier value but cannot clear it.
  if (ProcentValue != 0) entry->calculationPercent = ProcentValue;
  if (Amount != 0) entry->amount = Amount;
  if (!vx::trim_view(Description).empty()) entry->description = Description;
  // The list keeps the entry, so the caller must not delete the returned pointer.
  return entry;
}
