// TvxZUGFerdDocumentMashaller: taxes, totals, lines with their allowances
// and charges, and the (unread) included files.
#include <memory>

#include "einvoice/cii_read_util.h"
#include "einvoice/model_lists.h"
#include "einvoice/xml_child_lookup.h"
#include "einvoice/xml_entry_walk.h"
#include "einvoice/xml_path_set.h"
#include "einvoice/zugferd1_marshaller.h"
#include "einvoice/zugferd1_util.h"
#include "foundation/vx_conversion.h"
#include "platform/rtl/last_error.h"
#include "platform/text/trim.h"

namespace {

using vx::XmlElement;
using namespace vx::cii;

// target := the trimmed text (blank too) when there is the element.
void zf1_assign_text(XmlElement element, std::u16string& target) {
  // An absent element leaves the field at what the item already holds, while a present but empty
  // one overwrites it with blank text.
  if (element) target = trimmed_text(element);
}

}  // namespace

// Walks the ram:ApplicableTradeTax siblings below the settlement and hands one set of values per
// element to addTax. The answer is true once at least one addTax call has answered true, so a
// document without tax elements gives false.
bool TvxZUGFerdDocumentMashaller::ReadTaxInformations(XmlElement StartNode) {
  // An element that an entry lacks keeps the value of the entry before.
  double calculated = 0, basis = 0, percent = -1;
  // These live outside the loop so that an entry can inherit from the one before. The percent
  // starts at -1, which keeps "no percent seen so far" apart from a real rate of 0.
  std::u16string type_code, category;
  bool added = false;
  for (XmlElement tax = first(std::u16string(vx::zf1::kSettlement) + u"/ram:ApplicableTradeTax", StartNode); tax;
       tax = vx::next_named(tax, u"ram:ApplicableTradeTax")) {
    const vx::XmlChildLookup entry(tax);
    // Blank or missing text leaves the carried value alone, but text that is no number replaces it
    // with 0. After a rate of 7, an empty ApplicablePercent gives 7 again and "n/a" gives 0.
    const auto carry = [&](const char16_t* path, double& target) {
      const XmlElement element = entry.find(path);
      if (!trimmed_text(element).empty()) target = number(element, 0);
    };
    const auto carry_text = [&](const char16_t* path, std::u16string& target) {
      if (std::u16string text = trimmed_text(entry.find(path)); !text.empty()) target = std::move(text);
    };
    carry(u"ram:CalculatedAmount", calculated);
    carry(u"ram:BasisAmount", basis);
    carry(u"ram:ApplicablePercent", percent);
    carry_text(u"ram:TypeCode", type_code);
    carry_text(u"ram:CategoryCode", category);
    // The addTax call stands to the left of || on purpose: with the operands swapped, the first
    // success would short-circuit and later entries would not be added.
    added = FDocument->addTax(calculated, category, type_code, basis, percent) || added;
  }
  return added;
}

// Copies five totals into the monetarySum the document already owns. The answer is true in either
// case, so it does not tell whether a summation was there.
bool TvxZUGFerdDocumentMashaller::ReadMonetaryInformations(XmlElement StartNode) {
  const XmlElement sums =
      first(std::u16string(vx::zf1::kSettlement) + u"/ram:SpecifiedTradeSettlementMonetarySummation", StartNode);
  // Without a summation element the model's totals stay untouched.
  if (!sums) return true;
  TvxEINVOICEMonetarySummation& target = *FDocument->monetarySum;
  // The children are looked up by name, so their order in the XML does not matter.
  const vx::XmlChildLookup lookup(sums);
  assign_number(lookup.find(u"ram:ChargeTotalAmount"), target.chargeTotalAmount);
  assign_number(lookup.find(u"ram:GrandTotalAmount"), target.grandTotalAmount);
  assign_number(lookup.find(u"ram:LineTotalAmount"), target.lineTotalAmount);
  assign_number(lookup.find(u"ram:TaxBasisTotalAmount"), target.taxBasisTotalAmount);
  assign_number(lookup.find(u"ram:TaxTotalAmount"), target.taxTotalAmount);
  return true;
}

namespace {

// The paths read below a line item, in the order of zf1_line_paths.
enum Zf1LinePath : size_t {
  kZf1Name, kZf1LineId, kZf1GlobalId, kZf1SellerId, kZf1Order, kZf1OrderPos, kZf1OrderId, kZf1Note, kZf1NoteItem,
  kZf1NoteNumber, kZf1Basis, kZf1Price, kZf1Quantity, kZf1LineTotal, kZf1CostCentre, kZf1Percent, kZf1Charges,
};

const vx::XmlPathSet& zf1_line_paths() {
  // Being a function-local static, the set is built on the first call and shared by the lines read
  // after it.
  static const vx::XmlPathSet paths{
      u"ram:SpecifiedTradeProduct/ram:Name",
      u"ram:AssociatedDocumentLineDocument/ram:LineID",
      u"ram:SpecifiedTradeProduct/ram:GlobalID",
      u"ram:SpecifiedTradeProduct/ram:SellerAssignedID",
      u"ram:SpecifiedSupplyChainTradeAgreement/ram:BuyerOrderReferencedDocument",
      u"ram:SpecifiedSupplyChainTradeAgreement/ram:BuyerOrderReferencedDocument/ram:LineId",
      u"ram:SpecifiedSupplyChainTradeAgreement/ram:BuyerOrderReferencedDocument/ram:ID",
      u"ram:SpecifiedSupplyChainTradeDelivery/ram:DeliveryNoteReferencedDocument",
      u"ram:SpecifiedSupplyChainTradeDelivery/ram:DeliveryNoteReferencedDocument/ram:LineId",
      u"ram:SpecifiedSupplyChainTradeDelivery/ram:DeliveryNoteReferencedDocument/ram:ID",
      u"ram:SpecifiedSupplyChainTradeAgreement/ram:NetPriceProductTradePrice/ram:BasisQuantity",
      u"ram:SpecifiedSupplyChainTradeAgreement/ram:NetPriceProductTradePrice/ram:ChargeAmount",
      u"ram:SpecifiedSupplyChainTradeDelivery/ram:BilledQuantity",
      u"ram:SpecifiedSupplyChainTradeSettlement/ram:SpecifiedTradeSettlementMonetarySummation/ram:LineTotalAmount",
      u"ram:SpecifiedSupplyChainTradeSettlement/ram:SpecifiedTradeAccountingAccount/ram:ID",
      u"ram:SpecifiedSupplyChainTradeSettlement/ram:ApplicableTradeTax/ram:ApplicablePercent",
      u"ram:SpecifiedSupplyChainTradeAgreement/ram:GrossPriceProductTradePrice/ram:AppliedTradeAllowanceCharge",
  };
  return paths;
}

}  // namespace

// Fills one item from one line element. A field whose element is missing keeps the value the new
// item came with. Dates that are impossible raise out of this method, and ReadLineInformations
// then drops the line.
void TvxZUGFerdDocumentMashaller::ReadLine(XmlElement Line, TvxEINVOICELineItem& Item) {
  // Every path below the line in one walk.
  std::vector<XmlElement> at;
  // Each path gets its slot in the vector; a slot whose path was not found tests false, which the
  // checks below rely on.
  zf1_line_paths().resolve(Line, at);
  zf1_assign_text(at[kZf1Name], Item.name);
  zf1_assign_text(at[kZf1LineId], Item.id);
  zf1_assign_text(at[kZf1GlobalId], Item.globalArticleId);
  zf1_assign_text(at[kZf1SellerId], Item.sellerArticleId);
  zf1_assign_text(at[kZf1OrderPos], Item.orderPos);
  zf1_assign_text(at[kZf1OrderId], Item.orderId);
  // The reference dates also read as the plain text of ram:IssueDateTime,
  // the form the writer gives them.
  if (at[kZf1Order]) ReadDate(u"ram:IssueDateTime/udt:DateTimeString", u"ram:IssueDateTime", at[kZf1Order], Item.orderDate);
  if (at[kZf1Note]) ReadDate(u"ram:IssueDateTime/udt:DateTimeString", u"ram:IssueDateTime", at[kZf1Note], Item.deliveryDate);
  zf1_assign_text(at[kZf1NoteItem], Item.deliveryNoteItem);
  zf1_assign_text(at[kZf1NoteNumber], Item.deliveryNoteNumber);
  // The unit comes from the basis quantity of the net price, not from the billed quantity.
  if (const XmlElement basis = at[kZf1Basis]) {
    Item.priceBasisQuantity = number(basis, 0);
    std::u16string unit;
    basis.attribute(u"unitCode", unit);
    Item.unitId = vx::trim_copy(unit);
  }
  assign_number(at[kZf1Price], Item.singlePrice);
  assign_number(at[kZf1Quantity], Item.quantity);
  assign_number(at[kZf1LineTotal], Item.lineTotalAmount);
  zf1_assign_text(at[kZf1CostCentre], Item.costCentre);
  // The -1 applies to an element that is there but empty or not numeric. With no element at all
  // the item keeps its initial tradeTax.
  assign_number(at[kZf1Percent], Item.tradeTax, -1);
  // Every sibling of the first allowance or charge adds an entry; only
  // those named ram:AppliedTradeAllowanceCharge give it values.
  for (XmlElement charge = at[kZf1Charges]; charge; charge = charge.next_sibling()) {
    // The try sits inside the loop, so one failing entry costs neither the line nor the siblings
    // after it.
    try {
      auto entry = std::make_unique<TvxEINVOICEItemTradeAllowanceCharge>();
      if (vx::has_full_name(charge, u"ram:AppliedTradeAllowanceCharge")) {
        // The comparison ignores case and outer blanks, so " TRUE " gives 1. Other text gives -1,
        // and a missing indicator leaves the typeId of a new entry.
        if (const XmlElement indicator = first(u"ram:ChargeIndicator/udt:Indicator", charge))
          entry->typeId = same_text(trimmed_text(indicator), u"true") ? 1 : -1;
        assign_number(u"ram:CalculationPercent", charge, entry->calculationPercent);
        if (const XmlElement amount = first(u"ram:ActualAmount", charge)) {
          entry->amount = number(amount, 0);
          amount.attribute(u"currencyID", entry->currency);
        }
        zf1_assign_text(first(u"Reason", charge), entry->description);
      }
      // The list receives the entry after its values are read; if reading raises before this, the
      // unique_ptr frees it.
      vx::append_counted(Item.tradeAllowanceCharge, std::move(entry));
    } catch (...) {
      vx::record_current_exception("ReadLine");
      // an allowance or charge that does not read is left out
    }
  }
}

// Answers true when there are no lines, and false as soon as one line could not be read, though
// the lines after it are still read.
bool TvxZUGFerdDocumentMashaller::ReadLineInformations(XmlElement StartNode) {
  bool all_read = true;
  for (XmlElement line = first(vx::zf1::kLineItem, StartNode);
       line; line = vx::next_named(line, u"ram:IncludedSupplyChainTradeLineItem")) {
    // The &= evaluates its right side even when all_read is already false, which keeps later lines
    // coming in after a failure. A && here would skip them.
    all_read &= vx::append_read_entry<TvxEINVOICELineItem>(FDocument->lineItems, "ReadLineInformations",
                                                           [&](TvxEINVOICELineItem& item) { ReadLine(line, item); });
  }
  return all_read;
}

// Leaves the document untouched and answers false whatever the tree holds.
bool TvxZUGFerdDocumentMashaller::ReadIncludedFiles(XmlElement /*StartNode*/) { return false; }
